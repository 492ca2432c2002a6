#include "frame/TextFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <atomic>
#include <optional>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::atomic<qint64> wholeLimit{qint64(64) << 20};
constexpr qint64 kChunkBytes = qint64(1) << 20;

// The length of a line that ends before end (at a "\n", or the text's end),
// its "\r" before the end not counted.
qint64 lineLength(const char *begin, const char *end)
{
    return (end > begin && end[-1] == '\r') ? end - begin - 1 : end - begin;
}

// The encoding a byte order mark at the start of bytes names, where it is
// one of UTF-16 or UTF-32 (a UTF-8 mark is only passed over).
std::optional<QStringConverter::Encoding> wideEncodingOf(const QByteArray &bytes)
{
    const auto starts = [&bytes](std::initializer_list<unsigned char> mark) {
        if (bytes.size() < qsizetype(mark.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char c : mark)
            if (static_cast<unsigned char>(bytes.at(i++)) != c)
                return false;
        return true;
    };
    if (starts({0xFF, 0xFE, 0x00, 0x00}))
        return QStringConverter::Utf32LE;
    if (starts({0x00, 0x00, 0xFE, 0xFF}))
        return QStringConverter::Utf32BE;
    if (starts({0xFF, 0xFE}))
        return QStringConverter::Utf16LE;
    if (starts({0xFE, 0xFF}))
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

bool startsWithUtf8Mark(const char *p, qint64 n)
{
    return n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0;
}

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text of UTF-8 bytes as a stream decodes them in the middle of a file:
// a byte order mark there is a character, not a mark to drop.
QString utf8Text(QByteArrayView bytes)
{
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(bytes);
}

} // namespace

// The state of a file served in a second pass: the chunk read last, the
// bytes of it not yet served, and a line that runs over chunks.
struct TextFile::Stream
{
    QFile file;
    QByteArray chunk;
    qsizetype at = 0;
    qint64 left = 0;  // bytes checked and not yet read again
    QByteArray line;
    bool first = true;
};

TextFile::TextFile(const Bounds &b)
    : bounds(b)
{
}

TextFile::TextFile(const QString &p, const Bounds &b)
    : path(p), bounds(b)
{
}

TextFile TextFile::ofBytes(const QByteArray &bytes, const Bounds &bounds)
{
    TextFile t(bounds);
    t.fromMemory = true;
    t.text = bytes;
    return t;
}

TextFile::~TextFile() = default;
TextFile::TextFile(TextFile &&) noexcept = default;
TextFile &TextFile::operator=(TextFile &&) noexcept = default;

qint64 TextFile::wholeBytes()
{
    return wholeLimit.load();
}

void TextFile::setWholeBytes(qint64 bytes)
{
    wholeLimit.store(bytes);
}

bool TextFile::refuse(Status s, qint64 bound)
{
    state = s;
    refusedBound = bound;
    text.clear();
    stream.reset();
    return false;
}

bool TextFile::refuseSystem(int error)
{
    systemReason = qt_error_string(error);
    return refuse(Status::CannotOpen);
}

QString TextFile::reason() const
{
    const auto said = [this](const char *text) {
        const QString t = QCoreApplication::translate("TextFile", text);
        return refusedBound >= 0 ? t.arg(refusedBound) : t;
    };
    switch (state) {
    case Status::CannotOpen:
        return systemReason;
    case Status::NotRegular:
        return said(QT_TRANSLATE_NOOP("TextFile", "not a regular file"));
    case Status::TooLarge:
        return said(QT_TRANSLATE_NOOP("TextFile", "larger than %1 bytes"));
    case Status::TooManyLines:
        return said(QT_TRANSLATE_NOOP("TextFile", "more than %1 lines"));
    case Status::LineTooLong:
        return said(QT_TRANSLATE_NOOP("TextFile", "a line longer than %1 bytes"));
    default:
        return QString();
    }
}

bool TextFile::open()
{
    if (state != Status::Unopened)
        return state == Status::Open;
    if (fromMemory) {
        if (text.size() > bounds.bytes)
            return refuse(Status::TooLarge, bounds.bytes);
        return takeWhole(std::move(text));
    }
    if (path.isEmpty())
        return refuse(Status::NoName);
    // A zero character would end the name the system sees: another file.
    if (path.contains(QChar(0)))
        return refuseSystem(ENOENT);
    stream = std::make_unique<Stream>();
    QFile &f = stream->file;
    qint64 size = 0;
#ifdef Q_OS_UNIX
    // Opened without waiting for a writer, as a FIFO's open would; a
    // regular file never blocks, whatever the flag.
    int handle;
    do {
        handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        return refuseSystem(errno);
    struct stat st = {};
    if (::fstat(handle, &st) != 0) {
        const int error = errno;
        ::close(handle);
        return refuseSystem(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(handle);
        return refuse(Status::NotRegular);
    }
    if (!f.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        return refuseSystem(EIO);
    }
    size = st.st_size;
#else
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return refuse(Status::NotRegular);
    f.setFileName(path);
    if (!f.open(QIODevice::ReadOnly)) {
        systemReason = f.errorString();
        return refuse(Status::CannotOpen);
    }
    size = f.size();
#endif
    if (size > bounds.bytes)
        return refuse(Status::TooLarge, bounds.bytes);
    if (size <= wholeBytes())
        return readWhole(size);
    return checkStream();
}

bool TextFile::readWhole(qint64 size)
{
    QFile &f = stream->file;
    // A block of the size the file had; it may have grown since, so the
    // rest follows in pieces up to one byte beyond the bound.
    QByteArray bytes = f.read(size + 1);
    while (bytes.size() <= bounds.bytes && f.error() == QFileDevice::NoError) {
        const QByteArray more = f.read(qMin<qint64>(kChunkBytes, bounds.bytes + 1 - bytes.size()));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (f.error() != QFileDevice::NoError) {
        systemReason = f.errorString();
        return refuse(Status::CannotOpen);
    }
    stream.reset();
    if (bytes.size() > bounds.bytes)
        return refuse(Status::TooLarge, bounds.bytes);
    return takeWhole(std::move(bytes));
}

bool TextFile::takeWhole(QByteArray bytes)
{
    if (const auto wide = wideEncodingOf(bytes)) {
        QStringDecoder decode(*wide);
        text = QString(decode(bytes)).toUtf8();
        start = 0;
    } else {
        text = std::move(bytes);
        start = startsWithUtf8Mark(text.constData(), text.size()) ? 3 : 0;
    }
    pos = start;
    if (!checkText(QByteArrayView(text).sliced(start)))
        return false;
    state = Status::Open;
    return true;
}

bool TextFile::checkText(QByteArrayView t)
{
    const char *p = t.data();
    const char *const end = p + t.size();
    qint64 lines = 0;
    while (p < end) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = nl ? nl : end;
        if (lineLength(p, lineEnd) > bounds.lineBytes)
            return refuse(Status::LineTooLong, bounds.lineBytes);
        if (++lines > bounds.lines)
            return refuse(Status::TooManyLines, bounds.lines);
        if (!nl)
            break;
        p = nl + 1;
    }
    checkedLines = lines;
    return true;
}

bool TextFile::checkStream()
{
    QFile &f = stream->file;
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    qint64 total = 0;
    qint64 lines = 0;
    qint64 current = 0;  // bytes of the line under way
    char last = 0;
    for (;;) {
        const qint64 n = f.read(chunk.data(), kChunkBytes);
        if (n < 0) {
            systemReason = f.errorString();
            return refuse(Status::CannotOpen);
        }
        if (n == 0)
            break;
        total += n;
        if (total > bounds.bytes)
            return refuse(Status::TooLarge, bounds.bytes);
        const char *p = chunk.constData();
        const char *const end = p + n;
        while (p < end) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl) {
                current += end - p;
                last = end[-1];
                // One byte more for a "\r" that may end it.
                if (current > bounds.lineBytes + 1)
                    return refuse(Status::LineTooLong, bounds.lineBytes);
                break;
            }
            const qint64 length = current + (nl - p);
            const char before = nl > p ? nl[-1] : last;
            if ((length > 0 && before == '\r' ? length - 1 : length) > bounds.lineBytes)
                return refuse(Status::LineTooLong, bounds.lineBytes);
            if (++lines > bounds.lines)
                return refuse(Status::TooManyLines, bounds.lines);
            current = 0;
            last = '\n';
            p = nl + 1;
        }
    }
    if (current > 0) {
        if ((last == '\r' ? current - 1 : current) > bounds.lineBytes)
            return refuse(Status::LineTooLong, bounds.lineBytes);
        if (++lines > bounds.lines)
            return refuse(Status::TooManyLines, bounds.lines);
    }
    if (!f.seek(0)) {
        systemReason = f.errorString();
        return refuse(Status::CannotOpen);
    }
    stream->left = total;
    checkedBytes = total;
    checkedLines = lines;
    state = Status::Open;
    return true;
}

bool TextFile::rewind()
{
    if (state != Status::Open)
        return false;
    lineNo = 0;
    endedEarly = false;
    if (!stream) {
        pos = start;
        return true;
    }
    Stream &s = *stream;
    s.chunk.clear();
    s.at = 0;
    s.line.clear();
    s.first = true;
    s.left = checkedBytes;
    if (s.file.seek(0))
        return true;
    endedEarly = true;
    return false;
}

bool TextFile::readLine(QByteArrayView &line)
{
    if (state != Status::Open || endedEarly)
        return false;
    if (!stream) {
        if (pos >= text.size())
            return false;
        const char *begin = text.constData() + pos;
        const char *const end = text.constData() + text.size();
        const char *nl = static_cast<const char *>(std::memchr(begin, '\n', size_t(end - begin)));
        const char *lineEnd = nl ? nl : end;
        line = QByteArrayView(begin, lineLength(begin, lineEnd));
        pos = nl ? (nl + 1 - text.constData()) : text.size();
        ++lineNo;
        return true;
    }
    Stream &s = *stream;
    s.line.clear();
    for (;;) {
        const char *begin = s.chunk.constData() + s.at;
        const char *const end = s.chunk.constData() + s.chunk.size();
        const char *nl =
            begin < end ? static_cast<const char *>(std::memchr(begin, '\n', size_t(end - begin))) : nullptr;
        if (nl) {
            s.at = nl + 1 - s.chunk.constData();
            if (s.line.isEmpty()) {
                line = QByteArrayView(begin, lineLength(begin, nl));
            } else {
                s.line.append(begin, nl - begin);
                line = QByteArrayView(s.line.constData(), lineLength(s.line.cbegin(), s.line.cend()));
            }
            break;
        }
        s.line.append(begin, end - begin);
        s.at = s.chunk.size();
        if (s.line.size() > bounds.lineBytes + 1) {
            endedEarly = true;
            return false;
        }
        if (s.left == 0) {
            // The end of the bytes checked: a last line without its end.
            if (s.line.isEmpty())
                return false;
            line = QByteArrayView(s.line.constData(), lineLength(s.line.cbegin(), s.line.cend()));
            break;
        }
        s.chunk = s.file.read(qMin(kChunkBytes, s.left));
        s.at = 0;
        if (s.chunk.isEmpty()) {
            // The file shrank since it was checked, or cannot be read again.
            endedEarly = true;
            s.left = 0;
            continue;
        }
        s.left -= s.chunk.size();
        if (s.first) {
            s.first = false;
            if (startsWithUtf8Mark(s.chunk.constData(), s.chunk.size()))
                s.at = 3;
        }
    }
    // A file changed after it was checked may hold a line the check never saw.
    if (line.size() > bounds.lineBytes) {
        endedEarly = true;
        return false;
    }
    ++lineNo;
    return true;
}

// ---- items and numbers ----

void TextItems::split(QByteArrayView line)
{
    items.clear();
    unicode.clear();
    const char *p = line.data();
    const char *const end = p + line.size();
    while (p < end) {
        while (p < end && isAsciiSpace(*p))
            ++p;
        if (p == end)
            break;
        const char *b = p;
        unsigned char high = 0;
        while (p < end && !isAsciiSpace(*p))
            high |= static_cast<unsigned char>(*p++);
        if (high >= 0x80) {
            // White space beyond ASCII (a no-break space, an ideographic
            // space) separates items too: QString knows which.
            unicode = utf8Text(line).simplified().toUtf8();
            items.clear();
            qsizetype from = 0;
            while (from < unicode.size()) {
                qsizetype to = unicode.indexOf(' ', from);
                if (to < 0)
                    to = unicode.size();
                items.append(QByteArrayView(unicode.constData() + from, to - from));
                from = to + 1;
            }
            break;
        }
        items.append(QByteArrayView(b, p - b));
    }
    if (items.isEmpty())
        items.append(QByteArrayView());
}

namespace {

// The value of a plain decimal [-]digits[.digits][(e|E)[+|-]digits] whose
// digits make an integer m of at most 2^53 and whose power of ten p lies
// within 10^-22 .. 10^22: both are exact doubles, so m * 10^p (or m / 10^-p)
// is one correctly rounded operation, the value any exact reader gives.
// False for every other text, left to a reader that knows all of them.
bool exactDecimal(QByteArrayView item, double &v)
{
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char *p = item.data();
    const char *const end = p + item.size();
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    quint64 m = 0;
    int digits = 0;  // of m, leading zeros not counted
    int fraction = 0;
    bool any = false;
    bool point = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            any = true;
            if (m == 0 && c == '0') {
                if (point)
                    ++fraction;
                continue;
            }
            if (++digits > 16)
                return false;
            m = m * 10 + quint64(c - '0');
            if (point)
                ++fraction;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return false;
    int exponent = 0;
    if (p < end) {
        if (*p != 'e' && *p != 'E')
            return false;
        ++p;
        const bool expNegative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        if (p == end || end - p > 3)
            return false;
        for (; p < end; ++p) {
            if (*p < '0' || *p > '9')
                return false;
            exponent = exponent * 10 + (*p - '0');
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (m > (quint64(1) << 53))
        return false;
    const int power = exponent - fraction;
    if (m == 0) {
        v = negative ? -0.0 : 0.0;
        return true;
    }
    if (power < -22 || power > 22)
        return false;
    const double d = double(m);
    v = power >= 0 ? d * kPow10[power] : d / kPow10[-power];
    if (negative)
        v = -v;
    return true;
}

} // namespace

double TextItems::toDouble(QByteArrayView item, bool *ok)
{
    double v = 0;
    if (exactDecimal(item, v)) {
        if (ok)
            *ok = true;
        return v;
    }
    // The other plain decimal forms, read correctly rounded as Qt reads
    // them; a value that is not finite or not normal (Qt says false where
    // a number underflows to 0), a '+', and anything else go through Qt
    // itself.
    if (!item.isEmpty() && item.size() <= 64) {
        const auto r = std::from_chars(item.data(), item.data() + item.size(), v);
        if (r.ec == std::errc() && r.ptr == item.data() + item.size() && (std::isnormal(v) || v == 0)) {
            bool plain = true;
            for (char c : item)
                if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+')) {
                    plain = false;
                    break;
                }
            if (plain) {
                if (ok)
                    *ok = true;
                return v;
            }
        }
    }
    return utf8Text(item).toDouble(ok);
}

int TextItems::toInt(QByteArrayView item, bool *ok)
{
    const char *p = item.data();
    const char *const end = p + item.size();
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    if (p < end && end - p <= 9) {
        int v = 0;
        const char *q = p;
        while (q < end && *q >= '0' && *q <= '9')
            v = v * 10 + (*q++ - '0');
        if (q == end) {
            if (ok)
                *ok = true;
            return negative ? -v : v;
        }
    }
    return utf8Text(item).toInt(ok, 10);
}
