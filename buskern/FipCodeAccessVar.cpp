// Controller commands on variables: write, the three reads, aperiodic
// requests, events and the end-of-cycle acknowledgement.
#include <string.h>

#include "ByteOrder.h"
#include "FipCodeAccess.h"
#include "FipCodeCommand.h"
#include "FipCodeErrors.h"
#include "FipCodeTiming.h"

using fipcode::Command;
using fipcode::UsbReply;
using fipcode::getU16;
using fipcode::putU16;

namespace {

// Reply of the variable reads: status, length N (u16), then N data bytes of
// which the area holds at most 128.
constexpr uint32_t kVarDataMax = FIP_PAGE_BYTES;
constexpr uint32_t kVarReplySize = 3 + kVarDataMax;
// The time read has a count word before the data.
constexpr uint32_t kVarTimeReplySize = 3 + 2 + kVarDataMax;
// Access keys of the station's own variables start after the built-in descriptors.
constexpr uint16_t kFirstUserKey = 11;
// Production status bits that say a value was refreshed in time.
constexpr uint8_t kRefreshedBits = 0x05;
constexpr uint8_t kPromptBit = 0x20;
// Time variables end with four bytes of production time and a status byte.
constexpr uint8_t kTimeTrailer = 5;

// The station's record of the variable behind an access key; null when the
// key names a built-in descriptor or lies past the station's variables.
const FIP_USERVAR* recordOfKey(buskern_device_handle session, uint16_t key)
{
    FIP_USERCONF* conf = getFipUserConf(session);
    if (conf == nullptr || conf->variables == nullptr || key < kFirstUserKey ||
        key - kFirstUserKey >= conf->nb_variables)
        return nullptr;
    return &conf->variables[key - kFirstUserKey];
}

QDX_ERROR_CODE sendVarRead(buskern_device_handle session, Command command, uint16_t key, uint8_t* reply,
                           uint32_t reply_size)
{
    uint8_t request[2];
    putU16(request, key);
    return fipcode::sendRequest(session, command, request, sizeof request, reply, reply_size);
}

// READ_VAR and READ_VAR_SVF differ only in their command numbers.
QDX_ERROR_CODE readVar(buskern_device_handle session, Command command, uint16_t key, uint8_t* data,
                       uint8_t* is_prompt, uint8_t* is_refreshed)
{
    *is_prompt = 0;
    *is_refreshed = 0;
    uint8_t reply[kVarReplySize] = {};
    if (const QDX_ERROR_CODE rc = sendVarRead(session, command, key, reply, sizeof reply))
        return rc;
    const uint8_t status = reply[0];
    const uint16_t n = getU16(reply + 1);
    // N counts the PDU type, the length byte and the value.
    if (n < 2 || n > kVarDataMax)
        return BK_ERR_REPLY_SIZE;
    data[0] = reply[3];
    data[1] = reply[4];
    const uint8_t length = reply[4];
    if (static_cast<uint8_t>(n - 2) != length)
        return BK_ERR_VAR_LENGTH;
    memcpy(data + 2, reply + 5, length);

    const FIP_USERVAR* var = recordOfKey(session, key);
    if (var == nullptr)
        return 0;
    if (var->promptitude_type != 0 && (status & kPromptBit) != 0)
        *is_prompt = 1;
    if (var->refreshment_type != 0) {
        // The last value byte is the refreshment status, not data.
        if (length == 0)
            return BK_ERR_REPLY_SIZE;
        const uint8_t refreshment = data[length + 1];
        data[FIP_VAR_STATUS_OFFSET] = refreshment;
        data[length + 1] = 0;
        data[1] = static_cast<uint8_t>(length - 1);
        if ((refreshment & kRefreshedBits) == kRefreshedBits)
            *is_refreshed = 1;
    }
    return 0;
}

uint32_t readBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace

extern "C" {

QDX_ERROR_CODE FIP_WRITE_VAR(buskern_device_handle session, uint16_t key, const uint8_t* value)
{
    uint8_t request[2 + FIP_PAGE_BYTES - 2];
    putU16(request, key);
    memcpy(request + 2, value, sizeof request - 2);
    return fipcode::sendStatus(session, {0x41, 0x90, UsbReply::Shifted}, request, sizeof request);
}

QDX_ERROR_CODE FIP_READ_VAR(buskern_device_handle session, uint16_t key, uint8_t* data, uint8_t* is_prompt,
                            uint8_t* is_refreshed)
{
    return readVar(session, {0x42, 0x30, UsbReply::VarLength}, key, data, is_prompt, is_refreshed);
}

QDX_ERROR_CODE FIP_READ_VAR_SVF(buskern_device_handle session, uint16_t key, uint8_t* data, uint8_t* is_prompt,
                                uint8_t* is_refreshed)
{
    return readVar(session, {0x43, 0x31, UsbReply::VarLength}, key, data, is_prompt, is_refreshed);
}

QDX_ERROR_CODE FIP_READ_VAR_TIME(buskern_device_handle session, uint16_t key, uint8_t* data,
                                 uint32_t* production_time, uint32_t* transmission_time,
                                 uint32_t* consumption_time, uint32_t* reception_time, uint8_t* is_prompt,
                                 uint8_t* is_refreshed)
{
    *is_prompt = 0;
    *is_refreshed = 0;
    uint8_t reply[kVarTimeReplySize] = {};
    if (const QDX_ERROR_CODE rc = sendVarRead(session, {0x44, 0x32, UsbReply::VarLength}, key, reply, sizeof reply))
        return rc;
    const uint8_t status = reply[0];
    const uint16_t n = getU16(reply + 1);
    // N counts the count word, the PDU type, the length byte and the value.
    if (n < 4 || n > 2 + kVarDataMax)
        return BK_ERR_REPLY_SIZE;
    uint16_t count = getU16(reply + 3);
    Swap16(&count);
    data[0] = reply[5];
    data[1] = reply[6];
    const uint8_t length = reply[6];
    if (static_cast<uint8_t>(n - 4) != length)
        return BK_ERR_VAR_LENGTH;
    memcpy(data + 2, reply + 7, length);

    const FIP_USERVAR* var = recordOfKey(session, key);
    if (var == nullptr)
        return BK_ERR_NOT_TIME_VAR;
    if (var->promptitude_type != 0 && (status & kPromptBit) != 0)
        *is_prompt = 1;
    if (var->refreshment_type != 2)
        return BK_ERR_NOT_TIME_VAR;
    if (length < kTimeTrailer)
        return BK_ERR_REPLY_SIZE;

    // The value ends with the production time (big-endian) and status.
    const uint8_t production_status = data[length + 1];
    data[FIP_VAR_STATUS_OFFSET + 4] = production_status;
    if ((production_status & kRefreshedBits) == kRefreshedBits)
        *is_refreshed = 1;
    *production_time = readBigEndian32(data + length - 3);
    fipcode::putU32(data + FIP_VAR_STATUS_OFFSET, *production_time);

    const int32_t speed = getSpeed(session);
    *transmission_time = (8u * length + 50u) * fipcode::bitTimeTenths(speed) / 10u;
    *consumption_time = static_cast<uint32_t>(uint64_t(count) * fipcode::slotTimeTenths(speed, getTSlot(session)) / 10u);
    *reception_time = *transmission_time + *consumption_time;

    memset(data + length - 3, 0, kTimeTrailer);
    data[1] = static_cast<uint8_t>(length - kTimeTrailer);
    return 0;
}

QDX_ERROR_CODE FIP_READ_LSTPRESENT(buskern_device_handle session, uint8_t* list)
{
    uint8_t reply[1 + FIP_LSTPRESENT_SIZE] = {};
    const QDX_ERROR_CODE rc = fipcode::sendQuery(session, {0x45, 0x35, UsbReply::Shifted}, reply, sizeof reply);
    if (rc == 0 && list != nullptr)
        memcpy(list, reply + 1, FIP_LSTPRESENT_SIZE);
    return rc;
}

QDX_ERROR_CODE FIP_SEND_APER(buskern_device_handle session, uint16_t key, uint8_t queue)
{
    // The queue code goes in the request on the ioctl road and is the
    // command identifier on the USB road.
    const uint8_t queue_code = queue == 1 ? 0xC0 : 0xC1;
    uint8_t request[3];
    putU16(request, key);
    request[2] = queue_code;
    return fipcode::sendStatus(session, {0x46, queue_code, UsbReply::Shifted}, request, sizeof request, request, 2);
}

QDX_ERROR_CODE FIP_PURGE_APER(buskern_device_handle session, uint8_t queue)
{
    const uint8_t usb_request[3] = {0, 0, queue};
    return fipcode::sendStatus(session, {0x47, 0xC2, UsbReply::Shifted}, &usb_request[2], 1, usb_request,
                               sizeof usb_request);
}

QDX_ERROR_CODE FIP_READ_EVT(buskern_device_handle session, uint16_t* code, uint16_t* parameter)
{
    uint8_t reply[5] = {};
    const QDX_ERROR_CODE rc = fipcode::sendQuery(session, {0x48, 0x40, UsbReply::Shifted}, reply, sizeof reply);
    if (rc == 0) {
        *code = static_cast<uint16_t>((reply[1] << 8) | reply[2]);
        *parameter = static_cast<uint16_t>((reply[3] << 8) | reply[4]);
    }
    return rc;
}

QDX_ERROR_CODE FIP_ACQ_EOC(buskern_device_handle session, uint16_t value)
{
    if (value > 1)
        return BK_ERR_ACK_EOC;
    uint8_t request[2];
    putU16(request, value);
    return fipcode::sendStatus(session, {0x49, 0xA1, UsbReply::Shifted}, request, sizeof request);
}

} // extern "C"
