// Looks for frames after the stream in step was refuted (damage: bytes that
// start no frame, a false frame start, a length that lies).
//
// What it assumes: a card's frames follow one another (one 0xFF may stand
// between two); a header whose status word is in the card's table (an
// event's 0xA000 or 0x8001) seldom appears by chance, nor does a CRC that
// matches; a frame start after a frame's claimed end is evidence that the
// frame is real, and two such links are strong evidence even when the status
// words are unusual or the CRCs are computed another way. Every offset that
// holds a frame start is judged on its own, as soon as the bytes it needs
// have come, and only once:
//  - a frame whose CRC matches is confirmed;
//  - a usual frame (status word from the table, no CRC or one that matches)
//    is confirmed by a frame start after it (the next link);
//  - a frame in doubt (a status word outside the table, or a CRC that does
//    not match) needs a second link: the header after it passes, or the frame
//    after it is followed by a frame start too;
//  - a silence of the link after a frame, or a record made of it alone,
//    confirms it; a byte where the next link should start refutes it.
// The frame at the first offset still in question (the open frame) stands
// until bytes refute it: a usual event is taken once whole unless a frame
// inside it waits for the same verdict; a reply, or a frame in doubt, only
// once confirmed (a reply may answer a request).
// Frames inside it wait (each is judged meanwhile): it spans at most 65,544
// bytes, a frame in doubt with its links at most three frames. The frames
// confirmed inside it outweigh it when the link confirms one of them (a
// silence, a record of its own), when it is in doubt, and when only what
// follows it confirmed it and an inner frame ends where it ends; a frame
// whose DATA begins with a confirmed frame stands (a frame of frames), and
// so does an event against a frame read from its CP on. A silence refutes
// an open frame in doubt whose next link is incomplete.
// How it ends: after CHECKED_FRAMES frames in a row were taken, and once it
// has passed the point the refuted reading had reached, the stream is in
// step again. Where the assumptions break: DATA made of frames holds readings
// as good as the true one (the hunt may take them, the last one cut at the
// end of that DATA reads as a lie), and a lie whose claimed end falls on a
// frame start is a frame by every check.
// Whether a frame taken may answer a request is not the hunt's to say: every
// byte the hunt passes over as stray is damage, and no reply within a
// frame's length of damage answers (CFrameParser). The readings it
// leaves standing (passed over; or, with a status word of the table, inside
// a frame taken and running past it, or inside the frames given once one of
// those runs into a frame taken) are kept by where their next frame starts,
// for the reading in step that follows the hunt (StandingReadings).
// Each byte costs a bounded amount of work: a CRC check reads two registers
// kept per byte (CrcRanges), no offset is judged twice, and the frames
// waiting for what follows them are kept by their end, never scanned.
#ifndef HOSTLINK_FRAMEHUNT_H
#define HOSTLINK_FRAMEHUNT_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "CrcRanges.h"
#include "FrameFormat.h"

class FrameHunt {
public:
    // Frames taken in a row before the stream is in step again.
    static const unsigned CHECKED_FRAMES = 2;

    class Output {
    public:
        virtual ~Output() = default;
        // False when the frame is not given (its bytes were, as another's).
        virtual bool hunt_frame(FrameFormat::RawFrame& frame) = 0;
        // A run of stray bytes begins.
        virtual void hunt_lost() = 0;
        // The byte at `offset` lies in no frame: damage.
        virtual void hunt_stray(uint64_t offset) = 0;
        // The hunt lets go of bytes it no longer needs: [at, at + length).
        virtual void hunt_letting_go(const uint8_t* bytes, size_t length, uint64_t at) = 0;
    };

    // Starts at stream offset `at`. Bytes before `delivered_until` were given
    // as part of a frame already (they are not counted as stray), and the
    // refuted reading had read up to `caught_up`. `lost`: a warning was given.
    void begin(uint64_t at, uint64_t delivered_until, uint64_t caught_up, bool lost);
    void push(uint8_t byte, Output& out);
    // A record of the link ends after the last byte pushed.
    void record_end(Output& out);
    // The link has been silent since the last byte pushed.
    void quiet(Output& out);

    bool in_step() const { return m_passed >= CHECKED_FRAMES && m_base >= m_caught_up; }
    // A reading that starts inside a frame given in step before the refuted
    // one (its frame at `begun`) and runs into the hunt's bytes, up to
    // `boundary`: it weighs as the readings inside the refuted frame do
    // (`usual`: a header the card sends as a matter of course).
    void carry_inside_given(uint64_t boundary, uint64_t begun, bool usual) { inside_given({boundary, begun}, usual); }
    // A reading left standing: where its next frame starts, and where the
    // frame that ends there began.
    typedef std::pair<uint64_t, uint64_t> Reading;
    // Once in step, before hand_back: the readings the hunt leaves standing
    // across the first byte not taken (a reading it passed over, or one
    // inside a frame it took, that runs past that byte), the starts of those
    // whose header is not read yet, and the bytes just before the first byte
    // not taken.
    void standing(std::vector<Reading>& readings, std::vector<uint64_t>& frame_starts) const;
    // The bytes held from `from` (not before the first held) up to the first
    // offset still in question.
    void bytes_before_base(uint64_t from, const uint8_t*& bytes, size_t& length, uint64_t& at) const;
    // Once in step: the bytes not yet taken, their offset and the record ends
    // among them, and whether the first may be a separator.
    void hand_back(std::vector<uint8_t>& bytes, uint64_t& at, std::vector<uint64_t>& record_ends,
                   bool& separator_allowed);

    uint64_t get_stray_bytes() const { return m_stray_bytes; }

private:
    // FOLLOW: whole, waiting for the byte after it; FOLLOW_HEADER: in doubt,
    // the frame after it started, waiting for its header; SECOND: in doubt,
    // waiting for the byte after the frame after it.
    enum State : uint8_t { NONE, HEADER, BODY, FOLLOW, FOLLOW_HEADER, SECOND, CONFIRMED, REFUTED };
    enum Flags : uint8_t {
        DOUBTFUL = 1, // a status word outside the table, or a CRC that does not match
        SKIPPED = 2,  // the one 0xFF allowed before the current link was passed
        BY_CRC = 4,   // confirmed by its own CRC
        OUTWEIGHED = 8, // refuted by weighing, not by bytes: still a reading
        PENDING = 16,   // left standing before its header was read
    };
    struct Candidate {
        State state = NONE;
        uint8_t flags = 0;
        uint8_t ends_confirmed = 0; // confirmed frames whose last byte is this one
        uint32_t size = 0;     // header, DATA and CRC
        uint64_t follower = 0; // offset of the byte that must link it to the next frame
    };
    static bool awaits_byte(State s) { return s == FOLLOW || s == SECOND; }
    static bool linking(State s) { return s == FOLLOW_HEADER || s == SECOND; }
    static bool undecided(State s) { return s == FOLLOW || linking(s); }
    // Judgements waiting for bytes, by the offset they need: a ring of lists
    // (no judgement needs more than DUE_SPAN bytes beyond those received).
    static const size_t DUE_SPAN = 1u << 17;
    struct Due {
        uint64_t candidate;
        int32_t next;
    };

    uint64_t end() const { return m_first + m_bytes.size(); }
    size_t index(uint64_t offset) const { return static_cast<size_t>(offset - m_first); }
    Candidate& at(uint64_t offset) { return m_candidates[index(offset)]; }
    const uint8_t* bytes(uint64_t offset) const { return m_bytes.data() + index(offset); }

    void schedule(uint64_t needs, uint64_t candidate);
    void clear_due();
    void forget_bytes();
    void judge_due()
    {
        if (!m_due_heads.empty() && (m_due_heads[end() % DUE_SPAN] >> 32) == m_generation)
            judge_due_list();
    }
    void judge_due_list();
    void judge(uint64_t candidate);
    void judge_body(uint64_t candidate);
    void await_follower(uint64_t candidate);
    void judge_follower(uint64_t candidate);
    void confirm(uint64_t candidate, bool by_crc);
    void confirm_waiting(bool silence);
    bool is_record(uint64_t from, uint64_t to) const;
    void decide(Output& out);
    void take_confirmed_open(Output& out);
    bool inner_outweighs(bool open_confirmed);
    bool confirmed_at(uint64_t offset);
    bool held(uint64_t open);
    void drop_decided();
    bool alive(uint64_t offset) const;
    uint64_t reading_end(uint64_t offset) const;
    void pass_over(uint64_t offset);
    void stands(uint64_t offset);
    void resolve_pending(uint64_t offset);
    void prune_standing();
    void inside_given(const Reading& reading, bool usual);
    void inside_given_stand();
    void take(uint64_t candidate, Output& out);
    void stray(uint64_t offset, Output& out);
    void trim(Output& out)
    {
        const uint64_t dead = m_base - m_first;
        if (dead >= TRIM_AT && 2 * dead >= m_bytes.size())
            trim_front(out);
    }
    void trim_front(Output& out);
    static const size_t TRIM_AT = 4096;
    // Bytes kept before the first offset still in question: a header left
    // standing there is read when its bytes come.
    static const size_t KEEP_BEFORE = FrameFormat::MAX_HEADER + 1;

    uint64_t m_first = 0; // stream offset of m_bytes[0]
    std::vector<uint8_t> m_bytes;
    std::vector<Candidate> m_candidates;
    CrcRanges m_crcs;
    std::vector<uint64_t> m_record_ends;

    std::vector<uint64_t> m_due_heads; // (generation << 32) | first node, by offset
    std::vector<Due> m_due_nodes;
    std::vector<int32_t> m_due_free;
    uint32_t m_generation = 1;
    typedef std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<uint64_t>> Offsets;
    Offsets m_confirmed;
    Offsets m_strong; // confirmed by the link: a silence, or a record of its own
    std::vector<uint64_t> m_waiting; // FOLLOW or SECOND: the byte they wait for is the next one
    std::vector<uint64_t> m_judging; // the same, while that byte is judged
    std::vector<uint64_t> m_kept;    // the same, while a record's end is judged
    // Frames whole but not yet decided (FOLLOW, FOLLOW_HEADER or SECOND), by
    // their end: the first still undecided one tells whether a frame inside
    // the open one waits. Entries decided since are dropped when they come
    // first.
    typedef std::pair<uint64_t, uint64_t> EndAndStart;
    std::priority_queue<EndAndStart, std::vector<EndAndStart>, std::greater<EndAndStart>> m_undecided;
    // How far the readings inside the frames given before the hunt may run:
    // they stand once one of them runs into a frame taken.
    uint64_t m_reach_inside_given = 0;
    // Where the next frame of each reading left standing starts; those at or
    // before the first offset still in question are dropped now and then
    // (their next frames are offsets the hunt judges itself).
    std::vector<Reading> m_standing;
    size_t m_standing_kept = 0;
    // Usual readings inside the frames given, until one runs into a frame
    // taken: then they stand.
    bool m_given_false = false;
    std::vector<Reading> m_inside_given;

    uint64_t m_base = 0; // first offset neither taken nor stray
    uint64_t m_separator = UINT64_MAX; // one 0xFF here follows a frame taken
    uint64_t m_delivered_until = 0;
    uint64_t m_caught_up = 0;
    unsigned m_passed = 0;
    bool m_lost = false;
    uint64_t m_stray_bytes = 0;
};

#endif
