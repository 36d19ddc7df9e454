// The run of buskern_perf and its pre-test (see sta.h).
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "common.h"
#include "SampleStationFile.h"
#include "sta.h"

namespace perf {

volatile sig_atomic_t running = 0;
volatile sig_atomic_t sigint_received = 0;

namespace {

const unsigned kLoopPauseUs = 300000;

int tagOf(uint8_t station)
{
    return station == 0 ? TAG_STA0 : TAG_STA1;
}

void logError(int tag, QDX_ERROR_CODE rc)
{
    if (rc != 0)
        _print(tag, LEVEL_ERROR, "%s\n", buskern_get_error_str(rc));
}

void logClockResolution(int tag)
{
    struct timespec resolution;
    if (clock_getres(CLOCK_REALTIME, &resolution) != 0)
        _print(tag, LEVEL_WARN, "impossible to get the resolution of the clock.\n");
    else
        _print(tag, LEVEL_INFO, "[system]: clock resolution=%ld us\n", resolution.tv_nsec / 1000);
}

// The first failure of a run, as "step: why". The report and the error
// summary carry it: a run that failed must not read as one that passed with
// no errors, whatever its tables of zeros say.
class FirstFailure {
public:
    void note(const char* step, const char* why)
    {
        if (text_.empty())
            text_ = std::string(step) + ": " + why;
    }
    void note(const char* step, QDX_ERROR_CODE rc)
    {
        if (rc != 0)
            note(step, buskern_get_error_str(rc));
    }
    // Empty when nothing failed.
    const char* text() const { return text_.empty() ? nullptr : text_.c_str(); }

private:
    std::string text_;
};

const char kInitStep[] = "buskern_init_network()";
const char kStartStep[] = "buskern_start_network()";

// init_network, then start_network, each timed when it succeeds; `step`, when
// given, names the call that failed.
QDX_ERROR_CODE loadAndStart(buskern_device_handle handle, const char* file, const FIP_CALLBACKS* callbacks,
                            int tag, bool log, const char** step = nullptr)
{
    struct timeval t1, t2;
    if (log)
        _print(tag, LEVEL_INFO, "[fip] init network\n");
    _gettime(&t1);
    QDX_ERROR_CODE rc = sample_load_station_file(handle, file, callbacks);
    if (rc != 0) {
        if (step != nullptr)
            *step = kInitStep;
        return rc;
    }
    _gettime(&t2);
    update_stats(&t1, &t2, &stats.init);
    if (log)
        _print(tag, LEVEL_INFO, "[fip] start network\n");
    _gettime(&t1);
    rc = buskern_start_network(handle);
    if (rc != 0) {
        if (step != nullptr)
            *step = kStartStep;
        return rc;
    }
    _gettime(&t2);
    update_stats(&t1, &t2, &stats.start);
    return 0;
}

// Whether a byte was read from standard input, without waiting. Standard
// input is polled rather than switched to non-blocking mode: on a terminal it
// shares its file with standard output, whose writes would then fail when
// the terminal is slow to take them.
bool keyPressed()
{
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    char byte;
    return poll(&in, 1, 0) == 1 && (in.revents & POLLIN) != 0 && read(STDIN_FILENO, &byte, 1) == 1;
}

// The test loop: until Enter or SIGINT. A USB board has no interrupt
// thread, so its cycle runs here, once per pass.
void testLoop(const FIP_DEVICECONF& conf, buskern_device_handle handle, uint8_t* station)
{
    _print(tagOf(*station), LEVEL_INFO, "app started. press enter to close...\n");
    while (running && board_lost == 0) {
        if (keyPressed())
            running = 0;
        if (static_cast<uint8_t>(conf.device_type) == USB_TYPE) {
            synchro_processing(handle, station);
            event_processing(handle, station);
        }
        _usleep(kLoopPauseUs);
    }
    report_signal();
}

// The report file; printed on the terminal when it cannot be created. A
// report that is created but not written whole (a full disk, a file-size
// limit) is a failure of the run: a report cut short must not read as saved.
void writeReport(const FIP_DEVICECONF& conf, uint8_t station, uint8_t access_mode, int tag, FirstFailure* failure)
{
    _print(tag, LEVEL_INFO, "report is building ...\n");
    char name[64];
    snprintf(name, sizeof name, "./report_t%d_idx%d.txt", static_cast<uint8_t>(conf.device_type), conf.device_index);
    FILE* file = fopen(name, "w");
    errno = 0;
    print_stats(file, &conf, station, access_mode, failure->text());
    if (file == nullptr)
        return;
    const bool written = fflush(file) == 0 && ferror(file) == 0;
    int error = errno;
    if (fclose(file) == 0 && written) {
        _print(tag, LEVEL_INFO, "report is saved to: %s\n", name);
        return;
    }
    if (error == 0)
        error = errno != 0 ? errno : EIO;
    _print(tag, LEVEL_ERROR, "report could not be written to %s: %s\n", name, strerror(error));
    failure->note(name, strerror(error));
}

// Opens the session and readies it for the test: a PCI/PCIe board takes the
// access mode asked for, any other board the conventional one only. The
// handle (none when the open failed), which the caller closes in every case;
// `ready` false when the session cannot run the test.
buskern_device_handle openForTest(const FIP_DEVICECONF& conf, uint8_t access_mode, int tag, FirstFailure* failure,
                                  bool* ready)
{
    const uint8_t type = static_cast<uint8_t>(conf.device_type);
    QDX_ERROR_CODE rc = 0;
    buskern_device_handle handle = buskern_device_open(type, conf.device_index, &rc);
    *ready = handle != nullptr;
    if (!*ready) {
        logError(tag, rc);
        failure->note("buskern_device_open()", rc);
    } else if (type == PCI_PCIE_TYPE) {
        rc = buskern_set_access_mode(handle, access_mode);
        *ready = rc == 0;
        logError(tag, rc);
        failure->note("buskern_set_access_mode()", rc);
    } else if (access_mode == 1) {
        _print(tag, LEVEL_ERROR, "[main-test]: velamo doesn't support free access mode.\n");
        failure->note("[main-test]", "velamo doesn't support free access mode.");
        *ready = false;
    }
    return handle;
}

// Loads and starts the station, runs the test loop, then stops the network.
void runTest(const FIP_DEVICECONF& conf, buskern_device_handle handle, const char* file, uint8_t* station_byte,
             FirstFailure* failure)
{
    const int tag = *station_byte;
    const uint8_t type = static_cast<uint8_t>(conf.device_type);
    _print(tag, LEVEL_INFO, "[main-test]: start-up\n");
    _print(tag, LEVEL_INFO, "configuration path loaded: %s\n", file);
    FIP_CALLBACKS callbacks;
    memset(&callbacks, 0, sizeof callbacks);
    const FIP_CALLBACKS* block = nullptr;
    if (type == PCI_PCIE_TYPE) {
        callbacks.cb_eoc = synchro_processing;
        callbacks.cb_event = event_processing;
        callbacks.user_data = station_byte;
        block = &callbacks;
    }
    const char* step = nullptr;
    QDX_ERROR_CODE rc = loadAndStart(handle, file, block, tag, true, &step);
    if (rc == 0) {
        _print(tag, LEVEL_INFO, "[fip] start ba\n");
        step = "buskern_start_ba()";
        rc = buskern_start_ba(handle, 1);
        if (rc == 0) {
            testLoop(conf, handle, station_byte);
            step = "buskern_stop_ba()";
            rc = buskern_stop_ba(handle);
            // A lost board ended the cycle: its code is the run's.
            if (board_lost != 0) {
                step = "test cycle (board lost)";
                rc = board_lost;
                _print(tag, LEVEL_ERROR, "board lost: the test cycle ends\n");
            }
        }
    }
    logError(tag, rc);
    failure->note(step, rc);
    const QDX_ERROR_CODE stopped = buskern_stop_network(handle);
    logError(tag, stopped);
    failure->note("buskern_stop_network()", stopped);
}

} // namespace

void report_signal()
{
    static bool reported = false;
    if (sigint_received && !reported) {
        reported = true;
        _print(TAG_APP, LEVEL_INFO, "SIGINT signal received\n");
    }
}

void co_disco(uint8_t device_type, uint8_t device_index, uint8_t station, uint16_t loops, uint8_t access_mode,
              const char* file)
{
    buskern_device_handle handle = nullptr;
    QDX_ERROR_CODE rc = 0;
    int passed = 0;
    int n = 0;
    do {
        ++n;
        _print(station, LEVEL_INFO, "[pre-test] connection/disconnection: test number (%d/%d)\n", n, loops);
        handle = buskern_device_open(device_type, device_index, &rc);
        if (handle != nullptr) {
            if (device_type == PCI_PCIE_TYPE) {
                const QDX_ERROR_CODE mode_rc = buskern_set_access_mode(handle, access_mode);
                if (mode_rc != 0)
                    _print(station, LEVEL_WARN, "[pre-test] %s\n", buskern_get_error_str(mode_rc));
            }
            rc = loadAndStart(handle, file, nullptr, station, false);
            if (rc == 0)
                rc = buskern_start_ba(handle, 1);
            if (rc == 0)
                rc = buskern_stop_ba(handle);
            if (rc == 0)
                rc = buskern_stop_network(handle);
            if (rc == 0)
                rc = buskern_device_close(handle);
            if (rc == 0) {
                handle = nullptr;
                ++passed;
            }
        }
        _usleep(50);
        report_signal();
    } while (n < loops && rc == 0 && running);
    if (rc != 0)
        _print(station, LEVEL_ERROR, "[pre-test] connection/disconnection: %s\n", buskern_get_error_str(rc));
    _print(station, LEVEL_INFO, "[pre-test] connection/disconnection: test passed (%d/%d)\n", passed, loops);
    if (handle != nullptr) {
        buskern_stop_network(handle);
        buskern_device_close(handle);
    }
}

bool station_process(FIP_DEVICECONF conf, uint8_t station, uint8_t access_mode, uint16_t loops, int /*qnx_period*/)
{
    const int tag = tagOf(station);
    logClockResolution(tag);
    clear_stats();
    running = 1;
    const char* file = station_file(station, static_cast<uint8_t>(conf.fip_speed));
    if (loops != 0)
        co_disco(static_cast<uint8_t>(conf.device_type), conf.device_index, static_cast<uint8_t>(tag), loops,
                 access_mode, file);

    FirstFailure failure;
    uint8_t station_byte = static_cast<uint8_t>(tag);
    bool ready = false;
    buskern_device_handle handle = openForTest(conf, access_mode, tag, &failure, &ready);
    if (ready)
        runTest(conf, handle, file, &station_byte, &failure);
    const QDX_ERROR_CODE closed = buskern_device_close(handle);
    logError(tag, closed);
    failure.note("buskern_device_close()", closed);
    writeReport(conf, station, access_mode, tag, &failure);
    print_error_summary(tag, failure.text());
    _print(tag, LEVEL_INFO, "app closed\n");
    return failure.text() == nullptr;
}

} // namespace perf
