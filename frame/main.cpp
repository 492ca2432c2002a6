#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "frame/Startup.h"

#include <QApplication>
#include <QTranslator>

// Builds and shows the main window, hands it the batch options and runs the
// event loop; returns the exit code. The main window is not part of this build
// yet, so start-up ends after its window-free steps with exit code 0. Once it
// exists this becomes: construct it with no parent, connect its finishing()
// to QApplication::closeAllWindows(), show it, give a non-empty
// startup.batchFile to its batch window's setBatchFile, call the batch
// window's execCmdsSlot when startup.runBatch is set, and return
// QApplication::exec() (the window is destroyed before the translator).
static int runMainWindow(QApplication &app, const Startup &startup)
{
    Q_UNUSED(app);
    Q_UNUSED(startup);
    qInfo("Lumetra: start-up done; the main window is not part of this build yet.");
    return 0;
}

int main(int argc, char **argv)
{
    initGlobalDefaults();
    // Before the application object exists, so options that Qt itself
    // understands are kept as keys too.
    configStore.parseArgs(argc, argv);

    QApplication app(argc, argv);
    QTranslator translator;
    QApplication::setStyle(QStringLiteral("Fusion"));

    const Startup startup = Startup::prepare(configStore, translator, QCoreApplication::applicationDirPath());
    return runMainWindow(app, startup);
}
