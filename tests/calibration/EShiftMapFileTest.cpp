/*
 * Exercises EShiftMapFile's writer and reader for energy-shift maps. save writes a labelled header
 * and then one text value per pixel, and readHeader and load parse that text back into an
 * EMPHeader and an Analyzed2DRes. The helpers build a 6 x 4 fixture map and header lines in the
 * order save writes them, so data-driven rows can replace single lines by index. The cases cover
 * the exact bytes written, round trips within 2e-3 eV, limits on header fields and on the area,
 * the size check against the image size in iw and ih, and a refused load leaving the map, the
 * header and the image size as they were while giving one reason.
 */
#include "calibration/EShiftMapFile.h"

#include "analysis/AnalyzeCond.h"
#include "analysis/Analyzed2DRes.h"
#include "common/TestUtil.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Same value as the Si(111) row of the calibration panel's crystal table; the header writes it to
// six significant digits as 3.13553.
constexpr double kSi111 = 3.1355316;
// Standard edge energy used by most saves; the header shows it as 8979.
constexpr double kEStd = 8979.0;

// The shift written into pixel (x, y) of the 6 x 4 fixture: both signs,
// a few eV, distinct per pixel.
double fixtureShift(int x, int y)
{
    // The shifts run from -2.5*1.7 - 1.5*0.45 = -4.925 at (0,0) to 4.925 at (5,3), which is why
    // the round trip expects a minimum below -4 and a maximum above 4.
    return (x - 2.5) * 1.7 + (y - 1.5) * 0.45;
}

AnalyzeCond condOf(int w, int h, int xw, int yw, QRectF area)
{
    AnalyzeCond c;
    // xw and yw are the bin half width and height, which save writes as Bin Half Width and Bin
    // Half Height and load gives back in cond.xw and cond.yw.
    c.init(w, h, xw, yw, area, -1, -1);
    return c;
}

void fillFixture(Analyzed2DRes &map, const AnalyzeCond &c)
{
    // setCond must come first so the map has a cell for every one of the width x height pixels
    // that setData fills.
    map.setCond(c);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            map.setData(x, y, 0, 0, fixtureShift(x, y));
}

QString header(const QString &first, const QStringList &lines)
{
    // Joins the first line and the header lines with LF and ends with a newline, so data appended
    // after it starts on a line of its own.
    return first + "\n" + lines.join("\n") + "\n";
}

QStringList standardLines(int w = 6, int h = 4)
{
    // Tests replace entries by position: 1 is the standard energy, 2 the spacing, 3 the X offset,
    // 5 the width, 6 the height, 7 the bin half width and 9 to 12 the area. The last entry is the
    // end marker, without which the header is invalid.
    return {EShiftMapFile::label("Record Date") + "26/12/14 10:00:00.000",
            EShiftMapFile::label("Std Edge Energy [eV]") + "8979",
            EShiftMapFile::label("Spacing [nm]") + "3.13553",
            EShiftMapFile::label("X Offset [pix]") + "5",
            EShiftMapFile::label("Y Offset [pix]") + "7",
            EShiftMapFile::label("Width [pix]") + QString::number(w),
            EShiftMapFile::label("Height [pix]") + QString::number(h),
            EShiftMapFile::label("Bin Half Width [pix]") + "1",
            EShiftMapFile::label("Bin Half Height [pix]") + "0",
            EShiftMapFile::label("Area X0") + "0",
            EShiftMapFile::label("Area X1") + "6",
            EShiftMapFile::label("Area Y0") + "0",
            EShiftMapFile::label("Area Y1") + "4",
            "##-----------------"};
}

QString zeroData(int w, int h)
{
    // Gives h rows of w zeros, each value followed by a space, in the same row layout the writer
    // uses.
    QString s;
    for (int y = 0; y < h; ++y)
        s += QString("0 ").repeated(w) + "\n";
    return s;
}

} // namespace

class EShiftMapFileTest : public QObject
{
    Q_OBJECT

private slots:
    void labelsArePaddedTo26();
    void roundTripOfSignedShifts();
    void manyDistinctValuesRoundTrip();
    void calibrationOfAViewFarPastTheMapReadsBack();
    void fileNameSuffix_data();
    void fileNameSuffix();
    void writerUsesTheReadersEdgeEnergy();
    void headerTable_data();
    void headerTable();
    void areaIsCheckedAgainstTheMap_data();
    void areaIsCheckedAgainstTheMap();
    void failedLoadChangesNothing_data();
    void failedLoadChangesNothing();
    void checkSizeWithoutImagesTakesTheMapsSize();
    void shortAndDamagedDataReadAsZero_data();
    void shortAndDamagedDataReadAsZero();
    void emptyMapIsWrittenAsZeros();
    void crlfFileReadsLikeLf();
    void writerRefuses_data();
    void writerRefuses();
    void fileTextIsFixed_data();
    void fileTextIsFixed();
};

void EShiftMapFileTest::labelsArePaddedTo26()
{
    // Spaces pad each label so that its ': ' ends at column 26: "X Offset [pix]" has 14
    // characters, then 10 spaces and the two-character separator.
    QCOMPARE(EShiftMapFile::label("X Offset [pix]"), QString("X Offset [pix]          : "));
    QCOMPARE(EShiftMapFile::label("Bin Half Height [pix]"), QString("Bin Half Height [pix]   : "));
    QCOMPARE(EShiftMapFile::label("Std Edge Energy [eV]").size(), 26);
}

void EShiftMapFileTest::roundTripOfSignedShifts()
{
    QTemporaryDir dir;
    Analyzed2DRes map("a2d esm");
    const AnalyzeCond c = condOf(6, 4, 1, 0, QRectF(0, 0, 6, 4));
    fillFixture(map, c);
    const QString name = dir.filePath("map");
    // The name is given without a suffix, so save writes map.emp; a panel edge of 0 makes it use
    // kEStd.
    QVERIFY(EShiftMapFile::save(name, map, c, 0, kEStd, kSi111, 5, 7, "std.dat"));

    QFile f(dir.filePath("map.emp"));
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    QCOMPARE(lines.at(0), QString("###Lumetra::LMTR"));
    QVERIFY(lines.at(1).startsWith("Record Date             : "));
    QCOMPARE(lines.at(2), QString("Std Edge Energy [eV]    : 8979"));
    QCOMPARE(lines.at(3), QString("Spacing [nm]            : 3.13553"));
    QCOMPARE(lines.at(4), QString("X Offset [pix]          : 5"));
    QCOMPARE(lines.at(6), QString("Width [pix]             : 6"));
    QCOMPARE(lines.at(8), QString("Bin Half Width [pix]    : 1"));
    // After the thirteen fields come the standard's file name, the map height, and one Map Width
    // line per row giving that row's index and width.
    QCOMPARE(lines.at(14), QString("Std File Name           : std.dat"));
    QCOMPARE(lines.at(15), QString("Map Height              : 4"));
    QCOMPARE(lines.at(16), QString("Map Width               : 0 6"));
    QCOMPARE(lines.at(19), QString("Map Width               : 3 6"));
    QCOMPARE(lines.at(20), QString("##-----------------"));
    // Four data rows of six values, each followed by one blank.
    for (int r = 21; r < 25; ++r) {
        QVERIFY(lines.at(r).endsWith(' '));
        QCOMPARE(lines.at(r).split(' ', Qt::SkipEmptyParts).size(), 6);
    }
    // A positive shift lowers E_std - B: a larger Bragg angle.
    QVERIFY(lines.at(21).split(' ').at(0).toDouble() < 0);
    QVERIFY(lines.at(21).split(' ').at(5).toDouble() > 0);
    QCOMPARE(lines.size(), 26); // the final newline leaves an empty last item

    Analyzed2DRes back("a2d esm");
    EMPHeader h;
    // -1 marks the image size as unknown; with the size check off, load leaves it as it is.
    int iw = -1, ih = -1;
    QCOMPARE(EShiftMapFile::load(f.fileName(), back, h, 0, false, iw, ih),
             EShiftMapFile::LoadResult::Loaded);
    QVERIFY(h.valid);
    QCOMPARE(h.xOffset, 5);
    QCOMPARE(h.yOffset, 7);
    QCOMPARE(h.spacing, 3.13553);
    QCOMPARE(back.cond.width, 6);
    QCOMPARE(back.cond.height, 4);
    QCOMPARE(back.cond.xw, 1);
    QCOMPARE(back.cond.yw, 0);
    QCOMPARE(back.cond.x1, 6);
    QCOMPARE(back.cond.y1, 4);
    QCOMPARE(iw, -1); // no size check: the image size stays unknown
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            QVERIFY2(qAbs(back.valueAt(x, y) - fixtureShift(x, y)) < 2e-3,
                     qPrintable(QString("%1 %2: %3").arg(x).arg(y).arg(back.valueAt(x, y))));
    QVERIFY(back.min < -4 && back.max > 4);
    QVERIFY(back.imgValid);
}

void EShiftMapFileTest::manyDistinctValuesRoundTrip()
{
    // More distinct values than the writer keeps formatted at once.
    QTemporaryDir dir;
    Analyzed2DRes map;
    const AnalyzeCond c = condOf(300, 300, 0, 0, QRectF(0, 0, 300, 300));
    map.setCond(c);
    // Each of the 90000 pixels gets its own shift, from -4.5 at (0,0) in steps of 1e-4 up to
    // 4.4999 at (299,299).
    auto shiftOf = [](int x, int y) { return (x + 300 * y) * 1e-4 - 4.5; };
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            map.setData(x, y, 0, 0, shiftOf(x, y));
    const QString name = dir.filePath("big.emp");
    QVERIFY(EShiftMapFile::save(name, map, c, 0, kEStd, kSi111, 0, 0, ""));
    Analyzed2DRes back;
    EMPHeader h;
    // The size check is on, and because the image size equals the map's, load accepts the file.
    int iw = 300, ih = 300;
    QCOMPARE(EShiftMapFile::load(name, back, h, 0, true, iw, ih), EShiftMapFile::LoadResult::Loaded);
    double worst = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            worst = std::max(worst, qAbs(back.valueAt(x, y) - shiftOf(x, y)));
    // The worst error over all pixels, not a sample of them, must stay under 2e-3.
    QVERIFY2(worst < 2e-3, qPrintable(QString::number(worst)));
}

// A calibration walks its area as it is, so over a view zoomed out far past
// the image: the file keeps the blocks centred on the map, on the same grid,
// and reads back.
void EShiftMapFileTest::calibrationOfAViewFarPastTheMapReadsBack()
{
    QTemporaryDir dir;
    Analyzed2DRes map("a2d esm");
    // Centres x = -100 + 3k (on the 6 x 4 map: 2, 5) and y = -50 + 3k (on
    // it: 1); the area is 50 map widths wide.
    const AnalyzeCond c = condOf(6, 4, 1, 1, QRectF(-101, -51, 300, 120));
    fillFixture(map, c);
    const QString name = dir.filePath("far");
    QVERIFY(EShiftMapFile::save(name, map, c, 0, kEStd, kSi111, 0, 0, ""));
    Analyzed2DRes back("a2d esm");
    EMPHeader h;
    int iw = -1, ih = -1;
    QCOMPARE(EShiftMapFile::load(dir.filePath("far.emp"), back, h, 0, false, iw, ih),
             EShiftMapFile::LoadResult::Loaded);
    // In this case the stored area spans the bins around the centres on the map: x from 2-1=1 to
    // 5+1=6 and y from 1-1=0 to 1+1=2.
    QCOMPARE((QList<int>{h.areaX0, h.areaX1, h.areaY0, h.areaY1}), (QList<int>{1, 6, 0, 2}));
    QList<QPoint> centres;
    AnalyzeCond walk = back.cond;
    // restart puts the walk on its first centre and step moves it on until it returns false; the
    // do-while records the first centre before the first step.
    walk.restart();
    do
        centres << QPoint(walk.ix, walk.iy);
    while (walk.step());
    // Walking the area read back visits the same grid centres that the far view had on the map.
    QCOMPARE(centres, (QList<QPoint>{{2, 1}, {5, 1}}));

    // An area within the map is written as it is.
    const AnalyzeCond inside = condOf(6, 4, 1, 0, QRectF(0, 0, 6, 4));
    QVERIFY(EShiftMapFile::save(name, map, inside, 0, kEStd, kSi111, 0, 0, ""));
    QCOMPARE(EShiftMapFile::load(dir.filePath("far.emp"), back, h, 0, false, iw, ih),
             EShiftMapFile::LoadResult::Loaded);
    QCOMPARE((QList<int>{h.areaX0, h.areaX1, h.areaY0, h.areaY1}), (QList<int>{0, 6, 0, 4}));
}

void EShiftMapFileTest::fileNameSuffix_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix gets emp") << "m" << "m.emp";
    // A name that already has a suffix is kept as it is, even when the suffix is not .emp.
    QTest::newRow("another suffix stays") << "m.txt" << "m.txt";
}

void EShiftMapFileTest::fileNameSuffix()
{
    QFETCH(QString, given);
    QFETCH(QString, written);
    QTemporaryDir dir;
    Analyzed2DRes map;
    const AnalyzeCond c = condOf(6, 4, 0, 0, QRectF(0, 0, 6, 4));
    fillFixture(map, c);
    QVERIFY(EShiftMapFile::save(dir.filePath(given), map, c, 0, kEStd, kSi111, 0, 0, ""));
    QVERIFY(QFile::exists(dir.filePath(written)));
}

void EShiftMapFileTest::writerUsesTheReadersEdgeEnergy()
{
    // With a positive panel edge energy the reader uses it, so the writer
    // must compute the angles with it too; the header then carries it.
    QTemporaryDir dir;
    Analyzed2DRes map;
    const AnalyzeCond c = condOf(6, 4, 0, 0, QRectF(0, 0, 6, 4));
    fillFixture(map, c);
    const QString name = dir.filePath("p.emp");
    QVERIFY(EShiftMapFile::save(name, map, c, 9000.0, kEStd, kSi111, 0, 0, ""));

    // A reader panel edge of 0 falls back to the 9000 in the header, so both passes recover the
    // shifts.
    for (double panel : {9000.0, 0.0}) {
        Analyzed2DRes back;
        EMPHeader h;
        int iw = -1, ih = -1;
        QCOMPARE(EShiftMapFile::load(name, back, h, panel, false, iw, ih),
                 EShiftMapFile::LoadResult::Loaded);
        QCOMPARE(h.stdEdgeEnergy, 9000.0);
        QVERIFY(qAbs(back.valueAt(0, 0) - fixtureShift(0, 0)) < 2e-3);
        QVERIFY(qAbs(back.valueAt(5, 3) - fixtureShift(5, 3)) < 2e-3);
    }
    // stdEdgeEnergyFor uses the panel value only when it is positive; 0 or a negative value falls
    // back to the second argument.
    QCOMPARE(EShiftMapFile::stdEdgeEnergyFor(0, 8979), 8979.0);
    QCOMPARE(EShiftMapFile::stdEdgeEnergyFor(-3, 8979), 8979.0);
    QCOMPARE(EShiftMapFile::stdEdgeEnergyFor(8000, 8979), 8000.0);
}

void EShiftMapFileTest::headerTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("xOffset");

    const QString cur = "###Lumetra::LMTR";
    QStringList lines = standardLines();
    QTest::newRow("current") << header(cur, lines) << true << 6 << 4 << 5;
    // Both forms of the first line are accepted, and so is extra text after the marker.
    QTest::newRow("old first line ###LMTR") << header("###LMTR", lines) << true << 6 << 4 << 5;
    QTest::newRow("first line with more text") << header("###LMTR version 2", lines) << true << 6
                                              << 4 << 5;

    // Fields are found by label and not by position: the rest are reversed, with an unknown line
    // and a Map Width line added, and the end marker is put back last. The result is unchanged.
    QStringList reordered = lines;
    reordered.removeLast();
    std::reverse(reordered.begin(), reordered.end());
    reordered.insert(3, "some comment line");
    reordered.insert(1, EShiftMapFile::label("Map Width") + "0 6");
    reordered << "##-----------------";
    QTest::newRow("reordered with extra lines") << header(cur, reordered) << true << 6 << 4 << 5;

    QStringList later = lines;
    // When a label appears twice, the later value wins.
    later.insert(later.size() - 1, EShiftMapFile::label("Width [pix]") + "3");
    QTest::newRow("later line overrides") << header(cur, later) << true << 3 << 4 << 5;

    QStringList noOffset = lines;
    // Removes the X offset; a missing or empty X offset reads as 0 and the header stays valid.
    noOffset.removeAt(3);
    QTest::newRow("missing offset defaults to 0") << header(cur, noOffset) << true << 6 << 4 << 0;

    QStringList emptyOffset = lines;
    emptyOffset[3] = EShiftMapFile::label("X Offset [pix]");
    QTest::newRow("label without value is 0") << header(cur, emptyOffset) << true << 6 << 4 << 0;

    QStringList crlf = lines;
    QTest::newRow("CR LF line ends") << header(cur, crlf).replace("\n", "\r\n") << true << 6 << 4
                                     << 5;

    // Spacing, standard energy and the end marker are each required; without one of them the
    // header is invalid, but the width, height and offset already read are kept.
    QStringList noSpacing = lines;
    noSpacing.removeAt(2);
    QTest::newRow("missing spacing") << header(cur, noSpacing) << false << 6 << 4 << 5;
    QStringList noStd = lines;
    noStd.removeAt(1);
    QTest::newRow("missing standard energy") << header(cur, noStd) << false << 6 << 4 << 5;
    QStringList noEnd = lines;
    noEnd.removeLast();
    QTest::newRow("missing end line") << header(cur, noEnd) << false << 6 << 4 << 5;
    // A wrong first line ends reading at once, so every field stays 0, as it does for empty text.
    QTest::newRow("wrong first line") << header("##Lumetra::LMTR", lines) << false << 0 << 0 << 0;
    QTest::newRow("empty text") << QString() << false << 0 << 0 << 0;

    auto withLine = [&](int index, const QString &line) {
        QStringList l = lines;
        l[index] = line;
        return header(cur, l);
    };
    // A width of 0 or a negative height is kept as read but invalid; a non-integer width or one
    // beyond int reads as 0; a 70000 side or 65536 x 65536 cells is kept but refused.
    QTest::newRow("width 0") << withLine(5, EShiftMapFile::label("Width [pix]") + "0") << false
                             << 0 << 4 << 5;
    QTest::newRow("negative height") << withLine(6, EShiftMapFile::label("Height [pix]") + "-4")
                                     << false << 6 << -4 << 5;
    QTest::newRow("width not an integer") << withLine(5, EShiftMapFile::label("Width [pix]") + "6.5")
                                          << false << 0 << 4 << 5;
    QTest::newRow("width beyond int") << withLine(5, EShiftMapFile::label("Width [pix]")
                                                         + "99999999999")
                                      << false << 0 << 4 << 5;
    QTest::newRow("side too large") << withLine(5, EShiftMapFile::label("Width [pix]") + "70000")
                                    << false << 70000 << 4 << 5;
    QStringList huge = lines;
    huge[5] = EShiftMapFile::label("Width [pix]") + "65536";
    huge[6] = EShiftMapFile::label("Height [pix]") + "65536";
    QTest::newRow("too many cells") << header(cur, huge) << false << 65536 << 65536 << 5;
    // A negative bin half width, a zero spacing and a NaN spacing each make the header invalid
    // while leaving the size fields as read.
    QTest::newRow("negative bin half width")
        << withLine(7, EShiftMapFile::label("Bin Half Width [pix]") + "-1") << false << 6 << 4 << 5;
    QTest::newRow("spacing 0") << withLine(2, EShiftMapFile::label("Spacing [nm]") + "0") << false
                               << 6 << 4 << 5;
    QTest::newRow("spacing nan") << withLine(2, EShiftMapFile::label("Spacing [nm]") + "nan")
                                 << false << 6 << 4 << 5;
}

void EShiftMapFileTest::headerTable()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, xOffset);
    TestUtil::MessageCapture log;
    // ofBytes reads text from memory under the same fileBounds that load applies to files.
    TextFile in = TextFile::ofBytes(text.toUtf8(), EShiftMapFile::fileBounds);
    QVERIFY(in.open());
    const EMPHeader h = EShiftMapFile::readHeader(in);
    QCOMPARE(h.valid, valid);
    QCOMPARE(h.width, width);
    QCOMPARE(h.height, height);
    QCOMPARE(h.xOffset, xOffset);
    if (valid) {
        QCOMPARE(h.stdEdgeEnergy, 8979.0);
        QCOMPARE(h.spacing, 3.13553);
        QCOMPARE(h.binHalfWidth, 1);
        QCOMPARE(h.areaX1, 6);
        QCOMPARE(h.areaY1, 4);
        // readHeader logs "emp W" once per Width line, so the override row logs it twice.
        QCOMPARE(log.count("emp W"), text.count("\nWidth [pix]"));
    }
    // Any text not starting with ### logs "Not a emp file." exactly once, the empty text included.
    if (!text.startsWith("###"))
        QCOMPARE(log.count("Not a emp file."), 1);
}

void EShiftMapFileTest::areaIsCheckedAgainstTheMap_data()
{
    // The 6 x 4 map of standardLines with another area.
    QTest::addColumn<QList<int>>("area"); // X0, X1, Y0, Y1
    QTest::addColumn<bool>("valid");
    QTest::newRow("the whole map") << QList<int>{0, 6, 0, 4} << true;
    // On the 6 x 4 map an area may reach one map size past each side, from -6 to 12 in x and from
    // -4 to 8 in y, and may be reversed; one more column or row is refused.
    QTest::newRow("a zoomed-out view, one map size out") << QList<int>{-6, 12, -4, 8} << true;
    QTest::newRow("reversed") << QList<int>{6, 0, 4, 0} << true;
    QTest::newRow("one column further left") << QList<int>{-7, 6, 0, 4} << false;
    QTest::newRow("one row further down") << QList<int>{0, 6, 0, 9} << false;
    QTest::newRow("8000 x 8000") << QList<int>{0, 8000, 0, 8000} << false;
    // Areas ending or starting near the int limits are refused without overflowing the check.
    QTest::newRow("ends near the int limit") << QList<int>{0, 2000000000, 0, 2000000000} << false;
    QTest::newRow("starts near the int limit") << QList<int>{-2147483647, 6, 0, 4} << false;
}

void EShiftMapFileTest::areaIsCheckedAgainstTheMap()
{
    QFETCH(QList<int>, area);
    QFETCH(bool, valid);
    QStringList lines = standardLines();
    lines[9] = EShiftMapFile::label("Area X0") + QString::number(area[0]);
    lines[10] = EShiftMapFile::label("Area X1") + QString::number(area[1]);
    lines[11] = EShiftMapFile::label("Area Y0") + QString::number(area[2]);
    lines[12] = EShiftMapFile::label("Area Y1") + QString::number(area[3]);
    QString text = header("###Lumetra::LMTR", lines);
    TestUtil::MessageCapture log;
    TextFile in = TextFile::ofBytes(text.toUtf8(), EShiftMapFile::fileBounds);
    QVERIFY(in.open());
    const EMPHeader h = EShiftMapFile::readHeader(in);
    QCOMPARE(h.valid, valid);
    QCOMPARE(log.count("emp area refused"), valid ? 0 : 1);

    // A refused area leaves the map as it was; a loaded one is walked.
    QTemporaryDir dir;
    const QString name = dir.filePath("f.emp");
    QVERIFY(TestUtil::writeTextFile(name, (text + zeroData(6, 4)).toUtf8()));
    Analyzed2DRes map;
    // A 3 x 3 map with 2.5 at (1,1): a refused load must leave both its width and that value.
    map.setCond(condOf(3, 3, 0, 0, QRectF(0, 0, 3, 3)));
    map.setData(1, 1, 0, 0, 2.5);
    EMPHeader loaded;
    int iw = -1, ih = -1;
    QCOMPARE(EShiftMapFile::load(name, map, loaded, 0, false, iw, ih),
             valid ? EShiftMapFile::LoadResult::Loaded : EShiftMapFile::LoadResult::Invalid);
    if (!valid) {
        QCOMPARE(map.cond.width, 3);
        QCOMPARE(map.valueAt(1, 1), 2.5);
        return;
    }
    QCOMPARE(map.cond.width, 6);
    map.deglitch2(40);
}

void EShiftMapFileTest::failedLoadChangesNothing_data()
{
    // Empty: no file at all; "<fifo>" a FIFO without a writer, "<device>"
    // /dev/zero: neither may hold the window or fill its memory.
    QTest::addColumn<QString>("content");
    QTest::addColumn<double>("panelEdge");
    QTest::addColumn<bool>("checkSize");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");  // what the user is told

    const QString cur = "###Lumetra::LMTR";
    const QString ok = header(cur, standardLines()) + zeroData(6, 4);
    // Empty content writes no file, so open fails and the reason carries the system's error text.
    QTest::newRow("cannot open") << QString() << 0.0 << false
                                 << int(EShiftMapFile::LoadResult::CannotOpen) << "Can not open"
                                 << "cannot be opened (No such file or directory)";
    // Non-regular files are refused with Invalid before any reading, although the logged line
    // still says "Can not open".
    QTest::newRow("fifo") << "<fifo>" << 0.0 << false << int(EShiftMapFile::LoadResult::Invalid) << "Can not open"
                          << "not a regular file";
    QTest::newRow("device") << "<device>" << 0.0 << false << int(EShiftMapFile::LoadResult::Invalid)
                            << "Can not open" << "not a regular file";
    // One line a byte longer than fileBounds.lineBytes is refused, and the reason quotes the bound
    // in bytes.
    QTest::newRow("a line over the bound")
        << header(cur, standardLines()) + QString(EShiftMapFile::fileBounds.lineBytes + 1, '0') << 0.0 << false
        << int(EShiftMapFile::LoadResult::Invalid) << "Can not open" << "a line longer than 4194304 bytes";
    QTest::newRow("not a map file") << "hello\n" + zeroData(6, 4) << 0.0 << false
                                    << int(EShiftMapFile::LoadResult::Invalid)
                                    << "Invalid Energy Map Data File : " << "not an energy-shift map file";
    QStringList big = standardLines();
    big[5] = EShiftMapFile::label("Width [pix]") + "2147483647";
    QTest::newRow("absurd width") << header(cur, big) << 0.0 << false
                                  << int(EShiftMapFile::LoadResult::Invalid)
                                  << "Invalid Energy Map Data File : "
                                  << "its header is incomplete or out of range";
    // Above the size a short file may have, every value needs its byte.
    QStringList claimsMore = standardLines(4097, 4096);
    claimsMore[10] = EShiftMapFile::label("Area X1") + "4097";
    QTest::newRow("far more values than the file holds")
        << header(cur, claimsMore) + zeroData(6, 4) << 0.0 << false
        << int(EShiftMapFile::LoadResult::Invalid) << "emp file too short"
        << "too short for its map of 4097 x 4096 values";
    // A valid 6 x 4 file checked against 3 x 3 images gives SizeMismatch, and both the log and the
    // reason name the two sizes.
    QTest::newRow("size mismatch with check") << ok << 0.0 << true
                                              << int(EShiftMapFile::LoadResult::SizeMismatch)
                                              << "Loading Energy Map size : 6 x 4 : is not matched "
                                                 "to the current image size : 3 x 3"
                                              << "the map is 6 x 4, the images 3 x 3 (Chk. Size)";
    QStringList noStd = standardLines();
    noStd[1] = EShiftMapFile::label("Std Edge Energy [eV]") + "0";
    // A standard energy of 0 has no Bragg angle at the header's spacing; in the next row a
    // positive panel edge of 1000 eV overrides the header's 8979 and fails the same way.
    QTest::newRow("standard without Bragg angle") << header(cur, noStd) + zeroData(6, 4) << 0.0
                                                  << false << int(EShiftMapFile::LoadResult::Invalid)
                                                  << "no Bragg angle"
                                                  << "the standard's edge energy 0 eV has no Bragg angle at the "
                                                     "crystal spacing 3.13553 Å";
    QTest::newRow("panel edge below the Bragg limit") << ok << 1000.0 << false
                                                      << int(EShiftMapFile::LoadResult::Invalid)
                                                      << "no Bragg angle"
                                                      << "the standard's edge energy 1000 eV has no Bragg angle at "
                                                         "the crystal spacing 3.13553 Å";
}

void EShiftMapFileTest::failedLoadChangesNothing()
{
    QFETCH(QString, content);
    QFETCH(double, panelEdge);
    QFETCH(bool, checkSize);
    QFETCH(int, result);
    QFETCH(QString, message);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QString name = dir.filePath("f.emp");
    if (content == "<fifo>")
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    else if (content == "<device>")
        name = "/dev/zero";
    else if (!content.isEmpty())
        QVERIFY(TestUtil::writeTextFile(name, content.toUtf8()));

    Analyzed2DRes map("a2d esm");
    const AnalyzeCond c = condOf(3, 3, 0, 0, QRectF(0, 0, 3, 3));
    map.setCond(c);
    map.setData(1, 1, 0, 0, 2.5);
    EMPHeader h;
    // valid starts true and iw and ih start at 3, so any change a failed load makes shows up.
    h.valid = true;
    int iw = 3, ih = 3;
    TestUtil::MessageCapture log;
    EShiftMapFile::LoadReport refusal;
    QCOMPARE(int(EShiftMapFile::load(name, map, h, panelEdge, checkSize, iw, ih, &refusal)), result);
    QVERIFY2(log.count(message) >= 1, qPrintable(log.messages().join(" | ")));
    QCOMPARE(refusal.reason, reason);
    QVERIFY(!h.valid);
    QCOMPARE(iw, 3);
    QCOMPARE(ih, 3);
    QCOMPARE(map.cond.width, 3);
    QCOMPARE(map.cellCount(), qsizetype(9));
    QCOMPARE(map.valueAt(1, 1), 2.5);
    QCOMPARE(map.max, 2.5);
    // No failed load reaches the point where "Start Reading EMP file" is logged.
    QCOMPARE(log.count("Start Reading EMP file"), 0);
}

void EShiftMapFileTest::checkSizeWithoutImagesTakesTheMapsSize()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("f.emp");
    QVERIFY(TestUtil::writeTextFile(name, (header("###Lumetra::LMTR", standardLines())
                                           + zeroData(6, 4)).toUtf8()));
    Analyzed2DRes map;
    EMPHeader h;
    int iw = -1, ih = -1;
    // With the check on and the image size unknown (-1), load adopts the map's 6 x 4 as the image
    // size.
    QCOMPARE(EShiftMapFile::load(name, map, h, 0, true, iw, ih), EShiftMapFile::LoadResult::Loaded);
    QCOMPARE(iw, 6);
    QCOMPARE(ih, 4);
    // The same size passes the check; without the check any size is read.
    QCOMPARE(EShiftMapFile::load(name, map, h, 0, true, iw, ih), EShiftMapFile::LoadResult::Loaded);
    int ow = 10, oh = 10;
    QCOMPARE(EShiftMapFile::load(name, map, h, 0, false, ow, oh), EShiftMapFile::LoadResult::Loaded);
    // Without the check, ow and oh stay at 10 although the map loaded is 6 x 4.
    QCOMPARE(ow, 10);
    QCOMPARE(map.cond.width, 6);
}

void EShiftMapFileTest::shortAndDamagedDataReadAsZero_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("missing");
    QTest::addColumn<int>("unreadable");
    QTest::addColumn<QString>("note");  // what the user is told, after the file's name
    // 24 values claimed: one unreadable token, 19 values, then the end.
    QString data = "abc 0.01\n";
    for (int i = 0; i < 18; ++i)
        data += "0 ";
    QTest::newRow("damaged and short")
        << data << 4 << 1
        << ": 4 of its 24 values are missing (the file ends before them); %1: 1 of its 24 values are not numbers "
           "or give no energy; their pixels take a shift of 0";
    // With no data at all, every one of the 24 values is missing and the note has only its missing
    // part.
    QTest::newRow("header only") << QString() << 24 << 0
                                 << ": 24 of its 24 values are missing (the file ends before them); their pixels "
                                    "take a shift of 0";
    // A complete file gives an empty note.
    QTest::newRow("whole") << zeroData(6, 4) << 0 << 0 << "";
}

void EShiftMapFileTest::shortAndDamagedDataReadAsZero()
{
    QFETCH(QString, data);
    QFETCH(int, missing);
    QFETCH(int, unreadable);
    QFETCH(QString, note);
    QTemporaryDir dir;
    const QString name = dir.filePath("f.emp");
    QVERIFY(TestUtil::writeTextFile(name, (header("###LMTR", standardLines()) + data).toUtf8()));
    Analyzed2DRes map;
    EMPHeader h;
    int iw = -1, ih = -1;
    TestUtil::MessageCapture log;
    EShiftMapFile::LoadReport report;
    QCOMPARE(EShiftMapFile::load(name, map, h, 0, false, iw, ih, &report), EShiftMapFile::LoadResult::Loaded);
    QVERIFY(h.valid);
    QCOMPARE(map.cond.width, 6);
    QCOMPARE(map.cond.height, 4);
    QCOMPARE(report.missing, missing);
    QCOMPARE(report.unreadable, unreadable);
    // The note starts with the file name; when there are two parts, %1 puts the name again before
    // the second part.
    QCOMPARE(report.note, note.isEmpty() ? QString() : name + note.arg(name));
    if (missing == 0)
        return;
    // One line, whatever the number of missing values.
    QCOMPARE(log.count("run out!"), 1);
    QCOMPARE(log.count(QString("run out! %1 values missing").arg(missing)), 1);
    if (!data.isEmpty())
        QVERIFY(map.valueAt(1, 0) > 1); // a larger angle is a lower energy: a positive shift
    // Pixel (1,0) holds the 0.01 value; every other pixel reads as a shift of 0 within 1e-9,
    // whether its text was 0, unreadable or absent.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            if (data.isEmpty() || x != 1 || y != 0)
                QVERIFY(qAbs(map.valueAt(x, y)) < 1e-9);
}

// A cleared map is written as shifts of 0 over the scan record's size, and
// the header alone of such a file (what a writer without images leaves)
// reads back the same.
void EShiftMapFileTest::emptyMapIsWrittenAsZeros()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("cleared.emp");
    Analyzed2DRes map;
    fillFixture(map, condOf(6, 4, 0, 0, QRectF(0, 0, 6, 4)));
    // clear empties the values, but c still gives the 6 x 4 size that save uses for its rows of
    // zeros.
    map.clear();
    const AnalyzeCond c = condOf(6, 4, 1, 0, QRectF(0, 0, 6, 4));
    QVERIFY(EShiftMapFile::save(name, map, c, 0, kEStd, kSi111, 2, 3, "std.dat"));

    QFile f(name);
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QByteArray text = f.readAll();
    f.close();
    const qsizetype end = text.indexOf("##-----------------\n");
    QVERIFY(end > 0);
    // end + 20 skips the 19-byte end marker and its newline.
    const QByteArray data = text.mid(end + 20);
    QCOMPARE(data, QByteArray("0 0 0 0 0 0 \n").repeated(4));
    const QString headerOnly = dir.filePath("header-only.emp");
    QVERIFY(TestUtil::writeTextFile(headerOnly, text.left(end + 20)));

    for (const QString &file : {name, headerOnly}) {
        Analyzed2DRes back;
        // The 3 x 3 map holding 2.5 must be replaced in full by the 6 x 4 zeros, from both files.
        back.setCond(condOf(3, 3, 0, 0, QRectF(0, 0, 3, 3)));
        back.setData(1, 1, 0, 0, 2.5);
        EMPHeader h;
        int iw = -1, ih = -1;
        QCOMPARE(EShiftMapFile::load(file, back, h, 0, false, iw, ih), EShiftMapFile::LoadResult::Loaded);
        QCOMPARE(h.width, 6);
        QCOMPARE(h.height, 4);
        QCOMPARE(h.binHalfWidth, 1);
        QCOMPARE(h.xOffset, 2);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                QVERIFY(qAbs(back.valueAt(x, y)) < 1e-9);
    }
}

void EShiftMapFileTest::crlfFileReadsLikeLf()
{
    QTemporaryDir dir;
    Analyzed2DRes map;
    const AnalyzeCond c = condOf(6, 4, 0, 0, QRectF(0, 0, 6, 4));
    fillFixture(map, c);
    const QString lf = dir.filePath("lf.emp");
    QVERIFY(EShiftMapFile::save(lf, map, c, 0, kEStd, kSi111, 0, 0, ""));
    QFile f(lf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString crlf = dir.filePath("crlf.emp");
    // Every LF of the written file becomes CR LF, and both files must give identical values.
    QVERIFY(TestUtil::writeTextFile(crlf, f.readAll().replace("\n", "\r\n")));
    Analyzed2DRes a, b;
    EMPHeader h;
    int iw = -1, ih = -1;
    QCOMPARE(EShiftMapFile::load(lf, a, h, 0, false, iw, ih), EShiftMapFile::LoadResult::Loaded);
    QCOMPARE(EShiftMapFile::load(crlf, b, h, 0, false, iw, ih), EShiftMapFile::LoadResult::Loaded);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            QCOMPARE(b.valueAt(x, y), a.valueAt(x, y));
}

void EShiftMapFileTest::writerRefuses_data()
{
    QTest::addColumn<double>("stdEdge");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("shiftAt23"); // written into pixel (2, 3)
    QTest::addColumn<bool>("emptyMap");

    // Each row breaks one input: no standard energy, a shift too large for an angle to exist, a
    // shift above the edge energy, a NaN, a zero spacing, or a cleared map with a default
    // condition.
    QTest::newRow("no standard (edge 0)") << 0.0 << kSi111 << 1.0 << false;
    QTest::newRow("shift without Bragg angle") << kEStd << kSi111 << 8000.0 << false;
    QTest::newRow("shift above the edge energy") << kEStd << kSi111 << 9500.0 << false;
    QTest::newRow("NaN shift") << kEStd << kSi111 << qQNaN() << false;
    QTest::newRow("spacing 0") << kEStd << 0.0 << 1.0 << false;
    QTest::newRow("empty map without a scan record") << kEStd << kSi111 << 1.0 << true;
}

void EShiftMapFileTest::writerRefuses()
{
    QFETCH(double, stdEdge);
    QFETCH(double, spacing);
    QFETCH(double, shiftAt23);
    QFETCH(bool, emptyMap);

    QTemporaryDir dir;
    const QString name = dir.filePath("old.emp");
    QVERIFY(TestUtil::writeTextFile(name, "earlier content\n"));
    Analyzed2DRes map;
    AnalyzeCond c;
    if (!emptyMap) {
        c = condOf(6, 4, 0, 0, QRectF(0, 0, 6, 4));
        fillFixture(map, c);
        // values is stored row by row as y * width + x, so 3 * 6 + 2 is pixel (2, 3).
        map.values[3 * 6 + 2] = shiftAt23;
    }
    TestUtil::MessageCapture log;
    // A refused save leaves the existing file's bytes untouched.
    QVERIFY(!EShiftMapFile::save(name, map, c, 0, stdEdge, spacing, 0, 0, ""));
    QFile f(name);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("earlier content\n"));
}

// Every byte the writer puts out, the record date aside, and every header
// field the reader takes from such a text.
void EShiftMapFileTest::fileTextIsFixed_data()
{
    QTest::addColumn<bool>("emptyMap");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<double>("panelEdge");
    QTest::addColumn<int>("xOffset");
    QTest::addColumn<QString>("stdFile");
    QTest::addColumn<QByteArray>("text");
    // E_std, spacing, X and Y offset, width, height, bin half width and
    // height, area X0, X1, Y0, Y1: as the reader gives them back.
    QTest::addColumn<QVector<double>>("fields");

    // The header of the 6 x 4 map with bin half sizes 1 and 0, the date as
    // DATE, the values that differ between rows given.
    const auto headerOf = [](const char *stdEdge, const char *xOffset, const char *areaX1, const char *stdFile) {
        return QByteArray("###Lumetra::LMTR\n"
                          "Record Date             : DATE\n"
                          "Std Edge Energy [eV]    : ")
               + stdEdge + "\nSpacing [nm]            : 3.13553\n"
               + "X Offset [pix]          : " + xOffset + "\n"
               + "Y Offset [pix]          : 7\n"
                 "Width [pix]             : 6\n"
                 "Height [pix]            : 4\n"
                 "Bin Half Width [pix]    : 1\n"
                 "Bin Half Height [pix]   : 0\n"
                 "Area X0                 : 0\n"
                 "Area X1                 : " + areaX1 + "\n"
               + "Area Y0                 : 0\n"
                 "Area Y1                 : 4\n"
                 "Std File Name           : " + stdFile + "\n"
               + "Map Height              : 4\n"
                 "Map Width               : 0 6\n"
                 "Map Width               : 1 6\n"
                 "Map Width               : 2 6\n"
                 "Map Width               : 3 6\n"
                 "##-----------------\n";
    };
    QTest::newRow("fixture map")
        << false << QRectF(0, 0, 6, 4) << 0.0 << 5 << "std.dat"
        << headerOf("8979", "5", "6", "std.dat")
               + "-0.00708999 -0.00464359 -0.00219623 0.000252075 0.00270133 0.00515154 \n"
                 "-0.00644251 -0.00399585 -0.00154824 0.000900316 0.00334983 0.00580029 \n"
                 "-0.00579496 -0.00334805 -0.000900187 0.00154862 0.00399838 0.0064491 \n"
                 "-0.00514734 -0.00270018 -0.000252065 0.002197 0.00464701 0.00709797 \n"
        << QVector<double>{8979, 3.13553, 5, 7, 6, 4, 1, 0, 0, 6, 0, 4};
    // Over an area past the cleared map, Area X1 comes out as 5, the panel edge 9000.5 goes into
    // the header, and a file name with a space is written as given.
    QTest::newRow("cleared map, area past it")
        << true << QRectF(-3, -1, 11, 7) << 9000.5 << -2 << "a b.dat"
        << headerOf("9000.5", "-2", "5", "a b.dat") + QByteArray("0 0 0 0 0 0 \n").repeated(4)
        << QVector<double>{9000.5, 3.13553, -2, 7, 6, 4, 1, 0, 0, 5, 0, 4};
}

void EShiftMapFileTest::fileTextIsFixed()
{
    QFETCH(bool, emptyMap);
    QFETCH(QRectF, area);
    QFETCH(double, panelEdge);
    QFETCH(int, xOffset);
    QFETCH(QString, stdFile);
    QFETCH(QByteArray, text);
    QFETCH(QVector<double>, fields);

    QTemporaryDir dir;
    const QString name = dir.filePath("fixed.emp");
    const AnalyzeCond c = condOf(6, 4, 1, 0, area);
    Analyzed2DRes map;
    // The map is always filled over its own 0,0,6,4; c gives save the row's area, and panelEdge
    // gives it the edge energy.
    fillFixture(map, condOf(6, 4, 1, 0, QRectF(0, 0, 6, 4)));
    if (emptyMap)
        map.clear();
    QVERIFY(EShiftMapFile::save(name, map, c, panelEdge, kEStd, kSi111, xOffset, 7, stdFile));
    QByteArray written = TestUtil::readAll(name);
    // The record date has the form dd/dd/dd dd:dd:dd.ddd and must occur exactly once; it becomes
    // DATE before the rest is compared byte for byte.
    const QRegularExpression date("^(Record Date {13}: )\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$",
                                  QRegularExpression::MultilineOption);
    QString asText = QString::fromLatin1(written);
    QCOMPARE(asText.count(date), 1);
    written = asText.replace(date, "\\1DATE").toLatin1();
    QCOMPARE(written, text);

    QString header = QString::fromLatin1(text);
    // The expected text is then parsed as a header so that writer and reader agree on every field;
    // sameBits compares the doubles bit for bit.
    TextFile in = TextFile::ofBytes(header.toUtf8(), EShiftMapFile::fileBounds);
    QVERIFY(in.open());
    const EMPHeader h = EShiftMapFile::readHeader(in);
    QVERIFY(h.valid);
    const QVector<double> read{h.stdEdgeEnergy, h.spacing, double(h.xOffset), double(h.yOffset),
                               double(h.width), double(h.height), double(h.binHalfWidth), double(h.binHalfHeight),
                               double(h.areaX0), double(h.areaX1), double(h.areaY0), double(h.areaY1)};
    QCOMPARE(read.size(), fields.size());
    for (int k = 0; k < read.size(); ++k)
        QVERIFY2(TestUtil::sameBits(read.at(k), fields.at(k)),
                 qPrintable(QString("field %1: %2").arg(k).arg(read.at(k))));
}

// Runs without a GUI application object, since no widgets are built here.
QTEST_GUILESS_MAIN(EShiftMapFileTest)
#include "EShiftMapFileTest.moc"
