// The tag sample (see TagSample.h).
#include "TagSample.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "SampleConsole.h"
#include "SampleEvents.h"
#include "SampleStart.h"
#include "SampleStationFile.h"

// The last event's parameter, which each buskern_read_evt in event_processing fills before
// print_event_text reads it. It sits outside the anonymous namespace, so its linkage is external.
uint16_t event_parameter = 0;

namespace {

// The station files, by station speed + 4 x station number.
const char* const sta_xml_path[] = {
    "../xml/sta0_worldfip_31K25.xml", "../xml/sta0_worldfip_1M.xml", "../xml/sta0_worldfip_2M5.xml",
    "../xml/sta0_worldfip_5M.xml",    "../xml/sta1_worldfip_31K25.xml", "../xml/sta1_worldfip_1M.xml",
    "../xml/sta1_worldfip_2M5.xml",   "../xml/sta1_worldfip_5M.xml",
};

const char kBanner[] = "/*****************************************************************************/";

// One station of the pair: its own tags and variable, and the other's.
struct StationRole {
    // 0 selects the station that writes its extra variables at start and sends the notification
    // every ten seconds.
    int number;
    const char* own;    // tag prefix of the produced variable
    // Printed in OUT lines only; the tags themselves are written by name.
    uint16_t own_id;
    const char* other;  // tag prefix of the consumed variable
    // Printed in IN lines only; the tags themselves are read by name.
    uint16_t other_id;
};

// Station 0 writes TA on 0x8426 and reads TB on 0x8427; station 1 is the mirror, so each reads
// what the other writes.
const StationRole kStation0 = {0, "TA", 0x8426, "TB", 0x8427};
const StationRole kStation1 = {1, "TB", 0x8427, "TA", 0x8426};

// The five pump values, in the order they are written and read.
struct PumpValues {
    // The field order must match kPumpTags and fieldOf, which pair by index.
    float temperature = 0;
    float amps = 0;
    uint16_t pressure = 0;
    uint8_t alarm = 0;
    uint8_t volume = 0;
};

// Tells printTagLine which type to read through the value pointer; it must match the field's real
// type in PumpValues.
enum class Kind { Float, UInt16, UInt8 };

struct PumpTag {
    // Joined to a station prefix with '.' to form the tag name, e.g. "TA.PumpAmps".
    const char* field;
    const char* label;  // field name padded to the value column
    Kind kind;
    const char* unit;
};

// Entry i describes fieldOf(v, i). For example, entry 2 is UInt16 and index 2 is &v.pressure, a
// uint16_t.
const PumpTag kPumpTags[] = {
    {"PumpTemperature", "PumpTemperature : ", Kind::Float, " Celsius"},
    {"PumpAmps", "PumpAmps        : ", Kind::Float, " A"},
    {"PumpPressure", "PumpPressure    : ", Kind::UInt16, " psi"},
    {"PumpAlarm", "PumpAlarm       : ", Kind::UInt8, ""},
    {"Volume", "Volume          : ", Kind::UInt8, " percent"},
};

// i runs from 0 to 4, as both callers loop over the five kPumpTags entries.
void* fieldOf(PumpValues& v, size_t i)
{
    void* fields[] = {&v.temperature, &v.amps, &v.pressure, &v.alarm, &v.volume};
    return fields[i];
}

// "  OUT ID(0x8426) - TA.PumpTemperature : 91.500000 Celsius", written in one
// piece so that lines the library prints from its own threads stay apart.
void printTagLine(const char* direction, uint16_t id, const char* prefix, const PumpTag& tag, const void* value)
{
    char text[64] = {};
    switch (tag.kind) {
    // The float is widened to double because %f takes a double.
    case Kind::Float: snprintf(text, sizeof text, "%f", static_cast<double>(*static_cast<const float*>(value))); break;
    case Kind::UInt16: snprintf(text, sizeof text, "%d", *static_cast<const uint16_t*>(value)); break;
    case Kind::UInt8: snprintf(text, sizeof text, "%d", *static_cast<const uint8_t*>(value)); break;
    }
    printf("  %s ID(0x%04x) - %s.%s%s%s\n", direction, id, prefix, tag.label, text, tag.unit);
}

// State of one run.
struct RunState {
    uint8_t zeros[126] = {};
    // Counts down once per loop pass, and each pass sleeps at least 5 ms. 200 passes give about
    // one second, and ten_seconds' 2000 give about ten; the work in each pass makes the periods
    // longer.
    uint16_t one_second = 200;
    uint16_t ten_seconds = 2000;
    // Increased before each send, so the first text is "TANot1"; being 16 bits, it wraps to 0
    // after 65535.
    uint16_t notification = 0;
    // Tank level between 0 and 100; it starts at 50 and carries over from second to second.
    uint8_t volume = 50;
    PumpValues written;
    PumpValues read;
};

// The run's new values: current above 35 fills the tank, else it empties.
void drawValues(RunState& s)
{
    // Fresh readings each second, drawn from the random helpers below.
    s.written.temperature = randomTemperatureFloat();
    s.written.amps = randomAmpsFloat();
    s.written.pressure = randomPressureUInt16();
    // The alarm is set whenever the current is above 60.
    s.written.alarm = s.written.amps > 60 ? 1 : 0;
    // The volume moves one step per second within 0..100. For example, with volume 100 and amps 40
    // it stays at 100.
    if (s.written.amps > 35) {
        if (s.volume < 100)
            ++s.volume;
    } else if (s.volume > 0) {
        --s.volume;
    }
    s.written.volume = s.volume;
}

// Writes this station's five tags, then reads the other station's five. A failed write or read
// prints its error in place of its OUT or IN line, and the remaining tags still run.
void oneSecondSection(buskern_device_handle h, const StationRole& role, RunState& s)
{
    puts("SECTION LOOP - EACH 1 SECOND");
    drawValues(s);
    for (size_t i = 0; i < sizeof kPumpTags / sizeof kPumpTags[0]; ++i) {
        const std::string name = std::string(role.own) + "." + kPumpTags[i].field;
        const QDX_ERROR_CODE rc = buskern_write_tag_by_name(h, name.c_str(), fieldOf(s.written, i));
        if (rc != 0)
            printf("buskern_write_tag_by_name - %s - %s\n", name.c_str(), buskern_get_error_str(rc));
        else
            printTagLine("OUT", role.own_id, role.own, kPumpTags[i], fieldOf(s.written, i));
    }
    // Cleared each second, so the read fields hold only this second's results.
    s.read = PumpValues();
    for (size_t i = 0; i < sizeof kPumpTags / sizeof kPumpTags[0]; ++i) {
        const std::string name = std::string(role.other) + "." + kPumpTags[i].field;
        const QDX_ERROR_CODE rc = buskern_read_tag_by_name(h, name.c_str(), fieldOf(s.read, i));
        if (rc != 0)
            printf("buskern_read_tag_by_name - %s - %s\n", name.c_str(), buskern_get_error_str(rc));
        else
            printTagLine("IN ", role.other_id, role.other, kPumpTags[i], fieldOf(s.read, i));
    }
    // Reset after the work, so the next section comes 200 passes later.
    s.one_second = 200;
    puts("");
}

// Station 0's numbered notification, sent aperiodically. An error of the
// aperiodic request ends the run.
QDX_ERROR_CODE sendNotification(buskern_device_handle h, RunState& s)
{
    ++s.notification;
    char text[16] = {};  // the tag's 11 bytes, "TANot65535" and its end mark at most
    snprintf(text, sizeof text, "TANot%d", s.notification);
    // A failed tag write is printed, but the aperiodic request is still made; only the request's
    // result is returned.
    QDX_ERROR_CODE rc = buskern_write_tag_by_name(h, "TA.Notification", text);
    if (rc != 0)
        printf("buskern_write_tag_by_name - TA.Notification - %s\n", buskern_get_error_str(rc));
    rc = buskern_send_aper_by_id(h, 0x8322, 1);
    if (rc == 0)
        printf("  OUT ID(0x8322) - TA.Notification: %s\n", text);
    return rc;
}

// Prints the medium counters. On station 0 it also sends the notification, whose error is returned
// and ends runLoop.
QDX_ERROR_CODE tenSecondSection(buskern_device_handle h, const StationRole& role, RunState& s)
{
    puts("SECTION LOOP - EACH 10 SECONDS");
    medium_processing(h);
    puts("");
    QDX_ERROR_CODE rc = 0;
    if (role.number == 0)
        rc = sendNotification(h, s);
    // Reset even after a failed notification, though runLoop then stops anyway.
    s.ten_seconds = 2000;
    return rc;
}

// Only tv_nsec is filled, so ms must stay below 1000. When the sleep is interrupted, nanosleep
// writes the time left back into delay, and the loop sleeps the rest.
void sleepMs(long ms)
{
    struct timespec delay = {0, ms * 1000000L};
    while (nanosleep(&delay, &delay) != 0) {
    }
}

// The loop of a started station, until a key, a failed aperiodic request or
// a failing gateway. The terminal is raw for its whole length.
QDX_ERROR_CODE runLoop(buskern_device_handle h, const StationRole& role, RunState& s,
                       const TagSampleGateway* gateway)
{
    // Sections run when a counter has reached 0. one_second starts at 200 and reaches 0 after 200
    // decrements, so the first one-second section runs in pass 201.
    QDX_ERROR_CODE rc = 0;
    changemode(1);
    // A failed startup skips the loop entirely. by_key then stays false, so neither stop_ba nor
    // shutdown runs.
    if (gateway != nullptr)
        rc = gateway->startup(h);
    bool by_key = false;
    while (rc == 0) {
        // The ten-second section runs before the one-second one when both are due in the same
        // pass.
        if (s.ten_seconds == 0 && (rc = tenSecondSection(h, role, s)) != 0)
            break;
        if (s.one_second == 0)
            oneSecondSection(h, role, s);
        event_processing(h);
        // Checked after the pass's events are printed, so the events read in that pass still show.
        if (kbhit()) {
            by_key = true;
            break;
        }
        fflush(stdout);
        sleepMs(5);
        --s.one_second;
        --s.ten_seconds;
        // A gateway error ends the loop the way a failed notification does, without stopping the
        // BA.
        if (gateway != nullptr)
            rc = gateway->iterate(h);
    }
    changemode(0);
    // When a gateway is given, the code returned is shutdown's, and stop_ba's result is not kept.
    if (by_key) {
        rc = buskern_stop_ba(h);
        if (gateway != nullptr)
            rc = gateway->shutdown(h);
    }
    return rc;
}

// Prints an error of the run; true when there was none.
bool printStationError(const StationRole& role, QDX_ERROR_CODE rc)
{
    if (rc != 0)
        printf("STATION %d - %s\n", role.number, buskern_get_error_str(rc));
    return rc == 0;
}

// The run; true when no step of it failed.
bool station_process(const StationRole& role, uint8_t device_type, uint8_t device_index, const char* file,
                     const TagSampleGateway* gateway)
{
    // Fresh counters and values for each run, with rand seeded from the current time.
    RunState s;
    srand(static_cast<unsigned>(time(nullptr)));
    puts(kBanner);
    printf("/*                          STATION %d TEST                                   */\n", role.number);
    puts(kBanner);
    QDX_ERROR_CODE rc = 0;
    bool ok = true;
    buskern_device_handle h = buskern_device_open(device_type, device_index, &rc);
    if (h == nullptr) {
        ok = printStationError(role, rc);
    } else {
        // The chain stops at the first failure; rc keeps that failure, and the loop never runs.
        if ((rc = sample_load_station_file(h, file, nullptr)) == 0 &&
            (rc = buskern_start_network(h)) == 0 && (rc = buskern_start_ba(h, 1)) == 0) {
            if (role.number == 0) {
                buskern_write_var_by_id(h, 0x0001, s.zeros);
                buskern_write_var_by_id(h, 0x8426, s.zeros);
                buskern_write_var_by_id(h, 0x8322, s.zeros);
            } else {
                buskern_write_var_by_id(h, 0x8427, s.zeros);
            }
            rc = runLoop(h, role, s, gateway);
        }
        // stop_network is tried even after a failed run, and device_close even when the open
        // failed. ok stays true only if every step printed no error.
        ok = printStationError(role, rc);
        ok = printStationError(role, buskern_stop_network(h)) && ok;
    }
    ok = printStationError(role, buskern_device_close(h)) && ok;
    fflush(stdout);
    return ok;
}

// Reads the message whose receive event was just printed, and prints its identifiers and data.
void printMessage(buskern_device_handle h)
{
    FIP_MSG msg;
    memset(&msg, 0, sizeof msg);
    const QDX_ERROR_CODE rc = buskern_read_msg(h, &msg);
    if (rc != 0) {
        printf("ERROR - %s\n", buskern_get_error_str(rc));
        return;
    }
    // Each identifier comes as two bytes, high byte first: {0x84, 0x26} prints as 0x8426.
    printf("  buskern_read_msg - From ID(0x%04x) to ID(0x%04x) - ",
           (msg.source_identifier[0] << 8) | msg.source_identifier[1],
           (msg.destination_identifier[0] << 8) | msg.destination_identifier[1]);
    printf("MSG: ");
    // The length is the library's; the buffer's data room bounds it.
    const size_t length = msg.length < sizeof msg.data ? msg.length : sizeof msg.data;
    fwrite(msg.data, 1, length, stdout);
    printf("\n");
}

} // namespace

// r1's parity picks the sign, and r2 divided by 2^31 gives the fraction. The result is 90 plus or
// minus ten times that fraction; for example, r1 odd with fraction 0.25 gives 87.5.
float randomTemperatureFloat(void)
{
    const int r1 = rand();
    const int r2 = rand();
    const float sign = (r1 % 2) != 0 ? -1.0f : 1.0f;
    const float signed_fraction = sign * static_cast<float>(r2 / 2147483648.0);
    return static_cast<float>(signed_fraction * 10.0 + 90.0);
}

// An integer part of r1 % 70 (0 to 69) plus r2's fraction.
float randomAmpsFloat(void)
{
    const int r1 = rand();
    const int r2 = rand();
    return static_cast<float>(r1 % 70) + static_cast<float>(r2 / 2147483648.0);
}

// 80 plus or minus r2 % 40, which lies between 41 and 119. For example, r1 odd and r2 45 give 80 −
// 5 = 75.
uint16_t randomPressureUInt16(void)
{
    const int r1 = rand();
    const int r2 = rand();
    const int amount = r2 % 40;
    return static_cast<uint16_t>((r1 % 2) != 0 ? 80 - amount : 80 + amount);
}

// Drains the event queue: it reads until buskern_read_evt returns nonzero, whether the queue is
// empty or the read failed. Neither case is printed.
void event_processing(buskern_device_handle handle)
{
    uint16_t code = 0;
    while (buskern_read_evt(handle, &code, &event_parameter) == 0) {
        printf("  buskern_read_evt - ");
        print_event_text(code, event_parameter);
        if (code == EVT_RECEIVE_MSG)
            printMessage(handle);
    }
}

// On failure it prints the error code in hex and no counters.
void medium_processing(buskern_device_handle handle)
{
    FIP_MEDIUM m;
    memset(&m, 0, sizeof m);
    const QDX_ERROR_CODE rc = buskern_get_medium(handle, &m);
    if (rc != 0) {
        printf("  buskern_get_medium error: %08x", rc);
        return;
    }
    puts("  buskern_get_medium");
    printf("    No_Error_Channel1   : %d\n", m.No_Error_Channel1);
    printf("    No_Error_Channel2   : %d\n", m.No_Error_Channel2);
    printf("    Error_Channel1      : %d\n", m.Error_Channel1);
    printf("    Error_Channel2      : %d\n", m.Error_Channel2);
    printf("    Error_No_Echo       : %d\n", m.Error_No_Echo);
    printf("    Error_Testp_Channel1: %d\n", m.Error_Testp_Channel1);
    printf("    Error_Testp_Channel2: %d\n", m.Error_Testp_Channel2);
    printf("    BA_Current_Macrocyle: %04xh\n", m.BA_Current_Macrocyle);
    printf("    BA_Status           : %04xh - [%s]\n", m.BA_Status, ba_status_name(m.BA_Status));
    // Bits 0 and 1 are channels 1 and 2 active, bits 2 and 3 their TX errors, and bits 4 and 5
    // their watchdog errors. For example, 0x0005 means channel 1 is active with a TX error.
    const unsigned f = m.FIELDUAL_Status;
    printf("    FIELDUAL_Status     : %04xh\n", f);
    printf("          [Channel 1 - Active: %d - TX Error: %d - Watchdog Error: %d]\n", f & 1, (f >> 2) & 1,
           (f >> 4) & 1);
    printf("          [Channel 2 - Active: %d - TX Error: %d - Watchdog Error: %d]\n", (f >> 1) & 1, (f >> 3) & 1,
           (f >> 5) & 1);
}

bool station0_process(uint8_t device_type, uint8_t device_index, const char* file, const TagSampleGateway* gateway)
{
    return station_process(kStation0, device_type, device_index, file, gateway);
}

bool station1_process(uint8_t device_type, uint8_t device_index, const char* file, const TagSampleGateway* gateway)
{
    return station_process(kStation1, device_type, device_index, file, gateway);
}

// Expects five arguments, builds the usage text from program, and finds the board before any
// station runs. Station number 1 runs station 1; any other number runs station 0.
int tag_sample_main(int argc, char** argv, const char* program, const TagSampleGateway* gateway)
{
    // A write past the process's file-size limit then fails (EFBIG) and is
    // reported like any failed write, instead of the signal ending the program.
    signal(SIGXFSZ, SIG_IGN);
    const std::string usage = std::string("This application must have this form: ") + program +
                              ".exe 'device_type' 'device_index' 'station_number' 'station_speed' ";
    SampleArguments a;
    int status = SAMPLE_EXIT_OK;
    if (!sample_read_command_line(argc, argv, 5, usage.c_str(), nullptr, &a, &status) ||
        !sample_find_board(a, &status))
        return status;
    // The index is speed + 4 × station. For example, speed 2 on station 1 gives 6,
    // "../xml/sta1_worldfip_2M5.xml".
    const std::string file = sample_station_path(sta_xml_path[a.station_speed + 4 * a.station_number]);
    const bool ok = a.station_number == 1 ? station1_process(a.device_type, a.device_index, file.c_str(), gateway)
                                          : station0_process(a.device_type, a.device_index, file.c_str(), gateway);
    // SAMPLE_EXIT_OK only if every step of the run succeeded.
    return ok ? SAMPLE_EXIT_OK : SAMPLE_EXIT_FAILED;
}
