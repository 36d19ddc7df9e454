// The two-station samples as a user runs them: buskern_mnemo,
// buskern_opcua_nonblocking and buskern_file_transfer, each on a
// pseudo-terminal, on boards served by simboard (one simulated bus shared by
// two processes) or on a simulated board of the process itself. The
// programs find the sample station files beside their own folder.
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "BusyCores.h"
#include "HeldTcpBoard.h"
#include "PtyProgram.h"
#include "SimboardProcess.h"
#include "TempDir.h"

namespace {

using namespace std::chrono_literals;
using Program = std::unique_ptr<PtyProgram>;

// The output without the trace lines the card library writes from its own
// threads between the program's lines.
std::string clean(const std::string& text)
{
    std::string kept;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (line.rfind("header: ", 0) != 0 && line.rfind("CTcpIpCom::", 0) != 0)
            kept += line;
        at = end;
    }
    return kept;
}

class SamplePrograms : public ::testing::Test {
protected:
    // Starts `program` with a board file of its own holding `boards`, and
    // `input` (when given) as its standard input instead of the terminal.
    Program start(const std::string& program, const std::string& boards, const std::vector<std::string>& args,
                  const char* input = nullptr)
    {
        const std::string file = dir_.write("boards" + std::to_string(++files_), boards);
        setenv("QDX_BOARDS", file.c_str(), 1);
        setenv("QDX_SIM_PACE", "0.05", 1);
        return Program(new PtyProgram(program, args, input));
    }

    // Simboard's board `i` as the only board of a board file: device 2 index 0.
    std::string served(int i) const { return "tcp address=127.0.0.1 port=" + std::to_string(sim_.ports[i]) + "\n"; }

    // A transfer from simboard's board 0 to its board 1, the receiver's
    // configuration loaded before the sender starts: the sender is told to
    // start, `asked` where its output stood when it asked for the key.
    void startTransfer(const std::string& source, const std::string& folder, Program& receiver, Program& sender,
                       size_t& asked)
    {
        receiver = start("buskern_file_transfer", served(1), {"2", "0", "1", "1", folder});
        ASSERT_NE(receiver->wait_for_text("step 8 / 8 \n-> HWX_FULLFIP_RESET\n", 0, 60000ms), std::string::npos)
            << receiver->output();
        sender = start("buskern_file_transfer", served(0), {"2", "0", "0", "1", source});
        asked = sender->wait_for_text("Press a key to start file transfer ...\n", 0, 60000ms);
        ASSERT_NE(asked, std::string::npos) << sender->output();
        sender->type_keys("s");
    }

    // Waits for the program's end and for the last of its output; its exit status.
    static int finish(PtyProgram& p)
    {
        const int status = p.wait_exit(60000ms);
        p.wait_for_text(std::string(1, '\0'), 0, 10000ms);  // never written: returns once the output is closed
        return status;
    }

    static bool has(PtyProgram& p, const std::string& text) { return clean(p.output()).find(text) != std::string::npos; }

    // Waits (bounded) for a match of `pattern`, a pattern of one line, in the
    // output: the whole match and its captures, or nothing. Each look reads
    // only the lines that came since the last one: a station prints a line a
    // request, and reading its whole output again at every line would keep
    // the test itself busy on a loaded machine.
    static std::vector<std::string> waitLine(PtyProgram& p, const std::regex& pattern,
                                             std::chrono::seconds bound = 120s)
    {
        const auto end = std::chrono::steady_clock::now() + bound;
        size_t from = 0;  // the start of the first line not yet read whole
        for (;;) {
            const std::string text = p.output();
            std::smatch m;
            if (std::regex_search(text.cbegin() + static_cast<std::ptrdiff_t>(from), text.cend(), m, pattern))
                return std::vector<std::string>(m.begin(), m.end());
            const size_t last_line_end = text.rfind('\n');
            if (last_line_end != std::string::npos && last_line_end + 1 > from)
                from = last_line_end + 1;
            if (std::chrono::steady_clock::now() > end)
                return {};
            p.wait_for_text("\n", text.size(), 2000ms);
        }
    }

    // The file-transfer pair on simboard's two boards: a file of 3,000 bytes
    // goes from station 0 to station 1 and arrives whole in `folder_name`.
    void carryAFileWhole(const std::string& folder_name)
    {
        // The bus at real-time pace: paced faster than the machine can run it (a
        // loaded machine), its thread would never rest and keep the boards'
        // requests waiting for their controller for seconds.
        ASSERT_TRUE(sim_.start(2, 1, {}, "1"));
        std::string payload;
        for (int i = 0; i < 3000; ++i)  // twelve chunks, the last one short
            payload += static_cast<char>((i * 7 + i / 251) & 0xFF);
        const std::string source = dir_.write("payload.bin", payload);
        // A folder that does not exist yet, two levels deep, with a blank in its
        // name and no trailing '/': the receiver creates it and stores inside.
        const std::string folder = dir_.file(folder_name);
        Program receiver = start("buskern_file_transfer", served(1), {"2", "0", "1", "1", folder});
        // The receiver's configuration is loaded before the sender starts its
        // own: on a loaded machine a sender still loading is far behind a
        // receiver left with its start, and no chunk goes to a station that is
        // not on the bus yet.
        ASSERT_NE(receiver->wait_for_text("step 8 / 8 \n-> HWX_FULLFIP_RESET\n", 0, 60000ms), std::string::npos)
            << receiver->output();
        Program sender = start("buskern_file_transfer", served(0), {"2", "0", "0", "1", source});
        // Both stations run in the test's session, so that the kernel schedules
        // them with the test and simboard: each in a session of its own, beside
        // busy processes, their threads sat runnable without running for up to a
        // minute (the stations then seemed to wedge).
        EXPECT_EQ(getsid(receiver->pid()), getsid(0));
        EXPECT_EQ(getsid(sender->pid()), getsid(0));
        ASSERT_NE(sender->wait_for_text("Press a key to start file transfer ...\n", 0, 60000ms), std::string::npos)
            << sender->output();
        sender->type_keys("s");

        const std::vector<std::string> sent = waitLine(
            *sender, std::regex("\\[CALLBACK - FILE EMISSION END\\] From path: (.*) - Transfer duration [0-9.]+ s - "
                                "Msg Vector: Src\\[ID: 0x8426, Segment: 0\\] Dst\\[ID: 0x8427, Segment: 0\\] - "
                                "Report: (.*)\n"));
        ASSERT_FALSE(sent.empty()) << sender->output();
        EXPECT_EQ(sent[1], source);
        const std::vector<std::string> received = waitLine(
            *receiver, std::regex("\\[CALLBACK - FILE RECEPTION END\\] To path: (.*) - Transfer duration [0-9.]+ s - "
                                  "Msg Vector: Src\\[ID: 0x8426, Segment: 0\\] Dst\\[ID: 0x8427, Segment: 0\\] - "
                                  "Report: (.*)\n"));
        ASSERT_FALSE(received.empty()) << receiver->output();
        EXPECT_EQ(sent[2], received[2]);
        EXPECT_EQ(received[1], folder + "/payload.bin");
        EXPECT_EQ(readWholeFile(received[1]), payload);
        // Each chunk sent and received shows as a bar: twelve chunks at least.
        const std::string sent_text = sender->output(), received_text = receiver->output();
        EXPECT_GE(std::count(sent_text.begin(), sent_text.end(), '|'), 12) << sent_text;
        EXPECT_GE(std::count(received_text.begin(), received_text.end(), '|'), 12) << received_text;

        sender->type_keys("q");
        receiver->type_keys("q");
        EXPECT_EQ(finish(*sender), 0) << sender->output();
        EXPECT_EQ(finish(*receiver), 0) << receiver->output();
        EXPECT_FALSE(has(*sender, "STATION 0 - ")) << sender->output();
        EXPECT_FALSE(has(*receiver, "STATION 1 - ")) << receiver->output();
        EXPECT_FALSE(has(*sender, "ERROR - ")) << sender->output();
    }

    TempDir dir_;
    testsupport::SimboardProcess sim_;
    int files_ = 0;
};

// Every value a line pattern gives in a text, as numbers.
std::vector<double> valuesOf(const std::string& text, const std::string& pattern)
{
    std::vector<double> values;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        values.push_back(std::stod((*it)[1].str()));
    return values;
}

bool among(double value, const std::vector<double>& values)
{
    for (double v : values)
        if (std::fabs(v - value) < 1e-4)
            return true;
    return false;
}

// The one-second sections station 0 printed: each value against the rules
// that made it (ranges, the alarm from the current, the volume's step).
void checkStation0Values(const std::string& raw)
{
    const std::string out = clean(raw);
    const std::regex section(
        "  OUT ID\\(0x8426\\) - TA.PumpTemperature : ([0-9.]+) Celsius\n"
        "  OUT ID\\(0x8426\\) - TA.PumpAmps        : ([0-9.]+) A\n"
        "  OUT ID\\(0x8426\\) - TA.PumpPressure    : ([0-9]+) psi\n"
        "  OUT ID\\(0x8426\\) - TA.PumpAlarm       : ([0-9]+)\n"
        "  OUT ID\\(0x8426\\) - TA.Volume          : ([0-9]+) percent\n");
    int volume = 50, sections = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), section); it != std::sregex_iterator(); ++it) {
        const double temperature = std::stod((*it)[1].str()), amps = std::stod((*it)[2].str());
        const int pressure = std::stoi((*it)[3].str()), alarm = std::stoi((*it)[4].str());
        const int next = std::stoi((*it)[5].str());
        EXPECT_TRUE(temperature >= 80 && temperature <= 100) << temperature;
        EXPECT_TRUE(amps >= 0 && amps < 70) << amps;
        EXPECT_TRUE(pressure >= 41 && pressure <= 119) << pressure;
        EXPECT_EQ(alarm, amps > 60 ? 1 : 0) << amps;
        EXPECT_EQ(next, amps > 35 ? std::min(volume + 1, 100) : std::max(volume - 1, 0)) << amps;
        volume = next;
        ++sections;
    }
    EXPECT_GE(sections, 1) << out;
}

TEST_F(SamplePrograms, MnemoPairExchangesPumpValuesByTagName)
{
    ASSERT_TRUE(sim_.start(2, 1));
    Program sta0 = start("buskern_mnemo", served(0), {"2", "0", "0", "1"});
    Program sta1 = start("buskern_mnemo", served(1), {"2", "0", "1", "1"});
    // Each reads a value the other wrote (a zero is a read before the first write).
    const std::regex in1("  IN  ID\\(0x8426\\) - TA.PumpTemperature : ([1-9][0-9.]*) Celsius\n");
    const std::regex in0("  IN  ID\\(0x8427\\) - TB.PumpTemperature : ([1-9][0-9.]*) Celsius\n");
    const std::vector<std::string> got1 = waitLine(*sta1, in1);
    ASSERT_FALSE(got1.empty()) << sta1->output();
    const std::vector<std::string> got0 = waitLine(*sta0, in0);
    ASSERT_FALSE(got0.empty()) << sta0->output();
    EXPECT_TRUE(among(std::stod(got1[1]),
                      valuesOf(sta0->output(), "OUT ID\\(0x8426\\) - TA.PumpTemperature : ([0-9.]+) Celsius")))
        << got1[0] << sta0->output();
    EXPECT_TRUE(among(std::stod(got0[1]),
                      valuesOf(sta1->output(), "OUT ID\\(0x8427\\) - TB.PumpTemperature : ([0-9.]+) Celsius")))
        << got0[0] << sta1->output();
    // The ten-second section: the medium and station 0's first notification.
    ASSERT_NE(sta0->wait_for_text("  OUT ID(0x8322) - TA.Notification: TANot1\n", 0, 180000ms), std::string::npos)
        << sta0->output();
    EXPECT_TRUE(has(*sta0, "SECTION LOOP - EACH 10 SECONDS\n  buskern_get_medium\n")) << sta0->output();
    EXPECT_TRUE(has(*sta0, "    BA_Status           : ")) << sta0->output();
    checkStation0Values(sta0->output());

    sta0->type_keys("q");
    sta1->type_keys("q");
    EXPECT_EQ(finish(*sta0), 0) << sta0->output();
    EXPECT_EQ(finish(*sta1), 0) << sta1->output();
    EXPECT_FALSE(has(*sta0, "STATION 0 - ")) << sta0->output();
    EXPECT_FALSE(has(*sta1, "STATION 1 - ")) << sta1->output();
    EXPECT_TRUE(has(*sta0, "NUMBER OF DETECTED DEVICES - 1\n   device_type     : USB_TYPE \n")) << sta0->output();
    EXPECT_TRUE(has(*sta1, "/*                          STATION 1 TEST                                   */\n"))
        << sta1->output();
}

TEST_F(SamplePrograms, FileTransferPairCarriesAFileWhole)
{
    carryAFileWhole("received files/today");
}

// The stations beside busy processes of the test's session on the same two
// cores, as a loaded machine runs them: each transfer ends in its usual time.
// Started in sessions of their own, the stations' threads sat runnable
// without running for seconds to a minute on such a machine.
TEST_F(SamplePrograms, FileTransferPairsBesideBusyProcesses)
{
    const testsupport::BusyCores busy(2);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto begun = std::chrono::steady_clock::now();
        carryAFileWhole("received files/round " + std::to_string(round));
        if (HasFatalFailure())
            return;
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 20s);
        sim_.stop();
    }
}

// A file that cannot be sent is refused with its reason before the board is
// touched and before any key is asked for.
TEST_F(SamplePrograms, FileTransferOfAMissingFileIsRefusedBeforeTheStart)
{
    const std::string missing = dir_.file("missing.bin");
    Program sender = start("buskern_file_transfer", "sim serial=ft-0 speed=1 bus=ft\n", {"1", "0", "0", "1", missing});
    EXPECT_EQ(finish(*sender), 2) << sender->output();
    EXPECT_TRUE(has(*sender, "Invalid 'path' parameter: cannot send '" + missing + "': No such file or directory.\n"))
        << sender->output();
    EXPECT_FALSE(has(*sender, "DEVICES ON COMPUTER")) << sender->output();
    EXPECT_FALSE(has(*sender, "Press a key")) << sender->output();
}

// A file larger than a transfer carries (chunk numbers of 24 bits, 250
// bytes a chunk: 4194303750 bytes) is refused up front, naming the limit;
// one of the largest size goes on to the board listing. Sparse files.
TEST_F(SamplePrograms, FileTransferOfAFileTooLargeIsRefusedBeforeTheStart)
{
    struct Row {
        long long size;
        int status;
        bool refused;
    } const rows[] = {
        {4194303750LL, 1, false},  // no board in the file: status 1 after the listing
        {4194303751LL, 2, true},
        {5LL * 1000 * 1000 * 1000, 2, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        const std::string file = dir_.write("large.bin", "");
        ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>(row.size)), 0) << strerror(errno);
        Program sender = start("buskern_file_transfer", "", {"1", "0", "0", "1", file});
        EXPECT_EQ(finish(*sender), row.status) << sender->output();
        EXPECT_EQ(has(*sender, "Invalid 'path' parameter: cannot send '" + file + "': " + std::to_string(row.size) +
                                   " bytes, more than the 4194303750 bytes (250 x 16777215) a file transfer "
                                   "carries.\n"),
                  row.refused)
            << sender->output();
        EXPECT_EQ(has(*sender, "DEVICES ON COMPUTER"), !row.refused) << sender->output();
        EXPECT_FALSE(has(*sender, "Press a key")) << sender->output();
    }
}

// A sender stopped by a key in the middle of its file aborts the emission:
// its end report says so, and the run failed.
TEST_F(SamplePrograms, FileTransferSenderStoppedMidwayAbortsAndFails)
{
    // At real-time pace, with the receiver loaded first, as in the pair test
    // above: a loaded machine keeps up with the bus.
    ASSERT_TRUE(sim_.start(2, 1, {}, "1"));
    const std::string source = dir_.write("long.bin", std::string(2000000, 'x'));  // 8000 chunks
    Program receiver, sender;
    size_t asked = 0;
    ASSERT_NO_FATAL_FAILURE(startTransfer(source, dir_.file("in"), receiver, sender, asked));
    ASSERT_NE(sender->wait_for_text("|", asked, 60000ms), std::string::npos) << sender->output();
    sender->type_keys("q");
    const std::vector<std::string> sent = waitLine(
        *sender, std::regex("\\[CALLBACK - FILE EMISSION END\\] From path: (.*) - Transfer duration [0-9.]+ s - "
                            "Msg Vector: Src\\[ID: 0x8426, Segment: 0\\] Dst\\[ID: 0x8427, Segment: 0\\] - "
                            "Report: (.*)\n"));
    ASSERT_FALSE(sent.empty()) << sender->output();
    EXPECT_EQ(sent[1], source);
    EXPECT_EQ(sent[2], "Error 0x30008010 - BusKern Type - Transfer aborted by user.");
    EXPECT_EQ(finish(*sender), 1) << sender->output();
    receiver->type_keys("q");
    finish(*receiver);
}

// The lines of the output that hold `text`.
long linesWith(const std::string& output, const std::string& text)
{
    long count = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size()))
        ++count;
    return count;
}

// simboard killed while the file is on its way: both stations keep reading
// events on the lost link, say so once (not at every read, hundreds of
// times a second), and each reports the end of its transfer within the
// transfer's time-out of 5 s (whole seconds of the library's clock, and a
// loaded machine's delays on top); the received part keeps its temporary
// name, and both runs end failed.
TEST_F(SamplePrograms, FileTransferPairWhoseBoardsAreLostEndsBothSidesAndSaysItOnce)
{
    ASSERT_TRUE(sim_.start(2, 1, {}, "1"));
    const std::string source = dir_.write("long.bin", std::string(2000000, 'x'));  // 8000 chunks
    const std::string folder = dir_.file("in");
    Program receiver, sender;
    size_t asked = 0;
    ASSERT_NO_FATAL_FAILURE(startTransfer(source, folder, receiver, sender, asked));
    // A few chunks have arrived (a bar each, between the card library's
    // trace lines): the reception is under way.
    size_t bar = 0;
    for (int bars = 0; bars < 5; ++bars) {
        bar = receiver->wait_for_text("|", bar, 60000ms);
        ASSERT_NE(bar, std::string::npos) << receiver->output();
        ++bar;
    }

    sim_.kill_now();
    const auto killed = std::chrono::steady_clock::now();
    const std::regex report_line("\\[CALLBACK - FILE (EMISSION|RECEPTION) END\\] (From|To) path: (.*) - Transfer "
                                 "duration [0-9.]+ s - Msg Vector: Src\\[ID: 0x8426, Segment: 0\\] Dst\\[ID: "
                                 "0x8427, Segment: 0\\] - Report: (.*)\n");
    const std::vector<std::string> sent = waitLine(*sender, report_line, 60s);
    ASSERT_FALSE(sent.empty()) << sender->output();
    const auto sent_after = std::chrono::steady_clock::now() - killed;
    const std::vector<std::string> received = waitLine(*receiver, report_line, 60s);
    ASSERT_FALSE(received.empty()) << receiver->output();
    const auto received_after = std::chrono::steady_clock::now() - killed;
    EXPECT_LT(sent_after, 20s);
    EXPECT_LT(received_after, 20s);
    EXPECT_EQ(sent[1], "EMISSION");
    EXPECT_EQ(sent[3], source);
    // The time-out, or the failed send's own code when the link went
    // between a chunk's report and the next chunk.
    EXPECT_TRUE(sent[4] == "Error 0x3000800c - BusKern Type - File transfer timeout." ||
                sent[4].rfind("Error 0x3010", 0) == 0)
        << sent[4];
    EXPECT_EQ(received[1], "RECEPTION");
    EXPECT_EQ(received[3], "");
    EXPECT_EQ(received[4], "Error 0x3000800c - BusKern Type - File transfer timeout.");
    struct stat info;
    EXPECT_EQ(stat((folder + "/long.bin.dltemp").c_str(), &info), 0);
    EXPECT_NE(stat((folder + "/long.bin").c_str(), &info), 0);

    // Five seconds and more of a lost link, read at every pass of the loop:
    // each station said it once (a message read cut by the loss says its
    // own failure twice, as every failed message read does).
    EXPECT_LE(linesWith(clean(sender->output()), "ERROR - "), 3) << sender->output();
    EXPECT_LE(linesWith(clean(receiver->output()), "ERROR - "), 3) << receiver->output();
    EXPECT_GE(linesWith(clean(receiver->output()), "ERROR - "), 1) << receiver->output();

    sender->type_keys("q");
    receiver->type_keys("q");
    EXPECT_EQ(finish(*sender), 1) << sender->output();
    EXPECT_EQ(finish(*receiver), 1) << receiver->output();
    // The end of the run names the failure of each closing step once.
    EXPECT_LE(linesWith(clean(sender->output()), "ERROR - "), 3) << sender->output();
    EXPECT_LE(linesWith(clean(receiver->output()), "ERROR - "), 3) << receiver->output();
    EXPECT_LE(linesWith(clean(receiver->output()), "STATION 1 - "), 3) << receiver->output();
}

// A sender whose standard input is at its end (no key can come) goes as
// one stopped by a key, and its end report names what ended the emission.
TEST_F(SamplePrograms, FileTransferSenderWhoseInputEndedSaysSo)
{
    const std::string source = dir_.write("payload.bin", std::string(3000, 'x'));
    Program sender =
        start("buskern_file_transfer", "sim serial=ft-end speed=1 bus=ftend\n", {"1", "0", "0", "1", source}, "/dev/null");
    const std::vector<std::string> sent = waitLine(
        *sender, std::regex("\\[CALLBACK - FILE EMISSION END\\] From path: (.*) - Transfer duration [0-9.]+ s - "
                            "Msg Vector: Src\\[ID: 0x8426, Segment: 0\\] Dst\\[ID: 0x8427, Segment: 0\\] - "
                            "Report: (.*)\n"));
    ASSERT_FALSE(sent.empty()) << sender->output();
    EXPECT_EQ(sent[2], "Transfer aborted: standard input ended.");
    EXPECT_EQ(finish(*sender), 1) << sender->output();
    EXPECT_FALSE(has(*sender, "by user")) << sender->output();
}

// A command line that does not fit is refused with the usage and status 2
// before any board is touched; a board that does not fit ends with status 1
// after the listing.
TEST_F(SamplePrograms, ArgumentsAndBoardsThatDoNotFit)
{
    struct Row {
        const char* program;
        std::vector<std::string> args;
        std::string expected;
        int status;
    };
    const std::string mnemoUsage =
        "This application must have this form: buskern_mnemo.exe 'device_type' 'device_index' 'station_number' "
        "'station_speed' \n'device_type': 1: PCI_PCIE_TYPE - 2: USB_TYPE\n'device_index': 0 to 255\n"
        "'station_number': 0: Station 0 - 1: Station 1\n"
        "'station_speed': 0: 31.25 Kbps - 1: 1 Mbps - 2: 2.5 Mbps - 3: 5Mbps\n";
    const std::string payload = dir_.write("payload.bin", "x");
    const Row rows[] = {
        {"buskern_mnemo", {"1", "0", "0"}, mnemoUsage, 2},
        {"buskern_mnemo", {"1", "0", "0", "2", "extra"}, mnemoUsage, 2},
        {"buskern_opcua_nonblocking", {"1", "0", "0"},
         "This application must have this form: buskern_opcua_nonblocking.exe 'device_type' 'device_index' "
         "'station_number' 'station_speed' \n",
         2},
        {"buskern_file_transfer", {"1", "0", "0", "1"},
         "'station_speed': 0: 31.25 Kbps - 1: 1 Mbps - 2: 2.5 Mbps - 3: 5Mbps\n"
         "'path': if Station 0: file path to transfer - if Station 1: directory path to save (create)\n",
         2},
        {"buskern_mnemo", {"5", "0", "0", "2"}, "Invalid 'device_type' parameter.\n" + mnemoUsage, 2},
        {"buskern_mnemo", {"1", "0", "2", "2"}, "Invalid 'station_number' parameter.\n" + mnemoUsage, 2},
        {"buskern_file_transfer", {"1", "0", "2", "2", "x"}, "Invalid 'station_number' parameter.\n", 2},
        {"buskern_opcua_nonblocking", {"1", "0", "0", "4"}, "Invalid 'station_speed' parameter.\n", 2},
        // 300 and 256 do not fit a board index; no number is no index.
        {"buskern_mnemo", {"1", "300", "0", "2"}, "Invalid 'device_index' parameter.\n" + mnemoUsage, 2},
        {"buskern_mnemo", {"1", "256", "0", "2"}, "Invalid 'device_index' parameter.\n", 2},
        {"buskern_mnemo", {"1", "abc", "0", "2"}, "Invalid 'device_index' parameter.\n", 2},
        {"buskern_mnemo", {"1", "0x", "0", "2"}, "Invalid 'device_index' parameter.\n", 2},
        // The path field holds 1023 characters and its end mark.
        {"buskern_file_transfer", {"1", "0", "0", "2", std::string(1024, 'p')},
         "Invalid 'path' parameter: more than 1023 characters.\n", 2},
        {"buskern_file_transfer", {"1", "0", "1", "2", payload},
         "Invalid 'path' parameter: cannot receive into '" + payload + "': Not a directory.\n", 2},
        // The board's speed code is 2: only 2.5 and 5 Mbit/s stations fit it.
        {"buskern_mnemo", {"1", "0", "0", "1"}, "Station speed must match with device speed.\n", 1},
        {"buskern_file_transfer", {"1", "0", "1", "0", dir_.file("rx")},
         "Station speed must match with device speed.\n", 1},
        {"buskern_mnemo", {"2", "0", "0", "2"}, "No device was found with device_type (2) and device_index (0).\n", 1},
    };
    for (const Row& row : rows) {
        Program p = start(row.program, "sim serial=args-0 speed=2 bus=args\n", row.args);
        const std::string line = std::string(row.program) + " " + row.args[1] + "\n";
        EXPECT_EQ(finish(*p), row.status) << line << p->output();
        EXPECT_TRUE(has(*p, row.expected)) << line << p->output();
        EXPECT_EQ(has(*p, "NUMBER OF DETECTED DEVICES - 1\n"), row.status == 1) << line << p->output();
        EXPECT_FALSE(has(*p, " TEST  ")) << p->output();
    }
}

// A board of the board file that another program holds: a wrong command
// line is refused without touching it, and a run on it ends within seconds
// with the board named as unavailable.
TEST_F(SamplePrograms, AHeldTcpBoardNeitherDelaysTheUsageNorHangsTheRun)
{
    const testsupport::HeldTcpBoard held;
    ASSERT_NE(held.port(), 0u);
    struct Row {
        std::vector<std::string> args;
        int status;
        std::chrono::seconds bound;
    };
    const Row rows[] = {
        {{"--help"}, 2, 5s},
        {{"2", "x", "0", "1"}, 2, 5s},
        {{"2", "0", "0", "0"}, 1, 30s},
        {{"2", "0", "0", "1"}, 1, 30s},  // never a speed mismatch: the board has no speed it could read
    };
    for (const Row& row : rows) {
        const auto begin = std::chrono::steady_clock::now();
        Program p = start("buskern_mnemo", held.line(), row.args);
        EXPECT_EQ(p->wait_exit(std::chrono::duration_cast<std::chrono::milliseconds>(row.bound)), row.status)
            << row.args[0] << "\n" << p->output();
        EXPECT_LE(std::chrono::steady_clock::now() - begin, row.bound) << row.args[0];
        p->wait_for_text(std::string(1, '\0'), 0, 10000ms);
        EXPECT_EQ(has(*p, "DEVICES ON COMPUTER"), row.status == 1) << p->output();
        if (row.status == 1) {
            EXPECT_TRUE(has(*p, "TCP board 127.0.0.1 port " + std::to_string(held.port()) + " does not answer"))
                << p->output();
            EXPECT_TRUE(has(*p, "   fip_speed       : UNKNOWN_SPEED \n")) << p->output();
            EXPECT_TRUE(has(*p, "The device with device_type (2) and device_index (0) is in use or could not be "
                                "read.\n"))
                << p->output();
            EXPECT_FALSE(has(*p, "Station speed must match")) << p->output();
            EXPECT_FALSE(has(*p, "STATION 0 TEST")) << p->output();
        }
    }
}

// A 5 Mbit/s station runs on a board of speed code 2; a key ends it at once.
TEST_F(SamplePrograms, FiveMegabitStationRunsOnTheFastBoardUntilAKey)
{
    Program p = start("buskern_mnemo", "sim serial=fast-0 speed=2 bus=fast\n", {"1", "0", "1", "3"});
    ASSERT_NE(p->wait_for_text("STATION 1 TEST", 0, 60000ms), std::string::npos) << p->output();
    p->type_keys("q");
    EXPECT_EQ(finish(*p), 0) << p->output();
    EXPECT_FALSE(has(*p, "STATION 1 - ")) << p->output();
    EXPECT_FALSE(has(*p, "SECTION LOOP")) << p->output();
}

#ifdef SAMPLE_NODE
bool portFree(uint16_t port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    const bool free = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return free;
}

TEST_F(SamplePrograms, OpcuaSampleIsReachedByARealClientWhileItRuns)
{
    // The port is fixed: a test run of another tree may hold it for a while.
    ASSERT_TRUE(testsupport::eventually([] { return portFree(16664); }, 120000ms));
    Program p = start("buskern_opcua_nonblocking", "sim serial=ua-0 speed=1 bus=ua\n", {"1", "0", "0", "1"});
    ASSERT_NE(p->wait_for_text("STATION 0 TEST", 0, 60000ms), std::string::npos) << p->output();
    const std::string command = std::string(SAMPLE_NODE) + " " + SAMPLE_OPCUA_CLIENT + " " + SAMPLE_NODE_DIR +
                                " 16664 2>&1";
    FILE* client = popen(command.c_str(), "r");
    ASSERT_NE(client, nullptr);
    std::string said;
    char line[512];
    while (fgets(line, sizeof line, client) != nullptr)
        said += line;
    EXPECT_EQ(pclose(client), 0) << said << p->output();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(said, m, std::regex("TEMPERATURE ([0-9.]+)"))) << said;
    EXPECT_TRUE(among(std::stod(m[1].str()),
                      valuesOf(p->output(), "OUT ID\\(0x8426\\) - TA.PumpTemperature : ([0-9.]+) Celsius")))
        << said << p->output();

    p->type_keys("q");
    EXPECT_EQ(finish(*p), 0) << p->output();
    EXPECT_FALSE(has(*p, "STATION 0 - ")) << p->output();
}
#endif

} // namespace
