#include "FrameHunt.h"

#include <algorithm>

using namespace FrameFormat;

void FrameHunt::begin(uint64_t at, uint64_t delivered_until, uint64_t caught_up, bool lost)
{
    m_first = at;
    forget_bytes();
    m_base = at;
    m_separator = UINT64_MAX;
    m_delivered_until = delivered_until;
    m_caught_up = caught_up;
    m_passed = 0;
    m_lost = lost;
    m_reach_inside_given = 0;
    m_standing.clear();
    m_standing_kept = 0;
    m_given_false = false;
    m_inside_given.clear();
}

// A reading inside the frames given before the hunt (the refuted one, or
// those read in step before it), up to its next frame start. Only one the
// card sends as a matter of course (its DATA read as a frame of frames)
// weighs: it stands, with the others like it, once one runs into a frame the
// hunt takes. Until then the byte that refuted the step may as well be a
// stray byte after true frames.
void FrameHunt::inside_given(const Reading& reading, bool usual)
{
    if (!usual)
        return;
    m_reach_inside_given = std::max(m_reach_inside_given, reading.first);
    if (m_given_false) {
        m_standing.push_back(reading);
        prune_standing();
    } else {
        m_inside_given.push_back(reading);
    }
}

void FrameHunt::inside_given_stand()
{
    m_given_false = true;
    m_standing.insert(m_standing.end(), m_inside_given.begin(), m_inside_given.end());
    m_inside_given.clear();
    prune_standing();
}

void FrameHunt::push(uint8_t byte, Output& out)
{
    const uint64_t offset = end();
    m_bytes.push_back(byte);
    m_crcs.push(byte);
    m_candidates.emplace_back();
    if (is_frame_start(byte)) {
        at(offset).state = HEADER;
        schedule(offset + header_size(byte), offset);
    }
    // The new byte is what follows the frames that waited for it.
    if (!m_waiting.empty()) {
        m_judging.swap(m_waiting);
        for (uint64_t candidate : m_judging) {
            if (candidate >= m_base && awaits_byte(at(candidate).state))
                judge_follower(candidate);
        }
        m_judging.clear();
    }
    judge_due();
    decide(out);
    drop_decided();
    trim(out);
}

// Undecided frames decided since, or left behind, go as they come first:
// each frame is pushed once and popped once.
void FrameHunt::drop_decided()
{
    while (!m_undecided.empty() &&
           (m_undecided.top().second < m_base || !undecided(at(m_undecided.top().second).state)))
        m_undecided.pop();
}

void FrameHunt::record_end(Output& out)
{
    if (m_record_ends.empty() || m_record_ends.back() != end())
        m_record_ends.push_back(end());
    confirm_waiting(false);
    decide(out);
}

void FrameHunt::quiet(Output& out)
{
    confirm_waiting(true);
    // An open frame in doubt whose next link is still incomplete: the link
    // went quiet where that frame would go on.
    if (m_base < end()) {
        Candidate& open = at(m_base);
        if ((open.flags & DOUBTFUL) && linking(open.state)) {
            open.state = REFUTED;
            open.flags |= OUTWEIGHED;
        }
    }
    decide(out);
}

// Frames whose next link has not come: a silence there, or a record made of
// the frame alone, is the link's own word that the frame ended there. A
// record's end alone says nothing (a link may cut a record after any byte).
void FrameHunt::confirm_waiting(bool silence)
{
    for (uint64_t candidate : m_waiting) {
        if (candidate < m_base)
            continue;
        const Candidate& c = at(candidate);
        if (!awaits_byte(c.state))
            continue;
        if (!silence && !(c.state == FOLLOW && is_record(candidate, c.follower))) {
            m_kept.push_back(candidate);
            continue;
        }
        confirm(candidate, false);
        m_strong.push(candidate);
    }
    m_waiting.swap(m_kept);
    m_kept.clear();
}

// The bytes [from, to) are one record: a record ended just before them, and
// none among them.
bool FrameHunt::is_record(uint64_t from, uint64_t to) const
{
    const auto next = std::lower_bound(m_record_ends.begin(), m_record_ends.end(), from);
    return next != m_record_ends.end() && *next == from && next + 1 != m_record_ends.end() && next[1] == to;
}

void FrameHunt::schedule(uint64_t needs, uint64_t candidate)
{
    if (needs <= end()) {
        judge(candidate);
        return;
    }
    if (m_due_heads.empty())
        m_due_heads.assign(DUE_SPAN, 0);
    uint64_t& head = m_due_heads[needs % DUE_SPAN];
    const int32_t first = (head >> 32) == m_generation ? static_cast<int32_t>(head & 0xFFFFFFFF) : -1;
    int32_t node;
    if (m_due_free.empty()) {
        node = static_cast<int32_t>(m_due_nodes.size());
        m_due_nodes.push_back({candidate, first});
    } else {
        node = m_due_free.back();
        m_due_free.pop_back();
        m_due_nodes[static_cast<size_t>(node)] = {candidate, first};
    }
    head = (static_cast<uint64_t>(m_generation) << 32) | static_cast<uint32_t>(node);
}

// Judges what waited for the bytes received up to now.
void FrameHunt::judge_due_list()
{
    uint64_t& head = m_due_heads[end() % DUE_SPAN];
    int32_t node = static_cast<int32_t>(head & 0xFFFFFFFF);
    head = 0;
    while (node >= 0) {
        const Due due = m_due_nodes[static_cast<size_t>(node)];
        m_due_free.push_back(node);
        node = due.next;
        if (due.candidate >= m_base)
            judge(due.candidate);
        else if (due.candidate >= m_first && (at(due.candidate).flags & PENDING))
            resolve_pending(due.candidate);
    }
}

// Generation 0 marks an empty list: lists of earlier hunts are left as they
// are and read as empty.
void FrameHunt::clear_due()
{
    m_due_nodes.clear();
    m_due_free.clear();
    if (++m_generation == 0)
        m_due_heads.clear();
    if (m_generation == 0)
        m_generation = 1;
}

void FrameHunt::judge(uint64_t candidate)
{
    Candidate& c = at(candidate);
    switch (c.state) {
    case HEADER:
        if (!header_is_usual(bytes(candidate)))
            c.flags |= DOUBTFUL;
        c.state = BODY;
        c.size = static_cast<uint32_t>(frame_size(bytes(candidate)));
        schedule(candidate + c.size, candidate);
        return;
    case BODY:
        judge_body(candidate);
        return;
    case FOLLOW_HEADER:
        // The frame after one in doubt: a header a card sends as a matter
        // of course confirms it; any other, what follows that frame.
        if (header_is_usual(bytes(c.follower))) {
            confirm(candidate, false);
            return;
        }
        c.follower += frame_size(bytes(c.follower));
        c.state = SECOND;
        c.flags &= static_cast<uint8_t>(~SKIPPED);
        await_follower(candidate);
        return;
    case SECOND:
        judge_follower(candidate);
        return;
    default:
        return;
    }
}

void FrameHunt::judge_body(uint64_t candidate)
{
    Candidate& c = at(candidate);
    if (has_crc(*bytes(candidate))) {
        const size_t from = index(candidate);
        const size_t crc_at = from + c.size - 2;
        if (m_crcs.crc(from, crc_at) == be16(m_bytes.data() + crc_at)) {
            confirm(candidate, true);
            return;
        }
        // The card may compute its CRC another way: the frame is in doubt.
        c.flags |= DOUBTFUL;
    }
    c.state = FOLLOW;
    c.follower = candidate + c.size;
    m_undecided.push({candidate + c.size, candidate});
    await_follower(candidate);
}

void FrameHunt::await_follower(uint64_t candidate)
{
    const uint64_t follower = at(candidate).follower;
    if (follower < end())
        judge_follower(candidate);
    else if (follower == end())
        m_waiting.push_back(candidate);
    else
        schedule(follower + 1, candidate);
}

// One 0xFF may stand between two frames; then a frame start must follow. A
// frame in doubt needs a second link: the frame that starts there must be
// whole and followed by a frame start too.
void FrameHunt::judge_follower(uint64_t candidate)
{
    Candidate& c = at(candidate);
    const uint8_t b = *bytes(c.follower);
    if (b == 0xFF && !(c.flags & SKIPPED)) {
        c.flags |= SKIPPED;
        ++c.follower;
        await_follower(candidate);
        return;
    }
    if (!is_frame_start(b)) {
        c.state = REFUTED;
        return;
    }
    if (c.state == FOLLOW && (c.flags & DOUBTFUL)) {
        c.state = FOLLOW_HEADER;
        schedule(c.follower + header_size(b), candidate);
        return;
    }
    confirm(candidate, false);
}

void FrameHunt::confirm(uint64_t candidate, bool by_crc)
{
    Candidate& c = at(candidate);
    c.state = CONFIRMED;
    if (by_crc)
        c.flags |= BY_CRC;
    Candidate& last = at(candidate + c.size - 1);
    if (last.ends_confirmed < UINT8_MAX)
        ++last.ends_confirmed;
    m_confirmed.push(candidate);
}

// Takes frames as far as the bytes allow. The open frame (the first offset
// still in question) stands until bytes refute it, and a frame inside it
// waits for that (both readings stand); only a frame the link itself
// confirms (a silence after it, a record of its own) refutes it before.
void FrameHunt::decide(Output& out)
{
    for (;;) {
        while (!m_confirmed.empty() && m_confirmed.top() < m_base)
            m_confirmed.pop();
        while (!m_strong.empty() && m_strong.top() <= m_base)
            m_strong.pop();
        if (m_base >= end())
            return;
        const Candidate& open = at(m_base);
        if (open.state == NONE || open.state == REFUTED) {
            stray(m_base++, out);
            continue;
        }
        if (m_base >= m_delivered_until)
            m_lost = false; // a frame starts here
        if (open.state == CONFIRMED) {
            take_confirmed_open(out);
            continue;
        }
        const bool whole = open.state == FOLLOW || open.state == FOLLOW_HEADER || open.state == SECOND;
        const uint64_t open_end = whole ? m_base + open.size : UINT64_MAX;
        if ((whole || open.state == BODY) && inner_outweighs(false)) {
            at(m_base).state = REFUTED;
            at(m_base).flags |= OUTWEIGHED;
            take(m_confirmed.top(), out);
            continue;
        }
        if (!m_strong.empty() && m_strong.top() < open_end) {
            // The link says a frame inside the open one ended: the open frame
            // was false, and the frames confirmed from its start on are taken.
            take(m_confirmed.top(), out);
            continue;
        }
        // An event is taken on its header; a reply waits to be confirmed, so
        // that it may answer a request.
        if (whole && !(open.flags & DOUBTFUL) && is_event(*bytes(m_base)) && !held(m_base)) {
            take(m_base, out);
            continue;
        }
        return;
    }
}

// A confirmed open frame is taken, unless only what follows it confirmed it
// and the frames confirmed inside it outweigh that one link.
void FrameHunt::take_confirmed_open(Output& out)
{
    if (!(at(m_base).flags & BY_CRC)) {
        m_confirmed.pop(); // the open frame itself
        const bool refuted = inner_outweighs(true);
        m_confirmed.push(m_base);
        if (refuted) {
            at(m_base).state = REFUTED;
            at(m_base).flags |= OUTWEIGHED;
            m_confirmed.pop();
            take(m_confirmed.top(), out);
            return;
        }
    }
    take(m_base, out);
}

// Whether the open frame (its header read) gives way to the first frame
// confirmed inside it (the top of m_confirmed). A frame whose DATA begins
// with a confirmed frame is read as a frame of frames (a card's own kind of
// DATA) and stands; so does an event against a frame read from its CP on (a
// CP of 0x40, 0x41, 0x80 or 0x81 reads as a CLA, and both readings end
// together). Otherwise a frame in doubt, confirmed or not, gives way to an
// inner frame confirmed by its CRC, or by a confirmed frame after it, or
// that ends where it ends (the same link, and a header no worse); a frame
// confirmed by what follows it gives way only when a frame inside it ends
// where it ends too (that link is theirs as much as its own) and the first
// one ends before.
bool FrameHunt::inner_outweighs(bool open_confirmed)
{
    const Candidate& open = at(m_base);
    const uint64_t open_end = m_base + open.size;
    if (m_confirmed.empty() || m_confirmed.top() >= open_end)
        return false;
    const uint8_t cla = *bytes(m_base);
    const uint64_t data = m_base + header_size(cla);
    const uint64_t first = m_confirmed.top();
    const uint64_t first_end = first + at(first).size;
    const bool same_end =
        first_end == open_end || (first_end + 1 == open_end && first_end < end() && *bytes(first_end) == 0xFF);
    if ((data < end() && at(data).state == CONFIRMED) || (is_event(cla) && first == m_base + 2 && same_end))
        return false;
    if (open.flags & DOUBTFUL)
        return first_end <= open_end && ((at(first).flags & BY_CRC) || same_end || confirmed_at(first_end));
    return open_confirmed && first_end < open_end && !same_end &&
           (at(open_end - 1).ends_confirmed >= 2 ||
            (*bytes(open_end - 1) == 0xFF && at(open_end - 2).ends_confirmed >= 1));
}

// A confirmed frame starts at `offset`, or after one 0xFF there.
bool FrameHunt::confirmed_at(uint64_t offset)
{
    if (offset >= end())
        return false;
    if (at(offset).state == CONFIRMED)
        return true;
    return *bytes(offset) == 0xFF && offset + 1 < end() && at(offset + 1).state == CONFIRMED;
}

// The open frame is whole, but a frame inside it that ends no later than it
// passed or waits for what follows: both readings stand until what follows
// the open frame decides. The undecided frames are kept by their end, so
// this reads the first one (other than the open frame itself) only.
bool FrameHunt::held(uint64_t open)
{
    const uint64_t open_end = open + at(open).size;
    if (!m_confirmed.empty() && m_confirmed.top() < open_end &&
        m_confirmed.top() + at(m_confirmed.top()).size <= open_end)
        return true;
    bool own = false;
    bool holds = false;
    while (!m_undecided.empty()) {
        const EndAndStart first = m_undecided.top();
        if (first.second < m_base || !undecided(at(first.second).state)) {
            m_undecided.pop();
            continue;
        }
        if (first.second == open) {
            m_undecided.pop();
            own = true;
            continue;
        }
        holds = first.first <= open_end;
        break;
    }
    if (own)
        m_undecided.push({open_end, open});
    return holds;
}

// A frame start the hunt has not refuted by bytes: a reading of its own
// (one that gave way to another by weighing still is one).
bool FrameHunt::alive(uint64_t offset) const
{
    const Candidate& c = m_candidates[index(offset)];
    return c.state != NONE && (c.state != REFUTED || (c.flags & OUTWEIGHED));
}

// Where the reading at `offset` ends; the longest a frame may be while its
// header is not whole.
uint64_t FrameHunt::reading_end(uint64_t offset) const
{
    const Candidate& c = m_candidates[index(offset)];
    if (c.state == HEADER)
        return offset + MAX_HEADER + 0xFFFF + 2;
    return offset + c.size;
}

// The hunt leaves the reading at `offset` behind as a stray byte: how far it
// may run is remembered.
void FrameHunt::pass_over(uint64_t offset)
{
    if (!alive(offset))
        return;
    if (offset < m_delivered_until) {
        inside_given({reading_end(offset), offset}, !(at(offset).flags & DOUBTFUL));
        return;
    }
    stands(offset);
}

// The reading at `offset` is left standing: where its next frame starts is
// kept for the reading in step that follows the hunt. Its header may not be
// whole yet (a frame start among the last bytes of a frame taken): it is
// kept once read.
void FrameHunt::stands(uint64_t offset)
{
    Candidate& c = at(offset);
    if (c.state == HEADER) {
        c.flags |= PENDING;
        return;
    }
    m_standing.push_back({offset + c.size, offset});
    prune_standing();
}

// The header of a reading left standing inside a frame taken is read: it
// weighs against what follows that frame where it runs past it.
void FrameHunt::resolve_pending(uint64_t offset)
{
    Candidate& c = at(offset);
    c.flags &= static_cast<uint8_t>(~PENDING);
    const uint64_t reading_end = offset + frame_size(bytes(offset));
    if (reading_end <= m_base || !header_is_usual(bytes(offset)))
        return;
    m_standing.push_back({reading_end, offset});
    prune_standing();
}

void FrameHunt::prune_standing()
{
    if (m_standing.size() < 2 * m_standing_kept + 1024)
        return;
    const uint64_t base = m_base;
    m_standing.erase(
        std::remove_if(m_standing.begin(), m_standing.end(), [base](const Reading& r) { return r.first <= base; }),
        m_standing.end());
    m_standing_kept = m_standing.size();
}

void FrameHunt::bytes_before_base(uint64_t from, const uint8_t*& first, size_t& length, uint64_t& at) const
{
    at = std::max(from, m_first);
    first = m_bytes.data() + index(std::min(at, m_base));
    length = at < m_base ? static_cast<size_t>(m_base - at) : 0;
}

void FrameHunt::standing(std::vector<Reading>& readings, std::vector<uint64_t>& frame_starts) const
{
    for (const Reading& r : m_standing) {
        if (r.first > m_base)
            readings.push_back(r);
    }
    const uint64_t from = std::max(m_first, m_base >= KEEP_BEFORE ? m_base - KEEP_BEFORE : 0);
    for (uint64_t o = from; o < m_base; ++o) {
        const Candidate& c = m_candidates[index(o)];
        if ((c.flags & PENDING) && c.state == HEADER)
            frame_starts.push_back(o);
    }
}

// A reading inside the frame taken that the card sends as a matter of course
// and that runs past its end (a frame of frames read from inside) is left
// standing, and so is one whose header has not come.
void FrameHunt::take(uint64_t candidate, Output& out)
{
    for (; m_base < candidate; ++m_base)
        stray(m_base, out);
    const Candidate& c = at(candidate);
    // The readings inside the frames given before the hunt stand once one of
    // them runs into a frame taken.
    if (m_reach_inside_given > candidate && !m_given_false)
        inside_given_stand();
    const uint64_t frame_end = candidate + c.size;
    for (uint64_t inner = candidate + 1; inner < frame_end; ++inner) {
        if (!alive(inner))
            continue;
        if (at(inner).state == HEADER || (reading_end(inner) > frame_end && header_is_usual(bytes(inner))))
            stands(inner);
    }
    const uint8_t* first = bytes(candidate);
    const size_t header = header_size(first[0]);
    const size_t crc = has_crc(first[0]) ? 2 : 0;
    RawFrame frame;
    std::copy(first, first + header, frame.header);
    frame.data.assign(first + header, first + c.size - crc);
    if (crc)
        frame.crc = be16(first + c.size - 2);
    frame.start = candidate;
    frame.end = candidate + c.size;
    m_base = frame.end;
    m_separator = frame.end;
    ++m_passed;
    // A run of stray bytes after a frame not given is the same run.
    if (out.hunt_frame(frame))
        m_lost = false;
}

void FrameHunt::stray(uint64_t offset, Output& out)
{
    pass_over(offset);
    if (offset == m_separator && *bytes(offset) == 0xFF)
        return;
    if (offset < m_delivered_until)
        return;
    ++m_stray_bytes;
    out.hunt_stray(offset);
    m_passed = 0;
    if (!m_lost) {
        m_lost = true;
        out.hunt_lost();
    }
}

// Bytes before the first offset still in question are let go.
void FrameHunt::trim_front(Output& out)
{
    const size_t dead = index(std::min(m_base, end())) - KEEP_BEFORE;
    out.hunt_letting_go(m_bytes.data(), dead, m_first);
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(dead));
    m_candidates.erase(m_candidates.begin(), m_candidates.begin() + static_cast<std::ptrdiff_t>(dead));
    m_crcs.drop_front(dead);
    m_first += dead;
    m_record_ends.erase(m_record_ends.begin(),
                        std::upper_bound(m_record_ends.begin(), m_record_ends.end(), m_first));
}

void FrameHunt::hand_back(std::vector<uint8_t>& rest, uint64_t& offset, std::vector<uint64_t>& record_ends,
                          bool& separator_allowed)
{
    const size_t from = index(std::min(m_base, end()));
    rest.assign(m_bytes.begin() + static_cast<std::ptrdiff_t>(from), m_bytes.end());
    offset = m_base;
    record_ends.clear();
    for (uint64_t e : m_record_ends) {
        if (e > m_base)
            record_ends.push_back(e);
    }
    separator_allowed = m_separator == m_base;
    forget_bytes();
}

// Drops the bytes held and every judgement made on them.
void FrameHunt::forget_bytes()
{
    m_bytes.clear();
    m_candidates.clear();
    m_crcs.clear();
    m_record_ends.clear();
    m_waiting.clear();
    m_undecided = decltype(m_undecided)();
    clear_due();
    m_confirmed = decltype(m_confirmed)();
    m_strong = decltype(m_strong)();
}

