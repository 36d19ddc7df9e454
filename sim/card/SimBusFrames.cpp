/*
 * Produces the simulated bus's frames and writes them out in three forms: a TLV record for card
 * events, a 0xC0 record for watcher packets (with 0xC1 filler records and the "OV" packet around
 * them), and a stream of card event records. Each call to SimBusFrames::next uses up one frame
 * number. Every record built from one SimBusFrames therefore shares one numbering. The date and
 * silence of a paced frame depend only on how many frames have come since set_pace.
 */
#include "SimBusFrames.h"

#include <stdint.h>

#include <algorithm>

#include "CTLV.h"
#include "CFipNode.h"
#include "IProtocol.h"
#include "SimCard.h"

namespace simcard {

namespace {

const uint16_t kFirstIdentifier = 0x0100;
const unsigned kIdentifiers = 8;
const unsigned kDataBytes = 8;
// Bit times of the four speeds, in nanoseconds.
const uint32_t kBitNs[4] = {32000, 1000, 400, 200};
const uint32_t kSilenceBits = 20;
// Above any bus's frame rate; keeps the pacing arithmetic within 64 bits.
const uint32_t kMaxRate = 1000000;

void append_be(Bytes& out, uint64_t value, unsigned size)
{
    // Writes the low `size` bytes of value, most significant first: value 0x1234 with size 3 gives
    // 00 12 34, and any higher bytes are dropped.
    for (unsigned i = size; i-- > 0;)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The FIP frame check sequence (generator 0x1021, register 0, complemented),
// appended high byte first, as the bus carries it.
void append_fcs(Bytes& frame)
{
    // Covers every byte already in the frame, so it must be appended last.
    uint16_t reg = 0;
    for (uint8_t b : frame) {
        reg = uint16_t(reg ^ (b << 8));
        for (int i = 0; i < 8; ++i)
            reg = uint16_t((reg & 0x8000) ? (reg << 1) ^ 0x1021 : reg << 1);
    }
    append_be(frame, uint16_t(~reg), 2);
}

CTLVComponentPtr leaf(uint8_t tag, uint64_t value, unsigned size)
{
    Bytes bytes;
    append_be(bytes, value, size);
    return CTLVComponentPtr(new CTLVLeaf(tag, bytes.data(), uint32_t(bytes.size())));
}

} // namespace

// The speed code is clamped to 3 so that it always indexes kBitNs.
SimBusFrames::SimBusFrames(uint8_t speed_code, uint64_t start_date_us, uint32_t frames_per_second)
    : m_speed(std::min<uint8_t>(speed_code, 3))
    , m_date(start_date_us)
{
    set_pace(frames_per_second, start_date_us);
}

void SimBusFrames::set_pace(uint32_t frames_per_second, uint64_t start_date_us)
{
    // m_last_fc is left as it is because the first paced frame (k 0) never reads it. m_number is
    // kept, so numbering goes on.
    m_rate = std::min<uint32_t>(frames_per_second, kMaxRate);
    m_paced = 0;
    m_pace_start = start_date_us;
    m_period_tenths = 0;
    m_date = start_date_us;
}

BusFrame SimBusFrames::next()
{
    BusFrame frame;
    const uint64_t n = m_number++;
    // Frames come in pairs per identifier: numbers 0 and 1 use 0x0100, 2 and 3 use 0x0101, and
    // number 16 is back at 0x0100. With its check sequence, an ID_DAT frame is 5 bytes and an
    // RP_DAT frame 13.
    const uint16_t identifier = uint16_t(kFirstIdentifier + (n / 2) % kIdentifiers);
    if (n % 2 == 0) {
        frame.bytes = {0x03, uint8_t(identifier >> 8), uint8_t(identifier & 0xFF)}; // ID_DAT
    } else {
        frame.bytes = {0x02, 0x40, uint8_t(kDataBytes)}; // RP_DAT
        for (unsigned i = 0; i < kDataBytes; ++i)
            frame.bytes.push_back(uint8_t(n + i));
    }
    append_fcs(frame.bytes);
    frame.number = n;
    frame.glc = 0; // a healthy bus: no glitch on the line
    frame.jitter = uint8_t(n % 7);
    // Frame and silence lengths in tenths of a bit time.
    frame.fc = uint16_t(frame.bytes.size() * 8 * 10 + 6 * 8 * 10);
    // So an ID_DAT frame takes 5*80 + 480 = 880 tenths and an RP_DAT frame 13*80 + 480 = 1520. The
    // silence starts at its 20-bit minimum.
    frame.above_ifc = kSilenceBits * 10;
    if (m_rate == 0) {
        frame.date_us = m_date;
        const uint64_t bits = (frame.fc + frame.above_ifc) / 10;
        // An ID_DAT frame at 1 Mbit/s takes (880+200)/10 = 108 bits, which is 108 µs. At 5 Mbit/s,
        // 108*200/1000 truncates to 21 µs. The max keeps the date moving if a step would round to
        // 0.
        m_date += std::max<uint64_t>(1, bits * kBitNs[m_speed] / 1000);
        return frame;
    }
    // Frame k starts k periods after the first: k * 10^10 / (rate * bit ns)
    // tenths of a bit time (whole seconds apart, exactly, for any k).
    const uint64_t k = m_paced++;
    if (k > 0) {
        const uint64_t bit_ns = kBitNs[m_speed];
        // Splitting k into whole seconds and a remainder keeps each product within 64 bits, and
        // 10^10 divides exactly by each bit time. At 1000 frames/s and 1 Mbit/s, k 1 gives 10^10 /
        // 10^9 = 10000 tenths.
        const uint64_t start = k / m_rate * (10000000000ull / bit_ns) + k % m_rate * 10000000000ull / (m_rate * bit_ns);
        // The gap from the end of the previous frame to this start. It is used only when the check
        // below holds.
        const uint64_t silence = start - m_period_tenths - m_last_fc;
        // A rate faster than the bus can carry keeps the shortest silence.
        if (start >= m_period_tenths + m_last_fc + frame.above_ifc && silence <= UINT32_MAX)
            frame.above_ifc = uint32_t(silence);
        // m_period_tenths is now this frame's start. In the example, the silence is 10000 - 0 -
        // 880 = 9120, so the date lands 1000 µs after the pace start.
        m_period_tenths += m_last_fc + frame.above_ifc;
    }
    m_last_fc = frame.fc;
    frame.date_us = m_pace_start + m_period_tenths * kBitNs[m_speed] / 10000;
    return frame;
}

Bytes frame_record(const BusFrame& frame)
{
    CTLVComponentList leaves;
    leaves.push_back(leaf(CFipNode::TAG_FRAME_STATUS, frame.status, 2));
    leaves.push_back(leaf(CFipNode::TAG_FRAME_TYPE, frame.type, 1));
    // The counter is the low byte of the frame number.
    leaves.push_back(leaf(CFipNode::TAG_COUNTER, uint8_t(frame.number), 1));
    leaves.push_back(leaf(CFipNode::TAG_FRAME_NUMBER, frame.number, 8));
    leaves.push_back(leaf(CFipNode::TAG_ABOVE_IFC, frame.above_ifc, 4));
    leaves.push_back(leaf(CFipNode::TAG_FC, frame.fc, 2));
    leaves.push_back(leaf(CFipNode::TAG_GLC, frame.glc, 2));
    leaves.push_back(leaf(CFipNode::TAG_JITTER_MAX, frame.jitter, 1));
    leaves.push_back(leaf(CFipNode::TAG_DATE_TICK, frame.date_us, 8));
    leaves.push_back(CTLVComponentPtr(
        new CTLVLeaf(CFipNode::TAG_FIP_DATA, frame.bytes.data(), uint32_t(frame.bytes.size()))));
    return CTLVNode(CFipNode::TAG_FIP_NODE, leaves).get_frame();
}

Bytes packet_frame_record(const BusFrame& frame, uint8_t speed_code)
{
    Bytes record;
    record.push_back(0xC0);
    // The fixed fields add up to 30 bytes: tag 1, length 2, status 2, unused 8, date 8, FC 3,
    // above-IFC 3, GLC 2, jitter 1.
    append_be(record, 30 + frame.bytes.size(), 2);
    const uint16_t type_bits = uint16_t((frame.type & 3) << 11);
    // Speed 1, type 1 and status 0 give 0x4000 | 0x0800 = 0x4800.
    append_be(record, uint16_t((uint16_t(speed_code + 1) << 13) | type_bits | (frame.status & 0x07FF)), 2);
    append_be(record, 0, 8);
    append_be(record, frame.date_us, 8);
    // The packet carries lengths in tenths of a microsecond.
    const uint64_t bit_ns = kBitNs[std::min<uint8_t>(speed_code, 3)];
    // FC 880 at 1 Mbit/s stays 880, which is 88 µs. Only the low three bytes are written.
    append_be(record, uint64_t(frame.fc) * bit_ns / 1000, 3);
    append_be(record, uint64_t(frame.above_ifc) * bit_ns / 1000, 3);
    append_be(record, frame.glc, 2);
    record.push_back(frame.jitter);
    record.insert(record.end(), frame.bytes.begin(), frame.bytes.end());
    return record;
}

Bytes packet_statistics_record(size_t size)
{
    // Sizes below 3 are raised to 3 so the tag and length fit. The length counts the whole record.
    Bytes record(std::max<size_t>(size, 3), 0x5A);
    record[0] = 0xC1;
    record[1] = uint8_t(record.size() >> 8);
    record[2] = uint8_t(record.size() & 0xFF);
    return record;
}

Bytes watcher_packet(uint64_t counter, const std::vector<Bytes>& records)
{
    // The records follow 16 bytes: the two letters, two zero bytes, the counter and the record
    // count.
    Bytes packet = {'O', 'V', 0, 0};
    append_be(packet, counter, 8);
    append_be(packet, records.size(), 4);
    for (const Bytes& r : records)
        packet.insert(packet.end(), r.begin(), r.end());
    return packet;
}

RecordedStream record_event_stream(SimBusFrames& bus, uint64_t frames, unsigned per_event, bool crc, uint8_t first_cp)
{
    RecordedStream stream;
    uint8_t cp = first_cp;
    // per_event 0 counts as 1. With 5 frames at 2 per event, the events hold 2, 2 and 1 frames and
    // there are three record ends. Zero frames give an empty stream.
    const unsigned each = std::max(per_event, 1u);
    while (stream.frames < frames) {
        Bytes data;
        for (unsigned i = 0; i < each && stream.frames < frames; ++i, ++stream.frames) {
            const Bytes record = frame_record(bus.next());
            data.insert(data.end(), record.begin(), record.end());
        }
        const Bytes event = SimCard::event_frame(1, cp++, IProtocol::SW_OK, data, crc);
        stream.bytes.insert(stream.bytes.end(), event.begin(), event.end());
        stream.record_ends.push_back(stream.bytes.size());
    }
    return stream;
}

} // namespace simcard
