// libFuzzer target: any bytes as one batch (UTF-8, split at line ends) run by
// the batch interpreter without the window; every command is answered at once
// as the command executor answers. The run is stopped after a number of
// slices (a loop of a billion passes is a legal batch). Checked: no line's
// substitution grows beyond the bound, no log text beyond the window's bound,
// and the interpreter is idle after Stop.

#include "automation/BatchDispatcher.h"
#include "automation/CmdTables.h"
#include "frame/Globals.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdlib>

namespace {

QCoreApplication *app = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    app = new QCoreApplication(*argc, *argv);
    initGlobalDefaults();
    initCmdTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    {
        BatchDispatcher d;
        QObject::connect(&d, &BatchDispatcher::execCmdSig, &d, [&d](const CmdLine &cmd, bool inRem) {
            qsizetype total = 0;
            for (const QString &p : cmd.params)
                total += p.size();
            if (!inRem && total > BatchDispatcher::maxSubstitutedChars && total > cmd.rawLine.size())
                std::abort();
            QMetaObject::invokeMethod(&d, "finishBatchExec", Qt::QueuedConnection, Q_ARG(int, 0),
                                      Q_ARG(quint64, cmd.job));
        });
        QObject::connect(&d, &BatchDispatcher::Log, &d, [](const QString &t) {
            if (t.size() > BatchDispatcher::logKeptChars)
                std::abort();
        });
        d.doDispatchCmds(lines);
        for (int round = 0; d.isRunning() && round < 200; ++round)
            QCoreApplication::processEvents();
        d.batchStopSlot();
        QCoreApplication::processEvents();
        if (d.isRunning())
            std::abort();
    }
    // The interpreter's timer in the application's thread goes with deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
