// The frame trace table over a trace file of 10,000,000 lines (about 1.4 GB,
// written once into the temporary folder, or where TRACE_BENCH_FILE says):
// indexing it, compared with plainly reading it, the index's memory, and
// moving between the last and the first lines, in the model and in a view.
#include "mainatmodel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kLines = 10000000;

QString benchFile()
{
    const QByteArray chosen = qgetenv("TRACE_BENCH_FILE");
    return chosen.isEmpty() ? QDir::temp().filePath(QStringLiteral("bench_trace_10M.vtrc"))
                            : QString::fromLocal8Bit(chosen);
}

// A line as the capture writes it: fields 0, 2 and 3 empty, the tick in
// field 5, the control name in field 8.
QByteArray line(int number)
{
    static const char* const controls[] = {"ID_DAT", "RP_DAT", "ID_MSG", "RP_FIN"};
    const quint64 tick = 1765530000000000ull + quint64(number) * 150;
    return QStringLiteral("\t%1\t\t\t2026-12-12 10:00:%2\t%3\t150\t62\t%4\t0x%5\t0x40\t8\t\t"
                          "01 02 03 04 05 06 07 08\t\t\t\t\t\t\t\t0x%6\n")
        .arg(number)
        .arg(double(number % 60000) / 1000.0, 0, 'f', 3)
        .arg(tick)
        .arg(QLatin1String(controls[number % 4]))
        .arg(number % 0x10000, 4, 16, QLatin1Char('0'))
        .arg(number % 0x10000, 4, 16, QLatin1Char('0'))
        .toLatin1();
}

// Writes the file unless it is there with the right number of lines (its
// size is kept beside it).
QString ensureFile()
{
    const QString path = benchFile();
    QFile sizeNote(path + QStringLiteral(".size"));
    if (QFile::exists(path) && sizeNote.open(QIODevice::ReadOnly) &&
        sizeNote.readAll().toLongLong() == QFile(path).size())
        return path;
    sizeNote.close();
    std::fprintf(stderr, "writing %d lines to %s\n", kLines, qPrintable(path));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QByteArray buffer;
    for (int i = 0; i < kLines; ++i) {
        buffer += line(i + 1);
        if (buffer.size() > (4 << 20)) {
            file.write(buffer);
            buffer.clear();
        }
    }
    file.write(buffer);
    file.close();
    if (sizeNote.open(QIODevice::WriteOnly))
        sizeNote.write(QByteArray::number(QFile(path).size()));
    return path;
}

// The view needs an application; benchmarks that use it make it first.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_tracetable";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
}

MainATModel& sharedModel()
{
    static MainATModel model;
    if (model.rowCount() == 0)
        model.setFilePath(ensureFile());
    return model;
}

void BM_ReadWholeFile(benchmark::State& state)
{
    const QString path = ensureFile();
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        qint64 got = 0;
        while ((got = file.read(chunk.data(), chunk.size())) > 0)
            total += got;
    }
    state.SetBytesProcessed(total);
}
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IndexTenMillionLines(benchmark::State& state)
{
    const QString path = ensureFile();
    const qint64 size = QFile(path).size();
    MainATModel model;
    for (auto _ : state) {
        model.setFilePath(path);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["lines"] = model.rowCount();
    state.counters["index_bytes_per_line"] = double(model.indexMemoryBytes()) / model.rowCount();
    state.counters["file_bytes_per_line"] = double(size) / model.rowCount();
}
BENCHMARK(BM_IndexTenMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// One screen of 40 rows, every column, as a view asks for them.
void readScreen(const MainATModel& model, int firstRow)
{
    for (int row = firstRow; row < firstRow + 40; ++row)
        for (int column = 0; column < MainATModel::ColumnCount; ++column)
            benchmark::DoNotOptimize(model.data(model.index(row, column)));
}

// Each round goes to a screen near the end and one near the start that were
// not read before, so every screen is read from the file.
void BM_ModelLastScreenAndBack(benchmark::State& state)
{
    MainATModel& model = sharedModel();
    model.setOrvigilSpeed(1);
    int round = 0;
    for (auto _ : state) {
        const int step = (round++ % 2000) * 2048;
        readScreen(model, model.rowCount() - 40 - step);
        readScreen(model, step);
    }
}
BENCHMARK(BM_ModelLastScreenAndBack)->Unit(benchmark::kMicrosecond);

// The same in a table view: scroll to the bottom, paint, scroll to the top,
// paint.
void BM_ViewScrollToEndAndBack(benchmark::State& state)
{
    ensureApplication();
    MainATModel& model = sharedModel();
    QTableView view;
    view.setModel(&model);
    view.resize(1600, 900);
    view.show();
    QCoreApplication::processEvents();
    int bottomRow = -1;
    for (auto _ : state) {
        view.scrollToBottom();
        view.viewport()->repaint();
        bottomRow = view.rowAt(view.viewport()->height() - 1);
        view.scrollToTop();
        view.viewport()->repaint();
    }
    state.counters["bottom_row_shown"] = bottomRow;
}
BENCHMARK(BM_ViewScrollToEndAndBack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
