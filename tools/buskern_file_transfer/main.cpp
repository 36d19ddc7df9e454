// buskern_file_transfer: station 0 sends one file to station 1 over the
// message connection 0x8426 -> 0x8427; station 1 receives files into a
// folder. Either station ends on a key.
//
//   buskern_file_transfer device_type device_index station_number station_speed path
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "BusKern.h"
#include "SampleConsole.h"
#include "SampleEvents.h"
#include "SampleStart.h"
#include "SampleStationFile.h"

uint16_t event_parameter = 0;

namespace {

// Set by any failure of the run: a step refused, a transfer that ended badly.
bool run_failed = false;

// Set when the sender's event loop ended because standard input has nothing
// more to give (a file or a pipe at its end): its abort is then no user's.
bool input_ended = false;
constexpr QDX_ERROR_CODE kTransferAborted = 0x30008010;  // "Transfer aborted by user."

// The station files, by station speed + 4 x station number.
const char* const sta_xml_path[] = {
    "../xml/sta0_file_transfer_31K25.xml", "../xml/sta0_file_transfer_1M.xml",
    "../xml/sta0_file_transfer_2M5.xml",   "../xml/sta0_file_transfer_5M.xml",
    "../xml/sta1_file_transfer_31K25.xml", "../xml/sta1_file_transfer_1M.xml",
    "../xml/sta1_file_transfer_2M5.xml",   "../xml/sta1_file_transfer_5M.xml",
};

const char kBanner[] = "/*****************************************************************************/";
constexpr QDX_ERROR_CODE kEmptyEventQueue = 0x60000004;

void sleepMs(long ms)
{
    struct timespec delay = {0, ms * 1000000L};
    while (nanosleep(&delay, &delay) != 0) {
    }
}

// Reads a received message, which also stores a file chunk or ends a
// reception. Its result.
QDX_ERROR_CODE readMessage(buskern_device_handle handle)
{
    FIP_MSG msg;
    memset(&msg, 0, sizeof msg);
    const QDX_ERROR_CODE rc = buskern_read_msg(handle, &msg);
    if (rc != 0)
        printf("ERROR - %s\n", buskern_get_error_str(rc));
    return rc;
}

// The failure of the last event read while event reads keep failing: a lost
// link fails every read the same way, hundreds of times a second, and is
// said once. 0 once a read succeeds again.
QDX_ERROR_CODE failing_event_read = 0;

// True when the event read's failure was said already in this run of failures.
bool sayOnce(QDX_ERROR_CODE read)
{
    const bool said = read != 0 && read == failing_event_read;
    failing_event_read = read == kEmptyEventQueue ? 0 : read;
    return said;
}

// At most one event per call; a message sent or received shows as one bar.
void event_processing(buskern_device_handle handle)
{
    uint16_t code = 0;
    QDX_ERROR_CODE rc = buskern_read_evt(handle, &code, &event_parameter);
    if (sayOnce(rc))
        return;
    if (rc == 0) {
        if (code == EVT_SEND_MSG) {
            printf("|");
        } else if (code == EVT_RECEIVE_MSG) {
            printf("|");
            rc = readMessage(handle);
        } else {
            print_event_text(code, event_parameter);
        }
    }
    if (rc != 0 && rc != kEmptyEventQueue)
        printf("ERROR - %s\n", buskern_get_error_str(rc));
    fflush(stdout);
}

void file_completion(buskern_device_handle, uint8_t direction, uint16_t destination_identifier,
                     uint8_t destination_segment, uint16_t source_identifier, uint8_t source_segment,
                     QDX_ERROR_CODE report, double duration, char* path, void*)
{
    printf(direction == FILE_TRANSFER_EMISSION
               ? "\n[CALLBACK - FILE EMISSION END] From path: %s - Transfer duration %f s - Msg Vector: Src[ID: "
                 "0x%04x, Segment: %d] Dst[ID: 0x%04x, Segment: %d] - "
               : "\n[CALLBACK - FILE RECEPTION END] To path: %s - Transfer duration %f s - Msg Vector: Src[ID: "
                 "0x%04x, Segment: %d] Dst[ID: 0x%04x, Segment: %d] - ",
           path, duration, source_identifier, source_segment, destination_identifier, destination_segment);
    printf("Report: %s\n", report == kTransferAborted && input_ended ? "Transfer aborted: standard input ended."
                                                                     : buskern_get_error_str(report));
    fflush(stdout);
    if (report != 0)
        run_failed = true;
}

// Events until a key is pending.
void eventLoop(buskern_device_handle handle)
{
    while (!kbhit()) {
        event_processing(handle);
        sleepMs(2);
    }
}

// Takes the pending key away, and only that one. False when standard input
// has ended instead: its end shows as pending input too, and reads nothing.
bool consumeKey()
{
    char key = 0;
    return read(STDIN_FILENO, &key, 1) != 0;
}

QDX_ERROR_CODE sender(buskern_device_handle handle, const char* file, const char* path, FIP_CALLBACKS* callbacks)
{
    QDX_ERROR_CODE rc = 0;
    if ((rc = sample_load_station_file(handle, file, callbacks)) != 0 ||
        (rc = buskern_start_network(handle)) != 0 || (rc = buskern_start_ba(handle, 1)) != 0)
        return rc;
    const uint8_t zeros[126] = {};
    buskern_write_var_by_id(handle, 0x8426, zeros);
    changemode(1);
    puts("Press a key to start file transfer ...");
    fflush(stdout);
    while (!kbhit())
        sleepMs(2);
    consumeKey();
    rc = buskern_send_file(handle, 0, 0x8427, 0, 0x8426, 0, path);
    if (rc == 0) {
        eventLoop(handle);
        // A key pressed before the end report stops the emission: it is
        // aborted, and its end report (aborted by user, or by the end of
        // standard input) fails the run.
        input_ended = !consumeKey();
        buskern_abort_file_emission(handle);
        rc = buskern_stop_ba(handle);
    }
    changemode(0);
    return rc;
}

// The highest priority of the thread's own scheduling policy (none above
// the default under time sharing).
void raisePriority()
{
    int policy = 0;
    struct sched_param param;
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0)
        return;
    param.sched_priority = sched_get_priority_max(policy);
    pthread_setschedparam(pthread_self(), policy, &param);
}

QDX_ERROR_CODE receiver(buskern_device_handle handle, const char* file, const char* path, FIP_CALLBACKS* callbacks)
{
    QDX_ERROR_CODE rc = 0;
    if ((rc = sample_load_station_file(handle, file, callbacks)) != 0 ||
        (rc = buskern_set_file_reception_dir_path(handle, path)) != 0 ||
        (rc = buskern_start_network(handle)) != 0 || (rc = buskern_start_ba(handle, 1)) != 0)
        return rc;
    const uint8_t zeros[126] = {};
    buskern_write_var_by_id(handle, 0x8427, zeros);
    changemode(1);
    raisePriority();
    eventLoop(handle);
    changemode(0);
    return buskern_stop_ba(handle);
}

void printStationError(int station, QDX_ERROR_CODE rc)
{
    if (rc == 0)
        return;
    printf("STATION %d - %s\n", station, buskern_get_error_str(rc));
    run_failed = true;
}

void station_process(int station, uint8_t device_type, uint8_t device_index, const char* file, const char* path)
{
    puts(kBanner);
    printf("/*                          STATION %d TEST                                   */\n", station);
    puts(kBanner);
    FIP_CALLBACKS callbacks = {};
    callbacks.cb_file_completion = file_completion;
    QDX_ERROR_CODE rc = 0;
    buskern_device_handle handle = buskern_device_open(device_type, device_index, &rc);
    if (handle == nullptr) {
        printStationError(station, rc);
    } else {
        rc = station == 0 ? sender(handle, file, path, &callbacks) : receiver(handle, file, path, &callbacks);
        printStationError(station, rc);
        printStationError(station, buskern_stop_network(handle));
    }
    printStationError(station, buskern_device_close(handle));
    fflush(stdout);
}

void station0_process(uint8_t device_type, uint8_t device_index, const char* file, const char* path)
{
    station_process(0, device_type, device_index, file, path);
}

void station1_process(uint8_t device_type, uint8_t device_index, const char* file, const char* path)
{
    station_process(1, device_type, device_index, file, path);
}

// The usage text: its first line, then the argument lines of every sample
// and the path's.
const char kUsage[] = "This application must have this form: buskern_file_transfer.exe 'device_type' "
                      "'device_index' 'station_number' 'station_speed' 'path'";
const char kUsagePath[] =
    "'path': if Station 0: file path to transfer - if Station 1: directory path to save (create)";

// The path argument, whole (a path may hold blanks), in its 1024-byte
// field. False, with a message, when it does not fit.
bool readPath(const char* argument, char (&path)[1024])
{
    const size_t length = strlen(argument);
    if (length >= sizeof path) {
        printf("Invalid 'path' parameter: more than %zu characters.\n", sizeof path - 1);
        return false;
    }
    memcpy(path, argument, length + 1);
    return true;
}

// The largest file a transfer carries: chunk numbers are 24 bits, and each
// data chunk holds 250 bytes.
constexpr long long kLargestFile = 250LL * 0xFFFFFF;

// The file to send must be a file this program can read, and one the
// transfer can carry, known before the board is touched and before anybody
// presses a key for it.
bool checkFileToSend(const char* path)
{
    struct stat info;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    const int error = fd < 0 ? errno : fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EISDIR;
    if (fd >= 0)
        close(fd);
    if (error != 0) {
        printf("Invalid 'path' parameter: cannot send '%s': %s.\n", path, strerror(error));
        return false;
    }
    if (static_cast<long long>(info.st_size) > kLargestFile) {
        printf("Invalid 'path' parameter: cannot send '%s': %lld bytes, more than the %lld bytes (250 x 16777215) "
               "a file transfer carries.\n",
               path, static_cast<long long>(info.st_size), kLargestFile);
        return false;
    }
    return true;
}

// Creates a folder and the folders above it that are missing.
int makeFolders(const std::string& folder)
{
    struct stat info;
    if (stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    const size_t slash = folder.find_last_of('/', folder.size() > 1 ? folder.size() - 2 : 0);
    if (slash != std::string::npos && slash > 0) {
        const int error = makeFolders(folder.substr(0, slash));
        if (error != 0)
            return error;
    }
    return mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

// The reception folder exists (created when missing) and takes new files;
// it is given to the library with its trailing '/', which the library puts
// before each received name as it stands.
bool prepareReceptionFolder(char (&path)[1024])
{
    std::string folder = path;
    int error = folder.empty() ? ENOENT : makeFolders(folder);
    if (error == 0 && access(folder.c_str(), W_OK | X_OK) != 0)
        error = errno;
    if (error != 0) {
        printf("Invalid 'path' parameter: cannot receive into '%s': %s.\n", path, strerror(error));
        return false;
    }
    if (folder.back() != '/')
        folder += '/';
    if (folder.size() >= sizeof path) {
        printf("Invalid 'path' parameter: more than %zu characters.\n", sizeof path - 2);
        return false;
    }
    memcpy(path, folder.c_str(), folder.size() + 1);
    return true;
}

bool checkPath(uint8_t station_number, char (&path)[1024])
{
    return station_number == 1 ? prepareReceptionFolder(path) : checkFileToSend(path);
}

} // namespace

int main(int argc, char** argv)
{
    // A write past the process's file-size limit then fails (EFBIG) and is
    // reported like any failed write, instead of the signal ending the program.
    signal(SIGXFSZ, SIG_IGN);
    SampleArguments a;
    char path[1024] = {};
    int status = SAMPLE_EXIT_OK;
    if (!sample_read_command_line(argc, argv, 6, kUsage, kUsagePath, &a, &status))
        return status;
    if (!readPath(argv[5], path) || !checkPath(a.station_number, path)) {
        puts(kUsagePath);
        return SAMPLE_EXIT_USAGE;
    }
    if (!sample_find_board(a, &status))
        return status;
    const std::string file = sample_station_path(sta_xml_path[a.station_speed + 4 * a.station_number]);
    if (a.station_number == 1)
        station1_process(a.device_type, a.device_index, file.c_str(), path);
    else
        station0_process(a.device_type, a.device_index, file.c_str(), path);
    return run_failed ? SAMPLE_EXIT_FAILED : SAMPLE_EXIT_OK;
}
