/*
 * Tests DarkCheck, which bins a dark stack's pixel values into a histogram and writes result files
 * from one run. The files hold the histogram, the points bright in every frame with their summed
 * values, the bright count of each frame, and the points found only by the check or only among the
 * given error points. The cases cover the bin edges, shifted and non-finite pixels, refused bin
 * counts or maxima, stacks with one or no frame, and a full disk. In that last case, each earlier
 * file keeps its contents and every file left unwritten is reported.
 */
#include "mainwindow/DarkCheck.h"

#include "common/TestUtil.h"
#include "input/ErrPoints.h"
#include "input/ImageFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <numeric>

using ImageFixtures::makeRecord;

namespace {

// Owns the records of a test stack.
struct Stack {
    QList<TiffData *> images;
    // The test stack owns its records and deletes them when it goes out of scope.
    ~Stack() { qDeleteAll(images); }
};

// Returns "<missing>" for a file that cannot be opened. This lets a missing file fail a comparison
// with an empty string, while an existing empty file passes it.
QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}

} // namespace

class DarkCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void binsOfTheDefaults_data();
    void binsOfTheDefaults();
    void shiftedPixelsCountLikePixelValue();
    void refusedHistogram_data();
    void refusedHistogram();
    void filesOfAThreeFrameStack();
    void fullDiskKeepsTheOldFiles();
    void oneFrameAndNoBrightPoint();
    void emptyStackWritesNothing();
};

void DarkCheckTest::binsOfTheDefaults_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("16-bit (table)") << int(TiffData::ImgU16);
    QTest::newRow("32-bit") << int(TiffData::ImgU32);
    QTest::newRow("float") << int(TiffData::TextF32);
}

void DarkCheckTest::binsOfTheDefaults()
{
    QFETCH(int, kind);
    Stack s;
    // With a maximum of 60000 and 100 bins, each bin is 600 wide. 0 and 599 land in bin 0, 600 in
    // bin 1, 1200 in bin 2 and 59999 in bin 99. Both 60000 and 65535 land in bin 100, which
    // collects values at or above the maximum.
    s.images << makeRecord(kind, 7, 1, {0, 599, 600, 59999, 60000, 65535, 1200});
    const DarkCheck::Histogram h = DarkCheck::histogram(s.images, 60000, 100);
    // There are bins + 1 counts, the last one for the maximum and above.
    QCOMPARE(h.counts.size(), 101);
    QCOMPARE(h.counts.at(0), qint64(2));
    QCOMPARE(h.counts.at(1), qint64(1));
    QCOMPARE(h.counts.at(2), qint64(1));
    QCOMPARE(h.counts.at(99), qint64(1));
    QCOMPARE(h.counts.at(100), qint64(2));
    QCOMPARE(std::accumulate(h.counts.begin(), h.counts.end(), qint64(0)), qint64(7));
}

void DarkCheckTest::shiftedPixelsCountLikePixelValue()
{
    Stack s;
    QList<double> v;
    for (int i = 0; i < 20; ++i)
        v << (i * 3731) % 65536;
    s.images << makeRecord(TiffData::ImgU16, 5, 4, v);
    s.images << makeRecord(TiffData::ImgU32, 5, 4, v);
    QList<double> f = v;
    f[3] = qQNaN();
    f[4] = -50;
    s.images << makeRecord(TiffData::TextF32, 5, 4, f);
    s.images[0]->shiftX = 2;
    s.images[1]->shiftY = -1;
    s.images[2]->shiftX = -1;
    s.images[2]->shiftY = 1;

    const int bins = 7;
    const double max = 50000;
    const DarkCheck::Histogram h = DarkCheck::histogram(s.images, max, bins);
    // The expected counts repeat the binning on pixelValue, which is where the shifts are applied.
    // A value is binned at floor(7 p / 50000), negatives go to bin 0, and values at or above the
    // maximum go to bin 7.
    QList<qint64> expected(bins + 1, 0);
    for (const TiffData *d : s.images)
        for (int y = 0; y < d->height; ++y)
            for (int x = 0; x < d->width; ++x) {
                const double p = d->pixelValue(x, y);
                if (std::isnan(p))
                    continue;
                const double q = bins * p / max;
                expected[q >= bins ? bins : (q <= 0 ? 0 : int(q))] += 1;
            }
    QCOMPARE(h.counts, expected);
    // The NaN pixel is the only one not counted.
    QCOMPARE(std::accumulate(h.counts.begin(), h.counts.end(), qint64(0)), qint64(59));
}

void DarkCheckTest::refusedHistogram_data()
{
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("bins");
    // Bin counts of zero or below, or far too large, and maxima that are zero, negative, NaN or
    // infinite all give an empty histogram.
    QTest::newRow("no bins") << 60000.0 << 0;
    QTest::newRow("negative bins") << 60000.0 << -5;
    QTest::newRow("absurd bins") << 60000.0 << 2000000000;
    QTest::newRow("max 0") << 0.0 << 100;
    QTest::newRow("negative max") << -10.0 << 100;
    QTest::newRow("NaN max") << qQNaN() << 100;
    QTest::newRow("infinite max") << qInf() << 100;
}

void DarkCheckTest::refusedHistogram()
{
    QFETCH(double, max);
    QFETCH(int, bins);
    Stack s;
    s.images << makeRecord(TiffData::ImgU16, 2, 2, {1, 2, 3, 50000});
    TestUtil::MessageCapture log;
    QVERIFY(DarkCheck::histogram(s.images, max, bins).counts.isEmpty());
    QTemporaryDir dir;
    // With a threshold of 40000, the pixel 50000 is still a bright point, so the bright-point
    // files are written without a histogram file.
    DarkCheck::run(s.images, 40000, max, bins, ErrPoints(), dir.path());
    QVERIFY(!QFile::exists(dir.filePath("dark-hg-all.dat")));
    // The bright points do not depend on the histogram.
    QVERIFY(QFile::exists(dir.filePath("dark-allDarkPoints.dat")));
}

void DarkCheckTest::filesOfAThreeFrameStack()
{
    // (1, 0) is bright in every frame, (2, 1) in frames 0 and 1, (3, 2) in 0.
    Stack s;
    // A point counts as bright only above the threshold of 100: the 101 in frame 0 counts, but the
    // 100s in frames 1 and 2 do not.
    s.images << makeRecord(TiffData::ImgU16, 4, 3, {5, 200, 0, 0, 0, 0, 150, 0, 0, 0, 0, 101});
    s.images << makeRecord(TiffData::ImgU16, 4, 3, {5, 300, 0, 0, 0, 0, 160, 0, 0, 0, 0, 100});
    s.images << makeRecord(TiffData::ImgU16, 4, 3, {5, 400, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0});
    ErrPoints err;
    err.addPoint(QPoint(3, 2));
    err.addPoint(QPoint(0, 0));
    QTemporaryDir dir;
    DarkCheck::run(s.images, 100, 60000, 100, err, dir.path());

    const QStringList hist = readFile(dir.filePath("dark-hg-all.dat")).split('\n');
    QCOMPARE(hist.at(0), QString("# min, max = (0, 60000)  bins = 100"));
    QCOMPARE(hist.size(), 103); // header, 101 bins, empty after the last newline
    // All 36 pixels of the three 4 x 3 frames are below 600, so they all fall in bin 0. Each line
    // gives the bin, its lower edge and its count.
    QCOMPARE(hist.at(1), QString("0\t0\t36"));
    QCOMPARE(hist.at(2), QString("1\t600\t0"));
    QCOMPARE(hist.at(101), QString("100\t60000\t0"));

    // Only (1, 0) is bright in every frame, and its value is the sum 200 + 300 + 400 = 900.
    QCOMPARE(readFile(dir.filePath("dark-allDarkPoints.dat")), QString("# Size 4\t3\n1\t0\t900\n"));
    // Gives each frame's number of bright points: 3, 2 and then 1.
    QCOMPARE(readFile(dir.filePath("dark-allDarkPointNums.dat")), QString("0\t3\n1\t2\n2\t1\n"));
    // The points bright in every frame that are not error points, followed by the error points not
    // in that set, in the order they were added.
    QCOMPARE(readFile(dir.filePath("dark-allDarkPoints-onlyInPs1.dat")), QString("1\t0\n"));
    QCOMPARE(readFile(dir.filePath("dark-allDarkPoints-onlyInErrPs.dat")),
             QString("3\t2\n0\t0\n"));
}

void DarkCheckTest::oneFrameAndNoBrightPoint()
{
    Stack s;
    s.images << makeRecord(TiffData::ImgU16, 2, 2, {1, 2000, 3, 2500});
    QTemporaryDir dir;
    DarkCheck::run(s.images, 1000, 60000, 100, ErrPoints(), dir.path());
    // One frame with two points above 1000. There are no error points, so the last file is written
    // but empty.
    QCOMPARE(readFile(dir.filePath("dark-allDarkPointNums.dat")), QString("0\t2\n"));
    QCOMPARE(readFile(dir.filePath("dark-allDarkPoints-onlyInPs1.dat")),
             QString("1\t0\n1\t1\n"));
    QCOMPARE(readFile(dir.filePath("dark-allDarkPoints-onlyInErrPs.dat")), QString());

    QTemporaryDir dir2;
    DarkCheck::run(s.images, 60000, 60000, 100, ErrPoints(), dir2.path());
    // With a threshold of 60000 no point is bright, and only the histogram file is written.
    QCOMPARE(QDir(dir2.path()).entryList(QDir::Files), QStringList{"dark-hg-all.dat"});
}

void DarkCheckTest::emptyStackWritesNothing()
{
    QTemporaryDir dir;
    // An empty stack writes no file at all, not even the histogram.
    DarkCheck::run({}, 100, 60000, 100, ErrPoints(), dir.path());
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// A disk that fills up: every result file keeps what it held, and the
// check names each one it could not write, with the system's reason.
void DarkCheckTest::fullDiskKeepsTheOldFiles()
{
    Stack s;
    s.images << makeRecord(TiffData::ImgU16, 2, 2, {1, 2000, 3, 2500});
    ErrPoints err;
    err.addPoint(QPoint(0, 0));
    QTemporaryDir dir;
    const QStringList names{"dark-hg-all.dat", "dark-allDarkPoints.dat", "dark-allDarkPointNums.dat",
                            "dark-allDarkPoints-onlyInPs1.dat", "dark-allDarkPoints-onlyInErrPs.dat"};
    QStringList paths;
    for (const QString &n : names) {
        paths << dir.filePath(n);
        QVERIFY(TestUtil::writeTextFile(paths.last(), "old " + n.toUtf8()));
    }
    QList<WholeFile::Unwritten> unwritten;
    {
        // Limits written files to 2 so every write fails. The limit ends with the scope, before
        // the old files are read back.
        TestUtil::FileSizeLimit full(2);
        QVERIFY(full.active());
        TestUtil::MessageCapture quiet;
        unwritten = DarkCheck::run(s.images, 1000, 60000, 100, err, dir.path());
    }
    for (const QString &n : names)
        QCOMPARE(TestUtil::readAll(dir.filePath(n)), "old " + n.toUtf8());
    // Hidden files are counted too, so a leftover temporary file would fail the count.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), names.size());
    QStringList told;
    for (const WholeFile::Unwritten &u : std::as_const(unwritten))
        told << u.path + QStringLiteral(": ") + u.why;
    for (QString &p : paths)
        p += QStringLiteral(": ") + qt_error_string(EFBIG);
    // Every file is reported in the order of names, each with the system's text for EFBIG.
    QCOMPARE(told, paths);
}

QTEST_GUILESS_MAIN(DarkCheckTest)
#include "DarkCheckTest.moc"
