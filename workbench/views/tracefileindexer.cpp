#include "tracefileindexer.h"

#include "tracelineindex.h"

#include <QElapsedTimer>
#include <QIODevice>

#include <cstring>

namespace {

constexpr qint64 kChunk = 1024 * 1024;

}  // namespace

int TraceFileIndexer::percent(qint64 offset, qint64 size)
{
    if (size <= 0)
        return 100;
    return qRound(float(double(offset) * 100.0 / double(size)));
}

TraceFileIndexer::Result TraceFileIndexer::index(QIODevice& file, qint64 size, TraceLineIndex& index,
                                                 const Progress& progress, qint64 intervalMs)
{
    index.clear();
    if (size <= 0 || !file.seek(0))
        return Result::Done;
    // No larger than the file: most traces are far smaller than a chunk,
    // and the buffer is made at every indexing.
    QByteArray chunk(int(qMin(kChunk, size)), Qt::Uninitialized);
    QElapsedTimer timer;
    timer.start();
    index.append(0);
    qint64 lastLineStart = 0;
    for (qint64 base = 0; base < size;) {
        const qint64 got = file.read(chunk.data(), qMin(kChunk, size - base));
        if (got <= 0)
            return Result::ReadError;
        const char* data = chunk.constData();
        for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(data + got - p))));) {
            ++p;
            const qint64 next = base + (p - data);
            // A final line feed ends the last line; it starts none.
            if (next < size) {
                if (!index.append(next))
                    return Result::Full;
                lastLineStart = next;
            }
        }
        base += got;
        if (timer.elapsed() > intervalMs) {
            if (progress && !progress(percent(lastLineStart, size)))
                return Result::Abandoned;
            timer.restart();
        }
    }
    return Result::Done;
}
