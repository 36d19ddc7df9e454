#include "tracelineindex.h"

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
