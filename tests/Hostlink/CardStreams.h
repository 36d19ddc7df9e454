// Streams of card frames for property tests, drawn from a fixed seed: events
// with and without CRC whose CP counts on through 0x80 and wraps, replies with
// the card's status words, 0xFF separators; DATA random, bus-like (the
// simulated watcher board's frame records), made of whole frames, or of tiny
// replies of 0x80 bytes. And the ways a gateway may cut a stream into records.
#ifndef TESTS_HOSTLINK_CARDSTREAMS_H
#define TESTS_HOSTLINK_CARDSTREAMS_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <random>
#include <vector>

#include <boost/crc.hpp>

#include "IProtocol.h"
#include "SimBusFrames.h"
#include "StatusWords.h"

namespace cardstreams {

typedef std::vector<uint8_t> Bytes;

enum class Data { Random, BusLike, Frames, TinyReplies };
enum class Cut { FramePerRecord, SplitFrames, Random, BytePerRecord, ManyFramesPerRecord };

const Data kAllData[] = {Data::Random, Data::BusLike, Data::Frames, Data::TinyReplies};
const Cut kAllCuts[] = {Cut::FramePerRecord, Cut::SplitFrames, Cut::Random, Cut::BytePerRecord,
                        Cut::ManyFramesPerRecord};

inline const char* name(Data d)
{
    switch (d) {
    case Data::Random:
        return "random data";
    case Data::BusLike:
        return "bus-like data";
    case Data::Frames:
        return "data of whole frames";
    default:
        return "data of tiny replies";
    }
}

inline const char* name(Cut c)
{
    switch (c) {
    case Cut::FramePerRecord:
        return "one frame a record";
    case Cut::SplitFrames:
        return "each frame split in two at a moving point";
    case Cut::Random:
        return "records cut at random";
    case Cut::BytePerRecord:
        return "one byte a record";
    default:
        return "many frames a record";
    }
}

// A frame as a card sends it: CLA (odd with a CRC), the header fields, LEN,
// DATA and, with a CRC, the CRC of all bytes before it, high byte first.
inline Bytes frame_bytes(uint8_t cla, const Bytes& fields, const Bytes& data, bool crc)
{
    Bytes f = {uint8_t(cla | (crc ? 1 : 0))};
    f.insert(f.end(), fields.begin(), fields.end());
    f.push_back(uint8_t(data.size() >> 8));
    f.push_back(uint8_t(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    if (crc) {
        // CRC-16/CCITT-FALSE, table-driven (the library's computes it bit by bit).
        boost::crc_optimal<16, 0x1021, 0xFFFF, 0, false, false> crc16;
        crc16.process_bytes(f.data(), f.size());
        const uint16_t c = crc16.checksum();
        f.push_back(uint8_t(c >> 8));
        f.push_back(uint8_t(c));
    }
    return f;
}

inline Bytes event_bytes(uint8_t id, uint8_t cp, uint16_t sw, const Bytes& data, bool crc)
{
    return frame_bytes(IProtocol::CLA_EVENT, {id, cp, uint8_t(sw >> 8), uint8_t(sw)}, data, crc);
}

inline Bytes reply_bytes(uint16_t sw, const Bytes& data, bool crc)
{
    return frame_bytes(IProtocol::CLA_REPLY, {uint8_t(sw >> 8), uint8_t(sw)}, data, crc);
}

struct Stream {
    Bytes bytes;
    std::vector<Bytes> frames;  // each frame's bytes, in order
    std::vector<size_t> starts; // offset of each frame
    std::vector<size_t> ends;   // offset after each frame (and its separator)
};

class Maker {
public:
    Maker(uint32_t seed, Data data)
        : m_rng(seed)
        , m_data(data)
        , m_cp(static_cast<uint8_t>(seed))
    {
    }

    std::mt19937& rng() { return m_rng; }

    // Appends `count` frames, one 0xFF after some of them.
    void append(Stream& s, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            append_frame(s, next_frame());
    }

    void append_frame(Stream& s, const Bytes& frame)
    {
        s.starts.push_back(s.bytes.size());
        s.frames.push_back(frame);
        s.bytes.insert(s.bytes.end(), frame.begin(), frame.end());
        if (pick(5) == 0)
            s.bytes.push_back(0xFF);
        s.ends.push_back(s.bytes.size());
    }

    // Events twice as often as replies, half of each with a CRC.
    Bytes next_frame()
    {
        const bool crc = pick(2) == 0;
        if (pick(3) == 0) {
            const IProtocol::REPLY_FRAME r = reply();
            return reply_bytes(r.SW, r.DATA, crc);
        }
        const uint16_t sw = pick(20) == 0 ? IProtocol::SW_FIFO_OVERFLOW : IProtocol::SW_OK;
        const uint8_t id = pick(10) == 0 ? uint8_t(pick(256)) : 1;
        return event_bytes(id, m_cp++, sw, data(), crc);
    }

    // A frame a card may send that the hunt after damage would not take: a
    // reply whose status word is outside the table, events with SW 0 (the
    // console's strange event) or another word than 0xA000 and 0x8001.
    Bytes unusual_frame()
    {
        const bool crc = pick(2) == 0;
        switch (pick(3)) {
        case 0:
            return reply_bytes(0x1234, data(), crc);
        case 1:
            return event_bytes(1, m_cp++, 0x0000, data(), crc);
        default:
            return event_bytes(1, m_cp++, 0xB000, data(), crc);
        }
    }

    // An event of `length` DATA bytes of the maker's kind.
    Bytes long_event(size_t length, bool crc) { return event_bytes(1, m_cp++, IProtocol::SW_OK, data(length), crc); }

    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }

    Bytes random_bytes(size_t n)
    {
        Bytes b(n);
        for (uint8_t& x : b)
            x = uint8_t(m_rng() >> 24);
        return b;
    }

private:
    IProtocol::REPLY_FRAME reply()
    {
        IProtocol::REPLY_FRAME r;
        const size_t n = sizeof StatusWords::kTable / sizeof StatusWords::kTable[0];
        r.SW = StatusWords::kTable[pick(4) == 0 ? pick(n) : 0].sw;
        r.DATA = data();
        return r;
    }

    // Mostly short, some of a few hundred bytes, a few of some kilobytes.
    size_t data_length()
    {
        const size_t roll = pick(100);
        return roll < 70 ? pick(41) : roll < 96 ? 41 + pick(600) : 641 + pick(5000);
    }

    Bytes data() { return data(data_length()); }

    Bytes data(size_t n)
    {
        if (m_data == Data::Random)
            return random_bytes(n);
        Bytes d;
        while (d.size() < n) {
            const Bytes piece = m_data == Data::BusLike  ? simcard::frame_record(m_bus.next())
                                : m_data == Data::Frames ? inner_frame()
                                                         : tiny_reply();
            d.insert(d.end(), piece.begin(), piece.end());
        }
        d.resize(n);
        return d;
    }

    // A reply of a few 0x80 bytes: 80 A0 00 00 L 80 ... (DATA that reads as
    // frames at every byte).
    Bytes tiny_reply() { return reply_bytes(IProtocol::SW_OK, Bytes(pick(4), 0x80), false); }

    // A short frame of the protocol, for DATA that reads as frames.
    Bytes inner_frame()
    {
        const Bytes tiny = random_bytes(pick(6));
        if (pick(2) == 0)
            return reply_bytes(IProtocol::SW_OK, tiny, pick(2) == 0);
        return event_bytes(1, uint8_t(pick(256)), IProtocol::SW_OK, tiny, pick(2) == 0);
    }

    std::mt19937 m_rng;
    Data m_data;
    uint8_t m_cp;
    simcard::SimBusFrames m_bus;
};

// Offsets after each record when `s` is cut the given way.
inline std::vector<size_t> record_ends(const Stream& s, Cut cut, std::mt19937& rng)
{
    std::vector<size_t> ends;
    auto pick = [&](size_t lo, size_t hi) { return std::uniform_int_distribution<size_t>(lo, hi)(rng); };
    switch (cut) {
    case Cut::FramePerRecord:
        ends = s.ends;
        break;
    case Cut::SplitFrames:
        for (size_t k = 0; k < s.frames.size(); ++k) {
            const size_t size = s.frames[k].size();
            if (size > 1)
                ends.push_back(s.starts[k] + 1 + (k * 7 + k / 13) % (size - 1));
            ends.push_back(s.ends[k]);
        }
        break;
    case Cut::Random:
        for (size_t at = pick(1, 300); at < s.bytes.size(); at += pick(1, 300))
            ends.push_back(at);
        break;
    case Cut::BytePerRecord:
        for (size_t at = 1; at < s.bytes.size(); ++at)
            ends.push_back(at);
        break;
    case Cut::ManyFramesPerRecord:
        for (size_t k = pick(1, 50); k < s.ends.size(); k += pick(2, 50))
            ends.push_back(s.ends[k]);
        break;
    }
    if (ends.empty() || ends.back() != s.bytes.size())
        ends.push_back(s.bytes.size());
    return ends;
}

// The bytes of a received frame as the card sent them.
inline Bytes wire(const IProtocol::EVENT_FRAME& e)
{
    Bytes b = {e.CLA, e.ID, e.CP, uint8_t(e.SW >> 8), uint8_t(e.SW), uint8_t(e.LEN >> 8), uint8_t(e.LEN)};
    b.insert(b.end(), e.DATA.begin(), e.DATA.end());
    if (e.CLA & 1) {
        b.push_back(uint8_t(e.CRC >> 8));
        b.push_back(uint8_t(e.CRC));
    }
    return b;
}

inline Bytes wire(const IProtocol::REPLY_FRAME& r)
{
    Bytes b = {r.CLA, uint8_t(r.SW >> 8), uint8_t(r.SW), uint8_t(r.LEN >> 8), uint8_t(r.LEN)};
    b.insert(b.end(), r.DATA.begin(), r.DATA.end());
    if (r.CLA & 1) {
        b.push_back(uint8_t(r.CRC >> 8));
        b.push_back(uint8_t(r.CRC));
    }
    return b;
}

} // namespace cardstreams

#endif
