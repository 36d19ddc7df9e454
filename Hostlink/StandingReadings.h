// The other readings of the stream that stood when a hunt ended, followed
// frame by frame while the parser reads in step.
//
// A hunt after damage ends on the frames it took, but a reading it passed
// over, or one that starts inside a frame it took and runs past it, may be
// the true one: when DATA is made of whole frames, the hunt may have landed
// inside such DATA, and the reading in step then goes on through the frames
// of that DATA. Bytes alone do not tell the two apart; what does is that one
// of them fails. Each reading here is followed by the rule of the reading in
// step (a frame start where its last frame ends, after one 0xFF at most) and
// dropped when the bytes refute it or when a frame of it ends where a frame
// read in step ends (from there on both read the same frames). While any
// stands, a frame read in step is in doubt: it answers no request.
//
// Every byte of the stream is fed once, in order: those read in step, and
// those a hunt reads first, as it lets go of them. So a reading may be ahead
// of the reading in step (through the bytes a hunt hands back); it meets it
// at a later frame end all the same.
//
// Readings that reach the same offset are one. A reading's next frame starts
// less than SPAN bytes after the bytes fed, so the readings are kept in a
// ring of lists by that offset: following one costs the same whatever their
// number.
#ifndef HOSTLINK_STANDINGREADINGS_H
#define HOSTLINK_STANDINGREADINGS_H

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

class StandingReadings {
public:
    // Drops every reading; the next byte fed is at `fed`.
    void clear(uint64_t fed);
    // Readings whose next frame starts at each of `boundaries` (or after one
    // 0xFF there), none before the next byte fed, and readings whose current
    // frame starts at each of `frame_starts`, among the last bytes fed: those
    // stand only when their header is one the card sends as a matter of
    // course. Each boundary comes with the start of the frame that ends there.
    void add(const std::vector<std::pair<uint64_t, uint64_t>>& boundaries, const std::vector<uint64_t>& frame_starts);
    // The bytes [at, at + length), in stream order; those fed already are
    // passed over.
    void feed(const uint8_t* data, size_t length, uint64_t at);
    uint64_t fed() const { return m_fed; }
    // The link dropped the bytes before `from`: the frame they cut ends
    // somewhere before `to`, and the card's next frame starts there, at an
    // offset nothing read shows. Every frame start in [from, to) whose header
    // is one the card sends as a matter of course begins a reading, as its
    // bytes are fed.
    void begin_anywhere(uint64_t from, uint64_t to)
    {
        m_anywhere_from = from;
        m_anywhere_to = to;
    }
    // A frame read in step spans [start, end) (all its bytes fed): a reading
    // that read the same frame reads no other frame there, and is the
    // reading in step from here on.
    void frame_read(uint64_t start, uint64_t end);
    // A frame read in step ends at `end` (all its bytes fed).
    void frame_ends(uint64_t end);
    // Every frame the card began before `begun_before` had ended by `end`:
    // a reading whose frame began before and runs past it is dropped.
    void frames_end_by(uint64_t begun_before, uint64_t end);
    // A request written at `written_after` got no reply while the stream grew
    // to `end`: the card answers every request within its time-out with a
    // reply whose status word is of its table, so a reading followed all
    // through [written_after, end) that read no such reply there is dropped
    // once its bytes up to `end` are fed.
    void reply_due(uint64_t written_after, uint64_t end);
    bool empty() const { return m_count == 0; }

    // How far the frames the readings are in may run (kept since the last
    // clear: a bound, not the furthest now).
    uint64_t reach() const { return m_reach; }

private:
    // A reading whose next frame starts at `at` (after one 0xFF there when
    // `separator`), filed in the list of the offset `filed` whose byte it
    // needs next.
    // What a reading has been followed through: since where, and where the
    // last reply with a status word of the table began in it (0: none).
    struct Trail {
        uint64_t since;
        uint64_t reply_at;
    };
    struct Node {
        Trail trail;
        uint64_t at;
        uint64_t begun; // at or after the start of the frame that ends at `at`
        uint64_t filed; // UINT64_MAX: a free node
        bool separator;
        bool usual_only; // a frame start whose header must be usual to stand
        int32_t link;    // the next in its list
    };
    static const size_t SPAN = 1u << 17;

    void file(uint64_t at, uint64_t begun, bool separator, uint64_t filed, Trail trail, bool usual_only = false);
    bool ends_late(const Node& node, uint64_t begun_before, uint64_t end) const
    {
        return node.separator && node.begun < begun_before && node.at > end;
    }
    void follow(uint64_t at, bool separator, Trail trail, bool usual_only = false);
    void apply_replies_due();
    void follow_fed(uint64_t from, uint64_t to);
    void begin_readings(uint64_t from, uint64_t to);
    void follow_list(uint64_t offset);
    // Unlinks the readings of one list for which `drop` is true.
    template <typename Drop>
    void drop_from_list(uint64_t list, Drop drop);
    bool byte_at(uint64_t offset, uint8_t& byte) const;
    uint64_t fed_end() const { return m_data ? m_data_at + m_data_size : m_fed; }

    std::vector<std::pair<uint64_t, uint64_t>> m_replies_due; // (written after, end), in order
    std::vector<int32_t> m_heads; // by offset % SPAN; -1: none
    std::vector<Node> m_nodes;
    std::vector<int32_t> m_free;
    size_t m_count = 0;
    uint64_t m_reach = 0;
    uint64_t m_fed = 0; // offset of the next byte fed
    uint64_t m_anywhere_from = 0; // frame starts that begin readings
    uint64_t m_anywhere_to = 0;
    // The last bytes fed, for headers cut between two feeds.
    static const size_t KEEP = 8;
    uint8_t m_kept[KEEP] = {};
    size_t m_kept_size = 0;
    const uint8_t* m_data = nullptr; // the feed in progress
    uint64_t m_data_at = 0;
    size_t m_data_size = 0;
};

#endif
