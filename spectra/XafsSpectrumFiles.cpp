// Spectrum files of XafsSpectrum: the 9809 and two-column readers and the
// "###Lumetra::XafsSpectrum" text block.

#include "spectra/XafsSpectrum.h"

#include "earlier/Edition.h"
#include "frame/Logging.h"
#include "frame/WholeFile.h"
#include "frame/TextFile.h"
#include "spectra/XafsFileFormat.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QIODevice>
#include <QDebug>
#include <QLocale>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numeric>
#include <vector>

namespace {

// Replaces the points of s by pts, with the bounds that appending them one
// by one gives (Spectrum::extendBounds is what append calls).
void replacePoints(Spectrum &s, QList<QPointF> pts)
{
    // The readers reserve a point a line; a file of few data lines among
    // many keeps no room it does not use.
    if (pts.capacity() > pts.size() + pts.size() / 4 + 64)
        pts.squeeze();
    s.points = std::move(pts);
    s.resetBounds();
    s.extendBounds(0);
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

// Opens fname for a spectrum through the one door, within the spectrum
// files' bounds; false with refusal saying why ("<file> not read: <why>",
// with a debug line), empty for no name at all: nothing chosen, nothing to
// say.
bool openSpectrumFile(TextFile &f, const QString &fname, QString &refusal)
{
    refusal.clear();
    if (f.open())
        return true;
    if (f.status() != TextFile::Status::NoName) {
        refusal = QCoreApplication::translate("XafsSpectrum", "%1 not read: %2").arg(fname, f.reason());
        qCDebug(lcSpectra).noquote() << refusal;
    }
    return false;
}

// 0 for a file whose first line begins with "9809", else 1; the file is
// left at its first line.
int kindOfText(TextFile &f)
{
    QByteArrayView first;
    const bool is9809 = f.readLine(first) && AngleFile::begins9809(first);
    f.rewind();
    return is9809 ? 0 : 1;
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
// when they had to be put so, or lines were left out.
QString take9809(XafsSpectrum &s, TextFile &f, const QString &fname)
{
    XafsFileFormat::Points9809 read = XafsFileFormat::parse9809(f);
    const bool moved = putInRisingEnergy(read.mu, {&read.i0, &read.i1});
    replacePoints(s, std::move(read.mu));
    replacePoints(s.i0, std::move(read.i0));
    replacePoints(s.i1, std::move(read.i1));
    QStringList notes;
    const auto count = [&](int n, const char *text) {
        if (n > 0)
            notes << QCoreApplication::translate("XafsSpectrum", text).arg(fname, QString::number(n));
    };
    count(read.shortLines,
          QT_TRANSLATE_NOOP("XafsSpectrum", "%1: data lines left out, as they have fewer than five items: %2"));
    count(read.withoutEnergy,
          QT_TRANSLATE_NOOP("XafsSpectrum", "%1: data lines left out, as their angles give no energy: %2"));
    count(read.withoutIntensity,
          QT_TRANSLATE_NOOP("XafsSpectrum", "%1: data lines left out, as their I0 or I1 is not a number: %2"));
    if (moved)
        notes << orderNote(fname);
    return notes.join(QStringLiteral("; "));
}

QString takeTwoColumns(XafsSpectrum &s, TextFile &f, const QString &fname)
{
    QList<QPointF> read = XafsFileFormat::parseTwoColumns(f);
    const bool moved = putInRisingEnergy(read, {});
    replacePoints(s, std::move(read));
    return moved ? orderNote(fname) : QString();
}

QString noPointLine(const QString &fname)
{
    return QCoreApplication::translate("XafsSpectrum", "%1 not read: it holds no point").arg(fname);
}

// Opens fname for s, whose note it clears, whose refusal and file kind it
// sets; true when its lines can be read.
bool openFor(XafsSpectrum &s, TextFile &f, const QString &fname)
{
    if (Edition::isEarlier())
        qCDebug(lcSpectra) << "loading in xafs spectrum" << fname;
    s.readNote.clear();
    const bool opened = openSpectrumFile(f, fname, s.readRefusal);
    s.fileKind = opened ? kindOfText(f) : 1;
    if (Edition::isEarlier())
        qCDebug(lcSpectra) << (s.fileKind == 0 ? "9809" : "mute");
    return opened;
}

// The order of the energies of a total I0's lines with an energy, taken
// line by line: rising (never falling) or falling (never rising)
// throughout, or neither, with the two lines where it first turns.
class LineOrder
{
public:
    void take(const AngleFile::Line9809 &l)
    {
        if (neither || !l.hasEnergy())
            return;
        if (hasLast && l.energy != lastEnergy) {
            const int step = l.energy > lastEnergy ? 1 : -1;
            if (direction == 0) {
                direction = step;
            } else if (step != direction) {
                neither = true;
                before = lastLine;
                turn = l.line;
                return;
            }
        }
        lastEnergy = l.energy;
        lastLine = l.line;
        hasLast = true;
    }
    bool falls() const { return !neither && direction < 0; }

    bool neither = false;
    qint64 before = 0;  // the line the turn comes after, and the line itself
    qint64 turn = 0;

private:
    int direction = 0;  // 1 rising, -1 falling, 0 not known yet
    double lastEnergy = 0;
    qint64 lastLine = 0;
    bool hasLast = false;
};

} // namespace

int XafsSpectrum::fileKindOf(const QString &fname)
{
    TextFile f(fname, AngleFile::kBounds);
    QString refusal;
    if (!openSpectrumFile(f, fname, refusal))
        return 1;
    return kindOfText(f);
}

bool XafsSpectrum::is9809(QTextStream &s)
{
    s.seek(0);
    return AngleFile::begins9809(s.readLine().toUtf8());
}

bool XafsSpectrum::readXafsFile(const QString &fname)
{
    TextFile f(fname, AngleFile::kBounds);
    if (!openFor(*this, f, fname)) {
        // As the two-column reader leaves a file it cannot open.
        replacePoints(*this, {});
        return false;
    }
    readNote = fileKind == 0 ? take9809(*this, f, fname) : takeTwoColumns(*this, f, fname);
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
    TextFile f(fname, AngleFile::kBounds);
    const bool opened = openFor(*this, f, fname);
    // Nothing of an earlier file stays to be taken for this one's.
    replacePoints(*this, {});
    replacePoints(i0, {});
    replacePoints(i1, {});
    if (!opened)
        return false;
    // One pass of arg, so that a "%2" in the file's name stays a name.
    const auto refuse = [this, &fname](const char *text, qint64 line = -1, qint64 other = -1) {
        const QString t = QCoreApplication::translate("XafsSpectrum", text);
        readRefusal = other >= 0  ? t.arg(fname, QString::number(line), QString::number(other))
                      : line >= 0 ? t.arg(fname, QString::number(line))
                                  : t.arg(fname);
        readNote.clear();
        qCDebug(lcSpectra).noquote() << readRefusal;
        return false;
    };
    if (fileKind != 0)
        return refuse(QT_TRANSLATE_NOOP("XafsSpectrum",
                                        "%1 not read as a total I0: a file of two columns has no I0 column"));
    // Every data line, whatever it holds: the line stands for the image of
    // its place, which its energy does not name.
    QList<QPointF> mu, i0s, i1s;
    mu.reserve(f.lineCount());
    i0s.reserve(f.lineCount());
    i1s.reserve(f.lineCount());
    qint64 firstUnfit = -1;  // the first line of fewer than five items or without an I0
    bool unfitShort = false;
    qint64 firstWithoutEnergy = -1;
    qint64 firstNotDividing = -1;
    int notDividing = 0;
    LineOrder order;
    AngleFile::forEach9809DataLine(f, [&](const AngleFile::Line9809 &l) {
        // A line cut short cannot say which of its items is the I0.
        if (firstUnfit < 0 && (!l.whole() || std::isnan(l.i0))) {
            firstUnfit = l.line;
            unfitShort = !l.whole();
        }
        if (!l.hasEnergy() && firstWithoutEnergy < 0)
            firstWithoutEnergy = l.line;
        if (!(l.i0 > 0)) {
            if (firstNotDividing < 0)
                firstNotDividing = l.line;
            ++notDividing;
        }
        order.take(l);
        mu.append(QPointF(l.energy, XafsFileFormat::absorptionOf(l.i0, l.i1)));
        i0s.append(QPointF(l.energy, l.i0));
        i1s.append(QPointF(l.energy, l.i1));
    });
    if (mu.isEmpty()) {
        readRefusal = noPointLine(fname);
        qCDebug(lcSpectra).noquote() << readRefusal;
        return false;
    }
    if (firstUnfit >= 0)
        return unfitShort ? refuse(QT_TRANSLATE_NOOP("XafsSpectrum",
                                                     "%1 not read as a total I0: its line %2 has fewer than five items"),
                                   firstUnfit)
                          : refuse(QT_TRANSLATE_NOOP("XafsSpectrum",
                                                     "%1 not read as a total I0: the I0 of its line %2 is not a number"),
                                   firstUnfit);
    // The stacks are kept in rising energy: a file whose energies fall is
    // put so too, that line i still meets image i. One whose energies turn
    // (two lines swapped, an angle the monochromator went back to) has no
    // order that is sure to pair each image with its own line: the file's
    // own order may pair some with others' where the stack was put in
    // order, and an order by energy where it was not.
    if (order.neither)
        return refuse(QT_TRANSLATE_NOOP("XafsSpectrum", "%1 not read as a total I0: its energies neither rise nor "
                                                        "fall throughout (lines %2 and %3)"),
                      order.before, order.turn);
    // A line without an energy has no place in a falling file's new order.
    if (order.falls() && firstWithoutEnergy >= 0)
        return refuse(QT_TRANSLATE_NOOP("XafsSpectrum",
                                        "%1 not read as a total I0: its energies fall, and its line %2, "
                                        "without an energy, cannot be put in rising order"),
                      firstWithoutEnergy);
    QStringList notes;
    if (order.falls() && putInRisingEnergy(mu, {&i0s, &i1s}))
        notes << orderNote(fname);
    if (notDividing > 0)
        notes << QCoreApplication::translate("XafsSpectrum",
                                             "%1: %2 of its lines have an I0 of 0 or below (the first: line %3), "
                                             "which cannot divide their images")
                     .arg(fname, QString::number(notDividing), QString::number(firstNotDividing));
    readNote = notes.join(QStringLiteral("; "));
    replacePoints(*this, std::move(mu));
    replacePoints(i0, std::move(i0s));
    replacePoints(i1, std::move(i1s));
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
    TextFile f(fname, AngleFile::kBounds);
    if (!openSpectrumFile(f, fname, readRefusal)) {
        replacePoints(*this, {});
        replacePoints(i0, {});
        replacePoints(i1, {});
        return false;
    }
    readNote = take9809(*this, f, fname);
    return true;
}

bool XafsSpectrum::readTwoColumns(const QString &fname)
{
    // As read9809; i0 and i1 stay as they were.
    readNote.clear();
    TextFile f(fname, AngleFile::kBounds);
    if (!openSpectrumFile(f, fname, readRefusal)) {
        replacePoints(*this, {});
        return false;
    }
    readNote = takeTwoColumns(*this, f, fname);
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
