#pragma once

// A recording stand-in for the network core's flat interface: every call
// that changes something is logged as one line, results can be set per
// operation and board, and the board's side (boards present, consumed
// values, events, messages, medium) is set by the test. Sessions are named in
// the log by their board's device index.
#include "buskernapi.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <vector>

struct BUSKERN_SESSION {
    int32_t type;
    uint8_t index;
};

class FakeBusKern
{
public:
    static FakeBusKern& instance();
    void reset();

    struct Consumed {
        QDX_ERROR_CODE result = 0;
        std::vector<uint8_t> bytes;  // PDU type, length, data
        uint8_t promptness = 0;
        uint8_t refreshment = 0;
    };
    struct Event {
        uint16_t code;
        uint16_t parameter;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> log;
    std::vector<FIP_DEVICECONF> boards;
    std::map<uint8_t, LED_RGB_COLOR> leds;          // by device index
    std::map<uint8_t, bool> unopenable;             // by device index
    // Result of an operation: key "operation" or "operation index".
    std::map<std::string, QDX_ERROR_CODE> results;
    std::map<uint16_t, Consumed> consumed;           // by identifier
    std::map<uint16_t, std::vector<uint8_t>> produced;  // last value written, by identifier
    std::map<uint16_t, int> writes;                  // writes, by identifier
    std::map<uint8_t, std::deque<Event>> events;     // by device index
    std::map<uint8_t, std::deque<FIP_MSG>> messages;  // by device index
    std::map<uint8_t, FIP_MEDIUM> medium;            // by device index
    float temperature = 40.0f;
    std::map<uint8_t, FIP_CALLBACKS> callbacks;      // by device index
    // Run inside the next buskern_read_evt of that board, as the core runs
    // the file callbacks.
    std::map<uint8_t, std::vector<std::function<void(buskern_device_handle, const FIP_CALLBACKS&)>>> inReadEvent;
    std::map<uint8_t, int> polls;                    // medium reads, by device index
    // Boards whose reception directory call waits until they leave the set
    // (then notify `changed`): a runner stuck in its connection step.
    std::set<uint8_t> heldAtReceptionDir;

    // Appends a line (the caller holds the mutex).
    void record(const std::string& line);
    QDX_ERROR_CODE resultOf(const std::string& operation, int index);
    // Waits until the predicate holds (checked under the mutex) or the bound passes.
    bool waitUntil(const std::function<bool()>& predicate, int milliseconds = 10000);
    std::vector<std::string> logCopy();
    // Index of the first log line that starts with the text, -1 when none.
    int firstLine(const std::string& prefix);
};
