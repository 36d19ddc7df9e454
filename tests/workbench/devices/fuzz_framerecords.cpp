// Fuzz target: the TLV consistency check, split and parser, and the captured-
// frame and statistics records built from what they return. The dumps are
// written (their formatting is fuzzed too) into /dev/null: a dump for every
// input would fill the disk with logs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CFipNode.h"
#include "CFipStatisticsNode.h"
#include "CTLV.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void exercise_component(const CTLVComponentPtr& component, const std::vector<uint8_t>& record)
{
    if (!component->is_node()) {
        // A leaf parsed from a whole record encodes back to it.
        require(component->get_frame() == record);
        return;
    }
    const boost::shared_ptr<CTLVNode> node = boost::static_pointer_cast<CTLVNode>(component);
    node->ls_r();
    if (node->get_tag() == CFipNode::TAG_FIP_NODE) {
        CFipNode frame(node);
        frame.get_formatted_frame_for_OV();
        frame.print_fip_node();
    } else if (node->get_tag() == CFipStatisticsNode::TAG_FIP_STATISTICS_NODE) {
        CFipStatisticsNode stats(node);
        const std::vector<uint8_t> bytes = stats.get_frame();
        require(TLV::is_tlv_consistent_packet(bytes.data(), uint32_t(bytes.size())));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    require(quiet);
    if (size > 0x100000)
        return 0;
    const uint32_t n = uint32_t(size);
    const bool consistent = TLV::is_tlv_consistent_packet(data, n);

    // The split returns consecutive whole records from the start of the buffer,
    // all of it when the buffer is consistent.
    const std::vector<std::vector<uint8_t>> records = TLV::tlv_packet_split(data, n);
    size_t offset = 0;
    for (const auto& r : records) {
        require(!r.empty() && offset + r.size() <= size);
        require(std::memcmp(r.data(), data + offset, r.size()) == 0);
        offset += r.size();
    }
    require(!consistent || offset == size);

    const CTLVComponentList components = CTLVNode::create_tlv_components(data, n);
    require(components.size() == records.size());
    for (size_t i = 0; i < components.size(); ++i)
        exercise_component(components[i], records[i]);
    return 0;
}
