// The test cycle: the end-of-cycle and event callbacks (see sta.h).
#include <string.h>

#include "common.h"
#include "sta.h"

namespace perf {

namespace {

// Test identifiers of one station; the other station's produced ones are its
// consumed ones.
struct Identifiers {
    // Each station has six identifiers. Produced and consumed are each the first of 125
    // consecutive test-variable identifiers; the two time identifiers name one variable each.
    uint16_t produced, consumed, time_produced, time_consumed, msg_source, msg_destination;
};

// Station 1's table is station 0's with every produced/consumed and source/destination pair
// swapped, so what one station writes is what the other one reads.
const Identifiers kStation0 = {0x3001, 0x3101, 0x30FF, 0x31FF, 0x3001, 0x3101};
const Identifiers kStation1 = {0x3101, 0x3001, 0x31FF, 0x30FF, 0x3101, 0x3001};

// A read that returns this code gets no timing sample and no error count, and it logs nothing.
const QDX_ERROR_CODE kNotSignificant = 0x60000000;
// Pause taken after each bus call. It falls after the end stamp, so it never enters a sample.
const unsigned kPauseUs = 50;

// State of the cycle for the life of the process.
uint64_t w_counter = 0;
// Because it is a uint8_t, it wraps from 255 to 0, so the message sizes restart by themselves
// after the 256-byte message.
uint8_t msg_useful_size = 0;
// Row of the last message read, which is its data size minus one. readMessage charges a failed
// read to the row after it.
int idx = 0;

// user_data must point at a uint8_t holding the station number.
uint8_t stationOf(void* user_data)
{
    return *static_cast<const uint8_t*>(user_data);
}

int tagOf(uint8_t station)
{
    return station == 0 ? TAG_STA0 : TAG_STA1;
}

// Any station other than 0 takes station 1's identifiers, which matches tagOf.
const Identifiers& identifiersOf(uint8_t station)
{
    return station == 0 ? kStation0 : kStation1;
}

// Least significant byte first.
void putCounter(uint8_t* bytes, uint64_t value)
{
    // Writes eight bytes, low byte first: the value 0x0102 gives 02 01 00 00 00 00 00 00.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

int64_t sinceUs(const struct timeval& start)
{
    struct timeval now;
    _gettime(&now);
    // Microseconds from start to now, used for the treatment durations of both callbacks.
    return get_elapsed_us(&now, &start);
}

void writeTestVariables(buskern_device_handle handle, int tag, const Identifiers& ids, const uint8_t* buffer)
{
    // Writes identifier produced + k for k from 0 to 124, all from the same buffer, so row k of
    // var_write always belongs to the same identifier.
    for (int k = 0; k < TEST_VARIABLES; ++k) {
        struct timeval t1, t2;
        _gettime(&t1);
        const QDX_ERROR_CODE rc = buskern_write_var_by_id(handle, static_cast<uint16_t>(ids.produced + k), buffer);
        // A failed write is counted in errors[k] but gives no sample. From the second cycle on,
        // count[k] plus errors[k] is the number of cycles that tried row k.
        if (rc != 0) {
            ++stats.var_write.errors[k];
            _print(tag, LEVEL_ERROR, "buskern_write_var_by_id: %s\n", buskern_get_error_str(rc));
            _usleep(kPauseUs);
            continue;
        }
        _gettime(&t2);
        // The pause sits between the end stamp and the update, so only the write call itself is
        // timed.
        _usleep(kPauseUs);
        update_stats(&t1, &t2, &stats.var_write, k);
    }
}

void readTestVariables(buskern_device_handle handle, int tag, const Identifiers& ids)
{
    for (int k = 0; k < TEST_VARIABLES; ++k) {
        // A fresh zeroed 131-byte buffer is used for each read.
        uint8_t value[131] = {};
        uint8_t prompt = 0, refreshed = 0;
        struct timeval t1, t2;
        _gettime(&t1);
        const QDX_ERROR_CODE rc =
            buskern_read_var_by_id(handle, static_cast<uint16_t>(ids.consumed + k), value, &prompt, &refreshed);
        // There are three outcomes. Success is timed; kNotSignificant passes silently; any other
        // code is counted in errors[k] and logged.
        if (rc == 0) {
            _gettime(&t2);
            _usleep(kPauseUs);
            update_stats(&t1, &t2, &stats.var_read, k);
        } else if (rc != kNotSignificant) {
            ++stats.var_read.errors[k];
            _print(tag, LEVEL_ERROR, "buskern_read_var_by_id: %s\n", buskern_get_error_str(rc));
            _usleep(kPauseUs);
        }
    }
}

uint32_t littleEndian32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void readTimeVariable(buskern_device_handle handle, int tag, const Identifiers& ids)
{
    // Bytes 0 and 1 of the record are shown as PDU and length, and the data starts at byte 2.
    // Bytes 130 to 133 give a 32-bit production time read low byte first, and byte 134 gives a
    // status.
    uint8_t record[135] = {};
    uint32_t production = 0, transmission = 0, consumption = 0, reception = 0;
    uint8_t prompt = 0, refreshed = 0;
    const QDX_ERROR_CODE rc = buskern_read_var_time_by_id(handle, ids.time_consumed, record, &production,
                                                          &transmission, &consumption, &reception, &prompt, &refreshed);
    if (rc == 0) {
        flockfile(stdout);  // the data bytes and the plain lines stay with their log line
        _print(tag, LEVEL_INFO, "buskern_read_var_time_by_id [var_time] - DATA: ");
        // The loop stops at the length byte or before byte 130, whichever comes first. A length of
        // 200 therefore prints 128 data bytes.
        for (int i = 0; i < record[1] && 2 + i < 130; ++i)
            printf(" 0x%02x", record[2 + i]);
        printf("\n  [MORE INFO: IsPrompt: %d - IsRefreshed: %d - PDU: 0x%02x - Length: 0x%02x - ProductionTime: "
               "0x%08x - ProductionStatus: 0x%02x]\n",
               prompt, refreshed, record[0], record[1], littleEndian32(&record[130]), record[134]);
        // The four unsigned 32-bit times are printed through int.
        printf("production_time = %d us\n", static_cast<int>(production));
        printf("transmission_time = %d us\n", static_cast<int>(transmission));
        printf("consumption_time = %d us\n", static_cast<int>(consumption));
        printf("reception_time = %d us\n", static_cast<int>(reception));
        fflush(stdout);
        funlockfile(stdout);
    } else if (rc != kNotSignificant) {
        _print(tag, LEVEL_ERROR, "buskern_read_var_time_by_id [var_time]: %s\n", buskern_get_error_str(rc));
    }
    // The pause is taken on every outcome, success included.
    _usleep(kPauseUs);
}

// Successive cycles send 1, 2, ..., 256 data bytes, then start again.
void writeMessage(buskern_device_handle handle, int tag, const Identifiers& ids)
{
    // k is both the row and the data size minus one. k = 0 sends 1 data byte with length 7; k =
    // 255 sends 256 bytes with length 262.
    const uint8_t k = msg_useful_size++;
    FIP_MSG msg;
    memset(&msg, 0, sizeof msg);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&msg);
    const uint16_t length = static_cast<uint16_t>(k + 7);  // six address bytes and k + 1 data bytes
    bytes[1] = FIP_MSG_FLAG_ACKNOWLEDGED;
    // The length goes big-endian into bytes 2 and 3, so 262 gives 0x01 then 0x06. The identifiers
    // also go high byte first into bytes 4-5 and 7-8, while bytes 6 and 9 stay zero from the
    // memset.
    bytes[2] = static_cast<uint8_t>(length >> 8);
    bytes[3] = static_cast<uint8_t>(length);
    bytes[4] = static_cast<uint8_t>(ids.msg_destination >> 8);
    bytes[5] = static_cast<uint8_t>(ids.msg_destination);
    bytes[7] = static_cast<uint8_t>(ids.msg_source >> 8);
    bytes[8] = static_cast<uint8_t>(ids.msg_source);
    // Bytes 10 to 17 carry w_counter, already incremented by this cycle, so the message carries
    // the same value as the time variable.
    putCounter(&bytes[10], w_counter);
    struct timeval t1, t2;
    _gettime(&t1);
    const QDX_ERROR_CODE rc = buskern_write_msg(handle, 0, &msg);
    // A failed write counts in errors[k] and is not timed. The size still advances for the next
    // cycle.
    if (rc != 0) {
        ++stats.msg_write.errors[k];
        _print(tag, LEVEL_ERROR, "buskern_write_msg: %s\n", buskern_get_error_str(rc));
        return;
    }
    _gettime(&t2);
    update_stats(&t1, &t2, &stats.msg_write, k);
}

// The names are padded to one width so the log columns line up. The suspend name is a named array
// so that event_processing can recognise it by its address.
const char kSuspendName[] = "BA_SUSPEND   ";

const char* eventName(uint16_t code)
{
    switch (code) {
    case EVT_SEND_VAR_T: return "SEND_VAR_T   ";
    case EVT_SEND_APU: return "SEND_APU     ";
    case EVT_SEND_APN: return "SEND_APN     ";
    case EVT_SEND_MSG: return "SEND_MSG     ";
    case EVT_RECEIVE_VAR_T: return "RECEIVE_VAR_T";
    case EVT_RECEIVE_MSG: return "RECEIVE_MSG  ";
    case EVT_BA_ACTIVITY: return "BA_ACTIVITY  ";
    case EVT_BA_STOP1: return "BA_STOP1     ";
    case EVT_BA_STOP2: return "BA_STOP2     ";
    case EVT_BA_STOP3: return "BA_STOP3     ";
    case EVT_BA_IDLE: return "BA_IDLE      ";
    case EVT_SEND_VAR_P: return "SEND_VAR_P   ";
    case EVT_RECEIVE_VAR_P: return "RECEIVE_VAR_P";
    // A code not listed above counts as a suspend event when every bit of EVT_BA_SUSPEND is set in
    // it.
    default: return (code & EVT_BA_SUSPEND) == EVT_BA_SUSPEND ? kSuspendName : "UNKNOWN      ";
    }
}

void printMessage(int tag, const FIP_MSG& msg)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&msg);
    flockfile(stdout);  // the plain lines stay with their log line
    _print(tag, LEVEL_INFO, "buskern_read_msg - LEN: %03d\n", msg.length);
    puts("CHARACTERISTICS:");
    // The reception time comes from bytes 0 and 1, low byte first, unlike the big-endian length
    // that writeMessage builds in bytes 2 and 3.
    printf("MsgReceptionTime: 0x%04x\n", static_cast<unsigned>(bytes[0] | bytes[1] << 8));
    printf("MsgLength       : 0x%04x\n", msg.length);
    printf("DestIdMsb       : 0x%02x\n", bytes[4]);
    printf("DestIdLsb       : 0x%02x\n", bytes[5]);
    printf("DestIdSegment   : 0x%02x\n", bytes[6]);
    printf("SourceIdMsb     : 0x%02x\n", bytes[7]);
    printf("SourceIdLsb     : 0x%02x\n", bytes[8]);
    printf("SourceIdSegment : 0x%02x\n", bytes[9]);
    printf("DATA:");
    // Prints msg.length data bytes, but never more than FIP_MSG_DATA_SIZE.
    for (int i = 0; i < msg.length && i < FIP_MSG_DATA_SIZE; ++i)
        printf(" 0x%02x", msg.data[i]);
    printf("\n");
    fflush(stdout);
    funlockfile(stdout);
}

void readMessage(buskern_device_handle handle, int tag)
{
    FIP_MSG msg;
    memset(&msg, 0, sizeof msg);
    struct timeval t1, t2;
    _gettime(&t1);
    const QDX_ERROR_CODE rc = buskern_read_msg(handle, &msg);
    if (rc != 0) {
        // A failed read is charged to the row after the last one received, which is the size
        // expected next. After a 5-byte message (idx 4) it lands in row 5; after a 256-byte one
        // (idx 255) it lands in row 0.
        ++stats.msg_read.errors[(idx + 1) % MESSAGE_SIZES];
        _print(tag, LEVEL_ERROR, "%s\n", buskern_get_error_str(rc));
        return;
    }
    _gettime(&t2);
    // The row is the data size; a length outside 1 to 256 has no row and
    // is shown without being measured.
    if (msg.length >= 1 && msg.length <= MESSAGE_SIZES) {
        // idx only moves on a measured read.
        idx = msg.length - 1;
        update_stats(&t1, &t2, &stats.msg_read, idx);
    }
    // The message is printed after the end stamp, so printing is never part of the sample.
    printMessage(tag, msg);
}

} // namespace

// Zero means the board still answers. Any nonzero code makes both callbacks return at their start.
std::atomic<QDX_ERROR_CODE> board_lost{0};

void synchro_processing(buskern_device_handle handle, void* user_data)
{
    const uint8_t station = stationOf(user_data);
    const int tag = tagOf(station);
    const Identifiers& ids = identifiersOf(station);
    struct timeval begin;
    _gettime(&begin);
    if (board_lost != 0)
        return;
    FIP_MEDIUM medium;
    memset(&medium, 0, sizeof medium);
    // Any failure to read the medium marks the board lost with that code and ends this cycle.
    if (const QDX_ERROR_CODE rc = buskern_get_medium(handle, &medium)) {
        board_lost = rc;
        return;
    }
    print_medium(&medium);
    // eoc_calls counts the cycles that read the medium. Writing starts from the second of them.
    if (++stats.eoc_calls == 1)
        return;  // the first cycle only shows the medium

    // Only the first 8 of the 126 zeroed bytes carry the counter. In the first writing cycle, the
    // 125 test variables carry 0, then w_counter becomes 1 for the time variable and the message.
    uint8_t buffer[126] = {};
    putCounter(buffer, w_counter);
    ++w_counter;
    writeTestVariables(handle, tag, ids, buffer);

    putCounter(buffer, w_counter);
    // A failed time-variable write is logged but counted in no table.
    const QDX_ERROR_CODE rc = buskern_write_var_by_id(handle, ids.time_produced, buffer);
    if (rc != 0)
        _print(tag, LEVEL_ERROR, "buskern_write_var_by_id [var_time]: %s\n", buskern_get_error_str(rc));
    _usleep(kPauseUs);

    // The order within one cycle is: the writes, then the test-variable reads, the time variable,
    // and finally one message.
    readTestVariables(handle, tag, ids);
    readTimeVariable(handle, tag, ids);
    writeMessage(handle, tag, ids);
    // The duration runs from the stamp taken before the board check.
    _print(tag, LEVEL_EVENT, "synchro callback [treatment duration=%ld us]\n", static_cast<long>(sinceUs(begin)));
}

void event_processing(buskern_device_handle handle, void* user_data)
{
    if (board_lost != 0)
        return;
    const int tag = tagOf(stationOf(user_data));
    struct timeval begin, t1, t2;
    _gettime(&begin);
    // t1 starts at entry and is stamped again after each event is handled. Each sample therefore
    // spans one buskern_read_evt call that returned an event, and message reads stay outside the
    // samples.
    t1 = begin;
    uint16_t code = 0, parameter = 0;
    int handled = 0;
    // Drains events until buskern_read_evt returns nonzero. That last call gets no sample.
    while (buskern_read_evt(handle, &code, &parameter) == 0) {
        _gettime(&t2);
        update_stats(&t1, &t2, &stats.events);
        const char* name = eventName(code);
        // This is a pointer comparison: only the suspend branch of eventName returns kSuspendName.
        // The arbiter is resumed with the event's parameter before the event is logged.
        if (name == kSuspendName) {  // the arbiter waits for its resume
            const QDX_ERROR_CODE rc = buskern_continue_ba(handle, parameter);
            if (rc != 0)
                _print(tag, LEVEL_ERROR, "%s\n", buskern_get_error_str(rc));
        }
        _print(tag, LEVEL_EVENT, "%s: code=0x%04x - parameter=0x%04x\n", name, code, parameter);
        if (code == EVT_RECEIVE_MSG)
            readMessage(handle, tag);
        _gettime(&t1);
        // The number of events read, reported as nb_evt.
        ++handled;
    }
    _print(tag, LEVEL_EVENT, "event callback [treatment duration=%ld us - nb_evt=%d]\n",
           static_cast<long>(sinceUs(begin)), handled);
}

} // namespace perf
