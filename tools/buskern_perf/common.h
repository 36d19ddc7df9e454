// The console face of buskern_perf: the coloured, time-stamped log line that
// every message goes through, the board and medium printouts, and the time
// helpers of the measures.
#ifndef TOOLS_BUSKERN_PERF_COMMON_H
#define TOOLS_BUSKERN_PERF_COMMON_H

#include <stdint.h>
#include <sys/time.h>

#include "BusKern.h"

namespace perf {

// Log tags: the station that speaks, or the application itself.
enum { TAG_STA0 = 0, TAG_STA1 = 1, TAG_APP = 2 };
// Log levels.
enum { LEVEL_INFO = 0, LEVEL_WARN = 1, LEVEL_ERROR = 2, LEVEL_EVENT = 3 };

// One log line: date, tag and level, then the message, which carries its own
// line end. Returns the characters written for the message. A line is
// written whole, even when two threads log at once.
int _print(int tag, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The local time of now, "MM-DD hh:mm:ss.uuuuuu", in a buffer of the calling
// thread that its next call overwrites.
const char* get_date();

// The words of the board printout for a board type, speed code, impedance.
const char* device_type_text(int32_t type);
const char* fip_speed_text(uint32_t speed);
const char* fip_impedance_text(uint32_t impedance);

void print_device_info(const FIP_DEVICECONF* device);
// The board list of option -l; false when the listing failed.
bool show_devices();
void print_medium(const FIP_MEDIUM* medium);
// Name of a bus arbiter status word ("UNKNOWN" for any other).
const char* ba_status_text(uint16_t status);

// Times of the measures come from the monotonic clock: a step of the wall
// clock during a run cannot distort them.
void _gettime(struct timeval* time);
// Microseconds from start to end.
int64_t get_elapsed_us(const struct timeval* end, const struct timeval* start);
void _usleep(unsigned microseconds);

} // namespace perf

#endif
