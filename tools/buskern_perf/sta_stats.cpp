// Statistics of the run and its report (see sta.h).
#include <string.h>

#include "common.h"
#include "sta.h"

namespace perf {

// Only clear_stats zeroes it during the run's life; the callbacks only add to it.
Stats stats;

namespace {

// Converts the counters for the %lld conversions of the report.
long long signed64(uint64_t value)
{
    return static_cast<long long>(value);
}

// The average in integers: a floating sum would lose counts on long runs.
uint64_t average(uint64_t sum, uint64_t count)
{
    // The result is truncated: a sum of 10 over 3 samples reports 3. A measure without samples
    // reports 0.
    return count == 0 ? 0 : sum / count;
}

void printMeasure(FILE* out, const char* header, const Measure& m)
{
    // A measure without samples prints nothing, not even its header.
    if (m.count == 0)
        return;
    fputs(header, out);
    fprintf(out, "nb_record: %lld - unit: us\n", signed64(m.count));
    fputs("min,avg,max\n", out);
    fprintf(out, "%lld,%lld,%lld\n", signed64(m.min), signed64(average(m.sum, m.count)), signed64(m.max));
}

template <int N>
void printTable(FILE* out, const char* header, const MeasureTable<N>& t)
{
    fputs(header, out);
    // The record count printed is row 0's only. Every row is printed, empty ones as 0,0,0, so a
    // table always has N lines.
    fprintf(out, "nb_record[]: %lld - unit: us\n", signed64(t.count[0]));
    fputs("min,avg,max\n", out);
    for (int row = 0; row < N; ++row) {
        if (t.count[row] == 0)
            fputs("0,0,0\n", out);
        else
            fprintf(out, "%lld,%lld,%lld\n", signed64(t.min[row]), signed64(average(t.sum[row], t.count[row])),
                    signed64(t.max[row]));
    }
}

template <int N>
long long errorSum(const MeasureTable<N>& t)
{
    uint64_t sum = 0;
    for (int row = 0; row < N; ++row)
        sum += t.errors[row];
    // The total over all rows, logged by print_error_summary.
    return signed64(sum);
}

} // namespace

void clear_stats()
{
    // An all-zero min is a safe start because update_min_max takes the first sample whatever min
    // holds.
    memset(&stats, 0, sizeof stats);
}

void update_min_max(uint64_t value, uint64_t count, uint64_t* min, uint64_t* max)
{
    // A null min or max skips only the extremes; count and sum are already updated.
    if (min == nullptr || max == nullptr)
        return;
    if (*max < value)
        *max = value;
    // Example: a first sample of 7 with count 1 sets min to 7. Without the count test, the 0 left
    // by clear_stats would never be raised.
    if (count == 1 || *min > value)
        *min = value;
}

void update_stats(const struct timeval* start, const struct timeval* end, uint64_t* count, uint64_t* sum,
                  uint64_t* min, uint64_t* max)
{
    // The monotonic clock never steps back; a negative span would be a fault
    // of the caller and counts as 0 rather than as a huge duration.
    const int64_t elapsed = get_elapsed_us(end, start);
    // For example, a span of -3 us is stored as 0.
    const uint64_t e = elapsed < 0 ? 0 : static_cast<uint64_t>(elapsed);
    *count += 1;
    *sum += e;
    // count was incremented just before, so the first sample arrives here with count 1.
    update_min_max(e, *count, min, max);
}

void update_stats(const struct timeval* start, const struct timeval* end, Measure* m)
{
    update_stats(start, end, &m->count, &m->sum, &m->min, &m->max);
}

void print_stats(FILE* out, const FIP_DEVICECONF* conf, uint8_t /*station*/, uint8_t access_mode, const char* failure)
{
    if (out == nullptr)
        out = stdout;
    // The attribute-reset escape goes only to standard output, so a report file holds plain text.
    if (out == stdout)
        fputs("\033[0m", out);
    fputs("** STATISTICS REPORT\n", out);
    fprintf(out, "  - device_type: %s\n", device_type_text(conf->device_type));
    fprintf(out, "  - fip_bitrate: %s\n", fip_speed_text(conf->fip_speed));
    fprintf(out, "  - access_mode: %d\n", access_mode);
    if (failure != nullptr)
        fprintf(out, "  - test failed: %s\n", failure);
    printMeasure(out, "  - init measure: buskern_init_network()\n", stats.init);
    printMeasure(out, "  - start measure: buskern_start_network()\n", stats.start);
    printMeasure(out, "  - events measure: buskern_read_evt()\n", stats.events);
    printTable(out, "  - fip variable writing measure: buskern_write_var_by_id()\n", stats.var_write);
    printTable(out, "  - fip variable reading measure: buskern_read_var_by_id()\n", stats.var_read);
    printTable(out, "  - fip message writing measure: buskern_write_msg()\n", stats.msg_write);
    printTable(out, "  - fip message reading measure: buskern_read_msg()\n", stats.msg_read);
    fflush(out);
}

void print_error_summary(int tag, const char* failure)
{
    // Sums only the four tables; init, start and events keep no error counts.
    _print(tag, LEVEL_INFO, "errors detection:\n");
    _print(tag, LEVEL_INFO, "  + buskern_write_var_by_id: %lld error(s)\n", errorSum(stats.var_write));
    _print(tag, LEVEL_INFO, "  + buskern_read_var_by_id: %lld error(s)\n", errorSum(stats.var_read));
    _print(tag, LEVEL_INFO, "  + buskern_write_msg: %lld error(s)\n", errorSum(stats.msg_write));
    _print(tag, LEVEL_INFO, "  + buskern_read_msg: %lld error(s)\n", errorSum(stats.msg_read));
    if (failure != nullptr)
        _print(tag, LEVEL_ERROR, "  + test failed: %s\n", failure);
}

} // namespace perf
