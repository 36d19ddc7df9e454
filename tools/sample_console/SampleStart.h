// Start-up shared by the two-station samples: their four numeric arguments,
// the board that must match them, and where their station files are found.
#ifndef TOOLS_SAMPLE_START_H
#define TOOLS_SAMPLE_START_H

#include <stdint.h>

#include <string>

#include "BusKern.h"

struct SampleArguments {
    uint8_t device_type;
    uint8_t device_index;
    uint8_t station_number;
    uint8_t station_speed;
};

// Reads argv[1..4] and checks them in order (each a number from 0 to 255;
// device type up to 2, station number up to 1, station speed up to 3).
// False after printing the line of the first value refused.
bool sample_read_arguments(char** argv, SampleArguments* arguments);

// True when a listed board has the arguments' type and index, is not in use
// (nor unread), and has a speed code that fits the station speed (equal, or
// code 2 for a 5 Mbit/s station). Otherwise prints why not and returns false.
bool sample_board_matches(const FIP_DEVICECONF* list, uint8_t count, const SampleArguments& arguments);

// The argument lines of the usage text that every two-station sample
// prints after its first line.
void sample_usage_arguments(void);

// The command line of a two-station sample, read before any board is
// touched: exactly `needed` words (program name included), else the first
// usage line `usage`, the argument lines and `more_usage` (a last line, or
// null); then the four numbers read and checked, a refused one followed by
// the usage as well. False, with the exit status in `status`, when the
// sample must end there.
bool sample_read_command_line(int argc, char** argv, int needed, const char* usage, const char* more_usage,
                              SampleArguments* arguments, int* status);

// The board listing, then the arguments matched to a listed board. False,
// after the line that says why and with the exit status in `status`, when
// the sample must end there.
bool sample_find_board(const SampleArguments& arguments, int* status);

// A station file named relative to the working directory ("../xml/...").
// The samples are installed beside that folder, so the name is tried first
// against the program's own folder; when no file is there the name is used
// as it stands.
std::string sample_station_path(const char* relative);

#endif
