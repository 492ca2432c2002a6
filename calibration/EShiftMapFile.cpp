#include "calibration/EShiftMapFile.h"

#include "analysis/AnalyzeCond.h"
#include "analysis/Analyzed2DRes.h"
#include "frame/Utils.h"
#include "frame/WholeFile.h"
#include "input/Units.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QRectF>
#include <QTextStream>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

const QString kFirstLine = QStringLiteral("###Lumetra::LMTR");
const QString kOldFirstLine = QStringLiteral("###LMTR");
const QString kEndLine = QStringLiteral("##-----------------");

// Bounded cache of formatted angle differences: maps are written block by
// block, so a few distinct values repeat over many pixels.
constexpr int kMaxCachedValues = 1 << 16;

int intItem(const QString &line, const QString &label)
{
    const QStringList items = itemsAfterKeyword(line, label);
    if (items.isEmpty())
        return 0;
    bool ok = false;
    const int v = items.first().toInt(&ok, 10);
    return ok ? v : 0;
}

double doubleItem(const QString &line, const QString &label)
{
    const QStringList items = itemsAfterKeyword(line, label);
    if (items.isEmpty())
        return 0;
    bool ok = false;
    const double v = items.first().toDouble(&ok);
    return ok ? v : 0;
}

// Whether e (eV) has a Bragg angle with the crystal of u: a finite energy
// above hc / (2 d).
bool hasBraggAngle(const Units &u, double e)
{
    return std::isfinite(e) && e > 0 && u.energyToAngle(e) > 0;
}

// One axis of a walk whose block centres are lo + half + k step (k < n):
// [lo, hi) narrowed, in whole steps, to the centres that lie in [0, size).
// Blocks centred off the map hold no value, and an area that reached far
// past the map would not be read back. Kept as it is when no centre lies
// on the map or none lies off it.
void narrowToMap(qint64 lo, qint64 hi, qint64 half, qint64 step, qint64 n, qint64 size, int &outLo, int &outHi)
{
    const qint64 first = lo + half;
    const qint64 kMin = first >= 0 ? 0 : (step - 1 - first) / step;
    const qint64 lastOn = size - 1 - first;
    const qint64 kMax = lastOn < 0 ? -1 : std::min(n - 1, lastOn / step);
    if (kMin > kMax)
        return;
    outLo = int(lo + kMin * step);
    if (hi > size)
        outHi = int(first + kMax * step + 1);
}

quint64 bitsOf(double v)
{
    quint64 b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whitespace-separated numbers of a file, read line by line from the raw
// device (one line in memory). A token that is not a number reads as 0 with
// ok false.
class NumberReader
{
public:
    explicit NumberReader(QIODevice &dev) : dev(dev) {}

    // False at the end of the data, and on every call after it: once the
    // device has ended it is not asked again.
    bool next(double &v, bool &ok)
    {
        if (ended)
            return false;
        for (;;) {
            while (pos < line.size() && isSpaceByte(line.at(pos)))
                ++pos;
            if (pos < line.size())
                break;
            if (dev.atEnd()) {
                ended = true;
                line.clear();
                return false;
            }
            line = dev.readLine();
            pos = 0;
        }
        const char *begin = line.constData() + pos;
        const char *end = begin;
        const char *const last = line.constData() + line.size();
        while (end < last && !isSpaceByte(*end))
            ++end;
        pos += end - begin;
        // from_chars reads the plain decimal forms the writer produces,
        // correctly rounded and without regard to the locale; anything else
        // ("+1", "1.", odd spellings) goes through QString's reading.
        const auto r = std::from_chars(begin, end, v);
        ok = r.ec == std::errc() && r.ptr == end;
        if (!ok)
            v = QString::fromLatin1(begin, end - begin).toDouble(&ok);
        if (!ok)
            v = 0;
        return true;
    }

private:
    QIODevice &dev;
    QByteArray line;
    qsizetype pos = 0;
    bool ended = false;
};

} // namespace

QString EShiftMapFile::label(const char *name)
{
    return QString::fromLatin1(name).leftJustified(24, QLatin1Char(' ')) + QStringLiteral(": ");
}

double EShiftMapFile::stdEdgeEnergyFor(double panelEdgeEnergy, double otherEdgeEnergy)
{
    return panelEdgeEnergy > 0 ? panelEdgeEnergy : otherEdgeEnergy;
}

EMPHeader EShiftMapFile::readHeader(QTextStream &in)
{
    EMPHeader h;
    const QString first = in.atEnd() ? QString() : in.readLine();
    if (!first.startsWith(kOldFirstLine) && !first.startsWith(kFirstLine)) {
        qDebug() << "Not a emp file.";
        return h;
    }

    const QString lXOffset = label("X Offset [pix]");
    const QString lYOffset = label("Y Offset [pix]");
    const QString lWidth = label("Width [pix]");
    const QString lHeight = label("Height [pix]");
    const QString lBinHW = label("Bin Half Width [pix]");
    const QString lBinHH = label("Bin Half Height [pix]");
    const QString lAreaX0 = label("Area X0");
    const QString lAreaX1 = label("Area X1");
    const QString lAreaY0 = label("Area Y0");
    const QString lAreaY1 = label("Area Y1");
    const QString lStdE = label("Std Edge Energy [eV]");
    const QString lSpacing = label("Spacing [nm]");

    bool widthSeen = false;
    bool heightSeen = false;
    bool stdSeen = false;
    bool spacingSeen = false;
    bool endSeen = false;
    QString line;
    while (!in.atEnd() && in.readLineInto(&line)) {
        if (line.startsWith(lXOffset))
            h.xOffset = intItem(line, lXOffset);
        if (line.startsWith(lYOffset))
            h.yOffset = intItem(line, lYOffset);
        if (line.startsWith(lWidth)) {
            h.width = intItem(line, lWidth);
            widthSeen = true;
            qDebug() << "emp W" << h.width;
        }
        if (line.startsWith(lHeight)) {
            h.height = intItem(line, lHeight);
            heightSeen = true;
            qDebug() << "emp H" << h.height;
        }
        if (line.startsWith(lBinHW))
            h.binHalfWidth = intItem(line, lBinHW);
        if (line.startsWith(lBinHH))
            h.binHalfHeight = intItem(line, lBinHH);
        if (line.startsWith(lAreaX0))
            h.areaX0 = intItem(line, lAreaX0);
        if (line.startsWith(lAreaX1))
            h.areaX1 = intItem(line, lAreaX1);
        if (line.startsWith(lAreaY0))
            h.areaY0 = intItem(line, lAreaY0);
        if (line.startsWith(lAreaY1))
            h.areaY1 = intItem(line, lAreaY1);
        if (line.startsWith(lStdE)) {
            h.stdEdgeEnergy = doubleItem(line, lStdE);
            stdSeen = true;
        }
        if (line.startsWith(lSpacing)) {
            h.spacing = doubleItem(line, lSpacing);
            spacingSeen = true;
        }
        if (line.startsWith(kEndLine)) {
            endSeen = true;
            break;
        }
    }
    if (!(endSeen && widthSeen && heightSeen && stdSeen && spacingSeen))
        return h;

    // The size decides an allocation and the half sizes a walk: refuse what
    // no calibration can have written before anything is allocated.
    if (h.width <= 0 || h.height <= 0 || h.width > MaxSide || h.height > MaxSide
        || qint64(h.width) * h.height > MaxCells) {
        qDebug() << "emp size refused:" << h.width << "x" << h.height;
        return h;
    }
    if (h.binHalfWidth < 0 || h.binHalfHeight < 0) {
        qDebug() << "emp bin half size refused:" << h.binHalfWidth << h.binHalfHeight;
        return h;
    }
    if (!(h.spacing > 0) || !std::isfinite(h.spacing) || !std::isfinite(h.stdEdgeEnergy)) {
        qDebug() << "emp spacing or edge energy refused:" << h.spacing << h.stdEdgeEnergy;
        return h;
    }
    // The area becomes the map's scan record, which Normalize and the
    // calibration statistics walk block by block. A calibration over a
    // zoomed-out view may reach past the map, but not by more than the map's
    // own size on a side; further out the walk would cost far more than the
    // map and cover nothing of it.
    const auto spanFits = [](int a, int b, int side) {
        return std::min(a, b) >= -side && std::max(a, b) <= 2 * side;
    };
    if (!spanFits(h.areaX0, h.areaX1, h.width) || !spanFits(h.areaY0, h.areaY1, h.height)) {
        qDebug() << "emp area refused:" << h.areaX0 << h.areaX1 << h.areaY0 << h.areaY1 << "for a map of"
                 << h.width << "x" << h.height;
        return h;
    }
    h.valid = true;
    return h;
}

EShiftMapFile::LoadResult EShiftMapFile::load(const QString &fname, Analyzed2DRes &map,
                                              EMPHeader &empH, double panelEdgeEnergy,
                                              bool checkSize, int &imageWidth, int &imageHeight)
{
    QFile f(fname);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Can not open" << qPrintable(fname);
        empH.valid = false;
        return LoadResult::CannotOpen;
    }
    QTextStream in(&f);
    EMPHeader h = readHeader(in);
    auto refuse = [&](LoadResult r) {
        h.valid = false;
        empH = h;
        return r;
    };
    if (!h.valid) {
        qDebug() << "Invalid Energy Map Data File : " << qPrintable(fname);
        return refuse(LoadResult::Invalid);
    }
    // Missing values read as 0, but a file far too short for a large map
    // must not buy that map's memory: beyond MaxShortFileCells every value
    // needs at least one byte of the file.
    const qint64 cells = qint64(h.width) * h.height;
    if (cells > MaxShortFileCells && cells > f.size()) {
        qDebug() << "emp file too short for" << h.width << "x" << h.height << "values";
        qDebug() << "Invalid Energy Map Data File : " << qPrintable(fname);
        return refuse(LoadResult::Invalid);
    }
    const bool noImage = imageWidth < 0 && imageHeight < 0;
    if (checkSize && (h.width != imageWidth || h.height != imageHeight) && !noImage) {
        qDebug().noquote() << QStringLiteral("Loading Energy Map size : %1 x %2 : is not matched "
                                             "to the current image size : %3 x %4")
                                  .arg(h.width)
                                  .arg(h.height)
                                  .arg(imageWidth)
                                  .arg(imageHeight);
        return refuse(LoadResult::SizeMismatch);
    }
    const double eStd = stdEdgeEnergyFor(panelEdgeEnergy, h.stdEdgeEnergy);
    Units u;
    u.D = h.spacing;
    if (!hasBraggAngle(u, eStd)) {
        qDebug() << "emp standard edge energy has no Bragg angle:" << eStd << "eV, d =" << h.spacing;
        qDebug() << "Invalid Energy Map Data File : " << qPrintable(fname);
        return refuse(LoadResult::Invalid);
    }
    const double thetaStd = u.energyToAngle(eStd);
    // The values are read from the raw file after the header.
    const qint64 dataStart = in.pos();
    if (dataStart < 0 || !f.seek(dataStart)) {
        qDebug() << "emp: cannot find the data of" << qPrintable(fname);
        return refuse(LoadResult::Invalid);
    }

    if (checkSize && noImage) {
        imageWidth = h.width;
        imageHeight = h.height;
    }
    debugLog(QStringLiteral("Start Reading EMP file "));
    AnalyzeCond cond;
    cond.init(h.width, h.height, h.binHalfWidth, h.binHalfHeight,
              QRectF(h.areaX0, h.areaY0, double(h.areaX1) - h.areaX0, double(h.areaY1) - h.areaY0),
              -1, -1);
    map.setCond(cond);

    NumberReader numbers(f);
    qint64 missing = 0;
    qint64 unreadable = 0;
    // The shift of an angle difference of 0: missing values, tokens that are
    // not numbers and differences that reach no energy all take it.
    const double noShift = eStd - u.angleToEnergy(thetaStd);
    for (int iy = 0; iy < h.height; ++iy) {
        for (int ix = 0; ix < h.width; ++ix) {
            double v = 0;
            bool ok = false;
            if (!numbers.next(v, ok)) {
                // The file has ended: the reader no longer asks it, so the
                // rest of the map is filled at once (a short file may
                // declare 16M values).
                ++missing;
                map.setData(ix, iy, 0, 0, noShift);
                continue;
            }
            if (!ok || !std::isfinite(v)) {
                v = 0;
                ++unreadable;
            }
            double shift = eStd - u.angleToEnergy(thetaStd + v);
            if (!std::isfinite(shift)) {
                // An angle difference that reaches no energy (a sine of 0)
                // counts as no difference, like a value that is not a number.
                shift = noShift;
                ++unreadable;
            }
            map.setData(ix, iy, 0, 0, shift);
        }
    }
    // Once, so a short file cannot flood the log.
    if (missing > 0)
        qDebug() << "run out!" << missing << "values missing";
    if (unreadable > 0)
        qDebug() << "emp values read as 0:" << unreadable;
    map.genImg();
    debugLog(QStringLiteral("End Reading EMP file   "));
    empH = h;
    return LoadResult::Loaded;
}

bool EShiftMapFile::save(const QString &fname, const Analyzed2DRes &map,
                         const AnalyzeCond &calibCond, double panelEdgeEnergy,
                         double stdSpectrumEdgeEnergy, double spacing, int xOffset, int yOffset,
                         const QString &stdFileName, SaveResult *result)
{
    SaveResult unused;
    SaveResult &res = result ? *result : unused;
    res = SaveResult::Refused;
    // An empty map (cleared) is written as shifts of 0 over the scan
    // record's size.
    const bool empty = !map.values;
    const int w = empty ? calibCond.width : map.cond.width;
    const int h = empty ? calibCond.height : map.cond.height;
    if (w <= 0 || h <= 0 || (!empty && qint64(w) * h != map.cellCount())) {
        qDebug() << "emp: no energy-shift map to write";
        res = SaveResult::NoMap;
        return false;
    }
    if (!(spacing > 0) || !std::isfinite(spacing)) {
        qDebug() << "emp: crystal spacing refused:" << spacing;
        return false;
    }
    Units u;
    u.D = spacing;
    const double eStd = stdEdgeEnergyFor(panelEdgeEnergy, stdSpectrumEdgeEnergy);
    if (!hasBraggAngle(u, eStd)) {
        qDebug() << "emp: standard edge energy has no Bragg angle:" << eStd << "eV, d =" << spacing;
        return false;
    }
    const double thetaStd = u.energyToAngle(eStd);
    bool refused = false;

    const QString path = savePath(fname);
    // Written whole or not at all: a refused value never leaves a
    // half-written file in place of an earlier one.
    const bool written = WholeFile::write(
        path,
        [&](QIODevice &dev) {
            QTextStream out(&dev);
            out << kFirstLine << "\n";
            out << label("Record Date")
                << QDateTime::currentDateTime().toString(QStringLiteral("yy/MM/dd hh:mm:ss.zzz")) << "\n";
            out << label("Std Edge Energy [eV]") << eStd << "\n";
            out << label("Spacing [nm]") << spacing << "\n";
            out << label("X Offset [pix]") << xOffset << "\n";
            out << label("Y Offset [pix]") << yOffset << "\n";
            out << label("Width [pix]") << w << "\n";
            out << label("Height [pix]") << h << "\n";
            out << label("Bin Half Width [pix]") << calibCond.xw << "\n";
            out << label("Bin Half Height [pix]") << calibCond.yw << "\n";
            int areaX0 = calibCond.x0;
            int areaX1 = calibCond.x1;
            int areaY0 = calibCond.y0;
            int areaY1 = calibCond.y1;
            narrowToMap(calibCond.x0, calibCond.x1, calibCond.xw, std::max(calibCond.dx, 1),
                        calibCond.blocksPerRow(), w, areaX0, areaX1);
            narrowToMap(calibCond.y0, calibCond.y1, calibCond.yw, std::max(calibCond.dy, 1),
                        calibCond.blockRows(), h, areaY0, areaY1);
            out << label("Area X0") << areaX0 << "\n";
            out << label("Area X1") << areaX1 << "\n";
            out << label("Area Y0") << areaY0 << "\n";
            out << label("Area Y1") << areaY1 << "\n";
            out << label("Std File Name") << stdFileName << "\n";
            out << label("Map Height") << h << "\n";
            const QString mapWidth = label("Map Width");
            for (int i = 0; i < h; ++i)
                out << mapWidth << i << " " << w << "\n";
            out << kEndLine << "\n";

            debugLog(QStringLiteral("EMap Write Start : "));
            QHash<quint64, QString> cache;
            quint64 lastBits = 0;
            QString lastText;
            bool haveLast = false;
            for (int i = 0; i < h; ++i) {
                for (int j = 0; j < w; ++j) {
                    const double b = empty ? 0.0 : map.valueAt(j, i);
                    const quint64 bits = bitsOf(b);
                    if (!haveLast || bits != lastBits) {
                        auto it = cache.constFind(bits);
                        if (it != cache.constEnd()) {
                            lastText = it.value();
                        } else {
                            const double e = eStd - b;
                            if (!hasBraggAngle(u, e)) {
                                qDebug() << "emp: shift" << b << "eV at" << j << i
                                         << "has no Bragg angle; map not written";
                                refused = true;
                                return false;
                            }
                            lastText = QString::number(u.energyToAngle(e) - thetaStd, 'g', 6)
                                       + QLatin1Char(' ');
                            if (cache.size() >= kMaxCachedValues)
                                cache.clear();
                            cache.insert(bits, lastText);
                        }
                        lastBits = bits;
                        haveLast = true;
                    }
                    out << lastText;
                }
                out << "\n";
            }
            debugLog(QStringLiteral("EMap Write End   : "));
            out.flush();
            return out.status() == QTextStream::Ok;
        },
        true);
    if (written)
        res = SaveResult::Saved;
    else if (!refused)
        res = SaveResult::Unwritten;
    if (res == SaveResult::Unwritten)
        qDebug() << "Can not open" << qPrintable(fname);
    return written;
}

QString EShiftMapFile::savePath(const QString &fname)
{
    return withSuffix(fname, QStringLiteral("emp"), true, true);
}
