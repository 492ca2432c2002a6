#include "automation/BatchCtrl.h"

#include "frame/Globals.h"

#include <QSignalSpy>
#include <QtTest>

// Lines typed into the batch window's editor run as the lines it shows.
class BatchEditorTypingTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initGlobalDefaults(); }

    // The editor shows a line break wherever one is typed; with Shift held,
    // it would otherwise put a line separator there, which keeps the two
    // lines one command (as a separator read from a file or pasted does):
    // the second would never run, and nothing would say so.
    void typedLineBreaksEndLines_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
        QTest::newRow("Shift+Enter of the keypad") << int(Qt::Key_Enter) << int(Qt::ShiftModifier | Qt::KeypadModifier);
    }
    void typedLineBreaksEndLines()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        BatchCtrl w;
        QSignalSpy spy(&w, &BatchCtrl::doDispatchCmds);
        QTest::keyClicks(w.BatchCmds, QStringLiteral("set_view_w 2"));
        QTest::keyClick(w.BatchCmds, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTest::keyClicks(w.BatchCmds, QStringLiteral("set_view_h 3"));
        QCOMPARE(w.BatchCmds->document()->blockCount(), 2);
        w.Exec->click();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toStringList(), (QStringList{"set_view_w 2", "set_view_h 3", ":end"}));
    }
};

QTEST_MAIN(BatchEditorTypingTest)
#include "BatchEditorTypingTest.moc"
