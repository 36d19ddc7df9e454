// File reception: the chunks of one connection written into a temporary
// file, in order, then the file given its final name (BusKernFileEnd.cpp).
//
// The name in chunk 0 comes from the peer: only its last path component is
// used, and a name that is empty, "." or "..", or holds NUL or a control
// character, ends the reception before anything is created. The temporary
// file is created new (never through a link): a stale one from an earlier
// failed reception of the same name is replaced.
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

// The received name's last path component; empty when the name is refused.
std::string safeName(const uint8_t* payload, uint32_t length)
{
    uint32_t start = 0;
    for (uint32_t i = 0; i < length; ++i)
        if (payload[i] == '/' || payload[i] == '\\')
            start = i + 1;
    std::string name(reinterpret_cast<const char*>(payload) + start, length - start);
    if (name == "." || name == "..")
        return std::string();
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return std::string();
    }
    return name;
}

FILE* createTemporary(const std::string& path)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(path.c_str(), flags, 0644);
    if (fd < 0 && errno == EEXIST && unlink(path.c_str()) == 0)
        fd = open(path.c_str(), flags, 0644);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr)
        close(fd);
    return file;
}

void startReception(buskern_device_handle session, const FIPCONTEXT& context, FIP_MSG_CTX* ctx,
                    const uint8_t* payload, uint32_t length)
{
    FIP_FILE_TRANSFER& ft = *ctx->file_transfer;
    ft.last_chunk_index = 0;
    ft.retries = 0;
    ft.start_time = buskern::fileTransferNow();
    ft.active = 1;
    ft.path[0] = '\0';
    const std::string name = safeName(payload, length);
    const std::string path = context.file_reception_dir_path + name;
    if (name.empty() || path.size() + strlen(FT_TEMP_SUFFIX) >= sizeof ft.path) {
        buskern_end_file_transfer(session, ctx, BK_ERR_FT_FILE_NAME);
        return;
    }
    memcpy(ft.path, path.c_str(), path.size() + 1);
    ft.file = createTemporary(path + FT_TEMP_SUFFIX);
    if (ft.file == nullptr) {
        // The system's own reason (a missing folder, no permission, a full
        // disk) tells the user what to mend.
        buskern_end_file_transfer(session, ctx, BK_ERRNO_CODE(errno));
        return;
    }
    ft.last_activity_time = buskern::fileTransferNow();
    // An empty file has no data chunk to wait for.
    if (ft.chunk_count == 0)
        buskern_end_file_transfer(session, ctx, 0);
}

void dataChunk(buskern_device_handle session, const FIPCONTEXT& context, FIP_MSG_CTX* ctx, uint32_t index,
               const uint8_t* payload, uint32_t length)
{
    FIP_FILE_TRANSFER& ft = *ctx->file_transfer;
    if (ft.active == 0 || length == 0 || ft.file == nullptr)
        return;
    // The peer sends a chunk again when it missed our acknowledgement.
    if (index == ft.last_chunk_index)
        return;
    if (index != ft.last_chunk_index + 1) {
        buskern_end_file_transfer(session, ctx, BK_ERR_FT_CHUNK_LOST);
        return;
    }
    errno = 0;
    if (fwrite(payload, 1, length, ft.file) != length) {
        // The system's reason (a full disk, a file-size limit) tells the
        // user what to mend; the partial file is dropped at the end.
        buskern_end_file_transfer(session, ctx, errno != 0 ? BK_ERRNO_CODE(errno) : BK_ERR_FT_WRITE);
        return;
    }
    ft.chunk_index = index;
    if (context.callbacks.cb_file_progression != nullptr)
        context.callbacks.cb_file_progression(session, FILE_TRANSFER_RECEPTION, ctx->msg->destination_identifier,
                                              ctx->msg->destination_segment, ctx->msg->source_identifier,
                                              ctx->msg->source_segment, index, ft.chunk_count,
                                              difftime(buskern::fileTransferNow(), ft.start_time),
                                              context.callbacks.user_data);
    ft.last_chunk_index = index;
    if (index == ft.chunk_count)
        buskern_end_file_transfer(session, ctx, 0);
    else
        ft.last_activity_time = buskern::fileTransferNow();
}

} // namespace

namespace buskern {

uint32_t getU24(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}

void putU24(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value >> 16);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value);
}

void fileReceptionChunk(buskern_device_handle session, FIP_MSG_CTX* ctx, const FIP_MSG& msg)
{
    const FIPCONTEXT* context = getFipContext(session);
    // The length word counts the chunk header and payload; the data room caps it.
    const uint32_t length = msg.length > FIP_MSG_DATA_SIZE ? FIP_MSG_DATA_SIZE : msg.length;
    if (context == nullptr || length < FT_CHUNK_HEADER)
        return;
    const uint32_t index = getU24(msg.data);
    const uint8_t* payload = msg.data + FT_CHUNK_HEADER;
    const uint32_t payload_length = length - FT_CHUNK_HEADER;
    FIP_FILE_TRANSFER& ft = *ctx->file_transfer;
    if (index == 0) {
        if (ft.active != 0)
            return;
        ft.chunk_index = 0;
        ft.chunk_count = getU24(msg.data + 3);
        startReception(session, *context, ctx, payload, payload_length);
        return;
    }
    dataChunk(session, *context, ctx, index, payload, payload_length);
}

void fileReceptionTimeouts(buskern_device_handle session, const ReadEvent& event)
{
    // The peer was not silent: a host too slow to read what already came (a
    // loaded machine) must not lose the file for its own delay.
    if (event.read && event.code == EVT_RECEIVE_MSG)
        return;
    FIPCONTEXT* context = getFipContext(session);
    const time_t now = fileTransferNow();
    for (uint16_t i = 0; context->messages != nullptr && i < context->nb_messages; ++i) {
        FIP_MSG_CTX* ctx = &context->messages[i];
        if (ctx->msg == nullptr || (ctx->msg->type & MSG_TYPE_EMITTED) != 0 || ctx->file_transfer == nullptr ||
            ctx->file_transfer->active == 0)
            continue;
        if (difftime(now, ctx->file_transfer->last_activity_time) > FT_RECEPTION_TIMEOUT)
            buskern_end_file_transfer(session, ctx, BK_ERR_FT_TIMEOUT);
    }
}

} // namespace buskern

extern "C" {

QDX_ERROR_CODE buskern_set_file_reception_dir_path(buskern_device_handle handle, const char* directory)
{
    FIPCONTEXT* context = getFipContext(handle);
    if (context == nullptr)
        return BK_ERR_NULL_POINTER;
    if (directory == nullptr)
        return 0;
    if (strlen(directory) >= sizeof context->file_reception_dir_path)
        return BK_ERR_FT_FILE_NAME;
    strcpy(context->file_reception_dir_path, directory);
    return 0;
}

} // extern "C"
