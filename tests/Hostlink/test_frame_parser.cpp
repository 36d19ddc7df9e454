// The frame parser must give the same frames, counters and warnings wherever
// the reads cut the stream: every test stream is fed whole, split at every
// possible boundary, and byte by byte.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>

#include <string>
#include <vector>

#include "CFrameParser.h"
#include "CHostlink.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Records what the parser finds as text lines, and applies the card-mode rule
// of the client (a get-mode reply carrying mode 3 stops all parsing).
class RecordingSink : public IFrameSink {
public:
    explicit RecordingSink(uint8_t last_ctl)
        : m_last_ctl(last_ctl)
    {
    }

    // Formats the reply as "R CLA SW LEN [DATA] CRC"; the expected tables show EEEE as the CRC of
    // frames sent without one. It then passes the reply to CHostlink::card_mode_in_reply with
    // m_last_ctl. In the cases, 0x32 with DATA [03] gives mode 3, while 0x11 with the same DATA
    // leaves mode 2.
    void on_reply(const ReplyFramePtr& f) override
    {
        lines.push_back("R " + hex(f->CLA) + " " + hex16(f->SW) + " " + hex16(f->LEN) + " [" + bytes(f->DATA) + "] " +
                        hex16(f->CRC));
        // A negative result means the reply sets no mode, and card_mode keeps its value; only
        // results of zero or more are stored.
        const int mode = CHostlink::card_mode_in_reply(m_last_ctl, *f);
        if (mode >= 0)
            card_mode = static_cast<uint8_t>(mode);
    }
    // Formats an event like a reply, with ID and CP between CLA and SW. CP is printed as sent, so
    // the loss warnings can be checked against the CP values in these lines.
    void on_event(const EventFramePtr& f) override
    {
        lines.push_back("E " + hex(f->CLA) + " " + hex(f->ID) + " " + hex(f->CP) + " " + hex16(f->SW) + " " +
                        hex16(f->LEN) + " [" + bytes(f->DATA) + "] " + hex16(f->CRC));
    }
    // Warnings go into the same list as frames, so a test checks where each warning falls among
    // the frames, not just how many there are.
    void on_warning(const std::string& line) override { lines.push_back(line); }
    // Returns true once a reply has set mode 3. In the "card mode 3" case, nothing after that
    // reply is recorded.
    bool discarding() override { return card_mode == 3; }

    // Frames and warnings, kept in the order the parser reported them.
    std::vector<std::string> lines;
    // Starts at 2, which each expected Outcome holds unless a reply sets another mode.
    uint8_t card_mode = 2;

private:
    static std::string hex(unsigned v)
    {
        char s[8];
        snprintf(s, sizeof s, "%02X", v);
        return s;
    }
    // Four uppercase hex digits, for SW, LEN and CRC; for example, LEN 256 prints as "0100".
    static std::string hex16(unsigned v)
    {
        char s[8];
        snprintf(s, sizeof s, "%04X", v);
        return s;
    }
    // Space-separated bytes, so empty DATA prints as "[]" in the line.
    static std::string bytes(const Bytes& d)
    {
        std::string s;
        for (uint8_t b : d)
            s += (s.empty() ? "" : " ") + hex(b);
        return s;
    }
    uint8_t m_last_ctl;
};

// Everything a run is judged on; equality needs all four fields to match, so a right frame list
// with a wrong counter still fails.
struct Outcome {
    std::vector<std::string> lines;
    uint32_t event_loss;
    uint64_t stray;
    uint8_t card_mode;

    bool operator==(const Outcome& o) const
    {
        return lines == o.lines && event_loss == o.event_loss && stray == o.stray && card_mode == o.card_mode;
    }
};

// gtest finds this overload through Outcome's namespace and uses it to print both sides of a
// failed EXPECT_EQ, one line per entry, then the counters.
void PrintTo(const Outcome& o, std::ostream* os)
{
    for (const auto& l : o.lines)
        *os << "\n  " << l;
    *os << "\n  loss=" << o.event_loss << " stray=" << o.stray << " mode=" << int(o.card_mode);
}

// Each cut ends one read, so cuts must be ascending and below stream.size(). For example, a 5-byte
// stream with cuts {2} is fed as [0,2) and then [2,5); with no cuts it is fed as one read.
Outcome run(const Bytes& stream, const std::vector<size_t>& cuts, uint8_t last_ctl)
{
    CFrameParser parser;
    RecordingSink sink(last_ctl);
    size_t from = 0;
    for (size_t cut : cuts) {
        parser.feed(stream.data() + from, cut - from, sink);
        from = cut;
    }
    parser.feed(stream.data() + from, stream.size() - from, sink);
    // The link falls silent after the last byte.
    parser.set_time(CFrameParser::QUIET_MS);
    parser.idle(sink);
    // The counters are read after idle, so stray bytes or losses found while idling are counted.
    return {sink.lines, parser.get_total_event_loss(), parser.get_stray_bytes(), sink.card_mode};
}

struct Case {
    const char* name;
    Bytes stream;
    // Passed to the sink; the get-mode cases use 0x32 and the others 0x15 or 0x11.
    uint8_t last_ctl;
    Outcome expected;
};

// The warning for lost frame sync; the expected lines place it before the first frame found after
// stray bytes.
const char* kLoss = "WARNING: loss of frame consistency";

// Each expected Outcome is {lines, event loss, stray bytes, mode}. In "0xFF separators", a single
// 0xFF between frames is skipped, but the second of two counts as one stray byte and brings a
// kLoss. In "CP loss and wrap", 5 then 8 loses 6 and 7 (total 2). Then 8 to 255 loses 246 (total
// 248), and 255 to 0 wraps with no loss. Finally 0 then 0 loses 255, for a total of 503.
const Case kCases[] = {
    {"reply without CRC",
     {0x80, 0xA0, 0x00, 0x00, 0x00},
     0x15,
     {{"R 80 A000 0000 [] EEEE"}, 0, 0, 2}},
    {"reply with CRC, not verified",
     {0x81, 0xA0, 0x00, 0x00, 0x01, 0x55, 0x12, 0x34},
     0x15,
     {{"R 81 A000 0001 [55] 1234"}, 0, 0, 2}},
    {"event",
     {0x40, 0x01, 0x07, 0xA0, 0x00, 0x00, 0x02, 0xAA, 0xBB},
     0x15,
     {{"E 40 01 07 A000 0002 [AA BB] EEEE"}, 0, 0, 2}},
    {"0xFF separators: one skipped, a second is stray",
     {0x80, 0xA0, 0x00, 0x00, 0x00, 0xFF, 0x80, 0xB0, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x80, 0x20, 0x00, 0x00, 0x00},
     0x15,
     {{"R 80 A000 0000 [] EEEE", "R 80 B000 0000 [] EEEE", kLoss, "R 80 2000 0000 [] EEEE"}, 0, 1, 2}},
    {"resync after garbage, one warning per run",
     {0x80, 0xA0, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x13, 0x37, 0x40, 0x01, 0x05, 0xA0, 0x00, 0x00, 0x01, 0x99, 0x12,
      0xFF, 0x80, 0x30, 0x01, 0x00, 0x00},
     0x15,
     {{"R 80 A000 0000 [] EEEE", kLoss, "E 40 01 05 A000 0001 [99] EEEE", kLoss, "R 80 3001 0000 [] EEEE"},
      0,
      5,
      2}},
    {"stream starting with stray bytes",
     {0x00, 0x01, 0x02, 0x81, 0xA0, 0x00, 0x00, 0x00, 0x73, 0xFB},
     0x15,
     {{kLoss, "R 81 A000 0000 [] 73FB"}, 0, 3, 2}},
    {"a frame found after a stray byte whose CRC does not match is taken once what follows links it",
     {0x00, 0x81, 0xA0, 0x00, 0x00, 0x00, 0x12, 0x34, 0x80, 0xA0, 0x00, 0x00, 0x00, 0x80, 0xB0, 0x00, 0x00, 0x00},
     0x15,
     {{kLoss, "R 81 A000 0000 [] 1234", "R 80 A000 0000 [] EEEE", "R 80 B000 0000 [] EEEE"}, 0, 1, 2}},
    {"the card's CRC computed another way, frame after frame, in step",
     {0x81, 0xA0, 0x00, 0x00, 0x01, 0x55, 0x12, 0x34, 0x81, 0xA0, 0x00, 0x00, 0x01, 0x55, 0x12, 0x34,
      0x81, 0xA0, 0x00, 0x00, 0x01, 0x55, 0x12, 0x34, 0xFF, 0x81, 0xA0, 0x00, 0x00, 0x01, 0x55, 0x12, 0x34},
     0x15,
     {{"R 81 A000 0001 [55] 1234", "R 81 A000 0001 [55] 1234", "R 81 A000 0001 [55] 1234",
       "R 81 A000 0001 [55] 1234"},
      0,
      0,
      2}},
    {"a frame found after a stray byte with a status word outside the table is taken when the header after it "
     "passes",
     {0x00, 0x80, 0x12, 0x34, 0x00, 0x00, 0x40, 0x01, 0x02, 0x80, 0x01, 0x00, 0x00},
     0x15,
     {{kLoss, "R 80 1234 0000 [] EEEE", "E 40 01 02 8001 0000 [] EEEE"}, 0, 1, 2}},
    {"after a stray byte, status words outside the table one after another: two frame starts link each",
     {0x13, 0x80, 0x12, 0x34, 0x00, 0x01, 0xAA, 0x80, 0x56, 0x78, 0x00, 0x00, 0xFF, 0x40, 0x01, 0x03, 0x00, 0x00,
      0x00, 0x00, 0x80, 0x9A, 0xBC, 0x00, 0x00},
     0x15,
     {{kLoss, "R 80 1234 0001 [AA] EEEE", "R 80 5678 0000 [] EEEE", "E 40 01 03 0000 0000 [] EEEE",
       "R 80 9ABC 0000 [] EEEE"},
      0,
      1,
      2}},
    {"in the hunt, a frame the card sends as a matter of course is linked by any frame start after it",
     {0x13, 0x80, 0xA0, 0x00, 0x00, 0x0A, 0x40, 0x01, 0x05, 0xA0, 0x00, 0x00, 0x00, 0x80, 0x12, 0x34, 0x00, 0x00,
      0x40, 0x01, 0x06, 0xA0, 0x00, 0x00, 0x00},
     0x15,
     {{kLoss, kLoss, "E 40 01 05 A000 0000 [] EEEE", "R 80 1234 0000 [] EEEE", "E 40 01 06 A000 0000 [] EEEE"},
      0,
      6,
      2}},
    {"a false frame in doubt gives way to a frame inside it confirmed by its CRC",
     {0x13, 0x80, 0x12, 0x34, 0x00, 0x0F, 0x00, 0x81, 0xA0, 0x00, 0x00, 0x00, 0x73, 0xFB, 0x40, 0x01, 0x04, 0xA0,
      0x00, 0x00, 0x00, 0x80, 0xB0, 0x00, 0x00, 0x00},
     0x15,
     {{kLoss, kLoss, "R 81 A000 0000 [] 73FB", "E 40 01 04 A000 0000 [] EEEE", "R 80 B000 0000 [] EEEE"}, 0, 7, 2}},
    {"a false frame that one header after it confirms gives way to the frames confirmed inside it that end "
     "where it ends",
     {0x13, 0x80, 0xA0, 0x00, 0x00, 0x0F, 0x00, 0x40, 0x01, 0x03, 0xA0, 0x00, 0x00, 0x00, 0x40, 0x01, 0x04, 0xA0,
      0x00, 0x00, 0x00, 0x80, 0xB0, 0x00, 0x00, 0x00},
     0x15,
     {{kLoss, kLoss, "E 40 01 03 A000 0000 [] EEEE", "E 40 01 04 A000 0000 [] EEEE", "R 80 B000 0000 [] EEEE"},
      0,
      7,
      2}},
    {"a frame whose DATA begins with a confirmed frame stands as a frame of frames",
     {0x13, 0x80, 0xA0, 0x00, 0x00, 0x0E, 0x40, 0x01, 0x03, 0xA0, 0x00, 0x00, 0x00, 0x40, 0x01, 0x04, 0xA0, 0x00,
      0x00, 0x00, 0x80, 0xB0, 0x00, 0x00, 0x00},
     0x15,
     {{kLoss, "R 80 A000 000E [40 01 03 A0 00 00 00 40 01 04 A0 00 00 00] EEEE", "R 80 B000 0000 [] EEEE"}, 0, 1, 2}},
    {"a length that lies and ends where a frame starts is taken, and the frame inside it is lost",
     {0x40, 0x01, 0x01, 0xA0, 0x00, 0x00, 0x06, 0x80, 0xA0, 0x00, 0x00, 0x00, 0x80, 0x80, 0x30, 0x00, 0x00, 0x00},
     0x15,
     {{"E 40 01 01 A000 0006 [80 A0 00 00 00 80] EEEE", "R 80 3000 0000 [] EEEE"}, 0, 0, 2}},
    {"in step, a status word outside the table and an event with SW 0 are frames like any other",
     {0x80, 0x12, 0x34, 0x00, 0x05, 0x80, 0xA0, 0x00, 0x00, 0x00, 0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00},
     0x15,
     {{"R 80 1234 0005 [80 A0 00 00 00] EEEE", "E 40 01 00 0000 0000 [] EEEE"}, 0, 0, 2}},
    {"CP loss and wrap",
     {0x40, 0x01, 0x05, 0xA0, 0x00, 0x00, 0x00, 0x40, 0x01, 0x08, 0xA0, 0x00, 0x00, 0x00, 0x40, 0x01, 0xFF,
      0x80, 0x01, 0x00, 0x00, 0x40, 0x01, 0x00, 0xA0, 0x00, 0x00, 0x00, 0x40, 0x01, 0x00, 0xA0, 0x00, 0x00, 0x00},
     0x15,
     {{"E 40 01 05 A000 0000 [] EEEE", "WARNING: loss of event frames (cp-1:5/cp:8) - total loss: 2",
       "E 40 01 08 A000 0000 [] EEEE", "WARNING: loss of event frames (cp-1:8/cp:255) - total loss: 248",
       "E 40 01 FF 8001 0000 [] EEEE", "E 40 01 00 A000 0000 [] EEEE",
       "WARNING: loss of event frames (cp-1:0/cp:0) - total loss: 503", "E 40 01 00 A000 0000 [] EEEE"},
      503,
      0,
      2}},
    {"get-mode reply sets mode 2",
     {0x80, 0xA0, 0x00, 0x00, 0x01, 0x02, 0x80, 0xA0, 0x00, 0x00, 0x00},
     0x32,
     {{"R 80 A000 0001 [02] EEEE", "R 80 A000 0000 [] EEEE"}, 0, 0, 2}},
    {"get-mode replies that do not set the mode",
     {0x80, 0xA0, 0x00, 0x00, 0x02, 0x03, 0x03, 0x80, 0x20, 0x00, 0x00, 0x01, 0x03},
     0x32,
     {{"R 80 A000 0002 [03 03] EEEE", "R 80 2000 0001 [03] EEEE"}, 0, 0, 2}},
    {"a one-byte reply to another request leaves the mode",
     {0x80, 0xA0, 0x00, 0x00, 0x01, 0x03},
     0x11,
     {{"R 80 A000 0001 [03] EEEE"}, 0, 0, 2}},
    {"card mode 3 drops everything after its reply",
     {0x80, 0xA0, 0x00, 0x00, 0x01, 0x03, 0x80, 0xA0, 0x00, 0x00, 0x00, 0x40, 0x01, 0x01, 0xA0, 0x00, 0x00, 0x00},
     0x32,
     {{"R 80 A000 0001 [03] EEEE"}, 0, 0, 3}},
    {"event with CRC and long data",
     [] {
         // Builds an event with CLA 0x41, LEN bytes 01 00 (256), DATA 00 to FF, and CRC bytes BE
         // EF; the expected line shows BEEF as sent.
         Bytes b = {0x41, 0x01, 0x10, 0xA0, 0x00, 0x01, 0x00};
         for (int i = 0; i < 256; ++i)
             b.push_back(static_cast<uint8_t>(i));
         b.push_back(0xBE);
         b.push_back(0xEF);
         return b;
     }(),
     0x15,
     [] {
         // Builds the expected DATA text the way the sink does: two digits per byte, spaces
         // between, no trailing space.
         std::string data;
         // Four bytes holds two hex digits and the terminator, since i never exceeds 255.
         char s[4];
         for (int i = 0; i < 256; ++i) {
             snprintf(s, sizeof s, "%02X", i);
             data += (i ? " " : "") + std::string(s);
         }
         return Outcome{{"E 41 01 10 A000 0100 [" + data + "] BEEF"}, 0, 0, 2};
     }()},
};

} // namespace

// Each case is fed whole, cut once at each inner offset, and byte by byte; all runs must give the
// same Outcome. SCOPED_TRACE adds the case name to any failure.
TEST(FrameParser, SameResultAtEveryChunkBoundary)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.stream, {}, c.last_ctl), c.expected);
        // Cuts run from 1 to size-1, since a cut at 0 or at the end would only add an empty read.
        for (size_t cut = 1; cut < c.stream.size(); ++cut)
            EXPECT_EQ(run(c.stream, {cut}, c.last_ctl), c.expected) << "cut at " << cut;
        std::vector<size_t> every;
        for (size_t cut = 1; cut < c.stream.size(); ++cut)
            every.push_back(cut);
        EXPECT_EQ(run(c.stream, every, c.last_ctl), c.expected) << "byte by byte";
    }
}

// A frame whose next byte comes in the same read and starts no frame (nor
// is 0xFF) is no frame: it is not given, and the hunt reads its bytes again
// from the second on. A frame that ends a read is given; the byte that then
// refutes it begins the next read, and a frame that starts inside it is
// lost: the card's frames never overlap, so one of the two was never sent.
TEST(FrameParser, AFrameFollowedInItsReadByAByteThatStartsNoFrameIsNotGiven)
{
    // These cases have one cut, at frame_end, whose outcome differs from every other split.
    struct CutCase {
        const char* name;
        Bytes stream;
        // Where the cut lands in the first case, where the reply 80 A0 00 00 00 ends just before
        // the 0x00 that refutes it.
        size_t frame_end; // the frame the next byte refutes ends here
        Outcome whole;    // fed whole, or cut anywhere else
        Outcome cut_there;
    };
    const CutCase cases[] = {
        {"a reply followed by 0x00",
         {0x80, 0xA0, 0x00, 0x00, 0x00, 0x00, 0x13, 0x37, 0x40, 0x01, 0x05, 0xA0, 0x00, 0x00, 0x01, 0x99, 0x80, 0x30,
          0x01, 0x00, 0x00},
         5,
         {{kLoss, "E 40 01 05 A000 0001 [99] EEEE", "R 80 3001 0000 [] EEEE"}, 0, 3, 2},
         {{"R 80 A000 0000 [] EEEE", kLoss, "E 40 01 05 A000 0001 [99] EEEE", "R 80 3001 0000 [] EEEE"}, 0, 3, 2}},
        // A reply of one byte whose LEN 03 was changed to 02: D0 00 is not
        // its DATA, and 01 refutes it.
        {"a reply whose length was made shorter",
         {0x80, 0xA0, 0x00, 0x00, 0x02, 0xD0, 0x00, 0x01, 0x40, 0x01, 0x05, 0xA0, 0x00, 0x00, 0x00},
         7,
         {{kLoss, "E 40 01 05 A000 0000 [] EEEE"}, 0, 1, 2},
         {{"R 80 A000 0002 [D0 00] EEEE", kLoss, "E 40 01 05 A000 0000 [] EEEE"}, 0, 1, 2}},
        // An event whose length lies, refuted by the byte at its claimed end:
        // the reply that starts inside it and runs past that end is given
        // when the event is not, and lost when it is.
        {"a length that lies, refuted by the byte at its claimed end",
         {0x40, 0x01, 0x01, 0xA0, 0x00, 0x00, 0x03, 0x80, 0xA0, 0x00, 0x00, 0x00, 0x80, 0x30, 0x00, 0x00, 0x00},
         10,
         {{kLoss, "R 80 A000 0000 [] EEEE", "R 80 3000 0000 [] EEEE"}, 0, 0, 2},
         {{"E 40 01 01 A000 0003 [80 A0 00] EEEE", kLoss, "R 80 3000 0000 [] EEEE"}, 0, 0, 2}},
    };
    // Fed whole, the reply is refuted and not given. Cut at frame_end, it ends a read, is given,
    // and its line comes first.
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.stream, {}, 0x15), c.whole);
        for (size_t cut = 1; cut < c.stream.size(); ++cut)
            EXPECT_EQ(run(c.stream, {cut}, 0x15), cut == c.frame_end ? c.cut_there : c.whole) << "cut at " << cut;
    }
}

// Event a has CP 5 and event b has CP 9. Without the reset, the jump would count 6, 7 and 8 as
// lost.
TEST(FrameParser, ResetStartsANewSequenceCheck)
{
    CFrameParser parser;
    RecordingSink sink(0x15);
    const Bytes a = {0x40, 0x01, 0x05, 0xA0, 0x00, 0x00, 0x00};
    const Bytes b = {0x40, 0x01, 0x09, 0xA0, 0x00, 0x00, 0x00};
    parser.feed(a.data(), a.size(), sink);
    parser.reset();
    // The first event after a (re)start is never reported, whatever its CP.
    parser.feed(b.data(), b.size(), sink);
    EXPECT_EQ(parser.get_total_event_loss(), 0u);
    // Two lines: the two events, with no loss warning between them.
    EXPECT_EQ(sink.lines.size(), 2u);
}

// The reply 81 A0 00 00 01 55 12 34, whose CRC bytes are not those of its
// bytes, two, five and a hundred times in a row: every one is given, cut
// anywhere.
TEST(FrameParser, RepliesWhoseCrcDoesNotMatchAreGivenOneByOne)
{
    const Bytes reply = {0x81, 0xA0, 0x00, 0x00, 0x01, 0x55, 0x12, 0x34};
    // The stream is 8 times count bytes long. For 100 copies, the one-cut loop below would need
    // 799 runs, so only whole and byte-by-byte feeds are checked.
    for (size_t count : {2u, 5u, 100u}) {
        Bytes stream;
        for (size_t k = 0; k < count; ++k)
            stream.insert(stream.end(), reply.begin(), reply.end());
        Outcome expected{std::vector<std::string>(count, "R 81 A000 0001 [55] 1234"), 0, 0, 2};
        EXPECT_EQ(run(stream, {}, 0x15), expected) << count;
        std::vector<size_t> every;
        for (size_t cut = 1; cut < stream.size(); ++cut) {
            every.push_back(cut);
            // Skips single cuts for the 100-copy stream, while every still collects all offsets
            // for the byte-by-byte run.
            if (count < 100) {
                EXPECT_EQ(run(stream, {cut}, 0x15), expected) << count << " cut at " << cut;
            }
        }
        EXPECT_EQ(run(stream, every, 0x15), expected) << count << " byte by byte";
    }
}

namespace {

// Feeds records of a link that frames the card's bytes (TCP), with the reads
// cut at `cuts` (offsets in the records' concatenation) as well.
// Record k arrives at times[k] milliseconds (0 when not given).
Outcome run_records(const std::vector<Bytes>& records, const std::vector<size_t>& cuts,
                    const std::vector<uint64_t>& times)
{
    // ends holds cumulative record ends; for example, records of 2, 5 and 5 bytes give {2, 7, 12}.
    Bytes stream;
    std::vector<size_t> ends;
    for (const Bytes& r : records) {
        stream.insert(stream.end(), r.begin(), r.end());
        ends.push_back(stream.size());
    }
    // Merges cuts with record ends, sorted and deduplicated, so a cut on a record end does not add
    // an empty read.
    std::vector<size_t> stops(cuts);
    stops.insert(stops.end(), ends.begin(), ends.end());
    std::sort(stops.begin(), stops.end());
    stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
    CFrameParser parser;
    RecordingSink sink(0x15);
    size_t from = 0;
    for (size_t stop : stops) {
        // Finds the first end past from, which is the record holding this read's first byte. With
        // ends {2, 7, 12} and from 2, that is record 1, whose time is set before the feed.
        const size_t record = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), from) - ends.begin());
        parser.set_time(record < times.size() ? times[record] : 0);
        parser.feed(stream.data() + from, stop - from, sink);
        from = stop;
        // end_record is called only when a read stops on a record end; a cut inside a record does
        // not end it.
        if (std::find(ends.begin(), ends.end(), stop) != ends.end())
            parser.end_record(sink);
    }
    // No idle call comes before this, so the outcome holds only what feed and end_record gave.
    return {sink.lines, parser.get_total_event_loss(), parser.get_stray_bytes(), sink.card_mode};
}

struct RecordCase {
    const char* name;
    std::vector<Bytes> records;
    Outcome expected;
    // Arrival time per record in milliseconds; an empty vector sets 0 for every read.
    std::vector<uint64_t> times;
};

// In both "in step" cases, the first event's LEN is FF FF (65535), so the 8 and 5 bytes after it
// fit inside that frame; nothing is given, whether the third record comes at 400 or at 1000 ms.
const RecordCase kRecordCases[] = {
    {"a false start with a lying length gives way to the next record of whole frames",
     {{0x13, 0x40, 0x01, 0x09, 0xA0, 0x00, 0xFF, 0xFF, 0x55},
      {0x40, 0x01, 0x05, 0xA0, 0x00, 0x00, 0x01, 0xAA},
      {0x40, 0x01, 0x06, 0xA0, 0x00, 0x00, 0x00}},
     {{kLoss, kLoss, "E 40 01 05 A000 0001 [AA] EEEE", "E 40 01 06 A000 0000 [] EEEE"}, 0, 9, 2}, {}},
    {"in step, a record of whole frames a second later is still the rest of the frame open before it",
     {{0x40, 0x01, 0x01, 0xA0, 0x00, 0xFF, 0xFF},
      {0x40, 0x01, 0x02, 0xA0, 0x00, 0xFF, 0xFF, 0x00},
      {0x80, 0xA0, 0x00, 0x00, 0x00}},
     {{}, 0, 0, 2},
     {0, 0, 1000}},
    {"in step, a record of whole frames is the rest of the frame open before it",
     {{0x40, 0x01, 0x01, 0xA0, 0x00, 0xFF, 0xFF},
      {0x40, 0x01, 0x02, 0xA0, 0x00, 0xFF, 0xFF, 0x00},
      {0x80, 0xA0, 0x00, 0x00, 0x00}},
     {{}, 0, 0, 2},
     {0, 0, 400}},
    {"an event cut after its ID whose rest reads as a reply is one event",
     {{0x40, 0x01}, {0x80, 0xA0, 0x00, 0x00, 0x00}, {0x80, 0xA0, 0x00, 0x00, 0x00}},
     {{"E 40 01 80 A000 0000 [] EEEE", "R 80 A000 0000 [] EEEE"}, 0, 0, 2}, {}},
    {"a short false start does not eat the head of the next record",
     {{0x00, 0x80, 0x01, 0x02, 0x00, 0x03}, {0x40, 0x01, 0x07, 0xA0, 0x00, 0x00, 0x00}},
     {{kLoss, kLoss, "E 40 01 07 A000 0000 [] EEEE"}, 0, 6, 2}, {}},
    {"a frame goes on across records that are not whole frames",
     {{0x40, 0x01, 0x05, 0xA0, 0x00, 0x00, 0x03, 0x11}, {0x22}, {0x33, 0x40, 0x01, 0x06, 0xA0, 0x00, 0x00, 0x00}},
     {{"E 40 01 05 A000 0003 [11 22 33] EEEE", "E 40 01 06 A000 0000 [] EEEE"}, 0, 0, 2}, {}},
    {"a frame whose rest begins like a frame is still one frame",
     {{0x81, 0xA0, 0x00, 0x00, 0x02}, {0x40, 0x01}, {0xBE, 0xEF}},
     {{"R 81 A000 0002 [40 01] BEEF"}, 0, 0, 2}, {}},
};

} // namespace

TEST(FrameParser, ALinkOfRecordsStartsAgainAtTheNextRecordWhateverTheReads)
{
    for (const auto& c : kRecordCases) {
        SCOPED_TRACE(c.name);
        // The total byte count bounds the cuts, which are offsets in the concatenation and may
        // fall inside or at the ends of records.
        size_t size = 0;
        for (const Bytes& r : c.records)
            size += r.size();
        EXPECT_EQ(run_records(c.records, {}, c.times), c.expected);
        for (size_t cut = 1; cut < size; ++cut)
            EXPECT_EQ(run_records(c.records, {cut}, c.times), c.expected) << "cut at " << cut;
        std::vector<size_t> every;
        for (size_t cut = 1; cut < size; ++cut)
            every.push_back(cut);
        EXPECT_EQ(run_records(c.records, every, c.times), c.expected) << "byte by byte";
    }
}

// Over a link without records, a frame found inside a lying length waits for
// what follows it; a silence of half a second confirms it.
TEST(FrameParser, AFrameFoundInsideALyingLengthIsTakenAfterASilence)
{
    // Holds a stray 0x13, an event header with LEN FF FF, and a reply 80 A0 00 00 02 AA BB; the 8
    // stray bytes expected later are the 0x13 and the event's seven header bytes.
    const Bytes stream = {0x13, 0x40, 0x01, 0x00, 0xA0, 0x00, 0xFF, 0xFF, 0x80, 0xA0, 0x00, 0x00, 0x02, 0xAA, 0xBB};
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        CFrameParser parser;
        RecordingSink sink(0x15);
        parser.set_time(1000);
        parser.feed(stream.data(), cut, sink);
        // The second read comes 100 ms after the first, and silence is measured from this read on.
        parser.set_time(1100);
        parser.feed(stream.data() + cut, stream.size() - cut, sink);
        // 1599 is 499 ms after the read at 1100, one short of the silence, so the reply must still
        // be waiting.
        parser.set_time(1599);
        parser.idle(sink);
        EXPECT_EQ(sink.lines, std::vector<std::string>{kLoss}) << "cut at " << cut;
        // 1600 is 500 ms after the last read; this idle call must release the second warning and
        // the reply.
        parser.set_time(1600);
        parser.idle(sink);
        EXPECT_EQ(sink.lines, (std::vector<std::string>{kLoss, kLoss, "R 80 A000 0002 [AA BB] EEEE"})) << "cut at " << cut;
        EXPECT_EQ(parser.get_stray_bytes(), 8u);
    }
}
