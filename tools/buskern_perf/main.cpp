// buskern_perf: measures how a FIP board performs under libbuskern. One
// instance runs station 0 or station 1 of the test network; two instances
// on two boards of one bus exchange their variables and messages.
#include <errno.h>
#include <getopt.h>
#include <limits.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common.h"
#include "sta.h"

using namespace perf;

namespace {

const char* app_name = "buskern_perf";

struct Settings {
    int device_type = 1;
    int device_index = 1;
    int station = 0;
    int access_mode = 0;
    int loops = 0;
    int qnx_period = 0;
};

// Only a flag: the loops log the signal. The handler is installed for one
// delivery, so a second SIGINT ends the process at once.
void handle_signal(int)
{
    sigint_received = 1;
    running = 0;
}

void help()
{
    printf("\n");
    printf("Usage: %s [OPTION]...\n\n", app_name);
    puts("It tests the Quendrix FIP board perfomance with Quendrix BusKern library.");
    puts("By default, if no option is added, the app opens the PCI/PCIe device with index 1 (the second one) [-i 1],");
    puts("starts FIP node 0 [-s 0] with the conventional access mode [-m 0].\n");
    puts("Options:");
    puts("    -t   device type [default=1]");
    puts("         1: pci/pcie type");
    puts("         2: usb type");
    puts("    -i   device index [default=1], the device_index that the board list (-l) shows;");
    puts("         the first board of each type has index 0:");
    puts("         -t 1: index 0 is /dev/qdxfip0 (the sim boards of QDX_BOARDS follow the PCI/PCIe boards)");
    puts("         -t 2: index 0 is the first USB board (the tcp boards of QDX_BOARDS follow the USB boards)");
    puts("    -s   FIP node to start [default=0]");
    puts("         0: station0");
    puts("         1: station1");
    puts("    -m   FIP board access type [default=0]");
    puts("         0: conventional access (through the 8-bit UCOM port of the FullFIP component)");
    puts("         1: free access (direct access to the RAM memory of the FullFIP component)");
    puts("    -e   Number of connection/disconnection loops before continuing the main test [default=0]");
    puts("         Note: This will improve the measurement of the FIP network start-up time.");
    puts("    -p   QNX clock period in microseconds (no change if set to 0) [default=0]");
    puts("         Note: This parameter is significant for QNX systems only.");
    puts("    -l   list the FIP boards present on the host machine");
    puts("    -h   show this help and exit");
    puts("    -v,  show version and exit");
    puts("");
    puts("Examples: ");
    printf("    %s -i 1 -s 0\n", app_name);
    printf("    %s -i 2 -m 1\n", app_name);
    printf("    %s -t 2 -i 0 -s 1\n", app_name);
    puts("");
}

// A value that must be a whole decimal number within the range of an int:
// text around or instead of the number would otherwise run the tool on
// another board or station than the one asked for.
bool readValue(const char* text, int* setting)
{
    char* end = nullptr;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    *setting = static_cast<int>(value);
    return true;
}

// Why a value is refused, said before the usage text.
void refuse(int option, const char* value, const char* why)
{
    printf("%s: invalid value '%s' for -%c: %s\n", app_name, value, option, why);
}

// Reads one option's value into its setting; false, after saying why, when
// the value is refused.
bool readSetting(int option, const char* text, Settings* s)
{
    switch (option) {
    case 't':
        // Only the two board roads: any other type would reach the library
        // and end in "Cannot open driver." instead of the allowed values.
        if (!readValue(text, &s->device_type) || (s->device_type != PCI_PCIE_TYPE && s->device_type != USB_TYPE))
            return refuse(option, text, "the device type is 1 (PCI/PCIe) or 2 (USB)"), false;
        return true;
    case 'i':
        // The index as the board list numbers the boards of the type, from 0;
        // the library takes 8 bits, and a larger index would open another board.
        if (!readValue(text, &s->device_index) || s->device_index < 0 || s->device_index > UINT8_MAX)
            return refuse(option, text, "the device index is 0 to 255, as the board list (-l) shows it"), false;
        return true;
    case 's':
        if (!readValue(text, &s->station) || (s->station != 0 && s->station != 1))
            return refuse(option, text, "the station is 0 or 1"), false;
        return true;
    case 'm':
        if (!readValue(text, &s->access_mode) || (s->access_mode != 0 && s->access_mode != 1))
            return refuse(option, text, "the access mode is 0 or 1"), false;
        return true;
    case 'e':
        // The loop count is 16 bits: more would wrap to fewer loops.
        if (!readValue(text, &s->loops) || s->loops < 0 || s->loops > UINT16_MAX)
            return refuse(option, text, "the number of loops is 0 to 65535"), false;
        return true;
    case 'p':
        if (!readValue(text, &s->qnx_period) || s->qnx_period < 0)
            return refuse(option, text, "the period is 0 or more microseconds"), false;
        return true;
    default:
        return false;
    }
}

// Exit statuses: the run (or what an option asked) went through, something
// failed on the way, or the command line was refused, as the other tools.
enum { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// 0: go on with the run; else the process's exit status plus one.
int readOptions(int argc, char** argv, Settings* s)
{
    int option;
    while ((option = getopt(argc, argv, "t:i:s:m:e:p:lhv")) != -1) {
        switch (option) {
        case 'l': return 1 + (show_devices() ? kExitOk : kExitFailed);
        case 'h': help(); return 1 + kExitOk;
        case 'v': printf("%s %s\n", app_name, "1.0.0"); return 1 + kExitOk;
        default:
            if (!readSetting(option, optarg, s)) {
                help();
                return 1 + kExitUsage;
            }
            break;
        }
    }
    // Words that are no option would be dropped without a word.
    if (optind < argc) {
        printf("%s: unexpected argument '%s'\n", app_name, argv[optind]);
        help();
        return 1 + kExitUsage;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A write past the process's file-size limit then fails (EFBIG) and is
    // reported like any failed write, instead of the signal ending the program.
    signal(SIGXFSZ, SIG_IGN);
    const char* slash = strrchr(argv[0], '/');
    app_name = slash != nullptr ? slash + 1 : argv[0];
    FIP_DEVICECONF conf;
    memset(&conf, 0, sizeof conf);
    Settings s;
    if (const int stop = readOptions(argc, argv, &s))
        return stop - 1;

    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handle_signal;
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);

    const QDX_ERROR_CODE rc = buskern_get_deviceconf(s.device_type, static_cast<uint8_t>(s.device_index), &conf);
    if (rc != 0) {
        _print(TAG_APP, LEVEL_ERROR, "%s\n", buskern_get_error_str(rc));
        return kExitFailed;
    }
    // The station files exist for the speed codes 0 to 3 only.
    if (conf.fip_speed > SPEED_5M) {
        _print(TAG_APP, LEVEL_ERROR, "unknown fip device bitrate\n");
        return kExitFailed;
    }
    _print(TAG_APP, LEVEL_INFO, "board selected:\n");
    print_device_info(&conf);
    // A run whose station could not be opened, started or stopped, or whose
    // report could not be written, failed: a script must be able to tell, as
    // a reader of the report and of the summary can.
    return station_process(conf, static_cast<uint8_t>(s.station), static_cast<uint8_t>(s.access_mode),
                           static_cast<uint16_t>(s.loops), s.qnx_period)
               ? kExitOk
               : kExitFailed;
}
