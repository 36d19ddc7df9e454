// The controller commands on the station's variables, messages, aperiodic
// requests and bus arbiter. They work on the tables in controller memory and
// on the station state that the bus reads and fills.
#include <string.h>

#include <algorithm>

#include "SimBus.h"
#include "SimController.h"
#include "SimTables.h"

namespace simfip {

namespace {

// Status bytes that the commands put in Answer.status. kPromptBit is OR-ed onto the status that
// readVar has already set.
constexpr uint8_t kNonSignificant = 0x80;
constexpr uint8_t kNonProducing = 0x81;
constexpr uint8_t kNonConsuming = 0x82;
constexpr uint8_t kAperiodicFull = 0x85;
constexpr uint8_t kUnknownFifo = 0x88;
constexpr uint8_t kSendingFifoFull = 0x89;
constexpr uint8_t kReceivingEmpty = 0x8B;
constexpr uint8_t kBaModeError = 0x8D;
constexpr uint8_t kPromptBit = 0x20;
// Every emission block is exactly kMessageBytes long, and readMsg answers an empty reception queue
// with that many zero bytes. Each of the nine emission channels holds at most kFifoBlocks blocks,
// and each of the two aperiodic queues holds at most kAperiodicRoom identifiers.
constexpr size_t kMessageBytes = 266;
constexpr size_t kFifoBlocks = 24;
constexpr size_t kAperiodicRoom = 60;

// Little-endian word: p[0] = 0x34 and p[1] = 0x12 give 0x1234. Callers check that two bytes are
// there before calling.
uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

// Word i of the 16-word descriptor of key in the variable zone. For example, key 5 and word 3 read
// zone + 83.
uint16_t Controller::descWord(uint16_t key, int i) const
{
    return memoryWord(varZone(*this) + 16u * key + static_cast<uint32_t>(i));
}

void Controller::resetStation()
{
    // Replacing the whole Station forgets every variable time, queue, fifo and arbiter setting at
    // once.
    m_stationState = Station();
}

Controller::Answer Controller::busCommand(uint8_t number, const uint8_t* in, size_t in_size)
{
    // Commands 0x42 and 0x43 both read without time, and 0x45 answers the raw present bytes. For
    // 0x47, queue byte 0 (or a missing byte) empties queue 0 and any other value empties queue 1.
    // Numbers not listed here go to baCommand, which refuses its own unknown ones with 0x86.
    switch (number) {
    case 0x41:
        return writeVar(in, in_size);
    case 0x42:
    case 0x43:
        return readVar(in, in_size, false);
    case 0x44:
        return readVar(in, in_size, true);
    case 0x45: {
        Answer a;
        a.data.assign(m_stationState.present, m_stationState.present + sizeof m_stationState.present);
        return a;
    }
    case 0x46:
        return sendAper(in, in_size);
    case 0x47: {
        const uint8_t queue = in_size >= 1 ? in[0] : 0;
        m_stationState.aperiodic[queue == 0 ? 0 : 1].clear();
        return Answer();
    }
    case 0x4A:
        return writeMsg(in, in_size);
    case 0x4B:
        return readMsg();
    case 0x4C:
        return purgeMsg(in, in_size);
    default:
        return baCommand(number, in, in_size);
    }
}

Controller::Answer Controller::writeVar(const uint8_t* in, size_t in_size)
{
    Answer a;
    const uint16_t key = in_size >= 2 ? le16(in) : 0;
    const VarDescriptor d = descriptor(*this, key);
    // Input shorter than two bytes reads key 0, which descriptor rejects because keys below 3 are
    // invalid.
    if (!d.valid || !d.produced) {
        a.status = kNonProducing;
        return a;
    }
    // The value page holds the frame's PDU type, its length and its bytes;
    // the controller adds the refreshment status and time when it sends.
    uint8_t* page = pageBytes(d.value_page);
    page[0] = d.pdu;
    page[1] = d.frame_length;
    // Reaching this line implies in_size >= 2, so the subtraction cannot wrap. Value bytes beyond
    // 126 are dropped.
    const size_t n = std::min<size_t>(in_size - 2, 126);
    memcpy(page + 2, in + 2, n);
    VarState& v = m_stationState.vars[key];
    v.written = true;
    // Without a bus, the write time is 0.
    v.written_at = m_bus != nullptr ? m_bus->now() : 0;
    return a;
}

Controller::Answer Controller::readVar(const uint8_t* in, size_t in_size, bool with_time)
{
    Answer a;
    a.variable_length = true;
    const uint16_t key = in_size >= 2 ? le16(in) : 0;
    const VarDescriptor d = descriptor(*this, key);
    // Produced keys, unknown keys and missing keys (read as key 0) are all refused.
    if (!d.valid || d.produced) {
        a.status = kNonConsuming;
        return a;
    }
    const uint8_t* page = pageBytes(d.value_page);
    const VarState& v = m_stationState.vars[key];
    const double now = m_bus != nullptr ? m_bus->now() : 0;
    // Never received: the value means nothing, and the controller says so;
    // the reply still has its full size, the descriptor's PDU type and
    // length with zero bytes.
    const bool received = v.received_at >= 0;
    if (!received)
        a.status = kNonSignificant;
    const uint8_t pdu = received ? page[0] : d.pdu;
    const uint8_t length = received ? page[1] : d.frame_length;
    if (with_time) {
        // The value's age is counted in slot times. With FIP_TSLOT_VALUE 100 (50 µs), a value
        // received 10 ms ago gives 200. A zero slot value falls back to 62.5 µs, and the count
        // saturates at 65535. The count goes first, most significant byte first.
        const double slot = slotSeconds(confWord(FIP_TSLOT_VALUE_WORD));
        const double waited = v.received_at >= 0 ? (now - v.received_at) / slot : 0;
        const uint16_t count = static_cast<uint16_t>(std::min(waited, 65535.0));
        a.data = {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    }
    a.data.push_back(pdu);
    a.data.push_back(length);
    // At most 126 value bytes are copied, whatever the length byte claims.
    a.data.insert(a.data.end(), page + 2, page + 2 + std::min<size_t>(length, 126));
    // The bit is set only for prompt-checked variables whose last reception lies within the
    // period. With a 50 ms period, a value 30 ms old sets it and one 60 ms old does not.
    if (d.prompt_period > 0 && v.received_at >= 0 && now - v.received_at <= periodSeconds(d.prompt_period))
        a.status |= kPromptBit;
    return a;
}

Controller::Answer Controller::sendAper(const uint8_t* in, size_t in_size)
{
    Answer a;
    // Byte 2 selects the queue, so inputs too short to carry it are refused.
    if (in_size < 3) {
        a.status = kUnknownFifo;
        return a;
    }
    // 0xC0 selects queue 0 and any other value selects queue 1. The identifier queued is the
    // little-endian word in bytes 0 and 1.
    std::deque<uint16_t>& queue = m_stationState.aperiodic[in[2] == 0xC0 ? 0 : 1];
    if (queue.size() >= kAperiodicRoom) {
        a.status = kAperiodicFull;
        return a;
    }
    queue.push_back(le16(in));
    return a;
}

Controller::Answer Controller::writeMsg(const uint8_t* in, size_t in_size)
{
    Answer a;
    const uint16_t channel = in_size >= 2 ? le16(in) : 0xFFFF;
    // Channels 0 to 8 are accepted, and a missing channel reads 0xFFFF and is refused. The input
    // must carry the channel word plus one full 266-byte block; bytes past that are ignored.
    if (channel > 8 || in_size < 2 + kMessageBytes) {
        a.status = kUnknownFifo;
        return a;
    }
    std::deque<Bytes>& fifo = m_stationState.emission[channel];
    if (fifo.size() >= kFifoBlocks) {
        a.status = kSendingFifoFull;
        return a;
    }
    fifo.emplace_back(in + 2, in + 2 + kMessageBytes);
    return a;
}

Controller::Answer Controller::readMsg()
{
    Answer a;
    if (m_stationState.reception.empty()) {
        a.status = kReceivingEmpty;
        a.data.assign(kMessageBytes, 0);
        return a;
    }
    // The oldest received block goes out and is removed from the queue.
    a.data = m_stationState.reception.front();
    m_stationState.reception.pop_front();
    return a;
}

// Purged messages are reported by their length words, at most 64.
Controller::Answer Controller::purgeMsg(const uint8_t* in, size_t in_size)
{
    Answer a;
    a.variable_length = true;
    a.length_in_words = true;
    const uint16_t channel = in_size >= 2 ? le16(in) : 0xFFFF;
    if (channel > 8) {
        a.status = kUnknownFifo;
        return a;
    }
    std::deque<Bytes>& fifo = m_stationState.emission[channel];
    // Every block holds 266 bytes, so indices 2 and 3 always exist. Blocks past the 64th go
    // unreported but are still cleared below.
    for (size_t i = 0; i < fifo.size() && i < 64; ++i) {
        a.data.push_back(fifo[i][2]);
        a.data.push_back(fifo[i][3]);
    }
    fifo.clear();
    return a;
}

Controller::Answer Controller::baCommand(uint8_t number, const uint8_t* in, size_t in_size)
{
    Answer a;
    Station& s = m_stationState;
    // The first two bytes are read little-endian, and 0 is used when they are missing. Only start
    // and change of macrocycle check their mode preconditions.
    const uint16_t address = in_size >= 2 ? le16(in) : 0;
    const bool arbiter = confWord(BA_BASE_B_WORD) != 0;
    switch (number) {
    case 0x4D:  // start
        if (!arbiter) {
            a.status = kBaModeError;
            return a;
        }
        // Test fault knob: the start is answered with success but changes nothing, and each
        // ignored start uses up one count.
        if (m_faults.ignore_ba_starts > 0) {
            --m_faults.ignore_ba_starts;
            return a;
        }
        if (m_bus != nullptr) {
            // A start of an arbiter already started keeps its place.
            const uint32_t order = m_bus->arbiterStarted(m_station);
            if (!s.ba_running)
                s.ba_start_order = order;
        }
        s.ba_running = true;
        // ba_starts counts every accepted start, restarts of a running arbiter included. Pending
        // continue and switch requests of the previous run are dropped.
        ++s.ba_starts;
        s.ba_status = kBaStarting;  // the bus decides whether it drives or stays idle
        s.ba_program = address;
        s.ba_continue = false;
        s.ba_switch = false;
        return a;
    case 0x4E:  // stop
        s.ba_running = false;
        s.ba_status = kBaStopped;
        return a;
    case 0x4F:  // continue a suspended program
        // Neither continue command checks that the arbiter is running.
        s.ba_resume = address;
        s.ba_continue = true;
        return a;
    case 0x50:  // change of macrocycle at the end of the current one
        if (!s.ba_running) {
            a.status = kBaModeError;
            return a;
        }
        s.ba_next = address;
        s.ba_switch = true;
        return a;
    case 0x51:  // synchronisation: a waiting program goes on
        s.ba_continue = true;
        // Unlike 0x4F, this command takes no address and stores 0xFFFF as the resume value.
        s.ba_resume = 0xFFFF;
        return a;
    case 0x52:  // parameters, most significant byte first
        // Up to five words are taken from the first ten bytes. A trailing odd byte is ignored, and
        // words not covered keep their old values; for example, bytes 0x01 0x02 give 0x0102.
        for (size_t i = 0; i < 5 && 2 * i + 1 < in_size; ++i)
            s.ba_params[i] = static_cast<uint16_t>((in[2 * i] << 8) | in[2 * i + 1]);
        return a;
    default:
        a.status = 0x86;
        return a;
    }
}

// Medium record: ten words, most significant byte first.
Controller::Answer Controller::medium()
{
    Answer a;
    const Station& s = m_stationState;
    // medium_ok fills both of the first two words, and words 3, 5, 6 and 9 are always zero. A
    // ba_status of 0x0102 leaves as 0x01 then 0x02.
    const uint16_t words[10] = {s.medium_ok, s.medium_ok, s.medium_errors, 0, s.no_echo, 0, 0,
                                s.ba_program, s.ba_status, 0};
    for (uint16_t w : words) {
        a.data.push_back(static_cast<uint8_t>(w >> 8));
        a.data.push_back(static_cast<uint8_t>(w));
    }
    return a;
}

} // namespace simfip
