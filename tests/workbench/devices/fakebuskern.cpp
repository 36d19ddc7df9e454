/*
 * Stands in for the bus kernel's flat C interface in tests, keeping all its state in one
 * process-wide FakeBusKern. Most entry points take that object's mutex, append a text line to its
 * log and return the code that resultOf picks from the scripted results. A test scripts boards,
 * results, events and messages, runs the code under test, then checks the log or waits on it.
 * Records, writes and medium polls notify the condition variable changed, which drives waitUntil
 * and releases the reception-directory hold. reset clears the scripted state between tests and
 * puts the temperature back at 40.
 */
#include "fakebuskern.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Formats value as lowercase hex with no prefix or padding, e.g. 255 gives "ff", so tests match
// codes and identifiers in that form; sixteen bytes hold the eight digits of any 32-bit value plus
// the terminator.
std::string hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

// Function-local static: one fake, shared by every caller in the process and built on first use;
// the flat functions reach it through fake().
FakeBusKern& FakeBusKern::instance()
{
    static FakeBusKern fake;
    return fake;
}

// Takes the lock so a reset cannot interleave with an entry point still running on another thread;
// waiters on changed are not woken by it.
void FakeBusKern::reset()
{
    std::lock_guard<std::mutex> lock(mutex);
    log.clear();
    boards.clear();
    leds.clear();
    unopenable.clear();
    results.clear();
    consumed.clear();
    produced.clear();
    writes.clear();
    events.clear();
    messages.clear();
    medium.clear();
    temperature = 40.0f;
    callbacks.clear();
    inReadEvent.clear();
    polls.clear();
    heldAtReceptionDir.clear();
}

// The caller must already hold mutex, since record takes no lock itself; the notify wakes any
// waitUntil predicate that reads the log.
void FakeBusKern::record(const std::string& line)
{
    log.push_back(line);
    changed.notify_all();
}

// A result scripted for one board, keyed as operation, space, index (e.g. "init 2"), wins over one
// scripted for the operation alone; with neither, the call succeeds with 0. Called with mutex
// held.
QDX_ERROR_CODE FakeBusKern::resultOf(const std::string& operation, int index)
{
    auto found = results.find(operation + " " + std::to_string(index));
    if (found != results.end())
        return found->second;
    found = results.find(operation);
    return found != results.end() ? found->second : 0;
}

// Blocks the test thread for up to the given milliseconds until predicate holds, rechecking it
// after each notify; the predicate runs with mutex held, so it may read the fake's containers
// directly. Returns false on timeout, and must not be called while already holding mutex.
bool FakeBusKern::waitUntil(const std::function<bool()>& predicate, int milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), predicate);
}

// Returns a copy, so the test can inspect the log without holding the lock while runner threads
// keep appending.
std::vector<std::string> FakeBusKern::logCopy()
{
    std::lock_guard<std::mutex> lock(mutex);
    return log;
}

// Index of the first log line starting with prefix, or -1; tests compare such positions to check
// the order of calls.
int FakeBusKern::firstLine(const std::string& prefix)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].compare(0, prefix.size(), prefix) == 0)
            return int(i);
    return -1;
}

// --- the flat interface ---

namespace {
FakeBusKern& fake() { return FakeBusKern::instance(); }
using Lock = std::lock_guard<std::mutex>;
// Renders the board index for log lines, or "null" for a null handle, so even a null close is
// logged.
std::string at(buskern_device_handle s) { return s ? std::to_string(s->index) : std::string("null"); }
// Board index, or -1 for a null handle, which resultOf then looks up as "operation -1" before the
// bare key.
int indexOf(buskern_device_handle s) { return s ? s->index : -1; }
}  // namespace

extern "C" {

// Reports how many boards the test scripted; no scripted result applies to this call.
QDX_ERROR_CODE buskern_get_devices_number(uint8_t* count)
{
    Lock lock(fake().mutex);
    fake().record("count");
    *count = static_cast<uint8_t>(fake().boards.size());
    return 0;
}

QDX_ERROR_CODE buskern_get_devices_list(FIP_DEVICECONF* list, uint8_t* count)
{
    Lock lock(fake().mutex);
    fake().record("list");
    // As many records as the one-byte count can name, however many boards
    // there are: the most a caller's room has to hold.
    size_t n = 0;
    for (; n < fake().boards.size() && n < std::numeric_limits<uint8_t>::max(); ++n)
        list[n] = fake().boards[n];
    *count = static_cast<uint8_t>(n);
    return 0;
}

// The scripted "open" result is checked first, so a scripted failure shows instead of 0x30000002,
// which comes only from a board marked unopenable or type 3. On success the caller owns the new
// session until buskern_device_close.
buskern_device_handle buskern_device_open(int32_t device_type, uint8_t device_index, QDX_ERROR_CODE* error)
{
    Lock lock(fake().mutex);
    fake().record("open " + std::to_string(device_type) + " " + std::to_string(device_index));
    *error = fake().resultOf("open", device_index);
    if (*error == 0 && (fake().unopenable[device_index] || device_type == 3))
        *error = 0x30000002;
    if (*error != 0)
        return nullptr;
    return new BUSKERN_SESSION{device_type, device_index};
}

// A null handle is still logged, as "close null", and rejected with 0x30004009; otherwise the
// session is freed and the handle must not be used again.
QDX_ERROR_CODE buskern_device_close(buskern_device_handle s)
{
    Lock lock(fake().mutex);
    fake().record("close " + at(s));
    if (!s)
        return 0x30004009;
    delete s;
    return 0;
}

// A scripted get_led failure leaves colour untouched; on success it comes from the test's leds
// entry for the board.
QDX_ERROR_CODE buskern_get_rgb_led(buskern_device_handle s, LED_RGB_COLOR* colour)
{
    Lock lock(fake().mutex);
    fake().record("get_led " + at(s));
    const QDX_ERROR_CODE result = fake().resultOf("get_led", indexOf(s));
    if (result == 0)
        *colour = fake().leds[s->index];
    return result;
}

// Only logs the colour as a decimal number; it does not change what buskern_get_rgb_led returns.
QDX_ERROR_CODE buskern_set_rgb_led(buskern_device_handle s, LED_RGB_COLOR colour)
{
    Lock lock(fake().mutex);
    fake().record("set_led " + at(s) + " " + std::to_string(unsigned(colour)));
    return 0;
}

// Not logged, so repeated polling does not crowd the log; on success the first four bytes of
// record get the scripted temperature, 40 after reset.
QDX_ERROR_CODE buskern_get_monitoring_infos(buskern_device_handle s, void* record)
{
    Lock lock(fake().mutex);
    const QDX_ERROR_CODE result = fake().resultOf("monitoring", indexOf(s));
    if (result == 0)
        std::memcpy(record, &fake().temperature, sizeof(float));
    return result;
}

// Each thread's text stays valid until that thread's next call; e.g. code 0x1f gives "Error
// 0x0000001f".
const char* buskern_get_error_str(uint32_t code)
{
    static thread_local char text[64];
    std::snprintf(text, sizeof text, "Error 0x%08x", code);
    return text;
}

// Keeps a copy of the callback block per board so buskern_read_evt can hand it to queued calls; a
// null block leaves any earlier copy in place.
QDX_ERROR_CODE buskern_init_network(buskern_device_handle s, int32_t format, const char* path,
                                    const FIP_CALLBACKS* callbacks)
{
    Lock lock(fake().mutex);
    fake().record("init " + at(s) + " " + std::to_string(format) + " " + (path ? path : ""));
    if (callbacks)
        fake().callbacks[s->index] = *callbacks;
    return fake().resultOf("init", indexOf(s));
}

// The stand-in reads no file: it never names a line.
uint32_t buskern_get_station_file_line(void)
{
    return 0;
}

QDX_ERROR_CODE buskern_start_network(buskern_device_handle s)
{
    Lock lock(fake().mutex);
    fake().record("start_network " + at(s));
    return fake().resultOf("start_network", indexOf(s));
}

// Logs and always succeeds; no result can be scripted for it.
QDX_ERROR_CODE buskern_stop_network(buskern_device_handle s)
{
    Lock lock(fake().mutex);
    fake().record("stop_network " + at(s));
    return 0;
}

// unique_lock because the wait below releases mutex while blocked, letting the test clear
// heldAtReceptionDir and notify; the line is logged before blocking, so a test can wait for it and
// know the runner is held.
QDX_ERROR_CODE buskern_set_file_reception_dir_path(buskern_device_handle s, const char* dir)
{
    std::unique_lock<std::mutex> lock(fake().mutex);
    fake().record("reception_dir " + at(s) + " " + (dir ? dir : ""));
    // A held board keeps its runner in its connection step until released.
    fake().changed.wait(lock, [s] { return fake().heldAtReceptionDir.count(s->index) == 0; });
    return fake().resultOf("reception_dir", indexOf(s));
}

// Not logged: each call bumps the board's poll count and notifies instead, so a test can wait for
// a number of polls. On success medium is the test's entry for the board.
QDX_ERROR_CODE buskern_get_medium(buskern_device_handle s, FIP_MEDIUM* medium)
{
    Lock lock(fake().mutex);
    ++fake().polls[s->index];
    fake().changed.notify_all();
    const QDX_ERROR_CODE result = fake().resultOf("medium", indexOf(s));
    if (result == 0)
        *medium = fake().medium[s->index];
    return result;
}

QDX_ERROR_CODE buskern_set_medium_cmd(buskern_device_handle s, uint16_t command)
{
    Lock lock(fake().mutex);
    fake().record("medium_cmd " + at(s) + " " + hex(command));
    return fake().resultOf("medium_cmd", indexOf(s));
}

QDX_ERROR_CODE buskern_start_ba(buskern_device_handle s, uint8_t macrocycle)
{
    Lock lock(fake().mutex);
    fake().record("start_ba " + at(s) + " " + std::to_string(macrocycle));
    return fake().resultOf("start_ba", indexOf(s));
}

QDX_ERROR_CODE buskern_stop_ba(buskern_device_handle s)
{
    Lock lock(fake().mutex);
    fake().record("stop_ba " + at(s));
    return fake().resultOf("stop_ba", indexOf(s));
}

QDX_ERROR_CODE buskern_change_macrocycle(buskern_device_handle s, uint8_t macrocycle)
{
    Lock lock(fake().mutex);
    fake().record("change_macrocycle " + at(s) + " " + std::to_string(macrocycle));
    return fake().resultOf("change_macrocycle", indexOf(s));
}

// Not logged; stores the first eight bytes of value as the identifier's produced value and counts
// the write even when a failure is scripted, then wakes waiters. value must point to at least
// eight bytes.
QDX_ERROR_CODE buskern_write_var_by_id(buskern_device_handle s, uint16_t identifier, const uint8_t* value)
{
    Lock lock(fake().mutex);
    const QDX_ERROR_CODE result = fake().resultOf("write_var", indexOf(s));
    fake().produced[identifier].assign(value, value + 8);
    ++fake().writes[identifier];
    fake().changed.notify_all();
    return result;
}

// An unknown identifier fails with 0x60000000 and leaves the outputs untouched; otherwise the
// outputs come from the test's Consumed entry and its scripted result is returned, so a failure
// code can still carry data. The handle is ignored, so all boards share one consumed table.
QDX_ERROR_CODE buskern_read_var_by_id(buskern_device_handle s, uint16_t identifier, uint8_t* buffer,
                                      uint8_t* promptness, uint8_t* refreshment)
{
    Lock lock(fake().mutex);
    (void)s;
    auto found = fake().consumed.find(identifier);
    if (found == fake().consumed.end())
        return 0x60000000;
    const FakeBusKern::Consumed& value = found->second;
    // The stand-in copies at most the buffer's room, whatever length byte the
    // test gave.
    std::memcpy(buffer, value.bytes.data(), std::min<size_t>(value.bytes.size(), 131));
    *promptness = value.promptness;
    *refreshment = value.refreshment;
    return value.result;
}

QDX_ERROR_CODE buskern_send_aper_by_id(buskern_device_handle s, uint16_t identifier, uint8_t mode)
{
    Lock lock(fake().mutex);
    fake().record("send_aper " + at(s) + " " + hex(identifier) + " " + std::to_string(mode));
    return fake().resultOf("send_aper", indexOf(s));
}

QDX_ERROR_CODE buskern_purge_aper(buskern_device_handle s, uint8_t mode)
{
    Lock lock(fake().mutex);
    fake().record("purge_aper " + at(s) + " " + std::to_string(mode));
    return fake().resultOf("purge_aper", indexOf(s));
}

// Returns one queued event per call with 0 and logs it; an empty queue gives 0x60000004 with code
// and parameter untouched. Pending calls are taken even when no event waits, and each gets the
// block stored by buskern_init_network.
QDX_ERROR_CODE buskern_read_evt(buskern_device_handle s, uint16_t* code, uint16_t* parameter)
{
    std::vector<std::function<void(buskern_device_handle, const FIP_CALLBACKS&)>> calls;
    FIP_CALLBACKS block;
    QDX_ERROR_CODE result = 0x60000004;
    {
        Lock lock(fake().mutex);
        // The swap empties the board's pending calls, so each call runs only once.
        calls.swap(fake().inReadEvent[s->index]);
        block = fake().callbacks[s->index];
        std::deque<FakeBusKern::Event>& queue = fake().events[s->index];
        if (!queue.empty()) {
            *code = queue.front().code;
            *parameter = queue.front().parameter;
            queue.pop_front();
            fake().record("event " + at(s) + " " + hex(*code));
            result = 0;
        }
    }
    // The callbacks run on the caller's thread, outside the stand-in's lock.
    for (auto& call : calls)
        call(s, block);
    return result;
}

QDX_ERROR_CODE buskern_write_msg(buskern_device_handle s, uint16_t channel, const FIP_MSG* message)
{
    Lock lock(fake().mutex);
    std::string line = "write_msg " + at(s) + " " + std::to_string(channel) + " flags " + hex(message->flags);
    // The length word is read big-endian from its two bytes, less six and floored at 0; e.g. bytes
    // 0x00 0x0a log len 4 and four data bytes in hex, never more than FIP_MSG_DATA_SIZE.
    const uint8_t* length = reinterpret_cast<const uint8_t*>(&message->length);
    // The length word counts the six address bytes, as the network core reads it.
    const int count = std::max(((length[0] << 8) | length[1]) - 6, 0);
    // The destination is logged as its first two identifier bytes taken big-endian, in hex.
    line += " len " + std::to_string(count) + " dst " + hex((message->destination_identifier[0] << 8) |
                                                               message->destination_identifier[1]);
    line += " data";
    for (int i = 0; i < count && i < FIP_MSG_DATA_SIZE; ++i)
        line += " " + hex(message->data[i]);
    fake().record(line);
    return fake().resultOf("write_msg", indexOf(s));
}

// Logged even when the queue is empty; hands out messages in the order the test queued them, then
// 0x60000004.
QDX_ERROR_CODE buskern_read_msg(buskern_device_handle s, FIP_MSG* message)
{
    Lock lock(fake().mutex);
    fake().record("read_msg " + at(s));
    std::deque<FIP_MSG>& queue = fake().messages[s->index];
    if (queue.empty())
        return 0x60000004;
    *message = queue.front();
    queue.pop_front();
    return 0;
}

// Always reports two purged messages, whatever was queued, and ignores the last pointer.
QDX_ERROR_CODE buskern_purge_msg(buskern_device_handle s, uint16_t channel, uint16_t* count, uint16_t*)
{
    Lock lock(fake().mutex);
    fake().record("purge_msg " + at(s) + " " + std::to_string(channel));
    *count = 2;
    return 0;
}

// The three unnamed parameters are ignored; only channel, destination and path reach the log.
QDX_ERROR_CODE buskern_send_file(buskern_device_handle s, uint16_t channel, uint16_t destination_identifier,
                                 uint8_t, uint16_t, uint8_t, const char* path)
{
    Lock lock(fake().mutex);
    fake().record("send_file " + at(s) + " " + std::to_string(channel) + " " + hex(destination_identifier) + " " +
                  (path ? path : ""));
    return fake().resultOf("send_file", indexOf(s));
}

QDX_ERROR_CODE buskern_abort_file_emission(buskern_device_handle s)
{
    Lock lock(fake().mutex);
    fake().record("abort_file " + at(s));
    return 0;
}

// The stand-in keeps no connection contexts: no transfer runs in it.
FIP_MSG_CTX* buskern_get_msg_ctx_ptr_by_header(buskern_device_handle, uint16_t, uint8_t, uint16_t, uint8_t)
{
    return nullptr;
}

// Logs the report in hex and succeeds; the context pointer is ignored.
QDX_ERROR_CODE buskern_end_file_transfer(buskern_device_handle s, FIP_MSG_CTX*, uint32_t report)
{
    Lock lock(fake().mutex);
    fake().record("end_file_transfer " + at(s) + " " + hex(report));
    return 0;
}

}  // extern "C"
