/*
 * Checks that filter rules on the logging categories decide whether TiffData's debug lines are
 * heard when it fails to open a missing file. Each data row sets its rules, routes messages to
 * keep, opens a path in an empty temporary directory and then searches what was kept. The message
 * handler and the rules are shared by the whole process, so cleanup resets both and empties heard
 * after every row.
 */
#include "input/TiffData.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

namespace {

// keep fills this list and the test reads it; it lives at namespace scope because a message
// handler is a bare function with no room for context.
QStringList heard;

void keep(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Only debug messages are kept, so each row's ".debug=" rules alone decide the outcome.
    if (type == QtDebugMsg)
        heard << QStringLiteral("%1: %2").arg(QLatin1String(context.category), text);
}

} // namespace

// The debug lines of one part of the program can be silenced or kept on
// their own, by the category of the room that writes them.
class LoggingTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        qInstallMessageHandler(nullptr);
        QLoggingCategory::setFilterRules(QString());
        heard.clear();
    }

    void rulesSelectARoom_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("said");
        QTest::newRow("default") << QString() << true;
        QTest::newRow("images off") << "lumetra.input.debug=false" << false;
        QTest::newRow("all off") << "lumetra.*.debug=false" << false;
        QTest::newRow("all off but images") << "lumetra.*.debug=false\nlumetra.input.debug=true" << true;
        QTest::newRow("another room off") << "lumetra.automation.debug=false" << true;
    }

    void rulesSelectARoom()
    {
        QFETCH(QString, rules);
        QFETCH(bool, said);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QLoggingCategory::setFilterRules(rules);
        qInstallMessageHandler(keep);
        TiffData image;
        QVERIFY(!image.openImageFile(tmp.filePath(QStringLiteral("missing.tif")), nullptr));
        qInstallMessageHandler(nullptr);
        QCOMPARE(!heard.filter(QStringLiteral("lumetra.input: ")).isEmpty(), said);
        QVERIFY(heard.filter(QRegularExpression(QStringLiteral("^(?!lumetra\\.)"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(LoggingTest)
#include "LoggingTest.moc"
