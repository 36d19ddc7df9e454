// Start-up shared by the two-station samples (see SampleStart.h).
#include "SampleStart.h"

#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include "SampleConsole.h"

namespace {

// Prints the first usage line, then the shared argument lines, then the optional last line. A null
// last line is left out, so usages with and without one share this.
void printUsage(const char* usage, const char* more_usage)
{
    puts(usage);
    sample_usage_arguments();
    if (more_usage != nullptr)
        puts(more_usage);
}

} // namespace

bool sample_read_arguments(char** argv, SampleArguments* arguments)
{
    // The first refusal stops the chain, so later words are not read. The caller must already have
    // checked that argv holds these four words.
    if (!named_argument_u8(argv[1], "device_type", &arguments->device_type) ||
        !named_argument_u8(argv[2], "device_index", &arguments->device_index) ||
        !named_argument_u8(argv[3], "station_number", &arguments->station_number) ||
        !named_argument_u8(argv[4], "station_speed", &arguments->station_speed))
        return false;
    // The ranges are checked only after all four words read as numbers; device type 0 passes this
    // test.
    if (arguments->device_type > 2) {
        puts("Invalid 'device_type' parameter.");
        return false;
    }
    if (arguments->station_number > 1) {
        puts("Invalid 'station_number' parameter.");
        return false;
    }
    if (arguments->station_speed > 3) {
        puts("Invalid 'station_speed' parameter.");
        return false;
    }
    return true;
}

bool sample_board_matches(const FIP_DEVICECONF* list, uint8_t count, const SampleArguments& arguments)
{
    bool found = false;
    // Every listed board with the same type and index is checked, not only the first. One in use
    // or with the wrong speed fails the whole match even when another one fits.
    for (uint8_t i = 0; i < count; ++i) {
        if (list[i].device_type != arguments.device_type || list[i].device_index != arguments.device_index)
            continue;
        // A board that another program holds, or that could not be read, has
        // no speed to compare: saying so names the real cause.
        if (list[i].device_is_used != 0) {
            printf("The device with device_type (%d) and device_index (%d) is in use or could not be read.\n",
                   arguments.device_type, arguments.device_index);
            return false;
        }
        // Code 2 is a board of the fast family, which also runs at 5 Mbit/s.
        const uint32_t code = list[i].fip_speed;
        // Worked example: station speed 3 passes on a code-3 or a code-2 board, while station
        // speed 2 passes only on code 2. A code-3 board refuses station speed 2.
        if (code != arguments.station_speed && !(code == 2 && arguments.station_speed == 3)) {
            puts("Station speed must match with device speed.");
            return false;
        }
        found = true;
    }
    if (!found)
        printf("No device was found with device_type (%d) and device_index (%d).\n", arguments.device_type,
               arguments.device_index);
    return found;
}

void sample_usage_arguments(void)
{
    puts("'device_type': 1: PCI_PCIE_TYPE - 2: USB_TYPE");
    puts("'device_index': 0 to 255");
    puts("'station_number': 0: Station 0 - 1: Station 1");
    puts("'station_speed': 0: 31.25 Kbps - 1: 1 Mbps - 2: 2.5 Mbps - 3: 5Mbps");
}

bool sample_read_command_line(int argc, char** argv, int needed, const char* usage, const char* more_usage,
                              SampleArguments* arguments, int* status)
{
    *status = SAMPLE_EXIT_USAGE;
    // The status already holds the usage code, so both refusals return it; it becomes the success
    // code only after both checks pass.
    if (argc != needed) {
        printUsage(usage, more_usage);
        return false;
    }
    if (!sample_read_arguments(argv, arguments)) {
        printUsage(usage, more_usage);
        return false;
    }
    *status = SAMPLE_EXIT_OK;
    return true;
}

bool sample_find_board(const SampleArguments& arguments, int* status)
{
    FIP_DEVICECONF list[20] = {};
    uint8_t count = 0;
    *status = SAMPLE_EXIT_FAILED;
    // The short circuit skips the matching when the listing failed; either way the caller sees the
    // failure status set above.
    if (!print_devices_on_computer(list, &count) || !sample_board_matches(list, count, arguments))
        return false;
    *status = SAMPLE_EXIT_OK;
    return true;
}

std::string sample_station_path(const char* relative)
{
    char self[PATH_MAX];
    // readlink does not end the text with a null byte, so the string is built from the returned
    // length; one byte of the buffer is kept back.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string folder(self, static_cast<size_t>(n));
        // Keeps the folder with its trailing slash. With no slash at all, npos plus one wraps to 0
        // and the folder becomes empty, so the name is tried as given.
        folder.erase(folder.rfind('/') + 1);
        const std::string beside = folder + relative;
        if (access(beside.c_str(), R_OK) == 0)
            return beside;
    }
    // Also reached when the link cannot be read, so the name comes back relative to the working
    // directory.
    return relative;
}
