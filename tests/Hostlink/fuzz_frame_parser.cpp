// Any bytes from a board, cut into reads anywhere: the parser never crashes,
// never reads outside its input, and where the reads are cut changes what it
// gives only as its rules say.
//
// The one place a cut may change the frames: a frame read in step that ends
// a read is given at its end, where the byte after it, had it come in the
// same read, might have refuted it. Everything else is the same wherever the
// reads are cut. So, for a stream cut into reads of a fixed size:
//  1. The same stream cut only at the ends of the frames given at the end of
//     their read gives exactly the same frames (offsets, kinds, status words,
//     sizes, whether a reply may answer), warnings and event loss.
//  2. Against the stream given whole (one read), each frame given at the end
//     of its read that the whole stream does not give is followed by a byte
//     that refutes a frame (neither a frame start nor 0xFF). Up to the first
//     of them, the same frames, warnings and event loss; there, the whole
//     stream loses its step. After it, the frames differ only as after any
//     lie that was given: the frames inside it, or running past its end, are
//     not given again, and the hunt may lose frames for up to 132 KiB after
//     it; the frames that start farther than that after every such frame are
//     the same (event loss differs with them). Without such a frame, the two
//     feeds give exactly the same.
//  3. In every feed, frames come in stream order and never overlap.
// The parsers live as long as the run and start each feed from reset().
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CFrameParser.h"
#include "IProtocol.h"

namespace {

// Where the hunt may still differ after a frame given at the end of a read
// that the stream given whole refutes (the parser's bound when DATA is made
// of frames).
const uint64_t kHuntReach = 132 * 1024;
const char kSequenceWarning[] = "WARNING: loss of event frames";
const char kStepWarning[] = "WARNING: loss of frame consistency";

struct Given {
    char kind = 0; // 'R' reply, 'E' event, 'W' warning
    uint64_t start = 0;
    uint64_t end = 0;
    unsigned code = 0; // SW of a reply, CP of an event
    size_t data = 0;
    bool may_answer = false;
    bool ends_read = false; // the frame ends where the read that gave it ends
    std::string warning;

    bool same_frame(const Given& o) const
    {
        return kind == o.kind && start == o.start && end == o.end && code == o.code && data == o.data;
    }
    bool operator==(const Given& o) const
    {
        return same_frame(o) && may_answer == o.may_answer && warning == o.warning;
    }
};

class RecordingSink : public IFrameSink {
public:
    explicit RecordingSink(const CFrameParser& p)
        : parser(p)
    {
    }
    void on_reply(const ReplyFramePtr& f) override
    {
        Given g = frame('R', f->SW, f->DATA.size());
        g.may_answer = parser.frame_may_answer();
        given.push_back(g);
    }
    void on_event(const EventFramePtr& f) override { given.push_back(frame('E', f->CP, f->DATA.size())); }
    void on_warning(const std::string& line) override
    {
        Given g;
        g.kind = 'W';
        g.warning = line;
        given.push_back(g);
    }
    bool discarding() override { return false; }

    Given frame(char kind, unsigned code, size_t data) const
    {
        Given g;
        g.kind = kind;
        g.start = parser.get_frame_start();
        g.end = parser.get_frame_end();
        g.code = code;
        g.data = data;
        g.ends_read = g.end == read_end;
        return g;
    }

    const CFrameParser& parser;
    uint64_t read_end = 0;
    std::vector<Given> given;
};

struct Feed {
    std::vector<Given> given;
    uint32_t event_loss = 0;
};

// The stream fed in reads that end at each of `cuts` (ascending, inside the
// stream) and at its end. Each read is an exact-size copy, so an overread is
// caught.
Feed feed(CFrameParser& parser, const uint8_t* data, size_t size, const std::vector<uint64_t>& cuts)
{
    parser.reset();
    RecordingSink sink(parser);
    uint64_t at = 0;
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const uint64_t end = i < cuts.size() ? cuts[i] : size;
        std::vector<uint8_t> chunk(data + at, data + end);
        sink.read_end = end;
        parser.feed(chunk.data(), chunk.size(), sink);
        at = end;
    }
    return {sink.given, parser.get_total_event_loss()};
}

void check_order(const Feed& f)
{
    uint64_t end = 0;
    for (const Given& g : f.given) {
        if (g.kind == 'W')
            continue;
        if (g.start < end || g.end <= g.start)
            abort();
        end = g.end;
    }
}

// The frames of a feed, without its warnings: in stream order, never
// overlapping (check_order), so ordered by start.
std::vector<Given> frames_of(const Feed& f)
{
    std::vector<Given> frames;
    for (const Given& g : f.given)
        if (g.kind != 'W')
            frames.push_back(g);
    return frames;
}

bool gives_frame(const std::vector<Given>& frames, const Given& frame)
{
    const auto at = std::lower_bound(frames.begin(), frames.end(), frame.start,
                                     [](const Given& g, uint64_t start) { return g.start < start; });
    return at != frames.end() && at->same_frame(frame);
}

// The frames that start outside every window [lie start, lie end + reach).
// The lies come in stream order, so their windows are ordered by both ends.
std::vector<Given> frames_outside(const std::vector<Given>& frames, const std::vector<Given>& lies)
{
    std::vector<Given> out;
    size_t next = 0;
    for (const Given& g : frames) {
        while (next < lies.size() && lies[next].end + kHuntReach <= g.start)
            ++next;
        if (next == lies.size() || g.start < lies[next].start)
            out.push_back(g);
    }
    return out;
}

// The byte after a frame read in step that lets it stand: a frame start, or
// the one 0xFF allowed between frames.
bool lets_frame_stand(uint8_t b)
{
    return b == IProtocol::CLA_REPLY || b == IProtocol::CLA_REPLY_CRC || b == IProtocol::CLA_EVENT ||
           b == IProtocol::CLA_EVENT_CRC || b == 0xFF;
}

void check_against_whole(const Feed& whole, const Feed& cut, const uint8_t* data, size_t size)
{
    // The frames given at the end of their read that the whole stream does
    // not give: only the byte after one can have refuted it there.
    const std::vector<Given> whole_frames = frames_of(whole);
    std::vector<Given> lies;
    size_t first_lie = cut.given.size();
    for (size_t i = 0; i < cut.given.size(); ++i) {
        const Given& g = cut.given[i];
        if (g.kind != 'W' && g.ends_read && g.end < size && !gives_frame(whole_frames, g)) {
            if (lets_frame_stand(data[g.end]))
                abort();
            // An event's sequence warning comes just before it.
            const bool warned = g.kind == 'E' && i > 0 && cut.given[i - 1].warning.rfind(kSequenceWarning, 0) == 0;
            first_lie = std::min(first_lie, warned ? i - 1 : i);
            lies.push_back(g);
        }
    }
    if (lies.empty()) {
        if (!(whole.given == cut.given) || whole.event_loss != cut.event_loss)
            abort();
        return;
    }
    // Up to the first, the same; there the whole stream refutes it, which is
    // a loss of step.
    if (whole.given.size() <= first_lie || !std::equal(cut.given.begin(), cut.given.begin() + first_lie, whole.given.begin()) ||
        whole.given[first_lie].warning != kStepWarning)
        abort();
    const std::vector<Given> a = frames_outside(whole_frames, lies);
    const std::vector<Given> b = frames_outside(frames_of(cut), lies);
    if (a.size() != b.size() || !std::equal(a.begin(), a.end(), b.begin(), [](const Given& x, const Given& y) { return x.same_frame(y); }))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the size of the reads.
    const size_t step = 1 + data[0] % 17;
    ++data;
    --size;

    std::vector<uint64_t> cuts;
    for (uint64_t at = step; at < size; at += step)
        cuts.push_back(at);
    // reset() is what the card link's frame thread does when it starts
    // again; a fresh parser for each feed would spend most of the run
    // mapping the hunt's tables afresh.
    static CFrameParser parsers[3];
    const Feed cut = feed(parsers[0], data, size, cuts);

    std::vector<uint64_t> frame_ends;
    for (const Given& g : cut.given)
        if (g.kind != 'W' && g.ends_read && g.end < size)
            frame_ends.push_back(g.end);
    const Feed at_frame_ends = feed(parsers[1], data, size, frame_ends);
    const Feed whole = feed(parsers[2], data, size, {});

    check_order(cut);
    check_order(at_frame_ends);
    check_order(whole);
    if (!(cut.given == at_frame_ends.given) || cut.event_loss != at_frame_ends.event_loss)
        abort();
    check_against_whole(whole, at_frame_ends, data, size);
    return 0;
}
