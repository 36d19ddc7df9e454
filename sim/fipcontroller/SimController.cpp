// The simulated controller's memory, reset and the two roads by which its
// commands arrive (see SimController.h). The commands that work on variables,
// messages and the bus arbiter are in SimControllerStation.cpp.
#include "SimController.h"

#include <string.h>

#include <algorithm>

#include "SimBus.h"

namespace simfip {

namespace {

// Status bytes of refused commands (bit 7 and a reason).
constexpr uint8_t kRefusedWrite = 0x81;
constexpr uint8_t kEventFifoEmpty = 0x84;
constexpr uint8_t kEventFifoOverflow = 0x87;
constexpr uint8_t kUnknownCommand = 0x86;
// FIELDUAL status bits 0 and 1: channels 1 and 2 active; the error bits
// (2, 3 transmit, 4, 5 watchdog) clear.
constexpr uint8_t kBothChannelsFine = 0x03;

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const uint8_t* p)
{
    return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16);
}

// Card identifiers and the ioctl command each stands for. The card road
// sends two zero bytes where the ioctl road sends nothing, and a few
// commands carry two leading zero bytes before their ioctl request.
struct CardCommand {
    uint8_t id;
    uint8_t number;
    uint8_t skip;  // leading request bytes the ioctl road does not have
};

const CardCommand kCardCommands[] = {
    {0xFF, 0x32, 0}, {0x88, 0x38, 0}, {0x28, 0x39, 0}, {0xE0, 0x3A, 2}, {0xE1, 0x3B, 0},
    {0x80, 0x3C, 0}, {0x20, 0x3D, 0}, {0x90, 0x41, 0}, {0x30, 0x42, 0}, {0x31, 0x43, 0},
    {0x32, 0x44, 0}, {0x35, 0x45, 0}, {0xC2, 0x47, 2}, {0x40, 0x48, 0}, {0xA1, 0x49, 0},
    {0xB0, 0x4A, 0}, {0x51, 0x4B, 0}, {0x52, 0x4C, 0}, {0xD0, 0x4D, 0}, {0xD1, 0x4E, 0},
    {0xD3, 0x4F, 0}, {0xD2, 0x50, 0}, {0xD4, 0x51, 0}, {0xD5, 0x52, 2}, {0x50, 0x1D, 0},
};

constexpr uint8_t kCardMemoryClear = 0xCC;
constexpr uint8_t kCardAperUrgent = 0xC0, kCardAperNormal = 0xC1;

} // namespace

Controller::Controller(uint8_t speed) : m_speed(speed), m_memory(kPages * kPageBytes, 0) {}

Controller::~Controller()
{
    if (m_bus != nullptr)
        m_bus->detach(m_station);
}

void Controller::attach(Bus* bus, int station)
{
    m_bus = bus;
    m_station = station;
}

void Controller::setFaults(const Faults& faults)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults = faults;
}

Faults Controller::faults() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faults;
}

uint8_t Controller::fieldualStatus() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faults.fieldual_status < 0 ? kBothChannelsFine : static_cast<uint8_t>(m_faults.fieldual_status);
}

std::vector<uint16_t> Controller::mediumCommands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mediumCommands;
}

int Controller::resets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_resets;
}

// A write of the page named by the fault knob fails once its skips are used.
bool Controller::pageWriteFails(uint32_t page)
{
    if (static_cast<int>(page) != m_faults.fail_page_write)
        return false;
    if (m_faults.fail_page_write_skip > 0) {
        --m_faults.fail_page_write_skip;
        return false;
    }
    return true;
}

Stats Controller::stats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stats;
}

void Controller::resetStats()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stats = Stats();
}

Page Controller::page(uint32_t number) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Page p{};
    if (number < kPages)
        memcpy(p.data(), &m_memory[number * kPageBytes], kPageBytes);
    return p;
}

uint16_t Controller::word(uint32_t address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return memoryWord(address);
}

uint16_t Controller::memoryWord(uint32_t address) const
{
    if (address >= kPages * kPageWords)
        return 0;
    return static_cast<uint16_t>((m_memory[2 * address] << 8) | m_memory[2 * address + 1]);
}

void Controller::pushEvent(Event event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    pushEventLocked(event);
}

uint32_t Controller::lostEvents() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lostEvents;
}

// A full FIFO keeps what it holds and loses what comes; one overflow entry
// after the kept events stands for every event lost until room is made, so
// the reader learns of the loss where it happened.
void Controller::pushEventLocked(Event event)
{
    if (m_eventCount >= kEventFifoRoom) {
        if (!m_events.back().overflow)
            m_events.push_back({Event{0, 0}, true});
        ++m_lostEvents;
        return;
    }
    m_events.push_back({event, false});
    ++m_eventCount;
    m_irq.raiseEvent();
}

uint32_t Controller::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_resets;
    if (m_faults.fail_reset)
        return kResetFailed;
    m_started = false;
    m_events.clear();
    m_eventCount = 0;
    resetStation();
    m_irq.clear();
    return 0;
}

uint32_t Controller::ioctl(uint8_t number, const uint8_t* in, uint32_t in_size, uint8_t* out, uint32_t out_size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Answer a = run(number, in, in_size);
    uint32_t done = 0;
    auto put = [&](uint8_t byte) {
        if (done < out_size)
            out[done] = byte;
        ++done;
    };
    // The FIFO read, register and timer tests answer their data alone.
    const bool data_only = number == 0x34 || number == 0x36 || number == 0x37;
    if (!data_only)
        put(a.status);
    if (a.variable_length) {
        // Length word, then the data in an area of fixed size.
        const size_t n = a.length_in_words ? a.data.size() / 2 : a.data.size();
        put(static_cast<uint8_t>(n));
        put(static_cast<uint8_t>(n >> 8));
        for (uint8_t b : a.data)
            put(b);
        done = std::max(done, out_size);
    } else {
        if (number == 0x38)
            put(a.validity);
        for (uint8_t b : a.data)
            put(b);
    }
    done = std::min(done, out_size);
    if (m_faults.short_reply_command == number && done > 0)
        --done;
    return done;
}

bool Controller::execById(uint8_t id, const uint8_t* in, size_t in_size, Bytes& reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    reply.clear();
    if (id == kCardMemoryClear) {
        for (uint32_t p = 0; p < 2048; ++p)
            if (pageWriteFails(p)) {
                reply = {0, kRefusedWrite};
                return true;
            }
        std::fill(m_memory.begin(), m_memory.begin() + 2048 * kPageBytes, 0);
        reply = {0, 0};
        return true;
    }
    uint8_t number = 0;
    Bytes request;
    if (id == kCardAperUrgent || id == kCardAperNormal) {
        number = 0x46;
        request.assign(in, in + std::min<size_t>(in_size, 2));
        request.resize(2, 0);
        request.push_back(id);
    } else {
        const CardCommand* c = std::find_if(std::begin(kCardCommands), std::end(kCardCommands),
                                            [id](const CardCommand& cc) { return cc.id == id; });
        if (c == std::end(kCardCommands))
            return false;
        number = c->number;
        if (in_size > c->skip)
            request.assign(in + c->skip, in + in_size);
    }
    const Answer a = run(number, request.data(), request.size());
    reply.push_back(a.validity);
    reply.push_back(a.status);
    reply.insert(reply.end(), a.data.begin(), a.data.end());
    if (m_faults.short_reply_command == number)
        reply.pop_back();
    return true;
}

uint32_t Controller::fixedReplySize(uint8_t number) const
{
    switch (number) {
    case 0x34: case 0x36: case 0x37: return 2;
    case 0x39: return 20;
    case 0x3D: return 128;
    case 0x3F: return 2;
    case 0x45: return 70;
    case 0x48: return 4;
    case 0x4B: return 266;
    default: return 0;
    }
}

Controller::Answer Controller::run(uint8_t number, const uint8_t* in, size_t in_size)
{
    Answer a;
    if (m_faults.refuse_command == number) {
        a.status = m_faults.refuse_status;
        a.data.assign(fixedReplySize(number), 0);
        return a;
    }
    switch (number) {
    case 0x32:  // start circuit
        m_started = true;
        return a;
    case 0x33:  // FIFO write test: bit 3 clear
    case 0x3B:  // noise management
    case 0x3A:  // medium validation
    case 0x49:  // end of cycle acknowledgement
        return a;
    case 0x1D:  // FIELDUAL medium command, least significant byte first
        if (in_size >= 2)
            m_mediumCommands.push_back(static_cast<uint16_t>(in[1] << 8 | in[0]));
        return a;
    case 0x34:  // FIFO read test: the first word of the scratch page as stored
        a.data = {m_memory[kPageBytes], m_memory[kPageBytes + 1]};
        return a;
    case 0x35:  // interrupt test
        a.status = 0x20;
        return a;
    case 0x36:  // register test: the bytes come back
        a.data.assign(in, in + std::min<size_t>(in_size, 2));
        a.data.resize(2, 0);
        return a;
    case 0x37:  // timer test: 1600 ticks, most significant byte first
        a.data = {0x06, 0x40};
        return a;
    case 0x38:  // circuit validity: operational once started
        a.validity = m_started ? 1 : 0;
        return a;
    case 0x3C:
        return writePage(in, in_size);
    case 0x3D:
        return readPage(in, in_size);
    case 0x3E:
        return writeWords(in, in_size, 1);
    case 0x3F:
        return readWord(in, in_size);
    case 0x40:
        return writeWords(in, in_size, 16);
    case 0x48:
        return readEvent();
    case 0x39:
        return medium();
    default:
        if (number >= 0x41 && number <= 0x52)
            return busCommand(number, in, in_size);
        a.status = kUnknownCommand;
        return a;
    }
}

Controller::Answer Controller::writePage(const uint8_t* in, size_t in_size)
{
    Answer a;
    if (in_size < 2 + kPageBytes) {
        a.status = kRefusedWrite;
        return a;
    }
    const uint16_t page = le16(in);
    if (page >= kPages || pageWriteFails(page)) {
        a.status = kRefusedWrite;
        return a;
    }
    memcpy(&m_memory[page * kPageBytes], in + 2, kPageBytes);
    return a;
}

Controller::Answer Controller::readPage(const uint8_t* in, size_t in_size)
{
    Answer a;
    const uint16_t page = in_size >= 2 ? le16(in) : 0;
    if (page >= kPages) {
        a.status = kRefusedWrite;
        a.data.assign(kPageBytes, 0);
        return a;
    }
    a.data.assign(&m_memory[page * kPageBytes], &m_memory[page * kPageBytes] + kPageBytes);
    if (page == m_faults.corrupt_read_page)
        a.data.back() = static_cast<uint8_t>(~a.data.back());
    return a;
}

// Word and descriptor writes: the bytes stand in memory as the host sent them.
Controller::Answer Controller::writeWords(const uint8_t* in, size_t in_size, size_t words)
{
    Answer a;
    if (in_size < 4 + 2 * words) {
        a.status = kRefusedWrite;
        return a;
    }
    const uint32_t address = le32(in);
    if (address + words > kPages * kPageWords) {
        a.status = kRefusedWrite;
        return a;
    }
    memcpy(&m_memory[2 * address], in + 4, 2 * words);
    return a;
}

Controller::Answer Controller::readWord(const uint8_t* in, size_t in_size)
{
    Answer a;
    const uint32_t address = in_size >= 4 ? le32(in) : kPages * kPageWords;
    if (address >= kPages * kPageWords) {
        a.status = kRefusedWrite;
        a.data = {0, 0};
        return a;
    }
    a.data = {m_memory[2 * address], m_memory[2 * address + 1]};
    return a;
}

Controller::Answer Controller::readEvent()
{
    Answer a;
    if (m_events.empty()) {
        a.status = kEventFifoEmpty;
        a.data.assign(4, 0);
        return a;
    }
    const FifoEntry entry = m_events.front();
    m_events.pop_front();
    if (entry.overflow) {
        a.status = kEventFifoOverflow;
        a.data.assign(4, 0);
        return a;
    }
    --m_eventCount;
    const Event e = entry.event;
    a.data = {static_cast<uint8_t>(e.code >> 8), static_cast<uint8_t>(e.code), static_cast<uint8_t>(e.parameter >> 8),
              static_cast<uint8_t>(e.parameter)};
    return a;
}

} // namespace simfip
