#include "CHostlink.h"

#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <iterator>

#include <boost/make_shared.hpp>

#include "CTcpIpCom.h"
#include "ComFactory.h"
#include "StatusWords.h"

namespace {

// The frame thread must keep up with a watcher board's capture stream.
void raise_own_priority()
{
    int policy = 0;
    sched_param param;
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0)
        return;
    param.sched_priority = sched_get_priority_max(policy);
    pthread_setschedparam(pthread_self(), policy, &param);
}

// The frame parser's clock: when bytes came, so that a silence after them can
// confirm a frame the hunt found after damage.
uint64_t steady_milliseconds()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// A marker's first request: a command no card knows, which a card refuses
// and carries out nothing of. Cards word the refusal differently: a bad
// command (0x3002), a bad request in general (0x3000) or another part of it
// (0x3001 to 0x3008: the firmware may check a field before the command), or
// a command its firmware does not support (0x3101). The marker's second
// reply, right after that refusal, is what tells it apart from any earlier
// request's.
const uint8_t CTL_NO_CARD_KNOWS = 0x00;
const uint16_t SW_BAD_REQUEST = 0x3000;
const uint16_t SW_BAD_CRC = 0x3008;
const uint16_t SW_CTL_NOT_SUPPORTED = 0x3101;

bool refuses_the_command(uint16_t sw)
{
    return (sw >= SW_BAD_REQUEST && sw <= SW_BAD_CRC) || sw == SW_CTL_NOT_SUPPORTED;
}

template <typename Ptr>
Ptr take_last(std::deque<Ptr>& queue, boost::mutex& mutex)
{
    Ptr frame = boost::make_shared<typename Ptr::element_type>();
    boost::mutex::scoped_lock lock(mutex);
    if (!queue.empty()) {
        frame = queue.back();
        queue.pop_back();
    }
    return frame;
}

template <typename Ptr>
std::vector<Ptr> take_all(std::deque<Ptr>& queue, boost::mutex& mutex)
{
    std::deque<Ptr> taken;
    {
        boost::mutex::scoped_lock lock(mutex);
        taken.swap(queue);
    }
    return std::vector<Ptr>(std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
}

// Appends under the caller's lock; past the limit the oldest frame goes.
template <typename Ptr>
void push_bounded(std::deque<Ptr>& queue, const Ptr& frame, size_t limit, uint64_t& dropped)
{
    if (queue.size() >= limit) {
        queue.pop_front();
        ++dropped;
    }
    queue.push_back(frame);
}

} // namespace

CHostlink::CHostlink(uint32_t port_type)
    : m_port_type(port_type)
{
    m_com = create_com(port_type, m_io);
}

CHostlink::~CHostlink()
{
    try {
        disconnect();
    } catch (...) {
    }
    m_com.reset();
}

QDX_ERROR_CODE CHostlink::connect(uint8_t index)
{
    const QDX_ERROR_CODE rc = prepare_connect();
    return rc ? rc : finish_connect(m_com->open_by_index(index));
}

QDX_ERROR_CODE CHostlink::connect(const std::string& address, int port)
{
    const QDX_ERROR_CODE rc = prepare_connect();
    return rc ? rc : finish_connect(m_com->open_by_tcpip(address, port));
}

// Before any open: a transport to load and the status-word map, built once.
QDX_ERROR_CODE CHostlink::prepare_connect()
{
    if (!m_com)
        return HL_ERR_NO_COM;
    const QDX_ERROR_CODE rc = m_com->load();
    if (rc)
        return rc;
    init_mapping_error();
    return 0;
}

QDX_ERROR_CODE CHostlink::finish_connect(QDX_ERROR_CODE open_result)
{
    if (open_result)
        return open_result;
    if (!m_com->is_open())
        return 0;
    // A frame thread that ended with a lost link is joined before the new one starts.
    if (m_thread && m_thread->joinable()) {
        m_stop = 1;
        m_thread->join();
    }
    {
        // A new link: nothing that the old one owed will come.
        boost::mutex::scoped_lock request_lock(m_request_mutex);
        m_silent = false;
        m_resync = false;
        boost::mutex::scoped_lock lock(m_reply_mutex);
        m_owed_replies = 0;
        m_marker_waited = 0;
        m_after_marker_refusal = false;
        m_marker_answered = false;
        m_overdue = false;
        m_damage_until = 0;
    }
    // The new link's count starts before anyone can read it: a reader never
    // sees the old link's total once this returns.
    m_parser.reset();
    m_total_event_loss = 0;
    m_stop = 0;
    m_thread = boost::make_shared<boost::thread>(&CHostlink::m_bkgd_thread_loop, this);
    return 0;
}

bool CHostlink::is_open()
{
    return m_com && m_com->is_open();
}

QDX_ERROR_CODE CHostlink::disconnect()
{
    QDX_ERROR_CODE rc = 0;
    if (m_com && m_com->is_open())
        rc = m_com->close();
    if (m_thread && m_thread->joinable()) {
        m_stop = 1;
        m_thread->join();
    }
    m_stop = 1;
    purge_event_frame();
    purge_reply_frame();
    return rc;
}

QDX_ERROR_CODE CHostlink::purge_rx()
{
    return m_com ? m_com->purge_rx() : HL_ERR_NO_COM;
}

QDX_ERROR_CODE CHostlink::purge_tx()
{
    return m_com ? m_com->purge_tx() : HL_ERR_NO_COM;
}

// One request: send the frame, wait for a reply, take the newest reply and
// turn its status word into the result.
QDX_ERROR_CODE CHostlink::send_request(const Request& request, ReplyFramePtr* reply)
{
    if (!m_com)
        return HL_ERR_NO_COM;
    boost::mutex::scoped_lock request_lock(m_request_mutex);
    if (board_known_silent())
        return request.no_reply;
    if (m_resync && m_com->is_open() && !resynchronise(request))
        return request.no_reply;
    // Read before the write: bytes already received, even those the frame
    // thread has not parsed yet, hold no reply to this request.
    begin_request(request.ctl, m_com->get_rx_delivered());
    const QDX_ERROR_CODE rc = m_com->write(request.frame.data(), static_cast<uint32_t>(request.frame.size()));
    if (rc == HL_ERR_TCP_NOT_TAKEN) {
        // The board has not taken the last request: this one was not sent,
        // no reply is owed for it, and it fails at once as unanswered.
        end_request_unsent();
        return request.no_reply;
    }
    write_done(m_com->get_write_boundary());
    if (rc) {
        end_request(false);
        if (rc == HL_ERR_TCP_WRITE && m_port_type == PORT_TYPE_TCPIP)
            note_gave_up(boost::posix_time::milliseconds(m_com->get_write_timeout()));
        return rc;
    }
    const QDX_ERROR_CODE waited = wait_for_reply();
    if (waited != 0) {
        if (waited == HL_ERR_REPLY_TIMEOUT)
            note_overdue();
        end_request(false);
        note_unanswered();
        return request.no_reply;
    }
    m_silent = false;
    ReplyFramePtr frame = end_request(true);
    if (reply)
        *reply = frame;
    return map_status_word(frame->SW);
}

// Under the request mutex: true while a request must not be sent, the TCP
// board having taken the last one without answering it. A request sent
// then would wait out both of its bounds (the board takes nothing more, or
// takes it and says nothing), and be carried out whenever the board goes on.
bool CHostlink::board_known_silent()
{
    if (!m_silent)
        return false;
    // A link that ended is left to say why.
    if (m_com->is_open() && m_com->get_rx_delivered() == m_silent_rx && boost::get_system_time() < m_silent_until)
        return true;
    m_silent = false;
    return false;
}

bool CHostlink::board_silent()
{
    if (!m_com)
        return false;
    boost::mutex::scoped_lock request_lock(m_request_mutex);
    return board_known_silent();
}

bool CHostlink::marker_owed()
{
    boost::mutex::scoped_lock request_lock(m_request_mutex);
    if (!m_resync)
        return false;
    boost::mutex::scoped_lock lock(m_reply_mutex);
    return !m_marker_answered;
}

// Under the request mutex, after a request the board took got no reply in
// time. Only a TCP board tells that it took the request; the other links'
// requests may simply have been lost. A board that sent bytes after the
// request among which damage showed is not silent: its reply may have been
// there, kept from answering by the damage, and the next request goes (its
// time-out is what ends the damage window).
void CHostlink::note_unanswered()
{
    if (m_port_type != PORT_TYPE_TCPIP)
        return;
    m_resync = true;
    const uint64_t received = m_com->get_rx_delivered();
    {
        boost::mutex::scoped_lock lock(m_reply_mutex);
        if (received > m_request_start && m_damage_until > m_request_start)
            return;
    }
    m_silent = true;
    m_silent_rx = received;
    m_silent_until = boost::get_system_time() + m_reply_timeout;
}

// Under the request mutex: a TCP request whose record may have gone gave up
// without its acknowledgement, or a marker without its answer. The board
// counts as not answering for `wait` or until it sends anything, and no
// answer counts until a marker has been answered.
void CHostlink::note_gave_up(const boost::posix_time::time_duration& wait)
{
    m_resync = true;
    m_silent = true;
    m_silent_rx = m_com->get_rx_delivered();
    m_silent_until = boost::get_system_time() + wait;
}

// Under the request mutex, before a request to a TCP board after one gave
// up with its acknowledgement or its reply owed: those may still come, and
// neither says whose it is. A marker goes first: a request the card refuses
// (the client's own requests are well formed, with commands the card knows,
// so none is refused so), then a read of `length` bytes of the card's
// memory, neither of which changes anything on the card, each `length`
// differing from the last markers'. The card takes requests in order and
// answers them in order, so once the refusal and then a reply of `length`
// bytes have come, every acknowledgement and reply of a request sent before
// has come or never will, and the request goes with nothing owed. Replies
// before it answer nothing. False, with the request not sent, when the
// marker is not answered within a reply time-out (it may still be answered
// later: the next request then goes without another). A card that answers
// a marker otherwise (no refusal of the request-error family, a read
// answered short) never settles the link: its requests fail with their
// no-reply codes, unsent, until the link is opened again, as against a card
// that answers nothing.
bool CHostlink::resynchronise(const Request& request)
{
    const boost::shared_ptr<CTcpIpCom> tcp = boost::dynamic_pointer_cast<CTcpIpCom>(m_com);
    if (!tcp) {
        m_resync = false;
        return true;
    }
    bool answered = false;
    {
        boost::mutex::scoped_lock lock(m_reply_mutex);
        answered = m_marker_answered;
    }
    if (!answered) {
        m_marker_length = m_marker_length == 0xFF ? 1 : uint8_t(m_marker_length + 1);
        const uint8_t dst = request.frame.size() > 2 ? request.frame[2] : 1;
        const bool crc = !request.frame.empty() && (request.frame[0] & 1) != 0;
        const std::vector<uint8_t> refused = IProtocol::detail::build(CTL_NO_CARD_KNOWS, dst, 0, 0, 0, nullptr, crc);
        const std::vector<uint8_t> read = IProtocol::read_memory(dst, 0, m_marker_length, crc);
        {
            boost::mutex::scoped_lock lock(m_reply_mutex);
            m_marker_waited = m_marker_length;
            m_marker_answered = false;
            // For the parser, the marker is a request like any: one left
            // unanswered bounds where frames begun before it end.
            m_request_start = m_com->get_rx_delivered();
        }
        if (tcp->send_unacknowledged(refused.data(), static_cast<uint32_t>(refused.size())) != 0 ||
            tcp->send_unacknowledged(read.data(), static_cast<uint32_t>(read.size())) != 0) {
            note_gave_up(m_reply_timeout);
            // A link that ended is left to say why.
            return !m_com->is_open();
        }
        const boost::system_time deadline = boost::get_system_time() + m_reply_timeout;
        boost::mutex::scoped_lock lock(m_reply_mutex);
        while (!m_marker_answered && m_com->is_open()) {
            if (!m_reply_cond.timed_wait(lock, deadline))
                break;
        }
        answered = m_marker_answered;
    }
    if (!answered) {
        note_overdue();
        note_unanswered();
        return !m_com->is_open();
    }
    m_resync = false;
    m_silent = false;
    tcp->settle_acknowledgements();
    boost::mutex::scoped_lock lock(m_reply_mutex);
    m_owed_replies = 0;
    m_marker_answered = false;
    return true;
}

// Under the reply mutex, for every reply: while a marker is waited for, its
// answer is its refusal, then a reply with its DATA length. True while a
// marker is waited for: no request is in progress then, and a reply that
// comes before the marker's answer answers nothing (it goes to no reader
// either). Once a marker is answered nothing sent before it can come any
// more, so no marker's reply comes outside the wait.
bool CHostlink::note_marker_reply(const ReplyFramePtr& frame)
{
    if (m_marker_waited == 0) {
        m_after_marker_refusal = false;
        return false;
    }
    const bool may_answer = m_parser.frame_may_answer();
    const bool after_refusal = m_after_marker_refusal && may_answer;
    m_after_marker_refusal = may_answer && refuses_the_command(frame->SW) && frame->DATA.empty();
    if (after_refusal && frame->SW == IProtocol::SW_OK && frame->DATA.size() == m_marker_waited) {
        m_marker_answered = true;
        m_marker_waited = 0;
    }
    return true;
}

// A request that got no reply within its time-out bounds where the frames
// the card had begun before it end: the frame thread tells the parser
// before it parses the bytes that came next.
void CHostlink::note_overdue()
{
    const uint64_t received_end = m_com->get_rx_delivered();
    boost::mutex::scoped_lock lock(m_reply_mutex);
    m_overdue = true;
    m_overdue_written_after = m_request_start;
    m_overdue_received_end = received_end;
}

void CHostlink::pass_overdue_to_parser()
{
    // A request answered by a reply the card never sends is evidence too.
    if (m_answer_in_doubt) {
        m_answer_in_doubt = false;
        m_parser.reply_in_doubt(m_answer_in_doubt_at, *this);
        publish_damage_window();
    }
    uint64_t written_after = 0;
    uint64_t received_end = 0;
    {
        boost::mutex::scoped_lock lock(m_reply_mutex);
        if (!m_overdue)
            return;
        m_overdue = false;
        written_after = m_overdue_written_after;
        received_end = m_overdue_received_end;
    }
    m_parser.reply_overdue(written_after, received_end, *this);
    publish_damage_window();
}

void CHostlink::publish_damage_window()
{
    const uint64_t until = m_parser.damage_window_end();
    boost::mutex::scoped_lock lock(m_reply_mutex);
    m_damage_until = until;
}

void CHostlink::begin_request(uint8_t ctl, uint64_t written_after)
{
    boost::mutex::scoped_lock lock(m_reply_mutex);
    m_request_start = written_after;
    // Replies left over from an earlier request that gave up are not this request's.
    m_dropped_replies += m_reply_frames.size();
    m_reply_frames.clear();
    m_answer.reset();
    m_last_answer.reset();
    m_pending.clear();
    m_last_ctl = ctl;
    m_reply_ready = 0;
    m_in_request = true;
    m_write_done = false;
}

// The transport tells where this request begins in the received stream;
// replies that came while the write was under way are placed now.
void CHostlink::write_done(uint64_t boundary)
{
    boost::mutex::scoped_lock lock(m_reply_mutex);
    m_reply_boundary = boundary;
    m_write_done = true;
    for (const PendingReply& pending : m_pending)
        attribute_reply(pending.frame, pending.end);
    m_pending.clear();
}

// Ends the request in progress and hands out its answer (an empty record
// when it has none). A request that ends without one is owed a reply.
ReplyFramePtr CHostlink::end_request(bool answered)
{
    boost::mutex::scoped_lock lock(m_reply_mutex);
    m_in_request = false;
    m_pending.clear();
    ReplyFramePtr frame;
    frame.swap(m_answer);
    if (!answered || !frame) {
        ++m_owed_replies;
        return boost::make_shared<IProtocol::REPLY_FRAME>();
    }
    // A reader polling the queue (the console's scan thread) may have taken
    // it already; it answers the request all the same.
    if (!m_reply_frames.empty() && m_reply_frames.back() == frame)
        m_reply_frames.pop_back();
    m_last_answer = frame;
    return frame;
}

// Ends a request that was never sent: the replies that came meanwhile
// answer earlier requests.
void CHostlink::end_request_unsent()
{
    boost::mutex::scoped_lock lock(m_reply_mutex);
    m_in_request = false;
    for (size_t i = 0; i < m_pending.size() && m_owed_replies > 0; ++i)
        --m_owed_replies;
    m_pending.clear();
    m_answer.reset();
}

// Under the reply mutex, once the request's place in the stream is known.
// A reply after that place answers the request, and the card, which answers
// in order, will not answer the earlier ones any more. A reply before it is
// late when an earlier request is owed one. Otherwise it depends on the
// link: a link that acknowledges writes (TCP) places the request at the
// acknowledgement, and a gateway may relay the card's reply before it, so
// the reply is the request's own; a link without acknowledgements places the
// request where it was sent, and nothing before that can answer it.
void CHostlink::attribute_reply(const ReplyFramePtr& frame, uint64_t end)
{
    if (end > m_reply_boundary) {
        m_owed_replies = 0;
        take_as_answer(frame);
        return;
    }
    if (m_owed_replies > 0) {
        --m_owed_replies;
        return;
    }
    if (m_port_type == PORT_TYPE_TCPIP)
        take_as_answer(frame);
}

// Under the reply mutex: the frame answers the request in progress (or the
// newest one sent); a get-mode answer carries the card's mode.
void CHostlink::take_as_answer(const ReplyFramePtr& frame)
{
    const int mode = card_mode_in_reply(m_last_ctl, *frame);
    if (mode >= 0)
        m_card_mode = static_cast<uint8_t>(mode);
    m_answer = frame;
    m_reply_ready = 1;
}

QDX_ERROR_CODE CHostlink::send_read_request(const Request& request, uint16_t* reply_length, uint8_t* reply_data,
                                            uint32_t reply_capacity)
{
    ReplyFramePtr reply;
    const QDX_ERROR_CODE rc = send_request(request, &reply);
    if (!reply)
        return rc;
    if (reply->DATA.size() > reply_capacity || (reply_data == nullptr && !reply->DATA.empty())) {
        if (reply_length)
            *reply_length = 0;
        return HL_ERR_READ_SIZE;
    }
    if (reply_length)
        *reply_length = reply->LEN;
    if (!reply->DATA.empty())
        memcpy(reply_data, reply->DATA.data(), reply->DATA.size());
    return rc;
}

QDX_ERROR_CODE CHostlink::rq_read_memory(uint8_t dst, uint8_t offset, uint8_t count, bool crc)
{
    return send_request({IProtocol::CTL_READ_MEMORY, IProtocol::read_memory(dst, offset, count, crc),
                         HL_ERR_NO_REPLY_READ_MEMORY},
                        nullptr);
}

QDX_ERROR_CODE CHostlink::rq_read_by_id(uint8_t dst, uint8_t id, uint8_t mode, uint16_t* reply_length,
                                        uint8_t* reply_data, uint32_t reply_capacity, bool crc)
{
    return send_read_request(
        {IProtocol::CTL_READ_BY_ID, IProtocol::read_by_id(dst, id, mode, crc), HL_ERR_NO_REPLY_READ_BY_ID},
        reply_length, reply_data, reply_capacity);
}

QDX_ERROR_CODE CHostlink::rq_read_sn(uint8_t dst, bool crc)
{
    return send_request({IProtocol::CTL_READ_SN, IProtocol::read_sn(dst, crc), HL_ERR_NO_REPLY_READ_SN}, nullptr);
}

QDX_ERROR_CODE CHostlink::rq_read_last_sw(uint8_t dst, bool crc)
{
    return send_request(
        {IProtocol::CTL_READ_LAST_SW, IProtocol::read_last_sw(dst, crc), HL_ERR_NO_REPLY_READ_LAST_SW}, nullptr);
}

QDX_ERROR_CODE CHostlink::rq_read_error(uint8_t dst, bool crc)
{
    return send_request({IProtocol::CTL_READ_ERROR, IProtocol::read_error(dst, crc), HL_ERR_NO_REPLY_READ_ERROR},
                        nullptr);
}

QDX_ERROR_CODE CHostlink::rq_write_memory(uint8_t dst, uint8_t offset, uint16_t length, const uint8_t* data,
                                          bool crc)
{
    return send_request({IProtocol::CTL_WRITE_MEMORY, IProtocol::write_memory(dst, offset, length, data, crc),
                         HL_ERR_NO_REPLY_WRITE_MEMORY},
                        nullptr);
}

QDX_ERROR_CODE CHostlink::rq_write_by_id(uint8_t dst, uint8_t id, uint16_t length, const uint8_t* data, bool crc)
{
    return send_request({IProtocol::CTL_WRITE_BY_ID, IProtocol::write_by_id(dst, id, length, data, crc),
                         HL_ERR_NO_REPLY_WRITE_BY_ID},
                        nullptr);
}

QDX_ERROR_CODE CHostlink::rq_exec_by_id(uint8_t dst, uint8_t id, uint16_t length, const uint8_t* data,
                                        uint16_t* reply_length, uint8_t* reply_data, uint32_t reply_capacity,
                                        bool crc)
{
    return send_read_request({IProtocol::CTL_EXEC_BY_ID, IProtocol::exec_by_id(dst, id, length, data, crc),
                              HL_ERR_NO_REPLY_EXEC_BY_ID},
                             reply_length, reply_data, reply_capacity);
}

QDX_ERROR_CODE CHostlink::rq_reset(uint8_t dst, uint8_t type, bool crc)
{
    return send_request({IProtocol::CTL_RESET, IProtocol::reset(dst, type, crc), HL_ERR_NO_REPLY_RESET}, nullptr);
}

QDX_ERROR_CODE CHostlink::rq_set_mode(uint8_t dst, uint8_t mode, bool crc)
{
    return send_request({IProtocol::CTL_SET_MODE, IProtocol::set_mode(dst, mode, crc), HL_ERR_NO_REPLY_SET_MODE},
                        nullptr);
}

QDX_ERROR_CODE CHostlink::rq_get_mode(uint8_t dst, bool crc)
{
    return send_request({IProtocol::CTL_GET_MODE, IProtocol::get_mode(dst, crc), HL_ERR_NO_REPLY_GET_MODE},
                        nullptr);
}

// The time-out counts from the start of the wait: a wake-up without the flag
// (a reply that answers an older request, or a spurious one) never stretches it.
QDX_ERROR_CODE CHostlink::wait_flag(boost::mutex& mutex, boost::condition_variable& cond, uint8_t& flag,
                                    const boost::posix_time::time_duration& timeout, QDX_ERROR_CODE timeout_code)
{
    const boost::system_time deadline = boost::get_system_time() + timeout;
    boost::mutex::scoped_lock lock(mutex);
    while (!flag) {
        if (!cond.timed_wait(lock, deadline) && !flag)
            return timeout_code;
    }
    flag = 0;
    return 0;
}

QDX_ERROR_CODE CHostlink::wait_for_reply()
{
    return wait_flag(m_reply_mutex, m_reply_cond, m_reply_ready, m_reply_timeout, HL_ERR_REPLY_TIMEOUT);
}

QDX_ERROR_CODE CHostlink::wait_for_event()
{
    return wait_flag(m_event_mutex, m_event_cond, m_event_ready, m_event_timeout, HL_ERR_EVENT_TIMEOUT);
}

void CHostlink::set_timeout_for_reply(uint16_t milliseconds)
{
    // Only the wait for the reply: a write keeps its transport's own bound.
    m_reply_timeout = boost::posix_time::milliseconds(milliseconds);
}

void CHostlink::set_timeout_for_event(uint16_t milliseconds)
{
    m_event_timeout = boost::posix_time::milliseconds(milliseconds);
}

std::vector<EventFramePtr> CHostlink::read_event_frames()
{
    return take_all(m_event_frames, m_event_mutex);
}

std::vector<ReplyFramePtr> CHostlink::read_reply_frames()
{
    return take_all(m_reply_frames, m_reply_mutex);
}

EventFramePtr CHostlink::get_last_event_frame()
{
    return take_last(m_event_frames, m_event_mutex);
}

ReplyFramePtr CHostlink::get_last_reply_frame()
{
    return take_last(m_reply_frames, m_reply_mutex);
}

ReplyFramePtr CHostlink::last_answer()
{
    boost::mutex::scoped_lock lock(m_reply_mutex);
    return m_last_answer;
}

void CHostlink::purge_event_frame()
{
    boost::mutex::scoped_lock lock(m_event_mutex);
    m_event_frames.clear();
}

void CHostlink::purge_reply_frame()
{
    boost::mutex::scoped_lock lock(m_reply_mutex);
    m_reply_frames.clear();
}

bool CHostlink::crc_calc(const IProtocol::REPLY_FRAME* frame)
{
    if (!frame)
        return false;
    std::vector<uint8_t> bytes;
    bytes.reserve(5 + frame->DATA.size());
    bytes.push_back(frame->CLA);
    bytes.push_back(static_cast<uint8_t>(frame->SW >> 8));
    bytes.push_back(static_cast<uint8_t>(frame->SW & 0xFF));
    bytes.push_back(static_cast<uint8_t>(frame->LEN >> 8));
    bytes.push_back(static_cast<uint8_t>(frame->LEN & 0xFF));
    bytes.insert(bytes.end(), frame->DATA.begin(), frame->DATA.end());
    return frame->CRC == IProtocol::getCRC_CCITT(bytes);
}

void CHostlink::init_mapping_error()
{
    boost::mutex::scoped_lock lock(m_map_mutex);
    if (m_sw_map_built)
        return;
    for (const auto& entry : StatusWords::kTable)
        m_sw_map[entry.sw] = entry.code;
    m_sw_map_built = 1;
}

QDX_ERROR_CODE CHostlink::map_status_word(uint16_t sw)
{
    init_mapping_error();
    boost::mutex::scoped_lock lock(m_map_mutex);
    const auto it = m_sw_map.find(sw);
    return it == m_sw_map.end() ? HL_ERR_UNKNOWN_SW : it->second;
}

uint8_t CHostlink::get_card_mode()
{
    return m_card_mode.load();
}

uint16_t CHostlink::get_last_sw()
{
    boost::mutex::scoped_lock lock(m_reply_mutex);
    return m_last_sw;
}

uint32_t CHostlink::get_total_event_loss()
{
    return m_total_event_loss.load();
}

uint64_t CHostlink::get_dropped_events()
{
    boost::mutex::scoped_lock lock(m_event_mutex);
    return m_dropped_events;
}

uint64_t CHostlink::get_dropped_replies()
{
    boost::mutex::scoped_lock lock(m_reply_mutex);
    return m_dropped_replies;
}

int CHostlink::card_mode_in_reply(uint8_t last_ctl, const IProtocol::REPLY_FRAME& frame)
{
    if (last_ctl == IProtocol::CTL_GET_MODE && frame.SW == IProtocol::SW_OK && frame.DATA.size() == 1)
        return frame.DATA[0];
    return -1;
}

void CHostlink::m_bkgd_thread_loop()
{
    raise_own_priority();
    while (!m_stop) {
        uint64_t offset = 0;
        std::vector<uint64_t> record_ends;
        if (!m_com->is_open()) {
            // The link ended by itself: what it delivered before is still parsed.
            const std::vector<uint8_t> rest = m_com->read_input_data(offset, record_ends);
            process_input(rest, offset, record_ends);
            m_stop = 1;
            break;
        }
        // Waits on the receive condition (at most one receive wait) while idle.
        if (m_com->wait_for_rx_bytes()) {
            const std::vector<uint8_t> bytes = m_com->read_input_data(offset, record_ends);
            process_input(bytes, offset, record_ends);
        } else {
            // A silence can confirm a frame the parser found after damage.
            pass_overdue_to_parser();
            m_parser.set_time(steady_milliseconds());
            m_parser.idle(*this);
        }
    }
}

// The bytes go to the parser record by record where the link tells where
// records end.
void CHostlink::process_input(const std::vector<uint8_t>& bytes, uint64_t stream_offset,
                              const std::vector<uint64_t>& record_ends)
{
    if (bytes.empty())
        return;
    pass_overdue_to_parser();
    m_parser.set_time(steady_milliseconds());
    m_parser.set_stream_offset(stream_offset);
    // One read: a frame followed by a byte that starts none within it is no frame.
    m_parser.begin_read();
    size_t from = 0;
    for (uint64_t end : record_ends) {
        if (end <= stream_offset + from || end > stream_offset + bytes.size())
            continue;
        const size_t to = static_cast<size_t>(end - stream_offset);
        m_parser.feed(bytes.data() + from, to - from, *this);
        m_parser.end_record(*this);
        from = to;
    }
    m_parser.feed(bytes.data() + from, bytes.size() - from, *this);
    m_parser.end_read(*this);
    publish_damage_window();
}

void CHostlink::on_reply(const ReplyFramePtr& frame)
{
    {
        boost::mutex::scoped_lock lock(m_reply_mutex);
        if (note_marker_reply(frame)) {
            lock.unlock();
            m_reply_cond.notify_all();
            return;
        }
        m_last_sw = frame->SW;
        push_bounded(m_reply_frames, frame, REPLY_QUEUE_LIMIT, m_dropped_replies);
        const uint64_t end = m_parser.get_frame_end();
        if (!m_in_request) {
            // Between requests: a late reply, for the queue's readers.
            if (m_owed_replies > 0)
                --m_owed_replies;
            m_reply_ready = 1;
        } else if (!m_parser.frame_may_answer()) {
            // Another reading of its bytes stands: kept for the queue's
            // readers, never taken as an answer.
        } else if (m_parser.get_frame_start() < m_request_start) {
            // From bytes received before the request was written (a frame
            // thread that fell behind): an earlier request's, never this one's.
            if (m_owed_replies > 0)
                --m_owed_replies;
        } else {
            if (m_parser.frame_in_doubt()) {
                m_answer_in_doubt = true;
                m_answer_in_doubt_at = m_parser.get_frame_start();
            }
            if (!m_write_done) {
                if (m_pending.size() < REPLY_QUEUE_LIMIT)
                    m_pending.push_back({frame, end});
            } else {
                attribute_reply(frame, end);
            }
        }
    }
    m_reply_cond.notify_all();
}

// The parser counts a gap in the CPs before it hands over the frame after it
// (and its warning line): the count is published first, so that whoever
// reads that frame or that line finds the loss counted, even while the rest
// of the same input is still being parsed.
void CHostlink::publish_event_loss()
{
    m_total_event_loss = m_parser.get_total_event_loss();
}

void CHostlink::on_event(const EventFramePtr& frame)
{
    publish_event_loss();
    {
        boost::mutex::scoped_lock lock(m_event_mutex);
        push_bounded(m_event_frames, frame, EVENT_QUEUE_LIMIT, m_dropped_events);
        m_event_ready = 1;
    }
    m_event_cond.notify_one();
}

void CHostlink::on_warning(const std::string& line)
{
    publish_event_loss();
    const std::string text = line + "\n";
    fwrite(text.data(), 1, text.size(), stdout);
}

bool CHostlink::discarding()
{
    return m_card_mode.load() == 3;
}
