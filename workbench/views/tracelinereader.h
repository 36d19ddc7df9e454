#pragma once

#include <QByteArray>
#include <QVector>

class QIODevice;

// Reads lines of a trace file with bounded memory: a line longer than the
// bound keeps only its first bytes and the rest is skipped, so a damaged file
// with no line feed for gigabytes costs no more than a normal line.
class TraceLineReader
{
public:
    // Bytes of a line kept for display; real trace lines hold a few hundred.
    static constexpr int kLineBound = 64 * 1024;

    struct Line
    {
        QByteArray text;        // without its line end ("\n" or "\r\n")
        bool complete = false;  // ended by a line feed, so it cannot grow
    };

    // Up to `count` lines starting at `offset`; fewer at the end of the file.
    static QVector<Line> readLines(QIODevice& file, qint64 offset, int count, int bound = kLineBound);

    // Offset of the line `count` lines after the one starting at `offset`;
    // -1 when the file ends first.
    static qint64 lineStartAfter(QIODevice& file, qint64 offset, int count);
};
