#pragma once

#include "frame/AngleFile.h"
#include "spectra/Spectrum.h"
#include "spectra/SuggestElm.h"
#include "spectra/VictLine.h"

#include <QMetaType>
#include <QString>

class QByteArray;
class QTextStream;

// An absorption spectrum mu(E) (the base's points, E in eV) with its edge
// analysis: pre- and post-edge lines, edge energy midx, edge jump dMut, four
// normalised copies and the flags for an edge outside the suggested window or
// lost in the noise. A value type: copies share the point lists until written,
// so passing one through a queued signal copies no series.
//
// Energies used by the analysis are the points' x less offset when the base
// has useOffset set (x' below); the normalised series hold those energies.
class XafsSpectrum : public Spectrum
{
public:
    XafsSpectrum();
    // Copies mu, takes the settings (the fit ends from sElm when it is used,
    // else -10 and +10 eV) and analyses with background form bgType.
    XafsSpectrum(const Spectrum &mu, const QString &name, int bgType, double eShift,
                 const SuggestElm &sElm);

    // Makes this spectrum what XafsSpectrum(base, name, bgType, eShift, sElm)
    // makes of its base (its points and bounds as they stand, no offset),
    // every other field set afresh and analysed. Reuses the room of its
    // lists when nothing else shares them: a spectrum refilled for every scan
    // point allocates nothing once it has grown.
    void reanalyze(const QString &name, int bgType, double eShift, const SuggestElm &sElm);
    // Edge search, line fits, midx, dMut, normalised series and flags.
    // bgType 0 fits Victoreen lines, any other value straight lines; the
    // member bgType is not changed. An empty spectrum is left untouched.
    // Fast paths (the per-point loops in two lanes, the ranges and the
    // crossing found directly over energies that rise strictly): every field
    // must be what the plain walks (fitPrePostLines, edgeAtFraction, append)
    // give, bit for bit, and what the analysis gives with FastPaths off
    // (frame/TwoLanes.h); held by XafsSpectrumTest (...IsExact,
    // analysedEdgeIsTheLiteralReading, normalisedBoundsAsAppended,
    // firstGuessOfEdge, edgeWindowIsTheWalk, lanesGiveTheScalarBits) and,
    // over hundreds of spectra, XafsSpectrumDigestTest.
    void analyzeSpectrum(int bgType);
    // Fits both lines around the edge energy e0 (eV) and joins them; true when
    // both fits succeeded.
    bool fitPrePostLines(double e0, int bgType);
    // Energy where the smoothed spectrum crosses f post + (1 - f) pre, refined
    // over the steepest crossing. When the spectrum never crosses that level
    // between two neighbours (or has fewer than 3 points) it returns midx.
    // plainReading: every smoothed value read through smoothedValueAt, the
    // reference the faster reading is held against (the same bits).
    double edgeAtFraction(double f, bool plainReading = false) const;
    // Shift (eV) that best aligns doubleNormalized with ref's, searched on
    // grids of step (eV) over +-range around midx - ref.midx, each pass ten
    // times finer down to minStep. 0 when step < minStep or when step,
    // minStep or range make no finite search, or range < 0. A shift meeting
    // none of ref's range scores 0 (no overlap: midx - ref.midx - range).
    // plainReading: ref's curve read with valueAt at every energy, the
    // reference the faster reading is held against (the same bits).
    double findEnergyShift(const XafsSpectrum &ref, double range, double step, double minStep,
                           bool plainReading = false) const;

    // Spectrum files (XafsSpectrumFiles.cpp), read through TextFile: only a
    // regular file of at most maxFileBytes bytes, maxFileLines lines and
    // maxLineBytes bytes a line is read, far above any spectrum; another is
    // refused like one that cannot be opened, with a debug line and the
    // reason in readRefusal, as is a file named that cannot be opened (the
    // system's reason). A failed read leaves the spectrum without points (a
    // 9809 read without I0 and I1 either).
    // (XafsSpectrumFilesTest::refusedBeyondTheBounds,
    // failedReadEmptiesSpectrum)
    static constexpr qint64 maxFileBytes = AngleFile::kBounds.bytes;
    static constexpr qint64 maxFileLines = AngleFile::kBounds.lines;
    static constexpr qint64 maxLineBytes = AngleFile::kBounds.lineBytes;
    // 0 when fname is read and its first line begins with "9809", else 1.
    static int fileKindOf(const QString &fname);
    // Rewinds s and tells whether its first line, simplified, begins with "9809".
    static bool is9809(QTextStream &s);
    // Every reader keeps the points in rising energy, the order the readings
    // of a spectrum bisect over: the file's order where it never falls, else
    // the file's points put in that order (points at one energy in the
    // file's order, the I0 and I1 series of a 9809 file moved with them),
    // and readNote says so. Held by
    // XafsSpectrumFilesTest::pointsReadInRisingEnergy and, for the files
    // commands name, BodyEnergyOrderTest::spectrumFilesReadInRisingEnergy.
    // Reads a 9809 or two-column file (not analysed); sets fileKind, 1 for a
    // file that is not read.
    bool readXafsFile(const QString &fname);
    // readXafsFile for a spectrum that is shown or analysed (the
    // background, a reference, a standard): a file read that gives no point
    // (a 9809 file without data lines or whose every data line is left out,
    // a two-column file without numbers) is refused, "<file> not read: it
    // holds no point" in readRefusal followed by the notes of the lines
    // left out, and readNote empty. (XafsSpectrumFilesTest::noPointRefused)
    bool readWithPoints(const QString &fname);
    // readWithPoints for a spectrum an analysis reads by its energies (a
    // reference, a standard): a file two of whose points lie at one energy
    // is refused like one that cannot be read, the spectrum left without
    // points (a 9809 file's I0 and I1 too), with a debug line and the
    // reason in readRefusal. Held by
    // BodyEnergyOrderTest::spectrumFilesReadInRisingEnergy.
    bool readForAnalysis(const QString &fname);
    // Reads a spectrum taken by point index, not by energy (the main
    // window's total I0: point i divides image i): point i and its I0 and
    // I1 are the 9809 file's data line i, whatever its angle (x NaN where
    // it gives no energy, mu 1 where I1 is not a number). Where the
    // energies fall, the points are put in rising energy as the other
    // readers put them (the stacks are kept so), and readNote says so; it
    // also counts the lines whose I0 is 0 or below, naming the first.
    // Refused (false, the spectrum, I0 and I1 left without points, the
    // reason in readRefusal): a file not read, a two-column file (it has no
    // I0), a file without data lines, one with a data line of fewer than
    // five items or whose I0 is not a finite number (the line named), one
    // whose energies neither rise nor fall throughout (the two lines where
    // they turn named: no order is sure to pair each image with its own
    // line), and one whose energies fall with a data line without energy
    // (named), which no order can place.
    // (XafsSpectrumFilesTest::readByIndexKeepsEveryLine,
    // readByIndexRefusals)
    bool readByIndex(const QString &fname);
    // readForAnalysis, then analyzeSpectrum(bgType) when it succeeded.
    bool readAndAnalyze(const QString &fname);
    // Replaces the points, I0 and I1 by the file's; true when it was read.
    bool read9809(const QString &fname);
    // Replaces the points by the file's; true when it held at least one point.
    bool readTwoColumns(const QString &fname);
    // Writes the "###Lumetra::XafsSpectrum" text block into out, from its
    // start; with applyShift the energy column is taken less eShift.
    void writeXafsText(QByteArray *out, bool applyShift) const;
    // Writes the block to fname (text mode), whole or not at all; false when
    // it was not written (an earlier file is then left as it was, and why,
    // when given, gets the system's reason: WholeFile).
    bool saveXafsText(const QString &fname, bool applyShift, QString *why = nullptr) const;

    // Registers XafsSpectrum and SuggestElm for queued connections.
    static void registerMetaTypes();

    qint32 fileKind;  // last file read: 0 the 9809 format, 1 two columns
    // Why the last file read was refused: for its kind or size, as it could
    // not be opened, for holding no point (readWithPoints), for its energies
    // (readForAnalysis), or as a total I0 (readByIndex), in the user's
    // language ("<file> not read: larger than <n> bytes"); empty when it was
    // read, or when no file was named.
    QString readRefusal;
    // What the last read did to the file's points that its user should know
    // ("<file>: points put in rising energy order", the counts of 9809 data
    // lines left out as short, for their angles and for their I0 or I1, a
    // total I0's lines that cannot divide); empty otherwise, and after a
    // refusal.
    QString readNote;
    // What the last read has to say: its refusal, else its note; empty
    // where all went as it should. Every owner of a spectrum file hands
    // this up as the file is read (Body::tellSpectrumFileRead), for a
    // panel's choice and a command's alike.
    QString readSaid() const { return readRefusal.isEmpty() ? readNote : readRefusal; }
    QString name;
    SuggestElm sElm;
    VictLine pre;
    VictLine post;
    qint32 bgType;    // line form for file reads: 0 Victoreen, otherwise straight
    double preEnd;    // end of the pre-edge fit, eV from the found edge
    double postStart; // start of the post-edge fit, eV from the found edge
    Spectrum i0;      // incident intensity (9809 files only)
    Spectrum i1;      // transmitted intensity (9809 files only)
    Spectrum jumpNormPostBase;   // (mu - post) / dMut
    Spectrum doubleNormPostBase; // (mu - post) / (post - pre)
    Spectrum jumpNormalized;     // (mu - post) / dMut + 1
    Spectrum doubleNormalized;   // (mu - pre) / (post - pre): 0 on pre, 1 on post
    double eShift;    // energy shift of this spectrum, eV, set by its owner
    bool outOfRange;  // edge outside the suggested window
    bool noisy;       // edge jump below the noise limit (or no jump at all)
    double midx;      // edge energy, eV
    double dMut;      // edge jump
    double midFraction;

private:
    // The steps of analyzeSpectrum, over the n points' energies E (less the
    // offset; rising: they are finite and rise strictly) and the lines'
    // values preAt, postAt at them.
    // Edge search window in point indices: all points, or those whose
    // midpoints to the next point lie in the suggested window.
    struct EdgeWindow
    {
        int lo;
        int hi;
    };
    EdgeWindow edgeSearchWindow(const double *E, bool rising) const;
    // edgeAtFraction(0.5) from the lines' values (direct as edgeAtFractionBy
    // takes it).
    double edgeAtHalf(const double *E, const double *preAt, const double *postAt, bool direct) const;
    // The four normalised series with their bounds, from dMut.
    void normaliseSeries(const double *E, const double *preAt, const double *postAt, bool jumpLost,
                         bool rising);
    // outOfRange and noisy; an edge judged so is replaced by E0 (or, without
    // a suggestion and a jump lost, a midx not finite by the first guess).
    void judgeEdge(double guess, bool jumpLost);
    // fitPrePostLines; rising as VictLine::fit takes it.
    bool fitLines(double e0, int bgType, bool rising);
    // edgeAtFraction with levelAt(k) the level f post + (1 - f) pre at the
    // energy of point k; direct: the energies are finite and rise strictly,
    // the smoothed values (one per point, valid) are finite. crossing >= 0:
    // the steepest crossing (0 for none), found by the caller.
    template <typename LevelAt>
    double edgeAtFractionBy(LevelAt levelAt, bool direct, int crossing = -1) const;
};

Q_DECLARE_METATYPE(XafsSpectrum)
