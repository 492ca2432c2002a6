/*
 * Checks the TwoDASaveConds form: its default field values and folder dialog, its setter slots,
 * and the dialog's fileSelected signal filling BaseFolder. Tags set through setAdditionalTag are
 * cleaned the same way safeNamePart cleans them. Each cleaned tag is passed to
 * SaveDataFiles::saveAnImg to see where the picture lands. Names typed straight into the fields
 * skip the cleaning and are saved as given.
 */
#include "mainwindow/TwoDASaveConds.h"

#include "frame/_FileDialog.h"
#include "mainwindow/SaveDataFiles.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

class TwoDASaveCondsTest : public QObject
{
    Q_OBJECT
private slots:
    void form()
    {
        TwoDASaveConds c;
        QCOMPARE(c.windowTitle(), QStringLiteral("Frame"));
        QVERIFY(!c.AutoSaveAfterAnalysis->isChecked());
        QCOMPARE(c.BaseFolder->text(), QStringLiteral("/"));
        QCOMPARE(c.BaseName->text(), QStringLiteral("res2DA"));
        QCOMPARE(c.AdditionalTag->text(), QString());
        QCOMPARE(c.folderDialog->fileMode(), QFileDialog::Directory);
        QCOMPARE(c.folderDialog->nameFilters(), QStringList{"Any Files (* *.*)"});
    }

    void slotsSetFields()
    {
        TwoDASaveConds c;
        c.setAutoSaveAfterAnalysis(true);
        c.setBaseFolder("/data/run7");
        c.setBaseName("scan");
        c.setAdditionalTag("t1");
        QVERIFY(c.AutoSaveAfterAnalysis->isChecked());
        QCOMPARE(c.BaseFolder->text(), QStringLiteral("/data/run7"));
        QCOMPARE(c.BaseName->text(), QStringLiteral("scan"));
        QCOMPARE(c.AdditionalTag->text(), QStringLiteral("t1"));
        // Emitting fileSelected as the dialog would copies the chosen path into BaseFolder.
        emit c.folderDialog->fileSelected("/data/other");
        QCOMPARE(c.BaseFolder->text(), QStringLiteral("/data/other"));
    }

    // What the analysis command's tag becomes before it is stored.
    void commandTagCleaning_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("stored");
        // Slashes, backslashes and colons each become _, each pair of dots becomes one _, and a
        // single dot stays. So a...b gives a_.b and ../../etc gives ____etc.
        QTest::newRow("plain") << "run-3" << "run-3";
        QTest::newRow("one dot kept") << "v1.2" << "v1.2";
        QTest::newRow("separator") << "a/b" << "a_b";
        QTest::newRow("backslash") << "a\\b" << "a_b";
        QTest::newRow("drive") << "C:x" << "C_x";
        QTest::newRow("parent") << ".." << "_";
        QTest::newRow("parents") << "../../etc" << "____etc";
        QTest::newRow("three dots") << "a...b" << "a_.b";
        QTest::newRow("absolute") << "/tmp/x" << "_tmp_x";
        QTest::newRow("windows") << "C:\\temp" << "C__temp";
    }

    // The picture of a command's tag lands inside the map's folder.
    void commandTagCleaning()
    {
        QFETCH(QString, tag);
        QFETCH(QString, stored);
        TwoDASaveConds c;
        c.setAdditionalTag(tag);
        QCOMPARE(c.AdditionalTag->text(), stored);
        QCOMPARE(TwoDASaveConds::safeNamePart(tag), stored);

        QTemporaryDir dir;
        QImage img(2, 2, QImage::Format_Grayscale8);
        img.fill(3);
        const QString path
            = SaveDataFiles::saveAnImg(QDir(dir.path()), "ZanSa", c.BaseName->text(), c.AdditionalTag->text(), &img);
        // The picture is named from the sub-folder, the base name, a dash and the cleaned tag, and
        // for every row it stays inside ZanSa.
        QCOMPARE(path, QDir(dir.path()).absoluteFilePath("ZanSa/res2DA-" + stored + ".png"));
        QVERIFY(QFileInfo::exists(path));
    }

    // Names typed into the fields are the names of the pictures.
    void typedNamesUsedAsGiven_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("file");
        // Text typed straight into the fields bypasses setAdditionalTag, so colons and double dots
        // reach the file name unchanged. An empty base name and tag still give .png.
        QTest::newRow("empty names") << "" << "" << "LCF0-1/.png";
        QTest::newRow("colon in tag") << "res2DA" << "run:3" << "LCF0-1/res2DA-run:3.png";
        QTest::newRow("two dots in base name") << "v1..2" << "" << "LCF0-1/v1..2.png";
        QTest::newRow("tag into a sub-folder") << "" << "../up" << "up.png";
    }

    void typedNamesUsedAsGiven()
    {
        QFETCH(QString, base);
        QFETCH(QString, tag);
        QFETCH(QString, file);
        TwoDASaveConds c;
        c.BaseName->setText(base);
        c.AdditionalTag->setText(tag);
        QTemporaryDir dir;
        QImage img(2, 2, QImage::Format_Grayscale8);
        img.fill(5);
        const QString path
            = SaveDataFiles::saveAnImg(QDir(dir.path()), "LCF0-1", c.BaseName->text(), c.AdditionalTag->text(), &img);
        const QString want = QDir(dir.path()).absoluteFilePath(file);
        // The picture must be readable at the expected place, not just named there.
        QVERIFY(!QImage(want).isNull());
        // Canonical paths resolve any .. in a tag, so the comparison is by where the file really
        // is: ../up ends up beside the sub-folder as up.png.
        QCOMPARE(QFileInfo(path).canonicalFilePath(), QFileInfo(want).canonicalFilePath());
    }
};

QTEST_MAIN(TwoDASaveCondsTest)
#include "TwoDASaveCondsTest.moc"
