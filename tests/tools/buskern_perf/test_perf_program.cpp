// buskern_perf as a user runs it, on a terminal, against simulated boards:
// the options, the board list, a run refused before it starts, one station
// on an in-process board ended by ^C, and two instances on one simulated bus
// ended by Enter. Dates are masked and colours removed before comparing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "PerfText.h"
#include "PtyProgram.h"
#include "SimCard.h"
#include "SimboardProcess.h"
#include "TempDir.h"

using perftest::masked;
using perftest::occurrences;

namespace {

constexpr auto kBound = std::chrono::milliseconds(120000);

const char kUsage[] =
    "\n"
    "Usage: buskern_perf [OPTION]...\n\n"
    "It tests the Quendrix FIP board perfomance with Quendrix BusKern library.\n"
    "By default, if no option is added, the app opens the PCI/PCIe device with index 1 (the second one) [-i 1],\n"
    "starts FIP node 0 [-s 0] with the conventional access mode [-m 0].\n\n"
    "Options:\n"
    "    -t   device type [default=1]\n"
    "         1: pci/pcie type\n"
    "         2: usb type\n"
    "    -i   device index [default=1], the device_index that the board list (-l) shows;\n"
    "         the first board of each type has index 0:\n"
    "         -t 1: index 0 is /dev/qdxfip0 (the sim boards of QDX_BOARDS follow the PCI/PCIe boards)\n"
    "         -t 2: index 0 is the first USB board (the tcp boards of QDX_BOARDS follow the USB boards)\n"
    "    -s   FIP node to start [default=0]\n"
    "         0: station0\n"
    "         1: station1\n"
    "    -m   FIP board access type [default=0]\n"
    "         0: conventional access (through the 8-bit UCOM port of the FullFIP component)\n"
    "         1: free access (direct access to the RAM memory of the FullFIP component)\n"
    "    -e   Number of connection/disconnection loops before continuing the main test [default=0]\n"
    "         Note: This will improve the measurement of the FIP network start-up time.\n"
    "    -p   QNX clock period in microseconds (no change if set to 0) [default=0]\n"
    "         Note: This parameter is significant for QNX systems only.\n"
    "    -l   list the FIP boards present on the host machine\n"
    "    -h   show this help and exit\n"
    "    -v,  show version and exit\n"
    "\n"
    "Examples: \n"
    "    buskern_perf -i 1 -s 0\n"
    "    buskern_perf -i 2 -m 1\n"
    "    buskern_perf -t 2 -i 0 -s 1\n"
    "\n";

// One board's description as the log shows it.
std::string deviceLines(const char* type, int index, int speed)
{
    return std::string("[DATE] app  => [info]     device_type     : ") +
           type + "\n[DATE] app  => [info]     device_index    : " + std::to_string(index) +
           "\n"
           "[DATE] app  => [info]     product_number  : 0x51440001\n"
           "[DATE] app  => [info]     device_version  : 1.0.0\n"
           "[DATE] app  => [info]     fip_speed       : " +
           (speed == 1 ? "SPEED_1M" : "SPEED_31K25") +
           "\n"
           "[DATE] app  => [info]     fip_impedance   : IMPEDANCE_150\n";
}

std::string boardSelected(const char* type, int index, int speed)
{
    return "[DATE] app  => [info]  board selected:\n" + deviceLines(type, index, speed);
}

// The error summary of a run whose cycle met no errors and the last line;
// a run that failed names its first failure last.
std::string summary(const char* tag, const std::string& failure = "")
{
    const std::string head = std::string("[DATE] ") + tag + " => [info]  ";
    const std::string failed =
        failure.empty() ? "" : std::string("[DATE] ") + tag + " => [error]   + test failed: " + failure + "\n";
    return head + "errors detection:\n" + head + "  + buskern_write_var_by_id: 0 error(s)\n" + head +
           "  + buskern_read_var_by_id: 0 error(s)\n" + head + "  + buskern_write_msg: 0 error(s)\n" + head +
           "  + buskern_read_msg: 0 error(s)\n" + failed + head + "app closed\n";
}

// A report of a run that met no sample: the head lines, the failure line of
// a run that failed, and the four tables of zeros.
void expectZeroReport(const std::string& text, const std::string& head, const std::string& failure)
{
    const std::string start = head + (failure.empty() ? "" : "  - test failed: " + failure + "\n") +
                              "  - fip variable writing measure";
    EXPECT_EQ(text.substr(0, start.size()), start);
    EXPECT_EQ(occurrences(text, "test failed"), failure.empty() ? 0u : 1u);
    EXPECT_EQ(occurrences(text, "nb_record[]: 0 - unit: us\n"), 4u);
    EXPECT_EQ(occurrences(text, "0,0,0\n"), 2u * 125 + 2 * 256);
    EXPECT_EQ(occurrences(text, "\n"), (failure.empty() ? 4u : 5u) + 4 * 3 + 2 * 125 + 2 * 256);
}

// The report with every measured time masked: a row or measure with samples
// reads "T,T,T" (after checking min <= avg <= max), one without "0,0,0". Over
// TCP no call takes under a microsecond, so "0,0,0" means no sample there.
std::string maskedReport(const std::string& report)
{
    static const std::regex kRow("([0-9]+),([0-9]+),([0-9]+)");
    std::string out;
    size_t start = 0;
    while (start < report.size()) {
        size_t end = report.find('\n', start);
        end = end == std::string::npos ? report.size() : end + 1;
        const std::string line = report.substr(start, end - start - 1);
        std::smatch m;
        if (line != "0,0,0" && std::regex_match(line, m, kRow)) {
            EXPECT_LE(std::stoull(m[1]), std::stoull(m[2])) << line;
            EXPECT_LE(std::stoull(m[2]), std::stoull(m[3])) << line;
            out += "T,T,T\n";
        } else {
            out += report.substr(start, end - start);
        }
        start = end;
    }
    return out;
}

// A table of the report: rows [0, filled) or the rows of `filled_rows` have samples.
std::string table(const char* header, uint64_t first_count, int rows, const std::vector<bool>& filled)
{
    std::string text = std::string(header) + "nb_record[]: " + std::to_string(first_count) + " - unit: us\nmin,avg,max\n";
    for (int i = 0; i < rows; ++i)
        text += filled[static_cast<size_t>(i)] ? "T,T,T\n" : "0,0,0\n";
    return text;
}

std::string measure(const char* header, uint64_t count)
{
    return std::string(header) + "nb_record: " + std::to_string(count) + " - unit: us\nmin,avg,max\nT,T,T\n";
}

uint64_t numberAfter(const std::string& text, const std::string& label)
{
    const size_t at = text.find(label);
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + label.size()));
}

class PerfProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        home_ = here;
        mkdir(dir_.file("run").c_str(), 0700);
        ASSERT_EQ(chdir(dir_.file("run").c_str()), 0);
        setBoards("");
        setenv("QDX_SIM_PACE", "0.05", 1);
    }
    void TearDown() override
    {
        if (chdir(home_.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << home_;
    }
    void setBoards(const std::string& lines) { setenv("QDX_BOARDS", dir_.write("boards", lines).c_str(), 1); }
    std::string report(const char* name) { return readWholeFile(dir_.file("run/") + name); }
    bool hasReport(const char* name) { return access((dir_.file("run/") + name).c_str(), F_OK) == 0; }

    // The program to its end; its output, masked.
    std::string runToEnd(const std::vector<std::string>& args, int* status)
    {
        PtyProgram program("buskern_perf", args);
        *status = program.wait_exit(kBound);
        // The last bytes are read once the terminal has closed, however
        // long a loaded machine takes to hand them over.
        EXPECT_TRUE(program.wait_closed(kBound)) << args.size();
        return masked(program.output());
    }

    TempDir dir_;
    std::string home_;
};

TEST_F(PerfProgram, OptionsThatEndBeforeAnyBoard)
{
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string output;  // the whole output; empty: getopt's own line, then the usage text
    };
    const auto refused = [](const char* value, char option, const char* why) {
        return std::string("buskern_perf: invalid value '") + value + "' for -" + option + ": " + why + "\n" + kUsage;
    };
    const char* const kIndexes = "the device index is 0 to 255, as the board list (-l) shows it";
    const Row rows[] = {
        {{"-v"}, 0, "buskern_perf 1.0.0\n"},
        {{"-p", "20", "-v", "-s", "9"}, 0, "buskern_perf 1.0.0\n"},  // options after -v are not read
        {{"-h"}, 0, kUsage},
        // A refused command line ends with status 2, as in the other tools.
        {{"-s", "2"}, 2, refused("2", 's', "the station is 0 or 1")},
        {{"-s", "x"}, 2, refused("x", 's', "the station is 0 or 1")},
        {{"-m", "5"}, 2, refused("5", 'm', "the access mode is 0 or 1")},
        {{"-t", "0"}, 2, refused("0", 't', "the device type is 1 (PCI/PCIe) or 2 (USB)")},
        {{"-t", "3"}, 2, refused("3", 't', "the device type is 1 (PCI/PCIe) or 2 (USB)")},
        {{"-t", "999"}, 2, refused("999", 't', "the device type is 1 (PCI/PCIe) or 2 (USB)")},
        {{"-i", "-1"}, 2, refused("-1", 'i', kIndexes)},
        {{"-i", "abc"}, 2, refused("abc", 'i', kIndexes)},
        {{"-i", "2x"}, 2, refused("2x", 'i', kIndexes)},
        {{"-i", "256"}, 2, refused("256", 'i', kIndexes)},  // never board 0
        {{"-i", "257"}, 2, refused("257", 'i', kIndexes)},  // never board 1
        {{"-e", "-1"}, 2, refused("-1", 'e', "the number of loops is 0 to 65535")},
        {{"-e", "65536"}, 2, refused("65536", 'e', "the number of loops is 0 to 65535")},  // never 0 loops
        {{"-e", "65537"}, 2, refused("65537", 'e', "the number of loops is 0 to 65535")},  // never 1 loop
        {{"-p", "-1"}, 2, refused("-1", 'p', "the period is 0 or more microseconds")},
        {{"-e", "99999999999"}, 2, refused("99999999999", 'e', "the number of loops is 0 to 65535")},
        {{"-i", "2", "now"}, 2, std::string("buskern_perf: unexpected argument 'now'\n") + kUsage},
        {{"-x"}, 2, ""},
        {{"-t"}, 2, ""},
    };
    for (const Row& row : rows) {
        int status = -1;
        const std::string out = runToEnd(row.args, &status);
        EXPECT_EQ(status, row.status) << row.args[0] << "\n" << out;
        if (!row.output.empty()) {
            EXPECT_EQ(out, row.output) << row.args[0];
            continue;
        }
        const std::string usage = kUsage;
        ASSERT_GT(out.size(), usage.size()) << row.args[0] << "\n" << out;
        EXPECT_EQ(out.substr(out.size() - usage.size()), usage) << row.args[0];
    }
}

TEST_F(PerfProgram, BoardList)
{
    setBoards("sim serial=perf-a speed=1 bus=perf\nsim serial=perf-b speed=0 bus=slow\n");
    int status = -1;
    std::string out = runToEnd({"-l", "-v"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "[DATE] app  => [info]  boards detected: 2\n"
                   "[DATE] app  => [info]  ** board 1:\n" +
                       deviceLines("PCI_PCIE_TYPE", 0, 1) + "[DATE] app  => [info]  ** board 2:\n" +
                       deviceLines("PCI_PCIE_TYPE", 1, 0));

    setBoards("");
    out = runToEnd({"-l"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "[DATE] app  => [info]  boards detected: 0\n");
}

TEST_F(PerfProgram, MissingBoardEndsWithStatusOne)
{
    setBoards("sim serial=perf-a speed=1 bus=perf\n");
    int status = -1;
    const std::string out = runToEnd({"-i", "3"}, &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_TRUE(std::regex_match(out, std::regex("\\[DATE\\] app  => \\[error\\] [^\n]+\n"))) << out;
    EXPECT_FALSE(hasReport("report_t1_idx3.txt"));
}

// A USB board cannot use the free access mode: the board is opened and
// closed, the tables are all zeros, and the run failed: its status, its
// summary and its report say so.
TEST_F(PerfProgram, UsbBoardRefusesTheFreeAccessMode)
{
    testsupport::SimboardProcess simboard;
    ASSERT_TRUE(simboard.start(2));
    setBoards(simboard.boardLines(2));
    int status = -1;
    const std::string out = perftest::logLines(runToEnd({"-t", "2", "-i", "1", "-m", "1"}, &status));
    EXPECT_EQ(status, 1) << out;
    const std::string failure = "[main-test]: velamo doesn't support free access mode.";
    EXPECT_EQ(out, boardSelected("USB_TYPE", 1, 1) +
                       "[DATE] sta0 => [info]  [system]: clock resolution=0 us\n"
                       "[DATE] sta0 => [error] [main-test]: velamo doesn't support free access mode.\n"
                       "[DATE] sta0 => [info]  report is building ...\n"
                       "[DATE] sta0 => [info]  report is saved to: ./report_t2_idx1.txt\n" +
                       summary("sta0", failure));
    expectZeroReport(report("report_t2_idx1.txt"),
                     "** STATISTICS REPORT\n  - device_type: USB_TYPE\n  - fip_bitrate: SPEED_1M\n"
                     "  - access_mode: 1\n",
                     failure);
}

// A plain simulated interface board has no FIP controller behind it: the
// station's load fails at the controller's reset. The run failed, and its
// status, its summary and its report say so, with the failure the log shows,
// although no call of a cycle failed.
TEST_F(PerfProgram, ACardThatFailsTheStationLoadFailsTheRunAndSaysSo)
{
    simcard::SimCard card;
    ASSERT_TRUE(card.start(0));
    setBoards("tcp address=127.0.0.1 port=" + std::to_string(card.port()) + "\n");
    int status = -1;
    const std::string out = runToEnd({"-t", "2", "-i", "0"}, &status);
    const std::string log = perftest::logLines(out);
    EXPECT_EQ(status, 1) << out;
    const std::string error = "Error 0x3000000d - QdxDeviceAccess Type - Invalid output parameter after IOCTL call.";
    const std::string failure = "buskern_init_network(): " + error;
    const std::string tag = "[DATE] sta0 => [info]  ";
    const std::string load = tag + "[fip] init network\n[DATE] sta0 => [error] " + error + "\n";
    EXPECT_NE(log.find(load), std::string::npos) << log;
    const std::string tail =
        tag + "report is building ...\n" + tag + "report is saved to: ./report_t2_idx0.txt\n" + summary("sta0", failure);
    ASSERT_GE(log.size(), tail.size()) << log;
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
    expectZeroReport(report("report_t2_idx0.txt"),
                     "** STATISTICS REPORT\n  - device_type: USB_TYPE\n  - fip_bitrate: SPEED_31K25\n"
                     "  - access_mode: 0\n",
                     failure);
}


// A board nobody serves cannot be read at the listing: it has no speed code,
// so the tool stops before opening it, with nothing to report, and fails.
TEST_F(PerfProgram, ABoardNobodyServesIsRefusedBeforeTheRun)
{
    setBoards("tcp address=127.0.0.1 port=1\ntcp address=127.0.0.1 port=1\n");  // nobody listens there
    int status = -1;
    const std::string log = perftest::logLines(runToEnd({"-t", "2", "-i", "1", "-s", "1"}, &status));
    EXPECT_EQ(status, 1) << log;
    EXPECT_EQ(log, "[DATE] app  => [error] unknown fip device bitrate\n");
    EXPECT_FALSE(hasReport("report_t2_idx1.txt"));
}

// A user with one board: the board list gives it index 0, the first board of
// its type, and the tool tests the board by that index.
TEST_F(PerfProgram, TheOnlyBoardIsTestedByTheIndexTheListGives)
{
    testsupport::SimboardProcess simboard;
    ASSERT_TRUE(simboard.start(1));
    setBoards(simboard.boardLines(1));
    int status = -1;
    const std::string list = perftest::logLines(runToEnd({"-l"}, &status));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(list, "[DATE] app  => [info]  boards detected: 1\n"
                    "[DATE] app  => [info]  ** board 1:\n" +
                        deviceLines("USB_TYPE", 0, 1));

    PtyProgram program("buskern_perf", {"-t", "2", "-i", "0"});
    ASSERT_NE(program.wait_for_text("synchro callback [treatment duration=", 0, kBound), std::string::npos)
        << program.output();
    program.type_line("");
    ASSERT_EQ(program.wait_exit(kBound), 0) << program.output();
    ASSERT_TRUE(program.wait_closed(kBound));
    const std::string log = perftest::logLines(masked(program.output()));
    const std::string head = boardSelected("USB_TYPE", 0, 1) +
                             "[DATE] sta0 => [info]  [system]: clock resolution=0 us\n"
                             "[DATE] sta0 => [info]  [main-test]: start-up\n";
    EXPECT_EQ(log.substr(0, head.size()), head);
    EXPECT_NE(log.find("[DATE] sta0 => [info]  report is saved to: ./report_t2_idx0.txt\n"), std::string::npos)
        << log;
    const std::string text = report("report_t2_idx0.txt");
    const std::string report_head = "** STATISTICS REPORT\n  - device_type: USB_TYPE\n  - fip_bitrate: SPEED_1M\n";
    EXPECT_EQ(text.substr(0, report_head.size()), report_head);
    EXPECT_GE(numberAfter(text, "buskern_write_var_by_id()\nnb_record[]: "), 1u) << text;
}

// One station on an in-process board, the default one (type 1, index 1: the
// second): three connection/disconnection loops, then the cycle on the
// library's interrupt thread until ^C.
TEST_F(PerfProgram, PreTestThenTheCycleUntilControlC)
{
    setBoards("sim serial=perf-a speed=1 bus=perf\nsim serial=perf-b speed=1 bus=perf\n");
    // ^C reaches the program only from its controlling terminal.
    PtyProgram program("buskern_perf", {"-e", "3"}, nullptr, PtyProgram::OwnSession);
    ASSERT_TRUE(program.started());
    const std::string cycle = "synchro callback [treatment duration=";
    const size_t first = program.wait_for_text(cycle, 0, kBound);
    ASSERT_NE(first, std::string::npos) << program.output();
    ASSERT_NE(program.wait_for_text(cycle, first + 1, kBound), std::string::npos) << program.output();
    program.type_line("\x03");  // ^C: SIGINT from the terminal
    ASSERT_EQ(program.wait_exit(kBound), 0) << program.output();
    ASSERT_TRUE(program.wait_closed(kBound));
    const std::string out = masked(program.output());
    const std::string log = perftest::logLines(out);

    std::string head = boardSelected("PCI_PCIE_TYPE", 1, 1) + "[DATE] sta0 => [info]  [system]: clock resolution=0 us\n";
    for (int n = 1; n <= 3; ++n)
        head += "[DATE] sta0 => [info]  [pre-test] connection/disconnection: test number (" + std::to_string(n) +
                "/3)\n";
    head += "[DATE] sta0 => [info]  [pre-test] connection/disconnection: test passed (3/3)\n"
            "[DATE] sta0 => [info]  [main-test]: start-up\n"
            "[DATE] sta0 => [info]  configuration path loaded: " +
            std::string(getenv("QUENDRIX_BIN_DIR")) +
            "/../xml/sta0_tst_perf_1M.xml\n"
            "[DATE] sta0 => [info]  [fip] init network\n"
            "[DATE] sta0 => [info]  [fip] start network\n"
            "[DATE] sta0 => [info]  [fip] start ba\n";
    EXPECT_EQ(log.substr(0, head.size()), head);
    EXPECT_NE(out.find("[DATE] sta0 => [info]  app started. press enter to close...\n"), std::string::npos);
    EXPECT_NE(out.find("[DATE] app  => [info]  SIGINT signal received\n"), std::string::npos) << out;
    // The first end-of-cycle call only shows the medium.
    const size_t cycles = occurrences(out, cycle);
    EXPECT_EQ(occurrences(out, "medium state:\n"), cycles + 1) << out;
    const std::string tail = "[DATE] sta0 => [info]  report is building ...\n"
                             "[DATE] sta0 => [info]  report is saved to: ./report_t1_idx1.txt\n"
                             "[DATE] sta0 => [info]  errors detection:\n";
    EXPECT_NE(log.find(tail), std::string::npos) << out;
    EXPECT_EQ(log.substr(log.size() - 34), "[DATE] sta0 => [info]  app closed\n");

    // Four loads and starts: three of the pre-test and the run's own.
    const std::string text = report("report_t1_idx1.txt");
    EXPECT_NE(maskedReport(text).find(measure("  - init measure: buskern_init_network()\n", 4) +
                        measure("  - start measure: buskern_start_network()\n", 4)),
              std::string::npos);
    EXPECT_EQ(numberAfter(text, "buskern_write_var_by_id()\nnb_record[]: "), cycles);
}

// Successive cycles send messages of 1, 2, ... 256 data bytes, then start
// again at 1: after 258 working cycles every size has been sent and the
// first size twice.
TEST_F(PerfProgram, MessageSizesRunToTheirLargestThenStartAgain)
{
    setBoards("sim serial=perf-a speed=1 bus=perf\nsim serial=perf-b speed=1 bus=perf\n");
    PtyProgram program("buskern_perf", {"-i", "1"});
    ASSERT_TRUE(program.started());
    size_t at = 0;
    for (int cycle = 0; cycle < 258 && at != std::string::npos; ++cycle)
        at = program.wait_for_text("synchro callback [treatment duration=", at == 0 ? 0 : at + 1,
                                   std::chrono::milliseconds(240000));
    ASSERT_NE(at, std::string::npos) << program.output();
    program.type_line("");
    ASSERT_EQ(program.wait_exit(kBound), 0);
    ASSERT_TRUE(program.wait_closed(kBound));
    const std::string out = masked(program.output());
    const size_t cycles = occurrences(out, "synchro callback [treatment duration=");
    ASSERT_GE(cycles, 258u);
    ASSERT_LE(cycles, 512u);
    EXPECT_EQ(occurrences(out, "[error] buskern_write_msg: "), 0u) << out;
    // Without errors each cycle sent the next size; the report counts the
    // first size twice. (An in-process board may take under a microsecond,
    // so the rows' times say nothing here.)
    const std::string text = report("report_t1_idx1.txt");
    EXPECT_EQ(numberAfter(text, "buskern_write_msg()\nnb_record[]: "), 2u) << text;
}

// Each received message carries the counter of its sender's cycle: a message
// of n data bytes comes from the cycle whose counter is n.
void checkMessages(const std::string& out, int source, int destination, std::vector<bool>* sizes)
{
    static const std::regex kMessage(
        "buskern_read_msg - LEN: ([0-9]{3})\n"
        "CHARACTERISTICS:\n"
        "MsgReceptionTime: 0x[0-9a-f]{4}\n"
        "MsgLength       : 0x([0-9a-f]{4})\n"
        "DestIdMsb       : 0x([0-9a-f]{2})\n"
        "DestIdLsb       : 0x([0-9a-f]{2})\n"
        "DestIdSegment   : 0x00\n"
        "SourceIdMsb     : 0x([0-9a-f]{2})\n"
        "SourceIdLsb     : 0x([0-9a-f]{2})\n"
        "SourceIdSegment : 0x00\n"
        "DATA:((?: 0x[0-9a-f]{2})*)\n");
    size_t seen = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), kMessage); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const int n = std::stoi(m[1]);
        ++seen;
        ASSERT_GE(n, 1);
        (*sizes)[static_cast<size_t>(n - 1)] = true;
        EXPECT_EQ(std::stoi(m[2], nullptr, 16), n);
        EXPECT_EQ(std::stoi(m[3], nullptr, 16) << 8 | std::stoi(m[4], nullptr, 16), destination);
        EXPECT_EQ(std::stoi(m[5], nullptr, 16) << 8 | std::stoi(m[6], nullptr, 16), source);
        std::string expected;
        char byte[8];
        for (int i = 0; i < n; ++i) {
            snprintf(byte, sizeof byte, " 0x%02x", i < 8 ? static_cast<int>((static_cast<uint64_t>(n) >> (8 * i)) & 0xFF) : 0);
            expected += byte;
        }
        EXPECT_EQ(m[7].str(), expected) << "LEN " << n;
    }
    EXPECT_EQ(seen, occurrences(out, "buskern_read_msg - LEN: "));
    EXPECT_EQ(seen, occurrences(out, "RECEIVE_MSG  : code=0x0240 - parameter=0x"));
}

// Every read of the time variable against the times the network core works
// out for it: the time variable holds 13 bytes (8 value bytes, the 4-byte
// production time and the status; "Length" shows the 8 left to the caller),
// so at 1 Mbit/s (1 us a bit) its transmission takes (8 x 13 + 50) us = 154 us;
// the consumption is a whole number of 62.5 us slots (TSlot 0 at 1 Mbit/s)
// truncated to the microsecond; the reception is their sum. The production
// time is the value the line before shows in hexadecimal, and it is what the
// bus did: the bus time, in microseconds, of the other station's write of the
// value read. So it lies within the run (after the bus started, at most
// `bus_us` microseconds of bus time), never goes back from one read to the
// next, and the same value read twice keeps its time. A value the other
// station's cycle has not written yet is the zeros its network start wrote
// (the counter it carries starts at 1): it is never read after a counter.
// Before the producer's first write reaches the bus (the two programs start
// their networks independently), a read finds the start's zeros, not
// refreshed, with no production time (0).
// When the producing station may end first (`producer_ends_first`), its
// controller's reset leaves the value with no production time (0) for every
// read that follows; before that, and always for the other station, the time
// is a real one.
void checkTimeVariable(const std::string& out, double bus_us, bool producer_ends_first)
{
    const std::regex read("buskern_read_var_time_by_id \\[var_time\\] - DATA: ((?: 0x[0-9a-f]{2}){8})\n"
                          "  \\[MORE INFO: IsPrompt: [01] - IsRefreshed: ([01]) - PDU: 0x40 - Length: 0x08 - "
                          "ProductionTime: 0x([0-9a-f]{8}) - ProductionStatus: 0x[0-9a-f]{2}\\]\n"
                          "production_time = (-?[0-9]+) us\ntransmission_time = (-?[0-9]+) us\n"
                          "consumption_time = (-?[0-9]+) us\nreception_time = (-?[0-9]+) us\n");
    int timed = 0;
    long last_production = 0;
    bool counted = false, producer_ended = false;
    std::map<std::string, long> production_of;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), read); it != std::sregex_iterator(); ++it) {
        const std::string data = (*it)[1].str();
        const bool refreshed = (*it)[2].str() == "1";
        const long production = std::stol((*it)[4].str());
        const long transmission = std::stol((*it)[5].str()), consumption = std::stol((*it)[6].str());
        EXPECT_EQ(production, static_cast<int32_t>(std::stoul((*it)[3].str(), nullptr, 16))) << (*it)[0];
        const bool zeros = data == " 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00";
        if (producer_ends_first && production == 0 && timed > 0)
            producer_ended = true;
        if (timed == 0 && !producer_ended && production == 0 && zeros && !refreshed) {
            // not produced yet
        } else if (producer_ended) {
            EXPECT_EQ(production, 0) << "a production after the producer's end\n" << (*it)[0];
        } else {
            ++timed;
            EXPECT_FALSE(zeros && counted) << "the zeros of the start after a counter\n" << (*it)[0];
            counted = counted || !zeros;
            EXPECT_GT(production, 0) << (*it)[0];
            EXPECT_LE(production, bus_us) << "after the run\n" << (*it)[0];
            EXPECT_GE(production, last_production) << "earlier than the read before\n" << (*it)[0];
            last_production = production;
            const auto known = production_of.emplace(data, production).first;
            EXPECT_EQ(known->second, production) << "the same value written twice?\n" << (*it)[0];
        }
        EXPECT_EQ(transmission, 154) << (*it)[0];
        EXPECT_GE(consumption, 0) << (*it)[0];
        const long slots = (consumption * 10 + 624) / 625;
        EXPECT_EQ(slots * 625 / 10, consumption) << (*it)[0];
        EXPECT_EQ(std::stol((*it)[7].str()), transmission + consumption) << (*it)[0];
    }
    EXPECT_GE(timed, 1) << out;
}

// The board goes away under a running cycle (its simboard is killed): the
// tool says so once, ends the cycle by itself with the failure's code and
// still stops, closes and reports, instead of failing every call of every
// cycle until someone presses Enter.
TEST_F(PerfProgram, ALostBoardIsReportedOnceAndEndsTheCycle)
{
    testsupport::SimboardProcess simboard;
    ASSERT_TRUE(simboard.start(2));
    setBoards(simboard.boardLines(2));
    PtyProgram sta0("buskern_perf", {"-t", "2", "-i", "1", "-s", "0"});
    ASSERT_NE(sta0.wait_for_text("synchro callback [treatment duration=", 0, kBound), std::string::npos)
        << sta0.output();
    simboard.kill_now();
    ASSERT_EQ(sta0.wait_exit(kBound), 1) << sta0.output();  // a run that lost its board failed
    ASSERT_TRUE(sta0.wait_closed(kBound));
    const std::string log = perftest::logLines(masked(sta0.output()));
    const std::string lost = "[DATE] sta0 => [error] board lost: the test cycle ends\n";
    ASSERT_EQ(occurrences(log, lost), 1u) << log;
    // After it: the run's code, then whatever the network stop and the
    // board close answer, each once; no cycle runs any more.
    const std::string after = log.substr(log.find(lost) + lost.size());
    EXPECT_LE(occurrences(after, "=> [error]"), 3u) << after;
    EXPECT_EQ(occurrences(after, "synchro callback"), 0u) << after;
    EXPECT_NE(after.find("[DATE] sta0 => [info]  report is saved to: ./report_t2_idx1.txt\n"), std::string::npos)
        << after;
    // Before it: at most the calls of the one cycle that was running.
    EXPECT_LE(occurrences(log.substr(0, log.find(lost)), "=> [error]"), 2u * 125 + 3) << log;
}

// Two instances on two boards of one simulated bus, station 0 and station 1,
// each consuming what the other produces, ended by Enter.
TEST_F(PerfProgram, TwoStationsOnOneBusExchangeVariablesAndMessages)
{
    // The bus runs at most 1 / 0.05 bus seconds a wall second from its start.
    const auto started = std::chrono::steady_clock::now();
    testsupport::SimboardProcess simboard;
    ASSERT_TRUE(simboard.start(2));
    setBoards(simboard.boardLines(2));
    PtyProgram sta0("buskern_perf", {"-t", "2", "-i", "0", "-s", "0"});
    PtyProgram sta1("buskern_perf", {"-t", "2", "-i", "1", "-s", "1"});
    PtyProgram* programs[] = {&sta0, &sta1};
    for (PtyProgram* p : programs) {
        size_t at = 0;
        for (int received = 0; received < 3 && at != std::string::npos; ++received)
            at = p->wait_for_text("buskern_read_msg - LEN: ", at == 0 ? 0 : at + 1, kBound);
        ASSERT_NE(at, std::string::npos) << p->output();
    }
    for (PtyProgram* p : programs) {
        p->type_line("");
        ASSERT_EQ(p->wait_exit(kBound), 0) << p->output();
        ASSERT_TRUE(p->wait_closed(kBound));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double bus_us = (wall / 0.05 + 1) * 1e6;  // a second more for the step that ends a wait

    const char* const tags[] = {"sta0", "sta1"};
    const int ids[] = {0x3001, 0x3101};
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(tags[s]);
        const std::string out = masked(programs[s]->output());
        const std::string log = perftest::logLines(out);
        const std::string tag = std::string("[DATE] ") + tags[s] + " => [info]  ";
        const std::string head = boardSelected("USB_TYPE", s, 1) + tag + "[system]: clock resolution=0 us\n" + tag +
                                 "[main-test]: start-up\n" + tag + "configuration path loaded: " +
                                 getenv("QUENDRIX_BIN_DIR") + "/../xml/" + tags[s] + "_tst_perf_1M.xml\n" + tag +
                                 "[fip] init network\n" + tag + "[fip] start network\n" + tag + "[fip] start ba\n" +
                                 tag + "app started. press enter to close...\n";
        EXPECT_EQ(log.substr(0, head.size()), head);
        const std::string report_name = "./report_t2_idx" + std::to_string(s) + ".txt";
        const std::string tail = tag + "report is building ...\n" + tag + "report is saved to: " + report_name + "\n" +
                                 summary(tags[s]);
        if (s == 0) {  // station 1 outlives it: none of its reads or messages fail
            EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << out;
        } else {
            EXPECT_NE(out.find(tag + "report is building ...\n" + tag + "report is saved to: " + report_name),
                      std::string::npos);
        }

        const size_t cycles = occurrences(out, "synchro callback [treatment duration=");
        ASSERT_GE(cycles, 3u);
        EXPECT_EQ(occurrences(out, "medium state:\n"), cycles + 1);
        checkTimeVariable(out, bus_us, s == 1);  // station 0, its producer, ends first
        std::vector<bool> received(256, false);
        checkMessages(out, ids[1 - s], ids[s], &received);

        // The report against what the console showed; times masked.
        const std::string text = report(report_name.c_str());
        const std::string masked_report = maskedReport(text);
        const uint64_t reads = numberAfter(text, "buskern_read_var_by_id()\nnb_record[]: ");
        EXPECT_GE(reads, 1u);
        EXPECT_LE(reads, cycles);
        std::vector<bool> sent(256, false), all(125, true);
        for (size_t i = 0; i < cycles && i < 256; ++i)
            sent[i] = true;
        const uint64_t first_message = numberAfter(text, "buskern_read_msg()\nnb_record[]: ");
        const std::string expected =
            "** STATISTICS REPORT\n  - device_type: USB_TYPE\n  - fip_bitrate: SPEED_1M\n  - access_mode: 0\n" +
            measure("  - init measure: buskern_init_network()\n", 1) +
            measure("  - start measure: buskern_start_network()\n", 1) +
            measure("  - events measure: buskern_read_evt()\n", occurrences(out, " - parameter=0x")) +
            table("  - fip variable writing measure: buskern_write_var_by_id()\n", cycles, 125, all) +
            table("  - fip variable reading measure: buskern_read_var_by_id()\n", reads, 125, all) +
            table("  - fip message writing measure: buskern_write_msg()\n", cycles > 256 ? 2 : 1, 256, sent) +
            table("  - fip message reading measure: buskern_read_msg()\n", first_message, 256, received);
        EXPECT_EQ(masked_report, expected);
    }
}

} // namespace
