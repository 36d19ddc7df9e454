// Decoding captured-frame records (tag 0xC0) into CFipNode, as the card-protocol
// console does for every watcher event: split the event data into components,
// then build a CFipNode from each node.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "CFipNode.h"
#include "CTLV.h"

namespace {

typedef std::vector<uint8_t> Bytes;

void put(Bytes& out, uint8_t tag, const Bytes& value)
{
    out.push_back(tag);
    if (TLV::tag_has_two_byte_length(tag))
        out.push_back(uint8_t(value.size() >> 8));
    out.push_back(uint8_t(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

// One record with every leaf a watcher board sends and a frame of `frame_size`
// bytes (an RP_DAT of a few bytes is the common case on a bus).
Bytes fip_record(uint8_t counter, size_t frame_size)
{
    Bytes leaves;
    put(leaves, 0x20, {0x04, 0x00});
    put(leaves, 0x21, {0x01});
    put(leaves, 0x22, {counter});
    put(leaves, 0x23, {0, 0, 0, 0, 0, 0, 0x12, counter});
    put(leaves, 0x30, {0, 0, 0x01, 0x40});
    put(leaves, 0x31, {0x02, 0x80});
    put(leaves, 0x32, {0, 0});
    put(leaves, 0x33, {0x03});
    put(leaves, 0x34, {0, 0, 0, 0, 0x55, 0x66, 0x77, counter});
    Bytes frame(frame_size, 0xA5);
    frame[0] = 0x02;
    put(leaves, 0x90, frame);
    Bytes record;
    put(record, 0xC0, leaves);
    return record;
}

Bytes event_data(int records, size_t frame_size)
{
    Bytes data;
    for (int i = 0; i < records; ++i) {
        const Bytes r = fip_record(uint8_t(i), frame_size);
        data.insert(data.end(), r.begin(), r.end());
    }
    return data;
}

void BM_DecodeFipRecords(benchmark::State& state)
{
    const int records = 32;
    const Bytes data = event_data(records, size_t(state.range(0)));
    uint64_t checksum = 0;
    for (auto _ : state) {
        const CTLVComponentList components = CTLVNode::create_tlv_components(data.data(), uint32_t(data.size()));
        for (const CTLVComponentPtr& c : components) {
            const CFipNode node(boost::static_pointer_cast<CTLVNode>(c));
            checksum += node.get_frame_status() + node.get_FC() + node.get_date_tick();
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(int64_t(state.iterations()) * records);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_DecodeFipRecords)->Arg(5)->Arg(16)->Arg(131)->ArgName("frame_bytes");

} // namespace

BENCHMARK_MAIN();
