/*
 * Scans a trace file in 16 KiB reads with a line-feed search. readLines collects up to a given
 * number of lines, each cut to a bound. lineStartAfter only counts line feeds to find where a
 * later line starts. Both seek to the given offset first and leave the device just past their last
 * read.
 */
#include "tracelinereader.h"

#include <QIODevice>

#include <cstring>

namespace {

constexpr qint64 kChunk = 16 * 1024;

// Ends a line: drops the carriage return of a CRLF line end.
void finishLine(TraceLineReader::Line& line, bool complete)
{
    // Only a complete line loses a trailing CR; a line cut short by the end of the file keeps it,
    // since no line feed followed it.
    if (complete && line.text.endsWith('\r'))
        line.text.chop(1);
    line.complete = complete;
}

}  // namespace

QVector<TraceLineReader::Line> TraceLineReader::readLines(QIODevice& file, qint64 offset, int count, int bound)
{
    QVector<Line> lines;
    if (count <= 0 || offset < 0 || !file.seek(offset))
        return lines;
    QByteArray chunk(int(kChunk), Qt::Uninitialized);
    Line current;
    // Set once bytes of a new line have been seen. A file ending without a line feed still yields
    // its last line, while one ending with a line feed adds no empty line.
    bool started = false;
    while (lines.size() < count) {
        const qint64 got = file.read(chunk.data(), kChunk);
        if (got <= 0)
            break;
        const char* data = chunk.constData();
        qint64 pos = 0;
        while (pos < got && lines.size() < count) {
            started = true;
            const void* hit = std::memchr(data + pos, '\n', size_t(got - pos));
            const qint64 end = hit ? static_cast<const char*>(hit) - data : got;
            // One byte over the bound is kept so that a "\r" cut off at the
            // bound is never mistaken for a line end.
            const qint64 room = qint64(bound) + 1 - current.text.size();
            if (room > 0)
                current.text.append(data + pos, int(qMin(room, end - pos)));
            pos = end;
            if (!hit)
                break;
            ++pos;
            finishLine(current, true);
            // The cut comes after the CR check, so a 6-byte line with bound 4 keeps its first 4
            // bytes.
            if (current.text.size() > bound)
                current.text.truncate(bound);
            lines.append(current);
            current = Line();
            started = false;
        }
    }
    // The file ended inside a line; that line is returned marked incomplete.
    if (started && lines.size() < count) {
        finishLine(current, false);
        if (current.text.size() > bound)
            current.text.truncate(bound);
        lines.append(current);
    }
    return lines;
}

qint64 TraceLineReader::lineStartAfter(QIODevice& file, qint64 offset, int count)
{
    if (offset < 0 || !file.seek(offset))
        return -1;
    // Zero lines on is the line itself, but only after the seek above succeeded.
    if (count <= 0)
        return offset;
    QByteArray chunk(int(kChunk), Qt::Uninitialized);
    qint64 base = offset;
    for (;;) {
        const qint64 got = file.read(chunk.data(), kChunk);
        if (got <= 0)
            return -1;
        const char* data = chunk.constData();
        qint64 pos = 0;
        while (pos < got) {
            const void* hit = std::memchr(data + pos, '\n', size_t(got - pos));
            if (!hit)
                break;
            pos = static_cast<const char*>(hit) - data + 1;
            // base is the file offset of the chunk's first byte. With count 2, the result is the
            // offset just past the second line feed read.
            if (--count == 0)
                return base + pos;
        }
        base += got;
    }
}
