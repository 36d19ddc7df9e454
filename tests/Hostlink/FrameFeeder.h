// Feeds a byte stream to the frame parser as a link would: in records, each
// read cut at random as well, with a clock the test sets (stalls of seconds
// cost no time) and the frame thread's idle calls while the link is silent
// and after its last byte.
#ifndef TESTS_HOSTLINK_FRAMEFEEDER_H
#define TESTS_HOSTLINK_FRAMEFEEDER_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "CFrameParser.h"
#include "CardStreams.h"

namespace cardstreams {

// Keeps every frame as the card sent it, and counts the lost-step warnings.
// Given a parser, it also keeps where each frame lay in the stream and
// whether a reply could have answered a request.
class Collector : public IFrameSink {
public:
    struct Given {
        uint64_t start;
        uint64_t end;
        bool reply;
        bool may_answer;
        bool in_doubt;
    };

    Collector() = default;
    explicit Collector(const CFrameParser& p)
        : parser(&p)
    {
    }

    void on_reply(const ReplyFramePtr& f) override
    {
        frames.push_back(wire(*f));
        if (parser)
            given.push_back({parser->get_frame_start(), parser->get_frame_end(), true, parser->frame_may_answer(),
                             parser->frame_in_doubt()});
    }
    void on_event(const EventFramePtr& f) override
    {
        frames.push_back(wire(*f));
        if (parser)
            given.push_back({parser->get_frame_start(), parser->get_frame_end(), false, false, false});
    }
    void on_warning(const std::string& line) override
    {
        if (line.find("frame consistency") != std::string::npos)
            ++losses;
    }
    bool discarding() override { return false; }

    std::vector<Bytes> frames;
    std::vector<Given> given;
    size_t losses = 0;
    const CFrameParser* parser = nullptr;
};

// What a parser gave, against what was sent. Frames come each past the last
// byte of those before: none twice, none overlapping a frame given. A reply
// that may answer a request is a frame sent, where it was sent, or one read
// in step as its header says from the damage [damage_from, damage_to) on: a
// frame cut short or a length that lies, and the frames read from where it
// claimed to end (a lie whose end falls on a frame start inside a frame
// starts a chain of them). Returns the replies given that answer nothing.
inline size_t expect_sound(const Stream& s, const Collector& c, size_t damage_from = SIZE_MAX,
                           size_t damage_to = SIZE_MAX)
{
    uint64_t given_end = 0;
    size_t again = 0;
    size_t false_answers = 0;
    size_t silent = 0;
    uint64_t chain_end = UINT64_MAX;
    for (size_t k = 0; k < c.given.size(); ++k) {
        const Collector::Given& g = c.given[k];
        if (g.start < given_end)
            ++again;
        given_end = std::max(given_end, g.end);
        const auto at = std::lower_bound(s.starts.begin(), s.starts.end(), g.start);
        const bool sent =
            at != s.starts.end() && *at == g.start && s.frames[size_t(at - s.starts.begin())] == c.frames[k];
        const bool chained = !sent && chain_end != UINT64_MAX &&
                             (g.start == chain_end || (g.start == chain_end + 1 && s.bytes[chain_end] == 0xFF));
        chain_end = (g.start >= damage_from && g.start < damage_to) || chained ? g.end : UINT64_MAX;
        if (!g.reply)
            continue;
        if (!g.may_answer) {
            ++silent;
            continue;
        }
        if (chain_end == g.end)
            continue;
        if (!sent)
            ++false_answers;
    }
    EXPECT_EQ(again, 0u) << "frames given again or overlapping frames given";
    EXPECT_EQ(false_answers, 0u) << "replies that may answer a request but were not sent";
    return silent;
}

// The bytes from `offset` on arrive at `time` (milliseconds).
struct Arrival {
    size_t offset;
    uint64_t time;
};

// Feeds the bytes in records ending at `ends`, each read cut at random as
// well, bytes arriving at the times given. Where an arrival comes later than
// the one before, the link was silent in between: the frame thread calls
// idle every 30 ms of it (here every 100 ms, and at its end).
inline void feed(CFrameParser& parser, Collector& sink, const Bytes& bytes, const std::vector<size_t>& ends,
                 std::mt19937& rng, const std::vector<Arrival>& arrivals = {})
{
    std::vector<size_t> stops(ends);
    for (size_t at = 1 + rng() % 4096; at < bytes.size(); at += 1 + rng() % 4096)
        stops.push_back(at);
    for (const Arrival& a : arrivals)
        stops.push_back(a.offset);
    std::sort(stops.begin(), stops.end());
    stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
    size_t from = 0;
    size_t record = 0;
    size_t arrival = 0;
    uint64_t now = 0;
    for (size_t stop : stops) {
        if (stop == 0)
            continue;
        while (arrival < arrivals.size() && arrivals[arrival].offset <= from) {
            const uint64_t next = arrivals[arrival++].time;
            for (uint64_t t = now + 100; t < next; t += 100) {
                parser.set_time(t);
                parser.idle(sink);
            }
            now = std::max(now, next);
            parser.set_time(now);
        }
        parser.feed(bytes.data() + from, stop - from, sink);
        while (record < ends.size() && ends[record] < stop)
            ++record;
        if (record < ends.size() && ends[record] == stop)
            parser.end_record(sink);
        from = stop;
    }
    // The link falls silent after the last byte.
    parser.set_time(now + CFrameParser::QUIET_MS);
    parser.idle(sink);
}

} // namespace cardstreams

#endif
