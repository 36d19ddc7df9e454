/*
 * Keeps the byte count a read loop has handed out and its limit under one mutex. The count rises
 * in handedOut() and falls in taken() or reset(). setLimit(), taken() and reset() can each end a
 * hold, so each one wakes the condition variable, and a loop blocked in waitWhileFull() then tests
 * full() again. handedOut() never wakes anyone, because it can only make the backlog fuller.
 */
#include "blockbacklog.h"

#include <chrono>

void BlockBacklog::setLimit(qint64 bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_limit = qMax<qint64>(0, bytes);
    }
    // Notified after the lock is dropped, so a woken waiter does not block again on the mutex; a
    // new limit of 0, or one above the backlog, ends any hold.
    m_taken.notify_all();
}

qint64 BlockBacklog::limit() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_limit;
}

void BlockBacklog::handedOut(qint64 bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waiting += qMax<qint64>(0, bytes);
}

void BlockBacklog::taken(qint64 bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Clamped at 0: with 100 bytes waiting and 150 reported taken, the backlog becomes 0, not
        // -50.
        m_waiting = qMax<qint64>(0, m_waiting - qMax<qint64>(0, bytes));
    }
    m_taken.notify_all();
}

void BlockBacklog::reset()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting = 0;
    }
    m_taken.notify_all();
}

bool BlockBacklog::waitWhileFull(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A backlog under its limit returns at once, is not counted as a hold and never waits.
    if (!full())
        return false;
    ++m_holds;
    // wait_for with a predicate returns the predicate's last value, so the negation is true only
    // when the backlog is still full after ms milliseconds; spurious wakeups are absorbed by the
    // predicate.
    return !m_taken.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !full(); });
}

qint64 BlockBacklog::waiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
}

quint64 BlockBacklog::holds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_holds;
}
