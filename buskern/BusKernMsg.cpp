// Messages of the flat interface: queue one for emission, take a received
// one, purge an emission channel. Each keeps a copy of the last data in the
// connection's context; a received chunk of a file transfer goes on to the
// reception.
#include <string.h>

#include "BusKern.h"
#include "BusKernFileTransfer.h"
#include "BusKernSession.h"
#include "FipCodeAccess.h"
#include "FipContext.h"

namespace {

uint16_t getU16BigEndian(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

FIP_MSG_CTX* connectionOf(buskern_device_handle session, const FIP_MSG& msg)
{
    return buskern_get_msg_ctx_ptr_by_header(session, getU16BigEndian(msg.destination_identifier),
                                             msg.destination_segment, getU16BigEndian(msg.source_identifier),
                                             msg.source_segment);
}

// The context keeps at most the message's data room, whatever the length word says.
void keepCopy(FIP_MSG_CTX* ctx, const FIP_MSG& msg, uint32_t length)
{
    if (length > FIP_MSG_DATA_SIZE)
        length = FIP_MSG_DATA_SIZE;
    ctx->length = static_cast<uint16_t>(length);
    if (ctx->data != nullptr)
        memcpy(ctx->data, msg.data, length);
}

} // namespace

extern "C" {

QDX_ERROR_CODE buskern_write_msg(buskern_device_handle handle, uint16_t channel, const FIP_MSG* msg)
{
    int32_t type = 0, board = -1;
    if (const QDX_ERROR_CODE rc = buskern::sessionBoard(handle, &type, &board))
        return rc;
    uint8_t status = 0;
    if (const QDX_ERROR_CODE rc = FIP_WRITE_MSG(handle, channel, msg, &status))
        return rc;
    buskern::noteMessageQueued(handle);
    if (msg == nullptr)
        return 0;
    FIP_MSG_CTX* ctx = connectionOf(handle, *msg);
    if (ctx == nullptr)
        return 0;
    // Emitted length words are big-endian and count the six address bytes.
    const uint16_t word = getU16BigEndian(reinterpret_cast<const uint8_t*>(&msg->length));
    keepCopy(ctx, *msg, word > FT_ADDRESS_BYTES ? word - FT_ADDRESS_BYTES : word);
    return 0;
}

QDX_ERROR_CODE buskern_read_msg(buskern_device_handle handle, FIP_MSG* msg)
{
    int32_t type = 0, board = -1;
    if (buskern::sessionBoard(handle, &type, &board) != 0 || buskern::sessionContext(handle) == nullptr)
        return BK_ERR_NO_SESSION_DATA;
    if (msg == nullptr)
        return BK_ERR_NULL_POINTER;
    if (const QDX_ERROR_CODE rc = FIP_READ_MSG(handle, msg))
        return rc;
    FIP_MSG_CTX* ctx = connectionOf(handle, *msg);
    if (ctx == nullptr)
        return 0;
    // Received length words are in host order and count the data only.
    keepCopy(ctx, *msg, msg->length);
    if (ctx->msg != nullptr && (ctx->msg->type & MSG_TYPE_FILE_TRANSFER) != 0 && ctx->file_transfer != nullptr)
        buskern::fileReceptionChunk(handle, ctx, *msg);
    return 0;
}

// The purged messages' reports will not come: the file emission's count of
// reports still due is lowered by them.
QDX_ERROR_CODE buskern_purge_msg(buskern_device_handle handle, uint16_t channel, uint16_t* count, uint16_t* list)
{
    int32_t type = 0, board = -1;
    if (const QDX_ERROR_CODE rc = buskern::sessionBoard(handle, &type, &board))
        return rc;
    uint16_t purged = 0;
    uint16_t words[FIP_PURGE_MSG_MAX_WORDS];
    if (const QDX_ERROR_CODE rc = FIP_PURGE_MSG(handle, channel, &purged, words))
        return rc;
    buskern::noteMessagesPurged(handle, purged);
    if (count != nullptr)
        *count = purged;
    if (list != nullptr)
        memcpy(list, words, 2u * purged);
    return 0;
}

} // extern "C"
