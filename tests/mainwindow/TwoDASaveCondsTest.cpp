#include "mainwindow/TwoDASaveConds.h"

#include "frame/_FileDialog.h"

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
        emit c.folderDialog->fileSelected("/data/other");
        QCOMPARE(c.BaseFolder->text(), QStringLiteral("/data/other"));
    }

    void naming_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("name");
        QTest::newRow("defaults") << "res2DA" << "" << "res2DA";
        QTest::newRow("with tag") << "res2DA" << "Fe01" << "res2DA-Fe01";
        QTest::newRow("tag alone") << "" << "Fe01" << "Fe01";
        QTest::newRow("both empty") << "" << "" << "";
        QTest::newRow("separator in tag") << "res2DA" << "a/b" << "res2DA-a_b";
        QTest::newRow("backslash in tag") << "res2DA" << "a\\b" << "res2DA-a_b";
        QTest::newRow("drive in tag") << "res2DA" << "C:x" << "res2DA-C_x";
        QTest::newRow("parent in tag") << "res2DA" << "../../etc" << "res2DA-____etc";
        QTest::newRow("three dots") << "res2DA" << "a...b" << "res2DA-a_.b";
        QTest::newRow("one dot kept") << "res.2DA" << "v1.2" << "res.2DA-v1.2";
        QTest::newRow("base name too") << "../x" << "" << "__x";
    }

    void naming()
    {
        QFETCH(QString, base);
        QFETCH(QString, tag);
        QFETCH(QString, name);
        QCOMPARE(TwoDASaveConds::imageBaseName(base, tag), name);
        QVERIFY(!TwoDASaveConds::imageBaseName(base, tag).contains(".."));
    }

    // A tag from a command never names a folder outside the chosen one.
    void tagStaysInsideFolder_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << "run-3" << "run-3";
        QTest::newRow("parent") << ".." << "_";
        QTest::newRow("absolute") << "/tmp/x" << "_tmp_x";
        QTest::newRow("windows") << "C:\\temp" << "C__temp";
    }

    void tagStaysInsideFolder()
    {
        QFETCH(QString, tag);
        QFETCH(QString, stored);
        TwoDASaveConds c;
        c.setAdditionalTag(tag);
        QCOMPARE(c.AdditionalTag->text(), stored);

        QTemporaryDir dir;
        const QString path = c.imageFilePath(QDir(dir.path()), "ZanSa");
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(dir.path()).absoluteFilePath("ZanSa"));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("res2DA-%1.png").arg(stored));
    }

    void pathOfEmptyNames()
    {
        TwoDASaveConds c;
        c.setBaseName("");
        QTemporaryDir dir;
        QCOMPARE(c.imageFilePath(QDir(dir.path()), "LCF0-1"), QDir(dir.path()).absoluteFilePath("LCF0-1/.png"));
        // A tag typed into the field is held to the same rule.
        c.AdditionalTag->setText("../up");
        QCOMPARE(c.imageFilePath(QDir(dir.path()), "DEdge"), QDir(dir.path()).absoluteFilePath("DEdge/__up.png"));
    }
};

QTEST_MAIN(TwoDASaveCondsTest)
#include "TwoDASaveCondsTest.moc"
