#include "CFrameParser.h"

#include <stdio.h>

#include <algorithm>

#include <boost/make_shared.hpp>

using namespace FrameFormat;

namespace {

// Built once: in garbage a run of stray bytes may begin every few bytes.
const std::string& loss_line()
{
    static const std::string line = "WARNING: loss of frame consistency";
    return line;
}

} // namespace

CFrameParser::CFrameParser()
{
    reset();
}

void CFrameParser::reset()
{
    m_reader.reset();
    m_hunting = false;
    m_inputs.clear();
    m_step_record_ends.clear();
    m_first_event = true;
    m_last_cp = 0;
    m_total_event_loss = 0;
    m_offset_known = false;
    m_stream_offset = 0;
    m_now = 0;
    m_last_bytes = 0;
    m_given_end = 0;
    m_holding = false;
    m_in_read = false;
    m_after_usual_event = false;
    m_step_since = 0;
    m_table_reply_after = 0;
    m_standing.clear(0);
    m_blind_from = 0;
    m_blind_until = 0;
    m_recent.clear();
}

void CFrameParser::set_stream_offset(uint64_t offset)
{
    if (m_offset_known && offset != m_stream_offset) {
        // The link dropped bytes: a frame read whole before them ended what
        // came; whatever was open is cut.
        give_held();
        m_reader.reset();
        m_step_record_ends.clear();
        m_inputs.clear();
        // No reading can be followed across the bytes lost, the one in step
        // included: the first byte after them may lie inside the DATA of a
        // frame made of frames, which the hunt would then read. That frame,
        // whichever reading is true, ends within a frame's length of the
        // byte; the readings followed may each run a whole frame past where
        // they were. Replies up to there answer nothing.
        open_window(offset);
        if (!m_standing.empty())
            m_blind_until = std::max(m_blind_until, m_standing.reach() + LOOK_BACK);
        m_standing.clear(offset);
        // The frame the bytes lost cut ends within a frame's length, where
        // the card's next frame starts: no byte read says where. A reading
        // found after the gap may run on inside DATA made of frames; the
        // card's own, begun at any frame start up to there, contests it.
        m_standing.begin_anywhere(offset, offset + LOOK_BACK);
        begin_hunt(offset, offset, offset, false);
    }
    m_stream_offset = offset;
    m_offset_known = true;
}

void CFrameParser::reply_overdue(uint64_t written_after, uint64_t received_end, IFrameSink& sink)
{
    // A board that sent nothing since may have stopped in the middle of a
    // frame: its silence tells nothing about where its frames end.
    if (received_end <= written_after)
        return;
    m_sink = &sink;
    give_held();
    m_standing.frames_end_by(written_after, received_end);
    m_standing.reply_due(written_after, received_end);
    if (!m_hunting && m_reader.open_runs_past(written_after, received_end)) {
        // A length that lied, with nothing after it to show it (its claimed
        // end fell on a frame start, or has not come): a chain of lies ends
        // here.
        refute_open_frame();
    }
    // The card's reply came somewhere in there, with a status word of its
    // table: a reading in step all through that read none is not the
    // card's (a chain of lies whose replies answer nothing, so no answer in
    // doubt ends it either). Its open frame is no frame.
    if (!m_hunting && m_step_since <= written_after && !read_reply_since(written_after) && m_reader.frame_open())
        refute_open_frame();
    // The frame the last damage hit began before the request: it had ended.
    if (written_after > m_blind_from && received_end < m_blind_until)
        m_blind_until = received_end;
}

// A reply with a status word of the table starts at `offset` or after: given,
// or open in step with its header read.
bool CFrameParser::read_reply_since(uint64_t offset) const
{
    if (m_table_reply_after > offset)
        return true;
    const RawFrame* open = m_reader.open_header();
    return open && open->start >= offset && !is_event(open->header[0]) && header_is_usual(open->header);
}

void CFrameParser::reply_in_doubt(uint64_t reply_start, IFrameSink& sink)
{
    m_sink = &sink;
    give_held();
    if (m_hunting || m_step_since > reply_start || !m_reader.frame_open())
        return;
    refute_open_frame();
}

// The frame the reading in step has open is no frame. Its start shows the
// damage; the hunt reads its bytes again, and what it finds stray there
// shows damage too.
void CFrameParser::refute_open_frame()
{
    const uint64_t lie = m_reader.held_from();
    m_reader.refute_open();
    open_window(lie);
    enter_hunt(m_stream_offset);
    parse_inputs();
    settle();
}

void CFrameParser::feed(const uint8_t* data, size_t length, IFrameSink& sink)
{
    if (length == 0)
        return;
    m_sink = &sink;
    m_last_bytes = m_now;
    const uint64_t at = m_stream_offset;
    m_stream_offset += length;
    m_offset_known = true;
    size_t i = 0;
    while (parse_inputs() && i < length) {
        if (sink.discarding())
            return;
        i += parse(data + i, length - i, at + i);
    }
    if (!m_in_read)
        settle();
}

void CFrameParser::end_read(IFrameSink& sink)
{
    m_sink = &sink;
    m_in_read = false;
    parse_inputs();
    settle();
}

void CFrameParser::end_record(IFrameSink& sink)
{
    m_sink = &sink;
    note_record_end(m_stream_offset);
    parse_inputs();
    if (!m_in_read)
        settle();
}

// The read ends: the frame held waits for nothing more.
void CFrameParser::settle()
{
    give_held();
}

void CFrameParser::idle(IFrameSink& sink)
{
    if (!m_hunting || m_now < m_last_bytes + QUIET_MS)
        return;
    m_sink = &sink;
    m_hunt.quiet(*this);
    leave_hunt_if_in_step();
    parse_inputs();
    settle();
}

// Parses the bytes waiting to be parsed again, the newest first; false when
// the card mode dropped them.
bool CFrameParser::parse_inputs()
{
    while (!m_inputs.empty()) {
        if (m_sink->discarding()) {
            m_inputs.clear();
            return false;
        }
        const size_t top = m_inputs.size() - 1;
        Input& in = m_inputs[top];
        const uint64_t here = in.at + in.done;
        while (in.next_end < in.record_ends.size() && in.record_ends[in.next_end] < here)
            ++in.next_end;
        if (in.next_end < in.record_ends.size() && in.record_ends[in.next_end] == here) {
            ++in.next_end;
            note_record_end(here); // may hand bytes back: they come first
            continue;
        }
        if (in.done == in.bytes.size()) {
            m_inputs.pop_back();
            continue;
        }
        size_t limit = in.bytes.size();
        if (in.next_end < in.record_ends.size())
            limit = static_cast<size_t>(in.record_ends[in.next_end] - in.at);
        const size_t n = parse(in.bytes.data() + in.done, limit - in.done, here);
        m_inputs[top].done += n;
    }
    return true;
}

size_t CFrameParser::parse(const uint8_t* data, size_t length, uint64_t at)
{
    return m_hunting ? read_in_hunt(data, length) : read_in_step(data, length, at);
}

size_t CFrameParser::read_in_step(const uint8_t* data, size_t length, uint64_t at)
{
    size_t taken = 0;
    const FrameReader::Outcome outcome = m_reader.read(data, length, at, taken);
    m_standing.feed(data, taken, at);
    keep_recent(data, taken, at);
    switch (outcome) {
    case FrameReader::TAKEN:
        // A frame starts where the one held ends, or one 0xFF follows it
        // (the frame is taken, and a byte after the 0xFF that starts no
        // frame refutes it as given).
        give_held();
        break;
    case FrameReader::FRAME:
        hold(m_reader.frame());
        break;
    case FrameReader::REFUTED: {
        // The byte after the frame held came in the same read and starts no
        // frame, nor is 0xFF: the frame was none, and is not given. The hunt
        // reads its bytes as those of a frame refuted (one run of lost step,
        // frames inside it given).
        m_holding = false;
        open_window(at + taken);
        enter_hunt(at + taken);
        break;
    }
    }
    return taken;
}

size_t CFrameParser::read_in_hunt(const uint8_t* data, size_t length)
{
    for (size_t i = 0; i < length;) {
        m_given = false;
        m_hunt.push(data[i++], *this);
        if (m_hunt.in_step()) {
            leave_hunt_if_in_step();
            return i;
        }
        // The card mode changes only with a frame.
        if (m_given && m_sink->discarding())
            return i;
    }
    return length;
}

void CFrameParser::note_record_end(uint64_t offset)
{
    if (m_hunting) {
        m_hunt.record_end(*this);
        leave_hunt_if_in_step();
        return;
    }
    if (!m_reader.holds_bytes())
        return;
    while (!m_step_record_ends.empty() && m_step_record_ends.front() <= m_reader.held_from())
        m_step_record_ends.pop_front();
    m_step_record_ends.push_back(offset);
}

// The reader's bytes from the refuted frame's second byte on are read again
// by the hunt, with the record ends among them.
void CFrameParser::enter_hunt(uint64_t caught_up)
{
    Input in;
    in.bytes.swap(m_reader.refuted_bytes());
    in.at = m_reader.refuted_at();
    for (uint64_t end : m_step_record_ends) {
        if (end > in.at && end <= caught_up)
            in.record_ends.push_back(end);
    }
    m_step_record_ends.clear();
    // A frame refuted (not a byte alone) is a loss of step by itself.
    const bool lost = in.bytes.size() > 1;
    if (lost)
        m_sink->on_warning(loss_line());
    begin_hunt(in.at, m_reader.delivered_until(), caught_up, lost);
    look_back(lost ? in.at - 1 : in.at, in.at);
    m_inputs.push_back(std::move(in));
}

// Damage shows at `damage`: a frame begun there or before may not be what
// its header said (the damage may have hit its length, or its header may be
// gone), and may run a whole frame's length past it; every reply that starts
// before that may lie in its DATA.
void CFrameParser::open_window(uint64_t damage)
{
    m_blind_from = std::max(m_blind_from, damage);
    m_blind_until = std::max(m_blind_until, damage + LOOK_BACK);
}

void CFrameParser::keep_recent(const uint8_t* data, size_t length, uint64_t at)
{
    if (at != m_recent_at + m_recent.size()) {
        m_recent.clear();
        m_recent_at = at;
    }
    m_recent.insert(m_recent.end(), data, data + length);
    if (m_recent.size() >= 2 * LOOK_BACK) {
        const size_t drop = m_recent.size() - LOOK_BACK;
        m_recent.erase(m_recent.begin(), m_recent.begin() + static_cast<std::ptrdiff_t>(drop));
        m_recent_at += drop;
    }
}

// The refuted frame (from `before` on; the hunt reads from `hunt_at`) was
// read in step where the frame before it said a frame starts: a length that
// lied may have put it there, and then a frame starting inside the frames
// read in step before it, which runs into the hunt's bytes, is the true one.
// Such readings weigh as those inside the frame given. Each byte read in
// step is looked at here once.
void CFrameParser::look_back(uint64_t before, uint64_t hunt_at)
{
    const uint64_t recent_end = m_recent_at + m_recent.size();
    uint64_t from = m_recent_at;
    if (before > from + LOOK_BACK)
        from = before - LOOK_BACK;
    for (uint64_t p = from; p < before && p < recent_end; ++p) {
        const uint8_t* header = m_recent.data() + (p - m_recent_at);
        if (!is_frame_start(*header) || p + header_size(*header) > recent_end)
            continue;
        const uint64_t end = p + frame_size(header);
        if (end > hunt_at)
            m_hunt.carry_inside_given(end, p, header_is_usual(header));
    }
    m_recent.clear();
}

// The readings followed in step go on through the hunt's bytes (the hunt
// feeds them what it lets go of): while any stands, no frame answers.
void CFrameParser::begin_hunt(uint64_t at, uint64_t delivered_until, uint64_t caught_up, bool lost)
{
    m_hunt.begin(at, delivered_until, caught_up, lost);
    m_hunting = true;
}

void CFrameParser::leave_hunt_if_in_step()
{
    if (!m_hunting || !m_hunt.in_step())
        return;
    Input in;
    bool separator_allowed = false;
    // The readings followed reach the first byte read in step, and those the
    // hunt leaves standing join them.
    const uint8_t* passed = nullptr;
    size_t passed_length = 0;
    uint64_t passed_at = 0;
    m_hunt.bytes_before_base(m_standing.fed(), passed, passed_length, passed_at);
    m_standing.feed(passed, passed_length, passed_at);
    std::vector<FrameHunt::Reading> readings;
    std::vector<uint64_t> frame_starts;
    m_hunt.standing(readings, frame_starts);
    m_standing.add(readings, frame_starts);
    m_hunt.hand_back(in.bytes, in.at, in.record_ends, separator_allowed);
    m_recent.clear();
    m_recent_at = in.at;
    m_hunting = false;
    m_step_since = in.at;
    m_reader.reset();
    m_reader.allow_separator(separator_allowed);
    m_step_record_ends.clear();
    if (!in.bytes.empty())
        m_inputs.push_back(std::move(in));
}

// The hunt reads a refuted frame's bytes again from its second byte on. A
// frame it finds that starts inside frames given already is not given: the
// card's frames never overlap, so one of the two was never sent, and the
// one given stays (its bytes were given as its DATA, even where it was a
// length that lied).
bool CFrameParser::hunt_frame(RawFrame& frame)
{
    if (m_sink->discarding() || frame.start < m_given_end)
        return false;
    deliver(frame);
    return true;
}

void CFrameParser::hunt_letting_go(const uint8_t* bytes, size_t length, uint64_t at)
{
    m_standing.feed(bytes, length, at);
}

void CFrameParser::hunt_lost()
{
    m_sink->on_warning(loss_line());
}

// A frame answers a request only when no other reading of its bytes stands:
// it starts past the frames given, past the damage window, and no reading
// followed since the last hunt stands.
void CFrameParser::deliver(RawFrame& raw)
{
    const bool answers = may_answer(raw);
    give_frame(raw, answers);
}

bool CFrameParser::may_answer(const RawFrame& raw)
{
    m_standing.frame_read(raw.start, raw.end);
    const bool answers = raw.start >= m_given_end && raw.start >= m_blind_until && m_standing.empty();
    // A reading that ends where this frame ends read other frames over its
    // bytes: it contests this frame, and only the frames after it agree.
    m_standing.frame_ends(raw.end);
    return answers;
}

// A frame read in step waits for the byte after it while the read holds it;
// what it may answer is settled now, as the readings followed meet it here.
void CFrameParser::hold(RawFrame& raw)
{
    m_held_may_answer = may_answer(raw);
    std::copy(raw.header, raw.header + MAX_HEADER, m_held.header);
    m_held.data.swap(raw.data);
    m_held.crc = raw.crc;
    m_held.start = raw.start;
    m_held.end = raw.end;
    m_holding = true;
}

void CFrameParser::give_held()
{
    if (!m_holding)
        return;
    m_holding = false;
    give_frame(m_held, m_held_may_answer);
}

void CFrameParser::give_frame(RawFrame& raw, bool answers)
{
    m_given = true;
    m_frame_start = raw.start;
    m_frame_end = raw.end;
    m_frame_may_answer = answers;
    m_given_end = std::max(m_given_end, raw.end);
    const uint8_t cla = raw.header[0];
    const bool usual = header_is_usual(raw.header);
    if (!is_event(cla) && usual)
        m_table_reply_after = std::max(m_table_reply_after, raw.start + 1);
    m_frame_in_doubt = !is_event(cla) && !usual && !m_after_usual_event;
    m_after_usual_event = is_event(cla) && usual;
    const uint16_t len = static_cast<uint16_t>(raw.data.size());
    if (is_event(cla)) {
        EventFramePtr frame = boost::make_shared<IProtocol::EVENT_FRAME>();
        frame->CLA = cla;
        frame->ID = raw.header[1];
        frame->CP = raw.header[2];
        frame->SW = be16(raw.header + 3);
        frame->LEN = len;
        frame->DATA.swap(raw.data);
        frame->CRC = raw.crc;
        check_sequence(frame->CP);
        m_sink->on_event(frame);
    } else {
        ReplyFramePtr frame = boost::make_shared<IProtocol::REPLY_FRAME>();
        frame->CLA = cla;
        frame->SW = be16(raw.header + 1);
        frame->LEN = len;
        frame->DATA.swap(raw.data);
        frame->CRC = raw.crc;
        m_sink->on_reply(frame);
    }
}

void CFrameParser::check_sequence(uint8_t cp)
{
    if (!m_first_event && cp != static_cast<uint8_t>(m_last_cp + 1)) {
        const uint8_t lost = static_cast<uint8_t>(cp - m_last_cp - 1);
        m_total_event_loss += lost;
        char line[128];
        snprintf(line, sizeof line, "WARNING: loss of event frames (cp-1:%u/cp:%u) - total loss: %u",
                 static_cast<unsigned>(m_last_cp), static_cast<unsigned>(cp),
                 static_cast<unsigned>(m_total_event_loss));
        m_sink->on_warning(line);
    }
    m_first_event = false;
    m_last_cp = cp;
}
