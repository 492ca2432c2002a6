/*
 * Checks two things: how ResultReadout::text renders one value for each Edition, and the one-line
 * debug text an AnalyzeCond gives after init.
 */
#include "analysis/AnalyzeCond.h"
#include "earlier/ResultReadout.h"

#include <QtTest>

class ResultReadoutTest : public QObject
{
    Q_OBJECT
private slots:
    void format_data();
    void format();
    void scanConditionText();
};

void ResultReadoutTest::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("main");
    // The rows expect the earlier edition to keep four significant digits with thousands grouping,
    // switching to an exponent past four integer digits (30000 to 3e+04), and the main edition to
    // give four fixed decimals with grouping (0.000123 to 0.0001).
    QTest::newRow("small") << 0.000123 << "0.000123" << "0.0001";
    QTest::newRow("edge energy") << 8984.36029 << "8,984" << "8,984.3603";
    QTest::newRow("whole") << 8200.0 << "8,200" << "8,200.0000";
    QTest::newRow("five digits") << 30000.0 << "3e+04" << "30,000.0000";
    QTest::newRow("negative") << -1234.4 << "-1,234" << "-1,234.4000";
    QTest::newRow("zero") << 0.0 << "0" << "0.0000";
}

void ResultReadoutTest::format()
{
    QFETCH(double, value);
    QFETCH(QString, earlier);
    QFETCH(QString, main);
    QCOMPARE(ResultReadout::text(value, Edition::Earlier), earlier);
    QCOMPARE(ResultReadout::text(value, Edition::Main), main);
}

void ResultReadoutTest::scanConditionText()
{
    AnalyzeCond ac;
    ac.init(2048, 2048, 2, 2, QRectF(0, 0, 2048, 2048), 5, 5);
    QCOMPARE(ac.toDebugText(), QStringLiteral("Area(2048,2048), Bin(2,2), x(0,2048,5), y(0,2048,5), idx(2,2)"));
}

QTEST_GUILESS_MAIN(ResultReadoutTest)
#include "ResultReadoutTest.moc"
