// Feeds a byte stream to the frame parser as a link would: in records, each
// read cut at random as well, with a clock the test sets (stalls of seconds
// cost no time) and the frame thread's idle calls while the link is silent
// and after its last byte.
#ifndef TESTS_HOSTLINK_FRAMEFEEDER_H
#define TESTS_HOSTLINK_FRAMEFEEDER_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "CFrameParser.h"
#include "CardStreams.h"

namespace cardstreams {

// Keeps every frame as the card sent it, and counts the lost-step warnings.
class Collector : public IFrameSink {
public:
    void on_reply(const ReplyFramePtr& f) override { frames.push_back(wire(*f)); }
    void on_event(const EventFramePtr& f) override { frames.push_back(wire(*f)); }
    void on_warning(const std::string& line) override
    {
        if (line.find("frame consistency") != std::string::npos)
            ++losses;
    }
    bool discarding() override { return false; }

    std::vector<Bytes> frames;
    size_t losses = 0;
};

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
