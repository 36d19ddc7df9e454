// The main of a workbench benchmark program: an offscreen application whose
// settings go to a home of its own, so that a run never touches the user's.
#ifndef BENCH_WORKBENCH_MAINWINDOW_OFFSCREENBENCHMAIN_H
#define BENCH_WORKBENCH_MAINWINDOW_OFFSCREENBENCHMAIN_H

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

inline int runOffscreenBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#endif
