// The readings a hunt leaves standing, followed frame by frame through the
// bytes read in step: dropped when a byte refutes them or when they meet the
// reading in step, wherever the bytes are cut. Offsets by hand from the bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardStreams.h"
#include "StandingReadings.h"

using cardstreams::Bytes;

namespace {

struct Case {
    std::string name;
    Bytes bytes;                       // from offset 100 on
    std::vector<uint64_t> boundaries;  // readings' next frames
    std::vector<uint64_t> in_step_ends; // frames read in step end here
    bool stands;                       // a reading stands after the last byte
};

// Feeds the bytes in pieces ending at `cuts`, telling each frame end read in
// step once its bytes were fed.
bool stands_after(const Case& c, const std::vector<size_t>& cuts)
{
    StandingReadings r;
    r.clear(100);
    std::vector<std::pair<uint64_t, uint64_t>> readings;
    for (uint64_t b : c.boundaries)
        readings.push_back({b, 99});
    r.add(readings, {});
    size_t from = 0;
    size_t next_end = 0;
    std::vector<size_t> stops(cuts);
    stops.push_back(c.bytes.size());
    for (size_t stop : stops) {
        r.feed(c.bytes.data() + from, stop - from, 100 + from);
        from = stop;
        while (next_end < c.in_step_ends.size() && c.in_step_ends[next_end] <= 100 + from)
            r.frame_ends(c.in_step_ends[next_end++]);
    }
    return !r.empty();
}

} // namespace

TEST(StandingReadings, FollowedUntilRefutedOrMetWhereverTheBytesAreCut)
{
    // An event with no DATA: 40 01 00 A0 00 00 00 (7 bytes); a reply with
    // one DATA byte: 80 A0 00 00 01 xx (6 bytes).
    const Bytes e = {0x40, 0x01, 0x00, 0xA0, 0x00, 0x00, 0x00};
    const Bytes r = {0x80, 0xA0, 0x00, 0x00, 0x01, 0x55};
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<Case> cases = {
        // In step: e [100,107), r [107,113). A reading at 102 reads 00: refuted.
        {"refuted by a byte that starts no frame", cat({e, r}), {102}, {107, 113}, false},
        // A reading whose next frame is r at 107 meets the reading in step at 113.
        {"meets the reading in step", cat({e, r}), {107}, {107, 113}, false},
        // A reading at 106 reads 00: refuted; one at 105 reads 00 too.
        {"two refuted", cat({e, r}), {105, 106}, {107, 113}, false},
        // One 0xFF between frames: a reading at 107 passes it and reads r at 108.
        {"one 0xFF before its frame", cat({e, {0xFF}, r}), {107}, {107, 114}, false},
        // Two 0xFF: the reading at 107 is refuted by the second.
        {"two 0xFF refute it", cat({e, {0xFF, 0xFF}, r}), {107}, {107}, false},
        // In step a reply whose DATA is 40 01 00 FF FF, [100,110); a reading
        // at 105 reads it as the head of an event whose header the bytes have
        // not finished: nothing decides it yet.
        {"a header the bytes have not finished", {0x80, 0xA0, 0x00, 0x00, 0x05, 0x40, 0x01, 0x00, 0xFF, 0xFF},
         {105}, {110}, true},
        // A reading inside r's DATA: r = 80 A0 00 00 03 40 41 42 (8 bytes at
        // 100); a reading at 105 reads 40 41 42 ... as an event header whose
        // length runs far past the bytes: it stands.
        {"a header running past the bytes", cat({{0x80, 0xA0, 0x00, 0x00, 0x03, 0x40, 0x41, 0x42}, e}), {105},
         {108, 115}, true},
        // Two readings that reach the same frame start are one: both meet the
        // reading in step at 113 (a reading at 107 directly; one at 101 reads
        // 01 and is refuted).
        {"readings meeting each other", cat({e, r}), {101, 107, 107}, {107, 113}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stands_after(c, {}), c.stands);
        std::vector<size_t> every;
        for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
            every.push_back(cut);
            EXPECT_EQ(stands_after(c, {cut}), c.stands) << "cut at " << cut;
        }
        EXPECT_EQ(stands_after(c, every), c.stands) << "byte by byte";
    }
}

// A reading whose frame header began in the last bytes fed before it was
// added is read once the rest of its header comes.
TEST(StandingReadings, AHeaderBegunBeforeTheReadingWasAddedIsReadWhenItsBytesCome)
{
    // Bytes 100..: 00 00 80 | A0 00 00 00 40 ...: a reply header at 102
    // (5 bytes, no DATA) ends at 107, where an event starts.
    const Bytes first = {0x00, 0x00, 0x80};
    const Bytes rest = {0xA0, 0x00, 0x00, 0x00, 0x40, 0x01, 0x00, 0xA0, 0x00, 0x00, 0x00};
    for (size_t cut = 0; cut <= rest.size(); ++cut) {
        StandingReadings r;
        r.clear(100);
        r.feed(first.data(), first.size(), 100);
        r.add({}, {102});
        EXPECT_GE(r.reach(), 114u) << cut;
        r.feed(rest.data(), cut, 103);
        r.feed(rest.data() + cut, rest.size() - cut, 103 + cut);
        EXPECT_FALSE(r.empty()) << cut; // its event [107,114) is whole, the byte after it not come
        r.frame_ends(114);
        EXPECT_TRUE(r.empty()) << cut;
    }
}

// A request left unanswered: every frame begun before the request was
// written had ended when it gave up. A reading whose frame began before and
// runs past that point goes; one whose frame began after, or ends by then,
// stays. Bytes 100..: a reply header at 100 claiming 0x100 bytes (it ends
// at 361), as the frame of a reading added at 100.
TEST(StandingReadings, ARequestLeftUnansweredDropsTheReadingsItShowsFalse)
{
    const Bytes header = {0x80, 0xA0, 0x00, 0x01, 0x00};
    const struct {
        uint64_t begun_before;
        uint64_t end;
        bool stands;
    } rows[] = {
        {101, 300, false}, // begun before the request, runs past 300
        {100, 300, true},  // the frame's first byte came after the request was written
        {101, 361, true},  // ends by then
    };
    for (const auto& row : rows) {
        StandingReadings r;
        r.clear(100);
        r.add({}, {100});
        r.feed(header.data(), header.size(), 100);
        ASSERT_FALSE(r.empty());
        r.frames_end_by(row.begun_before, row.end);
        EXPECT_EQ(!r.empty(), row.stands) << row.begun_before << " " << row.end;
    }
}
