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
// A command-line argument: its first 10 characters read as a decimal
// number (its leading digits, 0 when there are none), kept in 8 bits.
uint8_t argument_u8(const char* text);

#endif
