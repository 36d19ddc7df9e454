#include "StandingReadings.h"

#include <algorithm>

#include "FrameFormat.h"

using namespace FrameFormat;

// Only the lists in use are emptied: a hunt may begin every few bytes.
void StandingReadings::clear(uint64_t fed)
{
    for (const Node& n : m_nodes) {
        if (n.filed != UINT64_MAX)
            m_heads[n.filed % SPAN] = -1;
    }
    m_nodes.clear();
    m_free.clear();
    m_replies_due.clear();
    m_count = 0;
    m_reach = 0;
    m_kept_size = 0;
    m_data = nullptr;
    m_data_size = 0;
    m_fed = fed;
    m_anywhere_from = 0;
    m_anywhere_to = 0;
}

void StandingReadings::add(const std::vector<std::pair<uint64_t, uint64_t>>& boundaries,
                           const std::vector<uint64_t>& frame_starts)
{
    for (const auto& b : boundaries)
        file(b.first, b.second, true, b.first, Trail{b.first, 0});
    for (uint64_t s : frame_starts)
        follow(s, false, Trail{s, 0}, true);
}

void StandingReadings::file(uint64_t at, uint64_t begun, bool separator, uint64_t filed, Trail trail,
                            bool usual_only)
{
    if (m_heads.empty())
        m_heads.assign(SPAN, -1);
    int32_t& head = m_heads[filed % SPAN];
    for (int32_t n = head; n >= 0; n = m_nodes[static_cast<size_t>(n)].link) {
        Node& x = m_nodes[static_cast<size_t>(n)];
        if (x.at == at && x.separator == separator && x.usual_only == usual_only) {
            // Two readings that met: one from here on, dropped only when
            // both would be.
            x.trail.since = std::max(x.trail.since, trail.since);
            x.trail.reply_at = std::max(x.trail.reply_at, trail.reply_at);
            return;
        }
    }
    m_reach = std::max(m_reach, separator ? at : at + MAX_HEADER + 0xFFFF + 2);
    const Node node = {trail, at, begun, filed, separator, usual_only, head};
    if (m_free.empty()) {
        head = static_cast<int32_t>(m_nodes.size());
        m_nodes.push_back(node);
    } else {
        head = m_free.back();
        m_free.pop_back();
        m_nodes[static_cast<size_t>(head)] = node;
    }
    ++m_count;
}

bool StandingReadings::byte_at(uint64_t offset, uint8_t& byte) const
{
    if (m_data && offset >= m_data_at && offset < m_data_at + m_data_size) {
        byte = m_data[offset - m_data_at];
        return true;
    }
    const uint64_t kept_end = m_data ? m_data_at : m_fed;
    if (offset < kept_end && offset + m_kept_size >= kept_end) {
        byte = m_kept[m_kept_size - static_cast<size_t>(kept_end - offset)];
        return true;
    }
    return false;
}

// Follows a reading by one frame, or files it with the first byte it needs
// that has not come.
void StandingReadings::follow(uint64_t at, bool separator, Trail trail, bool usual_only)
{
    uint8_t b = 0;
    if (!byte_at(at, b)) {
        file(at, at, separator, at, trail, usual_only);
        return;
    }
    if (b == 0xFF && separator) {
        follow(at + 1, false, trail);
        return;
    }
    if (!is_frame_start(b))
        return; // refuted by the bytes
    uint8_t header[MAX_HEADER] = {b};
    const size_t size = header_size(b);
    for (size_t k = 1; k < size; ++k) {
        if (!byte_at(at + k, header[k])) {
            file(at, at, false, std::max(at + k, fed_end()), trail, usual_only);
            return;
        }
    }
    const bool usual = header_is_usual(header);
    if (usual_only && !usual)
        return;
    if (usual && !is_event(b))
        trail.reply_at = at;
    const uint64_t next = at + frame_size(header);
    file(next, at, true, next, trail);
}

// The readings that wait for the byte at `offset`, which has come.
void StandingReadings::follow_list(uint64_t offset)
{
    int32_t n = m_heads[offset % SPAN];
    m_heads[offset % SPAN] = -1;
    while (n >= 0) {
        Node& node = m_nodes[static_cast<size_t>(n)];
        const int32_t link = node.link;
        const uint64_t at = node.at;
        const bool separator = node.separator;
        const bool usual_only = node.usual_only;
        const Trail trail = node.trail;
        node.filed = UINT64_MAX;
        m_free.push_back(n);
        --m_count;
        follow(at, separator, trail, usual_only); // files it later than `offset`
        n = link;
    }
}

void StandingReadings::feed(const uint8_t* data, size_t length, uint64_t at)
{
    if (at + length <= m_fed)
        return;
    if (at > m_fed) {
        // Bytes that never came (the caller bounded the readings by reach()
        // before): nothing can follow them across.
        const uint64_t reach = m_reach;
        clear(at);
        m_reach = reach;
    }
    if (at < m_fed) {
        data += m_fed - at;
        length -= static_cast<size_t>(m_fed - at);
        at = m_fed;
    }
    m_data = data;
    m_data_at = at;
    m_data_size = length;
    // Only the bytes of the stretch after a gap begin readings; elsewhere
    // the loop stops as soon as no reading stands.
    const uint64_t end = at + length;
    const uint64_t anywhere_from = std::min(std::max(at, m_anywhere_from), end);
    const uint64_t anywhere_to = std::max(std::min(end, m_anywhere_to), anywhere_from);
    follow_fed(at, anywhere_from);
    begin_readings(anywhere_from, anywhere_to);
    follow_fed(anywhere_to, end);
    m_data = nullptr;
    // Keep the last bytes for a header that goes on in the next feed.
    if (length >= KEEP) {
        std::copy(data + length - KEEP, data + length, m_kept);
        m_kept_size = KEEP;
    } else {
        const size_t old = at == m_fed ? std::min(m_kept_size, KEEP - length) : 0;
        std::copy(m_kept + m_kept_size - old, m_kept + m_kept_size, m_kept);
        std::copy(data, data + length, m_kept + old);
        m_kept_size = old + length;
    }
    m_fed = at + length;
    if (!m_replies_due.empty() && m_replies_due.front().second <= m_fed)
        apply_replies_due();
}

// The readings that wait for the bytes [from, to), which have come.
void StandingReadings::follow_fed(uint64_t from, uint64_t to)
{
    for (uint64_t o = from; o < to && m_count != 0; ++o) {
        if (m_heads[o % SPAN] >= 0)
            follow_list(o);
    }
}

// Each byte of [from, to) that starts a frame begins a reading there, once
// the readings that reach it were followed (a reading that starts where
// another's frame starts is that one).
void StandingReadings::begin_readings(uint64_t from, uint64_t to)
{
    for (uint64_t o = from; o < to; ++o) {
        follow_fed(o, o + 1);
        if (is_frame_start(m_data[o - m_data_at]))
            follow(o, false, Trail{o, 0}, true);
    }
}

// Every reading before `end` was followed: one that meets the reading in step
// waits in the list of `end`.
void StandingReadings::frame_ends(uint64_t end)
{
    if (m_count == 0)
        return;
    drop_from_list(end % SPAN, [end](const Node& node) { return node.at == end && node.separator && !node.usual_only; });
}

void StandingReadings::frame_read(uint64_t start, uint64_t end)
{
    if (m_count == 0)
        return;
    drop_from_list(end % SPAN, [start, end](const Node& node) {
        return node.at == end && node.begun == start && node.separator && !node.usual_only;
    });
}

template <typename Drop>
void StandingReadings::drop_from_list(uint64_t list, Drop drop)
{
    int32_t* link = &m_heads[list];
    while (*link >= 0) {
        Node& node = m_nodes[static_cast<size_t>(*link)];
        if (drop(node)) {
            const int32_t n = *link;
            *link = node.link;
            node.filed = UINT64_MAX;
            m_free.push_back(n);
            --m_count;
        } else {
            link = &node.link;
        }
    }
}

void StandingReadings::frames_end_by(uint64_t begun_before, uint64_t end)
{
    std::vector<uint64_t> lists;
    for (const Node& n : m_nodes) {
        if (n.filed != UINT64_MAX && ends_late(n, begun_before, end))
            lists.push_back(n.filed % SPAN);
    }
    for (uint64_t list : lists)
        drop_from_list(list, [&](const Node& node) { return ends_late(node, begun_before, end); });
}

void StandingReadings::reply_due(uint64_t written_after, uint64_t end)
{
    if (m_count == 0)
        return;
    m_replies_due.emplace_back(written_after, end);
    if (end <= m_fed)
        apply_replies_due();
}

void StandingReadings::apply_replies_due()
{
    size_t done = 0;
    while (done < m_replies_due.size() && m_replies_due[done].second <= m_fed) {
        const uint64_t written_after = m_replies_due[done].first;
        const auto silent = [written_after](const Node& node) {
            return node.trail.since <= written_after && node.trail.reply_at < written_after;
        };
        std::vector<uint64_t> lists;
        for (const Node& n : m_nodes) {
            if (n.filed != UINT64_MAX && silent(n))
                lists.push_back(n.filed % SPAN);
        }
        for (uint64_t list : lists)
            drop_from_list(list, silent);
        ++done;
    }
    m_replies_due.erase(m_replies_due.begin(), m_replies_due.begin() + static_cast<std::ptrdiff_t>(done));
}
