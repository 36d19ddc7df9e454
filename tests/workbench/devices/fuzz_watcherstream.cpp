// Fuzz target: the watcher stream reader on a TCP flow (the input cut into
// reads of varying size) and on UDP datagrams (the input cut by 2-byte
// length prefixes), and the card's framing steps on the raw input.
//
// Input: byte 0 picks the road (bit 0: datagrams) and the largest read; the
// rest is the stream.
#include <cstdint>
#include <cstdlib>

#include <QLoggingCategory>

#include "orvigilcard.h"
#include "watcherstreamreader.h"

namespace {

// The largest unfinished unit a reader may keep: a card event record with CRC.
const int kMaxPending = 7 + 0xFFFF + 2;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// A block holds whole records or packets only: read again, it comes out the same.
void requireWhole(const QByteArray& block)
{
    if (block.isEmpty())
        return;
    WatcherStreamReader again(WatcherStreamReader::TcpStream);
    again.feed(block);
    require(again.skippedBytes() == 0 && again.pendingSize() == 0);
    require(again.takeBlock() == block);
}

void readAsTcp(const QByteArray& stream, int max_read)
{
    WatcherStreamReader reader(WatcherStreamReader::TcpStream);
    int read = 1;
    for (int at = 0; at < stream.size(); at += read) {
        read = 1 + (quint8(stream[at]) % max_read);
        reader.feed(stream.mid(at, read));
        require(reader.pendingSize() <= kMaxPending);
        const QByteArray block = reader.takeBlock();
        require(block.isEmpty() || reader.flowType() != WatcherFraming::FlowUnknown);
        requireWhole(block);
    }
}

void readAsDatagrams(const QByteArray& stream)
{
    WatcherStreamReader reader(WatcherStreamReader::Datagrams);
    for (int at = 0; at + 2 <= stream.size();) {
        const int size = quint8(stream[at]) << 8 | quint8(stream[at + 1]);
        const QByteArray datagram = stream.mid(at + 2, size);
        at += 2 + datagram.size();
        reader.feedDatagram(datagram);
        require(reader.pendingSize() == 0);
        requireWhole(reader.takeBlock());
    }
}

// The card's own steps: each call moves bytes on until it asks for more.
void frameWithTheCardsSteps(const QByteArray& stream)
{
    OrvigilCard card;
    for (int flow : {1, 2}) {
        QByteArray pending = stream;
        QByteArray block;
        quint64 last = 0;
        bool armed = false;
        bool more = true;
        while (more) {
            const int before = pending.size();
            if (flow == 1)
                card.treatIProtEvtPkt(&pending, &block, &last, &armed, &more);
            else
                card.treatOvpPkt(&pending, &block, &last, &armed, &more);
            require(!more || pending.size() < before);
        }
        require(block.size() + pending.size() <= stream.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("quendrix.orvigil.debug=false"));
        return true;
    }();
    (void)quiet;
    if (size < 1 || size > 0x40000)
        return 0;
    const QByteArray stream(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    if (data[0] & 1)
        readAsDatagrams(stream);
    else
        readAsTcp(stream, 1 + (data[0] >> 1) * 64);
    frameWithTheCardsSteps(stream);
    return 0;
}
