#pragma once

#include "analysis/AnalyzeCond.h"
#include "frame/MemoryBudget.h"
#include "frame/QuadSurfaceFit.h"

#include <QFileInfo>
#include <QObject>
#include <QPoint>
#include <QString>

#include <atomic>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

class QImage;
class QTextStream;

// Writes 0 into p[0] .. p[n - 1]. What costs in a fresh buffer is the first
// touch of its pages, not the writing: from 2^20 values on the buffer is
// shared out in pieces over the machine's threads (at most 16), a quarter
// of one thread's time on 8 cores (bench/Analyzed2DResBench BM_LayMaps).
// Analyzed2DResTest::zeroDoublesWritesEveryValue holds it.
void zeroDoubles(double *p, qsizetype n);
// The same for every buffer of parts (pointer, count) at once, one piece
// after another by a team of threads that lives for the whole call: a
// scan's maps are laid by one team, not one per buffer, each of which would
// wait for its slowest thread on a loaded machine. When stop is given and
// seen set between two pieces, the call returns false at once, the buffers
// written only in part; true when every value is 0.
// Analyzed2DResTest::zeroDoublesWritesEveryValue holds it.
bool zeroDoubles(const std::vector<std::pair<double *, qsizetype>> &parts, const std::atomic<bool> *stop = nullptr);

// One named 2D result map over the detector image: a value per pixel written
// block by block as a scan visits its points, a processed copy of the values
// (deglitch results), the extreme values and where they were met, a display
// scale, a picture rendered through the global colour bar and a quadratic
// surface fitted to every written value.
//
// Buffers are cond.width x cond.height doubles, row-major (cell (c, r) at
// r * cond.width + c). The map owns values, proc, imageBuffer and image; a
// pointer handed out by img() stays valid until the next genImg, reallocate,
// copyFrom or the destructor. A map may have no buffers (empty, or a size
// that was refused); every operation copes with that.
//
// The memory of the buffers and of the picture (bytesFor) is claimed from
// MemoryBudget before the buffers are taken, and held while they live:
// the buffers are written whole (zero-filled) when taken, the picture when
// it is rendered. A size whose memory is refused gets no buffers.
//
// One thread at a time: the window's maps in the GUI thread; a scan's own
// maps (ScanRecorder's) in its recorder's thread while it fills them.
class Analyzed2DRes : public QObject
{
    Q_OBJECT
public:
    explicit Analyzed2DRes(QString name = QString());
    ~Analyzed2DRes() override;

    // cond := ac, then reallocate(from).
    void setCond(const AnalyzeCond &ac, MemoryClaim *from = nullptr);
    // Frees buffers and picture and allocates zero-filled buffers for cond's
    // size (none when a side is not positive, the size is absurd or its
    // memory is refused); resets min/max and the processed range and clears
    // the surface fit. The memory (bytesFor cond's size) comes from `from`,
    // a granted claim made for it, which gives its part; without one, the
    // map claims it itself once the old buffers are freed.
    void reallocate(MemoryClaim *from = nullptr);
    // Frees buffers and picture (and their claims); cond stays.
    void release();
    // The range and where it was met, and the surface fit, as a fresh
    // map's; the values stay: a map about to be written anew over every
    // pixel (the ratio map) holds none of what it held before.
    void restartRecord();

    // A scan's maps are laid and filled in a thread of their own
    // (ScanRecorder): the window's maps hand their buffers out to be freed
    // there and hold none meanwhile, the recorder's maps are laid without
    // writing them here and zero-filled there, and the window's maps take
    // what was recorded back at the scan's end or stop.
    //
    // Buffers, picture and their claims taken out of a map: freed, and the
    // claims ended after them, when this goes, in the thread that lets it go.
    struct HeldBuffers
    {
        double *values = nullptr;
        double *proc = nullptr;
        uchar *imageBuffer = nullptr;
        QImage *image = nullptr;
        std::unique_ptr<MemoryClaim> bufferClaim;
        std::unique_ptr<MemoryClaim> pictureClaim;
        HeldBuffers() = default;
        HeldBuffers(const HeldBuffers &) = delete;
        HeldBuffers &operator=(const HeldBuffers &) = delete;
        ~HeldBuffers();
        // What the claims of these buffers hold.
        qint64 claimedBytes() const;
    };
    // The map laid over ac elsewhere: cond := ac, no buffers, no picture,
    // the ranges and the surface fit cleared as setCond clears them; what it
    // held is handed out.
    std::unique_ptr<HeldBuffers> emptiedFor(const AnalyzeCond &ac);
    // setCond(ac, from) with the buffers taken but not written: the caller
    // writes 0 into values and proc (cellCount() each), then calls
    // buffersZeroed(), or release() when it gave up. The claim counts the
    // memory as not yet in the machine's figure until then.
    void setCondUnzeroed(const AnalyzeCond &ac, MemoryClaim *from);
    void buffersZeroed();
    // Everything from's buffers hold and what was recorded into them: cond,
    // buffers, picture and claims, range and processed range and where the
    // range was met, the surface fit. from is left without buffers, its
    // ranges and fit cleared. What this map held goes first; how it is
    // shown (PictureSettings) and its name and number stay.
    void takeContentOf(Analyzed2DRes &from);
    // The rendered picture handed out (null without one), and taken in:
    // the window shows a picture of a map still being filled elsewhere.
    std::unique_ptr<HeldBuffers> takePictureOut();
    void takePicture(HeldBuffers &picture);

    // What genImg reads besides the values and the ranges: a map rendered
    // with the settings of another renders the picture the other would.
    struct PictureSettings
    {
        int imageFormat = defaultImageFormat;
        bool fixedScale = false;
        double fixedMin = 1e300;
        double fixedMax = -1e300;
        bool useProc = false;
        bool operator==(const PictureSettings &o) const
        {
            return imageFormat == o.imageFormat && fixedScale == o.fixedScale && fixedMin == o.fixedMin
                   && fixedMax == o.fixedMax && useProc == o.useProc;
        }
        bool operator!=(const PictureSettings &o) const { return !(*this == o); }
    };
    PictureSettings pictureSettings() const;
    void setPictureSettings(const PictureSettings &s);
    // The memory a map of w x h cells takes: its values and processed values
    // (8 bytes a cell each) and its picture (one byte a pixel, rows of whole
    // 32-bit words); 0 for a size the map refuses.
    static qint64 bytesFor(int w, int h);
    // What the map's claims hold now: bytesFor its buffers' size, or 0.
    qint64 heldBytes() const;
    // Sum of values over columns cx - |a| .. cx + |a| and rows cy - |b| ..
    // cy + |b|; cells outside the map count 0.
    double blockSum(int cx, int cy, int a, int b) const;
    // Deep copy of other (nothing for null or self). Value buffers are copied
    // also when other has no rendered picture.
    void copyFrom(const Analyzed2DRes *other);

    // Writes the "Analyzed 2D Result" text file: CSV or space-separated, XYZ
    // rows (centre column, centre row, value) or one line of values per
    // block row. asAnalyzed has no effect: one value per block is written.
    // Returns the file name, or an empty string when it could not be
    // written (an earlier file of that name is then left as it was, and
    // why, when given, gets the system's reason: WholeFile).
    QString saveAsText(QFileInfo path, bool asAnalyzed, bool csv, bool xyz, QString *why = nullptr);
    void writeTextHeader(QTextStream &stream, bool csv, bool xyz);

    // The range and the buffer the picture and the exports show; a map
    // with no value recorded shows the empty range 0 .. 0.
    double shownMin() const;
    double shownMax() const;
    const double *shownBuffer() const { return useProc ? proc : values; }
    // Whether a value was recorded since the buffers were laid (a scan that
    // met no block of the image leaves none): a map without may not pass
    // for a result.
    bool holdsValues() const { return values && min <= max; }
    // A walk stopped before its end (a scan's or a calibration's) leaves
    // the blocks it did not reach at 0, which a file would hold as values:
    // the blocks walked and those of the whole walk, kept until the buffers
    // are laid anew or freed (a copy takes them along). A map so left is not
    // saved (Body2DAnalysisStopsTest::mapsAStopLeftAreNotSavedAsWhole,
    // BodyCalibrationRunsTest::mapAStopLeftIsNotSavedAsWhole).
    struct StoppedWalk
    {
        qint64 walked = 0;
        qint64 inAll = 0;  // 0: the values are the whole walk's, or no walk's
    };
    StoppedWalk stoppedWalk;
    bool leftPartial() const { return stoppedWalk.inAll > 0; }
    // Number of cells of each buffer (0 without buffers).
    qsizetype cellCount() const { return qsizetype(bufW) * bufH; }
    // Value at the pixel (x, y); 0 outside the map or without buffers.
    double valueAt(int x, int y) const;
    // The same from the processed buffer, and from the buffer on show.
    double procValueAt(int x, int y) const;
    double shownValueAt(int x, int y) const { return useProc ? procValueAt(x, y) : valueAt(x, y); }
    // Whether (x, y) is a cell of the map's buffers.
    bool containsCell(int x, int y) const { return inside(x, y); }
    // The fitted surface at (x, y).
    double surfaceAt(double x, double y) const;
    // Most blocks a per-block TIFF buffer holds (512 MB of 16-bit values).
    static constexpr qint64 maxTiffBlocks = qint64(1) << 28;

    int no = 0;
    QString name;
    AnalyzeCond cond;
    bool imgValid = false;
    QImage *image = nullptr;
    uchar *imageBuffer = nullptr;
    double *values = nullptr;
    double min = 1e300;
    double max = -1e300;
    QPoint minAt;
    QPoint maxAt;
    double fixedMin = 1e300;
    double fixedMax = -1e300;
    bool fixedScale = false;
    bool useUpperLimit = false;
    double upperLimit;
    static constexpr int defaultImageFormat = 24; // QImage::Format_Grayscale8
    int imageFormat = defaultImageFormat;
    double procMin = 0;
    double procMax = 1;
    double *proc = nullptr;
    double deglitchFactor = 2.0;
    double deglitchRatio = 0.9;
    bool useProc = false;
    QuadSurfaceFit surfaceFit;

public slots:
    void clear();
    void setNo(int no);
    void setData(int ix, int iy, int xw, int yw, double t);
    void genImg();
    QImage *img();
    // A new cond.width x cond.height buffer that the caller frees with
    // delete[]; null without the shown buffer. asAnalyzed: one value per
    // block (the centre's scaled, 0 for a centre outside the map), in walk order
    // from the start of the buffer, which then holds at least one cell per
    // block; null when the walk has more than maxTiffBlocks blocks.
    quint16 *tiffDataForSave(bool fixedScale, double scaleMin, double scaleMax, bool asAnalyzed);
    void deglitch();
    void setDeglitchConds(double f, double r);
    void selectProcImg(bool f);
    void deglitch2(double limit);
    void copyProc2Data();
    void setUpperLimit(bool useLimit, double limitVal);
    void setFixedScale(bool f);
    void setScale(double min, double max);

private:
    void freeBuffers();
    void updateColorBar();
    // Value at the current centre of a walk; 0 outside the map.
    double centreValue(const AnalyzeCond &c) const;
    bool inside(long long x, long long y) const;
    void fillProcBlock(const AnalyzeCond &c, double v);
    // fillProcBlock, then the processed range takes v in.
    void storeProc(const AnalyzeCond &c, double v);
    // Walks a copy of cond block by block, writing the debug line "<tag> <row>"
    // on the first block of every row; f sees only the blocks whose centre
    // is a cell of the map.
    template<typename F>
    void walk(const char *tag, F &&f);

    // Size values and proc were allocated with; indexing uses these, so a
    // later change of cond's size can never reach past the buffers.
    int bufW = 0;
    int bufH = 0;
    // The claims of values and proc (written when taken) and of the picture
    // (written when rendered), held while the buffers are.
    std::unique_ptr<MemoryClaim> bufferClaim;
    std::unique_ptr<MemoryClaim> pictureClaim;
    // Takes values and proc of bufW x bufH cells under the claim,
    // zero-filled unless zeroLater (then the claim stays unwritten until
    // buffersZeroed); false, with none taken, when the memory cannot be had.
    bool takeBuffers(int w, int h, std::unique_ptr<MemoryClaim> claim, bool zeroLater = false);
    // reallocate, the buffers zero-filled now or, zeroLater, by the caller.
    void layBuffers(MemoryClaim *from, bool zeroLater);
    // The ranges, the processed range and the surface fit as a fresh map's.
    void clearRecorded();
    // What a walk records beside the buffers, listed once: the part a copy
    // takes with the values (copyFrom: the value range and the processed
    // range), and the part that belongs to the walk that wrote them (where
    // the extremes lie, the surface fit), which a copy leaves. takeContentOf
    // carries both, clearRecorded resets both, so that a field added to a
    // list is carried and reset everywhere (Analyzed2DResTest::contentHandedOverWhole,
    // Analyzed2DResTest::copyFromCopiesEverythingItShould).
    auto copiedRecord() { return std::tie(min, max, procMin, procMax); }
    auto copiedRecord() const { return std::tie(min, max, procMin, procMax); }
    auto walkRecord() { return std::tie(minAt, maxAt, surfaceFit); }
    auto walkRecord() const { return std::tie(minAt, maxAt, surfaceFit); }
};
