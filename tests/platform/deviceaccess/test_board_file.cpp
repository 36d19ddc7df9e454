// The board file: good lines become boards, malformed ones are reported with
// their line number and skipped.
#include <gtest/gtest.h>

#include "BoardFile.h"

namespace {

// One board line, parsed on its own as a whole file, with what the parser must make of it.
struct Case {
    const char* line;
    bool good;
    const char* reason_part;  // part of the reason of a malformed line
};

// The accepted ranges are shown by their edges. Speed 0 to 3 passes, while 4, -1 and 1x fail. Port
// 65535 passes, while 0 and 65536 fail. The address must be a dotted IPv4 address, so localhost
// fails. Extra spaces, tabs and a trailing # comment are allowed. An empty value (bus=) and a word
// without = both fail as key=value.
const Case kCases[] = {
    {"sim serial=A1 speed=1 bus=main", true, ""},
    {"sim serial=A2 speed=3 bus=main name=Pump", true, ""},
    {"  sim   serial=A3\tspeed=0 bus=b   # a comment", true, ""},
    {"tcp address=127.0.0.1 port=7171", true, ""},
    {"tcp address=127.0.0.1 port=65535", true, ""},
    {"sim serial=B1 speed=4 bus=main", false, "speed"},
    {"sim serial=B2 speed=-1 bus=main", false, "speed"},
    {"sim serial=B3 speed=1x bus=main", false, "speed"},
    {"sim speed=1 bus=main", false, "missing serial"},
    {"sim serial=B4 speed=1", false, "missing bus"},
    {"sim serial=B5 speed=1 bus=main colour=red", false, "unknown key"},
    {"sim serial=B6 speed=1 speed=2 bus=main", false, "twice"},
    {"sim serial=B7 speed=1 bus=", false, "key=value"},
    {"sim serial B8 speed=1 bus=main", false, "key=value"},
    {"usb serial=B9", false, "unknown board kind"},
    {"tcp address=localhost port=7171", false, "IPv4"},
    {"tcp address=127.0.0.1 port=0", false, "port"},
    {"tcp address=127.0.0.1 port=65536", false, "port"},
    {"tcp address=127.0.0.1", false, "missing port"},
};

TEST(BoardFile, EachLineAloneIsABoardOrAReportedError)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        const hwx::BoardFile f = hwx::parseBoardFile(c.line);
        if (c.good) {
            EXPECT_EQ(f.boards.size(), 1u);
            EXPECT_TRUE(f.errors.empty());
        } else {
            EXPECT_TRUE(f.boards.empty());
            // ASSERT, not EXPECT, so errors[0] is never read when no error was reported.
            ASSERT_EQ(f.errors.size(), 1u);
            EXPECT_EQ(f.errors[0].line, 1);
            // The reason is only searched for the given part, so its wording may change as long as
            // the part stays in it.
            EXPECT_NE(f.errors[0].reason.find(c.reason_part), std::string::npos) << f.errors[0].reason;
        }
    }
}

TEST(BoardFile, FieldsLineNumbersAndFileOrder)
{
    // Comment and blank lines count toward line numbers. A bad line and a reused serial are
    // skipped, while the boards around them are kept.
    const hwx::BoardFile f = hwx::parseBoardFile("# boards of the test bench\n"
                                                 "\n"
                                                 "sim serial=S1 speed=3 bus=north name=Arbiter\n"
                                                 "bogus line\n"
                                                 "tcp address=127.0.0.1 port=7200\n"
                                                 "sim serial=S1 speed=1 bus=south\n"
                                                 "sim serial=S2 speed=1 bus=south\n");
    ASSERT_EQ(f.boards.size(), 3u);
    EXPECT_EQ(f.boards[0].kind, hwx::BoardLine::Sim);
    EXPECT_EQ(f.boards[0].line, 3);
    EXPECT_EQ(f.boards[0].serial, "S1");
    EXPECT_EQ(f.boards[0].speed, 3);
    EXPECT_EQ(f.boards[0].bus, "north");
    EXPECT_EQ(f.boards[0].name, "Arbiter");
    EXPECT_EQ(f.boards[1].kind, hwx::BoardLine::Tcp);
    EXPECT_EQ(f.boards[1].address, "127.0.0.1");
    EXPECT_EQ(f.boards[1].port, 7200);
    EXPECT_EQ(f.boards[2].serial, "S2");
    EXPECT_EQ(f.boards[2].name, "S2");  // no name: the serial
    ASSERT_EQ(f.errors.size(), 2u);
    EXPECT_EQ(f.errors[0].line, 4);
    EXPECT_EQ(f.errors[1].line, 6);  // a serial used twice
    EXPECT_NE(f.errors[1].reason.find("already used"), std::string::npos);
}

} // namespace
