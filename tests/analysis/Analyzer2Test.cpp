/*
 * Exercises the Analyzer2 panel through its public widgets and accessors. It covers the start
 * values and how the three text fields turn typed text into numbers. It also covers how the
 * error-points mask combines its enabled and checked states and signals changes, and that the
 * buttons only emit requests. Every slot builds its own Analyzer2, so no state carries from one
 * slot to the next, and the last slot checks only that a Japanese translation loads.
 */
#include "analysis/Analyzer2.h"

#include "common/TestUtil.h"

#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

class Analyzer2Test : public QObject
{
    Q_OBJECT
private slots:
    void startState()
    {
        Analyzer2 w;
        QCOMPARE(w.objectName(), QStringLiteral("Analyzer2"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Analyzer2"));
        QCOMPARE(w.darkThreshold(), 20000.0);
        QCOMPARE(w.histogramMax(), 60000.0);
        QCOMPARE(w.histogramBins(), 100);
        QVERIFY(w.UseErrPMask->isChecked());
        QVERIFY(w.useErrPMask());
        QVERIFY(w.ErrPMaskFileName->text().isEmpty());
    }

    void getters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("bins");
        QTest::newRow("integer") << "250" << 250.0 << 250;
        // Fractional text gives 0 bins rather than a truncated 10, while the two double getters
        // read 10.5.
        QTest::newRow("fraction") << "10.5" << 10.5 << 0;
        QTest::newRow("not a number") << "abc" << 0.0 << 0;
        QTest::newRow("empty") << "" << 0.0 << 0;
        // 3e9 is beyond int range, so the bin count falls to 0 though both double getters still
        // read the value.
        QTest::newRow("beyond int") << "3000000000" << 3e9 << 0;
        // Passed on as typed; the dark check guards 0 and negative counts.
        QTest::newRow("negative") << "-4" << -4.0 << -4;
        QTest::newRow("zero") << "0" << 0.0 << 0;
    }
    void getters()
    {
        QFETCH(QString, text);
        QFETCH(double, number);
        QFETCH(int, bins);
        Analyzer2 w;
        w.DarkTh->setText(text);
        w.HistgMax->setText(text);
        w.HistgBins->setText(text);
        QCOMPARE(w.darkThreshold(), number);
        QCOMPARE(w.histogramMax(), number);
        QCOMPARE(w.histogramBins(), bins);
    }

    void errPointsMask()
    {
        Analyzer2 w;
        QSignalSpy toggled(&w, &Analyzer2::useErrPMaskToggled);
        w.setUseErrPMaskEnabled(false);
        QVERIFY(w.UseErrPMask->isChecked());
        // Disabling leaves the box checked, yet useErrPMask() reports false, so the getter needs
        // the box both enabled and checked.
        QVERIFY(!w.useErrPMask());
        w.setUseErrPMaskEnabled(true);
        QVERIFY(w.useErrPMask());

        w.setUseErrPMaskChecked(false);
        // The repeated call changes nothing, so the spy below sees a single emission carrying the
        // new state false.
        w.setUseErrPMaskChecked(false);
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled[0][0].toBool(), false);
        QVERIFY(!w.useErrPMask());

        w.setErrPMaskFileName("/data/err.txt");
        QCOMPARE(w.ErrPMaskFileName->text(), QStringLiteral("/data/err.txt"));
    }

    void buttonsAskTheMainWindow()
    {
        Analyzer2 w;
        QSignalSpy collect(&w, &Analyzer2::startCollectQInfo);
        QSignalSpy dark(&w, &Analyzer2::askedDarkCheck);
        w.CollectQInfo->click();
        w.DarkCheck->click();
        // A second click emits again; nothing suppresses repeated requests.
        w.DarkCheck->click();
        QCOMPARE(collect.size(), 1);
        QCOMPARE(dark.size(), 2);

        TestUtil::MessageCapture capture;
        // A default AnalyzeCond is enough for doCollectQInfo to log its message exactly once.
        w.doCollectQInfo(AnalyzeCond());
        QCOMPARE(capture.count("do collect Q Info"), 1);
    }

    void japaneseTexts()
    {
        QTranslator tr;
        // Loads from the Qt resource system, so this fails unless the Japanese translation is
        // built into the test.
        QVERIFY(tr.load(":Lumetra_ja_JP"));
        QVERIFY(!tr.translate("Analyzer2", "Dark Check").isEmpty());
    }
};

QTEST_MAIN(Analyzer2Test)
#include "Analyzer2Test.moc"
