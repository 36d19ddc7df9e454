// Boards and sessions of the flat interface on simulated boards: listing,
// open and close, the null session, the access mode and the LED register.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "BusKern.h"
#include "BusKernMemMng.h"
#include "QdxDeviceAccess.h"
#include "TempDir.h"

namespace {

// Each test writes its own board list into a temporary file and points QDX_BOARDS at it, so the
// layer under test lists only the simulated boards that the test names.
class BoardsFixture : public ::testing::Test {
protected:
    // Unsetting the variable keeps a later test, including one that never calls boards(), from
    // seeing this test's list.
    void TearDown() override { unsetenv("QDX_BOARDS"); }
    // The overwrite flag is 1, so a second call within a test replaces the list path rather than
    // keeping the first.
    void boards(const std::string& text) { setenv("QDX_BOARDS", dir_.write("boards", text).c_str(), 1); }
    TempDir dir_;
};

using Sessions = BoardsFixture;

TEST_F(Sessions, ListOpenAndCloseASimulatedBoard)
{
    // Two boards, one line each; the second has speed=3, which the listing must report as
    // fip_speed 3 at index 1.
    boards("sim serial=list-0 speed=1 bus=list\nsim serial=list-1 speed=3 bus=list5\n");
    uint8_t count = 0;
    ASSERT_EQ(buskern_get_devices_number(&count), 0u);
    EXPECT_EQ(count, 2);
    FIP_DEVICECONF list[HWX_MAX_DEVICES] = {};
    ASSERT_EQ(buskern_get_devices_list(list, &count), 0u);
    ASSERT_EQ(count, 2);
    // Unary plus promotes the uint8_t fields so that gtest prints a failing value as a number
    // rather than a character.
    EXPECT_EQ(+list[1].device_type, PCI_PCIE_TYPE);
    EXPECT_EQ(+list[1].device_index, 1);
    EXPECT_EQ(+list[1].fip_speed, 3u);

    // Starting from all ones proves that a successful open writes 0 into the error rather than
    // leaving it alone.
    QDX_ERROR_CODE error = 0xFFFFFFFF;
    buskern_device_handle h = buskern_device_open(PCI_PCIE_TYPE, 1, &error);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(error, 0u);
    // The layer lists the board as in use; the description given out says 0.
    ASSERT_EQ(buskern_get_devices_list(list, &count), 0u);
    EXPECT_EQ(+list[1].device_is_used, 1);
    FIP_DEVICECONF conf = {};
    // Presetting 7 lets the check below prove that get_deviceconf overwrote the field with 0, not
    // that it was left untouched.
    conf.device_is_used = 7;
    ASSERT_EQ(buskern_get_deviceconf(PCI_PCIE_TYPE, 1, &conf), 0u);
    EXPECT_EQ(+conf.device_is_used, 0);
    EXPECT_EQ(+conf.product_number, 0x51440001u);
    HWX_MONITORING monitoring = {};
    ASSERT_EQ(buskern_get_monitoring_infos(h, &monitoring), 0u);
    EXPECT_FLOAT_EQ(monitoring.temperature, 35.0f);
    // A second session on the same board is refused by the layer.
    buskern_device_handle again = buskern_device_open(PCI_PCIE_TYPE, 1, &error);
    EXPECT_EQ(again, nullptr);
    // The layer's refusal code for a board already in use is the same one that a missing board
    // gives in the next test.
    EXPECT_EQ(error, 0x30000002u);
    EXPECT_EQ(buskern_device_close(h), 0u);
    // Closed: the board can be opened again.
    h = buskern_device_open(PCI_PCIE_TYPE, 1, &error);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(buskern_device_close(h), 0u);
}

TEST_F(Sessions, AMissingBoardGivesNoSessionAndTheLayersCode)
{
    // Only PCI board index 0 is listed, so both PCI index 5 and USB index 0 miss.
    boards("sim serial=none-0 speed=1 bus=none\n");
    QDX_ERROR_CODE error = 0;
    EXPECT_EQ(buskern_device_open(PCI_PCIE_TYPE, 5, &error), nullptr);
    EXPECT_EQ(error, 0x30000002u);
    EXPECT_EQ(buskern_device_open(USB_TYPE, 0, &error), nullptr);
    EXPECT_EQ(error, 0x30000002u);
    FIP_DEVICECONF conf = {};
    // Preset to 1 so that the check below shows the failing call still clears the field to 0.
    conf.device_is_used = 1;
    EXPECT_EQ(buskern_get_deviceconf(PCI_PCIE_TYPE, 5, &conf), 0x30000002u);
    EXPECT_EQ(+conf.device_is_used, 0);
}

// Every session operation answers a null session with 0x30004009 before it
// reaches the board or the controller.
TEST(NullSession, EveryOperationAnswersNoSessionData)
{
    // These locals only give the calls somewhere to write; none of them should change.
    uint8_t byte = 0;
    uint16_t word = 0;
    LED_RGB_COLOR colour = LED_RGB_BLACK;
    HWX_MONITORING monitoring = {};
    HWX_STATS stats = {};
    FIP_MEDIUM medium = {};
    const uint16_t parameters[5] = {};
    // Each entry pairs an operation's name with a call on a null session; the name is streamed on
    // failure so that the failing operation is identified.
    const std::vector<std::pair<const char*, std::function<QDX_ERROR_CODE()>>> calls = {
        {"device_close", [] { return buskern_device_close(nullptr); }},
        {"get_access_mode", [&] { return buskern_get_access_mode(nullptr, &byte); }},
        {"set_access_mode", [] { return buskern_set_access_mode(nullptr, 0); }},
        {"get_rgb_led", [&] { return buskern_get_rgb_led(nullptr, &colour); }},
        {"set_rgb_led", [] { return buskern_set_rgb_led(nullptr, LED_RGB_RED); }},
        {"get_monitoring_infos", [&] { return buskern_get_monitoring_infos(nullptr, &monitoring); }},
        {"init_network", [] { return buskern_init_network(nullptr, 0, "x.xml", nullptr); }},
        {"start_network", [] { return buskern_start_network(nullptr); }},
        {"stop_network", [] { return buskern_stop_network(nullptr); }},
        {"get_medium", [&] { return buskern_get_medium(nullptr, &medium); }},
        {"set_medium_cmd", [] { return buskern_set_medium_cmd(nullptr, 0x75); }},
        {"irq_wait_for", [&] { return buskern_irq_wait_for(nullptr, &byte, &byte); }},
        {"irq_resume", [] { return buskern_irq_resume(nullptr); }},
        {"irq_rearm", [] { return buskern_irq_rearm(nullptr); }},
        {"reset_stats", [] { return buskern_reset_stats(nullptr); }},
        {"get_stats", [&] { return buskern_get_stats(nullptr, &stats); }},
        {"start_ba", [] { return buskern_start_ba(nullptr, 1); }},
        {"stop_ba", [] { return buskern_stop_ba(nullptr); }},
        {"continue_ba", [&] { return buskern_continue_ba(nullptr, word); }},
        {"change_macrocycle", [] { return buskern_change_macrocycle(nullptr, 1); }},
        {"synchro_ba", [] { return buskern_synchro_ba(nullptr); }},
        {"change_param_ba", [&] { return buskern_change_param_ba(nullptr, parameters); }},
    };
    for (const auto& call : calls)
        EXPECT_EQ(call.second(), 0x30004009u) << call.first;
    // The colour is still black, so get_rgb_led answered the null session without writing its
    // output.
    EXPECT_EQ(colour, LED_RGB_BLACK);
}

// The layer holds the raw LED register; the session speaks colour codes.
TEST_F(Sessions, ThePciLedRegisterHoldsTheColourOneBitToTheLeft)
{
    boards("sim serial=led-0 speed=1 bus=led\n");
    QDX_ERROR_CODE error = 0;
    buskern_device_handle h = buskern_device_open(PCI_PCIE_TYPE, 0, &error);
    ASSERT_NE(h, nullptr);
    // The layer's board number behind the session, needed to read and write the raw register
    // directly through the _HWX_ calls.
    const int32_t board = getDeviceHandle(h);
    struct Row {
        LED_RGB_COLOR colour;
        uint8_t register_value;
    };
    // Each row pairs a colour with the raw register value expected for it; black maps to 0.
    for (const Row& row : {Row{LED_RGB_BLACK, 0}, Row{LED_RGB_BLUE, 2}, Row{LED_RGB_MAGENTA, 10}, Row{LED_RGB_WHITE, 14}}) {
        ASSERT_EQ(buskern_set_rgb_led(h, row.colour), 0u);
        // 0xFF cannot be any row's value, so a get that writes nothing fails the check.
        uint8_t raw = 0xFF;
        ASSERT_EQ(_HWX_GET_RGB_LED(PCI_PCIE_TYPE, board, &raw), 0u);
        EXPECT_EQ(raw, row.register_value) << row.colour;
        // Writing the raw value directly and reading it back through the session checks the
        // conversion from register to colour as well.
        ASSERT_EQ(_HWX_SET_RGB_LED(PCI_PCIE_TYPE, board, row.register_value), 0u);
        LED_RGB_COLOR back = LED_RGB_BLACK;
        ASSERT_EQ(buskern_get_rgb_led(h, &back), 0u);
        EXPECT_EQ(back, row.colour);
    }
    EXPECT_EQ(buskern_device_close(h), 0u);
}

} // namespace
