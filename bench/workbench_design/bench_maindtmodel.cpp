// Cost of edits, removals, undo and queries on a large design: 256 stations
// in 4 segments, each station with 40 variables (20 produced, each sending
// one message, and 20 consumed), and a bus arbiter with a scan table of 200
// instructions in the first station of every segment. Last, the project file
// and the station configuration files of that design.
#include "largedesign.h"
#include "maindtmodel.h"
#include "tovrenfile.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUndoStack>

#include <benchmark/benchmark.h>

namespace {

// Built on the first call and kept for the whole process, so every benchmark shares this one model
// and any change a benchmark leaves behind is seen by the next. The build's own undo steps are
// cleared, so an undo loop can never take the design apart, and the undo limit caps how many steps
// the edit benchmarks can pile up.
MainDTModel& design()
{
    static MainDTModel* model = [] {
        auto* built = new MainDTModel;
        LargeDesign::build(*built);
        built->undoStack()->clear();
        built->undoStack()->setUndoLimit(200);
        return built;
    }();
    return *model;
}

// Segment s is row s under the network, the model's first top-level row.
QModelIndex segmentAt(int s)
{
    return design().index(s, 0, design().index(0, 0));
}

QModelIndex stationAt(int s, int i)
{
    return design().index(i, 0, segmentAt(s));
}

void BM_ValidatedEdit(benchmark::State& state)
{
    MainDTModel& model = design();
    // The value cycles through 1 to 100: value starts at 1, so the first call writes 2 % 100 + 1 =
    // 3, and value 99 writes 100.
    const QModelIndex slot = model.index(5, 34, stationAt(3, 63));  // an output variable's length
    int value = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.setData(slot, ++value % 100 + 1, Qt::EditRole));
}
BENCHMARK(BM_ValidatedEdit);

void BM_RenameStation(benchmark::State& state)
{
    MainDTModel& model = design();
    const QModelIndex station = stationAt(2, 10);
    int value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.setData(station, QStringLiteral("Station %1").arg(++value), Qt::EditRole));
}
BENCHMARK(BM_RenameStation);

void BM_LiveWrite(benchmark::State& state)
{
    MainDTModel& model = design();
    const QModelIndex data = model.index(5, 95, stationAt(1, 7));
    int value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.setData(data, QString::number(++value), Qt::EditRole));
}
BENCHMARK(BM_LiveWrite);

void BM_RemoveStation(benchmark::State& state)
{
    MainDTModel& model = design();
    const QModelIndex segment = segmentAt(1);
    // The untimed undo puts the station back, so each iteration removes the same row 20 from a
    // full segment 1.
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.removeRows(20, 1, segment));
        state.PauseTiming();
        model.undoStack()->undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RemoveStation)->Unit(benchmark::kMillisecond);

void BM_UndoStationRemoval(benchmark::State& state)
{
    MainDTModel& model = design();
    const QModelIndex segment = segmentAt(1);
    // This is the mirror of BM_RemoveStation: the removal is untimed and only the undo that
    // restores the station is measured.
    for (auto _ : state) {
        state.PauseTiming();
        model.removeRows(20, 1, segment);
        state.ResumeTiming();
        model.undoStack()->undo();
    }
}
BENCHMARK(BM_UndoStationRemoval)->Unit(benchmark::kMillisecond);

void BM_UndoEdit(benchmark::State& state)
{
    MainDTModel& model = design();
    const QModelIndex slot = model.index(3, 34, stationAt(0, 5));
    int value = 1;
    // The edit runs untimed, in the same 1 to 100 range as BM_ValidatedEdit, so the timing holds
    // only the undo of one edit.
    for (auto _ : state) {
        state.PauseTiming();
        model.setData(slot, ++value % 100 + 1, Qt::EditRole);
        state.ResumeTiming();
        model.undoStack()->undo();
    }
}
BENCHMARK(BM_UndoEdit);

template <typename Query>
void runQuery(benchmark::State& state, Query query)
{
    // Builds the shared design before the timed loop if main has not done so already.
    design();
    for (auto _ : state)
        benchmark::DoNotOptimize(query());
}

// The lambda captures nothing and evaluates the expression afresh on each iteration. Any design(),
// stationAt() or index() calls inside it are therefore part of the measured time.
#define QUERY(name, expression)                                                \
    void BM_##name(benchmark::State& state) { runQuery(state, [] { return expression; }); } \
    BENCHMARK(BM_##name)->Unit(benchmark::kMicrosecond)

QUERY(getArbiter, design().getArbiter(stationAt(3, 0)));
QUERY(hasArbiter, design().hasArbiter(stationAt(3, 1)));
QUERY(getSegmentIdx, design().getSegmentIdx(3));
QUERY(getStationIdx, design().getStationIdx(255));
QUERY(getAllIndexes, design().getAllIndexes().size());
QUERY(getStationIndexes, design().getStationIndexes().size());
QUERY(getStationIndexesOfSegment, design().getStationIndexes(segmentAt(2)).size());
// The arbiter lookup runs on every iteration too, so this time covers both calls.
QUERY(getScanTableIndexes, design().getScanTableIndexes(design().getArbiter(stationAt(1, 0))).size());
QUERY(getVariableIndexesOfStation, design().getVariableIndexes(stationAt(2, 30)).size());
QUERY(getVariableIndexesUsingAperiodicChannel,
      design().getVariableIndexesUsingAperiodicChannel(stationAt(2, 30)).size());
QUERY(getMessageIndexesOfStation, design().getMessageIndexes(stationAt(2, 30)).size());
QUERY(getOutputMessageIndexes, design().getOutputMessageIndexes(stationAt(2, 30), 3).size());
QUERY(getVariableIndexesById, design().getVariableIndexes(5000, MainDTModel::InputVariable).size());
QUERY(getMessageIndexesById, design().getMessageIndexes(5000, true, MainDTModel::OutputMessage).size());
QUERY(getMessageIndexesBySegment, design().getMessageIndexes(quint8(2), true).size());
QUERY(getInstructionIndexes, design().getInstructionIndexes(100).size());
QUERY(getClassTypeIndexes, design().getClassTypeIndexes(MainDTModel::Station, QModelIndex()).size());
QUERY(getPriorityLevelsUsed, design().getPriorityLevelsUsed().size());
QUERY(getSegmentNumbersUsed, design().getSegmentNumbersUsed().size());
QUERY(getStationAddressesUsed, design().getStationAddressesUsed().size());
QUERY(getPeriodicChannelsUsedInStation, design().getPeriodicChannelsUsedInStation(200).size());
QUERY(getVariableOutIDsUsed, design().getVariableOutIDsUsed().size());
QUERY(getVariableOutIDsUsedInSegment, design().getVariableOutIDsUsedInSegment(2).size());
QUERY(getVariableIDsUsedInSegment, design().getVariableIDsUsedInSegment(2, true).size());
QUERY(getFirstFreeVariableOutID, design().getFirstFreeVariableOutID());
QUERY(getFirstFreeStationAddress, design().getFirstFreeStationAddress());
QUERY(getFirstFreeSegmentNumber, design().getFirstFreeSegmentNumber());
QUERY(getFirstFreePriorityLevel, design().getFirstFreePriorityLevel());
QUERY(getNetworkSpeed, design().getNetworkSpeed());
QUERY(getMaxStationAddress, design().getMaxStationAddress());
QUERY(getMaxPriorityLevel, design().getMaxPriorityLevel());
QUERY(getBaStatusCodeToStr, design().getBaStatusCodeToStr(0x8022));
QUERY(getOutId, design().getOutId(design().index(3, 0, stationAt(1, 1))));
QUERY(variableOutIDIsUsedNumber, design().variableOutIDIsUsed(quint16(5119)));
// The same identifier as the line above, given as text instead of a number, so the two times
// compare the two overloads.
QUERY(variableOutIDIsUsedText, design().variableOutIDIsUsed(QStringLiteral("5119")));
QUERY(aperiodicChannelIsUsedInStation, design().aperiodicChannelIsUsedInStation(200));
// Compares one value written two ways, in hex and in decimal.
QUERY(compareIDs, MainDTModel::compareIDs(QStringLiteral("0x0010"), QStringLiteral("16")));

// The caches rebuilt from the tree, as after every structural change.
void BM_FreeNumberCacheRebuild(benchmark::State& state)
{
    MainDTModel& model = design();
    // The rebuild is followed by a query, so the query reads caches that were just rebuilt.
    for (auto _ : state) {
        model.updateInternalData();
        benchmark::DoNotOptimize(model.getFirstFreeVariableOutID());
    }
}
BENCHMARK(BM_FreeNumberCacheRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Stops with exit code 1 on any command-line flag the benchmark library does not recognise,
    // before the design is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Builds the large design before any benchmark runs, so no single benchmark's timing includes
    // the build.
    design();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Project file of the whole design: one save, and one load into a second model.
void BM_SaveProject(benchmark::State& state)
{
    // The directory and everything saved in it are deleted when the function returns. Every
    // iteration overwrites the same file.
    QTemporaryDir dir;
    TovrenFile file(&design());
    for (auto _ : state)
        benchmark::DoNotOptimize(file.save(dir.filePath("design.tov")));
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_LoadProject(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("design.tov");
    // Saved once, untimed, outside the loop; only load() is measured below.
    TovrenFile(&design()).save(path);
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh, empty model for each load, created and deleted with timing paused, so loads
        // never stack onto an earlier result.
        auto* loaded = new MainDTModel;
        TovrenFile file(loaded);
        state.ResumeTiming();
        benchmark::DoNotOptimize(file.load(path));
        state.PauseTiming();
        delete loaded;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Station configuration files of the whole design: 256 files in one export.
void BM_ExportStations(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state)
        benchmark::DoNotOptimize(design().generateStationXML(dir.path()));
}
BENCHMARK(BM_ExportStations)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
