// Remove of a Station, a Segment and the Network of a large design through
// the window, with its Undo and Redo, next to opening the same project in the
// same window, offscreen:
//   OpenProject            FS::loadFileProject of the project (read, tree shown)
//   Remove/I/T             the design tree's Remove of item I (the window's
//                          road: FS::removeFipItem), and the events it leaves
//                          (the views' layout) handled
//   Undo/I/T               the Edit menu's Undo of that removal, events handled
//   Redo/I/T               the Edit menu's Redo of it after that Undo
// I: 3 an instruction of a scan table (nothing goes with it), 0 a station of
// 40 variables, 20 messages and 20 mirrored input messages (140 items go
// with it), 1 a segment of 64 such stations and a bus arbiter (5,407 items),
// 2 the Network (the whole design).
// T: 0 with the tree as the load leaves it (expanded), 1 collapsed first.
// Each iteration removes, undoes, redoes and undoes again, so that the next
// starts from the opened design; the row's time is its own step's. The rows
// report open_ms (the window's open of the same project, measured before in
// the same window), their time over it (x_open), the design's items and the
// items that went.
// The design: 256 stations in 4 segments, 40 variables a station, 20
// messages, reception on every output variable with its input message, a
// bus arbiter of 200 instructions per segment: about 21,500 items.
#include "largeprojectwindow.h"

#include <QAction>
#include <QApplication>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include "offscreenbenchmain.h"

namespace {

using LargeProject::millisecondsOf;
using LargeProject::OpenWindow;

constexpr int kSegment = 1;
constexpr int kStationRow = 20;

enum Item { StationItem = 0, SegmentItem = 1, NetworkItem = 2, InstructionItem = 3 };
enum Step { RemoveStep, UndoStep, RedoStep };

QModelIndex itemOf(const OpenWindow& open, int which)
{
    switch (which) {
    case NetworkItem:
        return open.at({0});
    case SegmentItem:
        return open.at({0, kSegment});
    case InstructionItem: {
        // The first instruction of the scan table of the segment's first station.
        const QModelIndex station = open.at({0, kSegment, 0});
        const QModelIndex arbiter = open.model().index(open.model().rowCount(station) - 1, 0, station);
        return open.model().index(0, 0, open.model().index(0, 0, arbiter));
    }
    default:
        return open.at({0, kSegment, kStationRow});
    }
}

void OpenProject(benchmark::State& state)
{
    LargeProject::path();
    for (auto _ : state) {
        OpenWindow open;
        if (!open.opened)
            state.SkipWithError("the project was not opened");
        state.SetIterationTime(open.openMs / 1000.0);
        state.counters["items"] = open.items();
    }
}
BENCHMARK(OpenProject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Remove, Undo and Redo of the item in every iteration, the row's step timed.
void removeUndoRedo(benchmark::State& state, Step timed)
{
    OpenWindow open;
    if (!open.opened) {
        state.SkipWithError("the project was not opened");
        return;
    }
    if (state.range(1) == 1)
        open.window.ui->mainDTView->collapseAll();
    QCoreApplication::processEvents();
    const int items = open.items();
    double ms[3] = {0, 0, 0};
    int removed = 0;
    for (auto _ : state) {
        open.select(itemOf(open, int(state.range(0))));
        ms[RemoveStep] = millisecondsOf([&] { open.window.removeFipItem(); });
        removed = items - open.items();
        if (removed <= 0)
            state.SkipWithError("the item was not removed");
        ms[UndoStep] = millisecondsOf([&] { open.window.ui->actionUndo->trigger(); });
        if (open.items() != items)
            state.SkipWithError("the undo did not restore the design");
        ms[RedoStep] = millisecondsOf([&] { open.window.ui->actionRedo->trigger(); });
        if (items - open.items() != removed)
            state.SkipWithError("the redo did not remove the item again");
        open.window.ui->actionUndo->trigger();
        QCoreApplication::processEvents();
        state.SetIterationTime(ms[timed] / 1000.0);
    }
    state.counters["items"] = items;
    state.counters["removed"] = removed;
    state.counters["open_ms"] = open.openMs;
    state.counters["x_open"] = ms[timed] / open.openMs;
}

void Remove(benchmark::State& state)
{
    removeUndoRedo(state, RemoveStep);
}

void Undo(benchmark::State& state)
{
    removeUndoRedo(state, UndoStep);
}

void Redo(benchmark::State& state)
{
    removeUndoRedo(state, RedoStep);
}

// Every item in both tree states.
void items(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"item", "collapsed"});
    for (int item : {InstructionItem, StationItem, SegmentItem, NetworkItem}) {
        for (int collapsed : {0, 1})
            bench->Args({item, collapsed});
    }
    bench->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}
BENCHMARK(Remove)->Apply(items);
BENCHMARK(Undo)->Apply(items);
BENCHMARK(Redo)->Apply(items);

} // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks(argc, argv);
}
