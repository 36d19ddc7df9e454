// The bytes a read loop has handed out that their receiver has not yet taken.
// A loop whose receiver runs on another thread (the window's decoding) asks
// before each read whether it may go on; while the backlog is at its limit it
// waits instead of reading, so that a source faster than its receiver is held
// back where it is bounded (a socket's buffer, then the peer itself) rather
// than in a queue of blocks that grows without end.
//
// Threads: the loop calls handedOut() and waitWhileFull(), the receiver
// taken(); any thread may read the figures.
#ifndef QUENDRIX_BLOCKBACKLOG_H
#define QUENDRIX_BLOCKBACKLOG_H

#include <QtGlobal>

#include <condition_variable>
#include <mutex>

class BlockBacklog
{
public:
    // 0: no limit, every block is handed out at once (the default).
    void setLimit(qint64 bytes);
    qint64 limit() const;

    void handedOut(qint64 bytes);
    // A receiver of an earlier loop may report blocks this one never handed
    // out: the backlog never goes below 0.
    void taken(qint64 bytes);
    // Starts again from an empty backlog (a new loop).
    void reset();

    // True, after waiting at most `ms` milliseconds for the receiver, while
    // the backlog is still at its limit: the caller must not read on yet.
    bool waitWhileFull(int ms);

    qint64 waiting() const;
    // The times a loop found the backlog full and held back.
    quint64 holds() const;

private:
    bool full() const { return m_limit > 0 && m_waiting >= m_limit; }

    mutable std::mutex m_mutex;
    std::condition_variable m_taken;
    qint64 m_limit = 0;
    qint64 m_waiting = 0;
    quint64 m_holds = 0;
};

#endif
