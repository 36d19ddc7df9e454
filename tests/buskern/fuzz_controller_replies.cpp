// Feeds arbitrary board replies to the controller commands that read data
// out of a reply: the USB road's reply mapping (status, lengths and counts
// carried by the card's bytes) and the PCI road's reply area, then each
// command's own reading of it (FIP_PURGE_MSG's word count, FIP_READ_MSG's
// message, the variable and event readers). Whatever the board answers, a
// command returns a code and never reads or writes past a buffer.
//
// Input: byte 0 picks the road (bit 0: USB) and, on the PCI road, how many
// bytes short the delivered size is (bits 1-3); byte 1 picks the command;
// the rest is the board's reply.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "FipCodeAccess.h"
#include "fipcode/FakeBoard.h"
#include "fipcode/FakeDeviceAccess.h"
#include "fipcode/Station.h"

namespace {

using Command = std::function<void(buskern_device_handle)>;

void checkPurge(buskern_device_handle s)
{
    uint16_t count = 0xFFFF;
    uint16_t words[FIP_PURGE_MSG_MAX_WORDS];
    if (FIP_PURGE_MSG(s, 3, &count, words) == 0 && count > FIP_PURGE_MSG_MAX_WORDS)
        abort();
}

const std::vector<Command>& commands()
{
    static const std::vector<Command> list = {
        checkPurge,
        [](buskern_device_handle s) {
            FIP_MSG msg;
            FIP_READ_MSG(s, &msg);
        },
        [](buskern_device_handle s) {
            uint8_t data[FIP_VAR_BUFFER_SIZE];
            uint8_t prompt = 0, refreshed = 0;
            FIP_READ_VAR(s, 11, data, &prompt, &refreshed);
        },
        [](buskern_device_handle s) {
            uint8_t data[FIP_VAR_BUFFER_SIZE];
            uint8_t prompt = 0, refreshed = 0;
            FIP_READ_VAR_SVF(s, 11, data, &prompt, &refreshed);
        },
        [](buskern_device_handle s) {
            uint8_t data[FIP_VAR_TIME_BUFFER_SIZE];
            uint32_t t[4];
            uint8_t prompt = 0, refreshed = 0;
            FIP_READ_VAR_TIME(s, 11, data, &t[0], &t[1], &t[2], &t[3], &prompt, &refreshed);
        },
        [](buskern_device_handle s) {
            uint8_t list[FIP_LSTPRESENT_SIZE];
            FIP_READ_LSTPRESENT(s, list);
        },
        [](buskern_device_handle s) {
            uint16_t code = 0, parameter = 0;
            FIP_READ_EVT(s, &code, &parameter);
        },
        [](buskern_device_handle s) {
            FIP_MEDIUM medium;
            FIP_GET_MEDIUM(s, &medium);
        },
        [](buskern_device_handle s) {
            uint8_t page[FIP_PAGE_BYTES];
            FIP_READ_PHY(s, 0x0123, page);
        },
        [](buskern_device_handle s) {
            uint16_t value = 0;
            FIP_READ_WORD(s, 0x1234, &value);
        },
        [](buskern_device_handle s) {
            FIP_MSG msg = {};
            uint8_t status = 0;
            FIP_WRITE_MSG(s, 1, &msg, &status);
        },
        [](buskern_device_handle s) {
            FIP_TEST_W_FIFO(s);
            FIP_TEST_R_FIFO(s);
            FIP_TEST_IRQ(s);
            FIP_TEST_REGISTERS(s);
            FIP_TEST_TIMERS(s);
        },
        [](buskern_device_handle s) {
            FIP_START_CIRCUIT(s);
            FIP_VALID_CIRCUIT(s);
            FIP_START_BA(s, 1);
            FIP_STOP_BA(s);
        },
    };
    return list;
}

struct SessionDeleter {
    void operator()(BUSKERN_SESSION* s) const { clearBusKernSession(s); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool usb = (data[0] & 1) != 0;
    const uint32_t short_by = (data[0] >> 1) & 7;
    const Command& command = commands()[data[1] % commands().size()];
    const std::vector<uint8_t> reply(data + 2, data + size);

    fake::deviceAccess() = {};
    fake::FakeBoard board;
    board.memory_pages = false; // every command is answered with the input
    board.usb = [&reply](const fake::ExecCall&, uint8_t* out, uint16_t* length) {
        std::copy_n(reply.begin(), std::min<size_t>(reply.size(), FIP_USB_BUFFER_SIZE), out);
        // The card's LEN may claim more than the client's buffer holds.
        *length = static_cast<uint16_t>(std::min<size_t>(reply.size(), 0xFFFF));
        return QDX_ERROR_CODE(0);
    };
    board.pci = [&reply, short_by](const fake::IoctlCall& call, uint8_t* area, uint32_t* done) {
        std::copy_n(reply.begin(), std::min<size_t>(reply.size(), call.out_size), area);
        *done = call.out_size > short_by ? call.out_size - short_by : 0;
        return 0;
    };
    std::unique_ptr<BUSKERN_SESSION, SessionDeleter> session(
        fake::makeCommandSession(usb ? USB_TYPE : PCI_PCIE_TYPE, usb ? 3 : 7));
    command(session.get());
    return 0;
}
