// The client of one card link: owns the transport chosen by its port type,
// sends the request frames, waits for their replies and keeps the reply and
// event frames that its frame thread cuts out of the received bytes.
//
// Any number of threads may call one client; its requests run one at a time.
// Lock order: request mutex, then reply mutex.
#ifndef HOSTLINK_CHOSTLINK_H
#define HOSTLINK_CHOSTLINK_H

#include <stdint.h>

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "CAbstractCom.h"
#include "CFrameParser.h"
#include "IProtocol.h"

// Codes of the client.
static const QDX_ERROR_CODE HL_ERR_NO_COM = 0x30100001;
static const QDX_ERROR_CODE HL_ERR_NO_REPLY_READ_MEMORY = 0x30100002;
static const QDX_ERROR_CODE HL_ERR_NO_REPLY_READ_BY_ID = 0x30100003;
static const QDX_ERROR_CODE HL_ERR_NO_REPLY_READ_SN = 0x30100004;
static const QDX_ERROR_CODE HL_ERR_NO_REPLY_READ_LAST_SW = 0x30100005;
static const QDX_ERROR_CODE HL_ERR_NO_REPLY_READ_ERROR = 0x30100006;
static const QDX_ERROR_CODE HL_ERR_NO_REPLY_WRITE_MEMORY = 0x30100007;
static const QDX_ERROR_CODE HL_ERR_NO_REPLY_WRITE_BY_ID = 0x30100008;
static const QDX_ERROR_CODE HL_ERR_NO_REPLY_EXEC_BY_ID = 0x30100009;
static const QDX_ERROR_CODE HL_ERR_NO_REPLY_RESET = 0x3010000A;
static const QDX_ERROR_CODE HL_ERR_NO_REPLY_SET_MODE = 0x3010000B;
static const QDX_ERROR_CODE HL_ERR_NO_REPLY_GET_MODE = 0x3010000C;
static const QDX_ERROR_CODE HL_ERR_READ_SIZE = 0x3010000D;      // reply longer than the caller's buffer
static const QDX_ERROR_CODE HL_ERR_REPLY_TIMEOUT = 0x3010000E;
static const QDX_ERROR_CODE HL_ERR_EVENT_TIMEOUT = 0x30100012;
static const QDX_ERROR_CODE HL_ERR_UNKNOWN_SW = 0x30100013;     // a status word outside the table

class CHostlink : private IFrameSink {
    // The tests' view of the frames the parser gives, with their place in
    // the stream (a subclass that sees each frame as it is given).
    friend class CHostlinkFrameTap;

public:
    // Bounds of the queues: past them the oldest frames are dropped and counted.
    static constexpr size_t EVENT_QUEUE_LIMIT = 4096;
    static constexpr size_t REPLY_QUEUE_LIMIT = 64;

    explicit CHostlink(uint32_t port_type);
    ~CHostlink() override;

    CHostlink(const CHostlink&) = delete;
    CHostlink& operator=(const CHostlink&) = delete;

    QDX_ERROR_CODE connect(uint8_t index);
    QDX_ERROR_CODE connect(const std::string& address, int port);
    bool is_open();
    QDX_ERROR_CODE disconnect();
    boost::shared_ptr<CAbstractCom> get_com() const { return m_com; }
    QDX_ERROR_CODE purge_rx();
    QDX_ERROR_CODE purge_tx();

    // Requests. The ones that fill a caller's buffer take its capacity: a reply
    // with more DATA is refused with HL_ERR_READ_SIZE and nothing is copied.
    QDX_ERROR_CODE rq_read_memory(uint8_t dst, uint8_t offset, uint8_t count, bool crc);
    QDX_ERROR_CODE rq_read_by_id(uint8_t dst, uint8_t id, uint8_t mode, uint16_t* reply_length,
                                 uint8_t* reply_data, uint32_t reply_capacity, bool crc);
    QDX_ERROR_CODE rq_read_sn(uint8_t dst, bool crc);
    QDX_ERROR_CODE rq_read_last_sw(uint8_t dst, bool crc);
    QDX_ERROR_CODE rq_read_error(uint8_t dst, bool crc);
    QDX_ERROR_CODE rq_write_memory(uint8_t dst, uint8_t offset, uint16_t length, const uint8_t* data, bool crc);
    QDX_ERROR_CODE rq_write_by_id(uint8_t dst, uint8_t id, uint16_t length, const uint8_t* data, bool crc);
    QDX_ERROR_CODE rq_exec_by_id(uint8_t dst, uint8_t id, uint16_t length, const uint8_t* data,
                                 uint16_t* reply_length, uint8_t* reply_data, uint32_t reply_capacity, bool crc);
    QDX_ERROR_CODE rq_reset(uint8_t dst, uint8_t type, bool crc);
    QDX_ERROR_CODE rq_set_mode(uint8_t dst, uint8_t mode, bool crc);
    QDX_ERROR_CODE rq_get_mode(uint8_t dst, bool crc);

    // True while a TCP board did not take or did not answer the last request
    // sent: until it sends anything, or for a time-out after that request,
    // every request fails at once with its own no-reply code without being
    // sent. (Waits for a request in progress.)
    bool board_silent();
    // True while a request to a TCP board gave up with its acknowledgement
    // or its reply owed and no marker sent since has been answered: the next
    // request sends a marker first, and no answer counts until the marker's
    // has come. (Waits for a request in progress.)
    bool marker_owed();

    QDX_ERROR_CODE wait_for_reply();
    void note_overdue();
    void pass_overdue_to_parser();
    void publish_damage_window();
    QDX_ERROR_CODE wait_for_event();
    void set_timeout_for_reply(uint16_t milliseconds);
    void set_timeout_for_event(uint16_t milliseconds);

    std::vector<EventFramePtr> read_event_frames();
    std::vector<ReplyFramePtr> read_reply_frames();
    EventFramePtr get_last_event_frame();
    ReplyFramePtr get_last_reply_frame();
    // The reply that the last finished request took as its answer; null when
    // it got none. The request takes its answer off the reply queue, so a
    // reader of the queue never sees it: this is where it is shown from.
    ReplyFramePtr last_answer();
    void purge_event_frame();
    void purge_reply_frame();
    std::vector<uint8_t> get_garbage() const { return m_garbage; }
    void purge_garbage() { m_garbage.clear(); }

    bool crc_calc(const IProtocol::REPLY_FRAME* frame);
    void init_mapping_error();
    // The code of a status word; HL_ERR_UNKNOWN_SW for one outside the table.
    QDX_ERROR_CODE map_status_word(uint16_t sw);

    uint8_t get_card_mode();
    uint16_t get_last_sw();
    uint32_t get_total_event_loss();
    uint64_t get_dropped_events();
    uint64_t get_dropped_replies();
    // The card mode carried by a get-mode reply, or -1 when the frame does not set it.
    static int card_mode_in_reply(uint8_t last_ctl, const IProtocol::REPLY_FRAME& frame);

    // Body of the frame thread.
    void m_bkgd_thread_loop();

private:
    struct Request {
        uint8_t ctl;
        std::vector<uint8_t> frame;
        QDX_ERROR_CODE no_reply;
    };

    bool board_known_silent();
    void note_unanswered();
    void note_gave_up(const boost::posix_time::time_duration& wait);
    bool resynchronise(const Request& request);
    bool note_marker_reply(const ReplyFramePtr& frame);
    QDX_ERROR_CODE prepare_connect();
    QDX_ERROR_CODE finish_connect(QDX_ERROR_CODE open_result);
    QDX_ERROR_CODE send_request(const Request& request, ReplyFramePtr* reply);
    void begin_request(uint8_t ctl, uint64_t written_after);
    void write_done(uint64_t boundary);
    ReplyFramePtr end_request(bool answered);
    void end_request_unsent();
    void attribute_reply(const ReplyFramePtr& frame, uint64_t end);
    void take_as_answer(const ReplyFramePtr& frame);
    QDX_ERROR_CODE send_read_request(const Request& request, uint16_t* reply_length, uint8_t* reply_data,
                                     uint32_t reply_capacity);
    static QDX_ERROR_CODE wait_flag(boost::mutex& mutex, boost::condition_variable& cond, uint8_t& flag,
                                    const boost::posix_time::time_duration& timeout, QDX_ERROR_CODE timeout_code);
    void process_input(const std::vector<uint8_t>& bytes, uint64_t stream_offset,
                       const std::vector<uint64_t>& record_ends);

    // IFrameSink, called on the frame thread.
    void on_reply(const ReplyFramePtr& frame) override;
    void on_event(const EventFramePtr& frame) override;
    void on_warning(const std::string& line) override;
    bool discarding() override;
    void publish_event_loss();

    // First member: the TCP transport's socket lives on it and must go before it.
    boost::asio::io_context m_io;
    uint32_t m_port_type;
    boost::shared_ptr<CAbstractCom> m_com;
    std::vector<uint8_t> m_garbage;
    // Deques: a full queue drops its oldest frame for each new one, which
    // must not cost a shift of the whole queue while a flood of events is in.
    std::deque<EventFramePtr> m_event_frames;
    std::deque<ReplyFramePtr> m_reply_frames;
    uint8_t m_last_ctl = 0;
    std::atomic<uint32_t> m_total_event_loss{0};
    std::atomic<uint8_t> m_card_mode{2};
    uint16_t m_last_sw = 0;
    std::atomic<uint8_t> m_stop{1};
    boost::shared_ptr<boost::thread> m_thread;
    CFrameParser m_parser; // frame thread only
    // Frame thread only: a reply in doubt answered the request in progress
    // (the parser is told before it parses the next bytes).
    bool m_answer_in_doubt = false;
    uint64_t m_answer_in_doubt_at = 0;

    boost::mutex m_request_mutex;
    // Under the request mutex. A TCP board that took a request and did not
    // answer it counts as not answering until it sends card bytes again
    // (m_silent_rx is what it had sent before), or until a reply time-out
    // has passed, when one request goes to find out.
    bool m_silent = false;
    uint64_t m_silent_rx = 0;
    boost::system_time m_silent_until;
    // A TCP request that gave up with its acknowledgement or its reply owed:
    // no answer counts until a marker sent after it has been answered (see
    // resynchronise). The DATA length of the last marker's second request.
    bool m_resync = false;
    uint8_t m_marker_length = 0;

    boost::posix_time::time_duration m_reply_timeout = boost::posix_time::milliseconds(1000);
    uint8_t m_reply_ready = 0;
    boost::condition_variable m_reply_cond;
    boost::mutex m_reply_mutex;
    uint64_t m_dropped_replies = 0;
    // Which request a reply answers. A request is in progress from its write
    // to its end; replies that come while its write is under way wait in
    // m_pending until the write tells where the request begins in the stream
    // (m_reply_boundary). m_owed_replies counts the earlier requests that
    // gave up and whose replies have not come: while any is owed, a reply
    // from before that point is theirs.
    bool m_in_request = false;
    bool m_write_done = false;
    uint64_t m_reply_boundary = 0;
    // Stream offset of the first byte received after the request in progress
    // began to be written: a frame that starts before it cannot answer it.
    uint64_t m_request_start = 0;
    // The last request that got no reply in time, for the frame thread to
    // pass to the parser (under the reply mutex).
    bool m_overdue = false;
    uint64_t m_overdue_written_after = 0;
    uint64_t m_overdue_received_end = 0;
    // Where the parser's damage window ends, as of the last bytes parsed
    // (under the reply mutex: a 32-bit ARM has no 64-bit atomics).
    uint64_t m_damage_until = 0;
    struct PendingReply {
        ReplyFramePtr frame;
        uint64_t end; // stream offset after its last byte
    };
    std::vector<PendingReply> m_pending;
    uint32_t m_owed_replies = 0;
    // The marker being waited for (the DATA length its answer carries, 0
    // for none), whether the last reply was the refusal that begins a
    // marker's answer, and whether the marker's answer came.
    uint8_t m_marker_waited = 0;
    bool m_after_marker_refusal = false;
    bool m_marker_answered = false;
    // The newest reply that answers the request in progress: kept apart from
    // the queue, which another reader may empty meanwhile.
    ReplyFramePtr m_answer;
    ReplyFramePtr m_last_answer;

    boost::posix_time::time_duration m_event_timeout = boost::posix_time::milliseconds(500);
    uint8_t m_event_ready = 0;
    boost::condition_variable m_event_cond;
    boost::mutex m_event_mutex;
    uint64_t m_dropped_events = 0;

    std::map<uint32_t, uint32_t> m_sw_map;
    uint8_t m_sw_map_built = 0;
    boost::mutex m_map_mutex;
};

#endif
