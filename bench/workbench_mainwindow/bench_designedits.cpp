// Single edits of a large design through the window, each with its Undo and
// Redo, next to opening the same project in the same window, offscreen:
//   OpenProject        FS::loadFileProject of the project (read, tree shown)
//   OpenModel          the same project read into a bare design model
//   Edit/E             the edit E typed in the item editor of its item (the
//                      item selected first), and the events it leaves handled
//   Undo/E, Redo/E     the Edit menu's Undo of that edit, then its Redo
// E: the edits of LargeDesign::edits(), one of each cell the lookup index
// follows (segment number, station address, priority level, identifiers,
// message segment and name) and the network's speed; the station address
// takes the address of a station removed first. Each iteration edits, undoes,
// redoes and undoes again, so that the next starts from the opened design;
// the row's time is its own step's. The rows report open_ms (the window's
// open of the same project, measured before in the same window), their time
// over it (x_open) and the design's items.
#include "largeprojectwindow.h"
#include "settingsdtmodel.h"

#include <QAction>
#include <QApplication>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include "offscreenbenchmain.h"

namespace {

using LargeProject::millisecondsOf;
using LargeProject::OpenWindow;

enum Step { EditStep, UndoStep, RedoStep };

// The item editor's cell of a design column written as its delegate writes
// it, the item selected before.
void typeInEditor(FS& window, int column, const QVariant& value)
{
    window.beginPropertyEdit();
    window.settingsDTModel->setData(window.settingsIndexMap.value(quint8(column)), value, Qt::EditRole);
    window.endPropertyEdit();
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

void OpenModel(benchmark::State& state)
{
    const QString path = LargeProject::path();
    for (auto _ : state) {
        MainDTModel model;
        bool opened = false;
        state.SetIterationTime(millisecondsOf([&] { opened = TovrenFile(&model).load(path); }) / 1000.0);
        if (!opened)
            state.SkipWithError("the project was not opened");
        state.counters["items"] = model.getAllIndexes().size();
    }
}
BENCHMARK(OpenModel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The edit, its Undo and its Redo in every iteration, the row's step timed.
void editUndoRedo(benchmark::State& state, Step timed)
{
    OpenWindow open;
    if (!open.opened) {
        state.SkipWithError("the project was not opened");
        return;
    }
    const LargeDesign::Edit edit = LargeDesign::edits().at(int(state.range(0)));
    state.SetLabel(edit.name);
    MainDTModel& model = open.model();
    if (!edit.freed.isEmpty())
        model.removeRows(edit.freed.last(), 1, LargeDesign::itemAt(model, edit.freed.mid(0, edit.freed.size() - 1)));
    const QModelIndex item = LargeDesign::itemAt(model, edit.item);
    const QPersistentModelIndex cell = item.sibling(item.row(), edit.column);
    if (!open.window.settingsIndexMap.value(quint8(edit.column)).isValid()) {
        state.SkipWithError("the item editor has no cell for the column");
        return;
    }
    QCoreApplication::processEvents();
    double ms[3] = {0, 0, 0};
    for (auto _ : state) {
        open.select(item);
        QCoreApplication::processEvents();
        ms[EditStep] = millisecondsOf([&] { typeInEditor(open.window, edit.column, edit.value); });
        if (cell.data() != edit.value)
            state.SkipWithError("the edit was not recorded");
        ms[UndoStep] = millisecondsOf([&] { open.window.ui->actionUndo->trigger(); });
        ms[RedoStep] = millisecondsOf([&] { open.window.ui->actionRedo->trigger(); });
        if (cell.data() != edit.value)
            state.SkipWithError("the redo did not make the edit again");
        open.window.ui->actionUndo->trigger();
        QCoreApplication::processEvents();
        state.SetIterationTime(ms[timed] / 1000.0);
    }
    state.counters["items"] = open.items();
    state.counters["open_ms"] = open.openMs;
    state.counters["x_open"] = ms[timed] / open.openMs;
}

void Edit(benchmark::State& state)
{
    editUndoRedo(state, EditStep);
}

void Undo(benchmark::State& state)
{
    editUndoRedo(state, UndoStep);
}

void Redo(benchmark::State& state)
{
    editUndoRedo(state, RedoStep);
}

void everyEdit(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"edit"});
    for (int edit = 0; edit < LargeDesign::edits().size(); ++edit)
        bench->Args({edit});
    bench->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}
BENCHMARK(Edit)->Apply(everyEdit);
BENCHMARK(Undo)->Apply(everyEdit);
BENCHMARK(Redo)->Apply(everyEdit);

}  // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks(argc, argv);
}
