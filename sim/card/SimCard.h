// A simulated interface board for tests and for the console: it listens on
// 127.0.0.1 and speaks the card frame protocol over the TCP record framing of
// the card library (every record is an 8-character length header, then the
// bytes; an empty record acknowledges each record the host sends).
//
// It checks each request as a card would (CLA, CTL, DST, LEN, CRC, P1/P2),
// answers it with the card's status words, sends events on demand with a
// counting CP, injects faults on demand, and logs every request.
//
// Extension point: exec-by-id requests go to one pluggable handler (echo by
// default); a FIP controller or a watcher board's registers plug in there.
// The handler runs on the serving thread without the card's lock, so it may
// call the card's own operations (send_event, set_id_value, mode, ...).
//
// One host at a time is served; when it disconnects the next one is accepted.
#ifndef SIM_CARD_SIMCARD_H
#define SIM_CARD_SIMCARD_H

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "TcpRecordDecoder.h"

namespace simcard {

typedef std::vector<uint8_t> Bytes;

// What an exec-by-id handler answers: the reply's status word and DATA.
struct ExecResult {
    uint16_t sw = 0xA000;
    Bytes data;
};
typedef std::function<ExecResult(uint8_t id, const Bytes& input)> ExecHandler;
// Told of every write by id the card accepted, after it was stored.
typedef std::function<void(uint8_t id, const Bytes& value)> WriteHandler;

// One request as the card received it, with the status word it answered.
struct RequestRecord {
    Bytes header; // the 8-character length header of the record that carried it
    Bytes bytes;  // the whole request frame
    uint8_t cla = 0, ctl = 0, dst = 0, p1 = 0, p2 = 0;
    Bytes data;
    uint16_t sw = 0;
};

// A fault applied to the reply of one coming request (in injection order).
struct Fault {
    enum Kind {
        NoReply,       // acknowledge the record, never reply
        LateReply,     // reply after `delay`
        StatusWord,    // reply with status word `sw` and no data
        SplitSegments, // send the reply in records and TCP writes of `size` bytes
        StrayBytes,    // send `bytes` just before the reply, in the same record
        CloseMidFrame, // send the first half of the reply, then close the link
        LenOverrun,    // reply whose LEN claims `size` more bytes than it carries
        HeldReply,     // reply held back until the next request, then sent just before its acknowledgement
    };
    Kind kind = NoReply;
    std::chrono::milliseconds delay{0};
    uint16_t sw = 0;
    size_t size = 1;
    Bytes bytes;
};

class SimCard {
public:
    // Status words the card answers with.
    static const uint16_t SW_OK = 0xA000;
    static const uint16_t SW_BAD_CLA = 0x3001;
    static const uint16_t SW_BAD_CTL = 0x3002;
    static const uint16_t SW_BAD_DST = 0x3003;
    static const uint16_t SW_BAD_P1 = 0x3004;
    static const uint16_t SW_BAD_P2 = 0x3005;
    static const uint16_t SW_DATA_TOO_SHORT = 0x3006;
    static const uint16_t SW_DATA_TOO_LONG = 0x3007;
    static const uint16_t SW_BAD_CRC = 0x3008;
    static const uint16_t SW_READ_ERROR = 0x4000;
    static const uint16_t SW_ID_NOT_EXIST = 0x4001;

    static const size_t MEMORY_SIZE = 256;
    static const size_t DEFAULT_LOG_LIMIT = 100000;
    static constexpr uint8_t SERIAL_NUMBER[4] = {0x51, 0x44, 0x58, 0x01};

    SimCard();
    ~SimCard();
    SimCard(const SimCard&) = delete;
    SimCard& operator=(const SimCard&) = delete;

    // Listens on 127.0.0.1:port (0: a free port) and starts serving; false when the port cannot be bound.
    bool start(uint16_t port = 0);
    void stop();
    uint16_t port() const { return m_port; }

    // Replaces the exec-by-id handler; an empty handler restores the echo.
    void set_exec_handler(ExecHandler handler);
    // Registers that act when written (a watcher board's scan register) plug
    // in here; the handler runs like the exec handler, without the card's lock.
    void set_write_handler(WriteHandler handler);
    // Replies and events carry a CRC (odd CLA) from now on.
    void set_crc_replies(bool on);
    bool crc_replies();
    void inject(const Fault& fault);

    // Sends one event frame with the next CP and returns its bytes; skip_cp
    // makes the counter jump.
    Bytes send_event(uint8_t id, const Bytes& data, uint16_t sw = SW_OK);
    // The bytes of an event frame: CLA ID CP SW LEN DATA [CRC].
    static Bytes event_frame(uint8_t id, uint8_t cp, uint16_t sw, const Bytes& data, bool crc);
    void skip_cp(uint8_t count);
    // Sends card bytes in one record, or raw bytes outside any record (a hostile peer).
    void send_record(const Bytes& payload);
    void send_raw(const Bytes& bytes);
    // Closes the host's link now.
    void drop_connection();

    // The newest requests received (at most the log limit), oldest first.
    std::vector<RequestRecord> requests();
    // Waits until `count` requests were received in all, logged or not.
    bool wait_for_requests(size_t count, std::chrono::milliseconds timeout);
    // How many requests were received in all, logged or not.
    size_t requests_received();
    // How many requests the log keeps: a card left running (for the console)
    // never grows without bound.
    void set_log_limit(size_t limit);
    bool wait_for_connections(size_t count, std::chrono::milliseconds timeout);
    size_t connections();

    void set_id_value(uint8_t id, const Bytes& value);
    bool id_value(uint8_t id, Bytes& value);
    uint8_t mode();
    // Sets the card's mode directly (get-mode replies carry it); any value, unlike set-mode requests.
    void set_mode(uint8_t mode);

private:
    struct Scheduled {
        std::chrono::steady_clock::time_point due;
        Bytes record_stream;
    };

    void serve();
    void serve_client(int fd);
    bool handle_input(const uint8_t* data, size_t length);
    void handle_request(const Bytes& header, const Bytes& request);
    RequestRecord answer(const Bytes& request, Bytes& reply_data);
    uint16_t check_request(const RequestRecord& r, const Bytes& request);
    uint16_t execute(const RequestRecord& r, Bytes& reply_data);
    uint16_t run_exec(const RequestRecord& r, Bytes& reply_data);
    Bytes build_frame(uint8_t cla_plain, const Bytes& header_fields, const Bytes& data, size_t len_extra);
    static Bytes frame_bytes(uint8_t cla_plain, const Bytes& header_fields, const Bytes& data, size_t len_extra,
                             bool crc);
    void send_reply(const Bytes& frame);
    void send_now(const Bytes& stream);
    void send_in_pieces(const Bytes& frame, size_t size);
    void shutdown_client();
    void close_client();
    int poll_timeout_ms();
    void flush_due();
    void release_held();

    std::thread m_thread;
    int m_listen = -1;
    int m_wake = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};

    std::mutex m_send_mutex; // guards m_client and every write to it
    int m_client = -1;

    std::mutex m_mutex; // guards the card state, faults, schedule and log
    std::condition_variable m_cond;
    ExecHandler m_exec;
    WriteHandler m_write;
    bool m_crc_replies = false;
    std::deque<Fault> m_faults;
    std::vector<Scheduled> m_scheduled;
    std::vector<Bytes> m_held; // record streams of held replies
    std::deque<RequestRecord> m_log;
    size_t m_log_limit = DEFAULT_LOG_LIMIT;
    size_t m_requests_received = 0;
    size_t m_connections = 0;
    std::map<uint8_t, Bytes> m_ids;
    Bytes m_memory;
    uint8_t m_mode = 0;
    uint16_t m_last_sw = SW_OK;
    uint8_t m_cp = 0;

    // Record decoder, serving thread only.
    TcpRecordDecoder m_decoder;
    Bytes m_payload;
};

} // namespace simcard

#endif
