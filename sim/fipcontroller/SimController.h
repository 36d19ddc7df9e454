// A simulated FullFIP communication controller: the controller memory (pages
// of 64 words, 0x4000 pages) and the answers to every controller command, on
// both roads a board offers:
//  - ioctl(): the command number and request bytes of the kernel driver's
//    road, the reply area with the status byte first;
//  - execById(): the card's exec-by-id identifiers and request bytes, the
//    card reply data (r0, then the status byte r1, then the data).
// It reads only what the host wrote into its memory: the network
// configuration, the descriptor tables, the messaging and the bus arbitrator
// tables. The bus side (values and messages between stations, the bus
// arbiter) belongs to the bus this controller is attached to.
//
// Thread-safe: the commands, the interrupt wait and the bus reach one
// controller from different threads.
#ifndef SIM_FIPCONTROLLER_SIMCONTROLLER_H
#define SIM_FIPCONTROLLER_SIMCONTROLLER_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "SimFaults.h"
#include "SimIrq.h"

namespace simfip {

class Bus;

using Bytes = std::vector<uint8_t>;
using Page = std::array<uint8_t, 128>;

constexpr uint32_t kPages = 0x4000;
constexpr uint32_t kPageBytes = 128;
constexpr uint32_t kPageWords = 64;

// Codes the board layer answers for the controller itself.
constexpr uint32_t kResetFailed = 0x3000000Cu;  // "Error in IOCTL call."

// Frames the board saw since its statistics were last reset.
struct Stats {
    uint32_t frames_ok = 0;
    uint32_t frames_error = 0;
    uint32_t no_echo = 0;
};

// One event of the controller's event FIFO.
struct Event {
    uint16_t code;
    uint16_t parameter;
};

// Events the FIFO holds; what comes while it is full is lost, and the loss is
// reported in its place (see readEvent).
constexpr size_t kEventFifoRoom = 256;

// Bus arbiter states as the medium record reports them: stopped, started
// and not yet on the bus, started while another arbiter drives the bus;
// an arbiter driving the bus reports 0x8000 with the code of its current
// instruction (0x8028 while it tests the presence of a subscriber).
constexpr uint16_t kBaStopped = 0x0000, kBaStarting = 0x0003, kBaIdle = 0x0007, kBaTesting = 0x8028;

class Controller {
public:
    explicit Controller(uint8_t speed = 1);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    uint8_t speed() const { return m_speed; }

    // The ioctl road: returns the number of reply bytes delivered into `out`.
    uint32_t ioctl(uint8_t number, const uint8_t* in, uint32_t in_size, uint8_t* out, uint32_t out_size);
    // The card road: false for an identifier the controller does not know.
    bool execById(uint8_t id, const uint8_t* in, size_t in_size, Bytes& reply);

    // Controller reset: stops the bus arbiter, empties the FIFOs, keeps the
    // memory. 0 or kResetFailed (fault knob).
    uint32_t reset();
    // The FIELDUAL redundancy chip's status byte: both channels active and
    // without error, unless the fault knob says otherwise.
    uint8_t fieldualStatus() const;
    // The FIELDUAL medium command words received so far, oldest first.
    std::vector<uint16_t> mediumCommands() const;
    // Resets asked for, failed ones included.
    int resets() const;

    Irq& irq() { return m_irq; }
    Stats stats() const;
    void resetStats();
    void setFaults(const Faults& faults);
    Faults faults() const;
    // Events lost to a full event FIFO so far.
    uint32_t lostEvents() const;

    // Test and bus access to the memory.
    Page page(uint32_t number) const;
    // The word at a word address, most significant byte first (the
    // controller's view of its tables).
    uint16_t word(uint32_t address) const;

    // The bus this controller's station is on; null: none.
    void attach(Bus* bus, int station);
    Bus* bus() const { return m_bus; }

    // Events raised by the bus side, kept in the event FIFO.
    void pushEvent(Event event);

    // --- Station state the bus works on (under lock()) ----------------------
    std::mutex& lock() const { return m_mutex; }
    struct VarState {
        bool written = false;        // the host wrote the value since the last emission
        double written_at = -1;      // bus time of the last host write, seconds
        double received_at = -1;     // bus time of the last reception
    };
    struct Station {
        bool ba_running = false;      // started: driving the bus, or idle behind another arbiter
        uint32_t ba_starts = 0;       // start commands so far: each one starts the program over
        uint32_t ba_start_order = 0;  // the bus's count of starts when this one came: the earliest drives
        uint16_t ba_status = kBaStopped;
        uint16_t ba_program = 0;      // program address (offset in the arbitrator zone)
        uint16_t ba_resume = 0;       // address given by a continue command
        bool ba_continue = false;
        bool ba_switch = false;       // change of macrocycle asked for
        uint16_t ba_next = 0;
        uint16_t ba_params[5] = {};
        std::deque<Bytes> emission[9];  // queued FIP_MSG bytes per channel
        std::deque<Bytes> reception;    // received messages as FIP_READ_MSG delivers them
        std::deque<uint16_t> aperiodic[2];  // 0 urgent, 1 normal: access keys
        std::map<uint16_t, VarState> vars;
        uint16_t medium_ok = 0, medium_errors = 0, no_echo = 0;
        // Subscribers whose presence identifier was answered the last time the
        // arbiter tested it: subscriber n is bit n % 8 of byte n / 8, least
        // significant bit first (bytes 0 to 31); the rest stays 0.
        uint8_t present[70] = {};
    };
    Station& station() { return m_stationState; }
    Stats& statsLocked() { return m_stats; }
    const Faults& faultsLocked() const { return m_faults; }
    // Network configuration word i and the variable descriptor word of a key.
    uint16_t confWord(int i) const { return memoryWord(0x2000 + i); }
    uint16_t descWord(uint16_t key, int i) const;
    uint16_t memoryWord(uint32_t address) const;
    uint8_t* pageBytes(uint32_t page) { return &m_memory[(page % kPages) * kPageBytes]; }
    // Events and interrupts raised by the bus while it holds lock().
    void pushEventLocked(Event event);
    void endOfCycle() { m_irq.raiseEndOfCycle(); }

private:
    struct Answer {
        uint8_t status = 0;
        Bytes data;
        bool variable_length = false;  // the reply carries its own length
        bool length_in_words = false;  // ... counted in words
        uint8_t validity = 0;          // r0 of the card road
    };

    Answer run(uint8_t number, const uint8_t* in, size_t in_size);
    Answer writePage(const uint8_t* in, size_t in_size);
    Answer readPage(const uint8_t* in, size_t in_size);
    Answer writeWords(const uint8_t* in, size_t in_size, size_t words);
    Answer readWord(const uint8_t* in, size_t in_size);
    Answer readEvent();
    Answer busCommand(uint8_t number, const uint8_t* in, size_t in_size);
    Answer medium();
    Answer writeVar(const uint8_t* in, size_t in_size);
    Answer readVar(const uint8_t* in, size_t in_size, bool with_time);
    Answer sendAper(const uint8_t* in, size_t in_size);
    Answer writeMsg(const uint8_t* in, size_t in_size);
    Answer readMsg();
    Answer purgeMsg(const uint8_t* in, size_t in_size);
    Answer baCommand(uint8_t number, const uint8_t* in, size_t in_size);
    void resetStation();
    bool pageWriteFails(uint32_t page);
    uint32_t fixedReplySize(uint8_t number) const;

    mutable std::mutex m_mutex;
    uint8_t m_speed;
    std::vector<uint8_t> m_memory;
    Faults m_faults;
    Irq m_irq;
    bool m_started = false;
    int m_resets = 0;
    struct FifoEntry {
        Event event;
        bool overflow;  // stands for the events lost while the FIFO was full
    };
    std::deque<FifoEntry> m_events;
    size_t m_eventCount = 0;  // real events in m_events
    uint32_t m_lostEvents = 0;
    std::vector<uint16_t> m_mediumCommands;
    Bus* m_bus = nullptr;
    int m_station = -1;
    Station m_stationState;
    Stats m_stats;
};

} // namespace simfip

#endif
