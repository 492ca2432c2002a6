/*
 * Checks SaveDataFiles, the helpers that name, check and write the files a save produces: derived
 * file names, safe folder names, the image info and text data formats, map TIFFs at analysed or
 * full size, flat and dark frames, spectrum blocks and event texts, and pictures saved into
 * sub-folders. Refusals and write failures must leave no file and report no path. The file name
 * checks share one temporary folder for the whole class; tests that inspect a folder's contents
 * make their own.
 */
#include "analysis/Analyzed2DRes.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "input/TiffData.h"
#include "mainwindow/SaveDataFiles.h"
#include "mainwindow/ScanArea.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using TestUtil::readAll;

class SaveDataFilesTest : public QObject
{
    Q_OBJECT
private:
    // Created once with the test object and removed with it; every name built by at() lies inside
    // it.
    QTemporaryDir tmp;
    QString at(const QString &name) const { return QDir(tmp.path()).filePath(name); }

private slots:
    void initTestCase() { buildColorTables(); }  // the TIFF reader colours its display image

    // Each row pairs a naming helper, chosen by the kind string, with the name it must give: an
    // image name adds .png only when there is no suffix, the colour bar inserts -cBar before the
    // suffix, info swaps the suffix for .info, a tag inserts -3, and the screen and text data
    // names force png and dat.
    void names_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("image without suffix") << "image" << "a" << "a.png";
        QTest::newRow("image jpg") << "image" << "a.jpg" << "a.jpg";
        QTest::newRow("colour bar of a png") << "cbar" << "a" << "a-cBar.png";
        QTest::newRow("colour bar of a jpg") << "cbar" << "a.jpg" << "a-cBar.jpg";
        QTest::newRow("info") << "info" << "a.jpg" << "a.info";
        QTest::newRow("numbered image") << "num" << "a.png" << "a-3.png";
        QTest::newRow("numbered colour bar") << "numcbar" << "a.png" << "a-3-cBar.png";
        QTest::newRow("numbered info") << "numinfo" << "a.png" << "a-3.info";
        QTest::newRow("lcf map") << "lcf" << "m.png" << "m-1-0.png";
        QTest::newRow("screen") << "screen" << "s.jpg" << "s.png";
        QTest::newRow("data text, always dat") << "text" << "m.txt" << "m-0.dat";
        QTest::newRow("data tiff") << "tiff" << "m.tif" << "m-1.tif";
        // The data colour bar puts the index and --cBar before the suffix; with no suffix the
        // result keeps a trailing dot, as this row pins.
        QTest::newRow("data colour bar") << "tiffcbar" << "m.tif" << "m-1--cBar.tif";
        QTest::newRow("data colour bar, no suffix") << "tiffcbar" << "m" << "m-0--cBar.";
    }
    void names()
    {
        QFETCH(QString, kind);
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        const QString f = at(chosen);
        QString got;
        if (kind == "image")
            got = SaveDataFiles::imageName(f);
        else if (kind == "cbar")
            got = SaveDataFiles::cBarName(SaveDataFiles::imageName(f));
        else if (kind == "info")
            got = SaveDataFiles::infoName(SaveDataFiles::imageName(f));
        else if (kind == "num")
            got = SaveDataFiles::imageName(SaveDataFiles::taggedName(f, "3"));
        else if (kind == "numcbar")
            got = SaveDataFiles::cBarName(SaveDataFiles::imageName(SaveDataFiles::taggedName(f, "3")));
        else if (kind == "numinfo")
            got = SaveDataFiles::infoName(SaveDataFiles::imageName(SaveDataFiles::taggedName(f, "3")));
        else if (kind == "lcf")
            got = SaveDataFiles::lcfImageName(f, 1, 0);
        else if (kind == "screen")
            got = SaveDataFiles::screenName(f);
        else if (kind == "text")
            got = SaveDataFiles::dataTextName(f, 0);
        else if (kind == "tiff")
            got = SaveDataFiles::dataTiffName(f, 1);
        else if (kind == "tiffcbar")
            got = SaveDataFiles::dataCBarName(f, chosen.contains('.') ? 1 : 0);
        QCOMPARE(got, at(expected));
    }

    // Names with a slash, a backslash, a colon or two dots in a row are refused; an empty name and
    // a single dot pass.
    void safeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "run-12_b" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("single dot") << "a.b" << true;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("drive colon") << "C:x" << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("dots inside") << "a..b" << false;
    }
    void safeNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(SaveDataFiles::isSafeName(name), safe);
    }

    void imageInfoVerbatim()
    {
        const QString f = at("v.info");
        QVERIFY(SaveDataFiles::writeImageInfo(f, QRectF(1.5, 2, 100, 50.25)));
        // The end corner is origin plus size: 1.5 + 100 gives Xe 101.5 and 2 + 50.25 gives Ye
        // 52.25, each value written after a tab.
        QCOMPARE(readAll(f), QByteArray("###Lumetra::ImgInfo\n"
                                        "VIEWING Xs          : \t1.5\n"
                                        "VIEWING Ys          : \t2\n"
                                        "VIEWING Xe          : \t101.5\n"
                                        "VIEWING Ye          : \t52.25\n"));
        // A folder that does not exist makes the write fail and the call return false.
        QVERIFY(!SaveDataFiles::writeImageInfo(at("no/such/dir/v.info"), QRectF()));
    }

    void mapAsText()
    {
        Analyzed2DRes m("t");
        m.setCond(ScanArea::scanCond(4, 3, 0, 0, QRectF(0, 0, 4, 3)));
        m.setData(1, 2, 0, 0, 7.5);
        const QString f = at("m-0.dat");
        QCOMPARE(SaveDataFiles::saveMapAsText(m, f, true, true, true), f);
        const QByteArray text = readAll(f);
        QVERIFY(text.startsWith("## 240301\n"));
        // Lines are comma separated X Y Val: the pixel set at (1, 2) appears as 1,2,7.5, and unset
        // pixels as 0.
        QVERIFY(text.contains("\n1,2,7.5\n"));
        QVERIFY(text.endsWith("3,2,0\n"));

        QVERIFY(SaveDataFiles::saveMapAsText(m, at("no/such/dir/m.dat"), true, true, true).isEmpty());
        // A block wider than the image: its centre lies outside the map,
        // yet the grid keeps it, the value 0 there.
        Analyzed2DRes wide("w");
        // A half width of 10 makes one block 21 pixels wide centred at x = 10, past the 4-pixel
        // image, and half height 0 gives three rows of one-pixel blocks.
        wide.setCond(ScanArea::scanCond(4, 3, 10, 0, QRectF(0, 0, 4, 3)));
        wide.setData(10, 1, 10, 0, 2.5);
        QCOMPARE(SaveDataFiles::saveMapAsText(wide, at("w.dat"), true, true, true), at("w.dat"));
        const QByteArray w = readAll(at("w.dat"));
        QVERIFY(w.contains("# X-NUM 1\n# Y-NUM 3\n"));
        // X-NUM 1 and Y-NUM 3 count the blocks, and each data line names a block centre, (10, y),
        // whose value is read outside the map.
        QVERIFY(w.endsWith("## End of Header ##\n10,0,0\n10,1,0\n10,2,0\n"));
        // The write, clipped to the image, still filled the pixels the block covers inside it.
        QCOMPARE(wide.valueAt(3, 1), 2.5);
    }

    // An area larger than the image holds more blocks than the map has
    // pixels: the TIFF of the blocks still has one pixel per block.
    void mapTiffOfAnAreaPastTheImage()
    {
        Analyzed2DRes m("t");
        // The area starts at (-2, -1) and spans 10 x 5 one-pixel blocks, so TIFF pixel (2, 1) is
        // image pixel (0, 0).
        m.setCond(ScanArea::scanCond(4, 3, 0, 0, QRectF(-2, -1, 10, 5)));
        m.setData(0, 0, 0, 0, 10);
        m.setData(3, 2, 0, 0, 5);
        QCOMPARE(SaveDataFiles::mapTiffSize(m, true), QSize(10, 5));
        const QString f = at("past.tif");
        // On the 0 to 10 scale, 10 maps to 65535 and 5 to 32767, half of 65535 with its fraction
        // dropped.
        QVERIFY(SaveDataFiles::saveMapAsTiff(m, f, true, 0, 10, true));
        TiffData d;
        QVERIFY(d.openImageFile(f, nullptr, false));
        QCOMPARE(QSize(d.width, d.height), QSize(10, 5));
        QCOMPARE(d.pixelValue(2, 1), 65535.0);  // block (0, 0)
        QCOMPARE(d.pixelValue(5, 3), 32767.0);  // block (3, 2)
        QCOMPARE(d.pixelValue(9, 4), 0.0);      // block (7, 3), outside the map
    }

    void mapAsTiff_data()
    {
        QTest::addColumn<bool>("asAnalyzed");
        QTest::addColumn<QSize>("size");
        // Blocks of half size 2 are 5 x 5 pixels, so 100 x 50 holds 20 x 10 blocks; the full-image
        // form keeps one TIFF pixel per image pixel.
        QTest::newRow("as analysed: one pixel per block") << true << QSize(20, 10);
        QTest::newRow("full image") << false << QSize(100, 50);
    }
    void mapAsTiff()
    {
        QFETCH(bool, asAnalyzed);
        QFETCH(QSize, size);
        Analyzed2DRes m("t");
        m.setCond(ScanArea::scanCond(100, 50, 2, 2, QRectF(0, 0, 100, 50)));
        m.setData(2, 2, 2, 2, 5);      // first block
        m.setData(7, 2, 2, 2, -1);     // second block: below the scale
        m.setData(12, 2, 2, 2, 11);    // third block: above it
        QCOMPARE(SaveDataFiles::mapTiffSize(m, asAnalyzed), size);
        const QString f = at("m-1.tif");
        QVERIFY(SaveDataFiles::saveMapAsTiff(m, f, true, 0, 10, asAnalyzed));
        TiffData d;
        QVERIFY(d.openImageFile(f, nullptr, false));
        QCOMPARE(QSize(d.width, d.height), size);
        // Neighbouring blocks lie one TIFF pixel apart at analysed size and five pixels apart at
        // full size; values clamp to the scale, -1 to 0 and 11 to 65535.
        const int step = asAnalyzed ? 1 : 5;
        QCOMPARE(d.pixelValue(0, 0), 32767.0);
        QCOMPARE(d.pixelValue(step, 0), 0.0);
        QCOMPARE(d.pixelValue(2 * step, 0), 65535.0);
    }

    void mapWithoutValuesWritesNoTiff()
    {
        Analyzed2DRes empty("e");
        QVERIFY(!SaveDataFiles::saveMapAsTiff(empty, at("e.tif"), true, 0, 10, false));
        QVERIFY(!SaveDataFiles::saveMapAsTiff(empty, at("e.tif"), true, 0, 10, true));
        QVERIFY(!QFile::exists(at("e.tif")));
    }

    void flatAndDark()
    {
        QTemporaryDir d;
        // Negative or zero sizes are refused before anything is written, so the folder stays
        // empty.
        QVERIFY(!SaveDataFiles::writeFlatDark(QDir(d.path()), -1, -1));
        QVERIFY(!SaveDataFiles::writeFlatDark(QDir(d.path()), 5, 0));
        QVERIFY(QDir(d.path()).isEmpty());
        QVERIFY(SaveDataFiles::writeFlatDark(QDir(d.path()), 3, 2));
        TiffData flat;
        QVERIFY(flat.openImageFile(QDir(d.path()).filePath("flat.dat"), nullptr, false));
        QCOMPARE(QSize(flat.width, flat.height), QSize(3, 2));
        QCOMPARE(flat.boxSum(1, 1, 1, 1), 6.0);
        TiffData dark;
        QVERIFY(dark.openImageFile(QDir(d.path()).filePath("dark.dat"), nullptr, false));
        QCOMPARE(dark.boxSum(1, 1, 1, 1), 0.0);
    }

    void spectrumBlockVerbatim()
    {
        // The arguments are the I1 and I0 paths, the point, the bin size, the analyse bin size and
        // the spectrum text, in that order.
        const QByteArray b = SaveDataFiles::spectrumBlock("C:/d/i1_001.tif", QString(), 12, -3, 2, 1, 10, 9,
                                                          "8900 0.1\n8910 0.2\n");
        // An empty I0 path is written as --, the bin size fills both the Bin and View Bin lines
        // here, and the spectrum text is copied unchanged before the closing --- line.
        QCOMPARE(b, QByteArray("# I1      : C:/d/i1_001.tif\n"
                               "# I0      : --\n"
                               "# Point x : 12\n"
                               "# Point y : -3\n"
                               "# Bin W   : 2\n"
                               "# Bin H   : 1\n"
                               "# View Bin W      : 2\n"
                               "# View Bin H      : 1\n"
                               "# Analyze Bin W   : 10\n"
                               "# Analyze Bin H   : 9\n"
                               "8900 0.1\n8910 0.2\n"
                               "---\n"));
        // The block is prefixed with SendXafsData and a space, and every newline becomes a |, so
        // it travels as one line.
        QCOMPARE(SaveDataFiles::sendXafsDataEvent("# a : 1\nx y\n---\n"),
                 QStringLiteral("SendXafsData # a : 1|x y|---|"));
        QCOMPARE(SaveDataFiles::eventText("SavedImage", "/d/a.png"), QStringLiteral("SavedImage /d/a.png"));
    }

    void autoSaveNames_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("name");
        // Base and tag are joined by a hyphen only when both are present; an empty one drops out
        // with its hyphen, and a colon or two dots pass through unchanged.
        QTest::newRow("both") << "res2DA" << "t1" << "res2DA-t1";
        QTest::newRow("no tag") << "res2DA" << "" << "res2DA";
        QTest::newRow("no base name") << "" << "t1" << "t1";
        QTest::newRow("neither") << "" << "" << "";
        QTest::newRow("colon in tag") << "res2DA" << "run:3" << "res2DA-run:3";
        QTest::newRow("two dots in base name") << "v1..2" << "" << "v1..2";
    }
    void autoSaveNames()
    {
        QFETCH(QString, base);
        QFETCH(QString, tag);
        QFETCH(QString, name);
        QCOMPARE(SaveDataFiles::autoSaveBaseName(base, tag), name);
        QImage img(2, 2, QImage::Format_Grayscale8);
        img.fill(7);
        QTemporaryDir d;
        // The picture lands as name.png in a sub-folder of the given folder, named by the second
        // argument and created by the call.
        const QString want = QDir(d.path()).filePath("ZanSa/" + name + ".png");
        QCOMPARE(SaveDataFiles::saveAnImg(QDir(d.path()), "ZanSa", base, tag, &img), want);
        QVERIFY(!QImage(want).isNull());
        // Written again into the existing folder, the file is replaced.
        QCOMPARE(SaveDataFiles::saveAnImg(QDir(d.path()), "ZanSa", base, tag, &img), want);
    }

    void autoSaveRefusals()
    {
        QTemporaryDir d;
        const QDir dir(d.path());
        QImage img(2, 2, QImage::Format_Grayscale8);
        img.fill(0);
        // A null image pointer, an image with no pixels and a parent-folder sub-name are all
        // refused with an empty path and no folder made.
        QVERIFY(SaveDataFiles::saveAnImg(dir, "DEdge", "res2DA", "x", nullptr).isEmpty());
        QImage none;
        QVERIFY(SaveDataFiles::saveAnImg(dir, "DEdge", "res2DA", "x", &none).isEmpty());
        QVERIFY(SaveDataFiles::saveAnImg(dir, "..", "res2DA", "", &img).isEmpty());
        QVERIFY(dir.isEmpty());
    }

    // A picture that cannot be written is not reported as written, and the
    // log names the file.
    void autoSaveWriteFailure()
    {
        QTemporaryDir d;
        const QDir dir(d.path());
        QImage img(2, 2, QImage::Format_Grayscale8);
        img.fill(0);
        // A name holding a slash points into a folder that is not there; the write fails, and the
        // expected qDebug line names the full path.
        const QString missing = dir.absoluteFilePath("DEdge/no-such-folder/x.png");
        QTest::ignoreMessage(QtDebugMsg, qPrintable("Can't write " + missing));
        QVERIFY(SaveDataFiles::saveAnImg(dir, "DEdge", "no-such-folder/x", "", &img).isEmpty());
        QVERIFY(!QFileInfo::exists(missing));

        // A disk that fills up: the earlier scan's picture stays as it was.
        QVERIFY(dir.mkdir("ZanSa"));
        const QString earlier = dir.absoluteFilePath("ZanSa/r.png");
        QVERIFY(TestUtil::writeTextFile(earlier, "earlier picture"));
        QString unwritten;
        {
            // Inside this scope the file size limit is 6, too small for the picture, so the write
            // fails.
            TestUtil::FileSizeLimit full(6);
            QVERIFY(full.active());
            QTest::ignoreMessage(QtDebugMsg, qPrintable("Can't write " + earlier));
            QVERIFY(SaveDataFiles::saveAnImg(dir, "ZanSa", "r", "", &img, &unwritten).isEmpty());
        }
        QCOMPARE(unwritten, earlier);
        QCOMPARE(TestUtil::readAll(earlier), QByteArray("earlier picture"));
        // The folder holds only r.png, hidden files counted, so no partly written file is left
        // beside it.
        QCOMPARE(QDir(dir.filePath("ZanSa")).entryList(QDir::Files | QDir::Hidden), QStringList{"r.png"});
    }
};

QTEST_GUILESS_MAIN(SaveDataFilesTest)
#include "SaveDataFilesTest.moc"
