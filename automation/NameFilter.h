#pragma once

// A wildcard name filter as QDir's name filters take it: "*" any run of
// characters but "/", "?" any one character but "/", "[...]" a set ("[!...]"
// or "[^...]" its complement, ranges as "a-z"), every other character
// itself, the case ignored unless asked otherwise. A name matches exactly
// when QRegularExpression::fromWildcard(filter, cs) matches it whole.
//
// QDir matches through a backtracking engine, whose cost a filter like
// "*?*?*?*?[xz]" makes grow with the name's length to the power of the
// number of stars. Here the filter becomes a sequence of one-character tests,
// each optionally repeated. The usual filter, tests between stars, is
// matched segment by segment, each at its earliest place; any other passes
// the name through in one sweep that keeps every place in the filter the
// name so far can have reached. Either way a match costs at most the name's
// length times the filter's.
//
// A filter that the regular expression engine refuses (an unclosed set, a
// range out of order, "[[:foo:]]", a filter too large to compile) matches
// no name, as it does in QDir. So does one whose translation holds more than
// sets, characters and stars, which only a set opened as "[^]" or with a
// POSIX class that swallows what follows can produce; a debug line says so.
//
// One thread at a time: a match memoises its character tests.

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class NameFilter
{
public:
    explicit NameFilter(const QString &filter, Qt::CaseSensitivity cs = Qt::CaseInsensitive);
    ~NameFilter();
    NameFilter(NameFilter &&) noexcept;
    NameFilter &operator=(NameFilter &&) noexcept;

    // Whether the whole name matches; false for a name that is not valid
    // UTF-16 (a lone surrogate), as for the regular expression.
    bool matches(QStringView name) const;
    // False when the filter matches no name at all for one of the reasons
    // above.
    bool usable() const { return usable_; }

private:
    // One character test: any character but "/", or a character or a set
    // as the regular expression engine reads it, asked once per character.
    struct Test
    {
        bool any = false;
        QString pattern;  // the atom's regular expression text
        std::unique_ptr<QRegularExpression> re;  // made at the first ask
        std::array<qint8, 256> low{};  // 0 not asked yet, 1 matches, -1 not
        QHash<char32_t, bool> high;
    };
    struct Step
    {
        int test = 0;
        bool repeated = false;  // any number of times, none included
    };

    bool passes(Test &t, char32_t c) const;
    // Whether steps [begin, end), none repeated, pass the characters from at on.
    bool runPasses(size_t begin, size_t end, const char32_t *at) const;
    bool matchesBySegments(const std::vector<char32_t> &chars) const;
    bool matchesBySweep(const std::vector<char32_t> &chars) const;

    bool usable_ = false;
    Qt::CaseSensitivity cs_ = Qt::CaseInsensitive;
    std::vector<std::unique_ptr<Test>> tests_;
    std::vector<Step> steps_;
    int required_ = 0;  // steps not repeated: the fewest characters a match takes
    // Every repeated step is a star (any character but "/"): the steps between
    // the stars, as [begin, end) of steps_, in order. Empty otherwise.
    std::vector<std::pair<size_t, size_t>> segments_;
};
