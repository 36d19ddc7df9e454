#pragma once

#include <QtGlobal>

#include <functional>

class QIODevice;
class TraceLineIndex;

// Builds the line index of a trace file with one pass of large reads and a
// line-feed search, the cost of which is close to reading the file.
class TraceFileIndexer
{
public:
    // Full: the row count reached its limit and the rest of the file is left out.
    enum class Result { Done, Full, ReadError, Abandoned };

    // Called every interval with the progress in percent; returns false
    // to abandon the scan (the index must not be touched afterwards).
    using Progress = std::function<bool(int percent)>;

    // Indexes the first `size` bytes of `file` into `index` (which is
    // cleared), calling `progress` whenever more than `intervalMs` passed.
    static Result index(QIODevice& file, qint64 size, TraceLineIndex& index, const Progress& progress,
                        qint64 intervalMs = 100);

    // Progress of a scan that has reached the line starting at `offset`.
    static int percent(qint64 offset, qint64 size);
};
