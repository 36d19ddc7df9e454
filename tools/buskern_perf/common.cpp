// Console face of buskern_perf (see common.h).
#include "common.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <time.h>

#include "SampleEvents.h"

namespace perf {

namespace {

const char kReset[] = "\033[0m";
const char kGreen[] = "\033[0;32m";
const char kBold[] = "\033[1m";

// Every tag text is four characters wide, so the tag column lines up.
const char* tagText(int tag)
{
    switch (tag) {
    case TAG_STA0: return "sta0";
    case TAG_STA1: return "sta1";
    case TAG_APP: return "app ";
    default: return "???%";
    }
}

// Every level text is 7 characters wide, so the messages line up.
const char* levelText(int level)
{
    switch (level) {
    case LEVEL_INFO: return "[info] ";
    case LEVEL_WARN: return "[warn] ";
    case LEVEL_ERROR: return "[error]";
    case LEVEL_EVENT: return "[event]";
    default: return "[????] ";
    }
}

// Info and unknown levels get no colour: the reset printed just before the level leaves them in
// the terminal's default colour.
const char* levelColour(int level)
{
    switch (level) {
    case LEVEL_WARN: return "\033[0;33m";
    case LEVEL_ERROR: return "\033[0;31m";
    case LEVEL_EVENT: return "\033[0;36m";
    default: return "";
    }
}

// Bit n of the word as 0 or 1; for 0x0014, bit 2 and bit 4 give 1, and every other bit gives 0.
int bit(uint16_t word, int n)
{
    return (word >> n) & 1;
}

} // namespace

// Wall-clock time, turned into local time by localtime_r, which keeps its result in the caller's
// struct. tm_mon counts from 0, hence the +1, and tv_usec is padded to six digits, so 123 prints
// as 000123.
const char* get_date()
{
    // One buffer per thread: the interrupt thread and the main thread both log.
    static thread_local char date[100];
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    snprintf(date, sizeof date, "%02d-%02d %02d:%02d:%02d.%06ld", local.tm_mon + 1, local.tm_mday, local.tm_hour,
             local.tm_min, local.tm_sec, static_cast<long>(now.tv_usec));
    return date;
}

int _print(int tag, int level, const char* format, ...)
{
    // The stream lock keeps the pieces of one line together.
    flockfile(stdout);
    // Each piece of the line goes out inside the stream lock: a reset and green for the date, bold
    // for station 0's tag only, the level's colour before the level text and the message, then a
    // reset so the colour never runs into the next line. The flush comes before the unlock, so the
    // line leaves before another thread writes. The count returned is only vprintf's count for the
    // message, not for the prefix.
    printf("%s%s", kReset, kGreen);
    printf("[%s] ", get_date());
    printf("%s%s", kReset, tag == TAG_STA0 ? kBold : "");
    printf("%s ", tagText(tag));
    printf("%s=> ", kReset);
    printf("%s", levelColour(level));
    printf("%s ", levelText(level));
    va_list args;
    va_start(args, format);
    const int written = vprintf(format, args);
    va_end(args);
    printf("%s", kReset);
    fflush(stdout);
    funlockfile(stdout);
    return written;
}

const char* device_type_text(int32_t type)
{
    return type == PCI_PCIE_TYPE ? "PCI_PCIE_TYPE" : type == USB_TYPE ? "USB_TYPE" : "UNKNOWN_TYPE";
}

const char* fip_speed_text(uint32_t speed)
{
    // Code 2 stands for either of two speeds, and every code above 2 prints as UNKNOWN_SPEED.
    return speed == 0 ? "SPEED_31K25" : speed == 1 ? "SPEED_1M" : speed == 2 ? "SPEED_2M5 or SPEED_5M" : "UNKNOWN_SPEED";
}

const char* fip_impedance_text(uint32_t impedance)
{
    return impedance == IMPEDANCE_150 ? "IMPEDANCE_150" : impedance == IMPEDANCE_120 ? "IMPEDANCE_120" : "UNKNOWN_IMPEDANCE";
}

void print_device_info(const FIP_DEVICECONF* device)
{
    _print(TAG_APP, LEVEL_INFO, "   device_type     : %s\n", device_type_text(device->device_type));
    _print(TAG_APP, LEVEL_INFO, "   device_index    : %d\n", device->device_index);
    _print(TAG_APP, LEVEL_INFO, "   product_number  : 0x%08x\n", static_cast<unsigned>(device->product_number));
    _print(TAG_APP, LEVEL_INFO, "   device_version  : %d.%d.%d\n", device->device_version[0],
           device->device_version[1], device->device_version[2]);
    _print(TAG_APP, LEVEL_INFO, "   fip_speed       : %s\n", fip_speed_text(device->fip_speed));
    _print(TAG_APP, LEVEL_INFO, "   fip_impedance   : %s\n", fip_impedance_text(device->fip_impedance));
}

bool show_devices()
{
    // The loop below also stops at 20, so a count above 20 never reads past this list, although
    // the header still prints the library's count.
    FIP_DEVICECONF list[20] = {};
    uint8_t count = 0;
    const QDX_ERROR_CODE rc = buskern_get_devices_list(list, &count);
    if (rc != 0) {
        _print(TAG_APP, LEVEL_ERROR, "%s\n", buskern_get_error_str(rc));
        return false;
    }
    _print(TAG_APP, LEVEL_INFO, "boards detected: %d\n", count);
    for (int i = 0; i < count && i < 20; ++i) {
        _print(TAG_APP, LEVEL_INFO, "** board %d:\n", i + 1);
        print_device_info(&list[i]);
    }
    return true;
}

const char* ba_status_text(uint16_t status)
{
    return ba_status_name(status);
}

void print_medium(const FIP_MEDIUM* m)
{
    _print(TAG_APP, LEVEL_INFO, "medium state:\n");
    _print(TAG_APP, LEVEL_INFO, "  No_Error_Channel1   : %d\n", m->No_Error_Channel1);
    _print(TAG_APP, LEVEL_INFO, "  No_Error_Channel2   : %d\n", m->No_Error_Channel2);
    _print(TAG_APP, LEVEL_INFO, "  Error_Channel1      : %d\n", m->Error_Channel1);
    _print(TAG_APP, LEVEL_INFO, "  Error_Channel2      : %d\n", m->Error_Channel2);
    _print(TAG_APP, LEVEL_INFO, "  Error_No_Echo       : %d\n", m->Error_No_Echo);
    _print(TAG_APP, LEVEL_INFO, "  Error_Testp_Channel1: %d\n", m->Error_Testp_Channel1);
    _print(TAG_APP, LEVEL_INFO, "  Error_Testp_Channel2: %d\n", m->Error_Testp_Channel2);
    _print(TAG_APP, LEVEL_INFO, "  BA_Current_Macrocyle: %04xh\n", m->BA_Current_Macrocyle);
    _print(TAG_APP, LEVEL_INFO, "  BA_Status           : %04xh - [%s]\n", m->BA_Status, ba_status_text(m->BA_Status));
    // Even bits 0, 2 and 4 belong to channel 1 and odd bits 1, 3 and 5 to channel 2. For 0x0005,
    // channel 1 is active with a TX error, and channel 2 shows all zeros.
    const uint16_t dual = m->FIELDUAL_Status;
    _print(TAG_APP, LEVEL_INFO, "  FIELDUAL_Status     : %04xh\n", dual);
    _print(TAG_APP, LEVEL_INFO, "    [Channel 1 - Active: %d - TX Error: %d - Watchdog Error: %d]\n", bit(dual, 0),
           bit(dual, 2), bit(dual, 4));
    _print(TAG_APP, LEVEL_INFO, "    [Channel 2 - Active: %d - TX Error: %d - Watchdog Error: %d]\n\n", bit(dual, 1),
           bit(dual, 3), bit(dual, 5));
}

void _gettime(struct timeval* time)
{
    struct timespec now;
    // The monotonic clock starts at an arbitrary point, so these times only mean something as
    // differences. Nanoseconds are truncated, so 1999 ns becomes 1 us.
    clock_gettime(CLOCK_MONOTONIC, &now);
    time->tv_sec = now.tv_sec;
    time->tv_usec = now.tv_nsec / 1000;
}

int64_t get_elapsed_us(const struct timeval* end, const struct timeval* start)
{
    // Seconds are widened to 64 bits before the multiply. A negative microsecond part borrows from
    // the seconds: from 4.999900 to 5.000100, 1000000 - 999800 gives 200.
    return (static_cast<int64_t>(end->tv_sec) - start->tv_sec) * 1000000 + (end->tv_usec - start->tv_usec);
}

void _usleep(unsigned microseconds)
{
    // nanosleep needs tv_nsec below one second, so 1500000 us splits into 1 s and 500000000 ns.
    struct timespec delay = {static_cast<time_t>(microseconds / 1000000),
                             static_cast<long>(microseconds % 1000000) * 1000};
    // A signal that interrupts the sleep leaves the time still to go in delay, so the loop sleeps
    // only the rest. Any other error ends the wait.
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

} // namespace perf
