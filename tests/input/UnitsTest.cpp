/*
 * Checks Units against fixed energy-angle pairs at a tolerance of 1e-12, including the -1 returned
 * when no angle exists, and the crystal spacing D with its setter.
 */
#include "input/Units.h"

#include "common/TestUtil.h"

#include <QtTest>

class UnitsTest : public QObject
{
    Q_OBJECT
private slots:
    void energyToAngle_data()
    {
        QTest::addColumn<double>("eV");
        QTest::addColumn<double>("deg");
        QTest::newRow("8 keV") << 8000.0 << 14.308084449070329;
        QTest::newRow("Cu K") << 8979.0 << 12.720192189105095;
        // The default D's limit, hc/2D, is about 1977.0859 eV, so 1977.1 eV lies just above it and
        // 1977 eV just below.
        QTest::newRow("near back-reflection") << 1977.1 << 89.78368096715405;
        QTest::newRow("below hc/2D") << 1977.0 << -1.0;
        QTest::newRow("zero") << 0.0 << -1.0;
    }
    void energyToAngle()
    {
        QFETCH(double, eV);
        QFETCH(double, deg);
        Units u;
        // On failure, the message shows the computed angle to 17 significant digits.
        QVERIFY2(TestUtil::near(u.energyToAngle(eV), deg, 1e-12),
                 qPrintable(QString::number(u.energyToAngle(eV), 'g', 17)));
    }

    void angleToEnergy_data()
    {
        QTest::addColumn<double>("deg");
        QTest::addColumn<double>("eV");
        QTest::newRow("14.3") << 14.3 << 8004.428387160135;
        QTest::newRow("45") << 45.0 << 2796.0217065234324;
        QTest::newRow("90 is hc/2D") << 90.0 << 1977.08590898312;
    }
    void angleToEnergy()
    {
        QFETCH(double, deg);
        QFETCH(double, eV);
        Units u;
        QVERIFY(TestUtil::near(u.angleToEnergy(deg), eV, 1e-12));
    }

    void roundTripAndSpacing()
    {
        Units u;
        QCOMPARE(u.D, 3.13553);
        // Converting back must return the starting energy.
        QVERIFY(TestUtil::near(u.angleToEnergy(u.energyToAngle(9000.0)), 9000.0, 1e-12));
        u.setD(1.92015);  // Si(220)
        QCOMPARE(u.D, 1.92015);
        QVERIFY(u.energyToAngle(3000.0) < 0.0);  // hc/2D is about 3228 eV
        QVERIFY(u.energyToAngle(3300.0) > 0.0);
    }
};

QTEST_GUILESS_MAIN(UnitsTest)
#include "UnitsTest.moc"
