/*
 * Simulates a card that serves one host at a time over loopback TCP. start binds a socket and
 * launches a serving thread. That thread accepts a connection and cuts the host's bytes into
 * records. For each record it sends an acknowledgement, checks and carries out the request against
 * the card's memory, id values and mode, and replies as a record, unless the next injected fault
 * changes or withholds the reply. Test-facing methods share this state under m_mutex, while every
 * socket write goes through send_now under m_send_mutex. stop wakes the thread through an eventfd,
 * joins it and closes the sockets.
 */
#include "SimCard.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "IProtocol.h"
#include "TcpRecordDecoder.h"
#include "TcpRecordHeader.h"

namespace simcard {

// Out-of-line definition: execute takes the array's address, which needs one before C++17.
constexpr uint8_t SimCard::SERIAL_NUMBER[4];

namespace {

// Sent raw, not inside a record, after any held replies and ahead of each request's reply.
const Bytes kAcknowledgement = {' ', ' ', ' ', ' ', ' ', ' ', ' ', '0'};

void append_u16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
}

// A record is the TcpRecordHeader text for the payload's length, followed by the payload.
Bytes record(const Bytes& payload)
{
    const std::string header = TcpRecordHeader::format(static_cast<uint32_t>(payload.size()));
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Blocks until every byte is sent, retrying on EINTR. On any other error or a zero return it stops
// silently. MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
void send_all(int fd, const uint8_t* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}

// The default exec handler: it replies with the request data unchanged and with ExecResult's
// default status.
ExecResult echo(uint8_t, const Bytes& input)
{
    ExecResult r;
    r.data = input;
    return r;
}

bool is_known_ctl(uint8_t ctl)
{
    switch (ctl) {
    case IProtocol::CTL_READ_MEMORY:
    case IProtocol::CTL_READ_BY_ID:
    case IProtocol::CTL_READ_SN:
    case IProtocol::CTL_READ_LAST_SW:
    case IProtocol::CTL_READ_ERROR:
    case IProtocol::CTL_WRITE_MEMORY:
    case IProtocol::CTL_WRITE_BY_ID:
    case IProtocol::CTL_EXEC_BY_ID:
    case IProtocol::CTL_RESET:
    case IProtocol::CTL_SET_MODE:
    case IProtocol::CTL_GET_MODE:
        return true;
    default:
        return false;
    }
}

// Only these controls may carry request data. Any other control with LEN above 0 is refused as too
// long.
bool carries_data(uint8_t ctl)
{
    return ctl == IProtocol::CTL_WRITE_MEMORY || ctl == IProtocol::CTL_WRITE_BY_ID || ctl == IProtocol::CTL_EXEC_BY_ID;
}

} // namespace

SimCard::SimCard()
    : m_exec(echo)
    , m_memory(MEMORY_SIZE, 0)
{
}

SimCard::~SimCard()
{
    stop();
}

// Port 0 lets the system choose, and getsockname then gives the port chosen. Only loopback is
// bound. Must not be called while running, since assigning to a joinable std::thread terminates.
bool SimCard::start(uint16_t port)
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return false;
    const int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_listen, 4) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return false;
    }
    m_port = ntohs(addr.sin_port);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_stop = false;
    m_thread = std::thread(&SimCard::serve, this);
    return true;
}

void SimCard::stop()
{
    // Does nothing if start never succeeded. The eventfd is never read, so once written it stays
    // readable and every later poll returns at once. Both serving loops then reach their m_stop
    // check.
    if (!m_thread.joinable())
        return;
    m_stop = true;
    const uint64_t one = 1;
    if (::write(m_wake, &one, sizeof one) < 0) {
        // The serving thread also polls with a bounded time-out.
    }
    m_thread.join();
    close_client();
    ::close(m_listen);
    ::close(m_wake);
    m_listen = m_wake = -1;
}

void SimCard::set_exec_handler(ExecHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A null handler restores the echo.
    m_exec = handler ? handler : ExecHandler(echo);
}

void SimCard::set_write_handler(WriteHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_write = handler;
}

void SimCard::set_crc_replies(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_crc_replies = on;
}

bool SimCard::crc_replies()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_crc_replies;
}

void SimCard::inject(const Fault& fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Faults queue in order, and each request takes the first one whatever its kind.
    m_faults.push_back(fault);
}

Bytes SimCard::send_event(uint8_t id, const Bytes& data, uint16_t sw)
{
    Bytes fields;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        fields.push_back(id);
        // The CP wraps from 255 to 0. The lock is released before build_frame, which takes it
        // again. With no host connected nothing is sent, but the CP still advances. The frame is
        // returned without its record header.
        fields.push_back(m_cp++);
        append_u16(fields, sw);
    }
    const Bytes frame = build_frame(IProtocol::CLA_EVENT, fields, data, 0);
    send_now(record(frame));
    return frame;
}

// Touches no card state: the caller supplies the CP and the CRC mode.
Bytes SimCard::event_frame(uint8_t id, uint8_t cp, uint16_t sw, const Bytes& data, bool crc)
{
    Bytes fields = {id, cp};
    append_u16(fields, sw);
    return frame_bytes(IProtocol::CLA_EVENT, fields, data, 0, crc);
}

void SimCard::skip_cp(uint8_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Modulo 256: CP 250 skipped by 10 becomes 4.
    m_cp = static_cast<uint8_t>(m_cp + count);
}

void SimCard::send_record(const Bytes& payload)
{
    send_now(record(payload));
}

void SimCard::send_raw(const Bytes& bytes)
{
    send_now(bytes);
}

void SimCard::drop_connection()
{
    // Only shuts the socket down. The serving thread's recv then ends the connection and closes
    // it.
    shutdown_client();
}

std::vector<RequestRecord> SimCard::requests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<RequestRecord>(m_log.begin(), m_log.end());
}

void SimCard::set_log_limit(size_t limit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The limit is at least 1, and the oldest entries go first.
    m_log_limit = std::max<size_t>(limit, 1);
    while (m_log.size() > m_log_limit)
        m_log.pop_front();
}

bool SimCard::wait_for_requests(size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counts every request handled since construction, not just those still in the log. The
    // predicate form rides out spurious wake-ups. Returns false on time-out.
    return m_cond.wait_for(lock, timeout, [&] { return m_requests_received >= count; });
}

size_t SimCard::requests_received()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests_received;
}

bool SimCard::wait_for_connections(size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counts every connection accepted since construction.
    return m_cond.wait_for(lock, timeout, [&] { return m_connections >= count; });
}

size_t SimCard::connections()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

void SimCard::set_id_value(uint8_t id, const Bytes& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The same table that CTL_READ_BY_ID and CTL_WRITE_BY_ID use.
    m_ids[id] = value;
}

bool SimCard::id_value(uint8_t id, Bytes& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_ids.find(id);
    if (it == m_ids.end())
        return false;
    value = it->second;
    return true;
}

uint8_t SimCard::mode()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mode;
}

void SimCard::set_mode(uint8_t mode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mode = mode;
}

// Serving thread: accept one host, serve it until it leaves, accept the next.
void SimCard::serve()
{
    while (!m_stop) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake, POLLIN, 0}};
        // A poll failure, a time-out or a wake-up all lead back to the m_stop check.
        if (poll(fds, 2, poll_timeout_ms()) <= 0 || fds[1].revents)
            continue;
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int one = 1;
        // Small writes, such as the acknowledgement and split pieces, leave at once instead of
        // being coalesced.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        {
            std::lock_guard<std::mutex> lock(m_send_mutex);
            m_client = fd;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_connections;
            // Replies late or held for the previous host are dropped, so none reach the new one.
            m_scheduled.clear();
            m_held.clear();
        }
        m_cond.notify_all();
        serve_client(fd);
        close_client();
    }
}

void SimCard::serve_client(int fd)
{
    // Reset per connection, so a record cut short by the previous host never joins the next host's
    // bytes.
    m_decoder.reset();
    m_payload.clear();
    uint8_t buffer[64 * 1024];
    while (!m_stop) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int r = poll(fds, 2, poll_timeout_ms());
        // Runs after every wake-up, time-outs included. Late replies go out here, because
        // poll_timeout_ms has shortened the wait to their due time.
        flush_due();
        if (r < 0 && errno != EINTR)
            return;
        if (r <= 0 || fds[1].revents)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A zero from recv (the host closed), an error, or bytes that are not a record end the
        // connection, and serve then closes it.
        if (n <= 0 || !handle_input(buffer, static_cast<size_t>(n)))
            return;
    }
}

// Cuts the host's bytes into records; each record is one request. False when
// the host sent something that is not a record.
bool SimCard::handle_input(const uint8_t* data, size_t length)
{
    // The first callback gathers payload bytes; the second runs at a record's end. Held replies go
    // out first, then the acknowledgement, then this request's reply. So a held reply reaches the
    // host ahead of the next request's acknowledgement.
    return m_decoder.feed(
        data, length, [this](const uint8_t* bytes, size_t n) { m_payload.insert(m_payload.end(), bytes, bytes + n); },
        [this](const uint8_t* header, uint32_t) {
            release_held();
            send_now(kAcknowledgement);
            handle_request(Bytes(header, header + TcpRecordHeader::SIZE), m_payload);
            m_payload.clear();
        });
}

void SimCard::handle_request(const Bytes& header, const Bytes& request)
{
    Bytes reply_data;
    // The request is carried out before any fault is looked at, so under NoReply or LateReply its
    // writes and resets still take effect.
    RequestRecord entry = answer(request, reply_data);
    entry.header = header;

    Fault fault;
    bool faulty = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_faults.empty()) {
            fault = m_faults.front();
            m_faults.pop_front();
            faulty = true;
        }
        // The log and m_last_sw record the replaced status, so CTL_READ_LAST_SW later reports it.
        if (faulty && fault.kind == Fault::StatusWord) {
            entry.sw = fault.sw;
            reply_data.clear();
        }
        m_last_sw = entry.sw;
        m_log.push_back(entry);
        if (m_log.size() > m_log_limit)
            m_log.pop_front();
        ++m_requests_received;
    }
    // Called after the lock is released; wait_for_requests wakes here.
    m_cond.notify_all();

    Bytes fields;
    append_u16(fields, entry.sw);
    // LenOverrun makes LEN claim fault.size more bytes than follow.
    const size_t overrun = (faulty && fault.kind == Fault::LenOverrun) ? fault.size : 0;
    const Bytes frame = build_frame(IProtocol::CLA_REPLY, fields, reply_data, overrun);
    if (!faulty) {
        send_reply(frame);
        return;
    }
    switch (fault.kind) {
    case Fault::NoReply:
        break;
    case Fault::LateReply: {
        std::lock_guard<std::mutex> lock(m_mutex);
        // flush_due sends it once due.
        m_scheduled.push_back({std::chrono::steady_clock::now() + fault.delay, record(frame)});
        break;
    }
    case Fault::HeldReply: {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Sent when the next request's record completes.
        m_held.push_back(record(frame));
        break;
    }
    case Fault::SplitSegments:
        // A size of 0 is taken as 1.
        send_in_pieces(frame, std::max<size_t>(fault.size, 1));
        break;
    case Fault::StrayBytes: {
        Bytes payload = fault.bytes;
        // The stray bytes come first, inside the same record as the frame.
        payload.insert(payload.end(), frame.begin(), frame.end());
        send_reply(payload);
        break;
    }
    case Fault::CloseMidFrame:
        // The record itself is whole but holds only the first half of the frame; then the link
        // ends.
        send_reply(Bytes(frame.begin(), frame.begin() + frame.size() / 2));
        shutdown_client();
        break;
    case Fault::StatusWord:
    case Fault::LenOverrun:
        send_reply(frame);
        break;
    }
}

// Parses and checks one request, carries it out and logs it.
RequestRecord SimCard::answer(const Bytes& request, Bytes& reply_data)
{
    RequestRecord r;
    r.bytes = request;
    // Shorter requests keep default fields, and check_request refuses them. LEN is bytes 5 and 6,
    // high first. The data is cut to what arrived, so a trailing CRC is not part of it.
    if (request.size() >= 7) {
        r.cla = request[0];
        r.ctl = request[1];
        r.dst = request[2];
        r.p1 = request[3];
        r.p2 = request[4];
        const size_t len = static_cast<size_t>((request[5] << 8) | request[6]);
        r.data.assign(request.begin() + 7, request.begin() + std::min(request.size(), 7 + len));
    }
    r.sw = check_request(r, request);
    if (r.sw == SW_OK && r.ctl == IProtocol::CTL_EXEC_BY_ID) {
        r.sw = run_exec(r, reply_data);
    } else if (r.sw == SW_OK) {
        WriteHandler written;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            r.sw = execute(r, reply_data);
            if (r.sw == SW_OK && r.ctl == IProtocol::CTL_WRITE_BY_ID)
                written = m_write;
        }
        if (written)
            written(r.p1, r.data);
    }
    return r;
}

// The handler runs without the card's lock: a controller or watcher model
// plugged in may use the card (send events, keep values) while it answers.
uint16_t SimCard::run_exec(const RequestRecord& r, Bytes& reply_data)
{
    ExecHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handler = m_exec;
    }
    const ExecResult result = handler(r.p1, r.data);
    reply_data = result.data;
    return result.sw;
}

// The checks a card makes, in frame order.
uint16_t SimCard::check_request(const RequestRecord& r, const Bytes& request)
{
    // The CLA check comes first; an empty request skips it and fails on size. The low bit of CLA
    // selects CRC mode.
    if (!request.empty() && request[0] != IProtocol::CLA_REQUEST && request[0] != IProtocol::CLA_REQUEST_CRC)
        return SW_BAD_CLA;
    if (request.size() < 7)
        return SW_DATA_TOO_SHORT;
    if (!is_known_ctl(r.ctl))
        return SW_BAD_CTL;
    if ((r.dst & 0x01) == 0)
        return SW_BAD_DST; // this card is station 1
    const bool crc = (r.cla & 1) != 0;
    const size_t len = static_cast<size_t>((request[5] << 8) | request[6]);
    // With LEN 4 and CRC the request must be 7 + 4 + 2 = 13 bytes: 12 is too short and 14 too
    // long.
    const size_t expected = 7 + len + (crc ? 2 : 0);
    if (request.size() < expected)
        return SW_DATA_TOO_SHORT;
    if (request.size() > expected || (len > 0 && !carries_data(r.ctl)))
        return SW_DATA_TOO_LONG;
    if (crc) {
        const uint16_t sent = static_cast<uint16_t>((request[expected - 2] << 8) | request[expected - 1]);
        // The CRC covers every byte before it, CLA included.
        if (sent != IProtocol::getCRC_CCITT(Bytes(request.begin(), request.begin() + expected - 2)))
            return SW_BAD_CRC;
    }
    switch (r.ctl) {
    case IProtocol::CTL_READ_BY_ID:
        return (r.p2 == 0x00 || r.p2 == 0x80) ? SW_OK : SW_BAD_P2;
    case IProtocol::CTL_SET_MODE:
        if (r.p1 != 0x00 && r.p1 != 0x80)
            return SW_BAD_P1;
        return r.p2 == 0 ? SW_OK : SW_BAD_P2;
    case IProtocol::CTL_RESET:
        if (r.p1 != 0x01 && r.p1 != 0x02 && r.p1 != 0x10)
            return SW_BAD_P1;
        return r.p2 == 0 ? SW_OK : SW_BAD_P2;
    case IProtocol::CTL_READ_MEMORY:
        // Any P1 and P2 pass here; execute checks the range.
        return SW_OK;
    case IProtocol::CTL_WRITE_MEMORY:
    case IProtocol::CTL_WRITE_BY_ID:
    case IProtocol::CTL_EXEC_BY_ID:
        return r.p2 == 0 ? SW_OK : SW_BAD_P2;
    default:
        if (r.p1 != 0)
            return SW_BAD_P1;
        return r.p2 == 0 ? SW_OK : SW_BAD_P2;
    }
}

// Carries out a checked request other than exec by id, under the state lock.
uint16_t SimCard::execute(const RequestRecord& r, Bytes& reply_data)
{
    switch (r.ctl) {
    case IProtocol::CTL_READ_MEMORY:
        // P1 is the offset and P2 the count. A read ending exactly at MEMORY_SIZE passes, and P2 0
        // gives no data.
        if (static_cast<size_t>(r.p1) + r.p2 > MEMORY_SIZE)
            return SW_READ_ERROR;
        reply_data.assign(m_memory.begin() + r.p1, m_memory.begin() + r.p1 + r.p2);
        return SW_OK;
    case IProtocol::CTL_WRITE_MEMORY:
        if (static_cast<size_t>(r.p1) + r.data.size() > MEMORY_SIZE)
            return SW_DATA_TOO_LONG;
        std::copy(r.data.begin(), r.data.end(), m_memory.begin() + r.p1);
        return SW_OK;
    case IProtocol::CTL_READ_BY_ID: {
        const auto it = m_ids.find(r.p1);
        if (it == m_ids.end())
            return SW_ID_NOT_EXIST;
        reply_data = it->second;
        return SW_OK;
    }
    case IProtocol::CTL_WRITE_BY_ID:
        m_ids[r.p1] = r.data;
        return SW_OK;
    case IProtocol::CTL_READ_SN:
        reply_data.assign(SERIAL_NUMBER, SERIAL_NUMBER + sizeof SERIAL_NUMBER);
        return SW_OK;
    case IProtocol::CTL_READ_LAST_SW:
        // m_last_sw is set after each request is answered, so this reports the status of the
        // request before this one.
        append_u16(reply_data, m_last_sw);
        return SW_OK;
    case IProtocol::CTL_READ_ERROR:
        append_u16(reply_data, 0);
        return SW_OK;
    // Only ids, memory and mode are cleared; the CP, log and queued faults stay.
    case IProtocol::CTL_RESET:
        if (r.p1 != 0x01) { // global reset and reboot forget everything
            m_ids.clear();
            std::fill(m_memory.begin(), m_memory.end(), 0);
            m_mode = 0;
        }
        return SW_OK;
    case IProtocol::CTL_SET_MODE:
        m_mode = r.p1;
        return SW_OK;
    case IProtocol::CTL_GET_MODE:
        reply_data.push_back(m_mode);
        return SW_OK;
    default:
        return SW_BAD_CTL;
    }
}

// A reply or event frame: CLA, the header fields, LEN, DATA and, in CRC mode,
// the CRC high byte first. len_extra makes LEN claim more bytes than follow.
Bytes SimCard::build_frame(uint8_t cla_plain, const Bytes& header_fields, const Bytes& data, size_t len_extra)
{
    // Reads the CRC mode under m_mutex, so callers must not hold that lock.
    return frame_bytes(cla_plain, header_fields, data, len_extra, crc_replies());
}

Bytes SimCard::frame_bytes(uint8_t cla_plain, const Bytes& header_fields, const Bytes& data, size_t len_extra,
                           bool crc)
{
    Bytes frame;
    frame.push_back(static_cast<uint8_t>(cla_plain | (crc ? 1 : 0)));
    frame.insert(frame.end(), header_fields.begin(), header_fields.end());
    // LEN keeps only 16 bits. A reply with two data bytes and no CRC is CLA, SW high, SW low, 00
    // 02 and the data, seven bytes in all.
    append_u16(frame, static_cast<uint16_t>(data.size() + len_extra));
    frame.insert(frame.end(), data.begin(), data.end());
    if (crc)
        append_u16(frame, IProtocol::getCRC_CCITT(frame));
    return frame;
}

void SimCard::send_reply(const Bytes& frame)
{
    send_now(record(frame));
}

void SimCard::send_now(const Bytes& stream)
{
    std::lock_guard<std::mutex> lock(m_send_mutex);
    // With no host connected, the bytes are dropped.
    if (m_client >= 0)
        send_all(m_client, stream.data(), stream.size());
}

// Each piece of the frame in its own record, each record written in pieces of
// the same size: the host sees tiny TCP segments.
void SimCard::send_in_pieces(const Bytes& frame, size_t size)
{
    // A 7-byte frame with size 3 gives pieces of 3, 3 and 1 bytes. Each piece's record is then
    // written 3 bytes per send.
    for (size_t at = 0; at < frame.size(); at += size) {
        const Bytes piece(frame.begin() + at, frame.begin() + std::min(frame.size(), at + size));
        const Bytes stream = record(piece);
        for (size_t w = 0; w < stream.size(); w += size)
            send_now(Bytes(stream.begin() + w, stream.begin() + std::min(stream.size(), w + size)));
    }
}

// Ends the link but keeps the descriptor until the serving thread has seen
// the end, so that no other socket can take its number meanwhile.
void SimCard::shutdown_client()
{
    std::lock_guard<std::mutex> lock(m_send_mutex);
    if (m_client >= 0)
        ::shutdown(m_client, SHUT_RDWR);
}

void SimCard::close_client()
{
    std::lock_guard<std::mutex> lock(m_send_mutex);
    if (m_client >= 0) {
        ::shutdown(m_client, SHUT_RDWR);
        ::close(m_client);
    }
    // From here on, send_now drops everything until the next accept.
    m_client = -1;
}

// Until the next late reply is due, or a short while so that stop is seen.
int SimCard::poll_timeout_ms()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The 100 ms default bounds how late stop is seen. A reply due in 30 ms gives 30, and one
    // already due gives 0 so poll returns at once.
    int timeout = 100;
    const auto now = std::chrono::steady_clock::now();
    for (const auto& s : m_scheduled) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(s.due - now).count();
        timeout = std::min<int>(timeout, static_cast<int>(std::max<long long>(ms, 0)));
    }
    return timeout;
}

void SimCard::release_held()
{
    std::vector<Bytes> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Swapped out under the lock and sent after it is released, so blocking sends never hold
        // the card state. Order is kept.
        held.swap(m_held);
    }
    for (const auto& stream : held)
        send_now(stream);
}

void SimCard::flush_due()
{
    std::vector<Bytes> due;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        // Due entries are sent in scheduled order, and the others stay.
        for (auto it = m_scheduled.begin(); it != m_scheduled.end();) {
            if (it->due <= now) {
                due.push_back(it->record_stream);
                it = m_scheduled.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& stream : due)
        send_now(stream);
}

} // namespace simcard
