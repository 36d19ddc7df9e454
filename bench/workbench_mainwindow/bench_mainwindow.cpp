// The workbench's start and idle costs, offscreen:
//   Startup/ProgramToFirstPicture  process start to the first exposed window
//       (the program saves a picture of it and quits; the project named by
//       FERROSCOPE_BENCH_PROJECT is opened first when it is set)
//   Constructor                    FS::FS alone, in this process
//   IdleAfter10s                   one window shown and left alone for 10 s:
//       resident memory at the end and CPU time spent over the 10 s
//   LoadProject256                 FS::loadFileProject of a 256-station,
//       40-variable project (the window's whole open: read, unbinding,
//       tree shown)
//   SaveProject256                 the same project saved by Save
#include "FS.h"
#include "residentmemory.h"
#include "largedesign.h"
#include "tovrenfile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include "offscreenbenchmain.h"

#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void ProgramToFirstPicture(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("first.png"));
    QStringList arguments;
    const QByteArray project = qgetenv("FERROSCOPE_BENCH_PROJECT");
    if (!project.isEmpty())
        arguments << QString::fromLocal8Bit(project);
    arguments << QStringLiteral("--screenshot") << picture;
    for (auto _ : state) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), dir.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        program.start(QStringLiteral(FERROSCOPE_PROGRAM), arguments);
        // The picture is saved once the window shows; the exit follows.
        while (!QFile::exists(picture) && program.state() != QProcess::NotRunning)
            program.waitForFinished(1);
        state.SetIterationTime(clock.elapsed() / 1000.0);
        if (!program.waitForFinished(60000) || program.exitCode() != 0)
            state.SkipWithError("the program did not quit cleanly");
        QFile::remove(picture);
    }
}
BENCHMARK(ProgramToFirstPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void Constructor(benchmark::State& state)
{
    for (auto _ : state) {
        FS window;
        benchmark::DoNotOptimize(window.ui);
        state.PauseTiming();
        window.close();
        state.ResumeTiming();
    }
}
BENCHMARK(Constructor)->Unit(benchmark::kMillisecond)->Iterations(5);

void IdleAfter10s(benchmark::State& state)
{
    for (auto _ : state) {
        FS window;
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            state.SkipWithError("the window was not exposed");
        const double cpuBefore = cpuSeconds();
        QTest::qWait(10000);
        state.counters["cpu_percent"] = (cpuSeconds() - cpuBefore) / 10.0 * 100.0;
        state.counters["rss_MiB"] = residentMiB();
        window.close();
    }
}
BENCHMARK(IdleAfter10s)->Unit(benchmark::kSecond)->Iterations(1);

// The large design written once as a project file.
QString largeProject(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("large.tovren"));
    if (!QFile::exists(path)) {
        MainDTModel model;
        LargeDesign::build(model);
        TovrenFile(&model).save(path);
    }
    return path;
}

void LoadProject256(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = largeProject(dir);
    FS window;
    for (auto _ : state) {
        if (!window.loadFileProject(path))
            state.SkipWithError("the project was not loaded");
    }
    state.counters["stations"] = window.mainDTModel->getStationIndexes().size();
}
BENCHMARK(LoadProject256)->Unit(benchmark::kMillisecond)->Iterations(5);

void SaveProject256(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = largeProject(dir);
    FS window;
    if (!window.loadFileProject(path))
        state.SkipWithError("the project was not loaded");
    for (auto _ : state) {
        bool saved = false;
        window.onSaveButtonClicked(&saved);
        if (!saved)
            state.SkipWithError("the project was not saved");
    }
    state.counters["bytes"] = QFileInfo(path).size();
}
BENCHMARK(SaveProject256)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks(argc, argv);
}
