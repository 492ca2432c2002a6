/*
 * Checks the free conversions from a command parameter's text to an integer, a real, a flag and
 * back to integer text, and how reals are written. conversions_data gives, for each text, what
 * cmdInt, cmdReal, cmdFlag and cmdIntText must return, and conversions compares all four. The rows
 * show that the text must be wholly a decimal number in the C locale or the result is zero. Reals
 * are written with six significant digits, and the last slot shows the default locale affects
 * neither reading nor writing.
 */
#include "automation/CmdParams.h"

#include <QtTest>

class CmdParamsTest : public QObject
{
    Q_OBJECT
private slots:
    void conversions_data();
    void conversions();
    void realsAreWrittenWithSixDigits_data();
    void realsAreWrittenWithSixDigits();
    void realsIgnoreTheUsersLocale();
};

// One row per parameter text: what each conversion of it gives.
void CmdParamsTest::conversions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("integer");
    QTest::addColumn<double>("real");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("intText");

    // A null text and an empty text both give zero and false. cmdIntText writes the integer back,
    // so every failed read yields "0".
    QTest::newRow("missing parameter") << QString() << 0 << 0.0 << false << "0";
    QTest::newRow("empty text") << "" << 0 << 0.0 << false << "0";
    QTest::newRow("one") << "1" << 1 << 1.0 << true << "1";
    QTest::newRow("plus one") << "+1" << 1 << 1.0 << true << "1";
    QTest::newRow("zero") << "0" << 0 << 0.0 << false << "0";
    QTest::newRow("two is no flag") << "2" << 2 << 2.0 << false << "2";
    QTest::newRow("true is no flag") << "true" << 0 << 0.0 << false << "0";
    QTest::newRow("yes is no flag") << "yes" << 0 << 0.0 << false << "0";
    // cmdInt accepts only whole decimal integers, so "1.0" gives 0 although cmdReal reads 1.0. A
    // text is a true flag only when its integer is 1: "+1" counts, "2" does not.
    QTest::newRow("1.0 is a real, not an integer") << "1.0" << 0 << 1.0 << false << "0";
    QTest::newRow("12.7 writes back 0") << "12.7" << 0 << 12.7 << false << "0";
    QTest::newRow("negative") << "-42" << -42 << -42.0 << false << "-42";
    QTest::newRow("largest int") << "2147483647" << 2147483647 << 2147483647.0 << false << "2147483647";
    QTest::newRow("smallest int") << "-2147483648" << int(-2147483647 - 1) << -2147483648.0 << false
                                  << "-2147483648";
    // Past the 32-bit int range cmdInt gives 0 rather than wrapping; 4294967297 is 2^32 + 1.
    QTest::newRow("just above 32 bits") << "2147483648" << 0 << 2147483648.0 << false << "0";
    QTest::newRow("2^32 + 1 does not wrap to 1") << "4294967297" << 0 << 4294967297.0 << false << "0";
    QTest::newRow("hex is not decimal") << "0x10" << 0 << 0.0 << false << "0";
    QTest::newRow("leading zeros") << "007" << 7 << 7.0 << false << "7";
    QTest::newRow("exponent") << "8.979e3" << 0 << 8979.0 << false << "0";
    QTest::newRow("no leading digit") << ".5" << 0 << 0.5 << false << "0";
    QTest::newRow("decimal comma is not C locale") << "1,5" << 0 << 0.0 << false << "0";
    QTest::newRow("trailing letters") << "12abc" << 0 << 0.0 << false << "0";
    // inf, nan and an overflowing exponent all read as 0.0.
    QTest::newRow("infinity") << "inf" << 0 << 0.0 << false << "0";
    QTest::newRow("not a number") << "nan" << 0 << 0.0 << false << "0";
    QTest::newRow("overflowing real") << "1e999" << 0 << 0.0 << false << "0";
}

void CmdParamsTest::conversions()
{
    QFETCH(QString, text);
    QFETCH(int, integer);
    QFETCH(double, real);
    QFETCH(bool, flag);
    QFETCH(QString, intText);

    QCOMPARE(cmdInt(text), integer);
    QCOMPARE(cmdReal(text), real);
    QCOMPARE(cmdFlag(text), flag);
    QCOMPARE(cmdIntText(text), intText);
}

void CmdParamsTest::realsAreWrittenWithSixDigits_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("integral") << 8979.0 << "8979";
    // Values are written in %g style with six significant digits: 8979.123456 becomes 8979.12, and
    // 1234567 needs seven digits, so it turns to exponent form.
    QTest::newRow("rounded to six digits") << 8979.123456 << "8979.12";
    QTest::newRow("small") << 0.000123456789 << "0.000123457";
    QTest::newRow("large switches to exponent") << 1234567.0 << "1.23457e+06";
    QTest::newRow("negative") << -0.5 << "-0.5";
    QTest::newRow("zero") << 0.0 << "0";
}

void CmdParamsTest::realsAreWrittenWithSixDigits()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(cmdRealText(value), text);
}

// A German desktop must not turn "8979.5" into 0 or write "8979,5".
void CmdParamsTest::realsIgnoreTheUsersLocale()
{
    // The old default is restored before any QCOMPARE, since a failing one returns early and would
    // leave German set for later slots.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const double v = cmdReal(QStringLiteral("8979.5"));
    const QString t = cmdRealText(8979.5);
    QLocale::setDefault(before);
    QCOMPARE(v, 8979.5);
    QCOMPARE(t, QStringLiteral("8979.5"));
}

QTEST_GUILESS_MAIN(CmdParamsTest)
#include "CmdParamsTest.moc"
