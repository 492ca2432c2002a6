// libFuzzer target: any bytes through the one door for text files, read
// from memory, from a file read whole and from a file streamed in chunks of
// a few bytes' bound, and walked as 9809 and column text: the three give the
// same lines, each within the bounds or the file refused; the items of every
// line are QString::simplified().split(' ')'s and their numbers
// QString::toDouble's, to the bit.

#include "frame/AngleFile.h"
#include "frame/TextFile.h"

#include "FuzzScratch.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

QList<QByteArray> linesOf(TextFile &f)
{
    QList<QByteArray> lines;
    QByteArrayView line;
    while (f.readLine(line)) {
        if (line.size() > 200)
            std::abort();
        lines.append(line.toByteArray());
    }
    return lines;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// As a stream decodes a line in the middle of a file: a byte order mark
// there is a character.
QString textOf(QByteArrayView bytes)
{
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TextFile::Bounds bounds{4096, 64, 200};
    TextFile memory = TextFile::ofBytes(bytes, bounds);
    const bool read = memory.open();
    const QList<QByteArray> lines = read ? linesOf(memory) : QList<QByteArray>();
    if (read && lines.size() > 64)
        std::abort();
    if (!FuzzScratch::write(QStringLiteral("t.txt"), bytes.constData(), bytes.size()))
        return 0;
    const QString name = FuzzScratch::path(QStringLiteral("t.txt"));
    const bool wide = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")
                      || bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4));
    for (const qint64 whole : {qint64(1) << 20, qint64(0)}) {
        // Text that begins with a UTF-16 or UTF-32 mark is served as UTF-8
        // only where it is read whole.
        if (whole == 0 && wide)
            continue;
        TextFile::setWholeBytes(whole);
        TextFile f(name, bounds);
        if (f.open() != read || (read && linesOf(f) != lines))
            std::abort();
    }
    TextFile::setWholeBytes(qint64(64) << 20);

    for (const QByteArray &line : lines) {
        const TextItems items(line);
        const QStringList expected = textOf(line).simplified().split(QLatin1Char(' '));
        if (items.size() != expected.size())
            std::abort();
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (textOf(items.at(i)) != expected.at(i))
                std::abort();
            bool ok = false, qtOk = false;
            const double v = TextItems::toDouble(items.at(i), &ok);
            const double q = expected.at(i).toDouble(&qtOk);
            if (ok != qtOk || !sameBits(v, q))
                std::abort();
        }
    }
    if (read) {
        int n = 0;
        memory.rewind();
        AngleFile::forEach9809DataLine(memory, [&n](const AngleFile::Line9809 &l) {
            if (l.hasEnergy() && !(l.energy > 0 && std::isfinite(l.energy)))
                std::abort();
            ++n;
        });
        memory.rewind();
        AngleFile::forEachColumnLine(memory, true, [&n](const TextItems &items, qint64 no) {
            if (items.isBlank() || no < 2)
                std::abort();
            ++n;
        });
        if (n > 2 * lines.size())
            std::abort();
    }
    return 0;
}
