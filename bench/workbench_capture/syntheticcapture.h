// The synthetic 5 Mbit/s capture of the capture benches: the bus of a small
// network (20 variables whose data carries a status byte, a presence
// variable, an acknowledged message and three padding identifiers every
// cycle, about 1 % of frames with an error), cut into card event blocks (16
// frames a record, blocks of just over 999 bytes, as the watcher source
// emits them) or watcher packets (one packet a block).
#ifndef QUENDRIX_BENCH_SYNTHETICCAPTURE_H
#define QUENDRIX_BENCH_SYNTHETICCAPTURE_H

#include <cstdio>
#include <vector>

#include <unistd.h>

#include <QByteArray>

#include "capturebytes.h"

namespace syntheticcapture {

using namespace capturebytes;

inline const size_t kFrames = 1000000;
inline const size_t kFramesPerRecord = 16;
inline const size_t kFramesPerPacket = 24;
inline const size_t kBlockThreshold = 999;

struct BusFrame
{
    Bytes bytes;
    uint16_t status = 0;
    uint32_t silence = 0; // ticks
    uint16_t fc = 0;      // ticks
};

// The bus of a small 5 Mbit/s network: 20 variables, a presence variable,
// one acknowledged message every cycle and three padding frames.
class SyntheticBus
{
public:
    explicit SyntheticBus(uint32_t identifiers = 20) : m_identifiers(identifiers) {}

    BusFrame next()
    {
        if (m_queue.empty())
            fillCycle();
        BusFrame f = std::move(m_queue.front());
        m_queue.erase(m_queue.begin());
        return f;
    }

private:
    void push(Bytes bytes, uint32_t silence)
    {
        BusFrame f;
        f.bytes = std::move(bytes);
        f.silence = silence;
        f.fc = uint16_t((f.bytes.size() * 8 + 61) * 10); // preamble, delimiters, bits
        // About one frame in a hundred carries an error: glitches, or a
        // damaged FCS.
        if (++m_count % 100 == 0) {
            if (m_count % 200 == 0)
                f.status = 0x01;
            else
                f.bytes.back() ^= 0x5A;
        }
        m_queue.push_back(std::move(f));
    }

    void fillCycle()
    {
        for (uint32_t i = 0; i < m_identifiers; ++i, ++m_next) {
            const uint16_t id = uint16_t(m_next % m_identifiers + 0x0100 * (m_identifiers <= 0xFE00 ? 1 : 0));
            push(idDat(id), 80);
            const uint8_t v = uint8_t(m_cycle + i);
            push(rpDat({v, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, uint8_t(v / 16), 0x05}), 40);
        }
        push(idDat(uint16_t(0x1400 | (m_cycle & 0x3F))), 80);
        push(rpDat({0x50, 0x05}), 40);
        push(idDat(0x0300, 0x05), 80);
        push(frame({0x14, 0x03, 0x00, 0x10, 0x03, 0x00, 0x20, uint8_t(m_cycle), 0x42, 0x43, 0x44}), 40);
        push(frame({0x30}), 40);
        for (int p = 0; p < 3; ++p)
            push(idDat(0x01E0), 80);
        ++m_cycle;
    }

    uint32_t m_identifiers;
    uint32_t m_next = 0;
    uint32_t m_cycle = 0;
    uint64_t m_count = 0;
    std::vector<BusFrame> m_queue;
};

struct Capture
{
    std::vector<QByteArray> blocks;
    size_t frames = 0;
};

inline Capture eventBlocks(SyntheticBus& bus, size_t frames)
{
    Capture c;
    c.frames = frames;
    Bytes block;
    uint8_t cp = 0;
    for (size_t done = 0; done < frames;) {
        Bytes data;
        for (size_t i = 0; i < kFramesPerRecord && done < frames; ++i, ++done) {
            const BusFrame f = bus.next();
            Fields fields;
            fields.status = f.status;
            fields.aboveIfc = f.silence;
            fields.fc = f.fc;
            fields.glc = f.status ? 3 : 0;
            fields.jitter = 2;
            append(data, tlvRecord(f.bytes, fields));
        }
        append(block, eventRecord(cp++, data));
        if (block.size() > kBlockThreshold || done == frames) {
            c.blocks.push_back(qbytes(block));
            block.clear();
        }
    }
    return c;
}

inline Capture packetBlocks(SyntheticBus& bus, size_t frames)
{
    Capture c;
    c.frames = frames;
    uint64_t stamp = 1700000000000000ull;
    uint64_t counter = 1;
    for (size_t done = 0; done < frames;) {
        std::vector<Bytes> records;
        for (size_t i = 0; i < kFramesPerPacket && done < frames; ++i, ++done) {
            const BusFrame f = bus.next();
            PacketFields pf;
            pf.speedBits = 4; // 5 Mbit/s
            pf.status = f.status;
            pf.fc = uint32_t(f.fc) / 5; // ticks of 0.02 µs in tenths of a µs
            pf.silence = f.silence / 5;
            pf.stampUs = stamp;
            pf.glc = f.status ? 3 : 0;
            pf.jitter = 8;
            stamp += (f.fc + f.silence) / 50;
            records.push_back(packetRecord(f.bytes, pf));
        }
        c.blocks.push_back(qbytes(packet(counter++, records)));
    }
    return c;
}

// Resident memory of the process, in kB.
inline long residentKb()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace syntheticcapture

#endif
