#include "frame/TextFile.h"

#include "common/TestUtil.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr TextFile::Bounds kBounds{1000, 10, 20};

QList<QByteArray> linesOf(TextFile &f)
{
    QList<QByteArray> out;
    QByteArrayView line;
    while (f.readLine(line))
        out.append(line.toByteArray());
    return out;
}

// A line's text as a stream decodes it in the middle of a file: a byte order
// mark there is a character, which QString::fromUtf8 would drop.
QString textOf(const QByteArray &bytes)
{
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(bytes);
}

// Restores the size up to which files are read whole.
struct WholeBytes
{
    explicit WholeBytes(qint64 bytes) : before(TextFile::wholeBytes()) { TextFile::setWholeBytes(bytes); }
    ~WholeBytes() { TextFile::setWholeBytes(before); }
    qint64 before;
};

} // namespace

class TextFileTest : public QObject
{
    Q_OBJECT
private slots:
    // What is not read, and what is said of it; nothing that would block
    // (a FIFO without a writer) or never end (a device) is read at all.
    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        const int cannot = int(TextFile::Status::CannotOpen);
        QTest::newRow("missing") << "missing" << QByteArray() << cannot << "No such file or directory";
        QTest::newRow("no name") << "noname" << QByteArray() << int(TextFile::Status::NoName) << "";
        QTest::newRow("folder") << "folder" << QByteArray() << int(TextFile::Status::NotRegular)
                                << "not a regular file";
        QTest::newRow("fifo") << "fifo" << QByteArray() << int(TextFile::Status::NotRegular)
                              << "not a regular file";
        QTest::newRow("device") << "device" << QByteArray() << int(TextFile::Status::NotRegular)
                                << "not a regular file";
        QTest::newRow("zero in the name") << "zero" << QByteArray() << cannot << "No such file or directory";
        QTest::newRow("bytes over") << "file" << QByteArray(1001, 'x') << int(TextFile::Status::TooLarge)
                                    << "larger than 1000 bytes";
        QTest::newRow("lines over") << "file" << QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11")
                                    << int(TextFile::Status::TooManyLines) << "more than 10 lines";
        QTest::newRow("a line over") << "file" << QByteArray("short\n" + QByteArray(21, 'x') + "\nend\n")
                                     << int(TextFile::Status::LineTooLong) << "a line longer than 20 bytes";
        QTest::newRow("the last line over, no end")
            << "file" << QByteArray("short\n" + QByteArray(21, 'x')) << int(TextFile::Status::LineTooLong)
            << "a line longer than 20 bytes";
        QTest::newRow("lines at the bounds") << "file"
                                             << QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n" + QByteArray(20, 'x')
                                                           + "\r\n")
                                             << int(TextFile::Status::Open) << "";
        QTest::newRow("empty") << "file" << QByteArray() << int(TextFile::Status::Open) << "";
    }
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // "noname": no path at all; "zero": a file's name with a zero
        // character and more after it; "file": a file of the content.
        QString path = TestUtil::notAFile(dir.path(), kind);
        if (kind == "zero" || kind == "file") {
            path = dir.filePath(QStringLiteral("t.txt"));
            QVERIFY(TestUtil::writeTextFile(path, kind == "zero" ? QByteArray("1\n") : content));
            if (kind == "zero")
                path += QChar(0) + QStringLiteral("x");
        }
        for (const qint64 whole : {qint64(64) << 20, qint64(0)}) {
            const WholeBytes w(whole);
            TextFile f(path, kBounds);
            QCOMPARE(f.open(), status == int(TextFile::Status::Open));
            QCOMPARE(int(f.status()), status);
            QCOMPARE(f.reason(), reason);
            // A file memory holds is bounded alike.
            if (kind == "file") {
                TextFile m = TextFile::ofBytes(content, kBounds);
                QCOMPARE(int(m.open() ? TextFile::Status::Open : m.status()), status);
            }
        }
    }

    // Lines as a reader gets them: the end "\n" or "\r\n" cut off, a "\r"
    // within a line kept, no empty line after the last end, a UTF-8 mark
    // passed over, UTF-16 and UTF-32 text served as UTF-8; from memory,
    // read whole and streamed alike.
    void linesAsServed_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::newRow("plain") << QByteArray("a\nb") << QList<QByteArray>{"a", "b"};
        QTest::newRow("ended") << QByteArray("a\nb\n") << QList<QByteArray>{"a", "b"};
        QTest::newRow("empty") << QByteArray() << QList<QByteArray>{};
        QTest::newRow("blank lines") << QByteArray("\n\nx\n\n") << QList<QByteArray>{"", "", "x", ""};
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QList<QByteArray>{"a", "b"};
        QTest::newRow("lone cr") << QByteArray("a\rb\n\r") << QList<QByteArray>{"a\rb", ""};
        QTest::newRow("utf-8 mark") << QByteArray("\xEF\xBB\xBF" "9809\nx") << QList<QByteArray>{"9809", "x"};
        QTest::newRow("utf-16le") << QByteArray("\xFF\xFE" "9\0" "8\0\n\0\xB5\0", 10)
                                  << QList<QByteArray>{"98", "\xC2\xB5"};
        QTest::newRow("utf-16be") << QByteArray("\xFE\xFF\0a\0\r\0\n\0b", 10) << QList<QByteArray>{"a", "b"};
        QTest::newRow("utf-32le") << QByteArray("\xFF\xFE\0\0a\0\0\0\n\0\0\0", 12) << QList<QByteArray>{"a"};
        QTest::newRow("nul bytes") << QByteArray("a\0b\nc", 5) << QList<QByteArray>{QByteArray("a\0b", 3), "c"};
    }
    void linesAsServed()
    {
        QFETCH(QByteArray, content);
        QFETCH(QList<QByteArray>, lines);
        TextFile m = TextFile::ofBytes(content, kBounds);
        QVERIFY(m.open());
        QCOMPARE(linesOf(m), lines);
        QCOMPARE(m.lineNumber(), lines.size());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.txt"));
        QVERIFY(TestUtil::writeTextFile(path, content));
        const bool wide = content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF");
        for (const qint64 whole : {qint64(64) << 20, qint64(0)}) {
            // A wide text is served as such only where it is read whole.
            if (whole == 0 && wide)
                continue;
            const WholeBytes w(whole);
            TextFile f(path, kBounds);
            QVERIFY(f.open());
            QCOMPARE(linesOf(f), lines);
            QVERIFY(!f.cutShort());
        }
    }

    // A file larger than what is read whole gives the same lines streamed,
    // lines that cross the chunks it is read in among them, and is checked
    // whole before its first line.
    void largeFilesStreamed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.txt"));
        QByteArray content;
        QList<QByteArray> expected;
        QRandomGenerator rng(74);
        while (content.size() < 3 * (1 << 20) + 17) {
            // One line of the most bytes, the rest shorter.
            QByteArray line(expected.size() == 100 ? 3000 : int(rng.bounded(0, 3000)), 'a');
            for (char &c : line)
                c = char('a' + rng.bounded(26));
            expected.append(line);
            content += line;
            content += rng.bounded(4) == 0 ? "\r\n" : "\n";
        }
        content += "last";
        expected.append("last");
        QVERIFY(TestUtil::writeTextFile(path, content));
        const TextFile::Bounds b{qint64(1) << 30, 1 << 20, 3000};
        const WholeBytes w(1000);
        TextFile f(path, b);
        QVERIFY(f.open());
        QCOMPARE(linesOf(f), expected);
        QVERIFY(!f.cutShort());

        // Every bound holds for a streamed file too, before any line.
        for (const TextFile::Bounds &tight : {TextFile::Bounds{content.size() - 1, 1 << 20, 3000},
                                              TextFile::Bounds{qint64(1) << 30, expected.size() - 1, 3000},
                                              TextFile::Bounds{qint64(1) << 30, 1 << 20, 2999}}) {
            TextFile g(path, tight);
            QVERIFY(!g.open());
            QByteArrayView line;
            QVERIFY(!g.readLine(line));
        }

        // A file cut after it was checked ends where it was cut.
        TextFile h(path, b);
        QVERIFY(h.open());
        QCOMPARE(::truncate(QFile::encodeName(path).constData(), 1 << 20), 0);
        const QList<QByteArray> got = linesOf(h);
        QVERIFY(h.cutShort());
        QVERIFY(got.size() < expected.size());
        QCOMPARE(got.mid(0, got.size() - 1), expected.mid(0, got.size() - 1));
    }

    // A line of 60 MB is refused at its bound without being held whole in
    // lines or strings.
    void oneHugeLineRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.txt"));
        QVERIFY(TestUtil::writeTextFile(path, "9809\n" + QByteArray(60 << 20, '1')));
        for (const qint64 whole : {qint64(64) << 20, qint64(0)}) {
            const WholeBytes w(whole);
            TextFile f(path, TextFile::Bounds{qint64(64) << 20, 1000000, 65536});
            QVERIFY(!f.open());
            QCOMPARE(f.status(), TextFile::Status::LineTooLong);
        }
    }

    // The items of a line are those of QString::simplified().split(' '),
    // white space beyond ASCII included.
    void itemsAsSimplifiedSplit_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << "1 12.5 0 1000 500";
        QTest::newRow("runs and tabs") << "\t 1\t\t12.5  0 \v1000\f500  ";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "  \t ";
        QTest::newRow("no-break space") << QString::fromUtf8("8900\xC2\xA0" "1.2");
        QTest::newRow("ideographic space") << QString::fromUtf8("D=\xE3\x80\x80" "3.1 x");
        QTest::newRow("words beyond ascii") << QString::fromUtf8("\xE8\xA9\xA6\xE6\x96\x99 9809 \xC2\xB5m");
        QTest::newRow("a byte order mark in the line") << QStringLiteral("\u00A0\uFEFF0 1.2");
    }
    void itemsAsSimplifiedSplit()
    {
        QFETCH(QString, line);
        const QByteArray bytes = line.toUtf8();
        const TextItems items(bytes);
        const QStringList expected = line.simplified().split(QLatin1Char(' '));
        QCOMPARE(items.size(), expected.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            QCOMPARE(items.at(i).toByteArray(), expected.at(i).toUtf8());
            bool ok = false, qtOk = false;
            QVERIFY(TestUtil::sameBits(TextItems::toDouble(items.at(i), &ok), expected.at(i).toDouble(&qtOk)));
            QCOMPARE(ok, qtOk);
        }
        QCOMPARE(items.isBlank(), line.simplified().isEmpty());
    }

    // Numbers read as QString::toDouble and QString::toInt read them, to
    // the bit and the ok: the forms the fast reading takes and those it
    // leaves to Qt, from a table and at random.
    void numbersAsQtReadsThem()
    {
        QList<QByteArray> tokens{"0",        "-0",       "1",          "12.5",      "1.",      ".5",      "-.5",
                                 "+1",       "1e5",      "1E-5",       "1e+5",      "1e308",   "1e309",   "-1e309",
                                 "1e-320",   "1e-400",   "0e999",      "4.9e-324",  "2.2250738585072011e-308",
                                 "inf",      "-inf",     "+inf",       "nan",       "NaN",     "infinity", "0x10",
                                 "1,5",      "1,000",    "5e",         "e5",        "-",       "",        ".",
                                 "00012",    "1.5.2",    "123456789012345678901234567890", "2147483647",
                                 "2147483648", "-2147483648", "-2147483649", "999999999", "1000000000",
                                 "\xC2\xB5", "\xEF\xBC\x91", "0.1", "9007199254740992", "9007199254740993",
                                 "123456789012345.6", "1e22", "1e23", "1.5e-22", "4.35e-23", "-0.000", "1e022",
                                 "1e0022", "0.0000000000000000000000001", "12.5000000000000000001",
                                 "\xEF\xBB\xBF" "0"};
        auto *rng = QRandomGenerator::global();
        const char alphabet[] = "0123456789.eE+-x ";
        for (int k = 0; k < 40000; ++k) {
            QByteArray t(int(rng->bounded(1, k % 2 ? 12 : 26)), '0');
            for (char &c : t)
                c = alphabet[rng->bounded(int(sizeof alphabet - 2))];
            tokens.append(t);
        }
        // Numbers as files write them, from a few digits to more than a
        // double holds, with and without a point and an exponent.
        const auto digits = [rng](int n) {
            QByteArray d;
            for (int i = 0; i < n; ++i)
                d += char('0' + rng->bounded(10));
            return d;
        };
        for (int k = 0; k < 40000; ++k) {
            QByteArray t = rng->bounded(4) == 0 ? "-" : "";
            t += digits(int(rng->bounded(0, 20)));
            if (rng->bounded(2))
                t += "." + digits(int(rng->bounded(0, 20)));
            if (rng->bounded(3) == 0)
                t += QByteArray("e") + (rng->bounded(2) ? "-" : "") + QByteArray::number(rng->bounded(0, 40));
            tokens.append(t);
        }
        for (const QByteArray &t : tokens) {
            bool ok = false;
            bool qtOk = false;
            const double v = TextItems::toDouble(t, &ok);
            const double q = textOf(t).toDouble(&qtOk);
            QVERIFY2(ok == qtOk && TestUtil::sameBits(v, q), t.constData());
            const int i = TextItems::toInt(t, &ok);
            const int qi = textOf(t).toInt(&qtOk, 10);
            QVERIFY2(ok == qtOk && i == qi, t.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TextFileTest)
#include "TextFileTest.moc"
