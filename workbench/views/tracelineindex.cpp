#include "tracelineindex.h"

#include <limits>

void TraceLineIndex::clear()
{
    m_checkpoints.clear();
    m_lines = 0;
}

void TraceLineIndex::swap(TraceLineIndex& other) noexcept
{
    m_checkpoints.swap(other.m_checkpoints);
    qSwap(m_lines, other.m_lines);
}

// Rows are counted in an int, as the views count them.
bool TraceLineIndex::isFull() const
{
    return m_lines == std::numeric_limits<int>::max();
}

bool TraceLineIndex::append(qint64 offset)
{
    if (isFull())
        return false;
    if (m_lines % kStride == 0)
        m_checkpoints.append(offset);
    ++m_lines;
    return true;
}
