/*
 * Runs the console's scan thread. scan_loop makes one scan_pass every 5 ms, and each pass takes
 * the client's replies, events and garbage and prints what the trace flags in ConsoleState ask
 * for. Replies are taken only when request_gate is free, so the command loop keeps the answers to
 * its own requests. One SequenceCheck lives for the whole loop, so a CP break is found across
 * passes as well as inside one batch. Events feed three separate traces: counter and status
 * checks, FIP node anomalies, and a dump of the last event that clears its own flag.
 */
#include "ScanLoop.h"

#include <stdio.h>

#include <chrono>
#include <thread>

#include "CFipNode.h"
#include "CTLV.h"
#include "ConsolePrint.h"
#include "ConsoleState.h"

// Examples: after 5, cp 6 gives NoBreak and cp 8 gives BreakInRun; after 0xFF, cp 0 gives NoBreak
// and cp 1 gives BreakAfterWrap. The very first call gives NoBreak because m_last starts at 0 and
// m_started is false.
SequenceCheck::Result SequenceCheck::check(uint8_t cp)
{
    Result result = NoBreak;
    // m_last + 1 is computed as int, so after 0xFF it is 256, which no cp can equal; the wrap
    // therefore needs its own test.
    if (m_last == 0xFF) {
        if (cp != 0)
            result = BreakAfterWrap;
    } else if (m_started && cp != m_last + 1) {
        result = BreakInRun;
    }
    m_started = true;
    m_last = cp;
    return result;
}

namespace {

// An empty vector is rejected before its data() is handed to the TLV check.
bool consistent_data(const std::vector<uint8_t>& data)
{
    return !data.empty() && TLV::is_tlv_consistent_packet(data.data(), static_cast<uint32_t>(data.size()));
}

CTLVComponentList components_of(const std::vector<uint8_t>& data)
{
    return CTLVNode::create_tlv_components(data.data(), static_cast<uint32_t>(data.size()));
}

bool is_fip_node(const CTLVComponentPtr& component)
{
    // The null test keeps an absent component from being dereferenced.
    return component && component->is_node() && component->get_tag() == CFipNode::TAG_FIP_NODE;
}

// static_pointer_cast checks nothing, so callers pass only components that is_fip_node accepted.
CFipNode fip_node_of(const CTLVComponentPtr& component)
{
    return CFipNode(boost::static_pointer_cast<CTLVNode>(component));
}

// Each flag is tested on its own, so one node can print several lines. FSD-unknown and glitch
// nodes are dumped whole, and a node with no FSD only as its OV symbols.
void report_fip_node(const CFipNode& node)
{
    if (node.is_IFC_overflow())
        printf("IFC_overflow !!\n");
    if (node.is_FC_overflow())
        printf("FC_overflow !!\n");
    if (node.is_FSD_unknown()) {
        printf("FSD_unknown !!\n");
        node.print_fip_node();
        printf("\n");
    }
    if (node.is_glitch()) {
        printf("Glitch !!\n");
        node.print_fip_node();
        printf("\n");
    }
    if (node.is_no_FSD()) {
        printf("No FSD !!\n");
        print_symbols(node.get_formatted_frame_for_OV());
        printf("\n");
    }
}

void decode_fip(const std::vector<EventFramePtr>& events)
{
    for (const EventFramePtr& event : events) {
        if (!consistent_data(event->DATA))
            continue;
        for (const CTLVComponentPtr& component : components_of(event->DATA))
            if (is_fip_node(component))
                report_fip_node(fip_node_of(component));
    }
}

// previous is read before check overwrites it, so the message shows both counters; the result is
// printed as its enum value, 0 or 1. An event with a zero ID, SW or LEN is dumped raw.
void trace_events(const std::vector<EventFramePtr>& events, SequenceCheck& sequence)
{
    for (size_t j = 0; j < events.size(); ++j) {
        const IProtocol::EVENT_FRAME& e = *events[j];
        if (e.SW == IProtocol::SW_FIFO_OVERFLOW)
            printf("Error - Orvigil Card: FIFO overflow !!\n");
        const uint8_t previous = sequence.last();
        const SequenceCheck::Result result = sequence.check(e.CP);
        if (result != SequenceCheck::NoBreak)
            printf("Counter error %d ! event_counter: %d / event_frame(%lu)->cp: %d - event_frames.size: %lu\n",
                   static_cast<int>(result), previous, static_cast<unsigned long>(j), e.CP,
                   static_cast<unsigned long>(events.size()));
        if (e.ID == 0 || e.SW == 0 || e.LEN == 0) {
            printf("strange event!! i = 0x%08lx - size = 0x%08lx\n", static_cast<unsigned long>(j),
                   static_cast<unsigned long>(events.size()));
            events[j]->print();
        }
    }
}

// Called only with a non-empty list, because scan_pass returns on no events, so back() is valid.
// Clearing trace_last_event at the end makes the dump happen once per setting of the flag.
void analyse_last_event(const std::vector<EventFramePtr>& events)
{
    printf("\n--- BRUT FRAME RECEIVED ---\n");
    printf("Number of detected events: %lu\n", static_cast<unsigned long>(events.size()));
    const EventFramePtr& last = events.back();
    last->print();
    printf("\n--- FIP TLV NODES ANALYSIS ---\n");
    if (consistent_data(last->DATA)) {
        const CTLVComponentList components = components_of(last->DATA);
        printf("tlv_components size : %04lx\n", static_cast<unsigned long>(components.size()));
        for (const CTLVComponentPtr& component : components) {
            // Every component is listed; FIP nodes also get their OV frame and full dump.
            component->ls_r();
            if (!is_fip_node(component))
                continue;
            const CFipNode node = fip_node_of(component);
            printf("recomposed frame for OV: ");
            print_symbols(node.get_formatted_frame_for_OV());
            printf("\n");
            node.print_fip_node();
            printf("\n");
        }
    }
    print_prompt();
    trace_last_event = 0;
}

// One pass over what the client received since the previous one.
void scan_pass(SequenceCheck& sequence)
{
    std::vector<ReplyFramePtr> replies;
    {
        // try_to_lock never waits, so a request in progress only makes this pass skip replies;
        // events and garbage are still read.
        std::unique_lock<std::mutex> gate(request_gate, std::try_to_lock);
        if (gate.owns_lock())
            replies = phostlink->read_reply_frames();
    }
    const std::vector<EventFramePtr> events = phostlink->read_event_frames();
    const std::vector<uint8_t> garbage = phostlink->get_garbage();
    // A closed port ends the pass without printing anything it just read.
    if (!phostlink->is_open())
        return;
    if (!garbage.empty()) {
        printf("garbage.size(): %lu\n", static_cast<unsigned long>(garbage.size()));
        printf("garbage error !! \n");
        // Garbage ends the scan after this pass; the rest of the pass still prints its replies and
        // events.
        scan_thread_stop = 1;
    }
    if (!replies.empty())
        trace_replies(replies);
    if (events.empty())
        return;
    if (trace_event_on)
        trace_events(events, sequence);
    if (trace_fip_on)
        decode_fip(events);
    if (trace_last_event)
        analyse_last_event(events);
}

} // namespace

// The count is printed even with reply tracing off. The prompt after each SW_OK reply puts "> "
// back after the reply's lines.
void trace_replies(const std::vector<ReplyFramePtr>& replies)
{
    printf("reply_frames.size(): %lu\n", static_cast<unsigned long>(replies.size()));
    if (!trace_reply_on)
        return;
    for (const ReplyFramePtr& reply : replies) {
        reply->print();
        if (reply->SW == IProtocol::SW_OK)
            print_prompt();
    }
}

// The thread raises its own priority first. The sleep comes before each pass, so once
// scan_thread_stop is set the thread ends after at most one sleep and one pass. The SequenceCheck
// lives across passes.
void scan_loop()
{
    raise_thread_priority();
    SequenceCheck sequence;
    while (!scan_thread_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        scan_pass(sequence);
        fflush(stdout);
    }
    printf("--- Thread End ---\n");
    fflush(stdout);
}
