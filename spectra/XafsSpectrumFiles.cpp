// Spectrum files of XafsSpectrum: the 9809 and two-column readers and the
// "###Lumetra::XafsSpectrum" text block.

#include "spectra/XafsSpectrum.h"

#include "earlier/Edition.h"
#include "frame/Logging.h"
#include "frame/WholeFile.h"
#include "spectra/XafsFileFormat.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numeric>
#include <vector>

namespace {

// Replaces the points of s by pts, recomputing its bounds.
void replacePoints(Spectrum &s, const QList<QPointF> &pts)
{
    s.points.clear();
    s.resetBounds();
    s.points.reserve(pts.size());
    for (const QPointF &p : pts)
        s.append(p);
}

void writeCoefficients(QTextStream &out, const QList<double> &c)
{
    for (int i = 0; i < c.size(); ++i) {
        if (i > 0)
            out << ' ';
        out << c[i];
    }
    out << '\n';
}

enum class TextRead { Read, NotOpened, Refused };

// The text of a spectrum file in bytes, read only from a regular file within
// XafsSpectrum's bounds (a device or pipe would be read without end); refusal
// says why another was not read, or why a file named could not be opened
// (the system's reason), with a debug line.
TextRead readSpectrumText(const QString &fname, QByteArray &bytes, QString &refusal)
{
    bytes.clear();
    refusal.clear();
    const auto refuse = [&](const char *why, qint64 bound) {
        const QString text = QCoreApplication::translate("XafsSpectrum", why);
        refusal = bound >= 0 ? text.arg(fname, QString::number(bound)) : text.arg(fname);
        qCDebug(lcSpectra).noquote() << refusal;
        bytes.clear();
        return TextRead::Refused;
    };
    // No name is no file chosen: nothing to open, nothing to say.
    if (fname.isEmpty())
        return TextRead::NotOpened;
    const QFileInfo info(fname);
    if (info.exists() && !info.isFile())
        return refuse(QT_TRANSLATE_NOOP("XafsSpectrum", "%1 not read: not a regular file"), -1);
    if (info.size() > XafsSpectrum::maxFileBytes)
        return refuse(QT_TRANSLATE_NOOP("XafsSpectrum", "%1 not read: larger than %2 bytes"),
                      XafsSpectrum::maxFileBytes);
    QFile f(fname);
    if (!f.open(QIODevice::ReadOnly)) {
        refusal = QCoreApplication::translate("XafsSpectrum", "%1 not read: %2").arg(fname, f.errorString());
        qCDebug(lcSpectra).noquote() << refusal;
        return TextRead::NotOpened;
    }
    // What the file holds, in a block of its size (QIODevice::read takes a
    // block of the size asked for); it may have grown since it was looked at,
    // so the rest follows in pieces up to one byte beyond the bound.
    bytes = f.read(info.size() + 1);
    while (bytes.size() <= XafsSpectrum::maxFileBytes) {
        const QByteArray more = f.read(qMin<qint64>(1 << 20, XafsSpectrum::maxFileBytes + 1 - bytes.size()));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (bytes.size() > XafsSpectrum::maxFileBytes)
        return refuse(QT_TRANSLATE_NOOP("XafsSpectrum", "%1 not read: larger than %2 bytes"),
                      XafsSpectrum::maxFileBytes);
    const qint64 lines = bytes.count('\n') + (!bytes.isEmpty() && !bytes.endsWith('\n') ? 1 : 0);
    if (lines > XafsSpectrum::maxFileLines)
        return refuse(QT_TRANSLATE_NOOP("XafsSpectrum", "%1 not read: more than %2 lines"),
                      XafsSpectrum::maxFileLines);
    return TextRead::Read;
}

// Reads the text as the file in text mode ("\r" dropped) would be read.
template <typename Parse>
auto parseText(const QByteArray &bytes, Parse parse)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    QTextStream in(&buffer);
    return parse(in);
}

int kindOfText(const QByteArray &bytes)
{
    return parseText(bytes, [](QTextStream &in) { return XafsSpectrum::is9809(in) ? 0 : 1; });
}

// The points of a file in rising energy, and the series that go with them
// point by point (a 9809 file's I0 and I1, as long as the points): left as
// they are where the energies never fall, else put in order by a stable sort,
// so that points at one energy keep the file's order. True when they moved.
// The parsers take finite energies only, so the order is total. Held by
// XafsSpectrumFilesTest::pointsReadInRisingEnergy.
bool putInRisingEnergy(QList<QPointF> &points, std::initializer_list<QList<QPointF> *> alongside)
{
    const qsizetype n = points.size();
    qsizetype k = 1;
    while (k < n && !(points.at(k).x() < points.at(k - 1).x()))
        ++k;
    if (k >= n)
        return false;
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return points.at(a).x() < points.at(b).x(); });
    const auto reorder = [&](QList<QPointF> &list) {
        QList<QPointF> sorted;
        sorted.reserve(n);
        for (const qsizetype i : order)
            sorted.append(list.at(i));
        list = std::move(sorted);
    };
    reorder(points);
    for (QList<QPointF> *series : alongside)
        if (series->size() == n)
            reorder(*series);
    return true;
}

// The first point that does not lie above the point before it; -1 when the
// energies rise strictly. Held, through readForAnalysis, by
// BodyEnergyOrderTest::spectrumFilesReadInRisingEnergy (a file with two
// points at one energy).
qsizetype firstPointNotRising(const QList<QPointF> &points)
{
    for (qsizetype k = 1; k < points.size(); ++k)
        if (!(points.at(k).x() > points.at(k - 1).x()))
            return k;
    return -1;
}

QString orderNote(const QString &fname)
{
    return QCoreApplication::translate("XafsSpectrum", "%1: points put in rising energy order").arg(fname);
}

// take9809 and takeTwoColumns: the file's points, in rising energy; the note
// when they had to be put so.
QString take9809(XafsSpectrum &s, const QByteArray &bytes, const QString &fname)
{
    XafsFileFormat::Points9809 read =
        parseText(bytes, [](QTextStream &in) { return XafsFileFormat::parse9809(in); });
    const bool moved = putInRisingEnergy(read.mu, {&read.i0, &read.i1});
    replacePoints(s, read.mu);
    replacePoints(s.i0, read.i0);
    replacePoints(s.i1, read.i1);
    QStringList notes;
    if (read.withoutEnergy > 0)
        notes << QCoreApplication::translate("XafsSpectrum",
                                             "%1: data lines left out, as their angles give no energy: %2")
                     .arg(fname)
                     .arg(read.withoutEnergy);
    if (read.withoutIntensity > 0)
        notes << QCoreApplication::translate("XafsSpectrum",
                                             "%1: data lines left out, as their I0 or I1 is not a number: %2")
                     .arg(fname)
                     .arg(read.withoutIntensity);
    if (moved)
        notes << orderNote(fname);
    return notes.join(QStringLiteral("; "));
}

QString takeTwoColumns(XafsSpectrum &s, const QByteArray &bytes, const QString &fname)
{
    QList<QPointF> read = parseText(bytes, [](QTextStream &in) { return XafsFileFormat::parseTwoColumns(in); });
    const bool moved = putInRisingEnergy(read, {});
    replacePoints(s, read);
    return moved ? orderNote(fname) : QString();
}

QString noPointLine(const QString &fname)
{
    return QCoreApplication::translate("XafsSpectrum", "%1 not read: it holds no point").arg(fname);
}

// The text of fname for s, whose note it clears, whose refusal and file
// kind it sets.
TextRead readTextFor(XafsSpectrum &s, const QString &fname, QByteArray &bytes)
{
    if (Edition::isEarlier())
        qCDebug(lcSpectra) << "loading in xafs spectrum" << fname;
    s.readNote.clear();
    const TextRead got = readSpectrumText(fname, bytes, s.readRefusal);
    s.fileKind = got == TextRead::Read ? kindOfText(bytes) : 1;
    if (Edition::isEarlier())
        qCDebug(lcSpectra) << (s.fileKind == 0 ? "9809" : "mute");
    return got;
}

} // namespace

int XafsSpectrum::fileKindOf(const QString &fname)
{
    QByteArray bytes;
    QString refusal;
    if (readSpectrumText(fname, bytes, refusal) != TextRead::Read)
        return 1;
    return kindOfText(bytes);
}

bool XafsSpectrum::is9809(QTextStream &s)
{
    s.seek(0);
    return XafsFileFormat::begins9809(s.readLine());
}

bool XafsSpectrum::readXafsFile(const QString &fname)
{
    QByteArray bytes;
    if (readTextFor(*this, fname, bytes) != TextRead::Read) {
        // As the two-column reader leaves a file it cannot open.
        replacePoints(*this, {});
        return false;
    }
    readNote = fileKind == 0 ? take9809(*this, bytes, fname) : takeTwoColumns(*this, bytes, fname);
    return fileKind == 0 || !points.isEmpty();
}

bool XafsSpectrum::readWithPoints(const QString &fname)
{
    readXafsFile(fname);
    if (!points.isEmpty())
        return true;
    // Not read: readRefusal says why (nothing for no name at all).
    if (!readRefusal.isEmpty() || fname.isEmpty())
        return false;
    // Read, without a point: what left out the lines of a 9809 file says
    // why it gave none.
    QStringList why{noPointLine(fname)};
    if (!readNote.isEmpty())
        why << readNote;
    readRefusal = why.join(QStringLiteral("; "));
    qCDebug(lcSpectra).noquote() << readRefusal;
    readNote.clear();
    return false;
}

bool XafsSpectrum::readForAnalysis(const QString &fname)
{
    if (!readWithPoints(fname))
        return false;
    // In rising order now: a point not above the one before lies at its
    // energy. Read at that energy, the spectrum would be the mean of the two.
    const qsizetype k = firstPointNotRising(points);
    if (k < 0)
        return true;
    readRefusal = QCoreApplication::translate("XafsSpectrum", "%1 not read: two of its points lie at %2 eV")
                      .arg(fname, QString::number(points.at(k).x(), 'g', QLocale::FloatingPointShortest));
    qCDebug(lcSpectra).noquote() << readRefusal;
    readNote.clear();
    replacePoints(*this, {});
    if (fileKind == 0) {
        replacePoints(i0, {});
        replacePoints(i1, {});
    }
    return false;
}

bool XafsSpectrum::readByIndex(const QString &fname)
{
    QByteArray bytes;
    const TextRead got = readTextFor(*this, fname, bytes);
    // Nothing of an earlier file stays to be taken for this one's.
    replacePoints(*this, {});
    replacePoints(i0, {});
    replacePoints(i1, {});
    if (got != TextRead::Read)
        return false;
    const auto refuse = [this](const QString &why) {
        readRefusal = why;
        qCDebug(lcSpectra).noquote() << readRefusal;
        return false;
    };
    if (fileKind != 0)
        return refuse(QCoreApplication::translate("XafsSpectrum",
                                                  "%1 not read as a total I0: a file of two columns has no I0 column")
                          .arg(fname));
    // Every data line, whatever its angle: the line stands for the image of
    // its index, which its energy does not name.
    const QList<XafsFileFormat::DataLine9809> lines = parseText(bytes, [](QTextStream &in) {
        QList<XafsFileFormat::DataLine9809> all;
        XafsFileFormat::forEach9809DataLine(in, [&all](const XafsFileFormat::DataLine9809 &l) { all.append(l); });
        return all;
    });
    if (lines.isEmpty())
        return refuse(noPointLine(fname));
    qsizetype firstWithoutEnergy = -1;
    bool falls = false;
    double last = 0;
    bool hasLast = false;
    for (const XafsFileFormat::DataLine9809 &l : lines) {
        if (std::isnan(l.i0))
            return refuse(QCoreApplication::translate("XafsSpectrum",
                                                      "%1 not read as a total I0: the I0 of its line %2 is not a number")
                              .arg(fname)
                              .arg(l.line));
        if (!l.hasEnergy()) {
            if (firstWithoutEnergy < 0)
                firstWithoutEnergy = l.line;
            continue;
        }
        falls = falls || (hasLast && l.energy < last);
        last = l.energy;
        hasLast = true;
    }
    // The stacks are kept in rising energy: a file whose energies fall is
    // put so too, that line i still meets image i; a line without an
    // energy has no place in that order.
    if (falls && firstWithoutEnergy >= 0)
        return refuse(QCoreApplication::translate("XafsSpectrum",
                                                  "%1 not read as a total I0: its energies fall, and its line %2, "
                                                  "without an energy, cannot be put in rising order")
                          .arg(fname)
                          .arg(firstWithoutEnergy));
    QList<QPointF> mu, i0s, i1s;
    mu.reserve(lines.size());
    i0s.reserve(lines.size());
    i1s.reserve(lines.size());
    for (const XafsFileFormat::DataLine9809 &l : lines) {
        mu.append(QPointF(l.energy, XafsFileFormat::absorptionOf(l.i0, l.i1)));
        i0s.append(QPointF(l.energy, l.i0));
        i1s.append(QPointF(l.energy, l.i1));
    }
    if (falls && putInRisingEnergy(mu, {&i0s, &i1s}))
        readNote = orderNote(fname);
    replacePoints(*this, mu);
    replacePoints(i0, i0s);
    replacePoints(i1, i1s);
    return true;
}

bool XafsSpectrum::readAndAnalyze(const QString &fname)
{
    if (!readForAnalysis(fname))
        return false;
    analyzeSpectrum(bgType);
    return true;
}

bool XafsSpectrum::read9809(const QString &fname)
{
    // The old points go first, so a spectrum whose file cannot be read is
    // empty: a reference never goes on fitting with the data of its last file.
    readNote.clear();
    QByteArray bytes;
    if (readSpectrumText(fname, bytes, readRefusal) != TextRead::Read) {
        replacePoints(*this, {});
        replacePoints(i0, {});
        replacePoints(i1, {});
        return false;
    }
    readNote = take9809(*this, bytes, fname);
    return true;
}

bool XafsSpectrum::readTwoColumns(const QString &fname)
{
    // As read9809; i0 and i1 stay as they were.
    readNote.clear();
    QByteArray bytes;
    if (readSpectrumText(fname, bytes, readRefusal) != TextRead::Read) {
        replacePoints(*this, {});
        return false;
    }
    readNote = takeTwoColumns(*this, bytes, fname);
    return !points.isEmpty();
}

void XafsSpectrum::writeXafsText(QByteArray *out, bool applyShift) const
{
    if (!out)
        return;
    QTextStream s(out, QIODevice::ReadWrite);
    s << "###Lumetra::XafsSpectrum\n";
    s << "# midx    : " << midx << '\n';
    s << "# dMut    : " << dMut << '\n';
    s << "# pre   vic : ";
    writeCoefficients(s, pre.parameters());
    s << "# poste vic : ";
    writeCoefficients(s, post.parameters());
    s << "#\n";
    s << "# x  double-normalized-pre-base y pre post\n";
    const qsizetype nNorm = doubleNormalized.points.size();
    for (int k = 0; k < points.size(); ++k) {
        const double e = energyAt(k); // the lines are evaluated unshifted
        s << (applyShift ? e - eShift : e) << '\t'
          << (k < nNorm ? doubleNormalized.points[k].y() : 0.0) << '\t' << points[k].y() << '\t'
          << pre.value(e) << '\t' << post.value(e) << '\n';
    }
}

bool XafsSpectrum::saveXafsText(const QString &fname, bool applyShift, QString *why) const
{
    QByteArray block;
    writeXafsText(&block, applyShift);
    // Text mode: line feeds become the platform's line ends.
    return WholeFile::writeBytes(fname, block, true, why);
}
