#include "calibration/EShiftMapFile.h"

#include "analysis/AnalyzeCond.h"
#include "analysis/Analyzed2DRes.h"
#include "frame/Formulas.h"
#include "frame/Logging.h"
#include "frame/TextFile.h"
#include "frame/Utils.h"
#include "frame/WholeFile.h"
#include "input/Units.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QRectF>
#include <QScopeGuard>
#include <QTextStream>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

const QString kFirstLine = QStringLiteral("###Lumetra::LMTR");
const QString kOldFirstLine = QStringLiteral("###LMTR");
const QString kEndLine = QStringLiteral("##-----------------");

// The first line of a map file, of this program or an older one.
bool beginsAsMapFile(const QString &firstLine)
{
    return firstLine.startsWith(kOldFirstLine) || firstLine.startsWith(kFirstLine);
}

// One labelled number of the header: what the writer puts out and the
// reader takes back, in the order the writer puts them, after the record
// date. An integer field or a double field, the other pointer null.
struct HeaderField
{
    const char *name;                  // the label's name (label())
    int EMPHeader::*intValue;          // an integer field, or null
    double EMPHeader::*doubleValue;    // else a double field
    bool required;                     // a header without it is incomplete
    const char *note;                  // a debug line when read (integer fields), or null
};

const HeaderField kHeaderFields[] = {
    {"Std Edge Energy [eV]", nullptr, &EMPHeader::stdEdgeEnergy, true, nullptr},
    {"Spacing [nm]", nullptr, &EMPHeader::spacing, true, nullptr},
    {"X Offset [pix]", &EMPHeader::xOffset, nullptr, false, nullptr},
    {"Y Offset [pix]", &EMPHeader::yOffset, nullptr, false, nullptr},
    {"Width [pix]", &EMPHeader::width, nullptr, true, "emp W"},
    {"Height [pix]", &EMPHeader::height, nullptr, true, "emp H"},
    {"Bin Half Width [pix]", &EMPHeader::binHalfWidth, nullptr, false, nullptr},
    {"Bin Half Height [pix]", &EMPHeader::binHalfHeight, nullptr, false, nullptr},
    {"Area X0", &EMPHeader::areaX0, nullptr, false, nullptr},
    {"Area X1", &EMPHeader::areaX1, nullptr, false, nullptr},
    {"Area Y0", &EMPHeader::areaY0, nullptr, false, nullptr},
    {"Area Y1", &EMPHeader::areaY1, nullptr, false, nullptr},
};
constexpr int kFieldCount = int(std::size(kHeaderFields));

// Labels the writer alone puts out; the reader passes over their lines.
const char *const kRecordDate = "Record Date";
const char *const kStdFileName = "Std File Name";
const char *const kMapHeight = "Map Height";
const char *const kMapWidth = "Map Width";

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

// Reads the header's lines after the first, up to and including the end
// line, into h: true when the end line was reached and every required field
// was seen. Labels may come in any order; a later line overrides an earlier
// one.
bool readFields(TextFile &in, EMPHeader &h)
{
    QString labels[kFieldCount];
    for (int k = 0; k < kFieldCount; ++k)
        labels[k] = EShiftMapFile::label(kHeaderFields[k].name);
    bool seen[kFieldCount] = {};
    QByteArrayView bytes;
    while (in.readLine(bytes)) {
        const QString line = QString::fromUtf8(bytes);
        for (int k = 0; k < kFieldCount; ++k) {
            if (!line.startsWith(labels[k]))
                continue;
            const HeaderField &f = kHeaderFields[k];
            if (f.intValue) {
                h.*f.intValue = intItem(line, labels[k]);
                if (f.note)
                    qCDebug(lcCalibration) << f.note << h.*f.intValue;
            } else {
                h.*f.doubleValue = doubleItem(line, labels[k]);
            }
            seen[k] = true;
        }
        if (line.startsWith(kEndLine)) {
            for (int k = 0; k < kFieldCount; ++k)
                if (kHeaderFields[k].required && !seen[k])
                    return false;
            return true;
        }
    }
    return false;
}

// Whether a complete header describes a map a calibration can have written:
// a size within MaxSide / MaxCells, bin half sizes not negative, a positive
// spacing, a finite edge energy and an area that reaches past the map by at
// most the map's size on each side. Says why not in a debug line.
bool isSound(const EMPHeader &h)
{
    // The size decides an allocation and the half sizes a walk: refuse what
    // no calibration can have written before anything is allocated.
    if (h.width <= 0 || h.height <= 0 || h.width > EShiftMapFile::MaxSide || h.height > EShiftMapFile::MaxSide
        || qint64(h.width) * h.height > EShiftMapFile::MaxCells) {
        qCDebug(lcCalibration) << "emp size refused:" << h.width << "x" << h.height;
        return false;
    }
    if (h.binHalfWidth < 0 || h.binHalfHeight < 0) {
        qCDebug(lcCalibration) << "emp bin half size refused:" << h.binHalfWidth << h.binHalfHeight;
        return false;
    }
    if (!(h.spacing > 0) || !std::isfinite(h.spacing) || !std::isfinite(h.stdEdgeEnergy)) {
        qCDebug(lcCalibration) << "emp spacing or edge energy refused:" << h.spacing << h.stdEdgeEnergy;
        return false;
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
        qCDebug(lcCalibration) << "emp area refused:" << h.areaX0 << h.areaX1 << h.areaY0 << h.areaY1 << "for a map of"
                 << h.width << "x" << h.height;
        return false;
    }
    return true;
}

// Whether e (eV) has a Bragg angle with the crystal of u: a finite energy
// above hc / (2 d).
bool hasBraggAngle(const Units &u, double e)
{
    return std::isfinite(e) && e > 0 && u.energyToAngle(e) > 0;
}

// The reasons of a refused load, in the user's language.
QString refusalText(const char *text)
{
    return QCoreApplication::translate("EShiftMapFile", text);
}

// Why a file of fileSize bytes with the read header h is not loaded, with
// the standard edge energy eStd and the crystal of u: Invalid, SizeMismatch
// (said in a debug line), or Loaded when nothing stands against it; reason
// says it to the user. isMapFile: the file begins as a map file does.
EShiftMapFile::LoadResult refusalOf(const EMPHeader &h, bool isMapFile, qint64 fileSize, bool checkSize,
                                    int imageWidth, int imageHeight, const Units &u, double eStd, QString &reason)
{
    using LoadResult = EShiftMapFile::LoadResult;
    if (!h.valid) {
        // A spectrum or an image chosen by mistake, or a map file whose
        // header was cut or edited.
        reason = isMapFile ? refusalText(QT_TRANSLATE_NOOP("EShiftMapFile",
                                                           "its header is incomplete or out of range"))
                           : refusalText(QT_TRANSLATE_NOOP("EShiftMapFile", "not an energy-shift map file"));
        return LoadResult::Invalid;
    }
    // Missing values read as 0, but a file far too short for a large map
    // must not buy that map's memory: beyond MaxShortFileCells every value
    // needs at least one byte of the file.
    const qint64 cells = qint64(h.width) * h.height;
    if (cells > EShiftMapFile::MaxShortFileCells && cells > fileSize) {
        qCDebug(lcCalibration) << "emp file too short for" << h.width << "x" << h.height << "values";
        reason = refusalText(QT_TRANSLATE_NOOP("EShiftMapFile", "too short for its map of %1 x %2 values"))
                     .arg(h.width)
                     .arg(h.height);
        return LoadResult::Invalid;
    }
    const bool noImage = imageWidth < 0 && imageHeight < 0;
    if (checkSize && (h.width != imageWidth || h.height != imageHeight) && !noImage) {
        qCDebug(lcCalibration).noquote() << QStringLiteral("Loading Energy Map size : %1 x %2 : is not matched "
                                             "to the current image size : %3 x %4")
                                  .arg(h.width)
                                  .arg(h.height)
                                  .arg(imageWidth)
                                  .arg(imageHeight);
        reason = refusalText(QT_TRANSLATE_NOOP("EShiftMapFile", "the map is %1 x %2, the images %3 x %4 (Chk. Size)"))
                     .arg(h.width)
                     .arg(h.height)
                     .arg(imageWidth)
                     .arg(imageHeight);
        return LoadResult::SizeMismatch;
    }
    if (!hasBraggAngle(u, eStd)) {
        qCDebug(lcCalibration) << "emp standard edge energy has no Bragg angle:" << eStd << "eV, d =" << h.spacing;
        reason = refusalText(QT_TRANSLATE_NOOP("EShiftMapFile",
                                               "the standard's edge energy %1 eV has no Bragg angle at the "
                                               "crystal spacing %2 Å"))
                     .arg(QString::number(eStd, 'g', 8), QString::number(h.spacing, 'g', 8));
        return LoadResult::Invalid;
    }
    return LoadResult::Loaded;
}

// The scan record a map read with header h takes.
AnalyzeCond condOf(const EMPHeader &h)
{
    AnalyzeCond cond;
    cond.init(h.width, h.height, h.binHalfWidth, h.binHalfHeight,
              QRectF(h.areaX0, h.areaY0, double(h.areaX1) - h.areaX0, double(h.areaY1) - h.areaY0),
              -1, -1);
    return cond;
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

// The size, bin half sizes and area save writes for a map of w x h
// calibrated over c: the area narrowed to the blocks centred on the map.
EMPHeader geometryToWrite(const AnalyzeCond &c, int w, int h)
{
    EMPHeader head;
    head.width = w;
    head.height = h;
    head.binHalfWidth = c.xw;
    head.binHalfHeight = c.yw;
    head.areaX0 = c.x0;
    head.areaX1 = c.x1;
    head.areaY0 = c.y0;
    head.areaY1 = c.y1;
    narrowToMap(c.x0, c.x1, c.xw, std::max(c.dx, 1), c.blocksPerRow(), w, head.areaX0, head.areaX1);
    narrowToMap(c.y0, c.y1, c.yw, std::max(c.dy, 1), c.blockRows(), h, head.areaY0, head.areaY1);
    return head;
}

// The header's lines: the first line, the record date, the fields of
// kHeaderFields, the standard's file name, the rows and the end line.
void writeHeader(QTextStream &out, const EMPHeader &h, const QString &stdFileName)
{
    out << kFirstLine << "\n";
    out << EShiftMapFile::label(kRecordDate)
        << QDateTime::currentDateTime().toString(QStringLiteral("yy/MM/dd hh:mm:ss.zzz")) << "\n";
    for (const HeaderField &f : kHeaderFields) {
        out << EShiftMapFile::label(f.name);
        if (f.intValue)
            out << h.*f.intValue;
        else
            out << h.*f.doubleValue;
        out << "\n";
    }
    out << EShiftMapFile::label(kStdFileName) << stdFileName << "\n";
    out << EShiftMapFile::label(kMapHeight) << h.height << "\n";
    const QString mapWidth = EShiftMapFile::label(kMapWidth);
    for (int i = 0; i < h.height; ++i)
        out << mapWidth << i << " " << h.width << "\n";
    out << kEndLine << "\n";
}

bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whitespace-separated numbers of the file's lines after the header, read
// as every text reader reads a number (TextItems::toDouble). A token that
// is not a number reads as 0 with ok false.
class NumberReader
{
public:
    explicit NumberReader(TextFile &in) : in(in) {}

    // False at the end of the data, and on every call after it: once the
    // file has ended it is not asked again.
    bool next(double &v, bool &ok)
    {
        if (ended)
            return false;
        for (;;) {
            while (pos < line.size() && isSpaceByte(line.at(pos)))
                ++pos;
            if (pos < line.size())
                break;
            if (!in.readLine(line)) {
                ended = true;
                return false;
            }
            pos = 0;
        }
        const qsizetype begin = pos;
        while (pos < line.size() && !isSpaceByte(line.at(pos)))
            ++pos;
        v = TextItems::toDouble(line.sliced(begin, pos - begin), &ok);
        if (!ok)
            v = 0;
        return true;
    }

private:
    TextFile &in;
    QByteArrayView line;
    qsizetype pos = 0;
    bool ended = false;
};

// Reads the values after the header from in into the map of h.width x
// h.height pixels, each angle difference turned into a shift (eV) with the
// standard edge energy eStd and the crystal of u. Missing values, tokens
// that are not numbers and differences that reach no energy read as an
// angle difference of 0; each kind is counted, into missing and
// unreadable, and in one debug line.
void readValues(TextFile &in, const EMPHeader &h, const Units &u, double eStd, Analyzed2DRes &map, qint64 &missing,
                qint64 &unreadable)
{
    const double thetaStd = u.energyToAngle(eStd);
    NumberReader numbers(in);
    missing = 0;
    unreadable = 0;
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
        qCDebug(lcCalibration) << "run out!" << missing << "values missing";
    if (unreadable > 0)
        qCDebug(lcCalibration) << "emp values read as 0:" << unreadable;
}

// The text written for each shift B (eV): its angle difference
// theta(E_std - B) - theta(E_std) and a blank, formatted once per distinct
// value in a row of equal ones and kept for the next (a bounded cache).
class AngleTexts
{
public:
    AngleTexts(const Units &u, double eStd) : u(u), eStd(eStd), thetaStd(u.energyToAngle(eStd)) {}

    // The text of b, or null when E_std - b has no Bragg angle.
    const QString *of(double b)
    {
        const quint64 bits = Bits::of(b);
        if (haveLast && bits == lastBits)
            return &lastText;
        auto it = cache.constFind(bits);
        if (it != cache.constEnd()) {
            lastText = it.value();
        } else {
            const double e = eStd - b;
            if (!hasBraggAngle(u, e))
                return nullptr;
            lastText = QString::number(u.energyToAngle(e) - thetaStd, 'g', 6) + QLatin1Char(' ');
            if (cache.size() >= kMaxCachedValues)
                cache.clear();
            cache.insert(bits, lastText);
        }
        lastBits = bits;
        haveLast = true;
        return &lastText;
    }

private:
    const Units &u;
    const double eStd;
    const double thetaStd;
    QHash<quint64, QString> cache;
    quint64 lastBits = 0;
    QString lastText;
    bool haveLast = false;
};

// Writes one row of w texts a line for each of h rows: map's values, or
// shifts of 0 when empty. False at the first shift without a text (said in
// a debug line).
bool writeValues(QTextStream &out, const Analyzed2DRes &map, bool empty, int w, int h, AngleTexts &texts)
{
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            const double b = empty ? 0.0 : map.valueAt(j, i);
            const QString *text = texts.of(b);
            if (!text) {
                qCDebug(lcCalibration) << "emp: shift" << b << "eV at" << j << i << "has no Bragg angle; map not written";
                return false;
            }
            out << *text;
        }
        out << "\n";
    }
    return true;
}

} // namespace

QString EShiftMapFile::label(const char *name)
{
    return QString::fromLatin1(name).leftJustified(24, QLatin1Char(' ')) + QStringLiteral(": ");
}

double EShiftMapFile::stdEdgeEnergyFor(double panelEdgeEnergy, double otherEdgeEnergy)
{
    return panelEdgeEnergy > 0 ? panelEdgeEnergy : otherEdgeEnergy;
}

EMPHeader EShiftMapFile::readHeader(TextFile &in)
{
    EMPHeader h;
    QByteArrayView line;
    const QString first = in.readLine(line) ? QString::fromUtf8(line) : QString();
    if (!beginsAsMapFile(first)) {
        qCDebug(lcCalibration) << "Not a emp file.";
        return h;
    }
    h.valid = readFields(in, h) && isSound(h);
    return h;
}

EShiftMapFile::LoadResult EShiftMapFile::load(const QString &fname, Analyzed2DRes &map,
                                              EMPHeader &empH, double panelEdgeEnergy,
                                              bool checkSize, int &imageWidth, int &imageHeight,
                                              LoadReport *report)
{
    LoadReport unused;
    LoadReport &said = report ? *report : unused;
    said = LoadReport();
    TextFile in(fname, fileBounds);
    if (!in.open()) {
        qCDebug(lcCalibration) << "Can not open" << qPrintable(fname);
        empH.valid = false;
        if (in.status() == TextFile::Status::CannotOpen || in.status() == TextFile::Status::NoName) {
            said.reason = refusalText(QT_TRANSLATE_NOOP("EShiftMapFile", "cannot be opened (%1)"))
                              .arg(in.status() == TextFile::Status::NoName ? qt_error_string(ENOENT) : in.reason());
            return LoadResult::CannotOpen;
        }
        said.reason = in.reason();
        return LoadResult::Invalid;
    }
    QByteArrayView firstLine;
    const bool isMapFile = in.readLine(firstLine) && beginsAsMapFile(QString::fromUtf8(firstLine));
    in.rewind();
    EMPHeader h = readHeader(in);
    auto refuse = [&](LoadResult r) {
        h.valid = false;
        empH = h;
        return r;
    };
    const double eStd = stdEdgeEnergyFor(panelEdgeEnergy, h.stdEdgeEnergy);
    Units u;
    u.D = h.spacing;
    const LoadResult why =
        refusalOf(h, isMapFile, in.size(), checkSize, imageWidth, imageHeight, u, eStd, said.reason);
    if (why != LoadResult::Loaded) {
        if (why == LoadResult::Invalid)
            qCDebug(lcCalibration) << "Invalid Energy Map Data File : " << qPrintable(fname);
        return refuse(why);
    }

    // The map's memory before anything changes; what it holds now goes first.
    MemoryClaim memory(Analyzed2DRes::bytesFor(h.width, h.height), map.heldBytes());
    if (!memory.granted()) {
        qCDebug(lcCalibration) << "emp: no memory for a map of" << h.width << "x" << h.height << ":"
                               << memory.bytes() << "bytes wanted," << memory.availableWhenRefused() << "left";
        said.shortfall = MemoryShortfall{memory.bytes(), memory.availableWhenRefused()};
        said.reason = MemoryBudget::shortfallLine(refusalText(QT_TRANSLATE_NOOP("EShiftMapFile", "the map needs")),
                                                  memory.bytes(), memory.availableWhenRefused());
        return refuse(LoadResult::NoMemory);
    }

    if (checkSize && imageWidth < 0 && imageHeight < 0) {
        imageWidth = h.width;
        imageHeight = h.height;
    }
    debugLog(QStringLiteral("Start Reading EMP file "));
    map.setCond(condOf(h), &memory);
    readValues(in, h, u, eStd, map, said.missing, said.unreadable);
    map.genImg();
    debugLog(QStringLiteral("End Reading EMP file   "));
    const qint64 cells = qint64(h.width) * h.height;
    QStringList notes;
    if (said.missing > 0)
        notes << refusalText(QT_TRANSLATE_NOOP("EShiftMapFile",
                                               "%1: %2 of its %3 values are missing (the file ends before them)"))
                     .arg(fname, QString::number(said.missing), QString::number(cells));
    if (said.unreadable > 0)
        notes << refusalText(QT_TRANSLATE_NOOP("EShiftMapFile",
                                               "%1: %2 of its %3 values are not numbers or give no energy"))
                     .arg(fname, QString::number(said.unreadable), QString::number(cells));
    if (!notes.isEmpty())
        said.note = notes.join(QStringLiteral("; "))
                    + refusalText(QT_TRANSLATE_NOOP("EShiftMapFile", "; their pixels take a shift of 0"));
    empH = h;
    return LoadResult::Loaded;
}

bool EShiftMapFile::save(const QString &fname, const Analyzed2DRes &map,
                         const AnalyzeCond &calibCond, double panelEdgeEnergy,
                         double stdSpectrumEdgeEnergy, double spacing, int xOffset, int yOffset,
                         const QString &stdFileName, SaveResult *result, QString *writeWhy)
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
        qCDebug(lcCalibration) << "emp: no energy-shift map to write";
        res = SaveResult::NoMap;
        return false;
    }
    if (!(spacing > 0) || !std::isfinite(spacing)) {
        qCDebug(lcCalibration) << "emp: crystal spacing refused:" << spacing;
        return false;
    }
    Units u;
    u.D = spacing;
    const double eStd = stdEdgeEnergyFor(panelEdgeEnergy, stdSpectrumEdgeEnergy);
    if (!hasBraggAngle(u, eStd)) {
        qCDebug(lcCalibration) << "emp: standard edge energy has no Bragg angle:" << eStd << "eV, d =" << spacing;
        return false;
    }
    EMPHeader head = geometryToWrite(calibCond, w, h);
    head.stdEdgeEnergy = eStd;
    head.spacing = spacing;
    head.xOffset = xOffset;
    head.yOffset = yOffset;
    AngleTexts texts(u, eStd);
    bool refused = false;

    // Written whole or not at all: a refused value never leaves a
    // half-written file in place of an earlier one.
    const bool written = WholeFile::write(
        savePath(fname),
        [&](QIODevice &dev) {
            QTextStream out(&dev);
            writeHeader(out, head, stdFileName);
            debugLog(QStringLiteral("EMap Write Start : "));
            if (!writeValues(out, map, empty, w, h, texts)) {
                refused = true;
                return false;
            }
            debugLog(QStringLiteral("EMap Write End   : "));
            out.flush();
            return out.status() == QTextStream::Ok;
        },
        true, writeWhy);
    if (written)
        res = SaveResult::Saved;
    else if (!refused)
        res = SaveResult::Unwritten;
    if (res == SaveResult::Unwritten)
        qCDebug(lcCalibration) << "Can not open" << qPrintable(fname);
    return written;
}

QString EShiftMapFile::savePath(const QString &fname)
{
    return withSuffix(fname, QStringLiteral("emp"), true, true);
}
