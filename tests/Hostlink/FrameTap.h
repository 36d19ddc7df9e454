// A card client that also notes where in the stream each frame its frame
// thread gives lay: frames given one after the other must never overlap (the
// card's frames never do, so two that overlap mean one was never sent).
#ifndef TESTS_HOSTLINK_FRAMETAP_H
#define TESTS_HOSTLINK_FRAMETAP_H

#include <stdint.h>

#include <atomic>
#include <string>

#include "CHostlink.h"

class CHostlinkFrameTap : public CHostlink {
public:
    using CHostlink::CHostlink;
    // The frame thread stops before the tap goes.
    ~CHostlinkFrameTap() override { disconnect(); }

    // A new link starts a new stream: call between disconnect and connect.
    void new_stream() { m_given_end = 0; }
    size_t frames() const { return m_frames; }
    size_t overlaps() const { return m_overlaps; }
    // The first frame that overlapped one given before, as "[start, end) after end".
    std::string first_overlap() const { return m_overlaps ? m_first_overlap : std::string(); }

private:
    void on_reply(const ReplyFramePtr& frame) override
    {
        note();
        CHostlink::on_reply(frame);
    }
    void on_event(const EventFramePtr& frame) override
    {
        note();
        CHostlink::on_event(frame);
    }
    // On the frame thread, while the parser gives the frame.
    void note()
    {
        const uint64_t start = m_parser.get_frame_start();
        const uint64_t end = m_parser.get_frame_end();
        if (start < m_given_end && m_overlaps++ == 0)
            m_first_overlap = "[" + std::to_string(start) + ", " + std::to_string(end) + ") after " +
                              std::to_string(m_given_end);
        if (end > m_given_end)
            m_given_end = end;
        ++m_frames;
    }

    uint64_t m_given_end = 0; // frame thread only
    std::atomic<size_t> m_frames{0};
    std::atomic<size_t> m_overlaps{0};
    std::string m_first_overlap; // written once, read after the frame thread stopped
};

#endif
