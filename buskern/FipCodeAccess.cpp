// Controller commands: circuit start and validation, medium, noise
// management, controller memory and the bus arbiter. The self-tests, the
// variable commands and the message commands have files of their own.
#include "FipCodeAccess.h"

#include <string.h>

#include "ByteOrder.h"
#include "FipCodeCommand.h"
#include "FipCodeErrors.h"
#include "QdxDeviceAccess.h"

using fipcode::Command;
using fipcode::Exchange;
using fipcode::UsbReply;
using fipcode::putU16;
using fipcode::putU32;

namespace {

// Network configuration word that says whether the controller handles the
// medium redundancy itself (not 0) or the board's FIELDUAL chip does (0).
constexpr int kFipRedundancyWord = 13;

// USB request of the commands that send nothing on the ioctl road.
const uint8_t kUsbNoData[2] = {0, 0};

// Packs the macrocycle number into a two-byte word with putU16 and sends it with the status
// checked; FIP_START_BA, FIP_CONTINUE_BA and FIP_CHANGE_MACROCYCLE differ only in the command
// codes they pass.
QDX_ERROR_CODE macrocycleCommand(buskern_device_handle session, Command command, uint16_t macrocycle)
{
    uint8_t request[2];
    putU16(request, macrocycle);
    return fipcode::sendStatus(session, command, request, sizeof request);
}

// The FIELDUAL chip's sub-codes for a medium command word, in sending order.
int fieldualSubCodes(uint16_t command, uint8_t* codes)
{
    // The three pair tests exclude each other, so at most one of codes 6, 4 and 5 is added; bits
    // 0x10, 0x20 and 0x40 then add 1, 2 and 3. That gives at most four codes, the size of the
    // caller's array. For example, 0x36 fails the 0x05 and 0x09 tests, matches 0x06 to give 5,
    // then adds 1 and 2: {5, 1, 2}, so n is 3.
    int n = 0;
    if ((command & 0x05) == 0x05)
        codes[n++] = 6;
    else if ((command & 0x09) == 0x09)
        codes[n++] = 4;
    else if ((command & 0x06) == 0x06)
        codes[n++] = 5;
    if (command & 0x10)
        codes[n++] = 1;
    if (command & 0x20)
        codes[n++] = 2;
    if (command & 0x40)
        codes[n++] = 3;
    return n;
}

// Medium command in FIELDUAL mode: the chip's status is not looked at.
QDX_ERROR_CODE validMediumFieldual(buskern_device_handle session, uint16_t command)
{
    uint8_t reply[1] = {};
    Exchange ex;
    ex.reply = reply;
    ex.reply_size = sizeof reply;
    ex.status_rule = false;
    // A PCI/PCIe board takes the whole command word in one request with code 0x1D and no USB
    // sub-code.
    if (getDeviceType(session) != USB_TYPE) {
        uint8_t request[2];
        putU16(request, command);
        ex.request = request;
        ex.request_size = sizeof request;
        return fipcode::send(session, {0x1D, 0, UsbReply::Shifted}, ex);
    }
    // A USB board takes the command word as separate sub-codes; every one is
    // sent and the last result counts.
    uint8_t codes[4];
    const int n = fieldualSubCodes(command, codes);
    // When the command word sets none of the tested bits, n is 0, nothing is sent, and this
    // initial code is returned.
    QDX_ERROR_CODE rc = BK_ERR_REPLY_SIZE;
    for (int i = 0; i < n; ++i) {
        const uint8_t request[2] = {codes[i], 0};
        ex.request = request;
        ex.request_size = sizeof request;
        rc = fipcode::send(session, {0x1D, 0x50, UsbReply::Shifted}, ex);
    }
    return rc;
}

} // namespace

extern "C" {

QDX_ERROR_CODE FIP_START_CIRCUIT(buskern_device_handle session)
{
    const uint8_t request[2] = {0x00, 0x06};  // word 0x0600
    return fipcode::sendStatus(session, {0x32, 0xFF, UsbReply::Shifted}, request, sizeof request);
}

QDX_ERROR_CODE FIP_VALID_CIRCUIT(buskern_device_handle session)
{
    uint8_t reply[2] = {};
    const QDX_ERROR_CODE rc = fipcode::sendQuery(session, {0x38, 0x88, UsbReply::Circuit}, reply, sizeof reply);
    if (rc != 0)
        return rc;
    // The circuit counts as valid only when bit 0 of the reply's second byte is set.
    return (reply[1] & 0x01) != 0 ? 0 : BK_ERR_NOT_OPERATIONAL;
}

QDX_ERROR_CODE FIP_GET_MEDIUM(buskern_device_handle session, FIP_MEDIUM* medium)
{
    FIPCODE_CONF* code = getFipCodeConf(session);
    if (code == nullptr)
        return BK_ERR_NO_MEM_CODECONF;
    // The reply is one leading byte followed by the ten status words; reads start at reply + 1 to
    // skip that byte.
    uint8_t reply[1 + sizeof(FIP_MEDIUM)] = {};
    QDX_ERROR_CODE rc = fipcode::sendQuery(session, {0x39, 0x28, UsbReply::Shifted}, reply, sizeof reply);
    if (rc != 0)
        return rc;
    if (code->network_conf == nullptr)
        return BK_ERR_NO_MEM_CODECONF;
    // The words are copied out of the byte buffer into a uint16_t array so each of the ten words
    // has its bytes swapped in place, giving the host-order words that FIP_MEDIUM holds.
    uint16_t words[sizeof(FIP_MEDIUM) / 2];
    memcpy(words, reply + 1, sizeof words);
    LsbMsbToMsbLsb(sizeof(FIP_MEDIUM) / 2, words);
    memcpy(medium, words, sizeof words);
    // A non-zero redundancy word means the controller handles redundancy, and the controller's own
    // FIELDUAL_Status word is kept. Otherwise that word is replaced by the chip's byte. If the
    // chip read fails, the other nine words are already filled and the chip's error is returned.
    if (code->network_conf[kFipRedundancyWord] != 0)
        return 0;
    uint8_t fieldual = 0;
    rc = _HWX_FIELDUAL_GET_MEDIUM(getDeviceType(session), getDeviceHandle(session), &fieldual);
    if (rc == 0)
        medium->FIELDUAL_Status = fieldual;
    return rc;
}

QDX_ERROR_CODE FIP_VALID_MEDIUM(buskern_device_handle session, uint8_t redundancy, uint16_t command)
{
    if (const QDX_ERROR_CODE rc = fipcode::checkBoard(session))
        return rc;
    if (getNetworkConf(session) == nullptr)
        return BK_ERR_NO_MEMORY;
    // Redundancy 0 sends the command through the FIELDUAL path. Any other value sends command 0x3A
    // to the controller, and USB gets two zero bytes ahead of the word.
    if (redundancy == 0)
        return validMediumFieldual(session, command);
    uint8_t request[2];
    putU16(request, command);
    const uint8_t usb_request[4] = {0, 0, request[0], request[1]};
    return fipcode::sendStatus(session, {0x3A, 0xE0, UsbReply::Shifted}, request, sizeof request, usb_request,
                         sizeof usb_request);
}

QDX_ERROR_CODE FIP_NOISE_MANAGEMENT(buskern_device_handle session, uint8_t on)
{
    const uint8_t request[2] = {static_cast<uint8_t>(on != 0 ? 1 : 0), 0};
    return fipcode::sendStatus(session, {0x3B, 0xE1, UsbReply::Shifted}, request, sizeof request);
}

QDX_ERROR_CODE FIP_WRITE_PHY(buskern_device_handle session, uint16_t page, const uint8_t* data)
{
    // FIP_PAGE_LIMIT is exclusive: a page equal to it is refused before anything is sent.
    if (page >= FIP_PAGE_LIMIT)
        return BK_ERR_PAGE;
    // The request is the page word followed by FIP_PAGE_BYTES bytes copied from data, so data must
    // hold at least that many bytes.
    uint8_t request[2 + FIP_PAGE_BYTES];
    putU16(request, page);
    memcpy(request + 2, data, FIP_PAGE_BYTES);
    return fipcode::sendStatus(session, {0x3C, 0x80, UsbReply::Shifted}, request, sizeof request);
}

QDX_ERROR_CODE FIP_READ_PHY(buskern_device_handle session, uint16_t page, uint8_t* data)
{
    if (page >= FIP_PAGE_LIMIT)
        return BK_ERR_PAGE;
    uint8_t request[2];
    putU16(request, page);
    uint8_t reply[1 + FIP_PAGE_BYTES] = {};
    const QDX_ERROR_CODE rc =
        fipcode::sendRequest(session, {0x3D, 0x20, UsbReply::Shifted}, request, sizeof request, reply, sizeof reply);
    // data is written only on success, from the bytes after the reply's leading byte; on failure
    // the caller's buffer is left as it was.
    if (rc == 0)
        memcpy(data, reply + 1, FIP_PAGE_BYTES);
    return rc;
}

QDX_ERROR_CODE FIP_WRITE_WORD(buskern_device_handle session, uint32_t address, uint16_t value)
{
    // Addresses at or above FIP_WORD_ADDRESS_LIMIT are refused before sending.
    if (address >= FIP_WORD_ADDRESS_LIMIT)
        return BK_ERR_ADDRESS;
    uint8_t request[6];
    putU32(request, address);
    putU16(request + 4, value);
    return fipcode::sendStatus(session, {0x3E, 0, UsbReply::PciOnly}, request, sizeof request);
}

QDX_ERROR_CODE FIP_READ_WORD(buskern_device_handle session, uint32_t address, uint16_t* value)
{
    if (address >= FIP_WORD_ADDRESS_LIMIT)
        return BK_ERR_ADDRESS;
    uint8_t request[4];
    putU32(request, address);
    uint8_t reply[3] = {};
    const QDX_ERROR_CODE rc =
        fipcode::sendRequest(session, {0x3F, 0, UsbReply::PciOnly}, request, sizeof request, reply, sizeof reply);
    // The word is taken from reply bytes 1 and 2, after the leading byte.
    if (rc == 0)
        *value = fipcode::getU16(reply + 1);
    return rc;
}

QDX_ERROR_CODE FIP_WRITE_DESC(buskern_device_handle session, uint32_t address, const uint16_t* words)
{
    if (address >= FIP_WORD_ADDRESS_LIMIT)
        return BK_ERR_ADDRESS;
    // A 32-bit address followed by 16 words, which is one variable descriptor's size in
    // BusKernVar's addressing; words must hold 16 entries.
    uint8_t request[4 + 2 * 16];
    putU32(request, address);
    for (int i = 0; i < 16; ++i)
        putU16(request + 4 + 2 * i, words[i]);
    return fipcode::sendStatus(session, {0x40, 0, UsbReply::PciOnly}, request, sizeof request);
}

QDX_ERROR_CODE FIP_START_BA(buskern_device_handle session, uint16_t macrocycle)
{
    return macrocycleCommand(session, {0x4D, 0xD0, UsbReply::Shifted}, macrocycle);
}

QDX_ERROR_CODE FIP_STOP_BA(buskern_device_handle session)
{
    // On the ioctl road the request is empty, while a USB board still gets the two zero bytes of
    // kUsbNoData.
    return fipcode::sendStatus(session, {0x4E, 0xD1, UsbReply::Shifted}, nullptr, 0, kUsbNoData, sizeof kUsbNoData);
}

QDX_ERROR_CODE FIP_CONTINUE_BA(buskern_device_handle session, uint16_t macrocycle)
{
    return macrocycleCommand(session, {0x4F, 0xD3, UsbReply::Shifted}, macrocycle);
}

QDX_ERROR_CODE FIP_CHANGE_MACROCYCLE(buskern_device_handle session, uint16_t macrocycle)
{
    return macrocycleCommand(session, {0x50, 0xD2, UsbReply::Shifted}, macrocycle);
}

QDX_ERROR_CODE FIP_SYNCHRO_BA(buskern_device_handle session)
{
    return fipcode::sendStatus(session, {0x51, 0xD4, UsbReply::Shifted}, nullptr, 0, kUsbNoData, sizeof kUsbNoData);
}

QDX_ERROR_CODE FIP_CHANGE_PARAM_BA(buskern_device_handle session, const uint16_t* parameters)
{
    if (const QDX_ERROR_CODE rc = fipcode::checkBoard(session))
        return rc;
    // A null parameter block is answered with BK_ERR_NO_MEMORY, after the board check.
    if (parameters == nullptr)
        return BK_ERR_NO_MEMORY;
    // The controller takes the parameter words most significant byte first.
    uint16_t words[FIP_BA_PARAM_WORDS];
    memcpy(words, parameters, sizeof words);
    LsbMsbToMsbLsb(FIP_BA_PARAM_WORDS, words);
    // The USB request is two zero bytes followed by the swapped words. The ioctl request is the
    // same buffer starting at offset 2, so both roads carry identical words.
    uint8_t usb_request[2 + sizeof words] = {0, 0};
    memcpy(usb_request + 2, words, sizeof words);
    return fipcode::sendStatus(session, {0x52, 0xD5, UsbReply::Shifted}, usb_request + 2, sizeof words, usb_request,
                         sizeof usb_request);
}

} // extern "C"
