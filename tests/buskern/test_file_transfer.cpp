// File transfer between two stations on one simulated bus. The reception
// side is also fed chunks written by hand, so that lost, repeated and
// hostile chunks can be sent on purpose. Both stations are pumped from the
// test's thread, as a program without interrupt thread would.
#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "BusKernFileTransfer.h"
#include "FileTransferStations.h"
#include "ParseConfFile.h"

namespace {

using ft::Station;
namespace fs = std::filesystem;

// Wall-time limit on every polling loop, so a transfer that never ends fails the test instead of
// hanging it.
constexpr auto kBound = std::chrono::seconds(30);
// The event code counted as one of A's message-send reports.
constexpr uint16_t kEventSendMsg = 0x0140;

// Seconds added to the clock that the transfer code reads; tests move it forward to cross
// time-outs without sleeping.
std::atomic<long> g_clock_offset{0};
// Installed in SetUp through setFileTransferClock. With an offset of 6, the transfer code sees a
// time six seconds later than the real one, past the five-second silence that ends a reception.
time_t testClock()
{
    return time(nullptr) + g_clock_offset.load();
}

// Reads the whole file in binary; a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names are sorted so that comparisons do not depend on directory order; a missing folder makes
// directory_iterator throw.
std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A chunk written by hand on A's file connection to B.
struct Chunk {
    // Each goes into three bytes through putU24.
    uint32_t index, total;
    std::string payload;
    // Negative keeps the normal payload + 6; the "shorter than its header" row passes 5 to send a
    // chunk 0 whose length cannot hold the six header bytes.
    int received_length = -1;  // a received length word other than payload + 6
};

// Builds an acknowledged message from 0x0101 to 0x0102. Its data holds the index in bytes 0-2, the
// total in bytes 3-5 and the payload after them. A 5-byte payload such as "a.txt" gives a received
// length of 11 and a length word of 17, stored high byte first.
FIP_MSG chunkMessage(const Chunk& c)
{
    FIP_MSG m = {};
    m.flags = FIP_MSG_FLAG_ACKNOWLEDGED;
    const int received = c.received_length >= 0 ? c.received_length : static_cast<int>(c.payload.size()) + 6;
    // The emitted word counts six address bytes more than the received length.
    const uint16_t word = static_cast<uint16_t>(received + 6);
    reinterpret_cast<uint8_t*>(&m.length)[0] = static_cast<uint8_t>(word >> 8);
    reinterpret_cast<uint8_t*>(&m.length)[1] = static_cast<uint8_t>(word);
    m.destination_identifier[1] = 0x02;
    m.destination_identifier[0] = 0x01;
    m.source_identifier[0] = 0x01;
    m.source_identifier[1] = 0x01;
    buskern::putU24(m.data, c.index);
    buskern::putU24(m.data + 3, c.total);
    // The payload is copied as is; a row must keep it within the message's data room.
    memcpy(m.data + 6, c.payload.data(), c.payload.size());
    return m;
}

class FileTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any station is opened in the lines below.
        setenv("QDX_SIM_PACE", "0.05", 1);
        // The bus is named after the running test, so each test has its own bus and serials: a
        // test named T uses serials TA and TB on bus T.
        const std::string bus = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        setenv("QDX_BOARDS",
               dir_.write("boards", "sim serial=" + bus + "A speed=1 bus=" + bus + "\nsim serial=" + bus +
                                        "B speed=1 bus=" + bus + "\n")
                   .c_str(),
               1);
        // Serial of the first board line, used with hwx::simulatedController to inject faults into
        // A's controller.
        controller_a_ = bus + "A";
        // Index 0 opens the first board line and index 1 the second, so A and B sit on the same
        // bus.
        a_.open(0);
        b_.open(1);
        a_.load(dir_.write("a.xml", ft::stationA()));
        b_.load(dir_.write("b.xml", ft::stationB()));
        // B stores received files here; the path is given to B with a trailing slash.
        rx_ = dir_.file("rx");
        fs::create_directory(rx_);
        ASSERT_EQ(buskern_set_file_reception_dir_path(b_.session(), (rx_ + "/").c_str()), 0u);
        ASSERT_EQ(buskern_start_network(a_.session()), 0u);
        ASSERT_EQ(buskern_start_network(b_.session()), 0u);
        // Only A runs the arbiter; B only takes part in the traffic it schedules.
        ASSERT_EQ(buskern_start_ba(a_.session(), 1), 0u);
        // The offset is cleared and the test clock installed only once both networks run; TearDown
        // removes the clock with nullptr before the environment variables.
        g_clock_offset = 0;
        buskern::setFileTransferClock(testClock);
    }
    void TearDown() override
    {
        buskern::setFileTransferClock(nullptr);
        unsetenv("QDX_BOARDS");
        unsetenv("QDX_SIM_PACE");
    }

    // One round of both stations' polling: A's events, B's messages and events.
    void pumpOnce()
    {
        // One round: drains A's events and counts its send reports, collects every message B can
        // read into received_, and discards B's events. Messages stay in received_ for the whole
        // test.
        uint16_t code = 0, parameter = 0;
        while (buskern_read_evt(a_.session(), &code, &parameter) == 0)
            if (code == kEventSendMsg)
                ++a_reports_;
        FIP_MSG in = {};
        while (buskern_read_msg(b_.session(), &in) == 0)
            received_.push_back(in);
        while (buskern_read_evt(b_.session(), &code, &parameter) == 0) {
        }
    }
    // Pumps until `done` holds or kBound has passed, yielding between rounds; a last check after
    // the deadline lets a condition met in the final round count.
    bool pumpUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + kBound;
        while (std::chrono::steady_clock::now() < end) {
            pumpOnce();
            if (done())
                return true;
            std::this_thread::yield();
        }
        return done();
    }
    // Requires exactly one completion on each side, so a stray second completion keeps the loop
    // running until it times out.
    bool bothEnded()
    {
        return pumpUntil([&] { return a_.seen.completions.size() == 1 && b_.seen.completions.size() == 1; });
    }
    // Every chunk goes on channel 0; a failed ASSERT returns from this helper only, which is why
    // callers check its outcome afterwards.
    void sendChunks(const std::vector<Chunk>& chunks)
    {
        for (const Chunk& c : chunks) {
            const FIP_MSG m = chunkMessage(c);
            ASSERT_EQ(buskern_write_msg(a_.session(), 0, &m), 0u);
        }
    }
    // Sends `path` from 0x0101 to 0x0102 on A; the other arguments stay zero.
    QDX_ERROR_CODE sendFile(const std::string& path)
    {
        return buskern_send_file(a_.session(), 0, 0x0102, 0, 0x0101, 0, path.c_str());
    }
    void secondTransferCompletes();
    // Returns the 24-bit index at the start of each collected message, in the order B read them.
    std::vector<uint32_t> receivedIndexes() const
    {
        std::vector<uint32_t> out;
        for (const FIP_MSG& m : received_)
            out.push_back(buskern::getU24(m.data));
        return out;
    }

    TempDir dir_;
    std::string rx_, controller_a_;
    Station a_, b_;
    std::vector<FIP_MSG> received_;
    // Counts A's send reports from every connection, not only the file transfer.
    int a_reports_ = 0;
};

// Byte i is (7i + 3) mod 256, e.g. 3, 10, 17; a chunk stored at the wrong place changes the
// content.
std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

// After a first transfer that ended on both sides, a second one goes through.
void FileTransfer::secondTransferCompletes()
{
    ASSERT_EQ(sendFile(dir_.write("second.bin", pattern(600))), 0u);
    // The second transfer has completion index 1 on both sides, so the first one must have reset
    // the transfer state.
    ASSERT_TRUE(pumpUntil([&] { return a_.seen.completions.size() == 2 && b_.seen.completions.size() == 2; }));
    EXPECT_EQ(a_.seen.completions[1].report, 0u);
    EXPECT_EQ(b_.seen.completions[1].report, 0u);
    EXPECT_EQ(readFile(rx_ + "/second.bin"), pattern(600));
}

TEST_F(FileTransfer, SixHundredBytesGoAsNameAndChunksOf250_250_100)
{
    // 600 bytes make chunk 0 with the name, then data chunks of 250, 250 and 100 bytes: 3 data
    // chunks, which is the total every chunk carries.
    const std::string content = pattern(600);
    const std::string source = dir_.write("data600.bin", content);
    ASSERT_EQ(sendFile(source), 0u);
    ASSERT_TRUE(bothEnded());

    // Received length words: payload + 6 (the emitted ones carry 6 address bytes more).
    std::vector<uint16_t> lengths;
    for (const FIP_MSG& m : received_)
        lengths.push_back(m.length);
    // 17 is the 11-character name plus 6; the 250-byte chunks give 256 and the last one 106.
    EXPECT_EQ(lengths, (std::vector<uint16_t>{11 + 6, 256, 256, 106}));
    EXPECT_EQ(receivedIndexes(), (std::vector<uint32_t>{0, 1, 2, 3}));
    for (const FIP_MSG& m : received_)
        EXPECT_EQ(buskern::getU24(m.data + 3), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(received_[0].data + 6), 11), "data600.bin");

    EXPECT_EQ(a_.seen.completions[0].direction, FILE_TRANSFER_EMISSION);
    EXPECT_EQ(a_.seen.completions[0].report, 0u);
    EXPECT_EQ(a_.seen.completions[0].path, source);
    // A reports progress for every chunk, 0 to 3; B reports data chunks only, so its three entries
    // end with index 3.
    ASSERT_EQ(a_.seen.progress.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(a_.seen.progress[i].index, i);
        EXPECT_EQ(a_.seen.progress[i].total, 3u);
    }
    EXPECT_EQ(b_.seen.completions[0].direction, FILE_TRANSFER_RECEPTION);
    EXPECT_EQ(b_.seen.completions[0].report, 0u);
    EXPECT_EQ(b_.seen.completions[0].path, rx_ + "/data600.bin");
    ASSERT_EQ(b_.seen.progress.size(), 3u);
    EXPECT_EQ(b_.seen.progress[2].index, 3u);
    EXPECT_EQ(readFile(rx_ + "/data600.bin"), content);
    // After renaming, only the final name is left: no temporary file remains.
    EXPECT_EQ(entries(rx_), std::vector<std::string>{"data600.bin"});
}

TEST_F(FileTransfer, AnEmptyFileEndsAtChunkZeroOnBothSides)
{
    // An empty file sends only chunk 0, with a total of 0.
    ASSERT_EQ(sendFile(dir_.write("empty.txt", "")), 0u);
    ASSERT_TRUE(bothEnded());  // the clock never moves: the receiver does not wait for a time-out
    EXPECT_EQ(a_.seen.completions[0].report, 0u);
    EXPECT_EQ(b_.seen.completions[0].report, 0u);
    EXPECT_EQ(receivedIndexes(), std::vector<uint32_t>{0});
    EXPECT_TRUE(fs::exists(rx_ + "/empty.txt"));
    EXPECT_EQ(fs::file_size(rx_ + "/empty.txt"), 0u);
    EXPECT_EQ(entries(rx_), std::vector<std::string>{"empty.txt"});
}

TEST_F(FileTransfer, ReportsOfOtherConnectionsDoNotMoveTheEmission)
{
    // Five messages nobody takes: their reports say "not delivered" and
    // arrive while chunk 0 waits behind them.
    FIP_MSG other = {};
    other.flags = FIP_MSG_FLAG_ACKNOWLEDGED;
    // The low byte of the length word is 10, the high byte stays 0: four data bytes after the six
    // address bytes.
    reinterpret_cast<uint8_t*>(&other.length)[1] = 6 + 4;
    // 0x0777 is a destination that no station takes, so its reports say not delivered.
    other.destination_identifier[0] = 0x07;
    other.destination_identifier[1] = 0x77;
    other.source_identifier[0] = 0x01;
    other.source_identifier[1] = 0x01;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(buskern_write_msg(a_.session(), 0, &other), 0u);
    ASSERT_EQ(sendFile(dir_.write("after.bin", pattern(300))), 0u);
    ASSERT_TRUE(bothEnded());
    EXPECT_EQ(a_.seen.completions[0].report, 0u);
    EXPECT_EQ(b_.seen.completions[0].report, 0u);
    EXPECT_EQ(receivedIndexes(), (std::vector<uint32_t>{0, 1, 2})) << "no chunk sent twice";
    // Five reports for the other messages and three for chunks 0, 1 and 2 of a 300-byte file.
    EXPECT_EQ(a_reports_, 5 + 3);
}

// A plain message from A that waits on emission channel 3, which A's
// macrocycle never scans: its report never comes unless it is purged.
void queueUnscanned(buskern_device_handle a, int count)
{
    // The same undeliverable message as above, put on channel 3 instead of channel 0.
    FIP_MSG other = {};
    other.flags = FIP_MSG_FLAG_ACKNOWLEDGED;
    reinterpret_cast<uint8_t*>(&other.length)[1] = 6 + 4;
    other.destination_identifier[0] = 0x07;
    other.destination_identifier[1] = 0x77;
    other.source_identifier[0] = 0x01;
    other.source_identifier[1] = 0x01;
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(buskern_write_msg(a, 3, &other), 0u);
}

TEST_F(FileTransfer, PurgedMessagesAreNoLongerAwaited)
{
    // Three messages whose reports can come only if they are purged.
    queueUnscanned(a_.session(), 3);
    uint16_t purged = 0, words[64] = {};
    // purged tells how many messages left channel 3; words receives up to 64 values from the
    // purge.
    ASSERT_EQ(buskern_purge_msg(a_.session(), 3, &purged, words), 0u);
    ASSERT_EQ(purged, 3u);
    const std::string content = pattern(1000);
    // 1000 bytes make four data chunks after chunk 0; the transfer completes only if the emission
    // does not wait for the three purged reports.
    ASSERT_EQ(sendFile(dir_.write("after_purge.bin", content)), 0u);
    ASSERT_TRUE(bothEnded());
    EXPECT_EQ(a_.seen.completions[0].report, 0u);
    EXPECT_EQ(b_.seen.completions[0].report, 0u);
    EXPECT_EQ(readFile(rx_ + "/after_purge.bin"), content);
}

TEST_F(FileTransfer, AReportThatNeverComesEndsTheEmissionAndTheNextOneWorks)
{
    simfip::Faults silent;
    silent.lose_send_reports = true;
    // A's controller from now on drops its send reports, so chunk 0 is delivered but never
    // reported.
    hwx::simulatedController(controller_a_)->setFaults(silent);
    ASSERT_EQ(sendFile(dir_.write("first.bin", pattern(300))), 0u);
    ASSERT_TRUE(pumpUntil([&] { return received_.size() == 1; }));  // chunk 0 went, its report did not
    // Far beyond any wait A's macrocycle of less than half a second justifies.
    g_clock_offset = 60;
    ASSERT_TRUE(bothEnded());
    // Both sides end with the same time-out code: A for the missing report, B for the silence
    // after chunk 0.
    EXPECT_EQ(a_.seen.completions[0].report, 0x3000800Cu);
    EXPECT_EQ(a_.seen.completions[0].path, dir_.file("first.bin"));
    EXPECT_EQ(b_.seen.completions[0].report, 0x3000800Cu);

    // With the faults cleared, a new transfer shows that the ended emission left no state behind.
    hwx::simulatedController(controller_a_)->setFaults(simfip::Faults());
    secondTransferCompletes();
}

TEST_F(FileTransfer, AnAbortForgetsTheReportsStillAwaited)
{
    queueUnscanned(a_.session(), 3);
    ASSERT_EQ(sendFile(dir_.write("first.bin", pattern(300))), 0u);
    // Chunk 0 is delivered, but A still takes its report for one of the three.
    ASSERT_TRUE(pumpUntil([&] { return received_.size() == 1 && a_reports_ == 1; }));
    // The abort calls A's completion callback at once: one completion is expected with no pumping
    // in between.
    ASSERT_EQ(buskern_abort_file_emission(a_.session()), 0u);
    ASSERT_EQ(a_.seen.completions.size(), 1u);
    EXPECT_EQ(a_.seen.completions[0].report, 0x30008010u);
    g_clock_offset = 6;  // B gives the broken reception up
    ASSERT_TRUE(pumpUntil([&] { return b_.seen.completions.size() == 1; }));

    secondTransferCompletes();
}

TEST_F(FileTransfer, APathWithoutSeparatorIsItsOwnName)
{
    // The current directory is restored before rc is checked, so a failed send does not leave the
    // process inside the temporary folder.
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    dir_.write("plain.bin", "abc");
    ASSERT_EQ(chdir(dir_.file("").c_str()), 0);
    // A relative name without '/' is used whole as the transmitted name.
    const QDX_ERROR_CODE rc = sendFile("plain.bin");
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_EQ(rc, 0u);
    ASSERT_TRUE(bothEnded());
    EXPECT_EQ(a_.seen.completions[0].report, 0u);
    EXPECT_EQ(readFile(rx_ + "/plain.bin"), "abc");
}

TEST_F(FileTransfer, ASecondSendWaitsForTheFirstToEnd)
{
    const std::string first = dir_.write("first.bin", pattern(1000));
    const std::string second = dir_.write("second.bin", pattern(10));
    ASSERT_EQ(sendFile(first), 0u);
    // Refused while the first emission runs; once both sides ended, the same call succeeds.
    EXPECT_EQ(sendFile(second), 0x3000800Du);
    ASSERT_TRUE(bothEnded());
    EXPECT_EQ(a_.seen.completions[0].report, 0u);
    EXPECT_EQ(sendFile(second), 0u);
    ASSERT_TRUE(pumpUntil([&] { return a_.seen.completions.size() == 2 && b_.seen.completions.size() == 2; }));
    EXPECT_EQ(readFile(rx_ + "/first.bin"), pattern(1000));
    EXPECT_EQ(readFile(rx_ + "/second.bin"), pattern(10));
}

TEST_F(FileTransfer, AbortEndsTheEmissionAndTheReceiverTimesOut)
{
    // 250 × 40 bytes make 40 data chunks, far more than can go before the abort.
    ASSERT_EQ(sendFile(dir_.write("long.bin", pattern(250 * 40))), 0u);
    ASSERT_TRUE(pumpUntil([&] { return b_.seen.progress.size() >= 2; }));
    ASSERT_EQ(buskern_abort_file_emission(a_.session()), 0u);
    ASSERT_EQ(a_.seen.completions.size(), 1u);
    EXPECT_EQ(a_.seen.completions[0].report, 0x30008010u);
    EXPECT_EQ(buskern_abort_file_emission(a_.session()), 0u);  // none runs: no callback
    EXPECT_EQ(a_.seen.completions.size(), 1u);

    // Chunks already queued may still arrive; then five quiet seconds end the reception.
    pumpUntil([&] { return a_reports_ > 0 && b_.seen.progress.size() >= 2; });
    EXPECT_TRUE(b_.seen.completions.empty());
    g_clock_offset = 6;
    ASSERT_TRUE(pumpUntil([&] { return b_.seen.completions.size() == 1; }));
    EXPECT_EQ(b_.seen.completions[0].report, 0x3000800Cu);
    EXPECT_EQ(b_.seen.completions[0].path, "");
    // The aborted reception keeps its partial data under the .dltemp name and reports an empty
    // path.
    EXPECT_EQ(entries(rx_), std::vector<std::string>{"long.bin.dltemp"});
}

TEST_F(FileTransfer, TenUnacknowledgedAttemptsEndTheEmission)
{
    simfip::Faults lost;
    lost.lose_acknowledgements = true;
    // Acknowledgements of A's messages are lost from now on, so each attempt at chunk 0 counts as
    // failed.
    hwx::simulatedController(controller_a_)->setFaults(lost);
    ASSERT_EQ(sendFile(dir_.write("lost.bin", pattern(20))), 0u);
    ASSERT_TRUE(pumpUntil([&] { return a_.seen.completions.size() == 1 && received_.size() == 10; }));
    EXPECT_EQ(a_.seen.completions[0].report, 0x3000800Eu);
    // Chunk 0 never counts as sent, so A reports no progress.
    EXPECT_TRUE(a_.seen.progress.empty());
    // B took chunk 0 ten times: the first started the reception, the others were ignored.
    EXPECT_EQ(receivedIndexes(), std::vector<uint32_t>(10, 0));
    hwx::simulatedController(controller_a_)->setFaults(simfip::Faults());
    // The faults are cleared first; six seconds without a chunk then end B's reception.
    g_clock_offset = 6;
    ASSERT_TRUE(pumpUntil([&] { return b_.seen.completions.size() == 1; }));
    EXPECT_EQ(b_.seen.completions[0].report, 0x3000800Cu);
}

// A station file with one or two scan tables, read into a bare session.
TEST(FileEmissionBound, TheWaitForAReportFollowsTheMacrocycle)
{
    // Each row builds a station file from these fields and expects the computed macrocycle and the
    // report waits. For instance, 16000 slots at 62.5 us make 1.0 s, 800 slots at 2 ms make 1.6 s,
    // and 0x10 slots at 625 us make 0.01 s. The rows with 0.01 s and with no arbiter both expect 5
    // for either wait.
    struct Row {
        const char* what;
        int speed, t_slot;
        bool arbiter;
        const char* table1;
        const char* table2;
        double macrocycle;    // seconds, from the slot times of the speeds
        int wait_alone, wait_behind_two;
    } const rows[] = {
        // 1 Mbit/s, slot code 0: 62.5 us a slot.
        {"one long wait", 1, 0, true, "<WAIT_TIME>16000</WAIT_TIME><NEXT_MACRO/>", "", 1.0, 5, 12},
        // 5 Mbit/s, slot code 3: 2 ms a slot; the longer table counts.
        {"the longer of two tables", 3, 3, true, "<SUSPEND delay=\"800\">1</SUSPEND>",
         "<SEND_MSG>100</SEND_MSG><SEND_APER>100</SEND_APER>", 1.6, 7, 20},
        // 1 Mbit/s, slot code 2: 625 us a slot.
        {"a wait for the sync", 1, 2, true, "<WAIT_SYNC>0x10</WAIT_SYNC>", "", 0.01, 5, 5},
        {"no arbiter here", 1, 0, false, "<WAIT_TIME>16000</WAIT_TIME>", "", 0, 5, 5},
    };
    TempDir dir;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string xml =
            std::string("<?xml version=\"1.0\"?>\n<StationConfiguration version=\"1.1\">\n<Speed>") +
            std::to_string(r.speed) + "</Speed><TSlot>" + std::to_string(r.t_slot) +
            "</TSlot>\n<BusArbiter enabled=\"" + (r.arbiter ? "true" : "false") +
            "\"><BAScanTable number=\"1\">" + r.table1 + "</BAScanTable><BAScanTable number=\"2\">" + r.table2 +
            "</BAScanTable></BusArbiter>\n</StationConfiguration>\n";
        // No error code is needed: a null result already fails the row.
        FIP_USERCONF* conf = xml_to_fipuserconf(dir.write("s.xml", xml).c_str(), nullptr);
        ASSERT_NE(conf, nullptr);
        EXPECT_NEAR(buskern::macrocycleSeconds(conf), r.macrocycle, 1e-9);
        // A fresh session per row, loaded with that row's configuration and cleared at the end of
        // the row.
        buskern_device_handle session = createBusKernSession();
        ASSERT_EQ(setFipUserConf(session, conf), 0u);
        EXPECT_EQ(buskern::chunkReportBound(session, 0), r.wait_alone);
        // The second argument gives the number of messages queued ahead of the chunk.
        EXPECT_EQ(buskern::chunkReportBound(session, 2), r.wait_behind_two);
        clearBusKernSession(session);
    }
}

// Receptions of chunks written by hand, one row each, in a folder of their own.
struct ReceptionRow {
    const char* what;
    std::vector<Chunk> chunks;
    std::vector<std::pair<std::string, std::string>> existing;  // files there before
    QDX_ERROR_CODE report;
    std::string final_name;            // "" when the file keeps no final name
    std::vector<std::string> entries;  // the folder afterwards
    std::string content;               // of the final name, else of the temporary file
};

// The explicit length keeps the embedded NUL, which a plain literal would end at.
const std::string kNul("a\0b", 3);

// Rows that end with no final name leave either the temporary file or nothing. For example, when
// chunk 2 of 3 is lost, chunk 3 is not written and "one " stays in a.txt.dltemp. When data.bin and
// data_1.bin already exist, the file goes to data_2.bin.
const ReceptionRow kReceptionRows[] = {
    {"in order", {{0, 2, "a.txt"}, {1, 2, "hello "}, {2, 2, "world"}}, {}, 0, "a.txt", {"a.txt"}, "hello world"},
    {"a repeated chunk is ignored", {{0, 2, "a.txt"}, {1, 2, "hello "}, {1, 2, "hello "}, {2, 2, "world"}}, {}, 0,
     "a.txt", {"a.txt"}, "hello world"},
    {"chunk 2 lost: chunk 3 is not written", {{0, 3, "a.txt"}, {1, 3, "one "}, {3, 3, "three"}}, {}, 0x30008016u, "",
     {"a.txt.dltemp"}, "one "},
    {"chunk 0 while receiving is ignored", {{0, 1, "a.txt"}, {0, 1, "b.txt"}, {1, 1, "x"}}, {}, 0, "a.txt",
     {"a.txt"}, "x"},
    {"a data chunk before chunk 0 is ignored", {{1, 1, "early"}, {0, 1, "a.txt"}, {1, 1, "x"}}, {}, 0, "a.txt",
     {"a.txt"}, "x"},
    {"chunk 0 shorter than its header is ignored", {{0, 1, "", 5}, {0, 1, "a.txt"}, {1, 1, "x"}}, {}, 0, "a.txt",
     {"a.txt"}, "x"},
    {"empty file", {{0, 0, "e.bin"}}, {}, 0, "e.bin", {"e.bin"}, ""},
    {"name taken twice: _2", {{0, 1, "data.bin"}, {1, 1, "new"}}, {{"data.bin", "old"}, {"data_1.bin", "old1"}}, 0,
     "data_2.bin", {"data.bin", "data_1.bin", "data_2.bin"}, "new"},
    {"name without extension taken", {{0, 1, "README"}, {1, 1, "new"}}, {{"README", "old"}}, 0, "README_1",
     {"README", "README_1"}, "new"},
    {"a stale temporary file is replaced", {{0, 1, "s.txt"}, {1, 1, "new"}}, {{"s.txt.dltemp", "stale"}}, 0,
     "s.txt", {"s.txt"}, "new"},
    {"a path keeps its last component", {{0, 1, "../../x.txt"}, {1, 1, "x"}}, {}, 0, "x.txt", {"x.txt"}, "x"},
    {"a DOS path keeps its last component", {{0, 1, "..\\..\\y.txt"}, {1, 1, "y"}}, {}, 0, "y.txt", {"y.txt"}, "y"},
    {"empty name", {{0, 1, ""}, {1, 1, "x"}}, {}, 0x3000800Fu, "", {}, ""},
    {"name .", {{0, 1, "."}, {1, 1, "x"}}, {}, 0x3000800Fu, "", {}, ""},
    {"name ..", {{0, 1, ".."}, {1, 1, "x"}}, {}, 0x3000800Fu, "", {}, ""},
    {"name ending in a separator", {{0, 1, "dir/"}, {1, 1, "x"}}, {}, 0x3000800Fu, "", {}, ""},
    {"name with a path to ..", {{0, 1, "a/.."}, {1, 1, "x"}}, {}, 0x3000800Fu, "", {}, ""},
    {"name with NUL", {{0, 1, kNul}, {1, 1, "x"}}, {}, 0x3000800Fu, "", {}, ""},
    {"name with a control character", {{0, 1, "a\nb"}, {1, 1, "x"}}, {}, 0x3000800Fu, "", {}, ""},
    {"name with DEL", {{0, 1, "a\x7f"}, {1, 1, "x"}}, {}, 0x3000800Fu, "", {}, ""},
};

// Every row uses a numbered folder of its own and a cleared b_.seen; received_ keeps growing
// across rows, so the wait targets its current size plus this row's chunks.
TEST_F(FileTransfer, ReceptionMatrix)
{
    int n = 0;
    for (const ReceptionRow& row : kReceptionRows) {
        SCOPED_TRACE(row.what);
        const std::string folder = rx_ + "/" + std::to_string(n++);
        fs::create_directory(folder);
        ASSERT_EQ(buskern_set_file_reception_dir_path(b_.session(), (folder + "/").c_str()), 0u);
        for (const auto& f : row.existing)
            std::ofstream(folder + "/" + f.first, std::ios::binary) << f.second;
        b_.seen = ft::Seen();
        sendChunks(row.chunks);
        const size_t expected_messages = received_.size() + row.chunks.size();
        // After B has read every chunk of the row, exactly one completion must have been reported.
        ASSERT_TRUE(pumpUntil([&] { return received_.size() == expected_messages; }));
        ASSERT_EQ(b_.seen.completions.size(), 1u);
        const ft::Completion& c = b_.seen.completions[0];
        EXPECT_EQ(c.report, row.report) << std::hex << c.report;
        EXPECT_EQ(c.direction, FILE_TRANSFER_RECEPTION);
        EXPECT_EQ(c.path, row.final_name.empty() ? "" : folder + "/" + row.final_name);
        std::vector<std::string> expected = row.entries;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries(folder), expected);
        if (!row.entries.empty()) {
            // The content is checked under the final name, or else under the only entry, which is
            // the temporary file.
            const std::string kept =
                row.final_name.empty() ? folder + "/" + row.entries[0] : folder + "/" + row.final_name;
            EXPECT_EQ(readFile(kept), row.content);
        }
        for (const auto& f : row.existing) {
            // Files that were there before keep their contents, except stale temporary files,
            // which a reception may replace.
            if (f.first.find(".dltemp") == std::string::npos) {
                EXPECT_EQ(readFile(folder + "/" + f.first), f.second) << f.first << " untouched";
            }
        }
    }
}

TEST_F(FileTransfer, LinksPlantedInTheFolderAreNeverFollowed)
{
    const std::string victim = dir_.write("victim", "keep");
    // Links at the temporary name of t.txt and at the final name u.txt, both pointing at victim.
    ASSERT_EQ(symlink(victim.c_str(), (rx_ + "/t.txt.dltemp").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), (rx_ + "/u.txt").c_str()), 0);
    sendChunks({{0, 1, "t.txt"}, {1, 1, "one"}, {0, 1, "u.txt"}, {1, 1, "two"}});
    ASSERT_TRUE(pumpUntil([&] { return b_.seen.completions.size() == 2; }));
    EXPECT_EQ(b_.seen.completions[0].report, 0u);
    EXPECT_EQ(b_.seen.completions[1].report, 0u);
    // The name held by the link counts as taken, so the file goes to u_1.txt and the link stays as
    // it was.
    EXPECT_EQ(b_.seen.completions[1].path, rx_ + "/u_1.txt");
    EXPECT_EQ(readFile(victim), "keep");
    EXPECT_EQ(readFile(rx_ + "/t.txt"), "one");
    EXPECT_EQ(readFile(rx_ + "/u_1.txt"), "two");
    EXPECT_TRUE(fs::is_symlink(rx_ + "/u.txt"));
}

// A chunk that came in time but that the host reads late (a loaded machine)
// does not end the reception: while its message waits to be read, the
// five seconds without a chunk are the host's, not the peer's.
TEST_F(FileTransfer, AChunkReadLateByASlowHostIsNotATimeout)
{
    // Chunk 0 and chunk 1 of 2 are sent first; one progress entry means B has written chunk 1.
    sendChunks({{0, 2, "late.txt"}, {1, 2, "one "}});
    ASSERT_TRUE(pumpUntil([&] { return b_.seen.progress.size() == 1; }));
    sendChunks({{2, 2, "two"}});
    // The chunk is on B's board once A has reported it sent: A's reports of
    // all three chunks (that of the second may still wait in A's queue).
    const auto end = std::chrono::steady_clock::now() + kBound;
    // Only A's events are read here, so chunk 2 stays unread on B's board while the clock moves.
    while (a_reports_ < 3 && std::chrono::steady_clock::now() < end) {
        uint16_t code = 0, parameter = 0;
        while (buskern_read_evt(a_.session(), &code, &parameter) == 0)
            if (code == kEventSendMsg)
                ++a_reports_;
    }
    ASSERT_EQ(a_reports_, 3);
    g_clock_offset = 10;  // the host was busy elsewhere for ten seconds
    uint16_t code = 0, parameter = 0;
    // B's first event is the reception of chunk 2; reading the event alone must not end the
    // reception, even ten seconds later.
    ASSERT_EQ(buskern_read_evt(b_.session(), &code, &parameter), 0u);
    EXPECT_EQ(code, EVT_RECEIVE_MSG);
    EXPECT_TRUE(b_.seen.completions.empty()) << std::hex << b_.seen.completions[0].report;
    FIP_MSG in = {};
    // Reading the message hands chunk 2 to the reception, which completes at once.
    ASSERT_EQ(buskern_read_msg(b_.session(), &in), 0u);
    ASSERT_EQ(b_.seen.completions.size(), 1u);
    EXPECT_EQ(b_.seen.completions[0].report, 0u) << std::hex << b_.seen.completions[0].report;
    EXPECT_EQ(readFile(rx_ + "/late.txt"), "one two");
    // Silence with nothing waiting still ends a reception after five seconds.
    sendChunks({{0, 2, "silent.txt"}, {1, 2, "one "}});
    // Progress counts both transfers: entries 1 and 2 came from late.txt and the third is
    // silent.txt's chunk 1.
    ASSERT_TRUE(pumpUntil([&] { return b_.seen.progress.size() == 3; }));
    // Ten seconds after the last chunk, with nothing waiting to be read.
    g_clock_offset = 20;
    ASSERT_TRUE(pumpUntil([&] { return b_.seen.completions.size() == 2; }));
    EXPECT_EQ(b_.seen.completions[1].report, 0x3000800Cu) << std::hex << b_.seen.completions[1].report;
}

// A reception that cannot store its file ends with the system's reason.
TEST_F(FileTransfer, ReceptionIntoAMissingFolderNamesTheCause)
{
    ASSERT_EQ(buskern_set_file_reception_dir_path(b_.session(), (rx_ + "/missing/").c_str()), 0u);
    sendChunks({{0, 1, "a.txt"}, {1, 1, "x"}});
    ASSERT_TRUE(pumpUntil([&] { return b_.seen.completions.size() == 1; }));
    EXPECT_EQ(b_.seen.completions[0].report, 0x80000000u | ENOENT) << std::hex << b_.seen.completions[0].report;
    // The reception does not create the folder it was given.
    EXPECT_FALSE(fs::exists(rx_ + "/missing"));
}

// A tmpfs of `bytes` mounted on `folder` for the life of the object: a real
// file system that runs out of room. Mounting needs root (CI runs as root).
class SmallDisk {
public:
    // Mounts a tmpfs of `bytes` on `folder` with mode 0700; if the mount fails, the strerror text
    // is kept for the skip message.
    SmallDisk(const std::string& folder, size_t bytes) : folder_(folder)
    {
        fs::create_directory(folder);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) == 0)
            mounted_ = true;
        else
            error_ = strerror(errno);
    }
    ~SmallDisk()
    {
        // MNT_DETACH detaches the mount even if something still uses it, so the destructor does
        // not fail on a busy folder.
        if (mounted_)
            umount2(folder_.c_str(), MNT_DETACH);
    }
    // Not copyable, so only one object ever unmounts a given folder.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

// A reception the disk cannot hold fails with the system's reason (no space
// left, ENOSPC) and leaves no temporary file behind, whether the disk fills
// while chunks are written or only when the last buffered bytes go out as
// the file is closed. Each row has a tmpfs of two pages (8 KiB) of its own.
TEST_F(FileTransfer, AReceptionTheDiskCannotHoldFailsWithTheSystemsReason)
{
    constexpr size_t kDisk = 8192;
    struct Row {
        const char* what;
        size_t filler;  // bytes written on the disk first
        size_t size;    // of the file sent
        QDX_ERROR_CODE report;
        // A row reports progress for every chunk exactly when the reception wrote them all.
        bool every_chunk_written;  // false: the reception ended before its last chunk
    } const rows[] = {
        {"room enough", 0, 3000, 0, true},
        // 1000 bytes stay in the write buffer until the file is closed.
        {"the close finds the disk full", kDisk, 1000, 0x80000000u | ENOSPC, true},
        // 5000 bytes (20 chunks) overflow the write buffer on the way.
        {"a write finds the disk full", kDisk, 5000, 0x80000000u | ENOSPC, false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string folder = rx_ + "/disk" + std::to_string(n++);
        SmallDisk disk(folder, kDisk);
        // GTEST_SKIP ends the whole test, so the later rows do not run either.
        if (!disk.mounted())
            GTEST_SKIP() << "no tmpfs can be mounted here (" << disk.error() << "): run as root";
        std::vector<std::string> expected;
        if (row.filler != 0) {
            // A filler of kDisk bytes takes the whole 8 KiB, leaving no room for the file sent.
            std::ofstream(folder + "/filler", std::ios::binary) << std::string(row.filler, 'f');
            ASSERT_EQ(readFile(folder + "/filler"), std::string(row.filler, 'f'));
            expected.push_back("filler");
        }
        ASSERT_EQ(buskern_set_file_reception_dir_path(b_.session(), (folder + "/").c_str()), 0u);
        // Both records are cleared so that bothEnded waits for this row's single completion.
        a_.seen = ft::Seen();
        b_.seen = ft::Seen();
        ASSERT_EQ(sendFile(dir_.write("f.bin", pattern(row.size))), 0u);
        ASSERT_TRUE(bothEnded());
        const ft::Completion& c = b_.seen.completions[0];
        EXPECT_EQ(c.report, row.report) << std::hex << c.report;
        // ceil(size / 250): 3000 bytes make 12 chunks, 1000 make 4 and 5000 make 20.
        const uint32_t chunks = static_cast<uint32_t>((row.size + 249) / 250);
        EXPECT_EQ(b_.seen.progress.size() == chunks, row.every_chunk_written) << b_.seen.progress.size();
        if (row.report == 0) {
            EXPECT_EQ(c.path, folder + "/f.bin");
            EXPECT_EQ(readFile(folder + "/f.bin"), pattern(row.size));
            expected.push_back("f.bin");
        } else {
            EXPECT_EQ(c.path, "");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries(folder), expected);
    }
}

TEST_F(FileTransfer, SendFileRefusals)
{
    const std::string file = dir_.write("f.bin", "x");
    // 251 characters are one more than the 250 payload bytes a chunk carries.
    const std::string long_name = dir_.write(std::string(251, 'n'), "x");
    struct Row {
        const char* what;
        uint16_t destination;
        const char* path;
        QDX_ERROR_CODE code;
    } const rows[] = {
        {"null path", 0x0102, nullptr, 0x30008007u},
        {"connection not configured", 0x0555, file.c_str(), 0x30008015u},
        {"connection without file transfer", 0x0777, file.c_str(), 0x30008015u},
        {"missing file", 0x0102, "/nonexistent/f.bin", 0x30008007u},
        {"name longer than a chunk", 0x0102, long_name.c_str(), 0x3000800Fu},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(buskern_send_file(a_.session(), 0, r.destination, 0, 0x0101, 0, r.path), r.code);
    }
    // A session with no configuration loaded refuses all three file calls.
    buskern_device_handle bare = createBusKernSession();
    EXPECT_EQ(buskern_send_file(bare, 0, 0x0102, 0, 0x0101, 0, file.c_str()), 0x30004009u);
    EXPECT_EQ(buskern_abort_file_emission(bare), 0x30008007u);
    EXPECT_EQ(buskern_set_file_reception_dir_path(bare, "/tmp/"), 0x30008007u);
    clearBusKernSession(bare);
    // Nothing was started by the refusals.
    EXPECT_EQ(sendFile(file), 0u);
}

TEST_F(FileTransfer, MessageCopiesKeepAtMostTheDataRoom)
{
    // The context of the connection to 0x0777, which write_msg updates when it sends there.
    FIP_MSG_CTX* ctx = buskern_get_msg_ctx_ptr_by_header(a_.session(), 0x0777, 0, 0x0101, 0);
    ASSERT_NE(ctx, nullptr);
    struct Row {
        uint16_t word;
        uint16_t kept;
    } const rows[] = {{6, 6}, {7, 1}, {262, 256}, {0xFFFF, 256}};
    for (const Row& r : rows) {
        FIP_MSG m = {};
        m.flags = FIP_MSG_FLAG_ACKNOWLEDGED;
        reinterpret_cast<uint8_t*>(&m.length)[0] = static_cast<uint8_t>(r.word >> 8);
        reinterpret_cast<uint8_t*>(&m.length)[1] = static_cast<uint8_t>(r.word);
        m.destination_identifier[0] = 0x07;
        m.destination_identifier[1] = 0x77;
        m.source_identifier[1] = 0x01;
        m.source_identifier[0] = 0x01;
        memset(m.data, 0xAB, sizeof m.data);
        ASSERT_EQ(buskern_write_msg(a_.session(), 0, &m), 0u);
        EXPECT_EQ(ctx->length, r.kept) << r.word;
        EXPECT_EQ(ctx->data[r.kept - 1], 0xAB);
    }
}

} // namespace
