// The run of buskern_perf: one station of the test network on one board,
// the optional connection/disconnection pre-test, the test cycle of the
// end-of-cycle and event callbacks, and the statistics of the run.
#ifndef TOOLS_BUSKERN_PERF_STA_H
#define TOOLS_BUSKERN_PERF_STA_H

#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/time.h>

#include <atomic>

#include "BusKern.h"

namespace perf {

// Set when the run begins; cleared by Enter or SIGINT. It ends the test
// loop and the pre-test loop.
extern volatile sig_atomic_t running;
// Set by the SIGINT handler; the loops log it, since the handler may not.
extern volatile sig_atomic_t sigint_received;

// Set by the cycle when the board no longer answers (its medium status
// cannot be read): the code of that failure. It ends the test loop, and the
// cycle does nothing more, so that a board that is gone is reported once
// instead of failing every call of every cycle.
extern std::atomic<QDX_ERROR_CODE> board_lost;

// Logs the SIGINT notice once, after the handler has run.
void report_signal();

// The whole run; true when the station opened, ran and closed without an
// error and its report was written. `qnx_period` has no use on this system.
bool station_process(FIP_DEVICECONF conf, uint8_t station, uint8_t access_mode, uint16_t loops, int qnx_period);
// Open, load, start, stop and close the board `loops` times.
void co_disco(uint8_t device_type, uint8_t device_index, uint8_t station, uint16_t loops, uint8_t access_mode,
              const char* file);
// The callbacks of the test cycle; `user_data` points at the station byte.
void synchro_processing(buskern_device_handle handle, void* user_data);
void event_processing(buskern_device_handle handle, void* user_data);

// The station file of a station (0, anything else 1) and a speed code (0 to
// 3): "../xml/..." beside the program's own folder when it is there, else
// the same path from the working folder.
const char* station_file(uint8_t station, uint8_t speed);

// ---------------------------------------------------------------------------
// Statistics: every measure in microseconds.
// ---------------------------------------------------------------------------

enum { TEST_VARIABLES = 125, MESSAGE_SIZES = 256 };

struct Measure {
    uint64_t count, sum, min, max;
};

template <int N>
struct MeasureTable {
    uint64_t count[N], errors[N], sum[N], min[N], max[N];
};

struct Stats {
    Measure init, start, events;
    MeasureTable<TEST_VARIABLES> var_write, var_read;
    MeasureTable<MESSAGE_SIZES> msg_write, msg_read;
    uint64_t eoc_calls;
};
static_assert(sizeof(Stats) == 3823 * sizeof(uint64_t), "the statistics store is 3823 counters");

// Written by the callbacks only while the network runs; read once it stopped.
extern Stats stats;

void clear_stats();
// Adds the sample from start to end to one measure.
void update_stats(const struct timeval* start, const struct timeval* end, uint64_t* count, uint64_t* sum,
                  uint64_t* min, uint64_t* max);
void update_stats(const struct timeval* start, const struct timeval* end, Measure* measure);
template <int N>
void update_stats(const struct timeval* start, const struct timeval* end, MeasureTable<N>* table, int row)
{
    update_stats(start, end, &table->count[row], &table->sum[row], &table->min[row], &table->max[row]);
}
// Keeps the extremes; `count` already holds the new sample, so the first
// sample sets the minimum whatever its value (0 included).
void update_min_max(uint64_t value, uint64_t count, uint64_t* min, uint64_t* max);
// The report, to `out` or to standard output when there is none. A run that
// failed (`failure`: its first failure, as "step: why") says so under the
// head lines; the report of a run that passed has no such line.
void print_stats(FILE* out, const FIP_DEVICECONF* conf, uint8_t station, uint8_t access_mode,
                 const char* failure = nullptr);
// The error counts of the four tables, logged with `tag`, and, for a run
// that failed, its first failure.
void print_error_summary(int tag, const char* failure = nullptr);

} // namespace perf

#endif
