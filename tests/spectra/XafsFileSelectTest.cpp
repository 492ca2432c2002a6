/*
 * Drives an XafsFileSelect widget through its public members and checks the state and signals that
 * follow. A name reaches the widget through load or through the dialog's fileSelected; either way
 * the widget shows the name, sets chosen and emits newFile. fileNameValid colours the name field,
 * Clear empties it and emits cleared, and the Use box reports its changes through changedUse.
 */
#include "spectra/XafsFileSelect.h"

#include "frame/_FileDialog.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class XafsFileSelectTest : public QObject
{
    Q_OBJECT
private slots:
    void startsEmptyWithUseHidden()
    {
        XafsFileSelect w;
        QCOMPARE(w.objectName(), QString("XafsFileSelect"));
        QVERIFY(w.Selected->text().isEmpty());
        QVERIFY(w.Selected->isReadOnly());
        QCOMPARE(w.Selected->styleSheet(), QString("background-color: rgb(253, 255, 225);"));
        // Use starts checked yet hidden until showUse(true).
        QVERIFY(w.Use->isChecked());
        QVERIFY(w.Use->isHidden());
        QVERIFY(!w.chosen);
        QCOMPARE(w.dialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(w.dialog->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(w.dialog->nameFilters(),
                 (QStringList{"XAFS Data File (*.dat)", "Any Files (* *.*)"}));
    }

    void loadAnnouncesNameAndMovesDialog()
    {
        QTemporaryDir dir;
        // The name runs through sub/.., so sub must exist for the path to resolve. newFile and the
        // text carry the name as given, while the dialog's directory is compared with the
        // canonical folder, since the temporary path may include symlinks.
        const QString name = dir.path() + "/sub/../std.dat";
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        QFile f(dir.filePath("std.dat"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        XafsFileSelect w;
        QSignalSpy spy(&w, &XafsFileSelect::newFile);
        w.load(name);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toString(), name);
        QCOMPARE(w.Selected->text(), name);
        QVERIFY(w.chosen);
        QCOMPARE(w.dialog->directory().absolutePath(), QFileInfo(dir.path()).canonicalFilePath());
    }

    void loadDoesNotCheckTheFile()
    {
        XafsFileSelect w;
        QSignalSpy spy(&w, &XafsFileSelect::newFile);
        // Nothing checks the file: a path in a missing folder is still shown and announced.
        w.load("/no/such/folder/x.dat");
        QCOMPARE(spy.size(), 1);
        QCOMPARE(w.Selected->text(), QString("/no/such/folder/x.dat"));
    }

    void dialogChoiceActsAsLoad()
    {
        XafsFileSelect w;
        QSignalSpy spy(&w, &XafsFileSelect::newFile);
        // Emitting fileSelected stands in for a pick made in the dialog.
        emit w.dialog->fileSelected("/tmp/a.dat");
        QCOMPARE(spy.size(), 1);
        QCOMPARE(w.Selected->text(), QString("/tmp/a.dat"));
        QVERIFY(w.chosen);
    }

    void validity_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("style");
        // Each verdict sets its own background, and neither equals the starting colour.
        QTest::newRow("valid") << true << "background-color: rgb(255, 255, 224);";
        QTest::newRow("invalid") << false << "background-color: rgb(255, 240, 240);";
    }
    void validity()
    {
        QFETCH(bool, valid);
        QFETCH(QString, style);
        XafsFileSelect w;
        w.fileNameValid(valid);
        QCOMPARE(w.Selected->styleSheet(), style);
        w.load("/tmp/b.dat"); // a new name keeps the last verdict's colour
        QCOMPARE(w.Selected->styleSheet(), style);
    }

    void clearKeepsChosenAndColour()
    {
        XafsFileSelect w;
        w.load("/tmp/a.dat");
        w.fileNameValid(false);
        QSignalSpy spy(&w, &XafsFileSelect::cleared);
        // Clearing empties the text only; chosen stays true and the invalid colour stays.
        w.Clear->click();
        QCOMPARE(spy.size(), 1);
        QVERIFY(w.Selected->text().isEmpty());
        QVERIFY(w.chosen);
        QCOMPARE(w.Selected->styleSheet(), QString("background-color: rgb(255, 240, 240);"));
    }

    void useBox()
    {
        XafsFileSelect w;
        QSignalSpy spy(&w, &XafsFileSelect::changedUse);
        w.showUse(true);
        QVERIFY(!w.Use->isHidden());
        // Use starts checked, so this click unchecks it and emits false; setUse(true) then emits
        // true.
        w.Use->click();
        w.setUse(true);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy[0][0].toBool(), false);
        QCOMPARE(spy[1][0].toBool(), true);
        w.setUse(true); // no change, no signal
        QCOMPARE(spy.size(), 2);
        w.showUse(false);
        QVERIFY(w.Use->isHidden());
    }

    void buttonWidths()
    {
        XafsFileSelect w;
        w.setMaxSelectBW(40);
        w.setMaxClearBW(30);
        QCOMPARE(w.Select->maximumWidth(), 40);
        QCOMPARE(w.Clear->maximumWidth(), 30);
    }
};

// A full application main, since the widget and its dialog need a GUI.
QTEST_MAIN(XafsFileSelectTest)
#include "XafsFileSelectTest.moc"
