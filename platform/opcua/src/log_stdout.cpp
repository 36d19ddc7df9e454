// The standard-output logger and the log entry point of the macros.
#include <open62541/server.h>

#include <cstdio>
#include <ctime>

namespace {

const char* const levelNames[] = {"trace", "debug", "info", "warn", "error", "fatal"};
const char* const categoryNames[] = {"network", "channel", "session", "server", "client", "userland", "securitypolicy"};

// Prints one line as "[local time] level/category<TAB>message". Out-of-range levels print as fatal
// and out-of-range categories as userland; category 9, for example, maps to index 5.
void logStdout(void*, UA_LogLevel level, UA_LogCategory category, const char* msg, va_list args)
{
    const UA_DateTime now = UA_DateTime_now();
    // Subtracts the Unix-epoch offset from the UA_DateTime tick count and divides by ticks per
    // second to get seconds for localtime_r.
    const time_t seconds = time_t((now - UA_DATETIME_UNIX_EPOCH) / UA_DATETIME_SEC);
    struct tm tm;
    localtime_r(&seconds, &tm);
    char stamp[32];
    strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &tm);
    const unsigned lv = unsigned(level) < 6 ? unsigned(level) : 5;
    const unsigned cat = unsigned(category) < 7 ? unsigned(category) : 5;
    printf("[%s] %s/%s\t", stamp, levelNames[lv], categoryNames[cat]);
    vprintf(msg, args);
    printf("\n");
    // Flushed per line so output appears at once even when stdout is a pipe or file.
    fflush(stdout);
}

const UA_Logger stdoutLogger = {logStdout, nullptr, nullptr};

} // namespace

extern "C" {

const UA_Logger* UA_Log_Stdout = &stdoutLogger;

void UA_Logger_log(const UA_Logger* logger, UA_LogLevel level, UA_LogCategory category, const char* msg, ...)
{
    if (!logger || !logger->log)
        return;
    va_list args;
    va_start(args, msg);
    logger->log(logger->context, level, category, msg, args);
    va_end(args);
}

} // extern "C"
