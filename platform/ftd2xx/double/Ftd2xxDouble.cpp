/*
 * Stands in for the FTDI D2XX library in tests. One process-wide State holds the registered
 * devices, a log of calls and per-function queues of injected failure statuses, all under a single
 * mutex. Test hooks such as add_device, attach_raw, attach_card, fail_next and unplug shape the
 * devices, and the extern "C" FT_ functions then act on them. Opening a device links it to a
 * socket-pair end or to a loopback TCP card port; a relay thread moves incoming bytes into the
 * device's receive queue and signals the caller's event record. FT_GetDeviceInfoList reports only
 * the devices counted by the last FT_CreateDeviceInfoList.
 */
#include "Ftd2xxDouble.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "TcpRecordHeader.h"

namespace ftd2xx_double {

namespace {

// Once the log holds this many calls, further calls go unrecorded, but injected faults are still
// consumed.
const size_t kCallLogLimit = 200000;
// The receive queue is capped at 1 MiB, and the oldest bytes are dropped first.
const size_t kRxLimit = 1u << 20;

struct Device {
    DeviceEntry entry;
    size_t index = 0;
    // Each device lives in its own heap allocation that never moves, so this byte's address is a
    // stable handle. find matches handles against it.
    char token = 0; // its address is the device's handle
    bool open = false;
    bool unplugged = false;
    bool lost = false; // the far end closed or failed
    // FT_Write sends at most this many bytes per call and reports the shorter count as written.
    uint32_t write_limit = UINT32_MAX;
    // Zero makes FT_Read wait without a time limit.
    uint32_t read_timeout = 0;
    // Set by purge_after_queue_status, this takes effect on one FT_GetQueueStatus only.
    bool purge_after_queue_status = false;

    // For a raw device, link_fd equals this descriptor while the device is open, and stop_link
    // leaves it open so the next open reuses it.
    int raw_fd = -1;        // our end of a raw socket pair, kept across opens
    uint16_t card_port = 0; // the simulated card's port, connected at each open
    int link_fd = -1;       // the far end while open
    // An eventfd; writing to it makes the relay thread return.
    int wake_fd = -1;
    std::thread relay;

    std::deque<uint8_t> rx;
    uint32_t event_mask = 0;
    // The caller's event record, or null when no notification is registered. signal_record marks
    // it pending and wakes its waiters.
    FT_EVENT_HANDLE* record = nullptr;
    // Every event is collected here whatever the mask says. FT_GetStatus returns the bits and
    // clears them.
    uint32_t event_bits = 0;

    // Record decoder of a card link (relay thread only).
    uint8_t header[TcpRecordHeader::SIZE] = {};
    // The header bytes gathered so far persist between chunks, because a header can be split
    // across two recv calls.
    size_t header_fill = 0;
    uint32_t payload_left = 0;
};

struct State {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<Call> calls;
    std::map<std::string, std::deque<FT_STATUS>> faults;
    uint32_t vendor = 0;
    uint32_t product = 0;
    // The device count taken by the last FT_CreateDeviceInfoList; devices added after it stay out
    // of FT_GetDeviceInfoList until the list is created again.
    size_t listed = 0;
};

// Never destroyed, so relay threads still running at exit never touch a freed state.
State& state()
{
    static State* s = new State();
    return *s;
}

typedef std::unique_lock<std::mutex> Lock;

// Closed devices are still found here; Entry is what rejects a handle whose device is not open.
Device* find(FT_HANDLE handle)
{
    for (auto& d : state().devices)
        if (handle == &d->token)
            return d.get();
    return nullptr;
}

// Known handles appear in the call log as "dev" plus their index, and unknown ones as "bad".
std::string name_of(FT_HANDLE handle)
{
    const Device* d = find(handle);
    return d ? "dev" + std::to_string(d->index) : std::string("bad");
}

std::string join_args(std::initializer_list<std::string> parts)
{
    std::string text;
    for (const auto& p : parts)
        text += (text.empty() ? "" : ", ") + p;
    return text;
}

std::string num(uint64_t v)
{
    return std::to_string(v);
}

// Logs the call and gives the status of an injected fault, if one waits for it.
bool logged_fault(const char* function, const std::string& args, FT_STATUS& status)
{
    State& s = state();
    if (s.calls.size() < kCallLogLimit)
        s.calls.push_back(Call{function, args});
    auto it = s.faults.find(function);
    if (it == s.faults.end() || it->second.empty())
        return false;
    status = it->second.front();
    it->second.pop_front();
    return true;
}

// Event 0 reports a failure (lost link or unplug). It adds no bits but wakes a registered record
// regardless of the mask, whereas a real event wakes the record only when the mask includes it.
void signal_record(Device& d, uint32_t event)
{
    d.event_bits |= event;
    if (!d.record || (event && !(d.event_mask & event)))
        return;
    pthread_mutex_lock(&d.record->mutex);
    d.record->pending = 1;
    pthread_cond_broadcast(&d.record->cond);
    pthread_mutex_unlock(&d.record->mutex);
}

// Trimming example: with 1,048,570 bytes queued and 10 arriving, the queue holds 1,048,580, so the
// oldest 4 bytes are erased.
void receive(Device& d, const uint8_t* data, size_t length)
{
    if (length == 0)
        return;
    d.rx.insert(d.rx.end(), data, data + length);
    if (d.rx.size() > kRxLimit)
        d.rx.erase(d.rx.begin(), d.rx.begin() + (d.rx.size() - kRxLimit));
    signal_record(d, FT_EVENT_RXCHAR);
}

// Cuts a card link's bytes into records; acknowledgements carry nothing for the host.
bool decode(Device& d, const uint8_t* data, size_t length)
{
    std::vector<uint8_t> payload;
    size_t i = 0;
    while (i < length) {
        if (d.payload_left > 0) {
            const size_t take = std::min<size_t>(d.payload_left, length - i);
            payload.insert(payload.end(), data + i, data + i + take);
            d.payload_left -= static_cast<uint32_t>(take);
            i += take;
            continue;
        }
        d.header[d.header_fill++] = data[i++];
        if (d.header_fill < TcpRecordHeader::SIZE)
            continue;
        d.header_fill = 0;
        if (!TcpRecordHeader::parse(d.header, d.payload_left)) {
            receive(d, payload.data(), payload.size());
            return false;
        }
    }
    receive(d, payload.data(), payload.size());
    return true;
}

// The wake descriptor is checked before any data is read, so a stop request ends the thread
// without taking the mutex.
void relay_loop(Device* d, int link_fd, int wake_fd, bool framed)
{
    std::vector<uint8_t> buffer(64 * 1024);
    for (;;) {
        pollfd fds[2] = {{link_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        // A failed poll, for instance one interrupted by a signal, is simply retried.
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        // The read happens outside the mutex, and the bytes are applied under it. A result of zero
        // (peer closed) or below counts as a lost link.
        const ssize_t n = ::recv(link_fd, buffer.data(), buffer.size(), 0);
        Lock lock(state().mutex);
        bool ok = n > 0;
        if (ok)
            ok = framed ? decode(*d, buffer.data(), static_cast<size_t>(n))
                        : (receive(*d, buffer.data(), static_cast<size_t>(n)), true);
        if (!ok) {
            d->lost = true;
            signal_record(*d, 0);
        }
        // Waiters in FT_Read are woken after every chunk and re-check their condition themselves.
        state().cond.notify_all();
        if (!ok)
            return;
    }
}

// Connects to a card port on the loopback address, or returns -1. TCP_NODELAY stops small command
// writes from being held back.
int connect_card(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. A send of zero
// bytes also counts as failure, which keeps the loop from spinning.
bool send_all(int fd, const uint8_t* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Stops the device's relay and, for a card link, drops the connection. The
// caller holds the lock; it is released while the relay thread ends.
void stop_link(Lock& lock, Device& d)
{
    // The device is marked closed first, so an FT_Read waiting on this device stops waiting once
    // woken.
    d.open = false;
    d.record = nullptr;
    d.event_mask = 0;
    std::thread relay;
    // The thread object is moved to a local variable so the device's field is empty before the
    // lock is dropped.
    relay.swap(d.relay);
    if (d.wake_fd >= 0) {
        const uint64_t one = 1;
        if (::write(d.wake_fd, &one, sizeof one) < 0) {
        }
    }
    // The relay thread takes this same mutex to deliver data, so joining while still holding the
    // lock could deadlock.
    lock.unlock();
    if (relay.joinable())
        relay.join();
    lock.lock();
    if (d.wake_fd >= 0)
        ::close(d.wake_fd);
    d.wake_fd = -1;
    // Only a card connection is closed here; a raw device's link_fd is its kept raw_fd.
    if (d.card_port && d.link_fd >= 0)
        ::close(d.link_fd);
    d.link_fd = -1;
    d.rx.clear();
    d.header_fill = 0;
    d.payload_left = 0;
}

// A device with neither a card port nor a raw pair still opens. It gets no relay thread, FT_Write
// reports its bytes as written without sending them, and reads only ever see a timeout.
FT_STATUS open_device(Device& d)
{
    if (d.card_port) {
        d.link_fd = connect_card(d.card_port);
        if (d.link_fd < 0)
            return FT_DEVICE_NOT_OPENED;
    } else {
        d.link_fd = d.raw_fd;
    }
    d.open = true;
    d.lost = false;
    d.rx.clear();
    d.event_bits = 0;
    if (d.link_fd >= 0) {
        d.wake_fd = eventfd(0, EFD_CLOEXEC);
        d.relay = std::thread(relay_loop, &d, d.link_fd, d.wake_fd, d.card_port != 0);
    }
    return FT_OK;
}

bool failing(const Device& d)
{
    return d.unplugged || d.lost;
}

} // namespace

// Only this side's raw ends are closed; the ends handed out by attach_raw remain the test's to
// close. Clearing the devices makes every earlier handle unknown.
void reset()
{
    State& s = state();
    Lock lock(s.mutex);
    for (auto& d : s.devices) {
        if (d->open)
            stop_link(lock, *d);
        if (d->raw_fd >= 0)
            ::close(d->raw_fd);
    }
    s.devices.clear();
    s.calls.clear();
    s.faults.clear();
    s.vendor = s.product = 0;
    s.listed = 0;
}

// The returned index is the device's position, the same one FT_Open takes.
size_t add_device(const DeviceEntry& entry)
{
    Lock lock(state().mutex);
    std::unique_ptr<Device> d(new Device());
    d->entry = entry;
    d->index = state().devices.size();
    state().devices.push_back(std::move(d));
    return state().devices.size() - 1;
}

// Returns the peer end for the test to read and write, or -1 for an unknown index or a socketpair
// failure.
int attach_raw(size_t index)
{
    Lock lock(state().mutex);
    int fds[2];
    if (index >= state().devices.size() || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return -1;
    state().devices[index]->raw_fd = fds[0];
    return fds[1];
}

// The port is used from the next open on; an already open link is unchanged.
void attach_card(size_t index, uint16_t port)
{
    Lock lock(state().mutex);
    if (index < state().devices.size())
        state().devices[index]->card_port = port;
}

std::vector<Call> calls()
{
    Lock lock(state().mutex);
    return state().calls;
}

// Drops FT_GetQueueStatus and FT_GetStatus unless asked for, because polling loops can log them
// any number of times.
std::vector<std::string> call_texts(bool with_polling)
{
    std::vector<std::string> texts;
    for (const Call& c : calls())
        if (with_polling || (c.name != "FT_GetQueueStatus" && c.name != "FT_GetStatus"))
            texts.push_back(c.text());
    return texts;
}

void clear_calls()
{
    Lock lock(state().mutex);
    state().calls.clear();
}

void fail_next(const std::string& function, FT_STATUS status)
{
    Lock lock(state().mutex);
    state().faults[function].push_back(status);
}

// The device stays open, but FT_GetStatus, FT_Read and FT_Write return FT_IO_ERROR from now on.
// Both the event record and waiting readers are woken.
void unplug(size_t index)
{
    Lock lock(state().mutex);
    if (index >= state().devices.size())
        return;
    Device& d = *state().devices[index];
    d.unplugged = true;
    signal_record(d, 0);
    state().cond.notify_all();
}

void limit_writes(size_t index, uint32_t limit)
{
    Lock lock(state().mutex);
    if (index < state().devices.size())
        state().devices[index]->write_limit = limit;
}

// The next FT_GetQueueStatus that finds bytes reports their count and then discards them.
void purge_after_queue_status(size_t index)
{
    Lock lock(state().mutex);
    if (index < state().devices.size())
        state().devices[index]->purge_after_queue_status = true;
}

size_t open_count()
{
    Lock lock(state().mutex);
    return std::count_if(state().devices.begin(), state().devices.end(),
                         [](const std::unique_ptr<Device>& d) { return d->open; });
}

bool notification_registered(size_t index)
{
    Lock lock(state().mutex);
    return index < state().devices.size() && state().devices[index]->record != nullptr;
}

void vid_pid(uint32_t& vendor, uint32_t& product)
{
    Lock lock(state().mutex);
    vendor = state().vendor;
    product = state().product;
}

} // namespace ftd2xx_double

using namespace ftd2xx_double;

namespace {

// The common head of every handle function: log, injected fault, open device.
struct Entry {
    // The lock is held for the whole FT_ call. When a fault is injected, its status is returned
    // and no device is looked up; a handle that is unknown or not open gives FT_INVALID_HANDLE. In
    // both cases device stays null.
    Entry(const char* function, FT_HANDLE handle, const std::string& more)
        : lock(state().mutex)
    {
        const std::string args = more.empty() ? name_of(handle) : name_of(handle) + ", " + more;
        if (logged_fault(function, args, status))
            return;
        device = find(handle);
        status = (device && device->open) ? FT_OK : FT_INVALID_HANDLE;
        if (status != FT_OK)
            device = nullptr;
    }
    bool ok() const { return device != nullptr; }
    Lock lock;
    Device* device = nullptr;
    FT_STATUS status = FT_OK;
};

} // namespace

extern "C" {

FT_STATUS FT_CreateDeviceInfoList(uint32_t* count)
{
    Lock lock(state().mutex);
    FT_STATUS status;
    if (logged_fault("FT_CreateDeviceInfoList", "", status))
        return status;
    // Snapshot of the device count; this alone bounds what FT_GetDeviceInfoList may report.
    state().listed = state().devices.size();
    *count = static_cast<uint32_t>(state().listed);
    return FT_OK;
}

FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* nodes, uint32_t* count)
{
    Lock lock(state().mutex);
    FT_STATUS status;
    if (logged_fault("FT_GetDeviceInfoList", num(*count), status))
        return status;
    // Example: the caller has room for 10 nodes, 3 devices were listed and 5 now exist, so 3 nodes
    // are filled and the count is set to 3.
    const size_t n = std::min<size_t>({*count, state().listed, state().devices.size()});
    for (size_t i = 0; i < n; ++i) {
        const Device& d = *state().devices[i];
        FT_DEVICE_LIST_INFO_NODE& node = nodes[i];
        memset(&node, 0, sizeof node);
        node.Flags = d.entry.flags | (d.open ? FT_FLAGS_OPENED : 0);
        node.Type = d.entry.type;
        node.ID = d.entry.id;
        node.LocId = d.entry.loc_id;
        // The node is zeroed first and at most size minus one bytes are copied, so the text stays
        // terminated even when truncated.
        strncpy(node.SerialNumber, d.entry.serial_number.c_str(), sizeof node.SerialNumber - 1);
        strncpy(node.Description, d.entry.description.c_str(), sizeof node.Description - 1);
        node.ftHandle = d.open ? const_cast<char*>(&d.token) : nullptr;
    }
    *count = static_cast<uint32_t>(n);
    return FT_OK;
}

FT_STATUS FT_Open(int index, FT_HANDLE* handle)
{
    Lock lock(state().mutex);
    FT_STATUS status;
    if (logged_fault("FT_Open", num(static_cast<uint64_t>(index)), status))
        return status;
    *handle = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= state().devices.size())
        return FT_DEVICE_NOT_FOUND;
    Device& d = *state().devices[index];
    // A device whose entry carries the opened flag counts as held by another process and can never
    // be opened.
    if (d.open || (d.entry.flags & FT_FLAGS_OPENED))
        return FT_DEVICE_NOT_OPENED;
    status = open_device(d);
    if (status == FT_OK)
        *handle = &d.token;
    return status;
}

FT_STATUS FT_Close(FT_HANDLE handle)
{
    Entry e("FT_Close", handle, "");
    if (!e.ok())
        return e.status;
    stop_link(e.lock, *e.device);
    return FT_OK;
}

FT_STATUS FT_ResetDevice(FT_HANDLE handle)
{
    return Entry("FT_ResetDevice", handle, "").status;
}

FT_STATUS FT_Purge(FT_HANDLE handle, uint32_t mask)
{
    Entry e("FT_Purge", handle, num(mask));
    if (e.ok() && (mask & FT_PURGE_RX))
        e.device->rx.clear();
    return e.status;
}

FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, uint32_t in_size, uint32_t out_size)
{
    return Entry("FT_SetUSBParameters", handle, join_args({num(in_size), num(out_size)})).status;
}

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, uint32_t baud_rate)
{
    return Entry("FT_SetBaudRate", handle, num(baud_rate)).status;
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, uint32_t read_timeout, uint32_t write_timeout)
{
    Entry e("FT_SetTimeouts", handle, join_args({num(read_timeout), num(write_timeout)}));
    if (e.ok())
        e.device->read_timeout = read_timeout;
    return e.status;
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t word_length, uint8_t stop_bits, uint8_t parity)
{
    return Entry("FT_SetDataCharacteristics", handle, join_args({num(word_length), num(stop_bits), num(parity)}))
        .status;
}

FT_STATUS FT_SetFlowControl(FT_HANDLE handle, uint16_t mode, uint8_t xon, uint8_t xoff)
{
    return Entry("FT_SetFlowControl", handle, join_args({num(mode), num(xon), num(xoff)})).status;
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, uint8_t milliseconds)
{
    return Entry("FT_SetLatencyTimer", handle, num(milliseconds)).status;
}

FT_STATUS FT_SetEventNotification(FT_HANDLE handle, uint32_t mask, void* record)
{
    Entry e("FT_SetEventNotification", handle, join_args({num(mask), record ? "record" : "null"}));
    if (e.ok()) {
        // A zero mask or a null record removes the registration.
        e.device->record = mask ? static_cast<FT_EVENT_HANDLE*>(record) : nullptr;
        e.device->event_mask = e.device->record ? mask : 0;
        // Bytes that came before the registration are not lost to the caller.
        if (!e.device->rx.empty())
            signal_record(*e.device, FT_EVENT_RXCHAR);
    }
    return e.status;
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, uint32_t* rx_bytes)
{
    Entry e("FT_GetQueueStatus", handle, "");
    if (e.ok()) {
        *rx_bytes = static_cast<uint32_t>(e.device->rx.size());
        if (e.device->purge_after_queue_status && !e.device->rx.empty()) {
            e.device->purge_after_queue_status = false;
            e.device->rx.clear();
        }
    }
    return e.status;
}

FT_STATUS FT_GetStatus(FT_HANDLE handle, uint32_t* rx_bytes, uint32_t* tx_bytes, uint32_t* event_status)
{
    Entry e("FT_GetStatus", handle, "");
    if (!e.ok())
        return e.status;
    if (failing(*e.device))
        return FT_IO_ERROR;
    *rx_bytes = static_cast<uint32_t>(e.device->rx.size());
    *tx_bytes = 0;
    *event_status = e.device->event_bits;
    e.device->event_bits = 0;
    return FT_OK;
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t count, uint32_t* read)
{
    Entry e("FT_Read", handle, num(count));
    *read = 0;
    if (!e.ok())
        return e.status;
    Device* d = e.device;
    // The wait ends on enough bytes, a failure, or a close from another thread. On timeout or a
    // lost link, whatever bytes are queued are returned with FT_OK; only an unplugged device
    // returns an error. Example: asking for 8 bytes with 5 queued and a 100 ms timeout yields 5
    // after 100 ms.
    auto ready = [&] { return d->rx.size() >= count || failing(*d) || !d->open; };
    if (d->read_timeout == 0)
        state().cond.wait(e.lock, ready);
    else
        state().cond.wait_for(e.lock, std::chrono::milliseconds(d->read_timeout), ready);
    if (d->unplugged)
        return FT_IO_ERROR;
    const size_t n = std::min<size_t>(count, d->rx.size());
    std::copy(d->rx.begin(), d->rx.begin() + n, static_cast<uint8_t*>(buffer));
    d->rx.erase(d->rx.begin(), d->rx.begin() + n);
    *read = static_cast<uint32_t>(n);
    return FT_OK;
}

FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t count, uint32_t* written)
{
    Entry e("FT_Write", handle, num(count));
    *written = 0;
    if (!e.ok())
        return e.status;
    Device& d = *e.device;
    if (failing(d))
        return FT_IO_ERROR;
    // Example: with a write limit of 4, a 10-byte write sends 4 bytes and reports 4 written.
    const uint32_t n = std::min(count, d.write_limit);
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    if (d.link_fd >= 0) {
        bool sent = true;
        if (d.card_port) {
            // Each write to a card link becomes one record whose header carries the byte count
            // actually sent.
            const std::string header = TcpRecordHeader::format(n);
            sent = send_all(d.link_fd, reinterpret_cast<const uint8_t*>(header.data()), header.size());
        }
        if (!sent || !send_all(d.link_fd, bytes, n))
            return FT_IO_ERROR;
    }
    *written = n;
    return FT_OK;
}

FT_STATUS FT_SetVIDPID(uint32_t vendor, uint32_t product)
{
    Lock lock(state().mutex);
    FT_STATUS status;
    if (logged_fault("FT_SetVIDPID", join_args({num(vendor), num(product)}), status))
        return status;
    state().vendor = vendor;
    state().product = product;
    return FT_OK;
}

} // extern "C"
