// File emission: buskern_send_file starts it, every buskern_read_evt
// advances it. One chunk is in flight at a time; the SEND_MSG report that
// belongs to it (matched by order, see FIPCONTEXT) either moves on to the
// next chunk or has the chunk sent again, ten attempts at most. A report that
// does not come within its bound ends the emission with a time-out.
#include <stdio.h>
#include <string.h>
#include <sys/types.h>

#include <algorithm>

#include "BusKern.h"
#include "BusKernFileTransfer.h"
#include "BusKernSession.h"

namespace {

constexpr uint16_t kEventSendMsg = 0x0140;
constexpr uint16_t kReportDelivered = 0x1000, kReportFailed = 0x4000;
constexpr uint16_t kFileChannel = 0;

// The part of a path after its last separator; the whole path when it has none.
const char* baseName(const char* path)
{
    const char* slash = strrchr(path, '/');
    const char* backslash = strrchr(path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    return last != nullptr ? last + 1 : path;
}

bool delivered(uint16_t report)
{
    return (report & kReportDelivered) != 0 && (report & kReportFailed) == 0;
}

double secondsSince(time_t start)
{
    return difftime(buskern::fileTransferNow(), start);
}

void progress(buskern_device_handle session, const FIPCONTEXT& context, const FIP_MSG_CTX& ctx, uint8_t direction)
{
    const FIP_FILE_TRANSFER& ft = *ctx.file_transfer;
    if (context.callbacks.cb_file_progression == nullptr)
        return;
    context.callbacks.cb_file_progression(session, direction, ctx.msg->destination_identifier,
                                          ctx.msg->destination_segment, ctx.msg->source_identifier,
                                          ctx.msg->source_segment, ft.chunk_index, ft.chunk_count,
                                          secondsSince(ft.start_time), context.callbacks.user_data);
}

void endEmission(buskern_device_handle session, FIP_MSG_CTX* ctx, QDX_ERROR_CODE report)
{
    buskern_end_file_transfer(session, ctx, report);
}

// Fills the chunk's payload: the name for chunk 0, the next file bytes (or
// the failed attempt's bytes again) for the others. 0 or the end report.
QDX_ERROR_CODE fillPayload(FIP_FILE_TRANSFER& ft)
{
    if (ft.chunk_index == 0) {
        const char* name = baseName(ft.path);
        ft.chunk_length = static_cast<uint32_t>(strlen(name));
        memcpy(ft.chunk, name, ft.chunk_length);
        return 0;
    }
    if (ft.retries != 0)
        return 0;
    const size_t n = fread(ft.chunk, 1, FIP_FILE_CHUNK_SIZE, ft.file);
    if (n == 0)
        return feof(ft.file) ? BK_ERR_FT_EOF : BK_ERR_FT_READ;
    ft.chunk_length = static_cast<uint32_t>(n);
    return 0;
}

// Sends the current chunk on channel 0. 0 or the end report.
QDX_ERROR_CODE sendChunk(buskern_device_handle session, FIPCONTEXT& context, FIP_FILE_TRANSFER& ft)
{
    if (const QDX_ERROR_CODE rc = fillPayload(ft))
        return rc;
    FIP_MSG& m = *ft.emission_msg;
    const uint16_t length = static_cast<uint16_t>(FT_ADDRESS_BYTES + FT_CHUNK_HEADER + ft.chunk_length);
    auto* word = reinterpret_cast<uint8_t*>(&m.length);
    word[0] = static_cast<uint8_t>(length >> 8);
    word[1] = static_cast<uint8_t>(length);
    buskern::putU24(m.data, ft.chunk_index);
    buskern::putU24(m.data + 3, ft.chunk_count);
    memcpy(m.data + FT_CHUNK_HEADER, ft.chunk, ft.chunk_length);
    ft.ready = 0;
    // Reports still due for earlier messages come before this chunk's.
    const uint32_t ahead = context.msg_reports_pending;
    if (const QDX_ERROR_CODE rc = buskern_write_msg(session, kFileChannel, &m))
        return rc;
    context.chunk_reports_ahead = ahead;
    context.chunk_report_wait = static_cast<uint32_t>(buskern::chunkReportBound(session, ahead));
    ft.last_activity_time = buskern::fileTransferNow();
    return 0;
}

// Once a report was lost, or an emission abandoned, the count of reports
// still due is no longer known: it starts again from nothing, so that the
// next transfer does not wait behind reports that will never come.
void forgetDueReports(FIPCONTEXT& context)
{
    context.msg_reports_pending = 0;
    context.chunk_reports_ahead = 0;
}

bool reportOverdue(const FIPCONTEXT& context, const FIP_FILE_TRANSFER& ft)
{
    return difftime(buskern::fileTransferNow(), ft.last_activity_time) > context.chunk_report_wait;
}

// The report of the chunk in flight: next chunk, another attempt, or the end.
// True when the emission ended.
bool takeReport(buskern_device_handle session, FIPCONTEXT& context, FIP_MSG_CTX* ctx, uint16_t report)
{
    FIP_FILE_TRANSFER& ft = *ctx->file_transfer;
    if (delivered(report)) {
        progress(session, context, *ctx, FILE_TRANSFER_EMISSION);
        ft.chunk_index += 1;
        ft.retries = 0;
    } else if (ft.retries < FT_MAX_ATTEMPTS) {
        ft.retries += 1;
    }
    ft.ready = 1;
    if (ft.chunk_index > ft.chunk_count) {
        endEmission(session, ctx, 0);
        return true;
    }
    if (ft.retries >= FT_MAX_ATTEMPTS) {
        endEmission(session, ctx, BK_ERR_FT_RETRIES);
        return true;
    }
    return false;
}

} // namespace

namespace buskern {

void noteMessageQueued(buskern_device_handle session)
{
    if (FIPCONTEXT* context = getFipContext(session))
        context->msg_reports_pending += 1;
}

// The purged messages may include some queued before the chunk in flight
// (their reports no longer come first) or the chunk itself (then its report
// never comes and its bound ends the emission).
void noteMessagesPurged(buskern_device_handle session, uint16_t count)
{
    FIPCONTEXT* context = getFipContext(session);
    if (context == nullptr)
        return;
    context->msg_reports_pending -= std::min<uint32_t>(count, context->msg_reports_pending);
    context->chunk_reports_ahead -= std::min<uint32_t>(count, context->chunk_reports_ahead);
}

bool fileEmissionStep(buskern_device_handle session, const ReadEvent& event)
{
    FIPCONTEXT* context = getFipContext(session);
    const bool report = event.read && event.code == kEventSendMsg;
    if (report && context->msg_reports_pending > 0)
        context->msg_reports_pending -= 1;
    FIP_MSG_CTX* ctx = context->file_emission_ctx;
    if (ctx == nullptr || ctx->file_transfer == nullptr || ctx->file_transfer->active == 0)
        return false;
    FIP_FILE_TRANSFER& ft = *ctx->file_transfer;
    // First the report of the chunk already in flight: an event read before
    // a chunk is queued cannot report it.
    if (ft.ready == 0 && report) {
        if (context->chunk_reports_ahead > 0)
            context->chunk_reports_ahead -= 1;  // an earlier message's report
        else if (takeReport(session, *context, ctx, event.parameter))
            return true;
    }
    if (ft.ready == 0 && reportOverdue(*context, ft)) {
        forgetDueReports(*context);
        endEmission(session, ctx, BK_ERR_FT_TIMEOUT);
        return true;
    }
    if (ft.ready == 1 && ft.chunk_index <= ft.chunk_count) {
        if (const QDX_ERROR_CODE rc = sendChunk(session, *context, ft)) {
            endEmission(session, ctx, rc);
            return true;
        }
    }
    return false;
}

} // namespace buskern

extern "C" {

QDX_ERROR_CODE buskern_send_file(buskern_device_handle handle, uint16_t /*channel: chunks use channel 0*/,
                                 uint16_t destination_identifier, uint8_t destination_segment,
                                 uint16_t source_identifier, uint8_t source_segment, const char* path)
{
    if (path == nullptr)
        return BK_ERR_NULL_POINTER;
    FIPCONTEXT* context = getFipContext(handle);
    if (context == nullptr)
        return BK_ERR_NO_SESSION_DATA;
    if (context->file_emission_ctx != nullptr)
        return BK_ERR_FT_BUSY;
    FIP_MSG_CTX* ctx = buskern_get_msg_ctx_ptr_by_header(handle, destination_identifier, destination_segment,
                                                         source_identifier, source_segment);
    if (ctx == nullptr)
        return BK_ERR_FT_NOT_ENABLED;
    if (ctx->msg == nullptr)
        return BK_ERR_NO_SESSION_DATA;
    if ((ctx->msg->type & MSG_TYPE_FILE_TRANSFER) == 0 || ctx->file_transfer == nullptr)
        return BK_ERR_FT_NOT_ENABLED;
    FIP_FILE_TRANSFER& ft = *ctx->file_transfer;
    if (ft.file != nullptr)
        return BK_ERR_FT_FILE_OPEN;
    if (strlen(path) >= sizeof ft.path)
        return BK_ERR_NULL_POINTER;
    const size_t name_length = strlen(baseName(path));
    if (name_length == 0 || name_length > FIP_FILE_CHUNK_SIZE)
        return BK_ERR_FT_FILE_NAME;
    if (ft.emission_msg == nullptr)
        return BK_ERR_NULL_POINTER;
    FILE* file = fopen(path, "rb");
    // A file that cannot be opened (missing, not readable) is reported as
    // callers have always seen it; those who want the system's reason ask
    // the file system themselves before sending.
    if (file == nullptr)
        return BK_ERR_NULL_POINTER;
    off_t size = -1;
    if (fseeko(file, 0, SEEK_END) == 0)
        size = ftello(file);
    if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) {
        fclose(file);
        return BK_ERR_FT_READ;
    }
    const auto chunks = (static_cast<unsigned long long>(size) + FIP_FILE_CHUNK_SIZE - 1) / FIP_FILE_CHUNK_SIZE;
    if (chunks > FT_CHUNK_MAX_INDEX) {
        fclose(file);
        return BK_ERR_FT_READ;
    }
    ft.file = file;
    ft.chunk_count = static_cast<uint32_t>(chunks);
    ft.retries = 0;
    ft.chunk_index = 0;
    strcpy(ft.path, path);
    ft.start_time = buskern::fileTransferNow();
    ft.active = 1;
    ft.ready = 1;
    context->file_emission_ctx = ctx;
    return 0;
}

QDX_ERROR_CODE buskern_abort_file_emission(buskern_device_handle handle)
{
    FIPCONTEXT* context = getFipContext(handle);
    if (context == nullptr)
        return BK_ERR_NULL_POINTER;
    if (context->file_emission_ctx != nullptr) {
        forgetDueReports(*context);
        buskern_end_file_transfer(handle, context->file_emission_ctx, BK_ERR_FT_ABORTED);
    }
    return 0;
}

} // extern "C"
