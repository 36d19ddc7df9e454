// Controller self-tests, run by the network start on PCI/PCIe boards. Each
// returns a verdict: 1 passed, 0 failed. A test fails when the board cannot be
// reached or answers short; USB boards have no self-tests (nothing is sent).
#include <string.h>

#include "ByteOrder.h"
#include "FipCodeAccess.h"
#include "FipCodeCommand.h"

using fipcode::Command;
using fipcode::Exchange;
using fipcode::UsbReply;

namespace {

// The page the FIFO read and timer tests prepare before their command.
constexpr uint16_t kScratchPage = 1;

bool testable(buskern_device_handle session)
{
    return fipcode::checkBoard(session) == 0 && getDeviceType(session) != USB_TYPE;
}

// Sends a self-test command; the reply's status bit is the test's to judge.
bool runTest(buskern_device_handle session, uint8_t number, const uint8_t* request, uint32_t request_size,
             uint8_t* reply, uint32_t reply_size)
{
    Exchange ex;
    ex.request = request;
    ex.request_size = request_size;
    ex.reply = reply;
    ex.reply_size = reply_size;
    ex.status_rule = false;
    return fipcode::send(session, Command{number, 0, UsbReply::PciOnly}, ex) == 0;
}

bool writeScratchPage(buskern_device_handle session, uint16_t first_word)
{
    uint8_t page[FIP_PAGE_BYTES] = {};
    fipcode::putU16(page, first_word);
    return FIP_WRITE_PHY(session, kScratchPage, page) == 0;
}

} // namespace

extern "C" {

uint8_t FIP_TEST_W_FIFO(buskern_device_handle session)
{
    if (!testable(session))
        return 0;
    const uint8_t request[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    uint8_t status = 0;
    if (!runTest(session, 0x33, request, sizeof request, &status, 1))
        return 0;
    return (status & 0x08) == 0 ? 1 : 0;
}

uint8_t FIP_TEST_R_FIFO(buskern_device_handle session)
{
    if (!testable(session) || !writeScratchPage(session, 0xABCD))
        return 0;
    uint8_t reply[2] = {};
    if (!runTest(session, 0x34, nullptr, 0, reply, sizeof reply))
        return 0;
    return fipcode::getU16(reply) == 0xABCD ? 1 : 0;
}

uint8_t FIP_TEST_IRQ(buskern_device_handle session)
{
    if (!testable(session))
        return 0;
    uint8_t status = 0;
    if (!runTest(session, 0x35, nullptr, 0, &status, 1))
        return 0;
    return (status & 0x20) != 0 ? 1 : 0;
}

uint8_t FIP_TEST_REGISTERS(buskern_device_handle session)
{
    if (!testable(session))
        return 0;
    const uint8_t request[2] = {0xDC, 0xBA};
    uint8_t reply[2] = {};
    if (!runTest(session, 0x36, request, sizeof request, reply, sizeof reply))
        return 0;
    return memcmp(reply, request, sizeof reply) == 0 ? 1 : 0;
}

uint8_t FIP_TEST_TIMERS(buskern_device_handle session)
{
    if (!testable(session) || !writeScratchPage(session, 0))
        return 0;
    const uint8_t request[2] = {0xFE, 0xFF};  // word 0xFFFE
    uint8_t reply[2] = {};
    if (!runTest(session, 0x37, request, sizeof request, reply, sizeof reply))
        return 0;
    uint16_t count = fipcode::getU16(reply);
    Swap16(&count);
    return count > 1589 && count <= 1610 ? 1 : 0;
}

} // extern "C"
