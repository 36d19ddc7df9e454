// Fuzz target: the trace file indexer. The input is the file, read through a
// device that hands out at most as many bytes a read as byte 0 says; the
// index must count its lines (a line ends at a line feed or at the end of the
// file) and keep every kStride-th line's start, whatever the cuts.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QBuffer>

#include "tracefileindexer.h"
#include "tracelineindex.h"

namespace {

// A buffer that gives short reads, as a file on a slow device may.
class ShortReads : public QBuffer
{
public:
    explicit ShortReads(qint64 most) : m_most(most) {}

protected:
    qint64 readData(char* data, qint64 size) override { return QBuffer::readData(data, qMin(size, m_most)); }

private:
    qint64 m_most;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data + 1), int(size - 1));
    ShortReads device(qint64(data[0]) + 1);
    device.setData(text);
    if (!device.open(QIODevice::ReadOnly))
        std::abort();
    TraceLineIndex index;
    const TraceFileIndexer::Result result =
        TraceFileIndexer::index(device, text.size(), index, [](int) { return true; }, 0);
    if (result != TraceFileIndexer::Result::Done)
        std::abort();

    // The starts worked out here: offset 0, and every offset after a line
    // feed that is not the file's end.
    std::vector<qint64> starts;
    if (!text.isEmpty())
        starts.push_back(0);
    for (int i = 0; i + 1 < text.size(); ++i)
        if (text.at(i) == '\n')
            starts.push_back(i + 1);
    if (index.lineCount() != int(starts.size()))
        std::abort();
    for (size_t row = 0; row < starts.size(); row += TraceLineIndex::kStride)
        if (index.checkpointOffset(int(row)) != starts[row])
            std::abort();
    return 0;
}
