// A design built the way a user builds it: one drop at a time from the items
// box. 256 stations in 8 segments of 32, each station with 40 Output
// Variables, every item its own drop and its own undo step; then edits on the
// full design and the undo of the whole sequence.
#include "maindtmodel.h"

#include <QDataStream>
#include <QMimeData>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kSegments = 8;
constexpr int kStationsPerSegment = 32;
constexpr int kVariablesPerStation = 40;

std::unique_ptr<QMimeData> payload(const QString& kind)
{
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    stream << 0 << 0 << QMap<int, QVariant>{{Qt::DisplayRole, kind}};
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), encoded);
    return data;
}

struct Payloads {
    std::unique_ptr<QMimeData> network = payload(QStringLiteral("Network"));
    std::unique_ptr<QMimeData> segment = payload(QStringLiteral("Segment"));
    std::unique_ptr<QMimeData> station = payload(QStringLiteral("Station"));
    std::unique_ptr<QMimeData> variable = payload(QStringLiteral("Variable"));
};

bool drop(MainDTModel& model, const QMimeData& data, const QModelIndex& target)
{
    return model.dropMimeData(&data, Qt::CopyAction, -1, -1, target);
}

// Every item of the design by its own drop; the count of drops made.
int buildByDrops(MainDTModel& model)
{
    static const Payloads payloads;
    int drops = 0;
    drops += drop(model, *payloads.network, QModelIndex());
    const QModelIndex network = model.index(0, 0);
    for (int s = 0; s < kSegments; ++s) {
        drops += drop(model, *payloads.segment, network);
        const QModelIndex segment = model.index(s, 0, network);
        for (int i = 0; i < kStationsPerSegment; ++i) {
            drops += drop(model, *payloads.station, segment);
            const QModelIndex station = model.index(i, 0, segment);
            for (int v = 0; v < kVariablesPerStation; ++v)
                drops += drop(model, *payloads.variable, station);
        }
    }
    return drops;
}

void BM_BuildByDrops(benchmark::State& state)
{
    int drops = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<MainDTModel>();
        state.ResumeTiming();
        drops = buildByDrops(*model);
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["drops"] = drops;
    state.counters["per_drop_us"] =
        benchmark::Counter(double(drops), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}
BENCHMARK(BM_BuildByDrops)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_UndoWholeSequence(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<MainDTModel>();
        buildByDrops(*model);
        QUndoStack* stack = model->undoStack();
        state.ResumeTiming();
        while (stack->canUndo())
            stack->undo();
        state.PauseTiming();
        if (model->rowCount() != 0)
            state.SkipWithError("the design is not empty after undo");
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoWholeSequence)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

MainDTModel& fullDesign()
{
    static MainDTModel* model = [] {
        auto* built = new MainDTModel;
        buildByDrops(*built);
        return built;
    }();
    return *model;
}

QModelIndex variableAt(int segment, int station, int variable)
{
    MainDTModel& model = fullDesign();
    return model.index(variable, 0, model.index(station, 0, model.index(segment, 0, model.index(0, 0))));
}

// One more drop on the full design.
void BM_DropOnFullDesign(benchmark::State& state)
{
    MainDTModel& model = fullDesign();
    static const Payloads payloads;
    const QModelIndex station = variableAt(5, 17, 0).parent();
    for (auto _ : state) {
        benchmark::DoNotOptimize(drop(model, *payloads.variable, station));
        state.PauseTiming();
        model.undoStack()->undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DropOnFullDesign)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// An identifier change: checked against every identifier of the design, and
// followed into every item that refers to it.
void BM_EditIdentifierOnFullDesign(benchmark::State& state)
{
    MainDTModel& model = fullDesign();
    const QModelIndex identifier = variableAt(6, 20, 30).sibling(variableAt(6, 20, 30).row(), 32);
    int value = 0;
    for (auto _ : state) {
        ++value;
        benchmark::DoNotOptimize(
            model.setData(identifier, QString::asprintf("0x%04x", 0xF000 + value % 2), Qt::EditRole));
    }
}
BENCHMARK(BM_EditIdentifierOnFullDesign)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A segment number change: checked against every segment, the default name
// and the messages of the segment follow.
void BM_EditSegmentNumberOnFullDesign(benchmark::State& state)
{
    MainDTModel& model = fullDesign();
    const QModelIndex segment = model.index(3, 0, model.index(0, 0));
    const QModelIndex number = segment.sibling(segment.row(), 12);
    int value = 0;
    for (auto _ : state) {
        ++value;
        benchmark::DoNotOptimize(model.setData(number, value % 2 ? 100 : 3, Qt::EditRole));
    }
}
BENCHMARK(BM_EditSegmentNumberOnFullDesign)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
