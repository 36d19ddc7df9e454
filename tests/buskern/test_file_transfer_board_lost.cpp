// A file transfer whose boards go away in its middle: the two stations on
// the two TCP boards of simboard, a child process killed while the file is
// on its way. Both sides keep polling as a program does, every event read
// failing on the lost link, and each must still hear the end of its
// transfer through its completion callback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "FileTransferStations.h"
#include "SimboardProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr QDX_ERROR_CODE kTimeout = 0x3000800C;  // "File transfer timeout."
constexpr uint16_t kReceiveMsg = 0x0240;

// The card library's own failures: the board can no longer be reached.
bool linkFailure(QDX_ERROR_CODE code)
{
    return (code & 0xFFFF0000u) == 0x30100000u;
}

class FileTransferBoardLost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At real-time pace: the transfer is still running when the test
        // gets to the kill, even on a machine far ahead of the bus.
        ASSERT_TRUE(sim_.start(2, 1, {}, "1"));
        setenv("QDX_BOARDS", dir_.write("boards", sim_.boardLines(2)).c_str(), 1);
        a_.open(0, USB_TYPE);
        b_.open(1, USB_TYPE);
        a_.load(dir_.write("a.xml", ft::stationA()));
        b_.load(dir_.write("b.xml", ft::stationB()));
        rx_ = dir_.file("rx");
        std::filesystem::create_directory(rx_);
        ASSERT_EQ(buskern_set_file_reception_dir_path(b_.session(), (rx_ + "/").c_str()), 0u);
        ASSERT_EQ(buskern_start_network(a_.session()), 0u);
        ASSERT_EQ(buskern_start_network(b_.session()), 0u);
        ASSERT_EQ(buskern_start_ba(a_.session(), 1), 0u);
    }
    void TearDown() override { unsetenv("QDX_BOARDS"); }

    // One pass of each station's loop: one event read, and the message it
    // announces. Failed reads are counted, as a program would see them.
    void pass(ft::Station& station)
    {
        uint16_t code = 0, parameter = 0;
        const QDX_ERROR_CODE rc = buskern_read_evt(station.session(), &code, &parameter);
        if (rc == 0 && code == kReceiveMsg) {
            FIP_MSG in = {};
            buskern_read_msg(station.session(), &in);
        }
        if (rc != 0 && rc != 0x60000004)
            ++failed_reads_;
    }
    // Polls both stations until `done` holds or the bound passes.
    bool polled(const std::function<bool()>& done, std::chrono::seconds bound)
    {
        const auto end = Clock::now() + bound;
        while (Clock::now() < end && !done()) {
            pass(a_);
            pass(b_);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a program's loop pace, not a wait
        }
        return done();
    }

    TempDir dir_;
    testsupport::SimboardProcess sim_;
    ft::Station a_, b_;
    std::string rx_;
    long failed_reads_ = 0;
};

// The reception hears nothing more and ends with the time-out; the emission
// ends with it too, or, when the link went between a report and the next
// chunk, with the failed send's own code. Both within the transfer's
// time-out of 5 s (whole seconds of the library's clock, and a loaded
// machine's delays on top), the reception's part kept under its
// temporary name.
TEST_F(FileTransferBoardLost, BothSidesEndWithTheirReportSoonAfterTheKill)
{
    const std::string source = dir_.write("long.bin", std::string(2000000, 'x'));  // 8000 chunks
    ASSERT_EQ(buskern_send_file(a_.session(), 0, 0x0102, 0, 0x0101, 0, source.c_str()), 0u);
    ASSERT_TRUE(polled([&] { return b_.seen.progress.size() >= 3; }, std::chrono::seconds(60)));
    ASSERT_TRUE(a_.seen.completions.empty());
    ASSERT_TRUE(b_.seen.completions.empty());

    sim_.kill_now();
    const auto killed = Clock::now();
    Clock::time_point a_end{}, b_end{};
    ASSERT_TRUE(polled(
        [&] {
            if (a_end == Clock::time_point{} && !a_.seen.completions.empty())
                a_end = Clock::now();
            if (b_end == Clock::time_point{} && !b_.seen.completions.empty())
                b_end = Clock::now();
            return !a_.seen.completions.empty() && !b_.seen.completions.empty();
        },
        std::chrono::seconds(60)));
    EXPECT_GT(failed_reads_, 0);  // the link was gone for the polls after the kill

    ASSERT_EQ(a_.seen.completions.size(), 1u);
    ASSERT_EQ(b_.seen.completions.size(), 1u);
    const ft::Completion& sent = a_.seen.completions[0];
    const ft::Completion& received = b_.seen.completions[0];
    EXPECT_EQ(sent.direction, FILE_TRANSFER_EMISSION);
    EXPECT_TRUE(sent.report == kTimeout || linkFailure(sent.report)) << std::hex << sent.report;
    EXPECT_EQ(sent.path, source);
    EXPECT_EQ(received.direction, FILE_TRANSFER_RECEPTION);
    EXPECT_EQ(received.report, kTimeout) << std::hex << received.report;
    EXPECT_EQ(received.path, "");
    // Five seconds of silence at most seven on the library's whole-second
    // clock; the rest is room for a loaded machine.
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    RecordProperty("emission_end_ms", static_cast<int>(duration_cast<milliseconds>(a_end - killed).count()));
    RecordProperty("reception_end_ms", static_cast<int>(duration_cast<milliseconds>(b_end - killed).count()));
    for (const Clock::time_point end : {a_end, b_end})
        EXPECT_LT(end - killed, std::chrono::seconds(20));
    EXPECT_TRUE(std::filesystem::exists(rx_ + "/long.bin.dltemp"));
    EXPECT_FALSE(std::filesystem::exists(rx_ + "/long.bin"));

    // Ended once: more polls of the lost link bring no second report.
    const long before = failed_reads_;
    ASSERT_TRUE(polled([&] { return failed_reads_ >= before + 200; }, std::chrono::seconds(60)));
    EXPECT_EQ(a_.seen.completions.size(), 1u);
    EXPECT_EQ(b_.seen.completions.size(), 1u);
}

} // namespace
