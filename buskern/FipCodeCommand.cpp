// The common sequence of the controller commands (see FipCodeCommand.h).
#include "FipCodeCommand.h"

#include <string.h>

#include <algorithm>

#include "FipCodeErrors.h"
#include "FipCodeRoads.h"

namespace fipcode {

namespace {

// Only the USB device type takes the USB road; every other type that checkBoard accepts goes
// through the ioctl.
bool usbBoard(buskern_device_handle session)
{
    return getDeviceType(session) == USB_TYPE;
}

// Copies the card's reply (length bytes of r) into the reply area.
// Returns the number of area bytes the reply accounts for.
uint32_t mapUsbReply(UsbReply kind, const uint8_t* r, uint16_t length, uint8_t* area, uint32_t area_size)
{
    switch (kind) {
    case UsbReply::PciOnly:
        return 0;
    case UsbReply::Shifted:
        // Shifted drops r0 and copies from r1, at most FIP_USB_BUFFER_SIZE - 1 bytes so the read
        // stays inside the card buffer. The count returned is the whole area, whatever the card
        // sent, so send's size check passes.
        if (area_size > 0)
            memcpy(area, r + 1, std::min<uint32_t>(area_size, FIP_USB_BUFFER_SIZE - 1));
        return area_size;
    case UsbReply::Circuit:
        // Circuit writes two area bytes without a check, so its commands need an area of at least
        // two bytes.
        area[0] = r[1];
        area[1] = r[0];
        return area_size;
    case UsbReply::VarLength:
    case UsbReply::WordCount: {
        // The variable and purge replies carry their own length; a reply too
        // short to hold the status and that length is no reply.
        if (length < 2)
            return 0;
        // Example: a 10-byte card reply gives data 8. VarLength stores 8 in area[1..2] and
        // WordCount stores 4, then the 8 bytes from r2 follow, cut to area_size - 3. The area
        // therefore needs at least three bytes.
        const uint16_t data = static_cast<uint16_t>(length - 2);
        area[0] = r[1];
        putU16(area + 1, kind == UsbReply::VarLength ? data : static_cast<uint16_t>(data / 2));
        memcpy(area + 3, r + 2, std::min<uint32_t>(data, area_size - 3));
        return area_size;
    }
    }
    return 0;
}

QDX_ERROR_CODE sendUsb(int32_t handle, const Command& command, Exchange& ex, FIP_DRIVER_REQUEST& block)
{
    // A PCI-only command is refused before any exchange with the card.
    if (command.usb_reply == UsbReply::PciOnly)
        return BK_ERR_NOT_IMPLEMENTED;
    uint8_t request[FIP_USB_BUFFER_SIZE] = {};
    uint8_t reply[FIP_USB_BUFFER_SIZE] = {};
    // The USB bytes replace the ioctl request when they are given. Otherwise the ioctl request is
    // sent, and its size must fit FIP_USB_BUFFER_SIZE because it is copied into the fixed buffer.
    const uint8_t* bytes = ex.usb_request != nullptr ? ex.usb_request : ex.request;
    const uint16_t size = ex.usb_request != nullptr ? ex.usb_request_size : static_cast<uint16_t>(ex.request_size);
    if (size > 0)
        memcpy(request, bytes, size);
    uint16_t length = 0;
    const QDX_ERROR_CODE rc =
        fipExecById(handle, FIP_USB_DESTINATION, command.usb_id, size, request, &length, reply, 0);
    if (rc != 0)
        return rc;
    // A card reply longer than the buffer is cut to it.
    length = std::min<uint16_t>(length, FIP_USB_BUFFER_SIZE);
    // done_size takes the mapped count, so send applies one size check to both roads. A VarLength
    // or WordCount reply under two bytes maps to 0 and fails that check.
    block.done_size = mapUsbReply(command.usb_reply, reply, length, ex.reply, ex.reply_size);
    return 0;
}

} // namespace

QDX_ERROR_CODE checkBoard(buskern_device_handle session)
{
    // A handle of -1 means no open board; device types above USB_TYPE have no road here.
    if (getDeviceHandle(session) == -1 || getDeviceType(session) > USB_TYPE)
        return BK_ERR_NO_SESSION_DATA;
    return 0;
}

QDX_ERROR_CODE send(buskern_device_handle session, const Command& command, Exchange& ex)
{
    if (const QDX_ERROR_CODE rc = checkBoard(session))
        return rc;
    const int32_t handle = getDeviceHandle(session);

    FIP_DRIVER_REQUEST block = {};
    // An empty request passes a null in_data, which is the case on sendQuery's ioctl side.
    block.in_data = ex.request_size > 0 ? const_cast<uint8_t*>(ex.request) : nullptr;
    block.in_size = ex.request_size;
    block.out_data = ex.reply;
    block.out_size = ex.reply_size;

    QDX_ERROR_CODE rc;
    if (usbBoard(session))
        rc = sendUsb(handle, command, ex, block);
    else
        rc = static_cast<QDX_ERROR_CODE>(fipIoctl(handle, FIP_IOCTL_REQUEST(command.number), &block));
    if (rc != 0)
        return rc;
    if (block.done_size != block.out_size)
        return BK_ERR_REPLY_SIZE;
    // A refusal shows as bit 7 of the first reply byte, and its low four bits become the code:
    // status 0x83 gives 0x60000003. An Exchange with status_rule false skips this check.
    if (ex.status_rule && ex.reply_size > 0 && (ex.reply[0] & 0x80) != 0)
        return BK_ERR_FIPCODE(ex.reply[0]);
    return 0;
}

QDX_ERROR_CODE sendStatus(buskern_device_handle session, const Command& command, const uint8_t* request,
                          uint32_t request_size, const uint8_t* usb_request, uint16_t usb_request_size,
                          uint8_t* status)
{
    // One byte is the whole reply area, so on both roads the reply must account for exactly one
    // byte.
    uint8_t reply[1] = {};
    Exchange ex;
    ex.request = request;
    ex.request_size = request_size;
    ex.usb_request = usb_request;
    ex.usb_request_size = usb_request_size;
    ex.reply = reply;
    ex.reply_size = sizeof reply;
    const QDX_ERROR_CODE rc = send(session, command, ex);
    if (rc == 0 && status != nullptr)
        *status = reply[0];
    return rc;
}

QDX_ERROR_CODE sendRequest(buskern_device_handle session, const Command& command, const uint8_t* request,
                           uint32_t request_size, uint8_t* reply, uint32_t reply_size)
{
    Exchange ex;
    ex.request = request;
    ex.request_size = request_size;
    ex.reply = reply;
    ex.reply_size = reply_size;
    return send(session, command, ex);
}

QDX_ERROR_CODE sendQuery(buskern_device_handle session, const Command& command, uint8_t* reply,
                         uint32_t reply_size)
{
    // The ioctl request stays null with size 0, while the USB road sends these two zero bytes.
    static const uint8_t kNoData[2] = {0, 0};
    Exchange ex;
    ex.usb_request = kNoData;
    ex.usb_request_size = sizeof kNoData;
    ex.reply = reply;
    ex.reply_size = reply_size;
    return send(session, command, ex);
}

} // namespace fipcode
