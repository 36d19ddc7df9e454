// Connection / disconnection test: opens a board, loads and starts station 0
// of the sample network, runs its bus arbiter for half a second, stops
// everything and closes the board, again and again, and counts the passes.
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "BusKern.h"
#include "SampleConsole.h"
#include "SampleStationFile.h"

namespace {

// Station 0 of the sample network, by the board's speed code.
const char* const sta_xml_name[] = {
    "sta0_worldfip_31K25.xml",
    "sta0_worldfip_1M.xml",
    "sta0_worldfip_2M5.xml",
    "sta0_worldfip_5M.xml",
};

// The folder of this program's own file, with its trailing "/"; empty when
// the system does not tell.
std::string programFolder()
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return std::string();
    const std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

// The station file: in the folder given on the command line; else in
// "../xml/" of the working folder, where the samples keep their files; from
// a working folder without one, in the "../xml/" beside this program, so
// that it runs from anywhere.
std::string stationFile(const char* folder, uint8_t speed)
{
    const std::string name = sta_xml_name[speed];
    if (folder != nullptr)
        return std::string(folder) + "/" + name;
    if (access("../xml", F_OK) == 0)
        return "../xml/" + name;
    return programFolder() + "../xml/" + name;
}

const char kStep[] = "*****************************************************";
const char kBanner[] = "/*****************************************************************************/";

// The terminal's own clear sequence (cursor home, erase the screen): no
// shell is started for it.
void clearScreen()
{
    fputs("\033[H\033[2J", stdout);
}

void sleepHalfSecond()
{
    struct timespec delay = {0, 500000000};
    while (nanosleep(&delay, &delay) != 0) {
    }
}

// One pass; each step runs only when the one before it succeeded. The
// handle is forgotten once the session is closed.
QDX_ERROR_CODE onePass(uint8_t device_type, uint8_t device_index, const char* file, buskern_device_handle* handle)
{
    QDX_ERROR_CODE rc = 0;
    printf("%s buskern_device_open\n", kStep);
    *handle = buskern_device_open(device_type, device_index, &rc);
    if (*handle == nullptr)
        return rc;
    printf("%s buskern_init_network\n", kStep);
    if ((rc = sample_load_station_file(*handle, file, nullptr)) != 0)
        return rc;
    printf("%s buskern_start_network\n", kStep);
    if ((rc = buskern_start_network(*handle)) != 0)
        return rc;
    printf("%s buskern_start_ba\n", kStep);
    if ((rc = buskern_start_ba(*handle, 1)) != 0)
        return rc;
    sleepHalfSecond();
    printf("%s buskern_stop_ba\n", kStep);
    if ((rc = buskern_stop_ba(*handle)) != 0)
        return rc;
    printf("%s buskern_stop_network\n", kStep);
    if ((rc = buskern_stop_network(*handle)) != 0)
        return rc;
    printf("%s buskern_device_close\n", kStep);
    if ((rc = buskern_device_close(*handle)) != 0)
        return rc;
    *handle = nullptr;
    return 0;
}

// The loop; true when at least one pass ran and no step failed (Enter may
// end it early). A run ended before its first pass tested nothing: standard
// input at its end (a service, a pipe, /dev/null) reads as a key at once,
// and a script must not take that for a board that connects.
bool co_deco(uint8_t device_type, uint8_t device_index, uint16_t loops, const char* file)
{
    puts(kBanner);
    puts("/*                    CONNECTION / DECONNECTION TEST                         */");
    puts(kBanner);
    buskern_device_handle handle = nullptr;
    QDX_ERROR_CODE rc = 0;
    int passed = 0;
    for (int n = 1; !kbhit(); ++n) {
        clearScreen();
        printf("FIP CONNECTION / DISCONNECTION\n  -> %d / %d : In Progress...\n", n, loops);
        fflush(stdout);
        rc = onePass(device_type, device_index, file, &handle);
        if (rc == 0)
            ++passed;
        if (n >= loops || rc != 0)
            break;
    }
    if (rc == 0)
        clearScreen();
    printf("FIP CONNECTION / DISCONNECTION\n  -> Test Passed: %d / %d\n", passed, loops);
    if (rc != 0)
        printf("  -> %s\n", buskern_get_error_str(rc));
    if (handle != nullptr) {
        buskern_stop_network(handle);
        buskern_device_close(handle);
    }
    return rc == 0 && passed > 0;
}

void usage()
{
    puts("This application must have this form: test_buskern_co_deco.exe 'device_type' 'device_index' "
         "'loop_number' ");
    puts("'device_type': 1: PCI_PCIE_TYPE - 2: USB_TYPE");
    puts("'device_index': 0 to 255");
    puts("'loop_number': 1 to 255");
    puts("'xml_folder' (optional): the folder of the sta0_worldfip_*.xml files (default: ../xml/ of the "
         "working folder, or of the program's folder when the working folder has none)");
}

// The command line, read before any board is touched.
bool readArguments(int argc, char** argv, uint8_t* device_type, uint8_t* device_index, uint8_t* loops)
{
    if (argc != 4 && argc != 5)
        return false;
    if (!named_argument_u8(argv[1], "device_type", device_type) ||
        !named_argument_u8(argv[2], "device_index", device_index) || !named_argument_u8(argv[3], "loop_number", loops))
        return false;
    if (*device_type > 2) {
        puts("Invalid 'device_type' parameter.");
        return false;
    }
    if (*loops == 0) {
        puts("Invalid 'loop_number' parameter.");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // A write past the process's file-size limit then fails (EFBIG) and is
    // reported like any failed write, instead of the signal ending the program.
    signal(SIGXFSZ, SIG_IGN);
    uint8_t device_type = 0, device_index = 0, loops = 0;
    if (!readArguments(argc, argv, &device_type, &device_index, &loops)) {
        usage();
        return SAMPLE_EXIT_USAGE;
    }
    FIP_DEVICECONF list[20] = {};
    uint8_t count = 0;
    if (!print_devices_on_computer(list, &count))
        return SAMPLE_EXIT_FAILED;
    bool found = false;
    uint8_t speed = 0;
    for (uint8_t i = 0; i < count; ++i)
        if (list[i].device_type == device_type && list[i].device_index == device_index) {
            found = true;
            speed = static_cast<uint8_t>(list[i].fip_speed & 0xFF);
        }
    if (!found) {
        printf("No device was found with device_type (%d) and device_index (%d).\n", device_type, device_index);
        return SAMPLE_EXIT_FAILED;
    }
    if (speed > 3) {
        printf("Unknown device_speed (%d) for device_type (%d) and device_index (%d).\n", speed, device_type,
               device_index);
        return SAMPLE_EXIT_FAILED;
    }
    const std::string file = stationFile(argc > 4 ? argv[4] : nullptr, speed);
    return co_deco(device_type, device_index, loops, file.c_str()) ? SAMPLE_EXIT_OK : SAMPLE_EXIT_FAILED;
}
