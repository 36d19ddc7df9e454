// The capture analyzer against blocks that no watcher source sends: cut,
// malformed, hostile. Each must end with clear counts, in bounded time, and
// never read past its block (AddressSanitizer watches the last point).
#include <gtest/gtest.h>

#include <random>

#include "capturefixture.h"

using namespace capturebytes;

namespace {

// Blocks are copied into exactly sized heap buffers, so that a read past the
// end is a heap overflow the sanitizer sees.
void feedExact(CaptureAnalyzer& a, int flow, const Bytes& b)
{
    std::vector<char> exact(b.begin(), b.end());
    if (flow == 1)
        a.treatOrvigilFlowIProtEvt(exact.data(), int(exact.size()));
    else
        a.treatOrvigilFlowOvp(exact.data(), int(exact.size()));
}

// A bus sequence with every decoding class and some errors.
std::vector<Bytes> busFrames()
{
    std::vector<Bytes> f;
    for (uint16_t i = 0; i < 6; ++i) {
        f.push_back(idDat(uint16_t(0x0100 + i)));
        f.push_back(rpDat({uint8_t(i), 0x11, 0x22, 0x05}));
    }
    f.push_back(idDat(0x1405));
    f.push_back(idDat(0x0300, 0x05));
    f.push_back(frame({0x14, 1, 2, 3, 4, 5, 6}));
    f.push_back(frame({0x40}));
    f.push_back(idDat(0x0400, 0x29));
    f.push_back(frame({0x28, 0x04, 0x00}));
    f.push_back(frame({0x07, 0x01}));       // unknown control
    f.push_back(frame({0x03, 0x01, 0x02, 0x03})); // wrong size
    f.push_back(idDat(0x01E0));
    return f;
}

Fields fieldsOf(size_t i)
{
    Fields f;
    f.aboveIfc = uint32_t(100 + i);
    f.fc = uint16_t(40 + i % 7);
    f.glc = uint16_t(i % 3);
    f.jitter = uint8_t(i % 5);
    f.status = (i % 11 == 10) ? 0x01 : 0;
    return f;
}

// Card event records of `perRecord` frames each, CP from 0.
std::vector<Bytes> eventRecords(const std::vector<Bytes>& frames, size_t perRecord)
{
    std::vector<Bytes> records;
    for (size_t i = 0; i < frames.size(); i += perRecord) {
        Bytes data;
        for (size_t j = i; j < std::min(frames.size(), i + perRecord); ++j)
            append(data, tlvRecord(frames[j], fieldsOf(j)));
        records.push_back(eventRecord(uint8_t(records.size()), data, 0xA000, records.size() % 2 == 1));
    }
    return records;
}

// The same frames as watcher packets at 1 Mbit/s, where a tenth of a
// microsecond is a tick, `perPacket` frames a packet.
std::vector<Bytes> packets(const std::vector<Bytes>& frames, size_t perPacket)
{
    std::vector<Bytes> out;
    for (size_t i = 0; i < frames.size(); i += perPacket) {
        std::vector<Bytes> records;
        for (size_t j = i; j < std::min(frames.size(), i + perPacket); ++j) {
            const Fields tf = fieldsOf(j);
            PacketFields pf;
            pf.status = tf.status;
            pf.fc = tf.fc;
            pf.silence = tf.aboveIfc;
            pf.glc = tf.glc;
            pf.jitter = uint8_t(tf.jitter * 4);
            pf.stampUs = 1700000000000000ull + j * 100;
            records.push_back(packetRecord(frames[j], pf));
            if (j % 4 == 0)
                records.push_back(Bytes{0xC1, 0x00, 0x04, 0x00});
        }
        out.push_back(packet(out.size() + 1, records));
    }
    return out;
}

Bytes joined(const std::vector<Bytes>& parts, size_t from = 0, size_t to = SIZE_MAX)
{
    Bytes b;
    for (size_t i = from; i < std::min(to, parts.size()); ++i)
        append(b, parts[i]);
    return b;
}

std::string digestOf(int flow, const std::vector<Bytes>& blocks)
{
    CaptureFixture c(1);
    c.analyzer.setStatusByteId(0x0101, true);
    for (const Bytes& b : blocks)
        feedExact(c.analyzer, flow, b);
    EXPECT_EQ(c.analyzer.malformedRecordCount(), 0u);
    return stateDigest(c.s(), true);
}

} // namespace

TEST(CaptureEquivalence, EventRecordsPacketsAndEveryBlockCutGiveTheSameState)
{
    const std::vector<Bytes> frames = busFrames();
    const std::vector<Bytes> records = eventRecords(frames, 3);
    const std::vector<Bytes> packs = packets(frames, 2);

    const std::string reference = digestOf(1, {joined(records)});
    EXPECT_NE(reference.find("frames 21"), std::string::npos) << reference;
    EXPECT_EQ(digestOf(2, {joined(packs)}), reference);
    for (size_t k = 1; k < records.size(); ++k)
        EXPECT_EQ(digestOf(1, {joined(records, 0, k), joined(records, k)}), reference) << "cut at record " << k;
    for (size_t k = 1; k < packs.size(); ++k)
        EXPECT_EQ(digestOf(2, {joined(packs, 0, k), joined(packs, k)}), reference) << "cut at packet " << k;
    // One record or packet a block.
    EXPECT_EQ(digestOf(1, records), reference);
    EXPECT_EQ(digestOf(2, packs), reference);
}

namespace {

// Every cut is fed to an analyzer of its own, whose per-identifier table is
// built afresh (slow under the sanitizers): the cuts of each block run as
// kCutParts tests, the part p taking the cuts k with k % kCutParts == p, so
// that each stays a few seconds long on a loaded machine. Together they
// take every cut.
const int kCutParts = 12;

class CaptureCutParts : public ::testing::TestWithParam<int>
{
};

} // namespace

TEST_P(CaptureCutParts, EveryCutOfACardEventBlockDropsTheCutRecordOnly)
{
    const std::vector<Bytes> records = eventRecords(busFrames(), 4);
    const Bytes block = joined(records);
    std::vector<size_t> ends;
    size_t end = 0;
    for (const Bytes& r : records)
        ends.push_back(end += r.size());
    ASSERT_GT(block.size(), size_t(kCutParts));
    for (size_t k = size_t(GetParam()); k <= block.size(); k += kCutParts) {
        CaptureFixture c;
        feedExact(c.analyzer, 1, Bytes(block.begin(), block.begin() + long(k)));
        size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= k)
            ++whole;
        const bool atBoundary = k == 0 || ends[whole - (whole ? 1 : 0)] == k;
        const quint64 frames = std::min<quint64>(4 * whole, 21);
        ASSERT_EQ(c.s().frameCount, frames) << "cut at " << k;
        ASSERT_EQ(c.s().overflowErrorCount, atBoundary ? 0u : 1u) << "cut at " << k;
    }
}

TEST_P(CaptureCutParts, EveryCutOfAPacketDropsTheCutRecordOnly)
{
    const std::vector<Bytes> frames = busFrames();
    const Bytes block = packets(frames, frames.size()).front();
    ASSERT_GT(block.size(), size_t(kCutParts));
    for (size_t k = size_t(GetParam()); k <= block.size(); k += kCutParts) {
        CaptureFixture c;
        feedExact(c.analyzer, 2, Bytes(block.begin(), block.begin() + long(k)));
        // Hand count: the records wholly inside the cut.
        size_t pos = 16, whole = 0;
        while (k >= 16 && pos + 3 <= k) {
            const size_t len = size_t(block[pos + 1] << 8 | block[pos + 2]);
            if (pos + len > k)
                break;
            if (block[pos] == 0xC0)
                ++whole;
            pos += len;
        }
        ASSERT_EQ(c.s().frameCount, whole) << "cut at " << k;
        ASSERT_EQ(c.s().overflowErrorCount, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Part, CaptureCutParts, ::testing::Range(0, kCutParts));

struct HostileRow
{
    const char* name;
    int flow;
    Bytes block;
    quint64 frames;
    quint64 acquisitionErrors;
    bool malformed;
    quint64 sizeErrors;
};

// Listed by its name, not by its bytes, beside the test's name.
static void PrintTo(const HostileRow& row, std::ostream* os) { *os << row.name; }

class CaptureHostile : public ::testing::TestWithParam<HostileRow>
{
};

TEST_P(CaptureHostile, EndsWithClearCounts)
{
    const HostileRow& row = GetParam();
    CaptureFixture c;
    feedExact(c.analyzer, row.flow, row.block);
    EXPECT_EQ(c.s().frameCount, row.frames);
    EXPECT_EQ(c.s().overflowErrorCount, row.acquisitionErrors);
    EXPECT_EQ(c.analyzer.malformedRecordCount() > 0, row.malformed);
    EXPECT_EQ(c.s().sizeErrorCount, row.sizeErrors);
}

namespace {

Bytes withLength(Bytes record, uint16_t len)
{
    record[5] = uint8_t(len >> 8);
    record[6] = uint8_t(len);
    return record;
}

Bytes nested(int depth)
{
    // Each node holds the next one: lengths 3 x (depth - 1), ..., 3, 0.
    Bytes b;
    for (int i = 0; i < depth; ++i)
        put(b, (uint64_t(0xC0) << 16) | uint64_t(3 * (depth - 1 - i)), 3);
    return b;
}

Bytes garbage(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& x : b)
        x = uint8_t(rng());
    return b;
}

std::vector<HostileRow> hostileRows()
{
    const Bytes id = tlvRecord(idDat(0x0100));
    const Bytes valid = eventRecord(0, id);
    Bytes validThenCut = valid;
    append(validThenCut, Bytes(valid.begin(), valid.begin() + 9));
    Bytes unknownTop{0x20, 0x02, 0xAB, 0xCD};
    append(unknownTop, id);
    // A frame node whose first child has an unknown tag holding bytes that
    // would read as a frame: skipped by its length.
    Bytes strangeChild{0x55, 0x05, 0x90, 0x00, 0x02, 0x07, 0x07};
    const Bytes frameBytes = idDat(0x0100);
    strangeChild.push_back(0x90);
    put(strangeChild, frameBytes.size(), 2);
    append(strangeChild, frameBytes);
    Bytes strangeNode{0xC0};
    put(strangeNode, strangeChild.size(), 2);
    append(strangeNode, strangeChild);
    // A child announcing more than its node holds ends the node.
    Bytes overrun{0xC0, 0x00, 0x04, 0x90, 0x00, 0x09, 0x03};
    const Bytes rec = packetRecord(idDat(0x0100));
    const Bytes rec2 = packetRecord(idDat(0x0101));
    Bytes twoPackets = packet(1, {rec});
    append(twoPackets, packet(2, {rec2}));
    Bytes short29{0xC0, 0x00, 29};
    short29.resize(29, 0);
    const Bytes shortFrameFirst = packet(1, {short29, rec});
    return {
        {"lenPastTheBlock", 1, withLength(valid, 0xFFFF), 0, 1, true, 0},
        {"validThenCut", 1, validThenCut, 1, 1, true, 0},
        {"headerOnly", 1, Bytes(valid.begin(), valid.begin() + 5), 0, 1, true, 0},
        {"swNotCapture", 1, eventRecord(0, id, 0x8001), 0, 0, false, 0},
        {"nested20000", 1, eventRecord(0, nested(20000)), 1, 0, true, 0},
        {"topLevelLeafIsNoFrame", 1, eventRecord(0, unknownTop), 1, 0, true, 0},
        {"unknownChildSkippedByLength", 1, eventRecord(0, strangeNode), 1, 0, true, 0},
        {"childOverrunsItsNode", 1, eventRecord(0, overrun), 1, 0, true, 0},
        {"nodeCutByItsData", 1, eventRecord(0, Bytes(id.begin(), id.end() - 3)), 1, 0, true, 0},
        {"sixByteResponseAnnouncing200", 1, eventRecord(0, tlvRecord(frame({0x02, 0x40, 200, 0xAA}))), 1, 0, false, 1},
        {"packetShorterThanItsHeader", 2, Bytes{'O', 'V', 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 0, 0, false, 0},
        {"packetRecordOfLength0", 2, packet(1, {Bytes{0xC1, 0x00, 0x00}, rec}), 0, 0, true, 0},
        {"packetRecordOfLength3", 2, packet(1, {Bytes{0xC1, 0x00, 0x03}, rec}), 1, 0, false, 0},
        {"recordCountAllOnes", 2, packet(1, {rec, rec2}, 0xFFFFFFFFu), 2, 0, false, 0},
        {"severalPacketsABlock", 2, twoPackets, 2, 0, false, 0},
        {"frameRecordShorterThanItsHeader", 2, shortFrameFirst, 0, 0, true, 0},
        {"garbageAsEvents", 1, garbage(4096, 1), 0, 1, true, 0},
    };
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Table, CaptureHostile, ::testing::ValuesIn(hostileRows()),
                         [](const ::testing::TestParamInfo<HostileRow>& i) { return std::string(i.param.name); });

TEST(CaptureRobustness, RandomDamageNeverBreaksTheAnalyzer)
{
    const std::vector<Bytes> frames = busFrames();
    const Bytes events = joined(eventRecords(frames, 5));
    const std::vector<Bytes> packs = packets(frames, 3);
    std::mt19937 rng(31);
    CaptureFixture c;
    for (int round = 0; round < 3000; ++round) {
        const int flow = 1 + round % 2;
        Bytes b = flow == 1 ? events : packs[size_t(round / 2) % packs.size()];
        const int damage = 1 + int(rng() % 8);
        for (int d = 0; d < damage && !b.empty(); ++d) {
            switch (rng() % 4) {
            case 0: b[rng() % b.size()] = uint8_t(rng()); break;
            case 1: b.resize(rng() % b.size()); break;
            case 2: b.insert(b.begin() + long(rng() % b.size()), uint8_t(rng())); break;
            default: b[rng() % b.size()] = 0xFF; break;
            }
        }
        const quint64 before = c.s().frameCount;
        feedExact(c.analyzer, flow, b);
        // A frame needs at least a 3-byte record.
        ASSERT_LE(c.s().frameCount - before, b.size() / 3 + 1);
    }
    // State grows with the frames that decode, whatever the damage: an
    // identifier frame opens at most its own transaction and closes the
    // previous one's, a response at most one.
    quint64 counted = 0;
    for (quint64 n : c.s().frameTypeCounters)
        counted += n;
    EXPECT_LE(c.s().transactions.size(), 2 * counted);
    EXPECT_LE(c.s().touchedIdentifiers.size(), counted);
}

// Frames that fail their checks (FCS, control byte) leave no transaction and
// no identifier behind, however many distinct identifiers they carry.
TEST(CaptureRobustness, FramesWithErrorsGrowNoState)
{
    CaptureFixture c;
    for (int block = 0; block < 16; ++block) {
        Bytes data;
        for (int i = 0; i < 256; ++i) {
            const uint16_t id = uint16_t(block * 256 + i);
            Bytes badFcs = idDat(id, i % 2 ? 0x05 : 0x03);
            badFcs.back() ^= 0x5A;
            append(data, tlvRecord(badFcs));
            append(data, tlvRecord(frame({0x07, uint8_t(id >> 8), uint8_t(id)})));
        }
        feedExact(c.analyzer, 1, eventRecord(uint8_t(block), data));
    }
    EXPECT_EQ(c.s().fcsErrorCount, 4096u);
    EXPECT_EQ(c.s().controlErrorCount, 4096u);
    EXPECT_TRUE(c.s().transactions.empty());
    EXPECT_TRUE(c.s().touchedIdentifiers.empty());
}
