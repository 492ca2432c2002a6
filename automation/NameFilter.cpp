#include "automation/NameFilter.h"

#include "frame/Logging.h"

#include <QDebug>

#include <algorithm>

namespace {

// PCRE2's test for a POSIX bracket ("[:name:]", "[.c.]", "[=c=]"): from the
// terminator at rx[p], whether its closing terminator and "]" follow before
// any "]" or a new bracket of the same kind; end is then the index of that
// closing terminator.
bool posixBracket(const QString &rx, qsizetype p, qsizetype &end)
{
    const QChar terminator = rx.at(p);
    for (qsizetype q = p + 1; rx.size() - q >= 2; ++q) {
        const QChar c = rx.at(q);
        const QChar next = rx.at(q + 1);
        if (c == u'\\' && (next == u']' || next == u'\\')) {
            ++q;
        } else if ((c == u'[' && next == terminator) || c == u']') {
            return false;
        } else if (c == terminator && next == u']') {
            end = q;
            return true;
        }
    }
    return false;
}

bool opensPosix(const QString &rx, qsizetype p)
{
    return p < rx.size() && (rx.at(p) == u':' || rx.at(p) == u'.' || rx.at(p) == u'=');
}

// The end (one past its "]") of the character class that opens at rx[start],
// found as PCRE2 finds it: an optional "^", a "]" right after it taken as a
// character, escapes, POSIX brackets inside; -1 when it does not close.
qsizetype classEnd(const QString &rx, qsizetype start)
{
    qsizetype p = start + 1;
    if (p < rx.size() && rx.at(p) == u'^')
        ++p;
    if (p < rx.size() && rx.at(p) == u']')
        ++p;
    while (p < rx.size()) {
        const QChar c = rx.at(p);
        if (c == u']')
            return p + 1;
        qsizetype end = 0;
        if (c == u'\\')
            p += 2;
        else if (c == u'[' && rx.size() - (p + 1) >= 3 && opensPosix(rx, p + 1) && posixBracket(rx, p + 1, end))
            p = end + 2;
        else
            ++p;
    }
    return -1;
}

// The code points of a name; false for text that is not valid UTF-16.
bool codePoints(QStringView name, std::vector<char32_t> &out)
{
    out.clear();
    out.reserve(size_t(name.size()));
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(c, name.at(i + 1)));
            ++i;
        } else if (c.isSurrogate()) {
            return false;
        } else {
            out.push_back(c.unicode());
        }
    }
    return true;
}

} // namespace

NameFilter::NameFilter(const QString &filter, Qt::CaseSensitivity cs)
    : cs_(cs)
{
    // What QDir would match with; a filter it cannot compile matches nothing.
    if (!QRegularExpression::fromWildcard(filter, cs).isValid())
        return;
    const QString rx =
        QRegularExpression::wildcardToRegularExpression(filter, QRegularExpression::UnanchoredWildcardConversion);

    QHash<QString, int> testOf;
    const auto unmodelled = [&filter] {
        qCDebug(lcAutomation).noquote() << "Name filter matches no name: it reads as more than sets and stars:"
                           << filter.left(80);
    };
    for (qsizetype i = 0; i < rx.size();) {
        const QChar c = rx.at(i);
        qsizetype end = i + 1;
        if (c == u'[') {
            // "[[:<:]]" and "[[:>:]]" are word boundaries to PCRE2.
            if (rx.mid(i, 7) == QLatin1String("[[:<:]]") || rx.mid(i, 7) == QLatin1String("[[:>:]]")) {
                unmodelled();
                return;
            }
            end = classEnd(rx, i);
            if (end < 0) {
                unmodelled();
                return;
            }
        } else if (c == u'\\') {
            end = i + 2;
        } else if (QStringView(u"*+?{}()|^$.").contains(c)) {
            unmodelled();
            return;
        } else if (c.isHighSurrogate() && i + 1 < rx.size() && rx.at(i + 1).isLowSurrogate()) {
            end = i + 2;
        }
        const QString atom = rx.mid(i, end - i);
        i = end;

        bool repeated = false;
        if (i < rx.size() && rx.at(i) == u'*') {
            repeated = true;
            ++i;
            // A lazy star matches the same names.
            if (i < rx.size() && rx.at(i) == u'?')
                ++i;
        }
        if (i < rx.size() && QStringView(u"*+?{").contains(rx.at(i))) {
            unmodelled();
            return;
        }

        auto found = testOf.constFind(atom);
        int t = 0;
        if (found != testOf.constEnd()) {
            t = *found;
        } else {
            auto test = std::make_unique<Test>();
            test->any = atom == QLatin1String("[^/]");
            test->pattern = atom;
            t = int(tests_.size());
            tests_.push_back(std::move(test));
            testOf.insert(atom, t);
        }
        // "**" is one star: a run of repeated any-character steps is one.
        if (repeated && !steps_.empty() && steps_.back().repeated && steps_.back().test == t
            && tests_[size_t(t)]->any)
            continue;
        steps_.push_back({t, repeated});
        if (!repeated)
            ++required_;
    }
    usable_ = true;

    // The usual filter: characters and sets between stars.
    size_t begin = 0;
    for (size_t k = 0; k <= steps_.size(); ++k) {
        if (k < steps_.size() && !steps_[k].repeated)
            continue;
        if (k < steps_.size() && !tests_[size_t(steps_[k].test)]->any) {
            segments_.clear();
            return;
        }
        segments_.emplace_back(begin, k);
        begin = k + 1;
    }
}

NameFilter::~NameFilter() = default;
NameFilter::NameFilter(NameFilter &&) noexcept = default;
NameFilter &NameFilter::operator=(NameFilter &&) noexcept = default;

bool NameFilter::passes(Test &t, char32_t c) const
{
    if (t.any)
        return c != U'/';
    if (c < t.low.size() && t.low[c] != 0)
        return t.low[c] > 0;
    if (c >= t.low.size()) {
        const auto found = t.high.constFind(c);
        if (found != t.high.constEnd())
            return *found;
    }
    if (!t.re) {
        const auto options = cs_ == Qt::CaseSensitive ? QRegularExpression::NoPatternOption
                                                      : QRegularExpression::CaseInsensitiveOption;
        t.re = std::make_unique<QRegularExpression>(QStringLiteral("\\A(?:%1)\\z").arg(t.pattern), options);
    }
    const char32_t one[1] = {c};
    const bool pass = t.re->match(QString::fromUcs4(one, 1)).hasMatch();
    if (c < t.low.size())
        t.low[c] = pass ? 1 : -1;
    else
        t.high.insert(c, pass);
    return pass;
}

bool NameFilter::matches(QStringView name) const
{
    if (!usable_)
        return false;
    std::vector<char32_t> chars;
    if (!codePoints(name, chars))
        return false;
    if (size_t(required_) > chars.size())
        return false;
    // A star spans no "/", so only names without one go by segments.
    if (!segments_.empty() && std::find(chars.begin(), chars.end(), U'/') == chars.end())
        return matchesBySegments(chars);
    return matchesBySweep(chars);
}

bool NameFilter::runPasses(size_t begin, size_t end, const char32_t *at) const
{
    for (size_t k = begin; k < end; ++k, ++at)
        if (!passes(*tests_[size_t(steps_[k].test)], *at))
            return false;
    return true;
}

bool NameFilter::matchesBySegments(const std::vector<char32_t> &chars) const
{
    // The stars match any run of characters: the first segment must begin
    // the name, the last end it, and each one between may take its earliest
    // place after the one before (a later place leaves the rest less room).
    // Each place tried costs the segment's length: at most the name's length
    // times the filter's in all.
    const size_t n = chars.size();
    const auto length = [](const std::pair<size_t, size_t> &s) { return s.second - s.first; };
    const auto &first = segments_.front();
    if (segments_.size() == 1)
        return length(first) == n && runPasses(first.first, first.second, chars.data());
    const auto &last = segments_.back();
    if (length(first) + length(last) > n || !runPasses(first.first, first.second, chars.data())
        || !runPasses(last.first, last.second, chars.data() + n - length(last)))
        return false;
    size_t from = length(first);
    const size_t limit = n - length(last);
    for (size_t k = 1; k + 1 < segments_.size(); ++k) {
        const auto &seg = segments_[k];
        const size_t len = length(seg);
        bool found = false;
        for (; from + len <= limit; ++from) {
            if (runPasses(seg.first, seg.second, chars.data() + from)) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
        from += len;
    }
    return true;
}

bool NameFilter::matchesBySweep(const std::vector<char32_t> &chars) const
{
    // reached[k]: the name so far can have brought the filter to step k
    // (steps_.size(): its end). A repeated step may be passed over.
    const size_t ends = steps_.size();
    std::vector<char> reached(ends + 1, 0);
    std::vector<char> next(ends + 1, 0);
    const auto passOver = [this, ends](std::vector<char> &r) {
        for (size_t k = 0; k < ends; ++k)
            if (r[k] && steps_[k].repeated)
                r[k + 1] = 1;
    };
    reached[0] = 1;
    passOver(reached);
    for (char32_t c : chars) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (size_t k = 0; k < ends; ++k) {
            if (!reached[k])
                continue;
            const Step &s = steps_[k];
            if (!passes(*tests_[size_t(s.test)], c))
                continue;
            next[s.repeated ? k : k + 1] = 1;
            any = true;
        }
        if (!any)
            return false;
        passOver(next);
        reached.swap(next);
    }
    return reached[ends] != 0;
}
