// Valid streams that rules for damage could mistake: DATA random, bus-like or
// made of whole frames; status words outside the card's table and events with
// SW 0; frames stalled for seconds at their start, in their header, DATA or
// CRC; a serial link's pace with frames of up to 64 KB. Whatever the time and
// wherever records and reads cut them, they give exactly the frames sent.
#include <gtest/gtest.h>

#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "CFrameParser.h"
#include "CardStreams.h"
#include "FrameFeeder.h"

using namespace cardstreams;

namespace {

#ifdef QUENDRIX_SLOW_BUILD
const size_t kFrames = 300;
const size_t kPacedFrames = 40;
#else
const size_t kFrames = 2000;
const size_t kPacedFrames = 200;
#endif

enum class StallAt { Start, Header, Data, Crc };

// A stall of 0.6 to 5 s at one place of the frame.
Arrival stall(const Stream& s, size_t k, StallAt where, uint64_t& now, Maker& maker)
{
    const Bytes& f = s.frames[k];
    const size_t header = (f[0] & 0x40) ? 7 : 5;
    const size_t crc = (f[0] & 1) ? 2 : 0;
    size_t at = s.starts[k];
    switch (where) {
    case StallAt::Start:
        break;
    case StallAt::Header:
        at += 1 + maker.pick(header - 1);
        break;
    case StallAt::Data:
        at += header + maker.pick(f.size() - header - crc + 1);
        break;
    case StallAt::Crc:
        at += f.size() - 1 - maker.pick(crc ? 2 : 1);
        break;
    }
    now += 600 + maker.pick(4401);
    return {at, now};
}

void expect_exactly(const Stream& stream, const CFrameParser& parser, const Collector& sink)
{
    // Every reply may answer its request.
    EXPECT_EQ(expect_sound(stream, sink), 0u);
    ASSERT_EQ(sink.frames.size(), stream.frames.size());
    EXPECT_TRUE(sink.frames == stream.frames);
    EXPECT_EQ(sink.losses, 0u);
    EXPECT_EQ(parser.get_stray_bytes(), 0u);
}

} // namespace

TEST(FrameValidStreams, UnusualWordsAndStallsAnywhereGiveExactlyTheFramesSent)
{
    uint32_t seed = 3000;
    for (Data data : kAllData) {
        for (Cut cut : kAllCuts) {
            SCOPED_TRACE(std::string(name(data)) + ", " + name(cut));
            Maker maker(++seed, data);
            Stream stream;
            const size_t count = cut == Cut::BytePerRecord ? kFrames / 4 : kFrames;
            for (size_t k = 0; k < count; ++k)
                maker.append_frame(stream, maker.pick(5) == 0 ? maker.unusual_frame() : maker.next_frame());
            // One frame in eight stalls, at each place in turn.
            std::vector<Arrival> arrivals = {{0, 0}};
            uint64_t now = 0;
            for (size_t k = 0; k < count; ++k) {
                if (maker.pick(8) == 0)
                    arrivals.push_back(stall(stream, k, static_cast<StallAt>(k % 4), now, maker));
            }
            CFrameParser parser;
            Collector sink(parser);
            feed(parser, sink, stream.bytes, record_ends(stream, cut, maker.rng()), maker.rng(), arrivals);
            expect_exactly(stream, parser, sink);
        }
    }
}

// A serial link at 115,200 baud brings 11.52 bytes a millisecond: a frame of
// 64 KB takes more than five seconds. Its DATA holds whole frames.
TEST(FrameValidStreams, ASerialLinksPaceWithFramesUpTo64KBGivesExactlyTheFramesSent)
{
    uint32_t seed = 4000;
    for (Cut cut : {Cut::FramePerRecord, Cut::Random, Cut::ManyFramesPerRecord}) {
        SCOPED_TRACE(name(cut));
        Maker maker(++seed, Data::Frames);
        Stream stream;
        for (size_t k = 0; k < kPacedFrames; ++k) {
            const bool big = maker.pick(10) == 0;
            maker.append_frame(stream, big ? maker.long_event(20000 + maker.pick(45536), maker.pick(2) == 0)
                                           : maker.next_frame());
        }
        // Bytes come in reads of up to 64, each at the time its last byte came.
        std::vector<Arrival> arrivals;
        for (size_t at = 0; at < stream.bytes.size(); at += 1 + maker.pick(64))
            arrivals.push_back({at, static_cast<uint64_t>(at / 11.52)});
        CFrameParser parser;
        Collector sink(parser);
        feed(parser, sink, stream.bytes, record_ends(stream, cut, maker.rng()), maker.rng(), arrivals);
        expect_exactly(stream, parser, sink);
    }
}
