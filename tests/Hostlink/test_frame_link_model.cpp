// A card link as it runs, modelled at the parser: the card sends events
// back to back at 1 Mbit/s (125 bytes a millisecond) and answers each
// request with its reply once the frame it is sending ends; the client
// writes a request 10 ms after the last one ended and takes the first reply
// that may answer after the request's place in the stream, as CHostlink
// does, or gives up after its time-out of one second. It tells the parser,
// before the next read, of a request left unanswered (reply_overdue) and of
// one answered by a reply in doubt (reply_in_doubt). The frame thread reads
// what came every few milliseconds. One byte 0x13 lands inside an event's
// DATA, or the link drops a few bytes of an event (the parser is told
// where the bytes after them lie). Against the truth of what was sent: what
// the damage costs in requests and in link time, and the farthest frame
// after it that is lost.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "CFrameParser.h"
#include "CardStreams.h"
#include "FrameFeeder.h"

using cardstreams::Bytes;

namespace {

const uint64_t kBytesPerMs = 125;
const uint64_t kTimeoutMs = 1000;
const uint64_t kPauseMs = 10;
#ifdef QUENDRIX_SLOW_BUILD
const uint32_t kSeeds = 3;
#else
const uint32_t kSeeds = 10;
#endif

enum class EventData { Bytes80, TinyReplies };
enum class Damage { StrayByte, BytesDropped };

struct Frame {
    uint64_t start;
    Bytes bytes;
    long request; // the request it answers; -1 for an event
};

// The card: events of `data`, their DATA length drawn from [lo, hi], and the
// reply owed, sent once the frame in progress ends.
class Card {
public:
    Card(uint32_t seed, EventData data, size_t lo, size_t hi, Damage damage)
        : m_rng(seed)
        , m_data(data)
        , m_lo(lo)
        , m_hi(hi)
        , m_kind(damage)
    {
    }

    void owe(long request) { m_owed = request; }
    // Damage the next event: one 0x13 inside its DATA, or 1 to 40 of its
    // bytes from any of them on that the link drops.
    void damage_next() { m_damage = true; }
    // Just after the damage: the stray byte, or the bytes dropped.
    uint64_t damaged_at() const { return m_damaged_at; }
    // The bytes [gap_from, damaged_at) never reach the parser.
    uint64_t gap_from() const { return m_gap_from; }

    // The next `n` bytes of the stream.
    void send(size_t n, Bytes& stream, std::vector<Frame>& frames)
    {
        while (n > 0) {
            if (m_at == m_current.size())
                next_frame(stream.size(), frames);
            const size_t k = std::min(n, m_current.size() - m_at);
            stream.insert(stream.end(), m_current.begin() + long(m_at), m_current.begin() + long(m_at + k));
            m_at += k;
            n -= k;
        }
    }

private:
    void next_frame(uint64_t at, std::vector<Frame>& frames)
    {
        m_at = 0;
        if (m_owed >= 0) {
            m_current = cardstreams::reply_bytes(0xA000, {uint8_t(m_owed), uint8_t(m_owed >> 8)}, false);
            frames.push_back({at, m_current, m_owed});
            m_owed = -1;
            return;
        }
        const size_t length = std::uniform_int_distribution<size_t>(m_lo, m_hi)(m_rng);
        Bytes data;
        if (m_data == EventData::Bytes80) {
            data.assign(length, 0x80);
        } else {
            while (data.size() < length) {
                const Bytes r = cardstreams::reply_bytes(0xA000, Bytes(m_rng() % 4, 0x80), false);
                data.insert(data.end(), r.begin(), r.end());
            }
            data.resize(length);
        }
        m_current = cardstreams::event_bytes(1, m_cp++, 0xA000, data, false);
        frames.push_back({at, m_current, -1});
        if (m_damage && m_kind == Damage::BytesDropped) {
            m_gap_from = at + m_rng() % m_current.size();
            m_damaged_at = m_gap_from + 1 + m_rng() % 40;
            m_damage = false;
        } else if (m_damage && length > 2) {
            const size_t where = 7 + 1 + m_rng() % (length - 1);
            m_current.insert(m_current.begin() + long(where), 0x13);
            m_damaged_at = at + where;
            m_damage = false;
        }
    }

    std::mt19937 m_rng;
    EventData m_data;
    size_t m_lo;
    size_t m_hi;
    Damage m_kind;
    uint64_t m_gap_from = UINT64_MAX;
    uint8_t m_cp = 0;
    long m_owed = -1;
    bool m_damage = false;
    uint64_t m_damaged_at = 0;
    Bytes m_current;
    size_t m_at = 0;
};

struct Cost {
    size_t failed = 0;        // requests after the damage that got no answer of their own
    size_t wrong = 0;         // answered by a reply that was not theirs
    uint64_t useless_ms = 0;  // from the damage to the first request answered of those answered since
    uint64_t farthest = 0;    // bytes after the damage of the farthest frame lost
};

// The bytes [from, stream end) as the link hands them over: those the card
// dropped never come, and the parser is told where the next ones lie.
void feed_link(CFrameParser& parser, cardstreams::Collector& sink, const Bytes& stream, size_t from,
               const Card& card)
{
    const uint64_t gap_from = card.gap_from();
    const uint64_t gap_to = card.damaged_at();
    const size_t to = stream.size();
    if (gap_from != UINT64_MAX && gap_to > from && gap_from < to) {
        if (gap_from > from)
            parser.feed(stream.data() + from, size_t(gap_from) - from, sink);
        from = std::min<size_t>(size_t(gap_to), to);
        if (gap_to <= to)
            parser.set_stream_offset(gap_to);
    }
    if (to > from)
        parser.feed(stream.data() + from, to - from, sink);
}

Cost run_link(uint32_t seed, EventData data, size_t lo, size_t hi, Damage kind)
{
    Card card(seed, data, lo, hi, kind);
    CFrameParser parser;
    cardstreams::Collector sink(parser);
    std::mt19937 rng(seed * 7 + 1);
    Bytes stream;
    std::vector<Frame> frames;
    const uint64_t damage_ms = 3000;
    const uint64_t end_ms = damage_ms + 12000;
    uint64_t now = 0;
    long request = -1;
    uint64_t written_at = 0;
    uint64_t written_ms = 0;
    uint64_t next_ms = 100;
    bool overdue = false;
    uint64_t overdue_from = 0;
    uint64_t overdue_to = 0;
    bool doubt = false;
    uint64_t doubt_at = 0;
    long next_request = 0;
    std::vector<std::pair<long, bool>> outcomes; // each request after the damage: answered by its own reply
    std::vector<uint64_t> answered_ms;
    Cost cost;
    bool damaged = false;
    while (now < end_ms) {
        if (!damaged && now >= damage_ms) {
            card.damage_next();
            damaged = true;
        }
        if (request < 0 && now >= next_ms) {
            request = next_request++;
            written_at = stream.size();
            written_ms = now;
            card.owe(request);
        }
        const uint64_t read_ms = 1 + rng() % 8;
        now += read_ms;
        const size_t given_before = sink.given.size();
        const size_t from = stream.size();
        card.send(read_ms * kBytesPerMs, stream, frames);
        if (doubt) {
            parser.reply_in_doubt(doubt_at, sink);
            doubt = false;
        }
        if (overdue) {
            parser.reply_overdue(overdue_from, overdue_to, sink);
            overdue = false;
        }
        parser.set_time(now);
        feed_link(parser, sink, stream, from, card);
        if (request < 0)
            continue;
        for (size_t g = given_before; g < sink.given.size(); ++g) {
            const cardstreams::Collector::Given& given = sink.given[g];
            if (!given.reply || !given.may_answer || given.start < written_at)
                continue;
            const Bytes own = cardstreams::reply_bytes(0xA000, {uint8_t(request), uint8_t(request >> 8)}, false);
            const Bytes& got = sink.frames[g];
            const bool right = got == own;
            if (damaged && card.damaged_at() != 0) {
                outcomes.push_back({request, right});
                answered_ms.push_back(now);
            }
            // A reply of SW 0xA000 other than its own would return 0 with other DATA.
            if (!right && got[1] == 0xA0 && got[2] == 0x00)
                ++cost.wrong;
            if (given.in_doubt) {
                doubt = true;
                doubt_at = given.start;
            }
            request = -1;
            next_ms = now + kPauseMs;
            break;
        }
        if (request >= 0 && now >= written_ms + kTimeoutMs) {
            if (damaged && card.damaged_at() != 0) {
                outcomes.push_back({request, false});
                answered_ms.push_back(now);
            }
            overdue = true;
            overdue_from = written_at;
            overdue_to = stream.size();
            request = -1;
            next_ms = now + kPauseMs;
        }
    }
    // The link is useful again from the first request of the last unbroken
    // run of requests answered by their own replies.
    size_t first_good = outcomes.size();
    while (first_good > 0 && outcomes[first_good - 1].second)
        --first_good;
    EXPECT_GT(outcomes.size() - first_good, 100u) << "seed " << seed;
    for (size_t k = 0; k < first_good; ++k)
        cost.failed += outcomes[k].second ? 0 : 1;
    const uint64_t damage_ms_at = card.damaged_at() / kBytesPerMs;
    if (first_good > 0)
        cost.useless_ms = answered_ms[first_good - 1] - std::min(answered_ms[first_good - 1], damage_ms_at);
    // Frames lost after the damage, by where they lay.
    std::vector<std::pair<uint64_t, Bytes>> given;
    for (size_t g = 0; g < sink.given.size(); ++g)
        given.push_back({sink.given[g].start, sink.frames[g]});
    std::sort(given.begin(), given.end());
    const uint64_t damage = card.damaged_at();
    for (const Frame& f : frames) {
        if (f.start < damage || f.start + f.bytes.size() > stream.size())
            continue;
        const uint64_t at = f.start;
        const auto hit = std::lower_bound(given.begin(), given.end(), std::make_pair(at, Bytes()));
        if (hit == given.end() || hit->first != at || hit->second != f.bytes)
            cost.farthest = std::max(cost.farthest, at - damage);
    }
    return cost;
}

} // namespace

struct LinkCase {
    const char* name;
    EventData data;
    size_t lo;
    size_t hi;
    Damage damage;
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

// One seed of one case a test, so that each runs well inside its bound under
// the sanitizers on a loaded machine; the bounds hold for every seed.
class FrameLinkModel : public ::testing::TestWithParam<std::tuple<LinkCase, uint32_t>> {
};

TEST_P(FrameLinkModel, DamageAmongReplyLikeEventsCostsAFewTimeOuts)
{
    const LinkCase& c = std::get<0>(GetParam());
    const uint32_t seed = std::get<1>(GetParam());
    const Cost cost = run_link(seed, c.data, c.lo, c.hi, c.damage);
    EXPECT_EQ(cost.wrong, 0u);
    // About three reply time-outs, and nothing lost past the bound.
    EXPECT_LE(cost.useless_ms, 5 * kTimeoutMs);
    EXPECT_LT(cost.farthest, 132u * 1024);
    printf("%s, seed %u: %zu failed requests, link useless %.1f s, farthest frame lost %llu bytes after the "
           "damage\n",
           c.name, seed, cost.failed, double(cost.useless_ms) / 1000, (unsigned long long)cost.farthest);
}

INSTANTIATE_TEST_SUITE_P(
    Events, FrameLinkModel,
    ::testing::Combine(
        ::testing::Values(LinkCase{"0x80 bytes, 0-300", EventData::Bytes80, 0, 300, Damage::StrayByte},
                          LinkCase{"0x80 bytes, 100-1000", EventData::Bytes80, 100, 1000, Damage::StrayByte},
                          LinkCase{"tiny replies, 0-300", EventData::TinyReplies, 0, 300, Damage::StrayByte},
                          LinkCase{"0x80 bytes, 0-300, bytes dropped", EventData::Bytes80, 0, 300,
                                   Damage::BytesDropped},
                          LinkCase{"tiny replies, 0-300, bytes dropped", EventData::TinyReplies, 0, 300,
                                   Damage::BytesDropped}),
        ::testing::Range(uint32_t(1), kSeeds + 1)));

// Seeds whose damage the link once never got over: the event read in step
// with the stray byte ends on its own last byte, which reads with the next
// event's header as a reply of the table's SW 0x4001 that lies; its claimed
// end falls in 0x80 bytes, read as replies of 32,901 bytes that answer
// nothing, so neither a reply in doubt nor a frame open across a time-out
// ever showed the chain. A request left unanswered while the reading in step
// read no reply of the table ends it.
TEST(FrameLinkModelSeeds, AChainOfLiesThatAnswersNothingEnds)
{
    const struct {
        LinkCase link;
        uint32_t seed;
    } cases[] = {
        {{"0x80 bytes, 0-300", EventData::Bytes80, 0, 300, Damage::StrayByte}, 44},
        {{"0x80 bytes, 100-1000", EventData::Bytes80, 100, 1000, Damage::StrayByte}, 220},
        {{"0x80 bytes, 100-1000", EventData::Bytes80, 100, 1000, Damage::StrayByte}, 225},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link.name) + ", seed " + std::to_string(c.seed));
        const Cost cost = run_link(c.seed, c.link.data, c.link.lo, c.link.hi, c.link.damage);
        EXPECT_EQ(cost.wrong, 0u);
        EXPECT_LE(cost.useless_ms, 6 * kTimeoutMs);
    }
}
