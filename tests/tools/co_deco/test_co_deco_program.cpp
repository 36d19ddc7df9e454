// test_buskern_co_deco as a user runs it: from a working folder whose
// "../xml/" holds station 0, against a simulated board of the board file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TwoStations.h"

namespace {

struct Outcome {
    std::string out;
    bool finished = false;  // ended by itself within the bound
    int status = -1;        // its exit status
};

class CoDecoProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        mkdir(dir_.file("xml").c_str(), 0700);
        mkdir(dir_.file("run").c_str(), 0700);
        // A working folder with no "../xml/" of its own.
        mkdir(dir_.file("elsewhere").c_str(), 0700);
        mkdir(dir_.file("elsewhere/deep").c_str(), 0700);
        // Station 0 holds the bus arbiter; one file per speed code.
        const char* names[] = {"31K25", "1M", "2M5", "5M"};
        for (int speed = 0; speed < 4; ++speed)
            dir_.write(std::string("xml/sta0_worldfip_") + names[speed] + ".xml", twostations::stationA(speed));
        boards_ = dir_.write("boards", "sim serial=codeco-0 speed=1 bus=codeco\nsim serial=codeco-1 speed=0 bus=slow\n");
    }

    // Runs the program with `args`; `typed` is written to its standard
    // input first, which then stays open until the program ends, or is
    // closed at once with `input_ends`.
    Outcome run(const std::vector<std::string>& args, const std::string& typed = "",
                const std::string& working = "run", bool input_ends = false)
    {
        const std::string program = std::string(getenv("QUENDRIX_BIN_DIR")) + "/test_buskern_co_deco";
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return {};
        const pid_t child = fork();
        if (child == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            if (chdir(dir_.file(working).c_str()) != 0)
                _exit(126);
            setenv("QDX_BOARDS", boards_.c_str(), 1);
            setenv("QDX_SIM_PACE", "0.05", 1);
            setenv("TERM", "dumb", 1);
            std::vector<char*> argv = {const_cast<char*>("test_buskern_co_deco")};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        if (!typed.empty() && write(in[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
            ADD_FAILURE() << "typing failed";
        if (input_ends) {
            close(in[1]);
            in[1] = -1;
        }
        Outcome result;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < end) {
            struct pollfd p = {out[0], POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0)
                continue;
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) {
                result.finished = true;
                break;
            }
            result.out.append(buffer, static_cast<size_t>(n));
        }
        if (!result.finished)
            kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        result.finished = result.finished && WIFEXITED(status);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (in[1] >= 0)
            close(in[1]);
        close(out[0]);
        return result;
    }

    static bool has(const Outcome& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

    TempDir dir_;
    std::string boards_;
};

TEST_F(CoDecoProgram, ThreePassesOpenLoadStartRunStopAndClose)
{
    const Outcome r = run({"1", "0", "3"});
    ASSERT_TRUE(r.finished) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r, "NUMBER OF DETECTED DEVICES - 2\n")) << r.out;
    EXPECT_TRUE(has(r, "   device_type     : PCI_PCIE_TYPE \n   device_index    : 0 \n")) << r.out;
    EXPECT_TRUE(has(r, "CONNECTION / DECONNECTION TEST")) << r.out;
    EXPECT_TRUE(has(r, "  -> 3 / 3 : In Progress...\n")) << r.out;
    // The screen is cleared by the terminal's own sequence before each pass and at the end.
    EXPECT_TRUE(has(r, "\033[H\033[2JFIP CONNECTION / DISCONNECTION\n  -> 1 / 3 : In Progress...\n")) << r.out;
    EXPECT_TRUE(has(r, "\033[H\033[2JFIP CONNECTION / DISCONNECTION\n  -> Test Passed: 3 / 3\n")) << r.out;
    EXPECT_TRUE(has(r, "***************************************************** buskern_stop_ba\n")) << r.out;
    EXPECT_TRUE(has(r, "FIP CONNECTION / DISCONNECTION\n  -> Test Passed: 3 / 3\n")) << r.out;
    EXPECT_FALSE(has(r, "  -> Error")) << r.out;
}

// A failing step ends the loop, reports its text once and gives the
// session back (the board opens again in the next run).
TEST_F(CoDecoProgram, AFailingLoadEndsTheLoopWithItsText)
{
    const Outcome r = run({"1", "1", "2"});  // the 31.25 kbit/s board: its file is removed below
    ASSERT_TRUE(r.finished) << r.out;
    EXPECT_TRUE(has(r, "Test Passed: 2 / 2")) << r.out;
    remove(dir_.file("xml/sta0_worldfip_31K25.xml").c_str());
    const Outcome failed = run({"1", "1", "2"});
    ASSERT_TRUE(failed.finished) << failed.out;
    EXPECT_EQ(failed.status, 1) << failed.out;
    EXPECT_TRUE(has(failed, "  -> Test Passed: 0 / 2\n  -> Error 0x30006000")) << failed.out;
    EXPECT_FALSE(has(failed, "buskern_start_network")) << failed.out;
}

// A station file refused at a line (a tag type the network core does not
// know) is named with that line, so that the user knows where to look.
TEST_F(CoDecoProgram, ARefusedStationFileIsNamedWithItsLine)
{
    std::string station = twostations::stationA(1);
    const std::string odd = "<TypeName>Int16</TypeName>";
    const size_t at = station.find(odd);
    ASSERT_NE(at, std::string::npos);
    station.replace(at, odd.size(), "<TypeName>Quad</TypeName>");
    const long line = 1 + std::count(station.begin(), station.begin() + long(at), '\n');
    dir_.write("xml/sta0_worldfip_1M.xml", station);
    const Outcome r = run({"1", "0", "1"});
    ASSERT_TRUE(r.finished) << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
    const std::string told = "Station file ../xml/sta0_worldfip_1M.xml refused at line " + std::to_string(line) +
                             ": Error 0x30006002 - ParseConfile Type - Error in getting of XML element.\n";
    EXPECT_TRUE(has(r, told)) << told << "\n" << r.out;
    EXPECT_TRUE(has(r, "  -> Test Passed: 0 / 1\n  -> Error 0x30006002")) << r.out;
}

TEST_F(CoDecoProgram, RunsFromAnyWorkingFolder)
{
    // The folder named on the command line.
    const Outcome named = run({"1", "0", "1", dir_.file("xml")}, "", "elsewhere/deep");
    ASSERT_TRUE(named.finished) << named.out;
    EXPECT_TRUE(has(named, "  -> Test Passed: 1 / 1\n")) << named.out;
    // None named: the sample files beside the program.
    const Outcome beside = run({"1", "0", "1"}, "", "elsewhere/deep");
    ASSERT_TRUE(beside.finished) << beside.out;
    EXPECT_TRUE(has(beside, "  -> Test Passed: 1 / 1\n")) << beside.out;
    // A named folder without the file fails on its load.
    const Outcome missing = run({"1", "0", "1", dir_.file("elsewhere")}, "", "run");
    ASSERT_TRUE(missing.finished) << missing.out;
    EXPECT_TRUE(has(missing, "  -> Test Passed: 0 / 1\n  -> Error 0x30006000")) << missing.out;
}

// A run that ends before its first pass tested nothing: it fails, whether
// Enter was pressed or standard input was at its end from the start.
TEST_F(CoDecoProgram, ARunEndedBeforeTheFirstPassFails)
{
    struct Row {
        const char* what;
        std::string typed;
        bool input_ends;
    };
    const Row rows[] = {
        {"Enter pressed", "\n", false},
        {"standard input at its end", "", true},
        {"a piped line, then the end", "go\n", true},
    };
    for (const Row& row : rows) {
        const Outcome r = run({"1", "0", "4"}, row.typed, "run", row.input_ends);
        ASSERT_TRUE(r.finished) << row.what << "\n" << r.out;
        EXPECT_EQ(r.status, 1) << row.what << "\n" << r.out;
        EXPECT_TRUE(has(r, "  -> Test Passed: 0 / 4\n")) << row.what << "\n" << r.out;
        EXPECT_FALSE(has(r, "In Progress")) << row.what << "\n" << r.out;
    }
}

// A command line that does not fit is refused with the usage and status 2
// before any board is touched; a board that is not there ends with status 1.
TEST_F(CoDecoProgram, ArgumentsAndBoardsThatDoNotFit)
{
    struct Row {
        std::vector<std::string> args;
        const char* expected;
        int status;
    };
    const Row rows[] = {
        {{"1", "0"}, "'loop_number': 1 to 255\n", 2},
        {{"1", "0", "1", "f", "extra"}, "'loop_number': 1 to 255\n", 2},
        {{"3", "0", "1"}, "Invalid 'device_type' parameter.\n", 2},
        {{"1", "0", "0"}, "Invalid 'loop_number' parameter.\n", 2},
        {{"1", "0", "256"}, "Invalid 'loop_number' parameter.\n", 2},
        {{"1", "0", "258"}, "Invalid 'loop_number' parameter.\n", 2},  // never 2 loops
        {{"1", "0", "x"}, "Invalid 'loop_number' parameter.\n", 2},
        {{"1", "256", "1"}, "Invalid 'device_index' parameter.\n", 2},  // never board 0
        {{"2", "0", "1"}, "No device was found with device_type (2) and device_index (0).\n", 1},
        {{"1", "7", "1"}, "No device was found with device_type (1) and device_index (7).\n", 1},
    };
    for (const Row& row : rows) {
        const Outcome r = run(row.args);
        ASSERT_TRUE(r.finished) << r.out;
        EXPECT_EQ(r.status, row.status) << row.args[row.args.size() - 1] << "\n" << r.out;
        EXPECT_TRUE(has(r, row.expected)) << row.args.size() << "\n" << r.out;
        EXPECT_EQ(has(r, "DEVICES ON COMPUTER"), row.status == 1) << r.out;
        EXPECT_FALSE(has(r, "CONNECTION / DECONNECTION TEST")) << r.out;
    }
}

} // namespace
