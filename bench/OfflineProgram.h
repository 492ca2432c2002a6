#pragma once

#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>

#include <benchmark/benchmark.h>

// The tables a main window needs, with none of its links to the outside
// (command server, outgoing link, Stars): a benchmark times the program's
// own work, never a connection attempt.
inline void setUpOfflineProgram()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("USE_SERVER"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("0"));
}

// A benchmark's setting from the environment: the positive whole number
// of variable name, else fallback.
inline int envOr(const char *name, int fallback)
{
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : fallback;
}

// The window's file choosers read their folders in the background: their
// answers are handled before anything is measured.
inline void letWindowSettle()
{
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Runs the benchmarks in an offscreen application with one set-up, built
// after the application and gone before it; the cases reach it through
// `current`. `beforeSetUp`, when given, runs once the application exists.
template <class SetUp>
int runOffscreen(int argc, char **argv, SetUp *&current, void (*beforeSetUp)() = nullptr)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (beforeSetUp)
        beforeSetUp();
    SetUp s;
    current = &s;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    current = nullptr;
    return 0;
}
