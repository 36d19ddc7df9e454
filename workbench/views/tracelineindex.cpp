/*
 * Resets, exchanges and trims the sparse checkpoint list together with the line count it
 * describes.
 */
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

void TraceLineIndex::dropFrontStrides(int strides)
{
    const int dropped = qBound(0, strides, m_checkpoints.size());
    m_checkpoints.remove(0, dropped);
    // For example, dropping all 3 strides of 35 lines gives 35 - 48, which qMax holds at 0.
    m_lines = qMax(0, m_lines - dropped * kStride);
}
