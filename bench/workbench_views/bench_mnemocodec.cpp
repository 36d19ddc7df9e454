// Decoding mnemonic values out of frame data: 1,000,000 values per
// iteration, from 125,000 variable values of 16 bytes with 8 mnemonics each.
//   bench_mnemocodec --benchmark_filter=Codec     the codec on prepared fields
//   bench_mnemocodec --benchmark_filter=Design    text and value per design
//                                                 row, as a capture decodes
#include "maindtmodel.h"
#include "mnemoctmodel.h"

#include <QCoreApplication>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Each iteration decodes this many values: 125,000 frame reads of 8 mnemonics each.
constexpr int kValues = 1000000;
// 16 bytes give 128 bits, so the highest stop bit here, 127, is the frame's last bit.
constexpr int kFrameBytes = 16;

// Bit ranges include both ends: UInt16 at 0 to 15 takes 16 bits, and Ascii at 0 to 39 takes 40
// bits, or five bytes.
struct MnemoLayout
{
    const char* type;
    const char* endianness;
    int start;
    int stop;
};

// A mix of aligned and shifted fields of most types.
const MnemoLayout kMnemos[] = {
    {"UInt16", "Little-Endian", 0, 15},  {"Int32", "Big-Endian", 19, 50}, {"Float", "Little-Endian", 56, 87},
    {"Bool", "Little-Endian", 90, 90},   {"UInt8", "Big-Endian", 92, 99}, {"Hexa", "Big-Endian", 100, 123},
    {"Double", "Big-Endian", 64, 127},   {"Ascii", "Little-Endian", 0, 39}};
// Eight layouts, so 1,000,000 / 8 divides exactly into 125,000 frames per iteration.
constexpr int kMnemoCount = int(sizeof kMnemos / sizeof kMnemos[0]);

QVector<QByteArray> frames()
{
    // The fixed seed makes every run decode the same 1024 frames.
    std::mt19937 random(22);
    QVector<QByteArray> all;
    for (int i = 0; i < 1024; ++i) {
        QByteArray frame(kFrameBytes, '\0');
        for (char& byte : frame)
            byte = char(random() & 0xFF);
        all << frame;
    }
    return all;
}

// Type and endianness names are parsed once, before the timed loop, so the loop measures only
// decode, text and variant.
void Codec(benchmark::State& state)
{
    const QVector<QByteArray> data = frames();
    QVector<MnemoField> fields;
    for (const MnemoLayout& layout : kMnemos) {
        MnemoField field;
        field.type = MnemoCodec::typeFromName(QString::fromLatin1(layout.type));
        field.bigEndian = MnemoCodec::isBigEndian(QString::fromLatin1(layout.endianness));
        field.startBit = quint16(layout.start);
        field.stopBit = quint16(layout.stop);
        fields << field;
    }
    for (auto _ : state) {
        for (int i = 0; i < kValues / kMnemoCount; ++i) {
            // Because 1024 is a power of two, i & 1023 equals i % 1024 and cycles through every
            // frame in turn.
            const QByteArray& frame = data.at(i & 1023);
            for (const MnemoField& field : fields) {
                const MnemoValue value = MnemoCodec::decode(field, frame);
                // Both results go through DoNotOptimize, so neither conversion can be dropped as
                // unused.
                benchmark::DoNotOptimize(MnemoCodec::text(value));
                benchmark::DoNotOptimize(MnemoCodec::variant(value));
            }
        }
    }
    // Items are counted per decoded value: 125,000 frames times 8 fields per iteration.
    state.SetItemsProcessed(state.iterations() * kValues);
}

// A design holding one output variable with a Data Rendering of 8 Mnemonics.
QList<QModelIndex> designMnemos(MainDTModel& model)
{
    // Appends one row as the last child of `parent`, with the name in column 0 and the class in
    // column 2, inside its own undo macro, and returns its column-0 index.
    const auto add = [&model](const QModelIndex& parent, MainDTModel::ClassT itemClass,
                              const MainDTModel::RowValues& cells) {
        MainDTModel::RowValues row{{0, QStringLiteral("item")}, {2, int(itemClass)}};
        row += cells;
        const int position = model.rowCount(parent);
        model.undoStack()->beginMacro(QStringLiteral("Add"));
        model.insertNewRows(parent, position, {row});
        model.undoStack()->endMacro();
        return model.index(position, 0, parent);
    };
    // Each item is the parent of the next, so the mnemonics sit five levels deep.
    const QModelIndex network = add(QModelIndex(), MainDTModel::Network, {{4, "1 Mbits/s"}});
    const QModelIndex segment = add(network, MainDTModel::Segment, {{12, 0}});
    const QModelIndex station = add(segment, MainDTModel::Station, {{13, 1}});
    const QModelIndex variable = add(station, MainDTModel::OutputVariable, {{31, "OUT"}, {32, "0x0100"}});
    const QModelIndex rendering = add(variable, MainDTModel::DataRendering, {});
    QList<QModelIndex> mnemos;
    // One mnemonic row per layout, in kMnemos order, with type, endianness, start and stop in
    // columns 59, 60, 63 and 64.
    for (const MnemoLayout& layout : kMnemos)
        mnemos << add(rendering, MainDTModel::Mnemonic,
                      {{59, layout.type}, {60, layout.endianness}, {63, layout.start}, {64, layout.stop}});
    return mnemos;
}

// Decodes the same values as Codec, but each call starts from a model index rather than a prepared
// field.
void Design(benchmark::State& state)
{
    const QVector<QByteArray> data = frames();
    MainDTModel model;
    const QList<QModelIndex> mnemos = designMnemos(model);
    for (auto _ : state) {
        for (int i = 0; i < kValues / kMnemoCount; ++i) {
            const QByteArray& frame = data.at(i & 1023);
            for (const QModelIndex& mnemo : mnemos) {
                bool ok = false;
                benchmark::DoNotOptimize(MnemoCTModel::extractToStr(mnemo, frame));
                benchmark::DoNotOptimize(MnemoCTModel::extractToVariant(mnemo, frame, &ok));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

}  // namespace

BENCHMARK(Codec)->Unit(benchmark::kMillisecond);
BENCHMARK(Design)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The application is created before any benchmark builds a model.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
