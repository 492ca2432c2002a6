/*
 * Checks NameFilter, a wildcard matcher for file names, against fixed answers and against QDir's
 * matching, which qdirMatches reproduces through QRegularExpression::fromWildcard on the whole
 * name. The rows cover stars, question marks, bracket sets with ranges, complements and POSIX
 * classes, regex signs, Unicode case folding and filters that make backtracking explode. Filters
 * that the regular expression reads as more than sets and stars are marked not usable, match
 * nothing and log one message. A seeded random sweep compares thousands of short filter and name
 * pairs with QDir's answer.
 */
#include "automation/NameFilter.h"

#include "common/TestUtil.h"

#include <QRegularExpression>
#include <QtTest>

#include <random>

namespace {

// What QDir's name filtering answers: the wildcard's regular expression
// matched against the whole name.
bool qdirMatches(const QString &filter, const QString &name, Qt::CaseSensitivity cs)
{
    return QRegularExpression::fromWildcard(filter, cs).match(name).hasMatch();
}

// Builds a one-character string from a code point, so a character outside the BMP becomes a
// surrogate pair.
QString ucs4(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

} // namespace

class NameFilterTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row against a fixed answer and against QDir's.
    void matchesAsQDir_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("match");
        const QString scan = QStringLiteral("sample_scan_0001_8979.5eV.tif");
        QTest::newRow("star suffix") << "*.tif" << scan << false << true;
        QTest::newRow("star suffix, other case") << "*.TIF" << scan << false << true;
        QTest::newRow("case asked for") << "*.TIF" << scan << true << false;
        QTest::newRow("star in the middle") << "sample_*_8979*" << scan << false << true;
        QTest::newRow("no star: whole name") << "sample" << scan << false << false;
        QTest::newRow("star alone") << "*" << scan << false << true;
        // Stars alone must still match the empty name.
        QTest::newRow("stars only match the empty name") << "**" << "" << false << true;
        // A star and a "?" never take "/".
        QTest::newRow("star spans no slash") << "a*b" << "a/b" << false << false;
        QTest::newRow("question mark takes no slash") << "a?b" << "a/b" << false << false;
        QTest::newRow("question marks") << "a?c" << "abc" << false << true;
        QTest::newRow("question mark needs a character") << "a?c" << "ac" << false << false;
        QTest::newRow("set") << "*[xz]" << "box" << false << true;
        QTest::newRow("set, other case") << "*[xz]" << "boX" << false << true;
        QTest::newRow("set misses") << "*[xz]" << scan << false << false;
        QTest::newRow("range") << "f[0-9]" << "f7" << false << true;
        QTest::newRow("range misses") << "f[0-9]" << "fa" << false << false;
        QTest::newRow("complement with !") << "[!a-c]x" << "dx" << false << true;
        QTest::newRow("complement with ! misses") << "[!a-c]x" << "bx" << false << false;
        QTest::newRow("complement with ^") << "[^a]" << "b" << false << true;
        // A "]" right after "[" or "[!" is a member of the set, not its end.
        QTest::newRow("bracket first in a set") << "[]a]" << "]" << false << true;
        QTest::newRow("bracket first in a complement") << "[!]a]" << "]" << false << false;
        // After a range, a "-" is literal: "[a-c-e]" holds a, b, c, "-" and e, so "d" misses.
        QTest::newRow("dash after a range") << "[a-c-e]" << "-" << false << true;
        QTest::newRow("dash range end") << "[a-c-e]" << "d" << false << false;
        QTest::newRow("backslash is a character") << "a\\b" << "a\\b" << false << true;
        QTest::newRow("dot is a character") << "a.b" << "axb" << false << false;
        QTest::newRow("regex signs are characters") << "a+(b)|{2}$^" << "a+(b)|{2}$^" << false << true;
        // Malformed sets match nothing, not even the filter's own text.
        QTest::newRow("unclosed set matches nothing") << "abc[" << "abc[" << false << false;
        QTest::newRow("range out of order matches nothing") << "[z-a]" << "b" << false << false;
        QTest::newRow("POSIX class") << "[[:digit:]]*" << "7up" << false << true;
        QTest::newRow("POSIX class misses") << "[[:digit:]]*" << "up" << false << false;
        QTest::newRow("unknown POSIX class matches nothing") << "[[:foo:]]" << "f" << false << false;
        QTest::newRow("POSIX class swallowing a star") << "[[:digit:]*.tif" << "12[^.tif" << false << true;
        QTest::newRow("set of one and a star") << "[^]*]" << "abc]" << false << true;
        // Case-insensitive matching follows Unicode folding: the Kelvin sign, long s and final
        // sigma match k, s and σ, but dotless ı does not match i.
        QTest::newRow("Kelvin sign is k") << "*k" << QString("a") + ucs4(0x212A) << false << true;
        QTest::newRow("long s is s") << "s*" << ucs4(0x17F) + QString("x") << false << true;
        QTest::newRow("final sigma") << ucs4(0x3C3) << ucs4(0x3C2) << false << true;
        QTest::newRow("dotless i is not i") << "i" << ucs4(0x131) << false << false;
        // "?" takes one code point, so a surrogate pair counts as one character.
        QTest::newRow("one question mark, one emoji") << "?" << ucs4(0x1F600) << false << true;
        QTest::newRow("two question marks, one emoji") << "??" << ucs4(0x1F600) << false << false;
        // A lone surrogate matches nothing, not even "*".
        QTest::newRow("lone surrogate matches nothing") << "*" << QString(QChar(0xD800)) << false << false;
        // The filter of a slow pattern load, and one PCRE2 gives up on: its
        // first star must stay empty, and every other choice fails only
        // after millions of steps.
        QTest::newRow("backtracking filter, no match") << "*?*?*?*?*?*?*?*?*?*?*?*?[xz]" << scan << false << false;
        // The same filter must still match once the name ends in x, so giving up early must not be
        // read as a miss.
        QTest::newRow("backtracking filter, match") << "*?*?*?*?*?*?*?*?*?*?*?*?[xz]" << "sample_scan_0001_box"
                                                    << false << true;
    }
    void matchesAsQDir()
    {
        QFETCH(QString, filter);
        QFETCH(QString, name);
        QFETCH(bool, caseSensitive);
        QFETCH(bool, match);
        const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // Each row must agree both with its fixed answer and with qdirMatches.
        QCOMPARE(NameFilter(filter, cs).matches(name), match);
        QCOMPARE(qdirMatches(filter, name, cs), match);
    }

    // Where PCRE2 runs out of steps it answers "no match": this filter needs
    // its first star empty and tries every other choice first.
    void matchWhereBacktrackingGivesUp()
    {
        // The filter is "*A", then twelve "*?", then "B[xz]*". The name puts "Bx" after twenty
        // c's, then another "A" and thirty c's, so a match needs the first star empty and the A at
        // position 0.
        QString filter = QStringLiteral("*A");
        for (int k = 0; k < 12; ++k)
            filter += QStringLiteral("*?");
        filter += QStringLiteral("B[xz]*");
        const QString name = "A" + QString(20, 'c') + "Bx" + "A" + QString(30, 'c');
        QVERIFY(NameFilter(filter).matches(name));
        // With "By" no split of the name fits, so the answer must be no after every choice has
        // been tried.
        QVERIFY(!NameFilter(filter).matches("A" + QString(20, 'c') + "By" + "A" + QString(30, 'c')));
    }

    // Filters the regular expression reads as more than sets, characters and
    // stars match nothing, with a line that says so.
    void readsAsMoreThanSetsMatchesNothing_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("name");
        QTest::newRow("quantified set") << "[^][]+]" << "ab]";
        QTest::newRow("word boundary") << "[[:<:]]" << "a";
    }
    void readsAsMoreThanSetsMatchesNothing()
    {
        QFETCH(QString, filter);
        QFETCH(QString, name);
        TestUtil::MessageCapture log;
        const NameFilter f(filter);
        // usable() reports the refusal, and matches answers false.
        QVERIFY(!f.usable());
        QVERIFY(!f.matches(name));
        // Exactly one such message is logged for the construction and the one match call together.
        QCOMPARE(log.count("Name filter matches no name"), 1);
    }

    // Short random filters and names over the characters that mean something
    // in a filter, against QDir's answer.
    void randomFiltersAsQDir()
    {
        const QString filterChars = QStringLiteral("ab*?[]!^-\\.:B");
        // With "/", which no star or "?" takes, to try the sweep as well.
        const QString nameChars = QStringLiteral("abAB.-][^\\!/");
        // A fixed seed keeps the 3000 filters and their names the same on every run.
        std::mt19937 random(44);
        const auto pick = [&random](const QString &from, int most) {
            QString s;
            // Lengths run from 0 to most inclusive, so empty filters and names occur.
            const int n = std::uniform_int_distribution<int>(0, most)(random);
            for (int k = 0; k < n; ++k)
                s += from.at(std::uniform_int_distribution<int>(0, int(from.size()) - 1)(random));
            return s;
        };
        int compared = 0;
        for (int k = 0; k < 3000; ++k) {
            const QString filter = pick(filterChars, 8);
            const NameFilter f(filter);
            const bool regexValid = QRegularExpression::fromWildcard(filter).isValid();
            // Filters that QRegularExpression accepts but NameFilter refuses are skipped. Invalid
            // regexes stay in, where qdirMatches gives false and NameFilter must too.
            if (regexValid && !f.usable())
                continue;  // reads as more than sets and stars
            for (int j = 0; j < 8; ++j) {
                const QString name = pick(nameChars, 8);
                // The one-argument NameFilter is compared with the case-insensitive answer.
                QVERIFY2(f.matches(name) == qdirMatches(filter, name, Qt::CaseInsensitive),
                         qPrintable(QStringLiteral("filter \"%1\", name \"%2\"").arg(filter, name)));
                ++compared;
            }
        }
        // There are at most 3000 × 8 = 24000 pairs; requiring more than 20000 stops the skip above
        // from hollowing out the sweep.
        QVERIFY(compared > 20000);
    }
};

QTEST_GUILESS_MAIN(NameFilterTest)
#include "NameFilterTest.moc"
