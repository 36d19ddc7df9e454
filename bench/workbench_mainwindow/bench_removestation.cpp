// Remove of one Station of a large design through the window, and its Undo,
// next to opening the same project in the same window, offscreen:
//   OpenProject          FS::loadFileProject of the project (read, tree shown)
//   RemoveStation/N      the design tree's Remove of a station of 40
//                        variables, 20 messages and 20 mirrored input
//                        messages (the window's road: FS::removeFipItem), and
//                        the events it leaves (the views' layout) handled;
//                        N = 0 with the tree as the load leaves it (all
//                        expanded), N = 1 with the tree collapsed first
//   UndoStation/N        the Edit menu's Undo of that removal, events handled
// The Remove and Undo rows report open_ms (the window's open of the same
// project, measured before) and their time over it (x_open).
// The design: 256 stations in 4 segments, 40 variables a station, 20
// messages, reception on every output variable with its input message, a
// bus arbiter of 200 instructions per segment: about 21,500 items.
#include "FS.h"
#include "largedesign.h"
#include "tovrenfile.h"
#include "ui_FS.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

constexpr int kSegment = 1;
constexpr int kStationRow = 20;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The design written once as a project file.
QString project()
{
    const QString path = folder().filePath(QStringLiteral("large.tovren"));
    if (!QFile::exists(path)) {
        MainDTModel model;
        LargeDesign::build(model);
        LargeDesign::addReceptions(model);
        TovrenFile(&model).save(path);
    }
    return path;
}

FSSeams withoutDetection()
{
    FSSeams seams;
    seams.boardDetection = false;
    return seams;
}

double millisecondsOf(const std::function<void()>& step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    QCoreApplication::processEvents();
    return clock.nsecsElapsed() / 1e6;
}

// A window with the project open, measured.
struct OpenWindow {
    FS window{nullptr, withoutDetection()};
    double openMs = 0;
    bool opened = false;
    OpenWindow()
    {
        window.show();
        opened = true;
        openMs = millisecondsOf([&] { opened = window.loadFileProject(project()); });
    }
    QModelIndex station() const
    {
        const MainDTModel& model = *window.mainDTModel;
        return model.index(kStationRow, 0, model.index(kSegment, 0, model.index(0, 0)));
    }
    void select(const QModelIndex& item)
    {
        window.ui->mainDTView->setCurrentIndex(window.mainDTProxyModel->mapFromSource(item));
    }
    int items() const { return window.mainDTModel->getAllIndexes().size(); }
};

void OpenProject(benchmark::State& state)
{
    project();
    for (auto _ : state) {
        OpenWindow open;
        if (!open.opened)
            state.SkipWithError("the project was not opened");
        state.SetIterationTime(open.openMs / 1000.0);
        state.counters["items"] = open.items();
    }
}
BENCHMARK(OpenProject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Remove (range 0 of 1) or its Undo (1) of the station, timed alone.
void removeOrUndo(benchmark::State& state, bool undo)
{
    OpenWindow open;
    if (!open.opened) {
        state.SkipWithError("the project was not opened");
        return;
    }
    if (state.range(0) == 1)
        open.window.ui->mainDTView->collapseAll();
    QCoreApplication::processEvents();
    const int items = open.items();
    double removeMs = 0;
    double undoMs = 0;
    int removed = 0;
    for (auto _ : state) {
        open.select(open.station());
        removeMs = millisecondsOf([&] { open.window.removeFipItem(); });
        removed = items - open.items();
        if (removed <= 0)
            state.SkipWithError("the station was not removed");
        undoMs = millisecondsOf([&] { open.window.ui->actionUndo->trigger(); });
        if (open.items() != items)
            state.SkipWithError("the undo did not restore the design");
        state.SetIterationTime((undo ? undoMs : removeMs) / 1000.0);
    }
    state.counters["items"] = items;
    state.counters["removed"] = removed;
    state.counters["open_ms"] = open.openMs;
    state.counters["x_open"] = (undo ? undoMs : removeMs) / open.openMs;
}

void RemoveStation(benchmark::State& state)
{
    removeOrUndo(state, false);
}
BENCHMARK(RemoveStation)->UseManualTime()->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->Iterations(3);

void UndoStation(benchmark::State& state)
{
    removeOrUndo(state, true);
}
BENCHMARK(UndoStation)->UseManualTime()->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->Iterations(3);

} // namespace

int main(int argc, char** argv)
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
