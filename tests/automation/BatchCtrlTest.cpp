#include "automation/BatchCtrl.h"

#include "automation/BatchDispatcher.h"
#include "common/TestUtil.h"
#include "frame/Globals.h"
#include "frame/_FileDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>

class BatchCtrlTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initGlobalDefaults();
        QVERIFY(dir.isValid());
        BatchRoot = dir.path();
    }

    void formAndDialogs()
    {
        BatchCtrl w;
        QCOMPARE(w.objectName(), QStringLiteral("BatchCtrl"));
        QCOMPARE(w.windowTitle(), QStringLiteral("BatchCtrl"));
        QCOMPARE(w.tabWidget->currentIndex(), 0);
        QCOMPARE(w.tabWidget->tabText(0), QStringLiteral("Batch Cmds"));
        QCOMPARE(w.tabWidget->tabText(1), QStringLiteral("Progress Log"));
        QCOMPARE(w.Exec->text(), QStringLiteral("Exec."));
        QVERIFY(w.dispatcher == nullptr);
        const QStringList filters{"Batch File (*.bat)", "Any Files (* *.*)"};
        for (_FileDialog *d : {w.saveDialog.get(), w.loadDialog.get()}) {
            QCOMPARE(d->fileMode(), QFileDialog::AnyFile);
            QCOMPARE(d->nameFilters(), filters);
            QCOMPARE(d->directory().absolutePath(), QDir(dir.path()).absolutePath());
        }
        QCOMPARE(w.saveDialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(w.loadDialog->acceptMode(), QFileDialog::AcceptOpen);
    }

    void execSplitsTheEditorText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("trailing line break") << "a\nb\n" << QStringList{"a", "b", "", ":end"};
        QTest::newRow("empty editor") << "" << QStringList{"", ":end"};
        QTest::newRow("empty lines kept") << "a\n\n b" << QStringList{"a", "", " b", ":end"};
        // The editor shows a line separator as a break within its line; the
        // line runs as one.
        const QString ls(QChar(0x2028));
        QTest::newRow("line separator stays in its line")
            << "save_image \"/t/inj" + ls + "quit" + ls + ".png\"\nb"
            << QStringList{"save_image \"/t/inj" + ls + "quit" + ls + ".png\"", "b", ":end"};
        QTest::newRow("no-break space a blank") << QString("a") + QChar(0xa0) + "b" << QStringList{"a b", ":end"};
    }
    void execSplitsTheEditorText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        BatchCtrl w;
        QSignalSpy spy(&w, &BatchCtrl::doDispatchCmds);
        w.BatchCmds->setPlainText(text);
        w.Exec->click();
        w.execBatchSlot();
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy[0][0].toStringList(), lines);
        QCOMPARE(spy[1][0].toStringList(), lines);
        QCOMPARE(w.lastLines, lines);
    }

    void dispatchCmdsPassesLinesUnchanged()
    {
        BatchCtrl w;
        QSignalSpy spy(&w, &BatchCtrl::doDispatchCmds);
        w.dispatchCmds({"load_I1_files a", ":end"});
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toStringList(), (QStringList{"load_I1_files a", ":end"}));
    }

    void loadAndSaveRoundTrip()
    {
        const QString in = dir.filePath("in.bat");
        QVERIFY(TestUtil::writeTextFile(in, "seek_image 1\r\n\r\n:echo \xe6\x97\xa5\n:end"));
        BatchCtrl w;
        w.BatchCmds->setPlainText("old");
        w.load(in);
        // The last line gets its line break although the file has none.
        QCOMPARE(w.BatchCmds->toPlainText(), QStringLiteral("seek_image 1\n\n:echo \u65e5\n:end\n"));

        const QString out = dir.filePath("out.bat");
        w.save(out);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("seek_image 1\n\n:echo \xe6\x97\xa5\n:end\n"));
        f.close();

        BatchCtrl w2;
        w2.setBatchFile(out);
        QCOMPARE(w2.BatchCmds->toPlainText(), w.BatchCmds->toPlainText());
    }

    // A line of a batch file runs as one line, or the file is not read into
    // the editor: a character there that would start a new line of the
    // editor is said, with the line it stands in. "\r\n" ends a line, a
    // line separator stays within it, also through a save.
    void batchFileLinesStayWhole_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("lines"); // handed over by Exec.
        QTest::addColumn<QString>("why");       // the refusal; empty: read
        const QString ls(QChar(0x2028));
        QTest::newRow("line separators in a name")
            << QByteArray("save_image \"/t/inj\xe2\x80\xa8quit\xe2\x80\xa8.png\"\n")
            << QStringList{"save_image \"/t/inj" + ls + "quit" + ls + ".png\"", "", ":end"} << QString();
        QTest::newRow("CR LF line ends") << QByteArray("seek_image 1\r\nseek_image 2\r\n")
                                         << QStringList{"seek_image 1", "seek_image 2", "", ":end"} << QString();
        QTest::newRow("carriage return within a line")
            << QByteArray("seek_image 1\nsave_image \"/t/a\rquit\".png\r\n") << QStringList{"keep", ":end"}
            << "line 2 holds \\r, which would split it in two";
        QTest::newRow("carriage return before a carriage return and line feed")
            << QByteArray("seek_image 1\r\r\n") << QStringList{"keep", ":end"}
            << "line 1 holds \\r, which would split it in two";
        QTest::newRow("paragraph separator")
            << QByteArray("save_image /t/inj\xe2\x80\xa9quit\n") << QStringList{"keep", ":end"}
            << "line 1 holds \\u2029, which would split it in two";
        QTest::newRow("frame mark") << QByteArray("\n\n:echo a\xef\xb7\x91quit") << QStringList{"keep", ":end"}
                                    << "line 3 holds \\ufdd1, which would split it in two";
    }
    void batchFileLinesStayWhole()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, lines);
        QFETCH(QString, why);
        const QString path = dir.filePath("whole.bat");
        QVERIFY(TestUtil::writeTextFile(path, file));
        BatchCtrl w;
        QSignalSpy spy(&w, &BatchCtrl::doDispatchCmds);
        w.BatchCmds->setPlainText("keep");
        w.load(path);
        w.Exec->click();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toStringList(), lines);
        QCOMPARE(w.BatchLogs->toPlainText(),
                 why.isEmpty() ? QString() : QStringLiteral("%1 not loaded: %2\n").arg(path, why));
        if (!why.isEmpty())
            return;
        // Saved as it was read, line ends made "\n".
        w.save(path);
        QByteArray saved = file;
        QCOMPARE(TestUtil::readAll(path), saved.replace("\r\n", "\n"));
    }

    // A file larger, longer or wider than any batch is not read into the
    // editor: the editor keeps its text and the log says why. A device
    // reports no size and is read up to the bound only.
    void oversizedBatchFilesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("pattern"); // repeated up to the size
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("why");
        const QByteArray comment = QByteArray("#").leftJustified(63, ' ') + '\n';
        const QString tooLarge = QStringLiteral("larger than 16777216 bytes");
        QTest::newRow("one byte over the bound")
            << "big.bat" << comment << BatchCtrl::maxBatchFileBytes + 1 << tooLarge;
        QTest::newRow("50 MB") << "huge.bat" << comment << qint64(50) * 1000 * 1000 << tooLarge;
        QTest::newRow("endless device") << "/dev/zero" << QByteArray() << qint64(-1) << "not a regular file";
        QTest::newRow("fifo without a writer") << "fifo" << QByteArray() << qint64(-2) << "not a regular file";
        QTest::newRow("a million and one lines") << "lines.bat" << QByteArray("\n") << qint64(1000001)
                                                 << "more than 1000000 lines";
        QTest::newRow("a million and one paragraph separators")
            << "separators.bat" << QByteArray("\xe2\x80\xa9") << qint64(3000003) << "more than 1000000 lines";
        QTest::newRow("a line longer than the interpreter runs")
            << "wide.bat" << QByteArray("a") << BatchCtrl::maxBatchLineChars + 1
            << "a line longer than 1048576 characters";
    }
    void oversizedBatchFilesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, pattern);
        QFETCH(qint64, size);
        QFETCH(QString, why);
        if (size == -2) {
            name = dir.filePath(name);
            QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
        } else if (size >= 0) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray chunk = pattern.repeated((1 << 20) / pattern.size());
            for (qint64 left = size; left > 0; left -= chunk.size())
                QVERIFY(f.write(chunk.constData(), std::min<qint64>(left, chunk.size())) > 0);
            f.close();
            name = f.fileName();
        }
        BatchCtrl w;
        w.BatchCmds->setPlainText("keep");
        w.load(name);
        QCOMPARE(w.BatchCmds->toPlainText(), QStringLiteral("keep"));
        QCOMPARE(w.BatchLogs->toPlainText(), QStringLiteral("%1 not loaded: %2\n").arg(name, why));
        if (size >= 0 || size == -2)
            QFile::remove(name);
    }

    void unopenableFilesChangeNothing()
    {
        BatchCtrl w;
        w.BatchCmds->setPlainText("keep");
        w.load(dir.filePath("missing.bat"));
        QCOMPARE(w.BatchCmds->toPlainText(), QStringLiteral("keep"));
        QCOMPARE(w.BatchLogs->toPlainText(), dir.filePath("missing.bat") + " not loaded: No such file or directory\n");
        w.BatchLogs->clear();
        w.save(dir.filePath("no/such/folder/x.bat"));
        QVERIFY(!QFile::exists(dir.filePath("no/such/folder/x.bat")));
        QCOMPARE(w.BatchLogs->toPlainText(),
                 "Can't write " + dir.filePath("no/such/folder/x.bat") + ": " + qt_error_string(ENOENT) + "\n");
    }

    // A disk that fills up during the save leaves the earlier batch file
    // byte for byte, and the log says so, with the system's reason.
    void failedSaveKeepsTheOldFile()
    {
        const QString path = dir.filePath("full.bat");
        QVERIFY(TestUtil::writeTextFile(path, "seek_image 1\n"));
        BatchCtrl w;
        w.BatchCmds->setPlainText("seek_image 2\nseek_image 3\n:end\n");
        {
            TestUtil::FileSizeLimit full(4);
            QVERIFY(full.active());
            w.save(path);
        }
        QCOMPARE(TestUtil::readAll(path), QByteArray("seek_image 1\n"));
        QCOMPARE(w.BatchLogs->toPlainText(), "Can't write " + path + ": " + qt_error_string(EFBIG) + "\n");
        QCOMPARE(QDir(dir.path()).entryList({"full*"}, QDir::Files | QDir::Hidden), QStringList{"full.bat"});
    }

    void logAppendsAtTheEnd()
    {
        BatchCtrl w;
        w.Log("end");
        w.Log("echo a");
        QCOMPARE(w.BatchLogs->toPlainText(), QStringLiteral("endecho a"));

        // A selection made by the user is never overwritten.
        QTextCursor c = w.BatchLogs->textCursor();
        c.setPosition(0);
        c.setPosition(3, QTextCursor::KeepAnchor);
        w.BatchLogs->setTextCursor(c);
        w.Log("\nx");
        QCOMPARE(w.BatchLogs->toPlainText(), QStringLiteral("endecho a\nx"));
        QCOMPARE(w.BatchLogs->textCursor().position(), w.BatchLogs->document()->characterCount() - 1);

        w.clearLog();
        QVERIFY(w.BatchLogs->toPlainText().isEmpty());
        w.BatchCmds->setPlainText("a");
        w.Clear->click();
        QVERIFY(w.BatchCmds->toPlainText().isEmpty());
    }

    // The log keeps the newest lines and characters; older text goes first.
    void logKeepsTheNewestText()
    {
        BatchCtrl w;
        const int kept = BatchDispatcher::logKeptLines;
        QString lines;
        for (int k = 1; k <= kept + 500; ++k)
            lines += QStringLiteral("next a : $i$ = %1\n").arg(k);
        w.Log(lines.left(lines.size() / 2));
        w.Log(lines.mid(lines.size() / 2));
        w.Log(QStringLiteral("end"));
        QTextDocument *doc = w.BatchLogs->document();
        QCOMPARE(doc->blockCount(), kept);
        QVERIFY(doc->firstBlock().text() == QStringLiteral("next a : $i$ = %1").arg(502));
        QCOMPARE(doc->lastBlock().text(), QStringLiteral("end"));

        // Texts without a line break run on in one line: broken into lines
        // of the longest length, the oldest characters go.
        w.clearLog();
        w.Log(QString(25000, QLatin1Char('x')));
        w.Log(QStringLiteral("yy\nz"));
        const QString goesOn = BatchDispatcher::logGoesOn.toString();
        QCOMPARE(w.BatchLogs->toPlainText(), QString(10000, QLatin1Char('x')) + QLatin1Char('\n') + goesOn
                                                 + QString(9998, QLatin1Char('x')) + QLatin1Char('\n') + goesOn
                                                 + QString(5002, QLatin1Char('x')) + QStringLiteral("yy\nz"));
        w.clearLog();
        const qsizetype chars = BatchDispatcher::logKeptChars;
        const QString echo = QStringLiteral("echo 0123456789");
        qsizetype sent = 0;
        int last = 0;
        for (; sent < chars * 3 / 2; ++last) {
            const QString piece = echo.repeated(1000) + QString::number(last);
            w.Log(piece);
            sent += piece.size();
        }
        w.Log(QStringLiteral("end"));
        const QString text = w.BatchLogs->toPlainText();
        QCOMPARE(text.size(), chars);
        QVERIFY(text.endsWith(QStringLiteral("0123456789%1end").arg(last - 1)));
        for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
            QVERIFY(b.length() - 1 <= BatchCtrl::logLineChars);
        QCOMPARE(w.BatchLogs->textCursor().position(), doc->characterCount() - 1);
    }

    // A line too long for the log goes on in lines that begin with the mark,
    // so that whatever part of a name lands at a line's beginning cannot
    // pass for a line of the program's own; a character of two units is
    // not split.
    void longLinesGoOnInMarkedLines_data()
    {
        QTest::addColumn<QStringList>("texts"); // given to Log one after the other
        QTest::addColumn<QStringList>("lines"); // of the log
        const QString m = BatchDispatcher::logGoesOn.toString();
        const auto x = [](int n) { return QString(n, QLatin1Char('x')); };
        const QString forged = QStringLiteral("I1 load: all 10 images loaded");
        QTest::newRow("a name that reaches past the line's end")
            << QStringList{"save_image : /d/" + x(10000 - 16) + forged + ".png\n"}
            << QStringList{"save_image : /d/" + x(10000 - 16), m + forged + ".png", ""};
        QTest::newRow("an open line passed by the next text")
            << QStringList{"echo " + x(9990), "yyyyy" + forged + "\n"}
            << QStringList{"echo " + x(9990) + "yyyyy", m + forged, ""};
        QTest::newRow("several lines' worth") << QStringList{x(25000)}
                                              << QStringList{x(10000), m + x(9998), m + x(5002)};
        QTest::newRow("a character of two units at the break")
            << QStringList{x(9999) + QString::fromUcs4(U"\U0001F600") + "z\n"}
            << QStringList{x(9999), m + QString::fromUcs4(U"\U0001F600") + "z", ""};
        QTest::newRow("a line of the limit") << QStringList{x(10000) + "\n"} << QStringList{x(10000), ""};
        QTest::newRow("the line break after a full line")
            << QStringList{x(10000), "\nend\n"} << QStringList{x(10000), "end", ""};
    }
    void longLinesGoOnInMarkedLines()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, lines);
        BatchCtrl w;
        for (const QString &t : texts)
            w.Log(t);
        QStringList got;
        for (QTextBlock b = w.BatchLogs->document()->firstBlock(); b.isValid(); b = b.next())
            got << b.text();
        QCOMPARE(got, lines);
    }

    // The log's oldest text goes by characters: a line whose beginning went
    // begins with the mark, and the log keeps its size.
    void lineWhoseBeginningWentIsMarked_data()
    {
        QTest::addColumn<int>("lineChars"); // each line's characters, its line break included
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("firstFrom"); // where the first line left begins in its line
        QTest::addColumn<bool>("marked");
        // 200 lines of 10,001: 200 characters too many, taken from the first
        // line with two more for the mark.
        QTest::newRow("cut within a line") << 10001 << 200 << 202 << true;
        // 201 lines of 10,000: the first line goes whole.
        QTest::newRow("cut at a line's beginning") << 10000 << 201 << 0 << false;
    }
    void lineWhoseBeginningWentIsMarked()
    {
        QFETCH(int, lineChars);
        QFETCH(int, lines);
        QFETCH(int, firstFrom);
        QFETCH(bool, marked);
        BatchCtrl w;
        QString text;
        for (int k = 0; k < lines; ++k) {
            text += QStringLiteral("L%1 ").arg(k, 6, 10, QLatin1Char('0')).leftJustified(lineChars - 1, QLatin1Char('x'));
            text += QLatin1Char('\n');
        }
        // In pieces of many lines, as the interpreter sends them.
        for (qsizetype at = 0; at < text.size(); at += 100 * lineChars)
            w.Log(text.mid(at, 100 * lineChars));
        QTextDocument *doc = w.BatchLogs->document();
        QCOMPARE(doc->characterCount() - 1, int(BatchDispatcher::logKeptChars));
        const int firstLeft = int(text.size() - BatchDispatcher::logKeptChars) / lineChars;
        const QString line = text.mid(qsizetype(firstLeft) * lineChars, lineChars - 1);
        QCOMPARE(doc->firstBlock().text(),
                 (marked ? BatchDispatcher::logGoesOn.toString() : QString()) + line.mid(firstFrom));
    }

    void showCmdErrLogsTheCleanLine()
    {
        BatchCtrl w;
        TestUtil::MessageCapture capture;
        w.showCmdErr(CmdLine("  seek_image   x  # why"));
        QCOMPARE(w.BatchLogs->toPlainText(), QStringLiteral("Err: seek_image x \n"));
        QCOMPARE(capture.count("cmd"), 1);
    }

    // A file name typed into the load dialog and taken with Return while the
    // dialog's list of completions is open: the list goes with the dialog,
    // so the next click on the window, Exec., runs the loaded lines.
    void execRunsAFileLoadedByTypedName()
    {
        const QString path = dir.filePath("typed.bat");
        QVERIFY(TestUtil::writeTextFile(path, ":echo typed\n"));
        BatchCtrl w;
        w.show();
        QVERIFY(TestUtil::waitForExposed(&w));
        QSignalSpy dispatched(&w, &BatchCtrl::doDispatchCmds);
        w.Load->click();
        QVERIFY(TestUtil::waitForExposed(w.loadDialog.get()));
        auto *name = w.loadDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name && name->completer());
        QTest::keyClicks(name, path);
        QAbstractItemView *completions = name->completer()->popup();
        TU_TRY_VERIFY(completions->isVisible(), 5000);
        QTest::keyClick(completions, Qt::Key_Return);
        TU_TRY_VERIFY(!w.loadDialog->isVisible(), 5000);
        QCOMPARE(w.BatchCmds->toPlainText(), QStringLiteral(":echo typed\n"));
        QCoreApplication::processEvents();

        // Through the window system, as a user's click comes.
        QWindow *window = w.windowHandle();
        QTest::mouseClick(window, Qt::LeftButton, {},
                          window->mapFromGlobal(w.Exec->mapToGlobal(w.Exec->rect().center())));
        QCOMPARE(dispatched.size(), 1);
        QCOMPARE(dispatched.first().first().toStringList(), (QStringList{":echo typed", "", ":end"}));
    }

    void runsAndStopsThroughTheDispatcher()
    {
        BatchCtrl w;
        BatchDispatcher d;
        w.setDispatcher(&d);
        QCOMPARE(w.dispatcher, &d);
        // Each text on a line of its own; a word that names nothing is said.
        w.BatchCmds->setPlainText(":echo hi\n:let x 1\n:echo $x$\necho SAVED\n:echo done");
        w.Exec->click();
        TU_TRY_COMPARE(w.BatchLogs->toPlainText(), QStringLiteral("echo hi\necho 1\nErr: echo SAVED\necho done\nend\n"),
                       5000);

        // Stop drops a batch that waits for its command's completion.
        w.clearLog();
        w.dispatchCmds({":echo STEP", "seek_image 1", "seek_image 2", ":end"});
        TU_TRY_VERIFY(d.isRunning(), 5000);
        w.Stop->click();
        TU_TRY_VERIFY(!d.isRunning(), 5000);
        QCOMPARE(w.BatchLogs->toPlainText(), QStringLiteral("echo STEP\nseek_image : 1\n"));
    }

    void japaneseTexts()
    {
        QTranslator tr;
        QVERIFY(tr.load(":Lumetra_ja_JP"));
        for (const char *source : {"BatchCtrl", "Batch Cmds", "Progress Log", "Load", "Save", "Clear",
                                   "Clear Log", "Exec.", "Stop"})
            QVERIFY2(!tr.translate("BatchCtrl", source).isEmpty(), source);
    }

private:
    QTemporaryDir dir;
};

QTEST_MAIN(BatchCtrlTest)
#include "BatchCtrlTest.moc"
