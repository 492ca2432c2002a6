// The spectrum files the main window and its panels read: the total I0,
// which divides image i by its line i, and the refusal of every kind of
// spectrum file, said once, as the panel's or as the command's.

#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "analysis/LCFReference.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "calibration/CalibCtrl.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/EOFSetup.h"
#include "input/ErrPoints.h"
#include "input/ImageFixtures.h"
#include "input/TiffData.h"
#include "input/TiffWriter.h"
#include "spectra/XafsFileSelect.h"
#include "spectra/XafsView.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr int W = 3;
constexpr int H = 3;
constexpr int kImages = 11;

// The images lie at 8950 .. 9150 eV in 20 eV steps, the edge at 9050 eV,
// the middle image's.
double energyOf(int k)
{
    return 8950 + 20.0 * k;
}

double muOf(int k)
{
    return 0.2 + 1 / (1 + std::exp(-(energyOf(k) - 9050) / 8));
}

// The I0 of line k, uneven as a beam's is.
double i0Of(int k)
{
    return 40000 + 2500 * ((7 * k) % 11);
}

// The I1 pixel value of image k: its I0 through the sample.
double i1Of(int k)
{
    return std::round(i0Of(k) * std::exp(-muOf(k)));
}

// The monochromator angle of an energy, as a 9809 file writes it.
QByteArray angleOf(double e)
{
    const double a = std::asin(12398.424360387684 / (2 * 3.13553 * e)) * 180 / 3.1415926535;
    return QByteArray::number(a, 'g', 17);
}

// A total I0 file of the lines k in order, the angle of line `odd` (-1:
// none) replaced by oddAngle.
QByteArray totalI0File(const QList<int> &lines, int odd = -1, const QByteArray &oddAngle = QByteArray())
{
    QByteArray text = "9809     KEK-PF   BL-9A\nOffset 0 0 0\n";
    for (const int k : lines)
        text += QByteArray::number(k + 1) + ' ' + (k == odd ? oddAngle : angleOf(energyOf(k))) + " 1 "
                + QByteArray::number(i0Of(k)) + " 1000\n";
    return text;
}

QList<int> lineNumbers(int n)
{
    QList<int> lines;
    for (int k = 0; k < n; ++k)
        lines << k;
    return lines;
}

void exec(Body &b, const QString &line)
{
    b.execCmdSlot(CmdLine(line), false);
}

QString logText(const Body &b)
{
    return b.batchCtrl->BatchLogs->toPlainText();
}

// The log's text, the log emptied for the next step's lines.
QString takeLog(Body &b)
{
    const QString text = logText(b);
    b.batchCtrl->BatchLogs->clear();
    return text;
}

// A main window whose start-up batch has ended, its log empty; the spectra
// read over one pixel.
std::unique_ptr<Body> newBody()
{
    auto b = std::make_unique<Body>();
    if (!BodyFixture::startupBatchEnded(*b))
        return nullptr;
    b->vHWidth_->setText(QStringLiteral("0"));
    b->vVWidth_->setText(QStringLiteral("0"));
    return b;
}

// The eleven images appended to the I1 stack, every pixel of image k i1Of(k).
void addImages(Body &b)
{
    for (int k = 0; k < kImages; ++k) {
        TiffData *d = ImageFixtures::makeRecord(TiffData::ImgU16, W, H, QList<double>(W * H, i1Of(k)));
        d->energy = energyOf(k);
        b.i1Data.append(d);
    }
    b.imageWidth = W;
    b.imageHeight = H;
}

// The spectrum under the pointer at (1, 1), analysed as the window shows it.
XafsSpectrum spectrumShown(Body &b)
{
    b.showXafsSpectrum(1, 1);
    return b.spectrumView->target;
}

// The normalised absorption of the spectrum's point at e (eV); NaN where it
// has none.
double normalisedAt(const XafsSpectrum &s, double e)
{
    for (const QPointF &p : s.doubleNormalized.points)
        if (p.x() == e)
            return p.y();
    return std::nan("");
}

const QString kInvalid = QStringLiteral("background-color: rgb(255, 240, 240);");

using Chooser = std::function<XafsFileSelect *(Body &)>;
using Points = std::function<qsizetype(Body &)>;

// The spectrum files a user chooses: each kind's chooser, the points its
// spectrum holds, the command that names it (none for the total I0 and the
// background), whether a refusal empties its field (else marks it
// invalid), and whether it is the total I0, read by index.
struct SpectrumKind
{
    const char *name;
    Chooser chooser;
    Points points;
    QString command;
    bool cleared;
    bool totalI0;
};

QList<SpectrumKind> spectrumKinds()
{
    return {
        {"LCF reference", [](Body &b) { return b.analyzer->references.at(0)->XFS; },
         [](Body &b) { return b.analyzer->references.at(0)->points.size(); },
         QStringLiteral("analyzer_set_LCF_std 0 1 0 %1 VIC"), false, false},
        {"calibration standard", [](Body &b) { return b.calibCtrl->SelectStd; },
         [](Body &b) { return b.calibCtrl->stdSpectrum->points.size(); }, QStringLiteral("calib_load_std %1"), true,
         false},
        {"edge comparison", [](Body &b) { return b.analyzer->DEdgeCWFileSelect; },
         [](Body &b) { return b.analyzer->dEdgeRef.points.size(); },
         QStringLiteral("analyzer_dEdge_comp_file_name %1"), false, false},
        {"total I0", [](Body &b) { return b.TotalI0ofI1XAFS; }, [](Body &b) { return b.totalI0ofI1.points.size(); },
         QString(), false, true},
        {"background", [](Body &b) { return &b.bgFileSelect; }, [](Body &b) { return b.bgSpectrum.points.size(); },
         QString(), false, false},
    };
}

} // namespace

class BodySpectrumFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void totalI0KeepsEachImagesLine_data();
    void totalI0KeepsEachImagesLine();
    void totalI0Refused_data();
    void totalI0Refused();
    void countsThatDifferAreSaid();
    void totalI0Cleared();
    void refusedFilesSaid_data();
    void refusedFilesSaid();
    void notesCountEveryLineLeftOut_data();
    void notesCountEveryLineLeftOut();
    void totalI0NotesSaid();
    void energyReferenceAndErrorPointsSaid();
};

void BodySpectrumFilesTest::initTestCase()
{
    initGlobalDefaults();
    buildColorTables();
    for (const char *key : {"USE_STARS", "USE_TCP", "USE_SERVER"})
        configStore.setValue(QLatin1String(key), QStringLiteral("0"));
}

// A total I0 whose middle line has no energy (its angle 1e308 degrees, 0,
// negative, not a number) still divides the middle image, and every image
// after it by its own line: the spectrum is the whole file's, point by
// point, its normalised absorption at 9050 eV too. A file whose energies
// fall is put in rising energy, each line still meeting its image.
void BodySpectrumFilesTest::totalI0KeepsEachImagesLine_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("said");  // %1: the file
    const QList<int> all = lineNumbers(kImages);
    QTest::newRow("middle line at 1e308 degrees") << totalI0File(all, 5, "1e308") << "";
    QTest::newRow("middle line at 1e-320 degrees") << totalI0File(all, 5, "1e-320") << "";
    QTest::newRow("middle line at 0 degrees") << totalI0File(all, 5, "0") << "";
    QTest::newRow("middle line at a negative angle") << totalI0File(all, 5, "-12") << "";
    QTest::newRow("middle line's angle not a number") << totalI0File(all, 5, "angle") << "";
    QByteArray between = totalI0File(all);
    between.replace("\n7 ", "\n\n# the slit moved\n7 ");
    QTest::newRow("a blank line and a comment between") << between << "";
    // Chosen in its panel, it says what a command's choice says.
    QTest::newRow("energies falling") << totalI0File(QList<int>(all.crbegin(), all.crend()))
                                      << "Panel: %1: points put in rising energy order\n";
}

void BodySpectrumFilesTest::totalI0KeepsEachImagesLine()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.dat"));
    const QString odd = dir.filePath(QStringLiteral("odd.dat"));
    QVERIFY(TestUtil::writeTextFile(whole, totalI0File(lineNumbers(kImages))));
    QVERIFY(TestUtil::writeTextFile(odd, file));
    const std::unique_ptr<Body> body = newBody();
    QVERIFY(body);
    Body &b = *body;
    addImages(b);

    b.TotalI0ofI1XAFS->load(whole);
    const XafsSpectrum fromWhole = spectrumShown(b);
    QCOMPARE(fromWhole.points.size(), kImages);
    for (int k = 0; k < kImages; ++k) {
        QCOMPARE(fromWhole.points.at(k).x(), energyOf(k));
        QVERIFY(TestUtil::near(fromWhole.points.at(k).y(), std::log(i0Of(k) / i1Of(k)), 1e-12));
    }
    const double normalised = normalisedAt(fromWhole, 9050);
    QVERIFY(std::isfinite(normalised));

    b.TotalI0ofI1XAFS->load(odd);
    const XafsSpectrum fromOdd = spectrumShown(b);
    QCOMPARE(fromOdd.points, fromWhole.points);
    QVERIFY(TestUtil::sameBits(normalisedAt(fromOdd, 9050), normalised));
    QCOMPARE(b.TotalI0ofI1XAFS->Selected->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 224);"));
    // As many lines as images: nothing to say of the counts.
    QCOMPARE(logText(b), said.arg(odd));
}

// A total I0 that would pair an image with another image's line, or that
// has no I0, is refused and said, and after it no total I0 is in force:
// the spectrum is the one without any (the I0 stack, empty, counts as 1),
// also where a 9809 file was in force before.
void BodySpectrumFilesTest::totalI0Refused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("why");
    const QList<int> all = lineNumbers(kImages);
    QTest::newRow("energies falling, a line without energy")
        << totalI0File(QList<int>(all.crbegin(), all.crend()), 5, "1e308")
        << "not read as a total I0: its energies fall, and its line 8, without an energy, cannot be put in rising "
           "order";
    QByteArray noI0 = totalI0File(all);
    noI0.replace(" 1 " + QByteArray::number(i0Of(6)) + " 1000", " 1 x 1000");
    QTest::newRow("an I0 that is not a number") << noI0 << "not read as a total I0: the I0 of its line 9 is not a number";
    // The line of the sixth image lost an item: the images after it would
    // take the lines after theirs.
    QByteArray shortLine = totalI0File(all);
    shortLine.replace("\n6 " + angleOf(energyOf(5)) + " 1 ", "\n6  1 ");
    QTest::newRow("a short line in the middle")
        << shortLine << "not read as a total I0: its line 8 has fewer than five items";
    // Two lines swapped, or an angle the monochromator went back to: no
    // order pairs every image with its own line for sure.
    QList<int> swapped = all;
    swapped.swapItemsAt(4, 5);
    QTest::newRow("two lines swapped") << totalI0File(swapped)
                                       << "not read as a total I0: its energies neither rise nor fall throughout "
                                          "(lines 7 and 8)";
    QByteArray backlash = totalI0File(all);
    backlash.replace("\n8 " + angleOf(energyOf(7)), "\n8 " + angleOf(energyOf(5) - 1));
    QTest::newRow("an angle gone back") << backlash
                                        << "not read as a total I0: its energies neither rise nor fall throughout "
                                           "(lines 9 and 10)";
    QByteArray twoColumns;
    for (int k = 0; k < kImages; ++k)
        twoColumns += QByteArray::number(energyOf(k)) + ' ' + QByteArray::number(i0Of(k)) + '\n';
    QTest::newRow("two columns") << twoColumns
                                 << "not read as a total I0: a file of two columns has no I0 column";
    QTest::newRow("no data line") << QByteArray("9809\nOffset\n") << "not read: it holds no point";
    QTest::newRow("no such file") << QByteArray() << "not read: No such file or directory";
}

void BodySpectrumFilesTest::totalI0Refused()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.dat"));
    const QString refused = dir.filePath(QStringLiteral("refused.dat"));
    QVERIFY(TestUtil::writeTextFile(whole, totalI0File(lineNumbers(kImages))));
    if (!file.isEmpty())
        QVERIFY(TestUtil::writeTextFile(refused, file));
    const std::unique_ptr<Body> body = newBody();
    QVERIFY(body);
    Body &b = *body;
    addImages(b);
    const XafsSpectrum without = spectrumShown(b);
    QCOMPARE(without.points.size(), kImages);
    QVERIFY(without.points.at(0).y() < 0);

    b.TotalI0ofI1XAFS->load(whole);
    QVERIFY(spectrumShown(b).points != without.points);
    b.TotalI0ofI1XAFS->load(refused);
    const QString said = refused + ' ' + why;
    QCOMPARE(logText(b), "Panel: " + said + '\n');
    QCOMPARE(b.statusBar()->currentMessage(), said);
    QCOMPARE(b.TotalI0ofI1XAFS->Selected->styleSheet(), kInvalid);
    QCOMPARE(spectrumShown(b).points, without.points);
}

// When the total I0's count of lines differs from the I1 stack's images,
// the user is told once: as it is chosen with images loaded, and as a load
// that brings images or a clear changes the stack; a command's load says so
// as the command's.
void BodySpectrumFilesTest::countsThatDifferAreSaid()
{
    QTemporaryDir dir;
    QStringList images;
    for (int k = 0; k < kImages + 1; ++k) {
        images << dir.filePath(QStringLiteral("I1_%1_0000.tif").arg(int(energyOf(k))));
        const std::vector<quint16> px(size_t(W * H), quint16(1000 + k));
        QVERIFY(TiffWriter().writeTiff16(images.last(), W, H, px.data()));
    }
    const QString eleven = dir.filePath(QStringLiteral("eleven.dat"));
    const QString ten = dir.filePath(QStringLiteral("ten.dat"));
    QVERIFY(TestUtil::writeTextFile(eleven, totalI0File(lineNumbers(kImages))));
    QVERIFY(TestUtil::writeTextFile(ten, totalI0File(lineNumbers(kImages - 1))));
    const std::unique_ptr<Body> body = newBody();
    QVERIFY(body);
    Body &b = *body;
    const auto said = [&b] { return takeLog(b); };

    b.TotalI0ofI1XAFS->load(eleven);
    QCOMPARE(said(), QString());
    QCOMPARE(BodyFixture::load(b, true, images.mid(0, 9), true), 4);
    QCOMPARE(b.i1Data.size(), 9);
    QCOMPARE(said(), "Panel: Total I0 " + eleven + ": 11 lines for 9 I1 images; the lines past the last image are not used\n");
    QCOMPARE(b.statusBar()->currentMessage(),
             "Total I0 " + eleven + ": 11 lines for 9 I1 images; the lines past the last image are not used");
    QCOMPARE(BodyFixture::load(b, true, images.mid(9), false), 4);
    QCOMPARE(said(), "Panel: Total I0 " + eleven + ": 11 lines for 12 I1 images; the images past its end get no I0\n");
    b.clearI1Files();
    QCOMPARE(said(), "Panel: Total I0 " + eleven + ": 11 lines, in force for the I1 images loaded next\n");
    QCOMPARE(BodyFixture::load(b, true, images.mid(0, kImages), true), 4);
    QCOMPARE(said(), QString());
    b.TotalI0ofI1XAFS->load(ten);
    QCOMPARE(said(), "Panel: Total I0 " + ten + ": 10 lines for 11 I1 images; the images past its end get no I0\n");
    b.TotalI0ofI1XAFS->load(eleven);
    QCOMPARE(said(), QString());
    QSignalSpy done(&b, &Body::finishBatchExec);
    exec(b, QStringLiteral("load_I1_files NEW ") + images.mid(0, 10).join(QLatin1Char(' ')));
    QVERIFY(TestUtil::waitFor([&] { return !done.isEmpty(); }, 180000));
    QCOMPARE(said(), "Total I0 " + eleven + ": 11 lines for 10 I1 images; the lines past the last image are not used\n");
    // Once refused, no total I0 is in force: nothing more to say.
    b.TotalI0ofI1XAFS->load(dir.filePath(QStringLiteral("none.dat")));
    said();
    QCOMPARE(BodyFixture::load(b, true, images.mid(10), false), 4);
    QCOMPARE(said(), QString());
}

// Clear in the total I0's chooser ends it: the spectrum is the one without
// any, and a later change of the stack says nothing of it.
void BodySpectrumFilesTest::totalI0Cleared()
{
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.dat"));
    QVERIFY(TestUtil::writeTextFile(whole, totalI0File(lineNumbers(kImages - 2))));
    const std::unique_ptr<Body> body = newBody();
    QVERIFY(body);
    Body &b = *body;
    addImages(b);
    const XafsSpectrum without = spectrumShown(b);
    b.TotalI0ofI1XAFS->load(whole);
    QVERIFY(spectrumShown(b).points != without.points);
    QTest::mouseClick(b.TotalI0ofI1XAFS->Clear, Qt::LeftButton);
    QCOMPARE(b.TotalI0ofI1XAFS->Selected->text(), QString());
    QCOMPARE(spectrumShown(b).points, without.points);
    b.batchCtrl->BatchLogs->clear();
    exec(b, QStringLiteral("clear_I1_files"));
    QCOMPARE(logText(b), QString());
}

// Every kind of spectrum file that gives no point, cannot be opened, is no
// regular file or lies beyond the bounds is refused when chosen, naming the
// file, once: in a panel as the panel's
// line, named by a command as the command's. The chooser's field is marked
// invalid (the standard's is cleared) and the spectrum holds no point.
void BodySpectrumFilesTest::refusedFilesSaid_data()
{
    QTest::addColumn<Chooser>("chooser");
    QTest::addColumn<Points>("points");
    QTest::addColumn<QString>("command"); // empty: none names this kind
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<QByteArray>("text"); // empty: no such file
    QTest::addColumn<QString>("why");
    struct File
    {
        const char *name;
        QByteArray text;
        QString why;
        bool twoColumns;
    };
    const QList<File> files{
        {"9809, every line left out", "9809\nOffset\n1 0 0 2 1\n2 1e308 0 2 1\n",
         "it holds no point; %1: data lines left out, as their angles give no energy: 2", false},
        {"9809 without data lines", "9809\nOffset\n", "it holds no point", false},
        {"two columns without numbers", "E mu\n# 8900 1\n", "it holds no point", true},
        {"no such file", QByteArray(), "No such file or directory", false},
        // Neither may hold the window (a FIFO's open waits for a writer) or
        // fill its memory (a device never ends, a line without end).
        {"a FIFO", "<fifo>", "not a regular file", false},
        {"a device", "<device>", "not a regular file", false},
        {"a line over the bound", "9809\nOffset\n" + QByteArray(65537, '1') + "\n", "a line longer than 65536 bytes",
         false},
    };
    for (const SpectrumKind &k : spectrumKinds())
        for (const File &f : files) {
            // A total I0 keeps every data line, whatever its angle; a file
            // of two columns it refuses for its kind first.
            if (k.totalI0 && f.text.contains("1e308"))
                continue;
            const QString why = k.totalI0 && f.twoColumns
                                    ? QStringLiteral("%1 not read as a total I0: a file of two columns has no I0 column")
                                    : QStringLiteral("%1 not read: ") + f.why;
            QTest::addRow("%s, %s, panel", k.name, f.name)
                << k.chooser << k.points << QString() << k.cleared << f.text << why;
            if (!k.command.isEmpty())
                QTest::addRow("%s, %s, command", k.name, f.name)
                    << k.chooser << k.points << k.command << k.cleared << f.text << why;
        }
}

void BodySpectrumFilesTest::refusedFilesSaid()
{
    QFETCH(Chooser, chooser);
    QFETCH(Points, points);
    QFETCH(QString, command);
    QFETCH(bool, cleared);
    QFETCH(QByteArray, text);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.dat"));
    QString name = dir.filePath(QStringLiteral("refused.dat"));
    QVERIFY(TestUtil::writeTextFile(good, totalI0File(lineNumbers(kImages))));
    if (text == "<fifo>")
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    else if (text == "<device>")
        name = QStringLiteral("/dev/zero");
    else if (!text.isEmpty())
        QVERIFY(TestUtil::writeTextFile(name, text));
    const std::unique_ptr<Body> body = newBody();
    QVERIFY(body);
    Body &b = *body;
    XafsFileSelect *select = chooser(b);
    select->load(good);
    QCOMPARE(points(b), qsizetype(kImages));
    QCOMPARE(logText(b), QString());

    QSignalSpy reports(&b, &Body::finishBatchExec);
    if (command.isEmpty())
        select->load(name);
    else
        exec(b, command.arg(name));
    const QString said = why.arg(name);
    QCOMPARE(logText(b), (command.isEmpty() ? "Panel: " + said : said) + '\n');
    QCOMPARE(b.statusBar()->currentMessage(), said);
    QCOMPARE(reports.size(), command.isEmpty() ? 0 : 1);
    QCOMPARE(points(b), qsizetype(0));
    if (cleared)
        QCOMPARE(select->Selected->text(), QString());
    else
        QCOMPARE(select->Selected->styleSheet(), kInvalid);
}

// A 9809 file chosen says how many data lines were left out, every one
// counted: for having fewer than five items, for its angle (1e308, 1e-320,
// 0, negative, not a number) and, apart, for an I0 or I1 that is not a
// number; in a panel as the panel's line, named by a command as the
// command's, for every kind of spectrum read by its energies.
void BodySpectrumFilesTest::notesCountEveryLineLeftOut_data()
{
    QTest::addColumn<Chooser>("chooser");
    QTest::addColumn<Points>("points");
    QTest::addColumn<QString>("command"); // empty: chosen in the panel
    // The total I0 takes every line in its place: it is not read by energy.
    for (const SpectrumKind &k : spectrumKinds()) {
        if (k.totalI0)
            continue;
        if (!k.command.isEmpty())
            QTest::addRow("%s, command", k.name) << k.chooser << k.points << k.command;
        QTest::addRow("%s, panel", k.name) << k.chooser << k.points << QString();
    }
}

void BodySpectrumFilesTest::notesCountEveryLineLeftOut()
{
    QFETCH(Chooser, chooser);
    QFETCH(Points, points);
    QFETCH(QString, command);
    QTemporaryDir dir;
    QByteArray text = totalI0File(lineNumbers(kImages));
    for (const char *angle : {"1e308", "1e-320", "1e308", "0", "-1", "-90", "x", "0"})
        text += QByteArray("1 ") + angle + " 1 100 50\n";
    text += "1 13 1 y 50\n1 13 1 100 z\n6  1 45000 1000\n\n# a comment is no data line\n";
    const QString name = dir.filePath(QStringLiteral("leftout.dat"));
    QVERIFY(TestUtil::writeTextFile(name, text));
    const std::unique_ptr<Body> body = newBody();
    QVERIFY(body);
    Body &b = *body;
    if (command.isEmpty())
        chooser(b)->load(name);
    else
        exec(b, command.arg(name));
    QCOMPARE(points(b), qsizetype(kImages));
    const QString said = name + ": data lines left out, as they have fewer than five items: 1; " + name
                         + ": data lines left out, as their angles give no energy: 8; " + name
                         + ": data lines left out, as their I0 or I1 is not a number: 2";
    QCOMPARE(logText(b), (command.isEmpty() ? "Panel: " + said : said) + '\n');
    QCOMPARE(b.statusBar()->currentMessage(), said);
}

// A total I0 chosen in its panel says what its reading did: its falling
// energies put in rising order, the lines whose I0 cannot divide their
// images (counted, the first named).
void BodySpectrumFilesTest::totalI0NotesSaid()
{
    QTemporaryDir dir;
    const QList<int> all = lineNumbers(kImages);
    QByteArray text = totalI0File(QList<int>(all.crbegin(), all.crend()));
    text.replace(" 1 " + QByteArray::number(i0Of(3)) + " 1000", " 1 0 1000");
    text.replace(" 1 " + QByteArray::number(i0Of(2)) + " 1000", " 1 -7 1000");
    const QString name = dir.filePath(QStringLiteral("notes.dat"));
    QVERIFY(TestUtil::writeTextFile(name, text));
    const std::unique_ptr<Body> body = newBody();
    QVERIFY(body);
    Body &b = *body;
    addImages(b);
    b.TotalI0ofI1XAFS->load(name);
    QCOMPARE(b.totalI0ofI1.points.size(), kImages);
    const QString said = name + ": points put in rising energy order; " + name
                         + ": 2 of its lines have an I0 of 0 or below (the first: line 10), which cannot divide their "
                           "images";
    QCOMPARE(logText(b), "Panel: " + said + '\n');
    QCOMPARE(b.statusBar()->currentMessage(), said);
}

// An energy reference that is not read (a name mistyped in a batch, a FIFO)
// is said, naming it, as the command's line or the panel's, and leaves no
// energies of the file before in force: the images loaded next get none,
// not another file's. A reference whose line gives no energy says which;
// an error-points file refused is said too.
void BodySpectrumFilesTest::energyReferenceAndErrorPointsSaid()
{
    QTemporaryDir dir;
    QStringList images;
    for (int k = 0; k < 3; ++k) {
        images << dir.filePath(QStringLiteral("I1_%1.tif").arg(k));
        const std::vector<quint16> px(size_t(W * H), quint16(1000 + k));
        QVERIFY(TiffWriter().writeTiff16(images.last(), W, H, px.data()));
    }
    const QString good = dir.filePath(QStringLiteral("ref.9809"));
    QVERIFY(TestUtil::writeTextFile(good, totalI0File(lineNumbers(3))));
    const QString gap = dir.filePath(QStringLiteral("gap.9809"));
    QVERIFY(TestUtil::writeTextFile(gap, totalI0File(lineNumbers(3), 1, "x")));
    const QString missing = dir.filePath(QStringLiteral("typo.9809"));
    const QString fifo = dir.filePath(QStringLiteral("fifo.9809"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::unique_ptr<Body> body = newBody();
    QVERIFY(body);
    Body &b = *body;
    const auto said = [&b] { return takeLog(b); };
    // The energies of the images loaded, to the eV (the angles are written
    // to 17 digits and read back).
    const auto energies = [&b] {
        QList<double> e;
        for (const TiffData *d : b.i1Data)
            e << std::round(d->energy * 1e6) / 1e6;
        return e;
    };

    exec(b, QStringLiteral("eng_by_ref_i1 %1").arg(good));
    QCOMPARE(said(), QString());
    QCOMPARE(BodyFixture::load(b, true, images, true), 4);
    QCOMPARE(energies(), (QList<double>{energyOf(0), energyOf(1), energyOf(2)}));
    said();

    exec(b, QStringLiteral("eng_by_ref_i1 %1").arg(missing));
    QCOMPARE(said(), missing + " not read: No such file or directory\n");
    QCOMPARE(BodyFixture::load(b, true, images, true), 4);
    QCOMPARE(energies(), QList<double>(3, EOFSetup::NoEnergy));
    said();

    exec(b, QStringLiteral("eng_by_ref_i1 %1").arg(gap));
    QCOMPARE(said(), gap + ": 1 of its 3 data lines give their images no energy (the first: line 4)\n");
    QCOMPARE(BodyFixture::load(b, true, images, true), 4);
    // The image without an energy, and those after it, stay as they came.
    QCOMPARE(energies(), (QList<double>{energyOf(0), EOFSetup::NoEnergy, energyOf(2)}));
    said();

    // Chosen in the panel's window: the panel's line.
    QVERIFY(QMetaObject::invokeMethod(b.SelectI1Files->eofSetup, "refFileSelected", Qt::DirectConnection,
                                      Q_ARG(QString, fifo)));
    QCOMPARE(said(), "Panel: " + fifo + " not read: not a regular file\n");
    QVERIFY(b.SelectI1Files->eofSetup->referenceEnergies().isEmpty());

    QVERIFY(QMetaObject::invokeMethod(&b.SelectI1Files->additionalSetup, "errPsDefSelected", Qt::DirectConnection,
                                      Q_ARG(QString, fifo)));
    QCOMPARE(said(), "Panel: " + fifo + " not read: not a regular file\n");
    QVERIFY(b.SelectI1Files->errPoints()->points().isEmpty());
}

QTEST_MAIN(BodySpectrumFilesTest)
#include "BodySpectrumFilesTest.moc"
