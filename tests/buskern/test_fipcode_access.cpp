// Controller commands on both roads: request numbers and bytes, reply
// evaluation, the controller's refusal bit, short replies and argument checks.
#include <linux/ioctl.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FipCodeAccess.h"
#include "FipCodeErrors.h"
#include "QdxErrors.h"
#include "fipcode/FakeBoard.h"
#include "fipcode/FakeDeviceAccess.h"
#include "fipcode/Station.h"

using Bytes = std::vector<uint8_t>;
using fake::FakeBoard;

namespace {

// The tests check that every ioctl made on a PCI session goes to this descriptor.
constexpr int32_t kFd = 7;         // a PCI board's device node
constexpr int32_t kUsbHandle = 3;  // a USB board's small handle

// Clears each session through clearBusKernSession when its owner leaves scope. This still happens
// when an ASSERT ends a test early.
struct SessionDeleter {
    void operator()(BUSKERN_SESSION* s) const { clearBusKernSession(s); }
};
using Session = std::unique_ptr<BUSKERN_SESSION, SessionDeleter>;

// A session on a board of `type` that the commands can run on (see
// fake::makeCommandSession).
Session boardSession(int32_t type)
{
    // USB sessions get kUsbHandle and every other type gets kFd, so the tests can compare a
    // recorded call's handle against the matching constant.
    return Session(fake::makeCommandSession(type, type == USB_TYPE ? kUsbHandle : kFd));
}

// Fills n bytes counting up from first, wrapping modulo 256 through the cast. For example,
// range(0x10, 3) is {0x10, 0x11, 0x12}, and range(0x40, 126) ends at 0xBD.
Bytes range(uint8_t first, size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(first + i);
    return b;
}

// Takes a by value, so the caller's vector stays unchanged and the joined copy is returned.
Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Output targets for the table's command lambdas. Being globals, they need no capture and outlive
// the table that gtest copies. The tests never read what lands in them.
FIP_MEDIUM g_medium;
// Large enough for every reply area in the table, the largest being READ_MSG's 267 bytes.
uint8_t g_buffer[512];
uint8_t g_flag1, g_flag2;
uint16_t g_u16a, g_u16b;
uint32_t g_times[4];
FIP_MSG g_msg;

// One command as both roads must carry it.
struct Row {
    // Also becomes the gtest test-name suffix, with spaces turned into underscores.
    std::string name;
    // Runs the command on the given session and returns its result code, so one row drives both
    // roads.
    std::function<QDX_ERROR_CODE(buskern_device_handle)> call;
    uint8_t number;      // ioctl command number
    Bytes ioctl_in;      // ioctl request bytes
    uint32_t out_size;   // ioctl reply size
    int usb_id;          // -1: PCI only
    Bytes usb_in;        // USB request bytes
    Bytes pci_reply;     // a reply area the command accepts (zeros when empty)
    Bytes usb_reply;     // a card reply the command accepts ({0, 0} when empty)
    // False only for "VALID_MEDIUM mode 0". On USB that command sends one request per sub-code and
    // never checks the status byte, so the per-row status and short-reply checks are adjusted for
    // it.
    bool status_rule = true;
};

// gtest calls this to print a parameter in failure messages, so only the row's name appears
// instead of a raw dump of the struct and its std::function.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

std::vector<Row> commandTable()
{
    // page is one 128-byte physical page for WRITE_PHY, value is the 126 value bytes for
    // WRITE_VAR, and msg is a 266-byte message buffer whose bytes are i * 3 truncated to 8 bits.
    const Bytes page = range(0x10, 128);
    const Bytes value = range(0x40, 126);
    Bytes msg(266);
    for (size_t i = 0; i < msg.size(); ++i)
        msg[i] = static_cast<uint8_t>(i * 3);
    // The last word, 0xABCD, has distinct high and low bytes, so a byte-order slip in the
    // descriptor request shows up.
    static const uint16_t desc[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xABCD};
    static const uint16_t params[5] = {0x0102, 0x0304, 0x0506, 0x0708, 0x090A};
    // The four leading bytes are address 0x100 as a little-endian 32-bit value. Each word then
    // follows low byte first, so 0xABCD ends the request as 0xCD, 0xAB.
    Bytes desc_bytes = {0x00, 0x01, 0x00, 0x00};
    for (uint16_t w : desc)
        desc_bytes.insert(desc_bytes.end(), {uint8_t(w), uint8_t(w >> 8)});
    // The same five parameter words written high byte first, so 0x0102 becomes 1, 2. This is the
    // byte order both roads expect for CHANGE_PARAM_BA.
    const Bytes params_be = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // A time variable of 5 value bytes: N = 9, count word, PDU, L, value.
    const Bytes time_value = {0x12, 0x00, 0x00, 0x00, 0x07};
    // PCI reply area: status 0, N = 9 as two little-endian bytes (L 5 + 4), count word 0x0001 high
    // byte first, PDU 0x40, L 5, value. The USB form drops N and starts with r0 and status.
    const Bytes pci_time = concat({0x00, 9, 0, 0x00, 0x01, 0x40, 5}, time_value);
    const Bytes usb_time = concat({0x00, 0x00, 0x00, 0x01, 0x40, 5}, time_value);

    // Reply sizes are the status byte plus the payload. READ_PHY's 129 is 1 + 128 page bytes.
    // READ_VAR's 131 is 1 + 2 bytes of N + 128. READ_MSG's 267 is 1 + 266. GET_MEDIUM's 21 is 1 +
    // 10 words. READ_LSTPRESENT's 71 is 1 + 70. Arguments go into ioctl_in low byte first:
    // WRITE_WORD's address 0xFFFFF becomes FF FF 0F 00. SEND_APER's priority 1 or 2 becomes an
    // extra byte 0xC0 or 0xC1, and that same value is the USB id.
    return {
        {"VALID_MEDIUM mode 0", [](auto s) { return FIP_VALID_MEDIUM(s, 0, 0x0075); }, 0x1D, {0x75, 0x00}, 1, -1, {}, {}, {}, false},
        {"START_CIRCUIT", [](auto s) { return FIP_START_CIRCUIT(s); }, 0x32, {0x00, 0x06}, 1, 0xFF, {0x00, 0x06}, {}, {}},
        {"VALID_CIRCUIT", [](auto s) { return FIP_VALID_CIRCUIT(s); }, 0x38, {}, 2, 0x88, {0, 0}, {0x00, 0x01}, {0x01, 0x00}},
        {"GET_MEDIUM", [](auto s) { return FIP_GET_MEDIUM(s, &g_medium); }, 0x39, {}, 21, 0x28, {0, 0}, {}, {}},
        {"VALID_MEDIUM mode 1", [](auto s) { return FIP_VALID_MEDIUM(s, 1, 0x0175); }, 0x3A, {0x75, 0x01}, 1, 0xE0, {0, 0, 0x75, 0x01}, {}, {}},
        {"NOISE_MANAGEMENT", [](auto s) { return FIP_NOISE_MANAGEMENT(s, 5); }, 0x3B, {0x01, 0x00}, 1, 0xE1, {0x01, 0x00}, {}, {}},
        {"WRITE_PHY", [page](auto s) { return FIP_WRITE_PHY(s, 0x3FFF, page.data()); }, 0x3C, concat({0xFF, 0x3F}, page), 1, 0x80, concat({0xFF, 0x3F}, page), {}, {}},
        {"READ_PHY", [](auto s) { return FIP_READ_PHY(s, 0x0102, g_buffer); }, 0x3D, {0x02, 0x01}, 129, 0x20, {0x02, 0x01}, {}, {}},
        {"WRITE_WORD", [](auto s) { return FIP_WRITE_WORD(s, 0xFFFFF, 0x1234); }, 0x3E, {0xFF, 0xFF, 0x0F, 0x00, 0x34, 0x12}, 1, -1, {}, {}, {}},
        {"READ_WORD", [](auto s) { return FIP_READ_WORD(s, 0x12345, &g_u16a); }, 0x3F, {0x45, 0x23, 0x01, 0x00}, 3, -1, {}, {}, {}},
        {"WRITE_DESC", [](auto s) { return FIP_WRITE_DESC(s, 0x100, desc); }, 0x40, desc_bytes, 1, -1, {}, {}, {}},
        {"WRITE_VAR", [value](auto s) { return FIP_WRITE_VAR(s, 0x000B, value.data()); }, 0x41, concat({0x0B, 0x00}, value), 1, 0x90, concat({0x0B, 0x00}, value), {}, {}},
        {"READ_VAR", [](auto s) { return FIP_READ_VAR(s, 0x0C01, g_buffer, &g_flag1, &g_flag2); }, 0x42, {0x01, 0x0C}, 131, 0x30, {0x01, 0x0C}, {0x00, 2, 0, 0x40, 0}, {0, 0, 0x40, 0}},
        {"READ_VAR_SVF", [](auto s) { return FIP_READ_VAR_SVF(s, 0x0C01, g_buffer, &g_flag1, &g_flag2); }, 0x43, {0x01, 0x0C}, 131, 0x31, {0x01, 0x0C}, {0x00, 2, 0, 0x40, 0}, {0, 0, 0x40, 0}},
        {"READ_VAR_TIME", [](auto s) { return FIP_READ_VAR_TIME(s, 11, g_buffer, &g_times[0], &g_times[1], &g_times[2], &g_times[3], &g_flag1, &g_flag2); }, 0x44, {0x0B, 0x00}, 133, 0x32, {0x0B, 0x00}, pci_time, usb_time},
        {"READ_LSTPRESENT", [](auto s) { return FIP_READ_LSTPRESENT(s, g_buffer); }, 0x45, {}, 71, 0x35, {0, 0}, {}, {}},
        {"SEND_APER urgent", [](auto s) { return FIP_SEND_APER(s, 0x010C, 1); }, 0x46, {0x0C, 0x01, 0xC0}, 1, 0xC0, {0x0C, 0x01}, {}, {}},
        {"SEND_APER normal", [](auto s) { return FIP_SEND_APER(s, 0x010C, 2); }, 0x46, {0x0C, 0x01, 0xC1}, 1, 0xC1, {0x0C, 0x01}, {}, {}},
        {"PURGE_APER", [](auto s) { return FIP_PURGE_APER(s, 3); }, 0x47, {0x03}, 1, 0xC2, {0, 0, 0x03}, {}, {}},
        {"READ_EVT", [](auto s) { return FIP_READ_EVT(s, &g_u16a, &g_u16b); }, 0x48, {}, 5, 0x40, {0, 0}, {}, {}},
        {"ACQ_EOC", [](auto s) { return FIP_ACQ_EOC(s, 1); }, 0x49, {0x01, 0x00}, 1, 0xA1, {0x01, 0x00}, {}, {}},
        {"WRITE_MSG", [msg](auto s) { return FIP_WRITE_MSG(s, 8, reinterpret_cast<const FIP_MSG*>(msg.data()), &g_flag1); }, 0x4A, concat({0x08, 0x00}, msg), 1, 0xB0, concat({0x08, 0x00}, msg), {}, {}},
        {"READ_MSG", [](auto s) { return FIP_READ_MSG(s, &g_msg); }, 0x4B, {}, 267, 0x51, {0, 0}, {}, {}},
        {"PURGE_MSG", [](auto s) { return FIP_PURGE_MSG(s, 8, &g_u16a, reinterpret_cast<uint16_t*>(g_buffer)); }, 0x4C, {0x08, 0x00}, 131, 0x52, {0x08, 0x00}, {}, {}},
        {"START_BA", [](auto s) { return FIP_START_BA(s, 0x0480); }, 0x4D, {0x80, 0x04}, 1, 0xD0, {0x80, 0x04}, {}, {}},
        {"STOP_BA", [](auto s) { return FIP_STOP_BA(s); }, 0x4E, {}, 1, 0xD1, {0, 0}, {}, {}},
        {"CONTINUE_BA", [](auto s) { return FIP_CONTINUE_BA(s, 0x0480); }, 0x4F, {0x80, 0x04}, 1, 0xD3, {0x80, 0x04}, {}, {}},
        {"CHANGE_MACROCYCLE", [](auto s) { return FIP_CHANGE_MACROCYCLE(s, 0x0500); }, 0x50, {0x00, 0x05}, 1, 0xD2, {0x00, 0x05}, {}, {}},
        {"SYNCHRO_BA", [](auto s) { return FIP_SYNCHRO_BA(s); }, 0x51, {}, 1, 0xD4, {0, 0}, {}, {}},
        {"CHANGE_PARAM_BA", [](auto s) { return FIP_CHANGE_PARAM_BA(s, params); }, 0x52, params_be, 1, 0xD5, concat({0, 0}, params_be), {}, {}},
    };
}

// The USB form of a reply area: r0, then the area (status first).
Bytes usbForm(const Row& row, uint8_t status)
{
    // Rows without a card reply get the minimal {r0, status}. For READ_VAR with status 0x85 the
    // result is {0, 0x85, 0x40, 0}.
    Bytes reply = row.usb_reply.empty() ? Bytes{0, 0} : row.usb_reply;
    reply[1] = status;
    return reply;
}

class CommandTable : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        // Resets the shared fake device-access state, such as the FIELDUAL value and result, so
        // settings from an earlier test cannot change this one's outcome.
        fake::deviceAccess() = {};
        board.memory_pages = false;
    }
    // Records every ioctl, exec-by-id request and page write that the sessions make, and serves
    // the canned answers that the tests set.
    FakeBoard board;
};

TEST_P(CommandTable, IoctlRoadCarriesTheRequestBlock)
{
    const Row& row = GetParam();
    Session s = boardSession(PCI_PCIE_TYPE);
    // Rows without a reply area rely on the board's default reply, which the row comment describes
    // as zeros.
    if (!row.pci_reply.empty())
        board.answerPci(row.pci_reply);
    EXPECT_EQ(row.call(s.get()), 0u);
    ASSERT_EQ(board.ioctls.size(), 1u);
    const fake::IoctlCall& call = board.ioctls[0];
    EXPECT_EQ(call.handle, kFd);
    // With size 4 and type 0xFF, _IOWR gives 0xC0000000 (read-write) | 4 << 16 | 0xFF << 8 |
    // number. START_CIRCUIT's 0x32 therefore gives 0xC004FF32, which the next line checks as a
    // plain sum.
    EXPECT_EQ(call.request, static_cast<unsigned long>(_IOWR(0xFF, row.number, 4)));
    EXPECT_EQ(call.request, 0xC004FF00ul + row.number);
    EXPECT_EQ(call.in, row.ioctl_in);
    EXPECT_EQ(call.out_size, row.out_size);
    // A PCI session must never fall back to the USB road.
    EXPECT_TRUE(board.execs.empty());
}

TEST_P(CommandTable, UsbRoadSendsOneExecByIdRequest)
{
    const Row& row = GetParam();
    Session s = boardSession(USB_TYPE);
    // The medium command in mode 0 sends four requests for command 0x75, each with id 0x50, and
    // the first carries sub-code 6.
    if (!row.status_rule) {
        // The FIELDUAL medium command: one request per sub-code (0x75: 6, 1, 2, 3).
        EXPECT_EQ(row.call(s.get()), 0u);
        ASSERT_EQ(board.execs.size(), 4u);
        EXPECT_EQ(board.execs[0].id, 0x50);
        EXPECT_EQ(board.execs[0].data, (Bytes{6, 0}));
        return;
    }
    // PCI-only commands refuse a USB board with 0x30008000 before anything is sent.
    if (row.usb_id < 0) {
        EXPECT_EQ(row.call(s.get()), 0x30008000u);
        EXPECT_TRUE(board.execs.empty());
        return;
    }
    board.answerUsb(usbForm(row, 0));
    EXPECT_EQ(row.call(s.get()), 0u);
    ASSERT_EQ(board.execs.size(), 1u);
    const fake::ExecCall& call = board.execs[0];
    EXPECT_EQ(call.handle, kUsbHandle);
    // Every command goes to destination 1 with a zero crc field. Only id and data differ from row
    // to row.
    EXPECT_EQ(call.destination, 1);
    EXPECT_EQ(call.id, row.usb_id);
    EXPECT_EQ(call.data, row.usb_in);
    EXPECT_EQ(call.crc, 0);
    EXPECT_TRUE(board.ioctls.empty());
}

// Both statuses have bit 7 set. The result is 0x60000000 plus the low nibble, so 0x85 gives
// 0x60000005 and 0x8F gives 0x6000000F. A USB card reply follows the same rule.
TEST_P(CommandTable, StatusBit7IsTheControllersRefusal)
{
    const Row& row = GetParam();
    if (!row.status_rule) {
        // The FIELDUAL medium command does not look at the status.
        Session pci = boardSession(PCI_PCIE_TYPE);
        // Even a status with the refusal bit set still returns 0 for this command.
        board.answerPci({0x85});
        EXPECT_EQ(row.call(pci.get()), 0u);
        return;
    }
    for (uint8_t status : {0x85, 0x8F}) {
        Session pci = boardSession(PCI_PCIE_TYPE);
        // Without a row-specific area, a zero area of the full reply size is used, so only the
        // status byte at index 0 differs from an accepted reply.
        Bytes area = row.pci_reply.empty() ? Bytes(row.out_size) : row.pci_reply;
        area[0] = status;
        board.answerPci(area);
        EXPECT_EQ(row.call(pci.get()), 0x60000000u + (status & 0x0F)) << int(status);
        // PCI-only rows have no USB road to check.
        if (row.usb_id < 0)
            continue;
        Session usb = boardSession(USB_TYPE);
        board.answerUsb(usbForm(row, status));
        EXPECT_EQ(row.call(usb.get()), 0x60000000u + (status & 0x0F)) << int(status);
    }
}

TEST_P(CommandTable, ShortOrFailedDeliveryIsNotAReply)
{
    const Row& row = GetParam();
    Session s = boardSession(PCI_PCIE_TYPE);
    // A reply delivered with the extra argument 1 does not count as a reply, and every row reports
    // 0x3000000D.
    board.answerPci(row.pci_reply.empty() ? Bytes(row.out_size) : row.pci_reply, 1);
    EXPECT_EQ(row.call(s.get()), 0x3000000Du);
    // Overriding the pci hook makes the ioctl itself fail. Its -1 comes back unchanged as
    // 0xFFFFFFFF.
    board.pci = [](const fake::IoctlCall&, uint8_t*, uint32_t*) { return -1; };
    EXPECT_EQ(row.call(s.get()), 0xFFFFFFFFu);
    if (row.usb_id < 0 || !row.status_rule)
        return;
    Session usb = boardSession(USB_TYPE);
    // A failure from the USB exec is passed through as the command's result, untouched.
    board.usb = [](const fake::ExecCall&, uint8_t*, uint16_t*) { return QDX_ERROR_CODE(0x30100009); };
    EXPECT_EQ(row.call(usb.get()), 0x30100009u);
}

TEST_P(CommandTable, NoBoardNoCommand)
{
    const Row& row = GetParam();
    Session none(createBusKernSession());
    Session closed(fake::makeSession(PCI_PCIE_TYPE, -1));
    Session unknown(fake::makeSession(3, kFd));
    // An empty session, a session whose descriptor is -1, and a session of the unrecognised type 3
    // are all rejected with 0x30004009.
    for (buskern_device_handle s : {none.get(), closed.get(), unknown.get()})
        EXPECT_EQ(row.call(s), 0x30004009u);
    // Without a session the medium read misses its configuration record first.
    EXPECT_EQ(row.call(nullptr), row.name == "GET_MEDIUM" ? 0x30005001u : 0x30004009u);
    // None of these rejected calls reached the board on either road.
    EXPECT_TRUE(board.ioctls.empty());
    EXPECT_TRUE(board.execs.empty());
}

// gtest names allow only letters, digits and underscores, so "VALID_MEDIUM mode 0" becomes
// "VALID_MEDIUM_mode_0".
INSTANTIATE_TEST_SUITE_P(AllCommands, CommandTable, ::testing::ValuesIn(commandTable()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

// Members are built before SetUp runs, so both sessions already exist when the device-access state
// is reset. board is declared first, so it is built before the sessions.
class Commands : public ::testing::Test {
protected:
    void SetUp() override { fake::deviceAccess() = {}; }
    FakeBoard board;
    Session pci = boardSession(PCI_PCIE_TYPE);
    Session usb = boardSession(USB_TYPE);
};

// A null session would otherwise give 0x30004009, so each of these codes shows that the argument
// is checked first. Pages stop at 0x3FFF and addresses at 0xFFFFF. ACQ_EOC takes 1 but not 2, and
// channel 8 is accepted where 9 is refused.
TEST_F(Commands, ArgumentsAreCheckedBeforeTheBoard)
{
    uint8_t page[128] = {};
    uint16_t word = 0, words[64] = {};
    FIP_MSG msg = {};
    uint8_t status = 0;
    struct Case {
        const char* name;
        QDX_ERROR_CODE got, expected;
    } cases[] = {
        {"WRITE_PHY page 0x4000", FIP_WRITE_PHY(nullptr, 0x4000, page), 0x30004000u},
        {"READ_PHY page 0xFFFF", FIP_READ_PHY(nullptr, 0xFFFF, page), 0x30004000u},
        {"WRITE_WORD 0x100000", FIP_WRITE_WORD(nullptr, 0x100000, 0), 0x30004003u},
        {"READ_WORD 0x100000", FIP_READ_WORD(nullptr, 0x100000, &word), 0x30004003u},
        {"WRITE_DESC 0x100000", FIP_WRITE_DESC(nullptr, 0x100000, words), 0x30004003u},
        {"ACQ_EOC 2", FIP_ACQ_EOC(nullptr, 2), 0x30004004u},
        {"WRITE_MSG channel 9", FIP_WRITE_MSG(nullptr, 9, &msg, &status), 0x30004005u},
        {"PURGE_MSG channel 9", FIP_PURGE_MSG(nullptr, 9, &word, words), 0x30004005u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
    EXPECT_TRUE(board.ioctls.empty());
}

// The self tests answer a USB board with the failing verdict 0 and send nothing.
TEST_F(Commands, PciOnlyCommandsOnAUsbBoard)
{
    uint16_t word = 0, words[16] = {};
    EXPECT_EQ(FIP_WRITE_WORD(usb.get(), 0x10, 1), 0x30008000u);
    EXPECT_EQ(FIP_READ_WORD(usb.get(), 0x10, &word), 0x30008000u);
    EXPECT_EQ(FIP_WRITE_DESC(usb.get(), 0x10, words), 0x30008000u);
    EXPECT_EQ(FIP_TEST_W_FIFO(usb.get()), 0);
    EXPECT_EQ(FIP_TEST_R_FIFO(usb.get()), 0);
    EXPECT_EQ(FIP_TEST_IRQ(usb.get()), 0);
    EXPECT_EQ(FIP_TEST_REGISTERS(usb.get()), 0);
    EXPECT_EQ(FIP_TEST_TIMERS(usb.get()), 0);
    EXPECT_TRUE(board.execs.empty());
}

// The verdict is 1 for a pass and 0 for a fail. The FIFO read test wants 0xABCD, read low byte
// first. The timer reply is read high byte first: 0x0636 is 1590 and 0x064A is 1610, and the pass
// range runs from 1590 to 1610 inclusive.
TEST_F(Commands, SelfTestVerdicts)
{
    struct Case {
        const char* name;
        uint8_t (*test)(buskern_device_handle);
        uint8_t number;
        Bytes request, reply;
        uint8_t verdict;
    } cases[] = {
        {"W_FIFO bit 3 clear", FIP_TEST_W_FIFO, 0x33, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, {0xF7}, 1},
        {"W_FIFO bit 3 set", FIP_TEST_W_FIFO, 0x33, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, {0x08}, 0},
        {"R_FIFO ABCD", FIP_TEST_R_FIFO, 0x34, {}, {0xCD, 0xAB}, 1},
        {"R_FIFO other", FIP_TEST_R_FIFO, 0x34, {}, {0xAB, 0xCD}, 0},
        {"IRQ bit 5 set", FIP_TEST_IRQ, 0x35, {}, {0xA0}, 1},
        {"IRQ bit 5 clear", FIP_TEST_IRQ, 0x35, {}, {0xDF}, 0},
        {"REGISTERS echo", FIP_TEST_REGISTERS, 0x36, {0xDC, 0xBA}, {0xDC, 0xBA}, 1},
        {"REGISTERS other", FIP_TEST_REGISTERS, 0x36, {0xDC, 0xBA}, {0xBA, 0xDC}, 0},
        {"TIMERS 1589", FIP_TEST_TIMERS, 0x37, {0xFE, 0xFF}, {0x06, 0x35}, 0},
        {"TIMERS 1590", FIP_TEST_TIMERS, 0x37, {0xFE, 0xFF}, {0x06, 0x36}, 1},
        {"TIMERS 1610", FIP_TEST_TIMERS, 0x37, {0xFE, 0xFF}, {0x06, 0x4A}, 1},
        {"TIMERS 1611", FIP_TEST_TIMERS, 0x37, {0xFE, 0xFF}, {0x06, 0x4B}, 0},
    };
    for (const Case& c : cases) {
        // Cleared on each pass so that back() is the command this case sent.
        board.ioctls.clear();
        board.answerPci(c.reply);
        EXPECT_EQ(c.test(pci.get()), c.verdict) << c.name;
        ASSERT_FALSE(board.ioctls.empty());
        EXPECT_EQ(board.ioctls.back().request, 0xC004FF00ul + c.number) << c.name;
        EXPECT_EQ(board.ioctls.back().in, c.request) << c.name;
        // A short delivery of the same reply always gives verdict 0.
        board.answerPci(c.reply, 1);
        EXPECT_EQ(c.test(pci.get()), 0) << c.name << " short";
    }
    // The FIFO read test reads back what it wrote to page 1; the timer test clears it.
    board.answerPci({0xCD, 0xAB});
    FIP_TEST_R_FIFO(pci.get());
    EXPECT_EQ(board.writes.back().page, 1);
    EXPECT_EQ(board.writes.back().bytes[0], 0xCD);
    EXPECT_EQ(board.writes.back().bytes[1], 0xAB);
    FIP_TEST_TIMERS(pci.get());
    EXPECT_EQ(board.writes.back().bytes, fake::Page{});
    // A refused scratch write fails the test before its command.
    board.fail_page = 1;
    board.ioctls.clear();
    EXPECT_EQ(FIP_TEST_R_FIFO(pci.get()), 0);
    EXPECT_EQ(board.ioctls.size(), 1u);
}

// Each medium command word maps to a fixed list of two-byte sub-code requests, {code, 0}. A word
// with no mapping, here 0x0A, sends nothing and returns 0x3000000D.
TEST_F(Commands, FieldualSubCodes)
{
    struct Case {
        uint16_t command;
        std::vector<uint8_t> codes;
        QDX_ERROR_CODE result;
    } cases[] = {
        {0x75, {6, 1, 2, 3}, 0}, {0x0D, {6}, 0}, {0x09, {4}, 0}, {0x06, {5}, 0}, {0x0A, {}, 0x3000000D},
    };
    for (const Case& c : cases) {
        board.execs.clear();
        board.answerUsb({0, 0x80});  // the status is not looked at
        EXPECT_EQ(FIP_VALID_MEDIUM(usb.get(), 0, c.command), c.result) << c.command;
        std::vector<uint8_t> sent;
        for (const fake::ExecCall& call : board.execs) {
            EXPECT_EQ(call.id, 0x50);
            ASSERT_EQ(call.data.size(), 2u);
            EXPECT_EQ(call.data[1], 0);
            sent.push_back(call.data[0]);
        }
        EXPECT_EQ(sent, c.codes) << c.command;
    }
    // Every sub-code is sent; the last result counts.
    int n = 0;
    // Only the first of the four requests fails. A result of 0 with n at 4 shows that no failure
    // stops the loop and that the last request decides the result.
    board.usb = [&n](const fake::ExecCall&, uint8_t*, uint16_t* length) {
        *length = 2;
        return QDX_ERROR_CODE(++n == 1 ? 0x30100009 : 0);
    };
    EXPECT_EQ(FIP_VALID_MEDIUM(usb.get(), 0, 0x75), 0u);
    EXPECT_EQ(n, 4);
    // Without network configuration there is nothing to validate.
    Session bare(fake::makeSession(PCI_PCIE_TYPE, kFd));
    // Returns 12 without touching either road.
    EXPECT_EQ(FIP_VALID_MEDIUM(bare.get(), 1, 0x75), 12u);
}

// On PCI the validity bit sits in the byte after the status, and the table accepts {0x00, 0x01}.
// On USB it sits in r0, and the table accepts {0x01, 0x00}. 0xFE clears bit 0 in both, giving
// 0x30004008.
TEST_F(Commands, ValidCircuitNeedsTheValidityBit)
{
    board.answerPci({0x00, 0xFE});
    EXPECT_EQ(FIP_VALID_CIRCUIT(pci.get()), 0x30004008u);
    board.answerUsb({0xFE, 0x00});
    EXPECT_EQ(FIP_VALID_CIRCUIT(usb.get()), 0x30004008u);
}

TEST_F(Commands, MediumWordsAndFieldualStatus)
{
    Bytes area = {0x00};
    // The ten words are read high byte first. Word 0, bytes {0, 0x10}, gives No_Error_Channel1
    // 0x0010. Word 8 gives BA_Status 0x0818. Word 9 would be 0x0919, but without redundancy it is
    // replaced by the chip's value, 0x21.
    for (int w = 0; w < 10; ++w)
        area.insert(area.end(), {uint8_t(w), uint8_t(0x10 + w)});
    board.answerPci(area);
    fake::deviceAccess().fieldual = 0x21;
    FIP_MEDIUM m = {};
    EXPECT_EQ(FIP_GET_MEDIUM(pci.get(), &m), 0u);
    EXPECT_EQ(m.No_Error_Channel1, 0x0010);
    EXPECT_EQ(m.BA_Status, 0x0818);
    EXPECT_EQ(m.FIELDUAL_Status, 0x0021);
    // With redundancy in the controller its tenth word stays.
    getNetworkConf(pci.get())[13] = 1;
    EXPECT_EQ(FIP_GET_MEDIUM(pci.get(), &m), 0u);
    EXPECT_EQ(m.FIELDUAL_Status, 0x0919);
    // The second read kept the controller's word and did not read the chip again, so the count
    // stays at 1.
    EXPECT_EQ(fake::deviceAccess().fieldual_reads, 1);
    // The chip's failure is the result.
    getNetworkConf(pci.get())[13] = 0;
    fake::deviceAccess().fieldual_result = 0x3000000C;
    EXPECT_EQ(FIP_GET_MEDIUM(pci.get(), &m), 0x3000000Cu);
    // Without network configuration.
    Session bare(fake::makeSession(PCI_PCIE_TYPE, kFd));
    // Without a configuration record, and with a null session too, the medium read fails with
    // 0x30005001 before reaching the board.
    EXPECT_EQ(FIP_GET_MEDIUM(bare.get(), &m), 0x30005001u);
    EXPECT_EQ(FIP_GET_MEDIUM(nullptr, &m), 0x30005001u);
}

TEST_F(Commands, ReadPhyAndWordCopyTheData)
{
    uint8_t page[128] = {};
    const Bytes bytes = range(0x21, 128);
    // A page written over USB reads back unchanged.
    ASSERT_EQ(FIP_WRITE_PHY(usb.get(), 9, bytes.data()), 0u);
    ASSERT_EQ(FIP_READ_PHY(usb.get(), 9, page), 0u);
    EXPECT_EQ(Bytes(page, page + 128), bytes);
    board.answerPci({0x00, 0x34, 0x12});
    uint16_t word = 0;
    // Unlike the medium words, this word comes low byte first after the status: 0x34, 0x12 gives
    // 0x1234.
    EXPECT_EQ(FIP_READ_WORD(pci.get(), 0x40, &word), 0u);
    EXPECT_EQ(word, 0x1234);
}

// Variable reads: the record behind key 11 is the station's variable 0.
struct VarCase {
    const char* name;
    uint8_t refreshment_type, promptitude_type;
    uint16_t key;
    Bytes card;  // the card's reply: r0, status, PDU, L, value
    QDX_ERROR_CODE result;
    Bytes data;  // data[0..] expected (PDU, L, value...)
    uint8_t data130, prompt, refreshed;
};

// With refreshment type 1, the last value byte is the refreshment status. It moves to data[130], L
// drops by one, and refreshed is bit 0 (0x05 gives 1, 0x04 gives 0). The prompt is status bit 5
// (0x20), and it only counts for a promptitude variable. Keys 4 and 12 have no record, so the
// value passes through as is.
TEST_F(Commands, ReadVarEvaluation)
{
    const VarCase cases[] = {
        {"refreshed", 1, 0, 11, {0, 0x00, 0x40, 3, 0x12, 0x34, 0x05}, 0, {0x40, 2, 0x12, 0x34, 0}, 0x05, 0, 1},
        {"not refreshed", 1, 0, 11, {0, 0x00, 0x40, 3, 0x12, 0x34, 0x04}, 0, {0x40, 2, 0x12, 0x34, 0}, 0x04, 0, 0},
        {"plain value", 0, 0, 11, {0, 0x00, 0x40, 2, 0x12, 0x34}, 0, {0x40, 2, 0x12, 0x34}, 0, 0, 0},
        {"prompt", 0, 1, 11, {0, 0x20, 0x40, 1, 0x12}, 0, {0x40, 1, 0x12}, 0, 1, 0},
        {"prompt bit without promptitude", 0, 0, 11, {0, 0x20, 0x40, 1, 0x12}, 0, {0x40, 1, 0x12}, 0, 0, 0},
        {"length differs", 0, 0, 11, {0, 0x00, 0x40, 3, 0x12}, 0x30004006, {0x40, 3}, 0, 0, 0},
        {"built-in key: no record", 1, 1, 4, {0, 0x20, 0x40, 1, 0x05}, 0, {0x40, 1, 0x05}, 0, 0, 0},
        {"key past the records", 1, 1, 12, {0, 0x20, 0x40, 1, 0x05}, 0, {0x40, 1, 0x05}, 0, 0, 0},
        {"refreshment without a byte", 1, 0, 11, {0, 0x00, 0x40, 0}, 0x3000000D, {0x40, 0}, 0, 0, 0},
        {"reply without length", 0, 0, 11, {0}, 0x3000000D, {}, 0, 0, 0},
    };
    for (const VarCase& c : cases) {
        fake::Station station;
        fake::Var v{0x0205};
        v.refreshment_type = c.refreshment_type;
        v.promptitude_type = c.promptitude_type;
        station.variables = {v};
        Session s(fake::makeSession(USB_TYPE, kUsbHandle, &station));
        board.answerUsb(c.card);
        uint8_t data[FIP_VAR_BUFFER_SIZE] = {};
        // Seeded with 9 so that each case proves the flags are written, with 0 where they do not
        // apply.
        uint8_t prompt = 9, refreshed = 9;
        EXPECT_EQ(FIP_READ_VAR(s.get(), c.key, data, &prompt, &refreshed), c.result) << c.name;
        EXPECT_EQ(Bytes(data, data + c.data.size()), c.data) << c.name;
        EXPECT_EQ(data[130], c.data130) << c.name;
        EXPECT_EQ(prompt, c.prompt) << c.name;
        EXPECT_EQ(refreshed, c.refreshed) << c.name;
    }
}

TEST_F(Commands, ReadVarTakesOnlyWhatTheReplyAndBufferHold)
{
    uint8_t data[FIP_VAR_BUFFER_SIZE + 16];
    uint8_t prompt, refreshed;
    // A driver claiming more data than the reply area holds.
    memset(data, 0xEE, sizeof data);
    // N = 200 claims more than the 128 bytes behind it in a 131-byte area. The read fails with
    // 0x3000000D and copies nothing into data.
    board.answerPci({0x00, 200, 0, 0x40, 198});
    EXPECT_EQ(FIP_READ_VAR(pci.get(), 11, data, &prompt, &refreshed), 0x3000000Du);
    EXPECT_EQ(data[0], 0xEE);
    // A card reply longer than the 512-byte buffer is cut to it.
    Bytes big(600, 0);
    big[2] = 0x40;
    board.answerUsb(big);
    EXPECT_EQ(FIP_READ_VAR(usb.get(), 11, data, &prompt, &refreshed), 0x3000000Du);
    // The longest value the area holds.
    Bytes full = {0, 0, 0x40, 126};
    Bytes value = range(1, 126);
    full.insert(full.end(), value.begin(), value.end());
    fake::Station station;
    station.variables = {fake::Var{0x0205}};
    Session s(fake::makeSession(USB_TYPE, kUsbHandle, &station));
    board.answerUsb(full);
    EXPECT_EQ(FIP_READ_VAR(s.get(), 11, data, &prompt, &refreshed), 0u);
    EXPECT_EQ(Bytes(data + 2, data + 128), value);
    EXPECT_EQ(data[128], 0xEE);
}

struct TimeCase {
    const char* name;
    uint8_t speed, t_slot, refreshment_type;
    uint8_t length;  // L, the time trailer included
    uint16_t count;
    QDX_ERROR_CODE result;
    uint32_t transmission, consumption, reception;
};

TEST_F(Commands, ReadVarTimeEvaluation)
{
    const TimeCase cases[] = {
        {"1 Mbit/s", FIP_SPEED_1M, 0, 2, 10, 3, 0, 130, 187, 317},
        {"31.25 kbit/s", FIP_SPEED_31K25, 1, 2, 10, 2, 0, 4160, 800, 4960},
        {"2.5 Mbit/s", FIP_SPEED_2M5, 3, 2, 10, 1, 0, 52, 2000, 2052},
        {"5 Mbit/s", FIP_SPEED_5M, 2, 2, 10, 7, 0, 26, 3500, 3526},
        {"not a time variable", FIP_SPEED_1M, 0, 1, 10, 3, 0x30004007, 0, 0, 0},
        {"too short for the time", FIP_SPEED_1M, 0, 2, 4, 3, 0x3000000D, 0, 0, 0},
    };
    for (const TimeCase& c : cases) {
        fake::Station station;
        station.speed = c.speed;
        station.t_slot = c.t_slot;
        fake::Var v{0x0205};
        v.type = VAR_TYPE_CONSUMED;
        v.refreshment_type = c.refreshment_type;
        station.variables = {v};
        Session s(fake::makeSession(PCI_PCIE_TYPE, kFd, &station));
        // status, N, count (controller order), PDU, L, value ending with the
        // production time 0x01020304 and status 0x05.
        Bytes area = {0x00, uint8_t(c.length + 4), 0, uint8_t(c.count >> 8), uint8_t(c.count), 0x40, c.length};
        Bytes value = range(0xA0, c.length);
        // The value's last five bytes form the trailer: production time 0x01020304, read high byte
        // first, and status 0x05.
        if (c.length >= 5) {
            const Bytes trailer = {0x01, 0x02, 0x03, 0x04, 0x05};
            std::copy(trailer.begin(), trailer.end(), value.end() - 5);
        }
        area.insert(area.end(), value.begin(), value.end());
        board.answerPci(area);
        uint8_t data[FIP_VAR_TIME_BUFFER_SIZE] = {};
        uint32_t production = 0, transmission = 0, consumption = 0, reception = 0;
        uint8_t prompt = 9, refreshed = 9;
        ASSERT_EQ(FIP_READ_VAR_TIME(s.get(), 11, data, &production, &transmission, &consumption, &reception, &prompt,
                                    &refreshed),
                  c.result)
            << c.name;
        if (c.result != 0)
            continue;
        EXPECT_EQ(transmission, c.transmission) << c.name;
        EXPECT_EQ(consumption, c.consumption) << c.name;
        EXPECT_EQ(reception, c.reception) << c.name;
        EXPECT_EQ(production, 0x01020304u) << c.name;
        // The trailer is stored at data[130..134] with the time low byte first and the status
        // last. L in data[1] drops by 5, and the trailer's old place in the value is zeroed.
        EXPECT_EQ(Bytes(data + 130, data + 135), (Bytes{0x04, 0x03, 0x02, 0x01, 0x05})) << c.name;
        EXPECT_EQ(refreshed, 1) << c.name;
        EXPECT_EQ(data[1], c.length - 5) << c.name;
        EXPECT_EQ(Bytes(data + 2, data + 2 + c.length - 5), Bytes(value.begin(), value.end() - 5)) << c.name;
        EXPECT_EQ(Bytes(data + 2 + c.length - 5, data + 2 + c.length), Bytes(5, 0)) << c.name;
    }
}

TEST_F(Commands, EventsAndMessages)
{
    board.answerPci({0x00, 0x01, 0x02, 0x03, 0x04});
    uint16_t code = 0, parameter = 0;
    // Event code and parameter are both read high byte first after the status.
    EXPECT_EQ(FIP_READ_EVT(pci.get(), &code, &parameter), 0u);
    EXPECT_EQ(code, 0x0102);
    EXPECT_EQ(parameter, 0x0304);

    // A message written without buffer sends zero bytes; the status byte
    // comes back without its refusal bit.
    board.answerPci({0x45});
    uint8_t status = 0;
    EXPECT_EQ(FIP_WRITE_MSG(pci.get(), 2, nullptr, &status), 0u);
    EXPECT_EQ(board.ioctls.back().in, concat({0x02, 0x00}, Bytes(266, 0)));
    EXPECT_EQ(status, 0x45);

    Bytes area = concat({0x00}, range(1, 266));
    board.answerPci(area);
    FIP_MSG msg;
    EXPECT_EQ(FIP_READ_MSG(pci.get(), &msg), 0u);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&msg);
    // The message's first two 16-bit words come out byte-swapped, and later bytes are copied
    // unchanged.
    EXPECT_EQ(Bytes(bytes, bytes + 6), (Bytes{0x02, 0x01, 0x04, 0x03, 0x05, 0x06}));
    EXPECT_EQ(bytes[265], 0x0A);  // 266 & 0xFF
    // A null message buffer is accepted and still returns 0.
    EXPECT_EQ(FIP_READ_MSG(pci.get(), nullptr), 0u);

    // On a USB board the message follows the card's status byte.
    board.answerUsb(concat({0xEE, 0x00}, range(1, 266)));
    EXPECT_EQ(FIP_READ_MSG(usb.get(), &msg), 0u);
    EXPECT_EQ(Bytes(bytes, bytes + 6), (Bytes{0x02, 0x01, 0x04, 0x03, 0x05, 0x06}));

    // The list of present stations, and a read that only wants the status.
    board.answerUsb(concat({0xEE, 0x00}, range(0x30, 70)));
    uint8_t list[70] = {};
    EXPECT_EQ(FIP_READ_LSTPRESENT(usb.get(), list), 0u);
    EXPECT_EQ(Bytes(list, list + 70), range(0x30, 70));
    EXPECT_EQ(FIP_READ_LSTPRESENT(usb.get(), nullptr), 0u);
}

TEST_F(Commands, PurgeTakesAtMost64Words)
{
    uint16_t words[64 + 8];
    uint16_t count = 0;
    // Status, count 3 low byte first, then three words each low byte first.
    Bytes area = {0x00, 3, 0, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00};
    board.answerPci(area);
    EXPECT_EQ(FIP_PURGE_MSG(pci.get(), 0, &count, words), 0u);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(words[2], 3);
    // A count above 64 is cut.
    memset(words, 0xEE, sizeof words);
    // A count of 0x7FFF is cut to 64, and words[64] keeps its 0xEE fill.
    board.answerPci({0x00, 0xFF, 0x7F});
    EXPECT_EQ(FIP_PURGE_MSG(pci.get(), 0, &count, words), 0u);
    EXPECT_EQ(count, 64);
    EXPECT_EQ(words[64], 0xEEEE);
    // On a USB board the count follows the reply length, cut the same way.
    board.answerUsb(concat({0, 0}, Bytes(2 * 70, 1)));
    EXPECT_EQ(FIP_PURGE_MSG(usb.get(), 0, &count, words), 0u);
    EXPECT_EQ(count, 64);
    // The count on USB is payload bytes / 2. Three bytes give one word (5), and the odd byte is
    // dropped. A reply with no status byte gives 0x3000000D.
    board.answerUsb({0, 0, 5, 0, 6});
    EXPECT_EQ(FIP_PURGE_MSG(usb.get(), 0, &count, words), 0u);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(words[0], 5);
    board.answerUsb({0});
    EXPECT_EQ(FIP_PURGE_MSG(usb.get(), 0, &count, words), 0x3000000Du);
}

TEST_F(Commands, ChangeParamBaLeavesTheCallersWords)
{
    uint16_t params[5] = {0x0102, 0x0304, 0x0506, 0x0708, 0x090A};
    // The words are turned into the request order without changing the caller's array.
    EXPECT_EQ(FIP_CHANGE_PARAM_BA(pci.get(), params), 0u);
    EXPECT_EQ(params[0], 0x0102);
    // A null array gives 12. A null session is refused first, with 0x30004009.
    EXPECT_EQ(FIP_CHANGE_PARAM_BA(pci.get(), nullptr), 12u);
    EXPECT_EQ(FIP_CHANGE_PARAM_BA(nullptr, nullptr), 0x30004009u);
}

TEST(ErrorTexts, CodesOfTheCommandLayer)
{
    // The texts callers show for the codes this layer adds to a result.
    EXPECT_EQ(std::string(get_qdx_error(0x3000000D)),
              "Error 0x3000000d - QdxDeviceAccess Type - Invalid output parameter after IOCTL call.");
    // 0x60000005 is the result of a refusal status 0x85: 0x60000000 plus the low nibble, as in the
    // status-bit test.
    EXPECT_EQ(std::string(get_qdx_error(0x60000005)), "Error 0x60000005 - FipCode Type - Aperiodic FIFO full.");
}

} // namespace
