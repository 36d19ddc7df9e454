// The common sequence of every controller command: board check, one exchange
// by the board's road, reply size check and the controller's refusal bit.
// Each command function in FipCodeAccess*.cpp states its request and reply
// and evaluates what comes back.
#ifndef BUSKERN_FIPCODECOMMAND_H
#define BUSKERN_FIPCODECOMMAND_H

#include <stdint.h>

#include "BusKernMemMng.h"

namespace fipcode {

// How the card's reply bytes r0, r1, ... fill the reply area on the USB road.
enum class UsbReply : uint8_t {
    PciOnly,    // the command does not exist on USB boards
    Shifted,    // area[i] = r[i + 1]: status first, then the data
    Circuit,    // area[0] = r1 (status), area[1] = r0 (validity byte)
    VarLength,  // area[0] = r1, area[1..2] = reply length - 2, then r2 onwards
    WordCount   // area[0] = r1, area[1..2] = (reply length - 2) / 2, then r2 onwards
};

struct Command {
    uint8_t number;     // ioctl command number (last byte of the request number)
    uint8_t usb_id;     // card command identifier
    UsbReply usb_reply;
};

struct Exchange {
    const uint8_t* request = nullptr;  // ioctl request bytes
    uint32_t request_size = 0;
    uint8_t* reply = nullptr;          // reply area, status byte first
    uint32_t reply_size = 0;
    const uint8_t* usb_request = nullptr;  // USB request bytes when they differ
    uint16_t usb_request_size = 0;
    bool status_rule = true;           // status bit 7 turns into 0x6000000x
};

// Sends the command and checks the reply. 0 means the reply area holds a
// complete reply that the controller did not refuse; the command's own
// evaluation follows. Otherwise the code to return.
QDX_ERROR_CODE send(buskern_device_handle session, const Command& command, Exchange& exchange);

// A command whose reply is the status byte alone; `request` goes to both
// roads unless `usb_request` is given. The status is stored when asked for.
QDX_ERROR_CODE sendStatus(buskern_device_handle session, const Command& command, const uint8_t* request,
                          uint32_t request_size, const uint8_t* usb_request = nullptr,
                          uint16_t usb_request_size = 0, uint8_t* status = nullptr);

// A command with the same request on both roads and a reply area.
QDX_ERROR_CODE sendRequest(buskern_device_handle session, const Command& command, const uint8_t* request,
                           uint32_t request_size, uint8_t* reply, uint32_t reply_size);

// A command that sends nothing on the ioctl road and two zero bytes on the
// USB road, and answers into `reply`.
QDX_ERROR_CODE sendQuery(buskern_device_handle session, const Command& command, uint8_t* reply,
                         uint32_t reply_size);

// 0x30004009 when the session has no board that commands can reach.
QDX_ERROR_CODE checkBoard(buskern_device_handle session);

// Little-endian fields of requests and replies.
inline void putU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(uint8_t* p, uint32_t v)
{
    putU16(p, static_cast<uint16_t>(v));
    putU16(p + 2, static_cast<uint16_t>(v >> 16));
}
inline uint16_t getU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace fipcode

#endif
