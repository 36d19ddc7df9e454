// Controller commands on messages: queue a message on an emission channel,
// take a received message, purge an emission channel.
#include <string.h>

#include "ByteOrder.h"
#include "FipCodeAccess.h"
#include "FipCodeCommand.h"
#include "FipCodeErrors.h"

using fipcode::UsbReply;
using fipcode::putU16;

extern "C" {

QDX_ERROR_CODE FIP_WRITE_MSG(buskern_device_handle session, uint16_t channel, const FIP_MSG* msg, uint8_t* status)
{
    if (channel > FIP_MSG_CHANNEL_MAX)
        return BK_ERR_CHANNEL;
    uint8_t request[2 + FIP_MSG_SIZE] = {};
    putU16(request, channel);
    if (msg != nullptr)
        memcpy(request + 2, msg, FIP_MSG_SIZE);
    uint8_t reply_status = 0;
    const QDX_ERROR_CODE rc = fipcode::sendStatus(session, {0x4A, 0xB0, UsbReply::Shifted}, request,
                                                  sizeof request, nullptr, 0, &reply_status);
    if (rc == 0)
        *status = reply_status & 0x7F;
    return rc;
}

QDX_ERROR_CODE FIP_READ_MSG(buskern_device_handle session, FIP_MSG* msg)
{
    uint8_t reply[1 + FIP_MSG_SIZE] = {};
    const QDX_ERROR_CODE rc = fipcode::sendQuery(session, {0x4B, 0x51, UsbReply::Shifted}, reply, sizeof reply);
    if (rc != 0 || msg == nullptr)
        return rc;
    memcpy(msg, reply + 1, FIP_MSG_SIZE);
    // The first two words come in the controller's byte order.
    uint16_t words[2];
    memcpy(words, msg, sizeof words);
    Swap16(&words[0]);
    Swap16(&words[1]);
    memcpy(msg, words, sizeof words);
    return 0;
}

QDX_ERROR_CODE FIP_PURGE_MSG(buskern_device_handle session, uint16_t channel, uint16_t* count, uint16_t* words)
{
    if (channel > FIP_MSG_CHANNEL_MAX)
        return BK_ERR_CHANNEL;
    uint8_t request[2];
    putU16(request, channel);
    uint8_t reply[3 + 2 * FIP_PURGE_MSG_MAX_WORDS] = {};
    const QDX_ERROR_CODE rc =
        fipcode::sendRequest(session, {0x4C, 0x52, UsbReply::WordCount}, request, sizeof request, reply, sizeof reply);
    if (rc != 0)
        return rc;
    // The reply area holds 64 words; a larger count is cut to them.
    uint16_t n = fipcode::getU16(reply + 1);
    if (n > FIP_PURGE_MSG_MAX_WORDS)
        n = FIP_PURGE_MSG_MAX_WORDS;
    memcpy(words, reply + 3, 2u * n);
    *count = n;
    return 0;
}

} // extern "C"
