// libFuzzer target: any bytes given to openImageFile (TIFF, IMG, ZBRQ text
// or nothing recognisable) must be read or refused without a memory fault,
// a refused record must hold no rows, and a record read was not refused for
// memory.

#include "display/ColorTables.h"
#include "input/ErrPoints.h"
#include "input/TiffData.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <tiffio.h>

#include <cstdlib>
#include <unistd.h>

namespace {

QString scratchFile()
{
    static const QString name = QStringLiteral("%1/lumetra-fuzz-%2.bin")
                                    .arg(QFile::exists("/dev/shm") ? QStringLiteral("/dev/shm") : QDir::tempPath())
                                    .arg(getpid());
    return name;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    buildColorTables();
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    globalErrPoints.addPoint({1, 1});
    globalErrPoints.addPoint({0, 2});
    globalErrPoints.use = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = scratchFile();
    {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TiffData d;
    if (d.openImageFile(name, nullptr)) {
        if (d.rows.size() != d.height)
            std::abort();
        if ((d.width > 0 && d.height > 0 && !d.image) || d.outOfMemory)
            std::abort();
        // Touch every pixel path once.
        d.boxSum(d.width / 2, d.height / 2, 2, 2);
        d.rectMean(QRectF(-1, -1, d.width + 1, d.height + 1));
    } else if (!d.rows.isEmpty() || d.width != 0 || d.height != 0) {
        std::abort();
    }
    return 0;
}
