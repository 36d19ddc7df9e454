// Console helpers of the sample programs: the board listing they all print
// at start, one board's printout, the keyboard test and the raw terminal
// mode, and the reading of their numeric arguments.
#ifndef TOOLS_SAMPLE_CONSOLE_H
#define TOOLS_SAMPLE_CONSOLE_H

#include <stdint.h>

#include "BusKern.h"

// 1: saves the terminal mode of standard input and switches canonical input
// and echo off; any other direction puts the saved mode back.
void changemode(int direction);
// 1 when input is pending on standard input (a whole line in the normal
// mode, any key in the raw mode), else 0; never waits.
int kbhit(void);
// One board's description.
void print_device_info(const FIP_DEVICECONF* device);
// The banner, the board count and every listed board. False (after the
// error line) when the listing failed; `list` has room for 20 records.
bool print_devices_on_computer(FIP_DEVICECONF* list, uint8_t* count);
// A command-line argument that must be a decimal number from 0 to 255 and
// nothing else. False, with `value` untouched, for any other text: a value
// cut to 8 bits or a word that is no number would run on another board or
// with another count than the one asked for.
bool argument_u8(const char* text, uint8_t* value);
// The same for the argument of that name: a refused one prints
// "Invalid '<name>' parameter.".
bool named_argument_u8(const char* text, const char* name, uint8_t* value);

// Exit statuses of the samples: the run went through, something failed on
// the way, or the command line was refused.
enum { SAMPLE_EXIT_OK = 0, SAMPLE_EXIT_FAILED = 1, SAMPLE_EXIT_USAGE = 2 };

#endif
