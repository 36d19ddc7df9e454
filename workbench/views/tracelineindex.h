#pragma once

#include <QVector>
#include <QtGlobal>

#include <limits>

// Where the lines of a trace file start, kept sparsely: the offset of every
// kStride-th line and the number of lines. A row is found by seeking to its
// checkpoint and reading on at most kStride - 1 lines, which one small read
// covers, so the index costs 8 / kStride bytes a line whatever the file size.
class TraceLineIndex
{
public:
    static constexpr int kStride = 16;

    void clear();
    void swap(TraceLineIndex& other) noexcept;

    int lineCount() const { return m_lines; }
    // Rows are counted in an int, as the views count them.
    bool isFull() const { return m_lines == std::numeric_limits<int>::max(); }

    // Records that a line starts at `offset`; false (nothing recorded) once
    // the row count cannot grow any more. Inline: the indexer calls it for
    // every line of the file.
    bool append(qint64 offset)
    {
        if (isFull())
            return false;
        if (m_lines % kStride == 0)
            m_checkpoints.append(offset);
        ++m_lines;
        return true;
    }

    // Forgets the first `strides` strides: the line that started the next
    // one becomes line 0.
    void dropFrontStrides(int strides);

    // First row of the stride that holds `row`, and where that row's line starts.
    static int checkpointRow(int row) { return row - row % kStride; }
    qint64 checkpointOffset(int row) const { return m_checkpoints.at(row / kStride); }

    // Heap bytes held by the index, capacity included.
    qint64 memoryBytes() const { return qint64(m_checkpoints.capacity()) * qint64(sizeof(qint64)); }
    void squeeze() { m_checkpoints.squeeze(); }

private:
    QVector<qint64> m_checkpoints;
    int m_lines = 0;
};
