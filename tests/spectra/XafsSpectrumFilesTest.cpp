/*
 * Drives XafsSpectrum's file readers and writers through Qt Test cases. Each case writes small
 * fixture files into one temporary folder and reads them through the spectrum's readers. It then
 * checks the points, the I0 and I1 series, the bounds, fileKind and the readNote and readRefusal
 * texts that each read leaves. Most cases first read a good 9809 file, so they can show what a
 * later failing read leaves behind. The writer cases fill a spectrum by hand and compare the
 * writeXafsText and saveXafsText output as text.
 */
#include "spectra/XafsSpectrum.h"

#include "common/TestUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <cmath>

#include <sys/stat.h>

namespace {

// A 9809 fixture: a header line, a sample line giving the spacing D, the Offset line after which
// data lines start, and four data lines of index, angle, a third item, I0 and I1; only the first
// two become points, as the third has four items and the fourth an I0 of x.
const char *const k9809File =
    "9809     KEK-PF   BL-9A\n"
    "Sample Cu foil   Mono : Si(111)   D=  3.1356  A\n"
    "Offset     0     0     0\n"
    "  1  12.5   0  1000  500\n"
    "  2  12.4   0     0  500\n"
    "  3  12.3   0  1000\n"
    "  4  12.2   0     x  250\n";

// Expected energy for an angle in degrees and spacing d: the constant divided by 2 d sin(angle),
// with pi cut to ten decimals; results are compared exactly, so this must match the reader's
// arithmetic bit for bit. Larger angles give lower energy, so 12.5 degrees lands below 12.4.
double energy(double angleDeg, double d)
{
    return 12398.424360387684 / (2 * d * std::sin(angleDeg * 3.1415926535 / 180));
}

// A spectrum with hand-set edge results: straight lines pre = -88 + 0.01 E
// and post = 2, two points and a normalised series one point short.
XafsSpectrum handMade()
{
    XafsSpectrum s;
    s.append(QPointF(8900, 1.0));
    s.append(QPointF(8910.5, 1.25));
    // The second normalised value is absent, and writesBlock's second row shows it written as 0.
    s.doubleNormalized.append(QPointF(8900, 0.125));
    s.midx = 8905.25;
    s.dMut = 0.0123;
    // lineType 1 makes pre and post straight lines C + slope E; the writer's header prints C,
    // slope and two zero coefficients for each.
    s.pre.lineType = 1;
    s.pre.C = -88;
    s.pre.slope = 0.01;
    s.post.lineType = 1;
    s.post.C = 2;
    // When the writer applies the shift, eShift 1.5 is subtracted from each written energy, so
    // 8900 becomes 8898.5.
    s.eShift = 1.5;
    return s;
}

} // namespace

// Each slot is one test case; each *_data slot feeds rows to the slot of the same name, which
// takes them with QFETCH.
class XafsSpectrumFilesTest : public QObject
{
    Q_OBJECT
private:
    // One temporary folder shared by every case for the object's lifetime; fixtures reuse names,
    // so a later write overwrites a file an earlier case or row left.
    QTemporaryDir dir;
    // Writes a fixture and returns its path; a failed write aborts the whole run through qFatal,
    // since every later check would read the wrong file.
    QString write(const QString &name, const QByteArray &text)
    {
        const QString path = dir.filePath(name);
        if (!TestUtil::writeTextFile(path, text))
            qFatal("cannot write fixture");
        return path;
    }

private slots:
    // Kind 0 is a 9809 file and 1 a two-column file, as fileKindOf reports; blanks before the 9809
    // marker still count as 9809, and an empty file falls back to two columns.
    void fileKind_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("kind");
        QTest::newRow("9809") << QByteArray(k9809File) << 0;
        QTest::newRow("blanks before 9809") << QByteArray("   9809 x\n") << 0;
        QTest::newRow("two columns") << QByteArray("8900 1\n") << 1;
        QTest::newRow("empty") << QByteArray() << 1;
    }
    void fileKind()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, kind);
        QCOMPARE(XafsSpectrum::fileKindOf(write("kind.dat", text)), kind);
    }

    // A file that cannot be opened is reported as two-column rather than as an error.
    void missingFileIsTwoColumns()
    {
        QCOMPARE(XafsSpectrum::fileKindOf(dir.filePath("none.dat")), 1);
    }

    // is9809 must judge the text from its start rather than from where the stream stands: both
    // lines are consumed before the call, yet it still answers true.
    void is9809Rewinds()
    {
        QString text = "9809 a\nOffset\n";
        QTextStream s(&text);
        s.readLine();
        s.readLine();
        QVERIFY(XafsSpectrum::is9809(s));
    }

    void reads9809()
    {
        XafsSpectrum s;
        QVERIFY(s.readXafsFile(write("a.9809", k9809File)));
        QCOMPARE(s.fileKind, 0);
        // The line with four items and the one whose I0 is not a number are skipped.
        QCOMPARE(s.points.size(), 2);
        // Worked first point: angle 12.5 with D 3.1356 from the sample line, and y = ln(I0/I1) =
        // ln(1000/500) = ln 2.
        const double e0 = energy(12.5, 3.1356);
        QCOMPARE(s.points[0].x(), e0);
        QVERIFY(TestUtil::near(s.points[0].y(), std::log(2.0)));
        // An I0 of 0 cannot divide, so the point keeps its energy and takes y = 1 in place of a
        // logarithm.
        QCOMPARE(s.points[1], QPointF(energy(12.4, 3.1356), 1.0)); // I0 = 0
        // I0 and I1 are kept as their own series on the same energies, the zero I0 included.
        QCOMPARE(s.i0.points, (QList<QPointF>{{e0, 1000}, {energy(12.4, 3.1356), 0}}));
        QCOMPARE(s.i1.points, (QList<QPointF>{{e0, 500}, {energy(12.4, 3.1356), 500}}));
        // 12.5 degrees gives the lower energy, so it is the minimum and 12.4 the maximum.
        QCOMPARE(s.xMin, energy(12.5, 3.1356));
        QCOMPARE(s.xMax, energy(12.4, 3.1356));
    }

    // A two-column read replaces the points and sets fileKind 1 but leaves the I0 and I1 of the
    // earlier 9809 read (two points each). A third item on a line is ignored; the one-item line
    // and the comment are skipped.
    void readsTwoColumnsKeepingIntensities()
    {
        XafsSpectrum s;
        QVERIFY(s.readXafsFile(write("b.9809", k9809File)));
        QVERIFY(s.readXafsFile(write("c.dat", "# E mu\n8900 1.2 x\n8910\n8920 1.4\n")));
        QCOMPARE(s.fileKind, 1);
        QCOMPARE(s.points, (QList<QPointF>{{8900, 1.2}, {8920, 1.4}}));
        QCOMPARE(s.yMin, 1.2);
        QCOMPARE(s.yMax, 1.4);
        QCOMPARE(s.i0.points.size(), 2);
        QCOMPARE(s.i1.points.size(), 2);
    }

    // Two ways a two-column read fails: the file is absent, or it holds only a comment and a
    // one-item line.
    void failedReadEmptiesSpectrum_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("missing file") << false << QByteArray();
        QTest::newRow("two columns without a point") << true << QByteArray("# nothing\n8900\n");
    }
    // The two-column reader empties the points before it opens the file, so
    // a spectrum (a reference, say) whose new file fails is left without its
    // old data; the intensities of an earlier 9809 file stay.
    void failedReadEmptiesSpectrum()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, text);
        XafsSpectrum s;
        QVERIFY(s.readXafsFile(write("d.9809", k9809File)));
        QVERIFY(!s.points.isEmpty());
        const QString name = exists ? write("e.dat", text) : dir.filePath("missing.dat");
        QVERIFY(!s.readXafsFile(name));
        QVERIFY(s.points.isEmpty());
        // Even a failed read resets fileKind to 1 and the bounds to the sentinels 1e300 and
        // -1e300, the same values an empty read leaves.
        QCOMPARE(s.fileKind, 1);
        QCOMPARE(s.xMin, 1e300);
        QCOMPARE(s.xMax, -1e300);
        QCOMPARE(s.i0.points.size(), 2);
        QCOMPARE(s.i1.points.size(), 2);
        // Refilled so that the readAndAnalyze check below also starts from a spectrum with points.
        QVERIFY(s.readXafsFile(write("d2.9809", k9809File)));
        QVERIFY(!s.readAndAnalyze(name));
        QVERIFY(s.points.isEmpty());
    }

    // Only a regular file within the bounds is read; a device would be read
    // without end, a FIFO's open would wait for a writer. A refused file
    // leaves no points, of the file read before either, and says why; every
    // reader of spectrum files (by energy, with points, for an analysis, by
    // index) refuses it alike.
    void refusedBeyondTheBounds_data()
    {
        // kind names the fixture: device, fifo, folder and missing come from TestUtil::notAFile;
        // line, lines, lines+1 and bytes+1 are built in the test slot.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");  // empty: read
        QTest::newRow("device") << "device" << "not a regular file";
        QTest::newRow("fifo") << "fifo" << "not a regular file";
        QTest::newRow("folder") << "folder" << "not a regular file";
        QTest::newRow("missing") << "missing" << "No such file or directory";
        // The why texts are compared as text with the reader's message, so these rows spell the
        // bounds out as numbers; the last row reads exactly maxFileLines lines and must pass.
        QTest::newRow("a line over the bound") << "line" << "a line longer than 65536 bytes";
        QTest::newRow("a line too many") << "lines+1" << "more than 1000000 lines";
        QTest::newRow("a byte too many") << "bytes+1" << "larger than 67108864 bytes";
        QTest::newRow("a million lines") << "lines" << "";
    }
    void refusedBeyondTheBounds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QString name = TestUtil::notAFile(dir.path(), kind);
        if (kind == "line") {
            // A 9809 data line padded with maxLineBytes extra digits, which puts it past the bound
            // whatever the rest of the line adds.
            name = write("line.dat", "9809\nOffset\n1 12.5 0 2 1 " + QByteArray(XafsSpectrum::maxLineBytes, '1') + "\n");
        } else if (kind.startsWith("lines")) {
            // Each line is the seven bytes of "8900 1" and a newline, hence the reserve of lines *
            // 7.
            const qint64 lines = XafsSpectrum::maxFileLines + (kind == "lines+1" ? 1 : 0);
            QByteArray text;
            text.reserve(lines * 7);
            for (qint64 k = 0; k < lines; ++k)
                text += "8900 1\n";
            name = write("lines.dat", text);
        } else if (kind == "bytes+1") {
            name = dir.filePath("big.dat");
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write("8900 1\n") == 7);
            // resize grows the file to one byte over maxFileBytes without writing those bytes, so
            // the test file stays small on disk.
            QVERIFY(f.resize(XafsSpectrum::maxFileBytes + 1));  // sparse
        }
        XafsSpectrum s;
        // A good file is read first so the refusal can be shown to empty the points it left.
        QVERIFY(s.readXafsFile(write("h.9809", k9809File)));
        // MessageCapture collects the messages logged from here on, so the refusal can be counted.
        TestUtil::MessageCapture log;
        const bool read = s.readXafsFile(name);
        QCOMPARE(read, why.isEmpty());
        if (read) {
            // At exactly maxFileLines lines the read succeeds with one point per line and no
            // refusal.
            QCOMPARE(s.points.size(), XafsSpectrum::maxFileLines);
            QVERIFY(s.readRefusal.isEmpty());
            return;
        }
        // The refusal is the path, "not read: " and the reason, and it must be logged exactly
        // once.
        const QString said = name + " not read: " + why;
        QCOMPARE(s.readRefusal, said);
        QCOMPARE(log.count(said), 1);
        QVERIFY(s.points.isEmpty());
        QCOMPARE(s.fileKind, 1);
        // The refused file's kind is reported as two-column, and read9809 also fails on it,
        // emptying I0.
        QCOMPARE(XafsSpectrum::fileKindOf(name), 1);
        QVERIFY(!s.read9809(name));
        QVERIFY(s.i0.points.isEmpty());
        // Each reader in turn runs on a spectrum just refilled by readByIndex, so each is shown to
        // clear existing points and to leave the same refusal, which readSaid also returns.
        for (bool (XafsSpectrum::*reader)(const QString &) :
             {&XafsSpectrum::readWithPoints, &XafsSpectrum::readForAnalysis, &XafsSpectrum::readByIndex}) {
            QVERIFY(s.readByIndex(write("h3.9809", "9809\nOffset\n1 12.5 0 100 50\n")));
            QVERIFY(!(s.*reader)(name));
            QCOMPARE(s.readRefusal, said);
            QCOMPARE(s.readSaid(), said);
            QVERIFY(s.points.isEmpty());
        }
        // readByIndex is last in the list and its refusal empties I0, so this check rests on that
        // order.
        QVERIFY(s.i0.points.isEmpty());
        // A successful read clears the refusal left by the one before.
        QVERIFY(s.readXafsFile(write("h2.9809", k9809File)));
        QVERIFY(s.readRefusal.isEmpty());
    }

    // The points are read in rising energy whatever the file's order (a 9809
    // file whose angles rise falls in energy); the I0 and I1 series of a
    // 9809 file stay with their points, and points at one energy keep the
    // file's order. The read notes that it moved the file's points, and
    // only then.
    void pointsReadInRisingEnergy_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QList<double>>("i0");  // of a 9809 file
        QTest::addColumn<bool>("moved");
        // These files have no D line, and the expected energies use 3.13553, so the reader is
        // expected to take that spacing when the file gives none.
        const double a = energy(12.5, 3.13553);
        const double b = energy(12.4, 3.13553);
        const double c = energy(12.3, 3.13553);
        // Angles rising from 12.3 to 12.5 make energies fall; the read reverses them, and the I0
        // values 3000, 2000 and 1000 move with their points to 1000, 2000 and 3000. Each y is
        // ln(I0/1000).
        QTest::newRow("9809, angles rising")
            << QByteArray("9809\nOffset\n1 12.3 0 3000 1000\n2 12.4 0 2000 1000\n3 12.5 0 1000 1000\n")
            << QList<QPointF>{{a, 0}, {b, std::log(2.0)}, {c, std::log(3.0)}} << QList<double>{1000, 2000, 3000}
            << true;
        // Only the first angle is out of place, and the result is the same sorted order.
        QTest::newRow("9809, one angle out of order")
            << QByteArray("9809\nOffset\n1 12.5 0 1000 1000\n2 12.3 0 3000 1000\n3 12.4 0 2000 1000\n")
            << QList<QPointF>{{a, 0}, {b, std::log(2.0)}, {c, std::log(3.0)}} << QList<double>{1000, 2000, 3000}
            << true;
        QTest::newRow("two columns falling")
            << QByteArray("8902 3\n8901 2\n8900 1\n") << QList<QPointF>{{8900, 1}, {8901, 2}, {8902, 3}}
            << QList<double>() << true;
        // The two points at 8901 keep their file order, y 2 before 3, so the reordering must be
        // stable.
        QTest::newRow("two columns, two at one energy")
            << QByteArray("8901 2\n8900 1\n8901 3\n") << QList<QPointF>{{8900, 1}, {8901, 2}, {8901, 3}}
            << QList<double>() << true;
        // No energy falls, so nothing moves and no note is made, even with a repeated energy.
        QTest::newRow("two columns never falling, two at one energy")
            << QByteArray("8900 1\n8901 2\n8901 3\n") << QList<QPointF>{{8900, 1}, {8901, 2}, {8901, 3}}
            << QList<double>() << false;
    }
    void pointsReadInRisingEnergy()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<QPointF>, points);
        QFETCH(QList<double>, i0);
        QFETCH(bool, moved);
        XafsSpectrum s;
        const QString name = write("order.dat", text);
        QVERIFY(s.readXafsFile(name));
        // readNote is the file name plus the order note only when a point moved; otherwise it is
        // empty.
        QCOMPARE(s.readNote, moved ? name + ": points put in rising energy order" : QString());
        QCOMPARE(s.points.size(), points.size());
        for (qsizetype k = 0; k < points.size(); ++k) {
            // Energies must match bit for bit, so reordering may move values but not recompute
            // them; y is compared with a tolerance because it comes from a logarithm.
            QVERIFY(TestUtil::sameBits(s.points.at(k).x(), points.at(k).x()));
            QVERIFY(TestUtil::near(s.points.at(k).y(), points.at(k).y()));
        }
        QCOMPARE(s.xMin, points.first().x());
        QCOMPARE(s.xMax, points.last().x());
        // Checked only for 9809 rows, which give i0; every I1 in those files is 1000.
        for (qsizetype k = 0; k < i0.size(); ++k) {
            QCOMPARE(s.i0.points.at(k), QPointF(points.at(k).x(), i0.at(k)));
            QCOMPARE(s.i1.points.at(k), QPointF(points.at(k).x(), 1000));
        }
    }

    // A 9809 file is read without the data lines whose angles give no
    // energy (no finite one, 0 degrees, negative, not a number) or whose I0
    // or I1 is not a number, and its note counts each kind, beside the note
    // of the order.
    void linesLeftOutAreCounted()
    {
        XafsSpectrum s;
        // Nine data lines: 12.4 and 12.5 make the two points; 1e308, 1e-320, 0, -3 and abc give no
        // energy (five lines); the two 12.45 lines fail on I0 x and I1 y (two lines).
        const QString name = write("angles.9809", "9809\nOffset\n1 12.4 0 2 1\n2 1e308 0 2 1\n3 12.5 0 2 1\n"
                                                  "4 1e-320 0 2 1\n5 0 0 2 1\n6 -3 0 2 1\n7 abc 0 2 1\n"
                                                  "8 12.45 0 x 1\n9 12.45 0 2 y\n");
        QVERIFY(s.readXafsFile(name));
        QCOMPARE(s.points.size(), 2);
        QVERIFY(std::isfinite(s.xMin) && std::isfinite(s.xMax));
        // The notes are joined with "; " and each starts with the file name: the counts come first
        // and the order note last, which appears because 12.4 precedes 12.5, a falling energy.
        QCOMPARE(s.readNote, name + QStringLiteral(": data lines left out, as their angles give no energy: 5; ") + name
                                 + QStringLiteral(": data lines left out, as their I0 or I1 is not a number: 2; ")
                                 + name + QStringLiteral(": points put in rising energy order"));
        // The same file passes readForAnalysis: lines left out give a note, not a refusal.
        QVERIFY(s.readForAnalysis(name));
        QVERIFY(s.readRefusal.isEmpty());
    }

    // A file read that gives no point is refused for what shows or analyses
    // a spectrum (the background, a reference, a standard), naming the file
    // and, for a 9809 file, the lines left out; so is a file named that
    // cannot be opened, with the system's reason. readXafsFile keeps its
    // answer: a 9809 file is read whatever it holds.
    void noPointRefused_data()
    {
        QTest::addColumn<QByteArray>("text"); // empty: no such file
        QTest::addColumn<QString>("why");
        QTest::addColumn<bool>("readAs9809");
        // Three lines are left out, two for their angles (0 and 1e308) and one for I0 x, and the
        // refusal repeats those counts after "it holds no point".
        QTest::newRow("9809, every line left out")
            << QByteArray("9809\nOffset\n1 0 0 2 1\n2 1e308 0 2 1\n3 12.5 0 x 1\n")
            << "it holds no point; %1: data lines left out, as their angles give no energy: 2; %1: data lines left "
               "out, as their I0 or I1 is not a number: 1"
            << true;
        // Blank lines and a comment after Offset are not data lines, so nothing is counted.
        QTest::newRow("9809 without data lines")
            << QByteArray("9809\nOffset\n\n# a note\n") << "it holds no point" << true;
        QTest::newRow("9809 with a short line only")
            << QByteArray("9809\nOffset\n1 2 3\n")
            << "it holds no point; %1: data lines left out, as they have fewer than five items: 1" << true;
        // Without an Offset line no data line is read, and nothing is counted either.
        QTest::newRow("9809 without an Offset line") << QByteArray("9809\n1 12.5 0 2 1\n") << "it holds no point"
                                                     << true;
        QTest::newRow("two columns without numbers") << QByteArray("# E mu\nE mu\n8900\n") << "it holds no point"
                                                     << false;
        QTest::newRow("no such file") << QByteArray() << "No such file or directory" << false;
    }
    void noPointRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, why);
        QFETCH(bool, readAs9809);
        const QString name = text.isEmpty() ? dir.filePath("none.dat") : write("nopoint.dat", text);
        // %1 in why is filled with the file's path, because the counted notes name it.
        const QString said = name + " not read: " + why.arg(name);
        XafsSpectrum s;
        QVERIFY(s.readWithPoints(write("i.9809", k9809File)));
        // readXafsFile succeeds on any 9809 file, even one without points, and sets readRefusal
        // only when the file cannot be opened.
        QCOMPARE(s.readXafsFile(name), readAs9809);
        QCOMPARE(s.readRefusal, text.isEmpty() ? said : QString());
        TestUtil::MessageCapture log;
        // readWithPoints turns the pointless result into a refusal, logged once, and clears
        // readNote, so the counts appear only inside the refusal.
        QVERIFY(!s.readWithPoints(name));
        QCOMPARE(s.readRefusal, said);
        QCOMPARE(log.count(said), 1);
        QVERIFY(s.readNote.isEmpty());
        QVERIFY(s.points.isEmpty());
        // readForAnalysis and readAndAnalyze refuse with the same text.
        QVERIFY(!s.readForAnalysis(name));
        QCOMPARE(s.readRefusal, said);
        QVERIFY(!s.readAndAnalyze(name));
        QCOMPARE(s.readRefusal, said);
        // No name is no file chosen: nothing to say.
        QVERIFY(!s.readWithPoints(QString()));
        QVERIFY(s.readRefusal.isEmpty());
    }

    // Read by index (a total I0): every data line keeps its place, whatever
    // its angle, with its I0 and I1; a line without energy has none; blank
    // lines and comments are no data lines. Where the energies fall, the
    // lines are put in rising energy, their I0 with them; where they rise,
    // the lines without energy stay in their places. Lines whose I0 cannot
    // divide are counted, the first named.
    void readByIndexKeepsEveryLine_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QList<double>>("angles"); // NaN: no energy
        QTest::addColumn<QList<double>>("i0");
        QTest::addColumn<QString>("note");  // %1: the file
        const double none = std::nan("");
        // The 1e308 line gives no energy, yet it keeps its place between 12.5 and 12.3 with its I0
        // of 200; the energies that exist rise, so nothing moves.
        QTest::newRow("middle line without energy")
            << QByteArray("1 12.5 0 100 1\n2 1e308 0 200 1\n3 12.3 0 300 1\n") << QList<double>{12.5, none, 12.3}
            << QList<double>{100, 200, 300} << "";
        QTest::newRow("angles 0, negative, not a number, 1e-320")
            << QByteArray("1 0 0 100 1\n2 12.5 0 200 1\n3 -3 0 300 1\nx abc 0 400 1\n5 1e-320 0 500 1\n"
                          "6 12.3 0 600 1\n")
            << QList<double>{none, 12.5, none, none, none, 12.3} << QList<double>{100, 200, 300, 400, 500, 600}
            << "";
        // The line is kept; its expected y is 1 unless the stored I1 makes I0 * I1 positive, which
        // an I1 that is not a number cannot.
        QTest::newRow("I1 not a number") << QByteArray("1 12.5 0 100 y\n") << QList<double>{12.5}
                                         << QList<double>{100} << "";
        QTest::newRow("blank lines and comments between")
            << QByteArray("1 12.5 0 100 1\n\n# moved the slit\n2 12.4 0 200 1\n") << QList<double>{12.5, 12.4}
            << QList<double>{100, 200} << "";
        // Rising angles make falling energies: all lines are reversed with their I0, and the order
        // note is the only note.
        QTest::newRow("energies falling") << QByteArray("1 12.3 0 100 1\n2 12.4 0 200 1\n3 12.5 0 300 1\n")
                                          << QList<double>{12.5, 12.4, 12.3} << QList<double>{300, 200, 100}
                                          << "%1: points put in rising energy order";
        // Equal energies followed by a rise are not a fall, so nothing moves.
        QTest::newRow("an angle repeated") << QByteArray("1 12.5 0 100 1\n2 12.5 0 200 1\n3 12.4 0 300 1\n")
                                           << QList<double>{12.5, 12.5, 12.4} << QList<double>{100, 200, 300}
                                           << "";
        QTest::newRow("I0 of 0 and below")
            << QByteArray("1 12.5 0 100 1\n2 12.4 0 0 1\n3 12.3 0 -5 1\n4 12.2 0 400 1\n")
            << QList<double>{12.5, 12.4, 12.3, 12.2} << QList<double>{100, 0, -5, 400}
            << "%1: 2 of its lines have an I0 of 0 or below (the first: line 4), which cannot divide their images";
    }
    void readByIndexKeepsEveryLine()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QList<double>, angles);
        QFETCH(QList<double>, i0);
        QFETCH(QString, note);
        XafsSpectrum s;
        const QString name = write("total.9809", "9809\nOffset\n" + lines);
        QVERIFY(s.readByIndex(name));
        QVERIFY(s.readRefusal.isEmpty());
        QCOMPARE(s.readNote, note.arg(name));
        QCOMPARE(s.readSaid(), note.arg(name));
        QCOMPARE(s.points.size(), angles.size());
        QCOMPARE(s.i0.points.size(), angles.size());
        QCOMPARE(s.i1.points.size(), angles.size());
        for (qsizetype k = 0; k < angles.size(); ++k) {
            // Expected energy for line k, with NaN passed through unchanged.
            const double e = std::isnan(angles.at(k)) ? angles.at(k) : energy(angles.at(k), 3.13553);
            // NaN never equals itself, so lines without energy are matched with isnan.
            QVERIFY(std::isnan(e) ? std::isnan(s.points.at(k).x()) : s.points.at(k).x() == e);
            QVERIFY(std::isnan(e) ? std::isnan(s.i0.points.at(k).x()) : s.i0.points.at(k).x() == e);
            QCOMPARE(s.i0.points.at(k).y(), i0.at(k));
            const double i1 = s.i1.points.at(k).y();
            // Worked case: I0 100 and I1 1 give ln 100; a product of 0 or below, or any comparison
            // with NaN, gives the fallback 1.
            QCOMPARE(s.points.at(k).y(), i0.at(k) * i1 > 0 ? std::log(i0.at(k) / i1) : 1.0);
        }
    }

    // What a total I0 cannot be: each refused, naming the file (and the
    // line), and leaving no points, no I0 and no I1 of the file before.
    void readByIndexRefusals_data()
    {
        QTest::addColumn<QByteArray>("text"); // empty: no such file
        QTest::addColumn<QString>("why");
        // A two-column file has no I0 to keep, so it cannot be read as a total I0 at all.
        QTest::newRow("two columns") << QByteArray("8900 1\n8910 2\n")
                                     << "not read as a total I0: a file of two columns has no I0 column";
        QTest::newRow("I0 not a number")
            << QByteArray("9809\nOffset\n1 12.5 0 100 1\n2 12.4 0 inf 1\n3 12.3 0 x 1\n")
            << "not read as a total I0: the I0 of its line 4 is not a number";
        QTest::newRow("energies falling with a line without energy")
            << QByteArray("9809\nOffset\n1 12.3 0 100 1\n\n2 0 0 200 1\n3 12.5 0 300 1\n4 1e308 0 400 1\n")
            << "not read as a total I0: its energies fall, and its line 5, without an energy, cannot be put in "
               "rising order";
        QTest::newRow("a short line in the middle")
            << QByteArray("9809\nOffset\n1 12.5 0 100 1\n6  1 45000 1000\n3 12.3 0 300 1\n")
            << "not read as a total I0: its line 4 has fewer than five items";
        QTest::newRow("two lines swapped")
            << QByteArray("9809\nOffset\n1 12.5 0 100 1\n2 12.3 0 200 1\n3 12.4 0 300 1\n4 12.2 0 400 1\n")
            << "not read as a total I0: its energies neither rise nor fall throughout (lines 4 and 5)";
        QTest::newRow("no data line") << QByteArray("9809\nOffset\n\n# none\n") << "not read: it holds no point";
        QTest::newRow("no such file") << QByteArray() << "not read: No such file or directory";
    }
    void readByIndexRefusals()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, why);
        const QString name = text.isEmpty() ? dir.filePath("none.9809") : write("refused.9809", text);
        XafsSpectrum s;
        QVERIFY(s.readByIndex(write("j.9809", "9809\nOffset\n1 12.5 0 100 50\n")));
        QVERIFY(!s.points.isEmpty());
        TestUtil::MessageCapture log;
        QVERIFY(!s.readByIndex(name));
        // Here why carries its own "not read" wording, joined to the name by a single space.
        QCOMPARE(s.readRefusal, name + ' ' + why);
        QCOMPARE(log.count(s.readRefusal), 1);
        QVERIFY(s.readNote.isEmpty());
        QVERIFY(s.points.isEmpty());
        QVERIFY(s.i0.points.isEmpty());
        // I1 is emptied too, not only the points and I0.
        QVERIFY(s.i1.points.isEmpty());
    }

    // The two-column read comes first, so fileKind 0 afterwards shows that the 9809 read set it;
    // without an Offset line no data line is read, yet the read succeeds with empty points and
    // xMin at the sentinel.
    void withoutOffsetLineReadsEmpty()
    {
        XafsSpectrum s;
        QVERIFY(s.readXafsFile(write("f.dat", "8900 1\n")));
        QVERIFY(s.readXafsFile(write("g.9809", "9809\n1 12.5 0 1000 500\n")));
        QVERIFY(s.points.isEmpty());
        QCOMPARE(s.xMin, 1e300);
        QCOMPARE(s.fileKind, 0);
    }

    // 80 points one unit apart from 8900, with a slope of 0.0001 and a step of 1.0 from 8940 on;
    // the edge midpoint should land near 8939.5, between 8939 and 8940, and the jump dMut near 1.
    void readAndAnalyzeFindsEdge()
    {
        QByteArray text;
        for (int k = 0; k < 80; ++k) {
            const double e = 8900 + k;
            const double mu = 0.1 + 0.0001 * k + (e >= 8940 ? 1.0 : 0.0);
            // Ten significant digits keep each 0.0001 step in the written text.
            text += QByteArray::number(e) + ' ' + QByteArray::number(mu, 'g', 10) + '\n';
        }
        XafsSpectrum s;
        QVERIFY(s.readAndAnalyze(write("edge.dat", text)));
        QVERIFY(std::abs(s.midx - 8939.5) < 2);
        QVERIFY(std::abs(s.dMut - 1.0) < 0.1);
        // The double-normalised series has one value per point read.
        QCOMPARE(s.doubleNormalized.points.size(), 80);
    }

    void writesBlock_data()
    {
        QTest::addColumn<bool>("applyShift");
        QTest::addColumn<bool>("useOffset");
        QTest::addColumn<QString>("rows");
        // pre = -88 + 0.01 E: 1 at 8900, 1.105 at 8910.5; post = 2.
        QTest::newRow("unshifted") << false << false
                                   << "8900\t0.125\t1\t1\t2\n"
                                      "8910.5\t0\t1.25\t1.105\t2\n";
        // applyShift subtracts eShift 1.5 from the written energy only; pre is still evaluated at
        // 8900 and 8910.5.
        QTest::newRow("shifted: only the energy moves") << true << false
                                                        << "8898.5\t0.125\t1\t1\t2\n"
                                                           "8909\t0\t1.25\t1.105\t2\n";
        // With useOffset, offset 10 is subtracted from the energy and the lines are evaluated at
        // the moved energy: -88 + 0.01 * 8890 = 0.9.
        QTest::newRow("offset moves energy and lines") << false << true
                                                       << "8890\t0.125\t1\t0.9\t2\n"
                                                          "8900.5\t0\t1.25\t1.005\t2\n";
    }
    void writesBlock()
    {
        QFETCH(bool, applyShift);
        QFETCH(bool, useOffset);
        QFETCH(QString, rows);
        XafsSpectrum s = handMade();
        // The offset is set in every row but used only where useOffset is true.
        s.useOffset = useOffset;
        s.offset = 10;
        QByteArray out;
        s.writeXafsText(&out, applyShift);
        // Seven header lines give the marker, midx, dMut, the four pre and post coefficients, a
        // bare comment and the column names; after them come tab-separated rows of x, the
        // double-normalised value, y, pre and post.
        const QString expected = QString("###Lumetra::XafsSpectrum\n"
                                         "# midx    : 8905.25\n"
                                         "# dMut    : 0.0123\n"
                                         "# pre   vic : -88 0.01 0 0\n"
                                         "# poste vic : 2 0 0 0\n"
                                         "#\n"
                                         "# x  double-normalized-pre-base y pre post\n")
            + rows;
        QCOMPARE(QString::fromUtf8(out), expected);
    }

    void emptySpectrumWritesHeaderOnly()
    {
        QByteArray out;
        XafsSpectrum().writeXafsText(&out, true);
        // An empty spectrum gives just the seven header lines, with midx printed as 0.
        QCOMPARE(out.count('\n'), 7);
        QVERIFY(out.startsWith("###Lumetra::XafsSpectrum\n# midx    : 0\n"));
    }

    void savesBlock()
    {
        const XafsSpectrum s = handMade();
        const QString name = dir.filePath("saved.dat");
        // saveXafsText writes the same block that writeXafsText produces for the same applyShift.
        QVERIFY(s.saveXafsText(name, true));
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
        QByteArray block;
        s.writeXafsText(&block, true);
        QCOMPARE(f.readAll(), block);
    }

    void saveReportsFailure()
    {
        // A target inside folders that do not exist makes the save return false.
        QVERIFY(!handMade().saveXafsText(dir.filePath("no/such/folder/x.dat"), false));
    }
};

QTEST_GUILESS_MAIN(XafsSpectrumFilesTest)
#include "XafsSpectrumFilesTest.moc"
