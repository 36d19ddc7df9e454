// Damage that makes two readings of the same bytes: what the parser gives,
// and which replies may answer a request, wherever reads and records cut the
// stream. Expected lines are written out by hand from the bytes.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "CFrameParser.h"
#include "CardStreams.h"
#include "FrameFeeder.h"

using cardstreams::Bytes;

namespace {

std::string hex(const Bytes& bytes)
{
    std::string s;
    char b[4];
    for (uint8_t x : bytes) {
        snprintf(b, sizeof b, "%02X", x);
        s += (s.empty() ? "" : " ") + std::string(b);
    }
    return s;
}

// Each frame as its bytes; a reply that may answer no request is marked.
class Lines : public IFrameSink {
public:
    explicit Lines(const CFrameParser& parser)
        : m_parser(parser)
    {
    }
    void on_reply(const ReplyFramePtr& f) override
    {
        lines.push_back("R " + hex(cardstreams::wire(*f)) + (m_parser.frame_may_answer() ? "" : " (answers nothing)"));
    }
    void on_event(const EventFramePtr& f) override { lines.push_back("E " + hex(cardstreams::wire(*f))); }
    void on_warning(const std::string& line) override
    {
        if (line.find("frame consistency") != std::string::npos)
            lines.push_back("loss");
    }
    bool discarding() override { return false; }

    std::vector<std::string> lines;

private:
    const CFrameParser& m_parser;
};

// Feeds `stream` in reads ending at `cuts`, each a record of its own when
// `records`; then the link falls silent.
void feed_cut(CFrameParser& parser, IFrameSink& sink, const Bytes& stream, const std::vector<size_t>& cuts,
              bool records)
{
    parser.set_time(1000);
    size_t from = 0;
    std::vector<size_t> stops(cuts);
    stops.push_back(stream.size());
    for (size_t stop : stops) {
        parser.feed(stream.data() + from, stop - from, sink);
        if (records)
            parser.end_record(sink);
        from = stop;
    }
    parser.set_time(1000 + CFrameParser::QUIET_MS);
    parser.idle(sink);
}

std::vector<std::string> run(const Bytes& stream, const std::vector<size_t>& cuts, bool records)
{
    CFrameParser parser;
    Lines sink(parser);
    feed_cut(parser, sink, stream, cuts, records);
    return sink.lines;
}

// A line of a reply that may answer a request.
bool answers(const std::string& line)
{
    return line.rfind("R ", 0) == 0 && line.find("(answers nothing)") == std::string::npos;
}

// The first reply of `lines` that answers, or "".
std::string first_answer(const std::vector<std::string>& lines)
{
    for (const std::string& l : lines) {
        if (answers(l))
            return l.size() <= 80 ? l : l.substr(0, 80) + "... (" + std::to_string(l.size() / 3) + " bytes)";
    }
    return std::string();
}

// No reply of `stream` answers, fed whole, cut once anywhere (reads and
// records), a byte a read and a byte a record.
void expect_no_answer(const Bytes& stream)
{
    EXPECT_EQ(first_answer(run(stream, {}, false)), "");
    std::vector<size_t> every;
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        every.push_back(cut);
        EXPECT_EQ(first_answer(run(stream, {cut}, false)), "") << "read cut at " << cut;
        EXPECT_EQ(first_answer(run(stream, {cut}, true)), "") << "record cut at " << cut;
    }
    EXPECT_EQ(first_answer(run(stream, every, false)), "") << "byte by byte";
    EXPECT_EQ(first_answer(run(stream, every, true)), "") << "a record a byte";
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes event(uint8_t cp, uint16_t sw, const Bytes& data, bool crc = false)
{
    return cardstreams::event_bytes(1, cp, sw, data, crc);
}

Bytes reply(uint16_t sw, const Bytes& data, bool crc = false)
{
    return cardstreams::reply_bytes(sw, data, crc);
}

std::string line(const Bytes& frame)
{
    return std::string(frame[0] & 0x40 ? "E " : "R ") + hex(frame);
}

struct Case {
    std::string name;
    Bytes stream;
    std::vector<std::string> expected;
    // Where a read ends right after the frame that the byte after it
    // refutes, that frame is given: the lines then.
    size_t frame_end = SIZE_MAX;
    std::vector<std::string> read_ends_there;
};

Case case_of(std::string name, Bytes stream, std::vector<std::string> expected)
{
    Case c;
    c.name = std::move(name);
    c.stream = std::move(stream);
    c.expected = std::move(expected);
    c.read_ends_there = c.expected;
    return c;
}

Case case_of(std::string name, Bytes stream, std::vector<std::string> expected, size_t frame_end,
             std::vector<std::string> read_ends_there)
{
    Case c = case_of(std::move(name), std::move(stream), std::move(expected));
    c.frame_end = frame_end;
    c.read_ends_there = std::move(read_ends_there);
    return c;
}

std::vector<Case> cases()
{
    std::vector<Case> out;
    const Bytes e0 = event(0x00, 0xA000, {});
    const Bytes e1 = event(0x01, 0xA000, {});
    const Bytes e2 = event(0x02, 0xA000, {});
    // An event whose CP reads as a reply's CLA, with and without a CRC,
    // then a stray byte in the same read: the event is none, and is not
    // given. Where a read ends after the event, it is given, and the reply
    // read from its CP lies inside it and is not. The reply after the stray
    // byte is given, but answers nothing: the event's length may have lied,
    // and the event may run on over it.
    for (uint8_t cp : {0x80, 0x81}) {
        const Bytes before = event(0x7F, 0xA000, {});
        const Bytes e = event(cp, 0xA000, {0x11, 0x22, 0x33}, cp == 0x81);
        const Bytes r = reply(0xA000, {0xAA, 0x00});
        out.push_back(case_of("an event with CP " + hex({cp}) + " then a stray byte",
                              cat({before, e, {0x13}, r, e0, e1, e2}),
                              {line(before), "loss", line(r) + " (answers nothing)", line(e0), line(e1), line(e2)},
                              before.size() + e.size(),
                              {line(before), line(e), "loss", line(r) + " (answers nothing)", line(e0), line(e1),
                               line(e2)}));
    }
    // A reply whose DATA is two whole replies, then a stray byte in the same
    // read: the reply is none; its DATA is read again, the first inner reply
    // given (answering nothing), the second refuted by the stray byte too.
    // Where a read ends after the reply, it is given, and its frames are its
    // DATA, given already, and are not given a second time.
    {
        const Bytes inner1 = reply(0xA000, {0xDE, 0xAD});
        const Bytes r = reply(0xA000, cat({inner1, reply(0xA000, {0x01, 0xEF})}));
        out.push_back(case_of("a reply of replies then a stray byte", cat({r, {0x13}, e0, e1, e2}),
                              {"loss", line(inner1) + " (answers nothing)", "loss", line(e0), line(e1), line(e2)},
                              r.size(), {line(r), "loss", line(e0), line(e1), line(e2)}));
    }
    // After a stray byte, a reply with a status word outside the table whose
    // DATA ends with a reply ending where it ends: both readings stand, so
    // the one given answers nothing. DATA that begins with the frame reads
    // as a frame of frames: the outer reply is given; otherwise the inner.
    {
        const Bytes inner = reply(0xA000, {0xAA});
        const Bytes r = reply(0x1234, inner);
        out.push_back(case_of("after a stray byte, a reply in doubt made of a reply", cat({{0x13}, r, e0, e1, e2}),
                       {"loss", line(r) + " (answers nothing)", line(e0), line(e1), line(e2)}));
        const Bytes r2 = reply(0x1234, cat({{0x55}, inner}));
        out.push_back(case_of("after a stray byte, a reply in doubt ending with a reply", cat({{0x13}, r2, e0, e1, e2}),
                       {"loss", "loss", line(inner) + " (answers nothing)", line(e0), line(e1), line(e2)}));
    }
    // After a stray byte, events whose status word is outside the table and
    // whose CP reads as a reply ending where they end: the event stands.
    {
        const Bytes a = event(0x80, 0xB000, {0x11, 0x22, 0x33});
        const Bytes b = event(0x81, 0xB000, {});
        const Bytes c = event(0x82, 0xA000, {});
        const Bytes d = event(0x83, 0xA000, {});
        out.push_back(case_of("after a stray byte, an event in doubt whose CP reads as a reply",
                              cat({{0x13}, a, b, c, d}),
                       {"loss", line(a), line(b), line(c), line(d)}));
    }
    // A length that lies holds a reply and the head of another, and the
    // byte at its claimed end refutes it: read in the same read, the lie is
    // none and both replies are given, answering nothing. Where a read ends
    // at the claimed end, the lie is given: the first reply was given as its
    // DATA and is not given again, and the second, which starts inside it,
    // is lost (two frames given never overlap).
    {
        const Bytes lie = {0x40, 0x01, 0x01, 0xA0, 0x00, 0x00, 0x0A};
        const Bytes r1 = reply(0xA000, {});
        const Bytes r2 = reply(0xA000, {0xAA, 0xBB, 0xCC});
        const Bytes given = cat({lie, r1, Bytes(r2.begin(), r2.begin() + 5)});
        out.push_back(case_of("a length that lies over a reply and the head of another", cat({lie, r1, r2, e2, e0}),
                              {"loss", line(r1) + " (answers nothing)", line(r2) + " (answers nothing)", line(e2),
                               line(e0)},
                              given.size(), {"E " + hex(given), "loss", line(e2), line(e0)}));
    }
    // After a stray byte, an event whose DATA is a reply header claiming 12
    // bytes, which runs past the event: the reply after the event lies
    // inside that reading and answers nothing; the event after it refutes
    // the reading (a 0x00 where its next frame would start), but the reply
    // after that lies within a frame's length of the stray byte and answers
    // nothing either.
    {
        const Bytes x = event(0x00, 0xA000, {0x80, 0xA0, 0x00, 0x00, 0x0C});
        const Bytes y = reply(0xA000, {0x11, 0x22});
        const Bytes r = reply(0xA000, {0x33});
        out.push_back(case_of("after a stray byte, an event holding a reply header that runs past it",
                       cat({{0x13}, x, y, e1, r, e2}),
                       {"loss", line(x), line(y) + " (answers nothing)", line(e1), line(r) + " (answers nothing)",
                        line(e2)}));
    }
    // After a stray byte, an event whose DATA ends with 80 A0 00, the head
    // of a reply header that the bytes after the event finish (80 A0 00 80
    // A0: 32,933 bytes): every reply after it lies inside that reading and
    // answers nothing. The event is the hunt's first frame taken (the
    // reading is weighed once its header has come), or its second (the
    // hunt ends on it, and the reading is followed in step).
    {
        const Bytes x = event(0x00, 0xA000, {0x80, 0xA0, 0x00});
        const Bytes y = reply(0xA000, {0x33});
        const Bytes r = reply(0xA000, {0x44});
        out.push_back(case_of("after a stray byte, an event ending with the head of a reply header",
                              cat({{0x13}, x, y, e1, r, e2}),
                       {"loss", line(x), line(y) + " (answers nothing)", line(e1), line(r) + " (answers nothing)",
                        line(e2)}));
        out.push_back(case_of("after a stray byte, an event, then one ending with the head of a reply header",
                       cat({{0x13}, e0, x, y, e1, r, e2}),
                       {"loss", line(e0), line(x), line(y) + " (answers nothing)", line(e1),
                        line(r) + " (answers nothing)", line(e2)}));
    }
    // After a stray byte, a reply no other reading of the bytes contests
    // answers nothing all the same: the stray byte may be what is left of
    // the header of a frame that holds it.
    {
        const Bytes r = reply(0x1234, {0x05, 0x55});
        out.push_back(case_of("after a stray byte, a reply alone", cat({{0x13}, r, e0, e1}),
                       {"loss", line(r) + " (answers nothing)", line(e0), line(e1)}));
    }
    return out;
}

} // namespace

TEST(FrameDamage, TwoReadingsOfTheSameBytesWhereverTheStreamIsCut)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.stream, {}, false), c.expected);
        std::vector<size_t> every;
        for (size_t cut = 1; cut < c.stream.size(); ++cut) {
            every.push_back(cut);
            const std::vector<std::string>& expected = cut == c.frame_end ? c.read_ends_there : c.expected;
            EXPECT_EQ(run(c.stream, {cut}, false), expected) << "read cut at " << cut;
            EXPECT_EQ(run(c.stream, {cut}, true), expected) << "record cut at " << cut;
        }
        EXPECT_EQ(run(c.stream, every, false), c.read_ends_there) << "byte by byte";
        EXPECT_EQ(run(c.stream, every, true), c.read_ends_there) << "a record a byte";
    }
}

namespace {

// Fed whole, but for the bytes [gap_from, gap_to), which the link dropped:
// the parser is told the offset of the bytes after them.
std::vector<std::string> run_with_gap(const Bytes& stream, size_t gap_from, size_t gap_to, size_t cut)
{
    CFrameParser parser;
    Lines sink(parser);
    parser.set_time(1000);
    for (auto [from, to] : {std::pair<size_t, size_t>{0, gap_from}, {gap_to, stream.size()}}) {
        parser.set_stream_offset(from);
        const size_t mid = std::clamp(cut, from, to);
        parser.feed(stream.data() + from, mid - from, sink);
        parser.feed(stream.data() + mid, to - mid, sink);
    }
    parser.set_time(1000 + CFrameParser::QUIET_MS);
    parser.idle(sink);
    return sink.lines;
}

} // namespace

// The link dropped two bytes of a reply whose DATA is two whole replies,
// the first's "A0 00": after the gap come 00 02 DE AD (stray) and the second
// inner reply, which the hunt takes. Its bytes were sent as DATA, not as a
// reply: it answers nothing, nor does any reply up to a frame's length
// after the gap; the reply past that answers.
TEST(FrameDamage, BytesTheLinkDroppedInsideAFrameOfFrames)
{
    const Bytes e0 = event(0x00, 0xA000, {});
    const Bytes e1 = event(0x01, 0xA000, {});
    const Bytes inner2 = reply(0xA000, {0x01, 0xEF});
    const Bytes f = reply(0xA000, cat({reply(0xA000, {0xDE, 0xAD}), inner2}));
    const Bytes r = reply(0xA000, {0x33});
    const Bytes r2 = reply(0xA000, {0x44});
    std::vector<Bytes> filler;
    for (int k = 0; k < 270; ++k)
        filler.push_back(event(uint8_t(k), 0xA000, Bytes(250, 0x5A)));
    Bytes stream = cat({e0, f, e1, r});
    std::vector<std::string> expected = {line(e0), "loss", line(inner2) + " (answers nothing)", line(e1),
                                         line(r) + " (answers nothing)"};
    for (const Bytes& e : filler) {
        stream = cat({stream, e});
        expected.push_back(line(e));
    }
    stream = cat({stream, r2, e1});
    expected.push_back(line(r2));
    expected.push_back(line(e1));
    const size_t gap = e0.size() + 6;
    ASSERT_GT(stream.size() - r2.size() - e1.size(), gap + 65551);
    for (size_t cut : {size_t(0), gap, gap + 3, e0.size() + f.size() + 2})
        EXPECT_EQ(run_with_gap(stream, gap, gap + 2, cut), expected) << "read cut at " << cut;
}

// A stray byte after an event whose DATA holds an event running past it;
// the true event after the stray byte has CP 0x81, which reads as the CLA of
// a reply ending where that event ends. The other reading (the event) ends
// at the same byte as the reply: it contests the reply, which must answer
// nothing, wherever reads and records cut the stream.
TEST(FrameDamage, AReplyReadFromAnEventsCpByteAnswersNothing)
{
    const Bytes inner = cat({event(0xB8, 0xA000, {0x8C, 0xE6}), {0x41, 0x01, 0xEF, 0xA0, 0x00, 0x00, 0x04, 0xC9, 0x48, 0x97}});
    const Bytes e = event(0x80, 0xA000, inner);
    // CLA 0x41, CP 0x81, LEN 26: three event-like pieces, then its CRC.
    const Bytes true_event = {0x41, 0x01, 0x81, 0xA0, 0x00, 0x00, 0x1A, 0x40, 0x01, 0x40, 0xA0, 0x00, 0x00,
                              0x05, 0x45, 0xB5, 0x35, 0x22, 0x17, 0x40, 0x01, 0x4C, 0xA0, 0x00, 0x00, 0x03,
                              0xEB, 0x19, 0x2E, 0x41, 0x01, 0xB0, 0xA0, 0xF4, 0x47};
    const Bytes stream = cat({event(0x7F, 0xA000, {}), e, {0x13}, true_event, event(0x82, 0xA000, {}),
                              event(0x83, 0xA000, {})});
    expect_no_answer(stream);
}

// An event whose DATA is four replies, damaged so that its header no longer
// holds: every reading of the bytes after the damage takes the four inner
// replies, the event itself being no reading at all. None answers.
TEST(FrameDamage, RepliesInsideAnEventWhoseHeaderWasDamagedAnswerNothing)
{
    Bytes inner;
    for (uint8_t v : {0xAA, 0xBB, 0xCC, 0xDD}) {
        const Bytes r = reply(0xA000, {v});
        inner.insert(inner.end(), r.begin(), r.end());
    }
    const Bytes whole = event(0x01, 0xA000, inner);
    Bytes stray = whole;
    stray.insert(stray.begin() + 1, 0x13); // a byte after the CLA
    Bytes shorter = whole;
    shorter[6] = 0x07; // LEN 0x18 made 0x07: its claimed end starts no frame
    for (const Bytes* damaged : {&stray, &shorter}) {
        SCOPED_TRACE(hex(*damaged));
        expect_no_answer(cat({event(0x00, 0xA000, {}), *damaged, event(0x02, 0xA000, {})}));
    }
}

// Stray bytes after a reply: the reply before them may have run on over
// them and over the reply after them, or a frame whose header they hit may
// have; the replies after them answer nothing. A request written once the
// stray bytes had come, and not answered within its time-out, shows that
// every frame begun before it had ended by then: the replies after that
// point answer. A request written before the last stray byte came shows
// nothing (that byte may begin its own reply).
TEST(FrameDamage, ARequestLeftUnansweredEndsTheDamageWindow)
{
    const Bytes a = reply(0xA000, {0x01});
    const Bytes b = reply(0xA000, {0x02});
    const Bytes c = reply(0xA000, {0x03});
    const Bytes d = reply(0xA000, {0x04});
    const Bytes damaged = cat({{0x00, 0x13, 0x37}, b});
    for (size_t written_after : {size_t(0), a.size(), a.size() + 2, a.size() + 3}) {
        SCOPED_TRACE(written_after);
        CFrameParser parser;
        Lines sink(parser);
        parser.set_time(1000);
        for (const Bytes* record : {&a, &damaged, &c}) {
            parser.feed(record->data(), record->size(), sink);
            parser.end_record(sink);
        }
        parser.set_time(1000 + CFrameParser::QUIET_MS);
        parser.idle(sink);
        parser.reply_overdue(written_after, a.size() + damaged.size() + c.size(), sink);
        parser.feed(d.data(), d.size(), sink);
        const bool ends = written_after == a.size() + 3;
        EXPECT_EQ(sink.lines, (std::vector<std::string>{line(a), "loss", line(b) + " (answers nothing)",
                                                        line(c) + " (answers nothing)",
                                                        line(d) + (ends ? "" : " (answers nothing)")}));
    }
}

namespace {

// Records of ten events whose DATA is 291 bytes 0x80 and a reply carrying
// the record's number; a byte 0x13 in the first event's LEN. Each record is
// the answer to a request written just before it, left unanswered when no
// reply of it answers; the lines of the replies given.
std::vector<std::string> chained_lie_run(int records, bool silent_board)
{
    CFrameParser parser;
    Lines sink(parser);
    uint64_t now = 1000;
    uint64_t received = 0;
    for (int i = 0; i < records; ++i) {
        Bytes record;
        for (int k = 0; k < 10; ++k)
            record = cat({record, event(uint8_t(10 * i + k), 0xA000, Bytes(291, 0x80))});
        if (i == 0)
            record.insert(record.begin() + 5, 0x13);
        record = cat({record, reply(0xA000, {uint8_t(i)})});
        const uint64_t written_after = received;
        const size_t answered = std::count_if(sink.lines.begin(), sink.lines.end(), answers);
        parser.set_time(now);
        parser.feed(record.data(), record.size(), sink);
        parser.end_record(sink);
        received += record.size();
        now += 1000;
        parser.set_time(now);
        parser.idle(sink);
        const size_t after = std::count_if(sink.lines.begin(), sink.lines.end(), answers);
        if (after == answered)
            parser.reply_overdue(written_after, silent_board ? written_after : received, sink);
    }
    std::vector<std::string> replies;
    for (const std::string& l : sink.lines) {
        if (l.rfind("R ", 0) == 0)
            replies.push_back(l);
    }
    return replies;
}

} // namespace

// The event read in step with the stray byte in its LEN ends inside another
// event's DATA, on 80 80 80 80 80: a reply of 32,901 bytes, then another,
// a period the records never meet, so no byte refutes them. A request left
// unanswered while the board kept sending shows the reply read in step false
// (it began before the request and claims to run past what came): the hunt
// reads its bytes again, finds the events, and after a few records every
// record's reply answers. No reply of 0x80 bytes ever answers. A board that
// sent nothing since the request shows nothing: the reading in step stands.
TEST(FrameDamage, AChainOfLiesEndsWhenARequestGoesUnanswered)
{
    const std::vector<std::string> replies = chained_lie_run(30, false);
    size_t first = SIZE_MAX;
    for (size_t k = 0; k < replies.size(); ++k) {
        const bool answered = answers(replies[k]);
        if (answered && first == SIZE_MAX)
            first = k;
        if (answered) {
            EXPECT_EQ(replies[k].substr(0, 17), "R 80 A0 00 00 01 ") << replies[k].substr(0, 40);
        }
        if (first != SIZE_MAX) {
            EXPECT_TRUE(answered) << k;
        }
    }
    ASSERT_NE(first, SIZE_MAX);
    EXPECT_EQ(replies.back(), line(reply(0xA000, {29})));
    EXPECT_GE(replies.size() - first, 20u);

    for (const std::string& r : chained_lie_run(12, true))
        EXPECT_EQ(r.substr(0, 11), "R 80 80 80 ") << r.substr(0, 40);
}

// Damage that persists: a stray byte after every event, each event's DATA
// 5,000 bytes 0x80, which read as replies of 32,901 bytes from any of them.
// The stream holds no reply. After the first stray byte the hunt takes such
// a reply, and the ones after it are read in step, the later stray bytes
// being their DATA: no reply that starts within a frame's length of that
// stray byte may answer, fed whole, a read of 4 KiB at a time, or a record
// a byte. (Past that the chain is a chain of lies: nothing in its bytes
// refutes it, and only a request left unanswered ends it.)
TEST(FrameDamage, DamageThatPersistsLetsNoReplyAnswerWithinAFramesLength)
{
    Bytes stream;
    for (int k = 0; k < 20; ++k)
        stream = cat({stream, event(uint8_t(k), 0xA000, Bytes(5000, 0x80)), {0x13}});
    const size_t first_stray = 5007;
    ASSERT_EQ(stream[first_stray], 0x13);
    std::vector<size_t> reads;
    for (size_t cut = 4096; cut < stream.size(); cut += 4096)
        reads.push_back(cut);
    std::vector<size_t> every;
    for (size_t cut = 1; cut < stream.size(); ++cut)
        every.push_back(cut);
    for (const auto& [cuts, records] : {std::make_pair(std::vector<size_t>(), false), std::make_pair(reads, false),
                                        std::make_pair(every, true)}) {
        CFrameParser parser;
        cardstreams::Collector sink(parser);
        feed_cut(parser, sink, stream, cuts, records);
        size_t replies = 0;
        for (const cardstreams::Collector::Given& g : sink.given) {
            if (!g.reply || g.start >= first_stray + 65544)
                continue;
            ++replies;
            EXPECT_FALSE(g.may_answer) << "[" << g.start << "," << g.end << ") after " << cuts.size() << " cuts";
        }
        EXPECT_GE(replies, 2u) << cuts.size() << " cuts";
    }
}

// A request written after an event, left unanswered while the board kept
// sending. The card answers every request within its time-out with a reply
// whose status word is of its table, so a reading in step that read none
// all through it is not the card's: its open frame is no frame, though it
// began after the request (here 80 80 80 80 80, a reply of 32,901 bytes);
// the hunt reads it again (losing step in its 0x80 bytes), and the reply
// after it is found past damage.
// A reading that read such a reply there, or has one open, stands.
TEST(FrameDamage, ARequestLeftUnansweredRefutesAReadingThatReadNoReplyOfTheTable)
{
    const Bytes a = event(1, 0xA000, {0x11});
    const Bytes lie = reply(0x8080, Bytes(0x8080, 0x80));
    const Bytes own = reply(0xA000, Bytes(2000, 0x55));
    const Bytes first = reply(0xA000, {0x01});
    const Bytes end = reply(0xA000, {0x22});
    const struct {
        const char* name;
        Bytes after; // what came after the request was written, 1,000 bytes of it before the time-out
        bool refuted;
        std::vector<std::string> lines; // the frames after the event
    } cases[] = {
        {"a reply outside the table open", cat({lie, end}), true, {line(end) + " (answers nothing)"}},
        {"the card's reply open", cat({own, end}), false, {line(own), line(end)}},
        {"the card's reply, then a frame open", cat({first, lie, end}), false, {line(first), line(lie), line(end)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFrameParser parser;
        Lines sink(parser);
        parser.set_time(1000);
        parser.feed(a.data(), a.size(), sink);
        parser.feed(c.after.data(), 1000, sink);
        parser.reply_overdue(a.size(), a.size() + 1000, sink);
        parser.feed(c.after.data() + 1000, c.after.size() - 1000, sink);
        parser.set_time(1000 + CFrameParser::QUIET_MS);
        parser.idle(sink);
        // Long frames shown by their first bytes.
        const auto shown = [](const std::string& l) { return l.size() <= 80 ? l : l.substr(0, 80) + "..."; };
        std::vector<std::string> expected = {shown(line(a))};
        for (const std::string& l : c.lines)
            expected.push_back(shown(l));
        std::vector<std::string> got;
        for (const std::string& l : sink.lines) {
            if (l != "loss")
                got.push_back(shown(l));
        }
        EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), "loss") > 0, c.refuted);
        EXPECT_EQ(got, expected);
    }
}
