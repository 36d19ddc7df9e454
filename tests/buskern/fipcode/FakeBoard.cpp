/*
 * Replaces the two roads that controller commands take. The constructor installs ioctlRoad and
 * execRoad and publishes the board in the static current, which both roads read, so the latest
 * board constructed receives every call. Each road logs the call, then serves page writes and
 * reads from memory when memory_pages is set; otherwise it hands the call to the test's pci or usb
 * answer, or succeeds with a default reply. answerPci and answerUsb install fixed answers, and
 * word reads 16-bit values back from the stored pages.
 */
#include "FakeBoard.h"

#include <string.h>

#include <algorithm>

namespace fake {

// Set by the constructor and reset to null by the destructor; both roads dereference it without a
// check, so commands may only arrive while a board exists.
FakeBoard* FakeBoard::current = nullptr;

namespace {

// The page command numbers: on the PCI road they are matched against the low byte of the ioctl
// request, and on the USB road against the exec identifier.
constexpr uint8_t kWritePhy = 0x3C, kReadPhy = 0x3D;
constexpr uint8_t kUsbWritePhy = 0x80, kUsbReadPhy = 0x20;
constexpr uint8_t kRefused = 0x81;

// Page writes and reads carry the page first, little-endian.
uint16_t pageOf(const uint8_t* bytes)
{
    // Example: the bytes 0x05, 0x01 give page 0x0105.
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Stores a page; the status the controller answers with.
uint8_t writePage(FakeBoard& board, const uint8_t* request)
{
    const uint16_t page = pageOf(request);
    // fail_page defaults to -1, which no uint16_t page equals, so nothing is refused until a test
    // sets it; a refused write is neither logged nor stored.
    if (board.fail_page == page)
        return kRefused;
    Page bytes;
    // The page's 128 bytes follow its two page bytes in the request.
    memcpy(bytes.data(), request + 2, bytes.size());
    // writes keeps every write in order, rewrites included, while memory keeps only the latest
    // bytes of each page.
    board.writes.push_back({page, bytes});
    board.memory[page] = bytes;
    return 0;
}

Page readPage(const FakeBoard& board, const uint8_t* request)
{
    auto it = board.memory.find(pageOf(request));
    // A page that was never written reads as 128 zero bytes.
    return it != board.memory.end() ? it->second : Page{};
}

int ioctlRoad(int32_t handle, unsigned long request, FIP_DRIVER_REQUEST* block)
{
    FakeBoard& board = *FakeBoard::current;
    const uint8_t* in = static_cast<const uint8_t*>(block->in_data);
    // A null in_data is logged as an empty byte list.
    IoctlCall call{handle, request, std::vector<uint8_t>(in, in + (in != nullptr ? block->in_size : 0)),
                   block->out_size};
    board.ioctls.push_back(call);
    uint8_t* area = static_cast<uint8_t*>(block->out_data);
    const uint8_t number = static_cast<uint8_t>(request & 0xFF);
    if (board.memory_pages && number == kWritePhy) {
        // The status goes into byte 0 of the reply area; the rest of the area is left as it was.
        area[0] = writePage(board, in);
        block->done_size = block->out_size;
        return 0;
    }
    if (board.memory_pages && number == kReadPhy) {
        const Page page = readPage(board, in);
        // Reply layout: status 0 in byte 0, then the 128 page bytes from offset 1.
        area[0] = 0;
        memcpy(area + 1, page.data(), page.size());
        block->done_size = block->out_size;
        return 0;
    }
    // The full size counts as delivered unless the pci answer lowers it; with no answer, the ioctl
    // returns 0 and the area is left untouched.
    block->done_size = block->out_size;
    return board.pci ? board.pci(call, area, &block->done_size) : 0;
}

QDX_ERROR_CODE execRoad(int32_t handle, uint8_t destination, uint8_t id, uint16_t length, uint8_t* data,
                        uint16_t* reply_length, uint8_t* reply, uint8_t crc)
{
    FakeBoard& board = *FakeBoard::current;
    ExecCall call{handle, destination, id, std::vector<uint8_t>(data, data + length), crc};
    board.execs.push_back(call);
    if (board.memory_pages && id == kUsbWritePhy) {
        // The status goes into byte 1 of the reply, and the length is 2.
        reply[1] = writePage(board, data);
        *reply_length = 2;
        return 0;
    }
    if (board.memory_pages && id == kUsbReadPhy) {
        const Page page = readPage(board, data);
        // The page bytes start at offset 2, so the reply length is 2 + 128 = 130.
        memcpy(reply + 2, page.data(), page.size());
        *reply_length = 2 + page.size();
        return 0;
    }
    *reply_length = 2;
    return board.usb ? board.usb(call, reply, reply_length) : 0;
}

} // namespace

FakeBoard::FakeBoard()
{
    current = this;
    fipSetIoctlRoad(ioctlRoad);
    fipSetExecByIdRoad(execRoad);
}

FakeBoard::~FakeBoard()
{
    fipSetIoctlRoad(nullptr);
    fipSetExecByIdRoad(nullptr);
    current = nullptr;
}

void FakeBoard::answerPci(std::vector<uint8_t> area, uint32_t short_by)
{
    pci = [area, short_by](const IoctlCall& call, uint8_t* out, uint32_t* done) {
        // At most out_size bytes are copied; short_by lowers the delivered size, so out_size 16
        // with short_by 4 reports 12.
        memcpy(out, area.data(), std::min<size_t>(area.size(), call.out_size));
        *done = call.out_size - short_by;
        return 0;
    };
}

void FakeBoard::answerUsb(std::vector<uint8_t> bytes)
{
    usb = [bytes](const ExecCall&, uint8_t* reply, uint16_t* length) {
        memcpy(reply, bytes.data(), std::min<size_t>(bytes.size(), FIP_USB_BUFFER_SIZE));
        *length = static_cast<uint16_t>(bytes.size());
        return QDX_ERROR_CODE(0);
    };
}

uint16_t FakeBoard::word(uint32_t address) const
{
    // A 128-byte page holds 64 words, so address 130 is page 2, word 2, which is bytes 4 and 5 of
    // that page.
    auto it = memory.find(static_cast<uint16_t>(address / 64));
    if (it == memory.end())
        return 0;
    const uint8_t* p = it->second.data() + 2 * (address % 64);
    // Most significant byte first: the bytes 0x12, 0x34 read as 0x1234.
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

} // namespace fake
