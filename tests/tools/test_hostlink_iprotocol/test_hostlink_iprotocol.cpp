// The card console against the simulated card on 127.0.0.1:7171, typed at
// through a pseudo-terminal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PtyProgram.h"
#include "SimCard.h"

using simcard::Bytes;

namespace {

const char* const kProgram = "test_hostlink_iprotocol";
const char* const kPrompt = "> ";

// The console dials 7171 only. Other test runs on this machine may hold the
// port for a while: wait, bounded, until it is ours.
bool start_on_console_port(simcard::SimCard& card)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!card.start(7171)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The scan runs before the command loop prints its first prompt and reads
// what is typed. Until that prompt is out, a mark taken to wait for the
// answer of a line would take the first prompt for it, and what the test
// does next (events sent to a trace not yet on) would race the line.
bool wait_for_first_prompt(PtyProgram& console)
{
    const size_t running = console.wait_for_text("INFO: scan is running ...\n");
    return running != std::string::npos && console.wait_for_text(kPrompt, running) != std::string::npos;
}

class CardConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_on_console_port(card)) << "127.0.0.1:7171 is taken";
        console.reset(new PtyProgram(kProgram, {"4", "0"}));
        ASSERT_TRUE(console->started());
        ASSERT_TRUE(wait_for_first_prompt(*console)) << console->output();
        // Events go to the host the card has accepted, which may come after the connect returns.
        ASSERT_TRUE(card.wait_for_connections(1, std::chrono::milliseconds(10000)));
    }

    void TearDown() override
    {
        if (console)
            console->type_line("exit");
        console.reset();
        card.stop();
    }

    // Types a line and waits for what it must print after the point it was typed.
    size_t type_and_wait(const std::string& line, const std::string& text)
    {
        const size_t from = console->mark();
        console->type_line(line);
        return console->wait_for_text(text, from);
    }

    // The request the card received for one typed line.
    simcard::RequestRecord request_for(const std::string& line)
    {
        const size_t before = card.requests().size();
        console->type_line(line);
        EXPECT_TRUE(card.wait_for_requests(before + 1, std::chrono::milliseconds(10000))) << line;
        const std::vector<simcard::RequestRecord> all = card.requests();
        return all.empty() ? simcard::RequestRecord() : all.back();
    }

    std::string since(size_t from) { return console->output().substr(from); }

    simcard::SimCard card;
    std::unique_ptr<PtyProgram> console;
};

struct RequestCase {
    const char* line;
    uint8_t cla, ctl, dst, p1, p2;
    Bytes data;
};

// Expected fields worked out by hand from the command language: DEST through
// the station table, every word hexadecimal, a CRC word counting by its low byte.
const RequestCase kRequests[] = {
    {"read_memory 3 10 4 1", 0x91, 0x10, 0x04, 0x10, 0x04, {}},
    {"read_memory 9 0 1 0", 0x90, 0x10, 0x01, 0x00, 0x01, {}},
    {"read_memory 0 0 1 0", 0x90, 0x10, 0xFF, 0x00, 0x01, {}},
    {"read_memory 108 0 1 0", 0x90, 0x10, 0x80, 0x00, 0x01, {}},
    {"read_sn 1 100", 0x90, 0x15, 0x01, 0, 0, {}},
    {"read_sn 1 ff", 0x91, 0x15, 0x01, 0, 0, {}},
    {"read_sn 1 0x1", 0x91, 0x15, 0x01, 0, 0, {}},
    {"write_memory 1 0 3 aa bb 1 0", 0x90, 0x20, 0x01, 0x00, 0x00, {0xAA, 0xBB, 0x01}},
    {"write_memory 2 7 2 1ff 0 1", 0x91, 0x20, 0x02, 0x07, 0x00, {0xFF, 0x00}},
    {"write_by_id 1 5 2 12 34 0", 0x90, 0x21, 0x01, 0x05, 0x00, {0x12, 0x34}},
    {"read_by_id 1 5 80 1", 0x91, 0x11, 0x01, 0x05, 0x80, {}},
    {"read_last_sw 7 0", 0x90, 0x16, 0x40, 0, 0, {}},
    {"read_error 6 1", 0x91, 0x17, 0x20, 0, 0, {}},
    {"reset 4 1 0", 0x90, 0x30, 0x08, 0x01, 0, {}},
    {"set_mode 8 80 1", 0x91, 0x31, 0x80, 0x80, 0, {}},
};

TEST_F(CardConsole, RequestLinesReachTheCardAsTyped)
{
    for (const RequestCase& c : kRequests) {
        const simcard::RequestRecord r = request_for(c.line);
        EXPECT_EQ(r.cla, c.cla) << c.line;
        EXPECT_EQ(r.ctl, c.ctl) << c.line;
        EXPECT_EQ(r.dst, c.dst) << c.line;
        EXPECT_EQ(r.p1, c.p1) << c.line;
        EXPECT_EQ(r.p2, c.p2) << c.line;
        EXPECT_EQ(r.data, c.data) << c.line;
    }
}

TEST_F(CardConsole, PrintsTheRequestItSends)
{
    const size_t at = type_and_wait("read_memory 9 0 1 0", "request sent! - 90 10 01 00 01 00 00 \n");
    EXPECT_NE(at, std::string::npos) << console->output();
}

TEST_F(CardConsole, ReadByIdPrintsTheReplyData)
{
    ASSERT_NE(type_and_wait("write_by_id 1 9 3 de ad 7 0", "request sent! - 90 21 01 09 00 00 03 de ad 07 \n"),
              std::string::npos);
    const size_t sent = type_and_wait("read_by_id 1 9 0 0", "request sent! - 90 11 01 09 00 00 00 \n");
    ASSERT_NE(sent, std::string::npos) << console->output();
    // The console's own line of reply data, not the traced reply that ends the same way.
    bool printed = false;
    for (size_t from = sent; !printed;) {
        const size_t at = console->wait_for_text("de ad 07 \n", from);
        if (at == std::string::npos)
            break;
        printed = at < 6 || console->output().compare(at - 6, 6, "DATA: ") != 0;
        from = at + 1;
    }
    EXPECT_TRUE(printed) << console->output();
}

TEST_F(CardConsole, RefusedRequestPrintsItsErrorText)
{
    // Station 3 is not this card: its status word comes back as an error code.
    const size_t from = console->mark();
    console->type_line("read_memory 3 10 4 1");
    ASSERT_NE(console->wait_for_text("Bad DST in request.\n> ", from), std::string::npos) << since(from);
}

TEST_F(CardConsole, GetModeIsRefusedByTheParser)
{
    const size_t from = console->mark();
    console->type_line("get_mode");
    ASSERT_NE(console->wait_for_text("> > ", from), std::string::npos) << since(from);
    EXPECT_EQ(since(from), "request not supported ...\n> > ");
}

TEST_F(CardConsole, UnknownCommandsAndEmptyLinesPointToHelp)
{
    for (const char* line : {"bogus", "", "help nothing"}) {
        const size_t from = console->mark();
        console->type_line(line);
        ASSERT_NE(console->wait_for_text("not supported ... see 'help'\n", from), std::string::npos) << line;
        ASSERT_NE(console->wait_for_text(kPrompt, from), std::string::npos);
    }
}

TEST_F(CardConsole, LongLinesAndWordsAreRefusedWithoutHarm)
{
    const size_t from = console->mark();
    console->type_line(std::string(2000, 'a'));
    ASSERT_NE(console->wait_for_text("command line too long", from), std::string::npos) << since(from);
    // A write of the largest length in a line of normal size: its words are
    // missing, so nothing is sent.
    ASSERT_NE(type_and_wait("write_memory 1 0 ffff 1", "bad arguments ... see 'help write_memory'\n"),
              std::string::npos)
        << console->output();
}

// A request line with a word missing, one too many or one that is no
// number is refused with a pointer to its help; nothing reaches the card.
TEST_F(CardConsole, RequestLinesWithWrongWordsSendNothing)
{
    const char* const lines[] = {
        "read_sn 5", "read_sn", "read_sn 1 0 7", "write_memory 1 0 3 aa bb 1", "write_memory 1 0 3 aa bb",
        "write_memory 2 7 2 1ff zz 1", "read_memory 1 0 zz 0", "read_memory 1 0 4 0x", "reset 1 1", "set_mode 1",
        "read_by_id 1 5 80", "write_by_id 1 5 2 12 0", "read_last_sw 1", "read_error",
    };
    for (const char* line : lines) {
        const std::string command = std::string(line).substr(0, std::string(line).find(' '));
        const size_t from = console->mark();
        console->type_line(line);
        ASSERT_NE(console->wait_for_text("bad arguments ... see 'help " + command + "'\n> ", from),
                  std::string::npos)
            << line << "\n"
            << since(from);
        EXPECT_EQ(since(from).find("request sent!"), std::string::npos) << line;
    }
    // A last good line: the card has received it and nothing before it.
    const simcard::RequestRecord r = request_for("read_sn 2 0");
    EXPECT_EQ(r.dst, 0x02);
    EXPECT_EQ(card.requests().size(), 1u);
}

// Every request shows the reply the card sent for it, once: the request
// takes its answer off the reply queue, so the scan thread alone would show
// only those it happened to see first.
TEST_F(CardConsole, EveryRequestShowsItsReply)
{
    const size_t from = console->mark();
    const char* const lines[] = {"read_sn 1 0", "read_error 1 0", "read_last_sw 1 0", "read_memory 1 0 4 0"};
    for (int i = 0; i < 20; ++i)
        console->type_line(lines[i % 4]);
    console->type_line("get_mode");  // its fixed answer comes after the twenty requests' output
    ASSERT_NE(console->wait_for_text("request not supported ...\n", from), std::string::npos) << since(from);
    const std::string out = since(from);
    size_t replies = 0;
    for (size_t at = out.find("REPLY: CLA: "); at != std::string::npos; at = out.find("REPLY: CLA: ", at + 1))
        ++replies;
    EXPECT_EQ(replies, 20u) << out;
    EXPECT_EQ(card.requests().size(), 20u);
}

TEST_F(CardConsole, HelpTexts)
{
    const size_t from = console->mark();
    console->type_line("help reset");
    ASSERT_NE(console->wait_for_text("*\n> > ", from), std::string::npos) << since(from);
    EXPECT_EQ(since(from),
              "************************* HELP - reset function *************************\n\n"
              " - reset DEST TYPE CRC\n"
              "      DEST[0: broadcast, 1..8: station] : station number\n"
              "      TYPE[01,02,10]                    : 01 - reset (function), 02 - reset (global), 10 - reboot\n"
              "      CRC[0/1]                          : 00 - no crc, 01 - crc\n\n"
              "*************************************************************************\n> > ");
}

// Events with the given CPs, then one without data whose "strange event" line
// tells that the console has looked at every event before it.
std::string counter_lines(simcard::SimCard& card, PtyProgram& console, const std::vector<uint8_t>& cps)
{
    const size_t from = console.mark();
    uint8_t next = 0;
    for (uint8_t cp : cps) {
        card.skip_cp(static_cast<uint8_t>(cp - next));
        card.send_event(1, {0x55});
        next = static_cast<uint8_t>(cp + 1);
    }
    card.send_event(1, {});
    if (console.wait_for_text("strange event!!", from) == std::string::npos)
        return "no end marker";
    std::string lines;
    const std::string out = console.output().substr(from);
    for (size_t at = out.find("Counter error"); at != std::string::npos; at = out.find("Counter error", at + 1))
        lines += out.substr(at, out.find(" / ", at) - at) + ";";
    return lines;
}

struct CounterCase {
    std::vector<uint8_t> cps;
    const char* expected;
};

TEST(CardConsoleCounter, SequenceBreaksOfBothKinds)
{
    const CounterCase cases[] = {
        {{254, 255, 0, 1}, ""},
        {{254, 0}, "Counter error 1 ! event_counter: 254;"},
        {{255, 1}, "Counter error 0 ! event_counter: 255;"},
        {{10, 11, 13}, "Counter error 1 ! event_counter: 11;"},
        // The first event only starts the run, whatever its CP.
        {{77}, ""},
    };
    for (const CounterCase& c : cases) {
        simcard::SimCard card;
        ASSERT_TRUE(start_on_console_port(card));
        PtyProgram console(kProgram, {"4", "0"});
        ASSERT_TRUE(wait_for_first_prompt(console)) << console.output();
        ASSERT_TRUE(card.wait_for_connections(1, std::chrono::milliseconds(10000)));
        const size_t from = console.mark();
        console.type_line("trace event on");
        ASSERT_NE(console.wait_for_text(kPrompt, from), std::string::npos);
        EXPECT_EQ(counter_lines(card, console, c.cps), c.expected) << console.output();
        console.type_line("exit");
        EXPECT_EQ(console.wait_exit(), 0);
        card.stop();
    }
}

TEST_F(CardConsole, CounterErrorLineFormat)
{
    ASSERT_NE(type_and_wait("trace event on", "> > "), std::string::npos);
    card.skip_cp(200);
    const size_t from = console->mark();
    card.send_event(3, {1});
    card.skip_cp(4);
    card.send_event(3, {1});
    // Both events may come in one batch: the row and the batch size vary.
    const size_t at = console->wait_for_text("Counter error 1 ! event_counter: 200 / event_frame(", from);
    ASSERT_NE(at, std::string::npos) << since(from);
    EXPECT_NE(since(at).find(")->cp: 205 - event_frames.size: "), std::string::npos) << since(from);
}

// A frame record of tag 0xC0 holding only its status word (leaf 0x20).
Bytes frame_record(uint16_t status)
{
    return {0xC0, 0x00, 0x04, 0x20, 0x02, static_cast<uint8_t>(status >> 8), static_cast<uint8_t>(status)};
}

TEST_F(CardConsole, FipDecodingReportsTheFrameFlags)
{
    struct Case {
        uint16_t status;
        const char* line;
    };
    const Case cases[] = {
        {0x0001, "Glitch !!\n"},       {0x0002, "No FSD !!\n"},      {0x0004, "FSD_unknown !!\n"},
        {0x0010, "FC_overflow !!\n"}, {0x0020, "IFC_overflow !!\n"},
    };
    ASSERT_NE(type_and_wait("trace fip on", "> > "), std::string::npos);
    for (const Case& c : cases) {
        const size_t from = console->mark();
        // An event without data comes first and must print nothing.
        card.send_event(2, {});
        card.send_event(2, frame_record(c.status));
        const size_t at = console->wait_for_text(c.line, from);
        ASSERT_NE(at, std::string::npos) << since(from);
        EXPECT_EQ(since(from).substr(0, at - from).find("!!"), std::string::npos) << since(from);
    }
}

TEST_F(CardConsole, ReadLastEventWaitsForTheNextBatch)
{
    size_t from = console->mark();
    console->type_line("read_last_event");
    // get_mode's fixed answer shows that the command was taken.
    console->type_line("get_mode");
    ASSERT_NE(console->wait_for_text("request not supported ...\n", from), std::string::npos);
    EXPECT_EQ(since(from).find("BRUT FRAME"), std::string::npos);
    from = console->mark();
    card.send_event(4, frame_record(0x0001));
    ASSERT_NE(console->wait_for_text("--- FIP TLV NODES ANALYSIS ---\n", from), std::string::npos) << since(from);
    ASSERT_NE(console->wait_for_text("recomposed frame for OV: ", from), std::string::npos) << since(from);
    const std::string out = since(from);
    EXPECT_NE(out.find("\n--- BRUT FRAME RECEIVED ---\nNumber of detected events: 1\n"
                       "EVENT: CLA: 40 - ID: 04 - CP: 00 - SW: a000 - LEN: 0007 - DATA size: 0007 - "
                       "DATA: c0 00 04 20 02 00 01 \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("tlv_components size : 0001\n"), std::string::npos) << out;
}

TEST(CardConsoleEnd, EndOfInputEndsTheScanAsExitDoes)
{
    for (bool by_exit : {true, false}) {
        simcard::SimCard card;
        ASSERT_TRUE(start_on_console_port(card));
        PtyProgram console(kProgram, {"4", "0"});
        ASSERT_NE(console.wait_for_text("INFO: scan is running ...\n"), std::string::npos) << console.output();
        if (by_exit)
            console.type_line("exit");
        else
            console.end_input();
        EXPECT_EQ(console.wait_exit(), 0);
        console.wait_for_text("INFO: hostlink -> device closing ... OK\n");
        const std::string out = console.output();
        EXPECT_NE(out.find("--- Thread End ---\n"), std::string::npos) << out;
        const size_t end = out.find("INFO: end of scan\n");
        EXPECT_NE(end, std::string::npos) << out;
        EXPECT_NE(out.find("INFO: hostlink -> device closing ... OK\n", end), std::string::npos) << out;
        card.stop();
    }
}

// A command line that does not fit is refused with the usage (which names
// the TCP address) and status 2, before any port is listed or opened; a
// port that cannot be opened says so and ends with status 1.
TEST(CardConsoleStart, UsageAndFailedConnections)
{
    const std::vector<std::vector<std::string>> refused = {
        {"4"}, {"4", "0", "1"}, {"4", "x"}, {"4", "256"}, {"7", "0"}, {"260", "0"}, {"4", "1x"},
    };
    for (const std::vector<std::string>& args : refused) {
        PtyProgram console(kProgram, args);
        EXPECT_EQ(console.wait_exit(), 2) << args.size();
        console.wait_for_text("is not used there.\n");
        const std::string out = console.output();
        EXPECT_EQ(out.find("Total number of devices detected"), std::string::npos) << out;
        EXPECT_NE(out.find("This application must have this form: test_hostlink_iprotocol.exe 'co_type' "
                           "'device_index'\n'co_type': 0: USB (FTDI library) - 1: USB (Cypress library) - "
                           "4: TCP/IP - 5: USB (libusb)\n'device_index': 0 to 255\n"
                           "TCP/IP always opens 127.0.0.1 port 7171; 'device_index' is not used there.\n"),
                  std::string::npos)
            << out;
    }
    {
        // The Cypress type has no transport: no scan, a message, status 1.
        PtyProgram console(kProgram, {"1", "0"});
        EXPECT_EQ(console.wait_exit(), 1);
        console.wait_for_text("ERROR: hostlink -> device not opened\n");
        const std::string out = console.output();
        EXPECT_NE(out.find("Total number of devices detected on this machine: "), std::string::npos) << out;
        EXPECT_NE(out.find("opening device index 0 ... \n"), std::string::npos) << out;
        EXPECT_NE(out.find("ERROR: hostlink -> device not opened\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("scan is running"), std::string::npos) << out;
    }
}

} // namespace
