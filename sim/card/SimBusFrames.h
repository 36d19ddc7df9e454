// Frames of a simulated FIP bus as a watcher board captures them, and the
// watcher stream formats that carry them: 0xC0 frame records inside card event
// records (the local board and the watcher server's TCP flow) and "OV" watcher
// packets (UDP). Tests, the simulated watcher board and the benchmarks share
// these so that every road carries the same bytes.
//
// The bus runs one scan: for each of eight identifiers an ID_DAT frame from
// the bus arbiter, then the producer's RP_DAT frame with 8 data bytes. Every
// frame ends with its FIP frame check sequence. The bus is healthy: no
// glitch, no frame error.
//
// Paced at a frame rate, frames start at whole periods of that rate: the
// silence before a frame fills the period after the frame before it, and the
// dates advance by the period, as a watcher board dates a bus that carries
// that many frames a second. Unpaced, frames follow each other with the
// shortest silence.
#ifndef SIM_CARD_SIMBUSFRAMES_H
#define SIM_CARD_SIMBUSFRAMES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace simcard {

typedef std::vector<uint8_t> Bytes;

struct BusFrame {
    uint16_t status = 0;
    uint8_t type = 1; // 1 FIP, 2 WorldFIP
    uint64_t number = 0;
    uint32_t above_ifc = 0; // tenths of a bit time
    uint16_t fc = 0;        // tenths of a bit time
    uint16_t glc = 0;
    uint8_t jitter = 0;
    uint64_t date_us = 0;
    Bytes bytes;
};

class SimBusFrames {
public:
    // speed_code: 0 31.25 kbit/s, 1 1 Mbit/s, 2 2.5 Mbit/s, 3 5 Mbit/s;
    // frames_per_second 0: unpaced.
    explicit SimBusFrames(uint8_t speed_code = 1, uint64_t start_date_us = 1700000000000000ull,
                          uint32_t frames_per_second = 0);
    BusFrame next();
    uint8_t speed_code() const { return m_speed; }
    // Takes effect from the next frame; the frame count goes on.
    void set_pace(uint32_t frames_per_second, uint64_t start_date_us);

private:
    uint8_t m_speed;
    uint64_t m_number = 0;
    uint64_t m_date;
    uint32_t m_rate = 0;
    uint64_t m_paced = 0;        // frames since the pace was set
    uint64_t m_pace_start = 0;   // date of the first paced frame
    uint64_t m_period_tenths = 0; // tenths of a bit time since then, at the last frame's start
    uint16_t m_last_fc = 0;
};

// The 0xC0 frame record of the card event data (a TLV node).
Bytes frame_record(const BusFrame& frame);
// The 0xC0 frame record of a watcher packet: tag, length of the whole record,
// status (speed code + 1 in bits 13 to 15), 8 unused bytes, date, FC, above-IFC
// (3 bytes each, tenths of a microsecond), GLC, jitter, frame bytes.
Bytes packet_frame_record(const BusFrame& frame, uint8_t speed_code);
// A 0xC1 statistics record of a watcher packet, `size` bytes in all (>= 3).
Bytes packet_statistics_record(size_t size);
// A watcher packet around the records.
Bytes watcher_packet(uint64_t counter, const std::vector<Bytes>& records);

// A recorded stream of card event records: `frames` frames of the bus,
// `per_event` in each record, CP counting from `first_cp`.
struct RecordedStream {
    Bytes bytes;
    std::vector<size_t> record_ends; // offset after each record
    uint64_t frames = 0;
};
RecordedStream record_event_stream(SimBusFrames& bus, uint64_t frames, unsigned per_event, bool crc,
                                   uint8_t first_cp = 0);

} // namespace simcard

#endif
