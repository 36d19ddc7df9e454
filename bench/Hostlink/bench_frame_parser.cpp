// The frame parser's speed in step next to its worst streams: the hunt after
// damage must cost about what reading in step costs, whatever the bytes.
// Each stream is 4 MiB fed in reads of 4 KiB; bytes_per_second is the figure.
//  - InStep: whole frames (events and replies, half with a CRC, DATA random);
//  - NestedTakeovers: a stray byte, then frames claiming 65,535 bytes that
//    hold challengers whose ends come in reverse order of their starts;
//  - DensePassingHeaders: "80 A0 00" over and over, a reply header that
//    passes every check at every third byte, each claiming 32,928 bytes;
//  - FailingCrcChallengers: "81 A0 00" over and over, the same with a CRC
//    that never matches;
//  - LinkedDoubtfulHeaders: "80 14 00" over and over, a reply header whose
//    status word is outside the table at every third byte, each claiming
//    32,788 bytes and ending where another starts: every one is in doubt
//    and waits for its second link;
//  - NestedDoubtfulTakeovers: the nested takeovers with status words outside
//    the table;
//  - HeldHeadersOverLinkingCandidates: a stray byte, then blocks of 65,000
//    bytes of 0x80 (each a reply header in doubt, "80 80 80 80 80", waiting
//    for its second link) holding a header that passes every 20 bytes, the
//    ends of those 3,250 headers one byte apart in reverse order; also fed
//    one byte a record;
//  - Garbage: random bytes;
//  - WeightedGarbage: random bytes, half of them drawn from 80 41 A0 00 (frame
//    starts and the bytes of a usual status word);
//  - HeaderRuns: runs of 0x80 or 0x40 of random lengths, each followed by a
//    usual reply or event header claiming a random length;
//  - DrawnFrom81A000, DrawnFrom80A0000102FF: random bytes drawn only from
//    81 A0 00, or from 80 A0 00 01 02 FF (frame starts, a usual status word,
//    short lengths, the separator).
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "CFrameParser.h"

namespace {

typedef std::vector<uint8_t> Bytes;
const size_t kStreamBytes = 4u << 20;

class NullSink : public IFrameSink {
public:
    void on_reply(const ReplyFramePtr&) override { ++frames; }
    void on_event(const EventFramePtr&) override { ++frames; }
    void on_warning(const std::string&) override {}
    bool discarding() override { return false; }
    size_t frames = 0;
};

void append_frame(Bytes& s, uint8_t cla, const Bytes& fields, size_t length, std::mt19937& rng)
{
    Bytes f = {cla};
    f.insert(f.end(), fields.begin(), fields.end());
    f.push_back(uint8_t(length >> 8));
    f.push_back(uint8_t(length));
    for (size_t i = 0; i < length; ++i)
        f.push_back(uint8_t(rng() >> 24));
    if (cla & 1) {
        uint16_t crc = 0xFFFF;
        for (uint8_t b : f) {
            crc = static_cast<uint16_t>(crc ^ (b << 8));
            for (int k = 0; k < 8; ++k)
                crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
        f.push_back(uint8_t(crc >> 8));
        f.push_back(uint8_t(crc));
    }
    s.insert(s.end(), f.begin(), f.end());
}

Bytes in_step()
{
    std::mt19937 rng(1);
    Bytes s;
    uint8_t cp = 0;
    while (s.size() < kStreamBytes) {
        const size_t length = rng() % 4 == 0 ? 200 + rng() % 2000 : rng() % 64;
        if (rng() % 3 == 0)
            append_frame(s, uint8_t(0x80 | (rng() & 1)), {0xA0, 0x00}, length, rng);
        else
            append_frame(s, uint8_t(0x40 | (rng() & 1)), {0x01, cp++, 0xA0, 0x00}, length, rng);
    }
    return s;
}

// Challenger k starts 5k bytes into the block and ends 5k bytes before its end.
Bytes nested_takeovers(uint16_t sw)
{
    Bytes s = {0x13};
    const size_t block = 7 + 65535;
    while (s.size() < kStreamBytes) {
        Bytes b = {0x40, 0x01, 0x00, uint8_t(sw >> 8), uint8_t(sw), 0xFF, 0xFF};
        b.resize(block, 0x00);
        for (size_t k = 1; 10 * k + 5 < block - 7; ++k) {
            const size_t at = 2 + 5 * k;
            const size_t length = block - 5 * k - at - 5;
            const uint8_t header[5] = {0x80, uint8_t(sw >> 8), uint8_t(sw), uint8_t(length >> 8), uint8_t(length)};
            std::copy(header, header + 5, b.begin() + static_cast<std::ptrdiff_t>(at));
        }
        s.insert(s.end(), b.begin(), b.end());
    }
    return s;
}

// Header k of a block starts 20k bytes in and ends k bytes before the end.
Bytes held_headers_over_linking_candidates()
{
    Bytes s = {0x13};
    const size_t block = 65000;
    while (s.size() < kStreamBytes) {
        Bytes b(block, 0x80);
        for (size_t k = 1; 20 * k + 5 < block - k; ++k) {
            const size_t at = 20 * k;
            const size_t length = block - k - at - 5;
            const uint8_t header[5] = {0x80, 0xA0, 0x00, uint8_t(length >> 8), uint8_t(length)};
            std::copy(header, header + 5, b.begin() + static_cast<std::ptrdiff_t>(at));
        }
        s.insert(s.end(), b.begin(), b.end());
    }
    return s;
}

Bytes repeated(const Bytes& pattern)
{
    Bytes s = {0x13};
    while (s.size() < kStreamBytes)
        s.insert(s.end(), pattern.begin(), pattern.end());
    return s;
}

Bytes garbage()
{
    std::mt19937 rng(2);
    Bytes s(kStreamBytes);
    for (uint8_t& b : s)
        b = uint8_t(rng() >> 24);
    return s;
}

Bytes weighted_garbage()
{
    std::mt19937 rng(3);
    const uint8_t common[4] = {0x80, 0x41, 0xA0, 0x00};
    Bytes s(kStreamBytes);
    for (uint8_t& b : s)
        b = rng() % 2 ? common[rng() % 4] : uint8_t(rng() >> 24);
    return s;
}

// Random bytes each drawn from `set` only.
Bytes drawn_from(const Bytes& set)
{
    std::mt19937 rng(5);
    Bytes s(kStreamBytes);
    for (uint8_t& b : s)
        b = set[rng() % set.size()];
    return s;
}

Bytes header_runs()
{
    std::mt19937 rng(4);
    Bytes s = {0x13};
    while (s.size() < kStreamBytes) {
        const bool event = rng() % 2;
        s.insert(s.end(), 1 + rng() % 64, event ? 0x40 : 0x80);
        const uint16_t length = uint16_t(rng());
        if (event)
            s.insert(s.end(), {0x40, 0x01, uint8_t(rng()), 0xA0, 0x00, uint8_t(length >> 8), uint8_t(length)});
        else
            s.insert(s.end(), {0x80, 0xA0, 0x00, uint8_t(length >> 8), uint8_t(length)});
    }
    return s;
}

void parse(benchmark::State& state, const Bytes& stream)
{
    for (auto _ : state) {
        CFrameParser parser;
        NullSink sink;
        for (size_t at = 0; at < stream.size(); at += 4096)
            parser.feed(stream.data() + at, std::min<size_t>(4096, stream.size() - at), sink);
        benchmark::DoNotOptimize(sink.frames);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

// The same, each byte a record of its own.
void parse_records(benchmark::State& state, const Bytes& stream)
{
    for (auto _ : state) {
        CFrameParser parser;
        NullSink sink;
        for (size_t at = 0; at < stream.size(); ++at) {
            parser.feed(stream.data() + at, 1, sink);
            parser.end_record(sink);
        }
        benchmark::DoNotOptimize(sink.frames);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void BM_HeldHeadersOverLinkingCandidates(benchmark::State& state)
{
    static const Bytes s = held_headers_over_linking_candidates();
    parse(state, s);
}

void BM_HeldHeadersOverLinkingCandidatesRecordPerByte(benchmark::State& state)
{
    static const Bytes s = held_headers_over_linking_candidates();
    parse_records(state, s);
}

void BM_InStep(benchmark::State& state)
{
    static const Bytes s = in_step();
    parse(state, s);
}

void BM_NestedTakeovers(benchmark::State& state)
{
    static const Bytes s = nested_takeovers(0xA000);
    parse(state, s);
}

void BM_NestedDoubtfulTakeovers(benchmark::State& state)
{
    static const Bytes s = nested_takeovers(0x1234);
    parse(state, s);
}

void BM_LinkedDoubtfulHeaders(benchmark::State& state)
{
    static const Bytes s = repeated({0x80, 0x14, 0x00});
    parse(state, s);
}

void BM_DensePassingHeaders(benchmark::State& state)
{
    static const Bytes s = repeated({0x80, 0xA0, 0x00});
    parse(state, s);
}

void BM_FailingCrcChallengers(benchmark::State& state)
{
    static const Bytes s = repeated({0x81, 0xA0, 0x00});
    parse(state, s);
}

void BM_Garbage(benchmark::State& state)
{
    static const Bytes s = garbage();
    parse(state, s);
}

void BM_WeightedGarbage(benchmark::State& state)
{
    static const Bytes s = weighted_garbage();
    parse(state, s);
}

void BM_DrawnFrom81A000(benchmark::State& state)
{
    static const Bytes s = drawn_from({0x81, 0xA0, 0x00});
    parse(state, s);
}

void BM_DrawnFrom80A0000102FF(benchmark::State& state)
{
    static const Bytes s = drawn_from({0x80, 0xA0, 0x00, 0x01, 0x02, 0xFF});
    parse(state, s);
}

void BM_HeaderRuns(benchmark::State& state)
{
    static const Bytes s = header_runs();
    parse(state, s);
}

} // namespace

BENCHMARK(BM_InStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedTakeovers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DensePassingHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FailingCrcChallengers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkedDoubtfulHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedDoubtfulTakeovers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeldHeadersOverLinkingCandidates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeldHeadersOverLinkingCandidatesRecordPerByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Garbage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeightedGarbage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawnFrom81A000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawnFrom80A0000102FF)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
