// Every small stream, damaged once at every byte and cut every way, against
// the truth known from building it: streams of two to six replies and
// events (with and without a CRC, DATA empty, random, or made of short
// frames one or two levels deep); a byte inserted
// (0x13, 0x80, 0x40, 0xFF), dropped, changed (0x13, or one more), or bytes
// the link dropped; fed whole, a byte a record, and split in two at every
// point. After the stream a client makes its requests, each answered by the
// card with an event and its reply, and tells the parser of each request
// left unanswered within its time-out, as CHostlink does.
//
// What must hold: no frame given overlaps one given before; the frames sent
// before the damage are given exactly (but the last, when the byte after it
// in the same read refutes it); no reply that the byte after it, in the same
// read, refutes may answer; no reply that the card did not send there
// answers a request, but for the replies read in step before the first byte
// that shows the damage (as the card's own frame thread reads them: nothing
// tells them from frames sent); and after a few requests left unanswered
// every request is answered by its own reply, every frame from it on given.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "CFrameParser.h"
#include "CardStreams.h"
#include "FrameFeeder.h"

using cardstreams::Bytes;

namespace {

#ifdef QUENDRIX_SLOW_BUILD
// A parser made for each run costs a sanitizer build much more than its
// bytes: fewer streams, and a stream split in two at three points only.
const uint32_t kStreams = 2;
const size_t kSplitEvery = 0;
const uint32_t kSeveralSeeds = 150;
#else
const uint32_t kStreams = 40;
const size_t kSplitEvery = 1;
const uint32_t kSeveralSeeds = 3000;
#endif
// The tests run in this many parts.
const int kParts = 8;
// Requests after the damaged stream that may go unanswered before the link
// answers again.
const size_t kMostUnanswered = 3;

struct Sent {
    size_t start;
    Bytes bytes;
};

// DATA of a few random bytes, or (`levels` > 0) of short frames whose own
// DATA is made the same way one level down.
Bytes small_data(std::mt19937& rng, int levels)
{
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    Bytes data;
    if (levels == 0 || pick(2) == 0) {
        data.resize(pick(2) == 0 ? 0 : 1 + pick(4));
        for (uint8_t& b : data)
            b = uint8_t(rng() >> 24);
        return data;
    }
    for (size_t n = 1 + pick(3); n > 0; --n) {
        const Bytes inner = small_data(rng, levels - 1);
        const bool crc = pick(2) == 0;
        const Bytes f = pick(2) == 0 ? cardstreams::reply_bytes(0xA000, inner, crc)
                                     : cardstreams::event_bytes(1, uint8_t(rng()), 0xA000, inner, crc);
        data.insert(data.end(), f.begin(), f.end());
    }
    return data;
}

// A stream of a few short frames (`most` at most), one 0xFF after some.
std::vector<Sent> small_stream(uint32_t seed, int levels, Bytes& bytes, size_t most = 6)
{
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    std::vector<Sent> frames;
    const size_t count = 2 + pick(most - 1);
    uint8_t cp = uint8_t(seed * 37);
    for (size_t k = 0; k < count; ++k) {
        const Bytes data = small_data(rng, levels);
        const bool crc = pick(2) == 0;
        const Bytes f = pick(2) == 0 ? cardstreams::reply_bytes(pick(3) == 0 ? 0x2001 : 0xA000, data, crc)
                                     : cardstreams::event_bytes(1, cp++, 0xA000, data, crc);
        frames.push_back({bytes.size(), f});
        bytes.insert(bytes.end(), f.begin(), f.end());
        if (k + 1 < count && pick(4) == 0)
            bytes.push_back(0xFF);
    }
    return frames;
}

enum class Kind { Insert, Drop, Change, Gap };

struct Damage {
    Kind kind;
    size_t at;
    uint8_t byte; // inserted or written; for a gap, how many bytes
};

std::string describe(const Damage& d)
{
    static const char* names[] = {"inserted", "dropped", "changed", "gap"};
    char s[64];
    snprintf(s, sizeof s, "%s at %zu (0x%02X)", names[int(d.kind)], d.at, d.byte);
    return s;
}

// The damaged bytes as the link delivers them (a gap's bytes stay, the
// parser is told to skip them), and each frame sent where it now lies when
// the damage left it whole.
struct Damaged {
    Bytes bytes;
    size_t gap_from = SIZE_MAX;
    size_t gap_to = SIZE_MAX;
    std::vector<Sent> whole;  // frames the damage left whole, where they are now
    size_t first_touched = 0; // offset, in the damaged stream, of the damage
};

Damaged damage(const Bytes& sent, const std::vector<Sent>& frames, const Damage& d)
{
    Damaged out;
    out.bytes = sent;
    out.first_touched = d.at;
    size_t touched_to = d.at + 1; // bytes [d.at, touched_to) of the sent stream are hit
    switch (d.kind) {
    case Kind::Insert:
        out.bytes.insert(out.bytes.begin() + static_cast<std::ptrdiff_t>(d.at), d.byte);
        touched_to = d.at; // between two bytes: only a frame around them is hit
        break;
    case Kind::Drop:
        out.bytes.erase(out.bytes.begin() + static_cast<std::ptrdiff_t>(d.at));
        break;
    case Kind::Change:
        out.bytes[d.at] = d.byte;
        break;
    case Kind::Gap:
        out.gap_from = d.at;
        out.gap_to = std::min(sent.size(), d.at + d.byte);
        touched_to = out.gap_to;
        break;
    }
    for (const Sent& f : frames) {
        const size_t end = f.start + f.bytes.size();
        const bool hit = d.kind == Kind::Insert ? f.start < d.at && d.at < end : f.start < touched_to && d.at < end;
        if (hit)
            continue;
        size_t start = f.start;
        if (start >= d.at && d.kind == Kind::Insert)
            ++start;
        else if (start > d.at && d.kind == Kind::Drop)
            --start;
        out.whole.push_back({start, f.bytes});
    }
    return out;
}

// The frames the card's own frame thread reads in step from the start of `b`
// (the damaged stream and what followed it) before a byte shows the stream
// broken: where the replies among them lie.
std::vector<std::pair<size_t, size_t>> read_in_step(const Damaged& d, const Bytes& b)
{
    std::vector<std::pair<size_t, size_t>> replies;
    size_t at = 0;
    const size_t limit = std::min(b.size(), d.gap_from);
    while (at < limit && FrameFormat::is_frame_start(b[at])) {
        const size_t header = FrameFormat::header_size(b[at]);
        if (at + header > limit)
            break;
        const size_t end = at + FrameFormat::frame_size(b.data() + at);
        if (end > limit)
            break;
        if (!FrameFormat::is_event(b[at]))
            replies.push_back({at, end});
        at = end;
        if (at < limit && b[at] == 0xFF)
            ++at;
    }
    return replies;
}

// A byte after a frame that refutes it: one that starts no frame, nor is 0xFF.
bool refutes(uint8_t b)
{
    return !FrameFormat::is_frame_start(b) && b != 0xFF;
}

// The requests of a client after the damaged stream, as CHostlink makes them:
// each written once the stream has reached where it is, answered by the
// card with an event and its own reply, in one read. A request that no reply
// answered within its time-out is told to the parser (reply_overdue) before
// the next is written.
const size_t kRequests = 6;

struct Tail {
    std::vector<size_t> starts; // of each request's bytes
    std::vector<Sent> frames;   // the tail's frames, where they lie
    std::vector<size_t> replies; // index in frames of each request's reply
};

// What the requests got: for each, the reply that answered it, or none.
struct Outcome {
    cardstreams::Collector sink;
    Tail tail;
    std::vector<long> answered; // index in sink.given, or -1
    explicit Outcome(const CFrameParser& parser)
        : sink(parser)
    {
    }
};

// Fed in records ending at `cuts` (each a read; the gap's bytes never come),
// then the requests.
void run(const Damaged& d, const std::vector<size_t>& cuts, CFrameParser& parser, Outcome& out)
{
    cardstreams::Collector& sink = out.sink;
    uint64_t now = 1000;
    parser.set_time(now);
    std::vector<size_t> stops(cuts);
    stops.push_back(d.bytes.size());
    if (d.gap_from != SIZE_MAX) {
        stops.push_back(d.gap_from);
        stops.push_back(d.gap_to);
    }
    std::sort(stops.begin(), stops.end());
    size_t from = 0;
    for (size_t stop : stops) {
        if (from == d.gap_from) {
            from = d.gap_to;
            parser.set_stream_offset(from);
        }
        if (stop <= from)
            continue;
        parser.feed(d.bytes.data() + from, stop - from, sink);
        parser.end_record(sink);
        from = stop;
    }
    now += CFrameParser::QUIET_MS;
    parser.set_time(now);
    parser.idle(sink);
    size_t at = d.bytes.size();
    for (size_t k = 0; k < kRequests; ++k) {
        const Bytes e = cardstreams::event_bytes(1, uint8_t(0x40 + k), 0xA000, {uint8_t(k)}, false);
        const Bytes r = cardstreams::reply_bytes(0xA000, {0x5A, uint8_t(k)}, k % 2 == 1);
        Bytes bytes = e;
        bytes.insert(bytes.end(), r.begin(), r.end());
        out.tail.starts.push_back(at);
        out.tail.frames.push_back({at, e});
        out.tail.frames.push_back({at + e.size(), r});
        out.tail.replies.push_back(out.tail.frames.size() - 1);
        const size_t given_before = sink.given.size();
        parser.feed(bytes.data(), bytes.size(), sink);
        parser.end_record(sink);
        now += CFrameParser::QUIET_MS;
        parser.set_time(now);
        parser.idle(sink);
        long answer = -1;
        for (size_t g = given_before; g < sink.given.size() && answer < 0; ++g) {
            if (sink.given[g].reply && sink.given[g].may_answer && sink.given[g].start >= at)
                answer = long(g);
        }
        out.answered.push_back(answer);
        if (answer < 0)
            parser.reply_overdue(at, at + bytes.size(), sink);
        at += bytes.size();
    }
}

// A read ends at `offset`.
bool read_ends_at(const Damaged& d, const std::vector<size_t>& cuts, size_t offset)
{
    return offset == d.bytes.size() || offset == d.gap_from || std::binary_search(cuts.begin(), cuts.end(), offset);
}

// What went wrong, or "" when every rule holds.
std::string check(const Damaged& d, const std::vector<size_t>& cuts, const Outcome& r)
{
    const cardstreams::Collector& c = r.sink;
    // The frames sent before the damage are given as sent; the last of them
    // is none when the byte after it, in the same read, refutes it.
    std::vector<Sent> before;
    for (const Sent& s : d.whole) {
        if (s.start + s.bytes.size() <= d.first_touched)
            before.push_back(s);
    }
    if (!before.empty()) {
        const size_t end = before.back().start + before.back().bytes.size();
        if (end < d.bytes.size() && end != d.gap_from && !read_ends_at(d, cuts, end) && refutes(d.bytes[end]))
            before.pop_back();
    }
    for (size_t k = 0; k < before.size(); ++k) {
        if (k >= c.given.size() || c.given[k].start != before[k].start || c.frames[k] != before[k].bytes)
            return "frame " + std::to_string(k) + " sent before the damage not given as sent";
    }
    // The stream with the requests' bytes after it, as the card sent them.
    Bytes all = d.bytes;
    for (const Sent& f : r.tail.frames)
        all.insert(all.end(), f.bytes.begin(), f.bytes.end());
    const auto in_step = read_in_step(d, all);
    uint64_t given_end = 0;
    for (size_t k = 0; k < c.given.size(); ++k) {
        const cardstreams::Collector::Given& g = c.given[k];
        if (g.start < given_end)
            return "a frame given overlaps one given before at " + std::to_string(g.start);
        given_end = g.end;
        if (!g.reply || !g.may_answer || g.start >= d.bytes.size())
            continue;
        if (g.end < d.bytes.size() && !read_ends_at(d, cuts, g.end) && refutes(d.bytes[g.end]))
            return "a reply that the byte after it refutes may answer: [" + std::to_string(g.start) + "," +
                   std::to_string(g.end) + ")";
        const bool sent = std::any_of(d.whole.begin(), d.whole.end(),
                                      [&](const Sent& s) { return s.start == g.start && s.bytes == c.frames[k]; });
        if (sent || std::find(in_step.begin(), in_step.end(), std::make_pair(size_t(g.start), size_t(g.end))) !=
                        in_step.end())
            continue;
        return "a reply not sent there may answer: [" + std::to_string(g.start) + "," + std::to_string(g.end) + ")";
    }
    // The requests after the stream: each answer is the request's own reply;
    // from the first answered on, every request is answered and every frame
    // of the tail from its reply on is given, as sent (a length that lies may
    // end on that reply, holding what came before it); no more than
    // kMostUnanswered go first.
    size_t first = kRequests;
    for (size_t k = 0; k < kRequests; ++k) {
        if (r.answered[k] >= 0) {
            const Sent& own = r.tail.frames[r.tail.replies[k]];
            const size_t g = size_t(r.answered[k]);
            if (c.given[g].start != own.start || c.frames[g] != own.bytes)
                return "request " + std::to_string(k) + " answered by another reply";
            first = std::min(first, k);
        } else if (first < kRequests) {
            return "request " + std::to_string(k) + " unanswered after request " + std::to_string(first) + " was";
        }
    }
    if (first > kMostUnanswered)
        return std::to_string(first) + " requests after the stream unanswered";
    for (size_t f = first < kRequests ? r.tail.replies[first] : r.tail.frames.size(); f < r.tail.frames.size(); ++f) {
        const Sent& s = r.tail.frames[f];
        const bool given = std::any_of(c.given.begin(), c.given.end(), [&](const cardstreams::Collector::Given& g) {
            return g.start == s.start && c.frames[size_t(&g - c.given.data())] == s.bytes;
        });
        if (!given)
            return "the tail's frame at " + std::to_string(s.start) + " not given";
    }
    return "";
}

std::string hex(const Bytes& bytes)
{
    std::string h;
    char x[4];
    for (uint8_t b : bytes) {
        snprintf(x, sizeof x, "%02X ", b);
        h += x;
    }
    return h;
}

std::vector<Damage> every_damage(size_t size)
{
    std::vector<Damage> out;
    for (size_t at = 0; at <= size; ++at) {
        for (uint8_t b : {0x13, 0x80, 0x40, 0xFF})
            out.push_back({Kind::Insert, at, b});
    }
    for (size_t at = 0; at < size; ++at) {
        out.push_back({Kind::Drop, at, 0});
        out.push_back({Kind::Change, at, 0x13});
        out.push_back({Kind::Gap, at, 1});
        out.push_back({Kind::Gap, at, 2});
    }
    return out;
}

// Every damage of every stream of `streams`, cut every way, the part
// `part` of kParts of them (every kParts-th damage); the first fault found.
void check_every_damage(int levels, uint32_t streams, int part)
{
    // One parser, reset for each run: a new one costs more than its bytes.
    CFrameParser parser;
    size_t index = 0;
    for (uint32_t seed = 0; seed < streams; ++seed) {
        Bytes sent;
        const std::vector<Sent> frames = small_stream(seed, levels, sent);
        std::vector<Damage> damages = every_damage(sent.size());
        for (size_t at = 0; at < sent.size(); ++at)
            damages.push_back({Kind::Change, at, uint8_t(sent[at] + 1)});
        for (const Damage& dmg : damages) {
            if (index++ % kParts != size_t(part) || (dmg.kind == Kind::Change && sent[dmg.at] == dmg.byte))
                continue;
            const Damaged d = damage(sent, frames, dmg);
            std::vector<std::vector<size_t>> cuts = {{}};
            std::vector<size_t> every;
            for (size_t cut = 1; cut < d.bytes.size(); ++cut) {
                const size_t quarter = std::max<size_t>(1, d.bytes.size() / 4);
                if (kSplitEvery != 0 || cut % quarter == 0)
                    cuts.push_back({cut});
                every.push_back(cut);
            }
            cuts.push_back(every);
            for (const std::vector<size_t>& cut : cuts) {
                parser.reset();
                Outcome r(parser);
                run(d, cut, parser, r);
                const std::string fault = check(d, cut, r);
                if (!fault.empty()) {
                    ADD_FAILURE() << "stream " << seed << ", " << describe(dmg) << ", "
                                  << (cut.empty() ? std::string("whole")
                                      : cut.size() == 1 ? "cut at " + std::to_string(cut[0])
                                                        : std::string("a byte a record"))
                                  << ": " << fault << "\n" << hex(d.bytes);
                    return;
                }
            }
        }
    }
}

} // namespace

// Each test runs as kParts tests, each with its share of the streams, so
// that every one stays at a few seconds under a sanitizer.
class FrameSmallStreams : public ::testing::TestWithParam<int> {
};

TEST_P(FrameSmallStreams, EveryDamageAtEveryByteWhereverTheStreamIsCut)
{
    check_every_damage(0, kStreams, GetParam());
}

TEST_P(FrameSmallStreams, DataMadeOfFramesOneAndTwoLevelsDeep)
{
    check_every_damage(1, kStreams / 2, GetParam());
    check_every_damage(2, std::max(1u, kStreams / 8), GetParam());
}

// One to three damages (a byte inserted, dropped or changed) a few frames
// apart in streams of up to twelve frames whose DATA is random or made of
// frames one or two levels deep, fed whole, a byte a record, or in a few
// records cut at random: the same rules hold, the damage that comes first
// in the stream counting for the frames sent before it.
TEST_P(FrameSmallStreams, SeveralDamagesAFewFramesApart)
{
    const uint8_t inserted[] = {0x13, 0x80, 0x40, 0xFF};
    CFrameParser parser;
    for (uint32_t seed = uint32_t(GetParam()); seed < kSeveralSeeds; seed += kParts) {
        std::mt19937 rng(seed);
        auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
        Bytes sent;
        const std::vector<Sent> frames = small_stream(1000 + seed, int(seed % 3), sent, 12);
        std::vector<Damage> damages;
        for (size_t n = 1 + pick(3); n > 0; --n) {
            const size_t at = pick(sent.size());
            switch (pick(3)) {
            case 0:
                damages.push_back({Kind::Insert, at, inserted[pick(4)]});
                break;
            case 1:
                damages.push_back({Kind::Drop, at, 0});
                break;
            default:
                damages.push_back({Kind::Change, at, uint8_t(pick(2) == 0 ? 0x13 : sent[at] + 1)});
                break;
            }
        }
        // From the last in the stream to the first: each keeps the offsets
        // of those before it.
        std::sort(damages.begin(), damages.end(), [](const Damage& a, const Damage& b) { return a.at > b.at; });
        Damaged d = damage(sent, frames, damages.front());
        std::string what = describe(damages.front());
        for (size_t k = 1; k < damages.size(); ++k) {
            d = damage(d.bytes, d.whole, damages[k]);
            what += ", " + describe(damages[k]);
        }
        std::vector<std::vector<size_t>> cuts = {{}, {}, {}};
        for (size_t cut = 1; cut < d.bytes.size(); ++cut) {
            cuts[1].push_back(cut);
            if (pick(8) == 0)
                cuts[2].push_back(cut);
        }
        for (const std::vector<size_t>& cut : cuts) {
            parser.reset();
            Outcome r(parser);
            run(d, cut, parser, r);
            const std::string fault = check(d, cut, r);
            ASSERT_EQ(fault, "") << "seed " << seed << ", " << what << ", " << cut.size() << " cuts\n" << hex(d.bytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Part, FrameSmallStreams, ::testing::Range(0, kParts));
