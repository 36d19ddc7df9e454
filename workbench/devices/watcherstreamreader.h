// The reading state of one remote watcher stream: bytes come in as they
// arrive (a TCP read, or one UDP datagram at a time) and leave as a block of
// whole card event records or whole watcher packets.
//
// The stream's type is decided once its first 3 bytes are there: "OV" begins
// watcher packets, a CLA 0x40 or 0x41 card event records; anything else on a
// TCP stream is the speed text of a watcher server (every leading ASCII digit)
// followed by card event records. Bytes that begin no record or packet are
// skipped up to the next place that may begin one, so a stream that lost a
// byte finds its step again; a datagram is framed on its own, and what is
// left of it is dropped. A TCP stream may end with a notice of the server
// (servernotice.h) in place of the speed text or between two records: it is
// kept, not framed.
//
// Memory stays bounded: pending bytes never hold more than one unfinished
// record or packet (at most 64 KiB) after a feed, and the caller empties the
// block.
#ifndef QUENDRIX_WATCHERSTREAMREADER_H
#define QUENDRIX_WATCHERSTREAMREADER_H

#include <QByteArray>

#include "servernotice.h"
#include "watcherframing.h"
#include "watchersequence.h"

class WatcherStreamReader
{
public:
    enum Source { TcpStream, Datagrams };

    // One framing step: what it used of the front of the bytes.
    struct Step {
        int consumed = 0;     // bytes moved to the block or skipped
        bool traffic = false; // a record header was there, or a packet with captured frames
        bool waiting = false; // the front is an unfinished record or packet
        bool skipped = false; // the consumed bytes began nothing and were dropped
    };

    explicit WatcherStreamReader(Source source);

    // Frames what it can of the bytes received so far; true when a step saw traffic.
    bool feed(const QByteArray& bytes);
    // Frames one datagram on its own: a packet cut by its end is dropped.
    bool feedDatagram(const QByteArray& datagram);

    int flowType() const { return m_flowType; }
    // The speed text of a watcher server: -1 until one was read.
    int speedText() const { return m_speedText; }
    // The server's notice, once one came.
    ServerNotice::Reason notice() const { return m_notice; }
    int pendingSize() const { return m_pending.size() - m_offset; }
    quint64 skippedBytes() const { return m_skipped; }
    const WatcherSequence& sequence() const { return m_sequence; }
    void disarm() { m_sequence.disarm(); }

    const QByteArray& block() const { return m_block; }
    QByteArray takeBlock();

    // Moves at most one record (flow 1) or packet (flow 2) from the front of
    // the bytes to the end of the block, or skips what begins none.
    static Step frameOne(int flowType, const char* data, int size, QByteArray& block, WatcherSequence& sequence);

private:
    bool decideFlowType();
    // Takes a notice at the front of a TCP stream; false while one may still be coming.
    bool takeNotice(bool& taken);
    bool frameAll();
    void dropPending(const char* why);

    Source m_source;
    QByteArray m_pending;
    int m_offset = 0; // bytes at the front of m_pending already framed
    QByteArray m_block;
    WatcherSequence m_sequence;
    int m_flowType = WatcherFraming::FlowUnknown;
    int m_speedText = -1;
    ServerNotice::Reason m_notice = ServerNotice::None;
    quint64 m_skipped = 0;
};

#endif
