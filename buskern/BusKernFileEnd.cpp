// End of a file transfer on one connection: the block is reset, a complete
// reception gets its final name, and the completion callback is called last,
// once the session's state is settled, so that it may start the next
// transfer itself.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "BusKern.h"
#include "BusKernFileTransfer.h"
#include "BusKernSession.h"

namespace {

// Numbered names run _1 to _255.
constexpr int kMaxNameNumber = 255;

time_t systemClock()
{
    return time(nullptr);
}

time_t (*g_clock)() = systemClock;

// Moves `from` to `to` unless `to` exists; false with errno EEXIST when it does.
bool renameNoReplace(const char* from, const char* to)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A file system without the flag: a new link fails on an existing name.
    if (link(from, to) != 0)
        return false;
    unlink(from);
    return true;
}

// Name number n of `path`: "stem_n.ext", or "path_n" when the name has no
// extension. Empty when it does not fit a path.
std::string numberedName(const std::string& path, int n)
{
    const size_t name_start = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
    const size_t dot = path.find_last_of('.');
    char out[FIP_FILE_PATH_SIZE];
    int written;
    if (dot == std::string::npos || dot < name_start)
        written = snprintf(out, sizeof out, "%s_%d", path.c_str(), n);
    else
        written = snprintf(out, sizeof out, "%s_%d.%s", path.substr(0, dot).c_str(), n, path.c_str() + dot + 1);
    if (written < 0 || static_cast<size_t>(written) >= sizeof out)
        return std::string();
    return out;
}

// Gives the complete temporary file its final name: the received name, or
// the first numbered one that does not exist. The name given, or the
// temporary path with BK_ERR_FT_RENAME.
std::string finalName(const std::string& path, QDX_ERROR_CODE* report)
{
    const std::string temporary = path + FT_TEMP_SUFFIX;
    for (int n = 0; n <= kMaxNameNumber; ++n) {
        const std::string candidate = n == 0 ? path : numberedName(path, n);
        if (candidate.empty())
            break;
        if (renameNoReplace(temporary.c_str(), candidate.c_str()))
            return candidate;
        if (errno != EEXIST)
            break;
    }
    *report = BK_ERR_FT_RENAME;
    return temporary;
}

// Closes the reception's temporary file. A close that fails has lost the
// last buffered bytes (a full disk): the reception fails with the system's
// reason, unless it had failed already.
void closeReceived(FIP_FILE_TRANSFER& ft, QDX_ERROR_CODE* report)
{
    errno = 0;
    const int closed = fclose(ft.file);
    const int error = errno;
    ft.file = nullptr;
    if (closed != 0 && *report == 0)
        *report = error != 0 ? BK_ERRNO_CODE(error) : BK_ERR_FT_WRITE;
}

// A reception whose bytes the system refused (a write or the close failed,
// a system code) leaves no temporary file: it is incomplete, and it would
// only hold the room the next file needs. Other failures (a lost chunk, a
// time-out) keep it under its temporary name.
void dropUnwritten(const FIP_FILE_TRANSFER& ft, QDX_ERROR_CODE report)
{
    if ((report & 0x80000000u) != 0)
        unlink((std::string(ft.path) + FT_TEMP_SUFFIX).c_str());
}

void resetBlock(FIP_FILE_TRANSFER& ft, time_t now)
{
    if (ft.file != nullptr)
        fclose(ft.file);
    ft.file = nullptr;
    ft.active = 0;
    ft.chunk_index = 0;
    ft.last_chunk_index = 0;
    ft.chunk_count = 0;
    memset(ft.chunk, 0, sizeof ft.chunk);
    ft.chunk_length = 0;
    ft.ready = 0;
    ft.retries = 0;
    ft.start_time = now;
    ft.end_time = now;
    ft.last_activity_time = now;
}

} // namespace

namespace buskern {

time_t fileTransferNow()
{
    return g_clock();
}

void setFileTransferClock(time_t (*clock)())
{
    g_clock = clock != nullptr ? clock : systemClock;
}

} // namespace buskern

extern "C" {

int fileExists(const char* path)
{
    if (path == nullptr)
        return 0;
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return 0;
    fclose(file);
    return 1;
}

QDX_ERROR_CODE buskern_end_file_transfer(buskern_device_handle handle, FIP_MSG_CTX* ctx, uint32_t report)
{
    FIPCONTEXT* context = getFipContext(handle);
    if (context == nullptr || ctx == nullptr || ctx->file_transfer == nullptr || ctx->msg == nullptr ||
        (ctx->msg->type & MSG_TYPE_FILE_TRANSFER) == 0)
        return BK_ERR_NO_SESSION_DATA;
    FIP_FILE_TRANSFER& ft = *ctx->file_transfer;
    const FIP_USERMSG& rec = *ctx->msg;
    const time_t now = buskern::fileTransferNow();
    const double duration = difftime(now, ft.start_time);
    const bool emission = (rec.type & MSG_TYPE_EMITTED) != 0;
    std::string path;
    if (emission) {
        path = ft.path;
        if (context->file_emission_ctx == ctx)
            context->file_emission_ctx = nullptr;
    } else if (ft.file != nullptr) {
        closeReceived(ft, &report);
        if (report == 0)
            path = finalName(ft.path, &report);
        else
            dropUnwritten(ft, report);
    }
    resetBlock(ft, now);
    const FIP_CALLBACKS callbacks = context->callbacks;
    if (callbacks.cb_file_completion != nullptr) {
        callbacks.cb_file_completion(handle, emission ? FILE_TRANSFER_EMISSION : FILE_TRANSFER_RECEPTION,
                                     rec.destination_identifier, rec.destination_segment, rec.source_identifier,
                                     rec.source_segment, report, duration, &path[0], callbacks.user_data);
    }
    return 0;
}

} // extern "C"
