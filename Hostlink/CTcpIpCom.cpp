#include "CTcpIpCom.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/write.hpp>
#include <boost/make_shared.hpp>

#include "TcpRecordHeader.h"

namespace {

void print_answer(const uint8_t* header)
{
    char line[8 + 8 * 3 + 2];
    int pos = snprintf(line, sizeof line, "header: ");
    for (size_t i = 0; i < TcpRecordHeader::SIZE; ++i)
        pos += snprintf(line + pos, sizeof line - pos, "%02x ", header[i]);
    line[pos++] = '\n';
    fwrite(line, 1, pos, stdout);
}

} // namespace

CTcpIpCom::CTcpIpCom(boost::asio::io_context& io)
    : m_socket(io)
    , m_wake_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    set_write_timeout(ANSWER_TIMEOUT_MS);
}

CTcpIpCom::~CTcpIpCom()
{
    try {
        close();
        release_link();
    } catch (...) {
    }
    if (m_wake_fd >= 0)
        ::close(m_wake_fd);
}

QDX_ERROR_CODE CTcpIpCom::load()
{
    return 0;
}

QDX_ERROR_CODE CTcpIpCom::open_by_index(uint8_t)
{
    return HL_ERR_NOT_IMPLEMENTED;
}

QDX_ERROR_CODE CTcpIpCom::open_by_name(const std::string&)
{
    return HL_ERR_NOT_IMPLEMENTED;
}

QDX_ERROR_CODE CTcpIpCom::open_by_sn(const std::string&)
{
    return HL_ERR_NOT_IMPLEMENTED;
}

QDX_ERROR_CODE CTcpIpCom::open_by_location(uint32_t)
{
    return HL_ERR_NOT_IMPLEMENTED;
}

QDX_ERROR_CODE CTcpIpCom::open_by_tcpip(const std::string& address, int32_t port)
{
    // A link that ended by itself (or was never closed) still holds its socket and thread.
    release_link();
    set_handle(nullptr);
    clear_rx_buffer();

    boost::system::error_code ec;
    const boost::asio::ip::address ip = boost::asio::ip::make_address(address, ec);
    if (ec || port < 0 || port > 65535)
        return HL_ERR_TCP_CONNECT;
    {
        boost::mutex::scoped_lock lock(m_write_mutex);
        connect_bounded(boost::asio::ip::tcp::endpoint(ip, static_cast<uint16_t>(port)), ec);
        if (ec) {
            boost::system::error_code ignored;
            m_socket.close(ignored);
            return HL_ERR_TCP_CONNECT;
        }
        // Requests are small and each waits for its answer: send them at once.
        m_socket.set_option(boost::asio::ip::tcp::no_delay(true), ec);
    }

    boost::shared_ptr<CComInfo> info = boost::make_shared<CComInfo>();
    info->TypeCo = PORT_TYPE_TCPIP;
    info->IpAddress = address;
    info->TcpPort = port;
    set_com_info(info);

    {
        boost::mutex::scoped_lock lock(m_answer_mutex);
        m_acks_owed = 0;
        m_write_waiting = false;
        m_ack_came = false;
        m_link_error = 0;
    }
    m_decoder.reset();
    set_handle(reinterpret_cast<void*>(static_cast<intptr_t>(m_socket.native_handle())));
    return start_listening_thread();
}

// A peer that does not take the connection (a board whose queue of waiting
// hosts is full, an address that drops the request) would hold the caller
// for the system's own retries, minutes long: the connection gets the link's
// write time-out, like every exchange on it.
void CTcpIpCom::connect_bounded(const boost::asio::ip::tcp::endpoint& peer, boost::system::error_code& ec)
{
    // Closed on exec: a program this one starts must not inherit the board's
    // connection and keep it open after this program has closed or left it,
    // which would hold the board's only host place for a program that never
    // talks to it.
    const int fd = ::socket(peer.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ec = boost::system::error_code(errno, boost::system::system_category());
        return;
    }
    m_socket.assign(peer.protocol(), fd, ec);
    if (ec) {
        ::close(fd);
        return;
    }
    // The socket's own calls: the library's connect would wait without end.
    const int flags = ::fcntl(fd, F_GETFL);
    int error = flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ? errno : 0;
    if (error == 0 && ::connect(fd, peer.data(), static_cast<socklen_t>(peer.size())) != 0)
        error = errno;
    if (error == EINPROGRESS) {
        pollfd waiting = {fd, POLLOUT, 0};
        int ready = 0;
        do
            ready = ::poll(&waiting, 1, static_cast<int>(get_write_timeout()));
        while (ready < 0 && errno == EINTR);
        socklen_t size = sizeof error;
        if (ready <= 0)
            error = ETIMEDOUT;
        else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = errno;
    }
    if (error == 0 && ::fcntl(fd, F_SETFL, flags) != 0)
        error = errno;
    ec = error == 0 ? boost::system::error_code()
                    : boost::system::error_code(error, boost::system::system_category());
}

QDX_ERROR_CODE CTcpIpCom::close()
{
    if (!is_open()) {
        release_link();
        return HL_ERR_COM_CLOSED;
    }
    release_link();
    set_handle(nullptr);
    clear_rx_buffer();
    return 0;
}

QDX_ERROR_CODE CTcpIpCom::read(uint8_t*, uint32_t)
{
    return HL_ERR_NOT_IMPLEMENTED;
}

// Why a record cannot go on a link that is not open: the reason it ended,
// or the writing error when it never held.
QDX_ERROR_CODE CTcpIpCom::why_closed()
{
    const QDX_ERROR_CODE why = get_link_error();
    return why ? why : HL_ERR_TCP_WRITE;
}

// Sends one record, its length header then its bytes; the caller holds the
// write mutex.
boost::system::error_code CTcpIpCom::send_record(const uint8_t* data, uint32_t length)
{
    const std::string header = TcpRecordHeader::format(length);
    if (header.size() != TcpRecordHeader::SIZE)
        return boost::asio::error::message_size;
    const std::array<boost::asio::const_buffer, 2> record = {
        boost::asio::buffer(header.data(), header.size()),
        boost::asio::buffer(data, length),
    };
    boost::system::error_code ec;
    boost::asio::write(m_socket, record, ec);
    return ec;
}

QDX_ERROR_CODE CTcpIpCom::write(const uint8_t* data, uint32_t length)
{
    boost::mutex::scoped_lock lock(m_write_mutex);
    if (!is_open())
        return why_closed();
    {
        // With an acknowledgement owed, the next to come may be that one:
        // the record does not go, as its own could not be told.
        boost::mutex::scoped_lock answers(m_answer_mutex);
        if (m_acks_owed > 0)
            return HL_ERR_TCP_NOT_TAKEN;
        m_write_waiting = true;
        m_ack_came = false;
    }
    const boost::system::error_code ec = send_record(data, length);
    Answer answer;
    // Once the record has gone, the peer may carry it out whatever ends the
    // wait: only its acknowledgement makes the write succeed, and nothing
    // else makes it fail for sure.
    if (ec || wait_for_answer(answer) != 0) {
        boost::mutex::scoped_lock answers(m_answer_mutex);
        m_write_waiting = false;
        return HL_ERR_TCP_WRITE;
    }
    set_write_boundary(answer.stream_offset);
    print_answer(answer.header.data());
    return 0;
}

QDX_ERROR_CODE CTcpIpCom::send_unacknowledged(const uint8_t* data, uint32_t length)
{
    boost::mutex::scoped_lock lock(m_write_mutex);
    if (!is_open())
        return why_closed();
    {
        // Owed before it goes: a quick peer's acknowledgement is then never
        // taken for nobody's.
        boost::mutex::scoped_lock answers(m_answer_mutex);
        ++m_acks_owed;
    }
    const boost::system::error_code ec = send_record(data, length);
    return ec ? HL_ERR_TCP_WRITE : 0;
}

void CTcpIpCom::settle_acknowledgements()
{
    boost::mutex::scoped_lock lock(m_answer_mutex);
    m_acks_owed = 0;
}

// Waits for the write's acknowledgement: none being owed when the record
// went, the first to come is its own. None within a write time-out: the
// write gives up, and its acknowledgement is owed. A link that ends first
// ends the wait without one.
QDX_ERROR_CODE CTcpIpCom::wait_for_answer(Answer& answer)
{
    const boost::system_time deadline =
        boost::get_system_time() + boost::posix_time::milliseconds(get_write_timeout());
    boost::mutex::scoped_lock lock(m_answer_mutex);
    while (!m_ack_came && m_link_error == 0) {
        if (!m_answer_cond.timed_wait(lock, deadline))
            break;
    }
    m_write_waiting = false;
    if (m_ack_came) {
        answer = m_own;
        return 0;
    }
    if (m_link_error == 0)
        m_acks_owed = 1;
    return m_link_error ? m_link_error : HL_ERR_TCP_WRITE;
}

QDX_ERROR_CODE CTcpIpCom::purge_tx()
{
    return 0;
}

QDX_ERROR_CODE CTcpIpCom::purge_rx()
{
    return 0;
}

QDX_ERROR_CODE CTcpIpCom::get_link_error()
{
    boost::mutex::scoped_lock lock(m_answer_mutex);
    return m_link_error;
}

QDX_ERROR_CODE CTcpIpCom::start_listening_thread()
{
    if (!is_open())
        return HL_ERR_COM_CLOSED;
    purge_tx();
    purge_rx();
    uint64_t drained;
    while (::read(m_wake_fd, &drained, sizeof drained) > 0) {
    }
    m_cp_loop = 0;
    m_cp_loop_with_data = 0;
    m_loop_stop = 0; // cleared before the thread runs, so a stop that follows at once is never lost
    m_thread = boost::make_shared<boost::thread>(&CTcpIpCom::listening_loop, this);
    return 0;
}

QDX_ERROR_CODE CTcpIpCom::stop_listening_thread()
{
    set_rx_stop(true);
    purge_tx();
    purge_rx();
    m_loop_stop = 1;
    const uint64_t one = 1;
    if (::write(m_wake_fd, &one, sizeof one) < 0) {
        // The counter cannot overflow with one increment per stop; the loop also tests the flag.
    }
    if (m_thread && m_thread->joinable())
        m_thread->join();
    reset_rx_state();
    return 0;
}

// Stops the receive thread and closes the socket, whether the link was open
// or had ended by itself.
void CTcpIpCom::release_link()
{
    stop_listening_thread();
    {
        // A write still waiting for its acknowledgement gives up now instead of at its time-out.
        boost::mutex::scoped_lock answers(m_answer_mutex);
        if (m_link_error == 0)
            m_link_error = HL_ERR_COM_CLOSED;
    }
    m_answer_cond.notify_all();
    boost::mutex::scoped_lock lock(m_write_mutex);
    if (m_socket.is_open()) {
        boost::system::error_code ignored;
        m_socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
    }
}

void CTcpIpCom::listening_loop()
{
    std::vector<uint8_t> buffer(64 * 1024);
    while (!m_loop_stop) {
        ++m_cp_loop;
        if (!wait_readable())
            break;
        boost::system::error_code ec;
        const size_t n = m_socket.read_some(boost::asio::buffer(buffer), ec);
        if (ec) {
            fail_link(HL_ERR_TCP_READ);
            break;
        }
        ++m_cp_loop_with_data;
        note_largest_rx_bytes(static_cast<uint32_t>(n));
        if (!decode(buffer.data(), n)) {
            fail_link(HL_ERR_TCP_BAD_HEADER);
            break;
        }
    }
    fputs("CTcpIpCom::listening_loop: end\n", stdout);
}

// Blocks until the socket has bytes (or an error to report); false when the
// thread must stop.
bool CTcpIpCom::wait_readable()
{
    struct pollfd fds[2] = {
        {m_socket.native_handle(), POLLIN, 0},
        {m_wake_fd, POLLIN, 0},
    };
    for (;;) {
        const int r = poll(fds, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            fail_link(HL_ERR_TCP_READ);
            return false;
        }
        if (fds[1].revents != 0 || m_loop_stop)
            return false;
        return true;
    }
}

// Cuts the received bytes into records: acknowledgements go to the waiting
// write, card bytes to the receive buffer with the place where each record
// ended, so that a parser that lost step can take a record's end as a sign
// that a frame it found there is whole (never so while it is in step).
// False on a header that is not one (a record announcing more than any card
// link carries included).
bool CTcpIpCom::decode(const uint8_t* data, size_t length)
{
    m_payload.clear();
    m_record_ends.clear();
    const bool ok = m_decoder.feed(
        data, length, [this](const uint8_t* bytes, size_t n) { m_payload.insert(m_payload.end(), bytes, bytes + n); },
        [this](const uint8_t* header, uint32_t record_length) {
            if (record_length != 0) {
                m_record_ends.push_back(get_rx_delivered() + m_payload.size());
                return;
            }
            // Card bytes that came before the acknowledgement go first.
            deliver_rx_bytes(m_payload.data(), m_payload.size(), m_record_ends);
            m_payload.clear();
            m_record_ends.clear();
            deliver_answer(header);
        });
    deliver_rx_bytes(m_payload.data(), m_payload.size(), m_record_ends);
    return ok;
}

void CTcpIpCom::deliver_answer(const uint8_t* header)
{
    {
        boost::mutex::scoped_lock lock(m_answer_mutex);
        if (!m_write_waiting || m_ack_came) {
            // One owed (a write gave up on it, or none waited), or one of
            // nobody's: no write's own either way.
            if (m_acks_owed > 0)
                --m_acks_owed;
            return;
        }
        std::copy(header, header + TcpRecordHeader::SIZE, m_own.header.begin());
        m_own.stream_offset = get_rx_delivered();
        m_ack_came = true;
    }
    m_answer_cond.notify_all();
}

// The link ended by itself: the transport reports closed from now on, a
// waiting write gets the reason, and bytes already received stay for the
// consumer to take.
void CTcpIpCom::fail_link(QDX_ERROR_CODE code)
{
    {
        boost::mutex::scoped_lock lock(m_answer_mutex);
        m_link_error = code;
    }
    set_handle(nullptr);
    m_answer_cond.notify_all();
}
