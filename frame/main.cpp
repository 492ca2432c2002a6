#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "frame/Startup.h"
#include "automation/BatchCtrl.h"
#include "mainwindow/Body.h"
#include "earlier/Edition.h"

#include <QApplication>
#include <QTranslator>

#include <memory>

// Builds and shows the main window, hands it the batch options and runs the
// event loop; returns the loop's exit code. The window is destroyed here,
// before the translator that main holds.
static int runMainWindow(QApplication &app, const Startup &startup)
{
    Q_UNUSED(app);
    auto body = std::make_unique<Body>(nullptr);
    // Closing the main window (or the command quit) closes every window
    // and ends the loop.
    body->endProgramAtFinishing();
    body->show();
    if (!startup.batchFile.isEmpty())
        body->batchCtrl->setBatchFile(startup.batchFile);
    if (startup.runBatch)
        body->batchCtrl->execCmdsSlot();
    const int code = QApplication::exec();
    body.reset();
    return code;
}

int main(int argc, char **argv)
{
#ifdef LUMETRA_EARLIER_EDITION
    Edition::set(Edition::Earlier);
#endif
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
