#include "CUsbFtd2xxCom.h"

#include <errno.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <functional>

#include <boost/make_shared.hpp>

#include "Ftd2xx.h"

namespace {

// D2XX statuses 1 to 19 and their codes, in status order.
const QDX_ERROR_CODE kFirstStatusCode = 0x3010203D;
const FT_STATUS kLastMappedStatus = FT_DEVICE_LIST_NOT_READY;

// Wall-clock deadline `ms` milliseconds from now, for the event record's condition.
timespec deadline_in(long ms)
{
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    t.tv_nsec += ms * 1000000L;
    t.tv_sec += t.tv_nsec / 1000000000L;
    t.tv_nsec %= 1000000000L;
    return t;
}

boost::shared_ptr<CUsbFtd2xxComInfo> describe(const FT_DEVICE_LIST_INFO_NODE& node, uint32_t index)
{
    boost::shared_ptr<CUsbFtd2xxComInfo> info = boost::make_shared<CUsbFtd2xxComInfo>();
    info->Flags = node.Flags;
    info->Type = node.Type;
    info->ID = node.ID;
    info->LocId = node.LocId;
    info->SerialNumber.assign(node.SerialNumber, strnlen(node.SerialNumber, sizeof node.SerialNumber));
    info->Description.assign(node.Description, strnlen(node.Description, sizeof node.Description));
    info->Index = index;
    info->TypeCo = PORT_TYPE_FTD2XX;
    info->IsUsed = node.Flags & FT_FLAGS_OPENED;
    return info;
}

template <typename Keep>
std::vector<boost::shared_ptr<CUsbFtd2xxComInfo>> listed_where(Keep keep)
{
    std::vector<boost::shared_ptr<CUsbFtd2xxComInfo>> found;
    for (const auto& info : CUsbFtd2xxCom::get_all_com_info_list())
        if (keep(*info))
            found.push_back(info);
    return found;
}

} // namespace

CUsbFtd2xxCom::CUsbFtd2xxCom()
{
    pthread_mutex_init(&m_event.mutex, nullptr);
    pthread_cond_init(&m_event.cond, nullptr);
    m_event.pending = 0;
}

CUsbFtd2xxCom::~CUsbFtd2xxCom()
{
    try {
        close();
    } catch (...) {
    }
    join_listening_thread();
    pthread_cond_destroy(&m_event.cond);
    pthread_mutex_destroy(&m_event.mutex);
}

// Every attached FTDI device, in the library's list order. The listing reads
// the whole list, however many devices it holds.
std::vector<boost::shared_ptr<CUsbFtd2xxComInfo>> CUsbFtd2xxCom::get_all_com_info_list()
{
    std::vector<boost::shared_ptr<CUsbFtd2xxComInfo>> list;
    uint32_t count = 0;
    if (Ftd2xx::create_device_info_list(&count) != FT_OK || count == 0)
        return list;
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(count);
    memset(nodes.data(), 0, nodes.size() * sizeof nodes[0]);
    uint32_t filled = count;
    if (Ftd2xx::get_device_info_list(nodes.data(), &filled) != FT_OK)
        return list;
    for (uint32_t i = 0; i < filled && i < count; ++i)
        list.push_back(describe(nodes[i], i));
    return list;
}

boost::shared_ptr<CUsbFtd2xxComInfo> CUsbFtd2xxCom::get_com_info_by_index(uint8_t index)
{
    const auto list = get_all_com_info_list();
    return index < list.size() ? list[index] : boost::make_shared<CUsbFtd2xxComInfo>();
}

std::vector<boost::shared_ptr<CUsbFtd2xxComInfo>> CUsbFtd2xxCom::get_com_info_by_id(uint32_t id)
{
    return listed_where([&](const CUsbFtd2xxComInfo& info) { return info.ID == id; });
}

std::vector<boost::shared_ptr<CUsbFtd2xxComInfo>> CUsbFtd2xxCom::get_com_info_by_name(const std::string& description)
{
    return listed_where([&](const CUsbFtd2xxComInfo& info) { return info.Description == description; });
}

std::vector<boost::shared_ptr<CUsbFtd2xxComInfo>> CUsbFtd2xxCom::get_com_info_by_sn(const std::string& serial_number)
{
    return listed_where([&](const CUsbFtd2xxComInfo& info) { return info.SerialNumber == serial_number; });
}

boost::shared_ptr<CUsbFtd2xxComInfo> CUsbFtd2xxCom::get_com_info_by_locid(uint32_t location)
{
    const auto found = listed_where([&](const CUsbFtd2xxComInfo& info) { return info.LocId == location; });
    return found.empty() ? boost::make_shared<CUsbFtd2xxComInfo>() : found.back();
}

void CUsbFtd2xxCom::init_mapping_error()
{
    boost::mutex::scoped_lock lock(m_map_mutex);
    if (m_status_map_built)
        return;
    m_status_map[FT_OK] = 0;
    for (FT_STATUS status = FT_INVALID_HANDLE; status <= kLastMappedStatus; ++status)
        m_status_map[static_cast<uint16_t>(status)] = kFirstStatusCode + (status - FT_INVALID_HANDLE);
    m_status_map_built = 1;
}

// An unknown status is a failure all the same: it must never read as success.
QDX_ERROR_CODE CUsbFtd2xxCom::map_status(FT_STATUS status)
{
    init_mapping_error();
    boost::mutex::scoped_lock lock(m_map_mutex);
    const auto it = m_status_map.find(static_cast<uint16_t>(status));
    if (it == m_status_map.end() || (it->second == 0 && status != FT_OK))
        return HL_ERR_FTDI_OTHER_ERROR;
    return it->second;
}

QDX_ERROR_CODE CUsbFtd2xxCom::load()
{
    init_mapping_error();
    return 0;
}

QDX_ERROR_CODE CUsbFtd2xxCom::open_by_index(uint8_t index)
{
    // Opening an open transport opens it afresh; joining its receive thread
    // first would wait for ever. One that ended on a fatal error is joined.
    if (is_open())
        close();
    join_listening_thread();
    FT_HANDLE handle = nullptr;
    const FT_STATUS status = Ftd2xx::open(static_cast<int16_t>(index), &handle);
    if (status != FT_OK)
        return map_status(status);
    set_handle(handle);

    const QDX_ERROR_CODE rc = configure_device();
    if (rc) {
        // A half-configured device is closed again rather than left open without reception.
        boost::mutex::scoped_lock lock(m_device_mutex);
        Ftd2xx::close(handle);
        set_handle(nullptr);
        return rc;
    }
    const QDX_ERROR_CODE started = start_listening_thread();
    if (started == 0)
        set_com_info(get_com_info_by_index(index));
    return started;
}

// The board link's fixed set-up; the first failing call ends it.
QDX_ERROR_CODE CUsbFtd2xxCom::configure_device()
{
    FT_HANDLE h = get_com_handle();
    const uint32_t write_timeout_ms = 100000 / BAUD_RATE + 100;
    const std::function<FT_STATUS()> steps[] = {
        [&] { return Ftd2xx::reset_com(h); },
        [&] { return Ftd2xx::purge(h, FT_PURGE_RX | FT_PURGE_TX); },
        [&] { return Ftd2xx::set_usb_parameters(h, USB_IN_TRANSFER_SIZE, USB_OUT_TRANSFER_SIZE); },
        [&] { return Ftd2xx::set_baudrate(h, BAUD_RATE); },
        [&] { return Ftd2xx::set_timeouts(h, 0, write_timeout_ms); },
        [&] { return Ftd2xx::set_data_characteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE); },
        [&] { return Ftd2xx::set_flow_control(h, FT_FLOW_NONE, 0x11, 0x13); },
        [&] { return Ftd2xx::purge(h, FT_PURGE_RX | FT_PURGE_TX); },
        [&] { return Ftd2xx::set_latency_timer(h, LATENCY_MS); },
    };
    for (const auto& step : steps) {
        const FT_STATUS status = step();
        if (status != FT_OK)
            return map_status(status);
    }
    return 0;
}

QDX_ERROR_CODE CUsbFtd2xxCom::open_by_name(const std::string&)
{
    return HL_ERR_NOT_IMPLEMENTED;
}

QDX_ERROR_CODE CUsbFtd2xxCom::open_by_sn(const std::string&)
{
    return HL_ERR_NOT_IMPLEMENTED;
}

QDX_ERROR_CODE CUsbFtd2xxCom::open_by_location(uint32_t)
{
    return HL_ERR_NOT_IMPLEMENTED;
}

QDX_ERROR_CODE CUsbFtd2xxCom::open_by_tcpip(const std::string&, int32_t)
{
    return HL_ERR_NOT_IMPLEMENTED;
}

QDX_ERROR_CODE CUsbFtd2xxCom::close()
{
    if (!is_open())
        return HL_ERR_COM_CLOSED;
    stop_listening_thread();
    boost::mutex::scoped_lock lock(m_device_mutex);
    FT_HANDLE h = get_com_handle();
    if (!h)
        return HL_ERR_COM_CLOSED; // the receive thread closed it on a fatal error meanwhile
    Ftd2xx::purge(h, FT_PURGE_RX | FT_PURGE_TX);
    Ftd2xx::reset_com(h);
    const QDX_ERROR_CODE rc = map_status(Ftd2xx::close(h));
    if (rc == 0)
        set_handle(nullptr);
    clear_rx_buffer();
    return rc;
}

// With the read time-out of 0 a read of more than is waiting would wait for
// ever with the device held, so each pass takes only what is waiting, and
// the wait for more happens with the device free for writes and close.
QDX_ERROR_CODE CUsbFtd2xxCom::read(uint8_t* data, uint32_t length)
{
    uint32_t got = 0;
    while (got < length) {
        {
            boost::mutex::scoped_lock lock(m_device_mutex);
            if (!is_open())
                return HL_ERR_COM_CLOSED;
            uint32_t waiting = 0;
            FT_STATUS status = Ftd2xx::get_queue_status(get_com_handle(), &waiting);
            if (status != FT_OK)
                return map_status(status);
            const uint32_t ask = std::min(waiting, length - got);
            if (ask > 0) {
                uint32_t n = 0;
                status = Ftd2xx::read(get_com_handle(), data + got, ask, &n);
                if (status != FT_OK)
                    return map_status(status);
                got += std::min(n, ask);
                continue;
            }
        }
        boost::this_thread::sleep(boost::posix_time::milliseconds(READ_POLL_MS));
    }
    return 0;
}

QDX_ERROR_CODE CUsbFtd2xxCom::write(const uint8_t* data, uint32_t length)
{
    uint32_t written = 0;
    boost::mutex::scoped_lock lock(m_device_mutex);
    if (!is_open())
        return HL_ERR_COM_CLOSED;
    // Replies already received belong to earlier requests.
    set_write_boundary(get_rx_delivered());
    const FT_STATUS status = Ftd2xx::write(get_com_handle(), data, length, &written);
    if (status != FT_OK)
        return map_status(status);
    return written == length ? 0 : HL_ERR_FTDI_SHORT_WRITE;
}

QDX_ERROR_CODE CUsbFtd2xxCom::purge_tx()
{
    boost::mutex::scoped_lock lock(m_device_mutex);
    return map_status(Ftd2xx::purge(get_com_handle(), FT_PURGE_TX));
}

QDX_ERROR_CODE CUsbFtd2xxCom::purge_rx()
{
    boost::mutex::scoped_lock lock(m_device_mutex);
    return map_status(Ftd2xx::purge(get_com_handle(), FT_PURGE_RX));
}

QDX_ERROR_CODE CUsbFtd2xxCom::start_listening_thread()
{
    if (!is_open())
        return HL_ERR_COM_CLOSED;
    purge_tx();
    purge_rx();
    join_listening_thread();
    m_loop_stop = 1;
    m_thread_running = true;
    m_thread = boost::make_shared<boost::thread>(&CUsbFtd2xxCom::listening_loop, this);
    // The thread clears the flag once it listens (or ends at once on a failure).
    while (m_loop_stop && m_thread_running)
        boost::this_thread::sleep(boost::posix_time::milliseconds(5));
    // A thread that could not start listening has closed the device: say why.
    return is_open() ? 0 : m_fatal_code.load();
}

QDX_ERROR_CODE CUsbFtd2xxCom::stop_listening_thread()
{
    set_rx_stop(true);
    purge_tx();
    purge_rx();
    m_loop_stop = 1;
    join_listening_thread();
    reset_rx_state();
    return 0;
}

void CUsbFtd2xxCom::join_listening_thread()
{
    if (m_thread && m_thread->joinable() && m_thread->get_id() != boost::this_thread::get_id())
        m_thread->join();
}

void CUsbFtd2xxCom::listening_loop()
{
    FT_HANDLE h = get_com_handle();
    QDX_ERROR_CODE rc = map_status(Ftd2xx::set_event_notification(h, FT_EVENT_RXCHAR, &m_event));
    m_cp_loop = 0;
    m_cp_loop_with_data = 0;
    uint32_t waiting = 0;
    if (rc == 0 && Ftd2xx::get_queue_status(h, &waiting) == FT_OK && waiting > 0)
        purge_rx();
    if (rc == 0)
        m_loop_stop = 0;
    while (rc == 0 && !m_loop_stop) {
        if (!wait_for_event()) {
            rc = device_status();
        } else {
            waiting = 0;
            rc = map_status(Ftd2xx::get_queue_status(h, &waiting));
            if (rc == 0 && waiting > 0 && !m_loop_stop)
                rc = receive_waiting(waiting);
            else if (rc == 0)
                rc = device_status();
        }
        ++m_cp_loop;
    }
    m_fatal_code = rc;
    if (rc)
        close_after_fatal_error();
    m_thread_running = false;
}

// Waits at most 10 ms for the library's signal; true when it came.
bool CUsbFtd2xxCom::wait_for_event()
{
    const timespec deadline = deadline_in(10);
    pthread_mutex_lock(&m_event.mutex);
    int rc = 0;
    while (!m_event.pending && rc != ETIMEDOUT)
        rc = pthread_cond_timedwait(&m_event.cond, &m_event.mutex, &deadline);
    const bool signalled = m_event.pending != 0;
    m_event.pending = 0;
    pthread_mutex_unlock(&m_event.mutex);
    return signalled;
}

QDX_ERROR_CODE CUsbFtd2xxCom::device_status()
{
    uint32_t rx = 0, tx = 0, events = 0;
    return map_status(Ftd2xx::get_status(get_com_handle(), &rx, &tx, &events));
}

// Moves every waiting byte into the receive buffer, one pass buffer at a time,
// appending exactly what each read returned.
QDX_ERROR_CODE CUsbFtd2xxCom::receive_waiting(uint32_t waiting)
{
    m_pass_buffer.resize(PASS_BUFFER_SIZE);
    note_largest_rx_bytes(waiting);
    while (waiting > 0 && !m_loop_stop) {
        uint32_t got = 0;
        {
            boost::mutex::scoped_lock lock(m_device_mutex);
            // A purge since the count was taken (a caller's purge_rx, or close)
            // may have emptied the queue; with a read time-out of 0 a read of
            // more than is there would wait for ever with the device held.
            uint32_t there = 0;
            FT_STATUS status = Ftd2xx::get_queue_status(get_com_handle(), &there);
            if (status != FT_OK)
                return map_status(status);
            const uint32_t ask = std::min({waiting, there, PASS_BUFFER_SIZE});
            if (ask == 0)
                break;
            status = Ftd2xx::read(get_com_handle(), m_pass_buffer.data(), ask, &got);
            if (status != FT_OK)
                return map_status(status);
            got = std::min(got, ask);
        }
        if (got == 0)
            break;
        deliver_rx_bytes(m_pass_buffer.data(), got);
        ++m_cp_loop_with_data;
        waiting -= got;
    }
    return 0;
}

// The device failed or was unplugged: release it and report the transport closed.
void CUsbFtd2xxCom::close_after_fatal_error()
{
    m_loop_stop = 1;
    set_rx_stop(true);
    {
        boost::mutex::scoped_lock lock(m_device_mutex);
        FT_HANDLE h = get_com_handle();
        Ftd2xx::purge(h, FT_PURGE_RX | FT_PURGE_TX);
        Ftd2xx::reset_com(h);
        Ftd2xx::close(h);
        set_handle(nullptr);
    }
    reset_rx_state();
    clear_rx_buffer();
}
