// Spectrum files of XafsSpectrum: the 9809 and two-column readers and the
// "###Lumetra::XafsSpectrum" text block.

#include "spectra/XafsSpectrum.h"

#include "earlier/Edition.h"
#include "frame/WholeFile.h"
#include "spectra/XafsFileFormat.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QTextStream>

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

} // namespace

int XafsSpectrum::fileKindOf(const QString &fname)
{
    QFile f(fname);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return 1;
    QTextStream s(&f);
    return is9809(s) ? 0 : 1;
}

bool XafsSpectrum::is9809(QTextStream &s)
{
    s.seek(0);
    return XafsFileFormat::begins9809(s.readLine());
}

bool XafsSpectrum::readXafsFile(const QString &fname)
{
    if (Edition::isEarlier())
        qDebug() << "loading in xafs spectrum" << fname;
    fileKind = fileKindOf(fname);
    if (Edition::isEarlier())
        qDebug() << (fileKind == 0 ? "9809" : "mute");
    return (fileKind == 0) ? read9809(fname) : readTwoColumns(fname);
}

bool XafsSpectrum::readAndAnalyze(const QString &fname)
{
    if (!readXafsFile(fname))
        return false;
    analyzeSpectrum(bgType);
    return true;
}

bool XafsSpectrum::read9809(const QString &fname)
{
    // The old points go first, so a spectrum whose file cannot be read is
    // empty: a reference never goes on fitting with the data of its last file.
    replacePoints(*this, {});
    replacePoints(i0, {});
    replacePoints(i1, {});
    QFile f(fname);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&f);
    const XafsFileFormat::Points9809 read = XafsFileFormat::parse9809(in);
    replacePoints(*this, read.mu);
    replacePoints(i0, read.i0);
    replacePoints(i1, read.i1);
    return true;
}

bool XafsSpectrum::readTwoColumns(const QString &fname)
{
    // As read9809; i0 and i1 stay as they were.
    replacePoints(*this, {});
    QFile f(fname);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&f);
    replacePoints(*this, XafsFileFormat::parseTwoColumns(in));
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

bool XafsSpectrum::saveXafsText(const QString &fname, bool applyShift) const
{
    QByteArray block;
    writeXafsText(&block, applyShift);
    // Text mode: line feeds become the platform's line ends.
    return WholeFile::writeBytes(fname, block, true);
}
