// The main of the benchmarks that show widgets: an offscreen application with
// the start-up and UI classes registered, as the desktop program has them.
#include "app/UStartup.h"
#include "ui/main/UGuiRun.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    RegisterStartupClasses();
    RegisterUiClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
