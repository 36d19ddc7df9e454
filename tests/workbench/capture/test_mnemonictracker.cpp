// Mnemonic tracking through the capture engine's frame chain: which responses
// are decoded, when a change is recorded, and how the sampled series line up
// with their sample times. Values are worked out by hand from the frame bytes.
#include <gtest/gtest.h>

#include <QStringListModel>

#include "capturefixture.h"
#include "mnemonictracker.h"
#include "qt_print.h"

using namespace capturebytes;

namespace {

// The analyzer's frames handed to a tracker, as the main window does.
class TrackingHooks : public RecordingHooks
{
public:
    MnemonicTracker* tracker = nullptr;
    void beginFrame() override
    {
        RecordingHooks::beginFrame();
        tracker->beginFrame();
    }
    void treatMnemos(bool changed, const CapturedFrame& frame) override
    {
        RecordingHooks::treatMnemos(changed, frame);
        tracker->treatMnemos(changed, frame, analyzer->state());
    }
};

struct Tracking
{
    CaptureFixture c;
    TrackingHooks hooks;
    MnemonicTracker tracker;
    QStringListModel design{QStringList{"a", "b", "c", "d"}};
    qint64 steadyMs = 0;

    Tracking()
    {
        hooks.analyzer = &c.analyzer;
        hooks.tracker = &tracker;
        c.analyzer.setHooks(&hooks);
        tracker.setClock([this] { return steadyMs; });
        tracker.clear();
    }
    QPersistentModelIndex row(int r) { return QPersistentModelIndex(design.index(r)); }
    // ID_DAT of `id` and its response, 1 ms of bus time apart.
    void variable(quint16 id, const Bytes& data)
    {
        Fields timing;
        timing.aboveIfc = 5000; // ticks of 0.1 µs at 1 Mbit/s: 0.5 ms each frame
        c.feed({idDat(id), rpDat(data)}, timing);
    }
    std::vector<QVariant> values(int slot)
    {
        const QList<QVariant> list = tracker.series(slot);
        return std::vector<QVariant>(list.begin(), list.end());
    }
};

// A message response: control, destination and source addresses, data.
Bytes message(quint8 ctrl, std::initializer_list<uint8_t> addresses, const Bytes& data)
{
    Bytes f{ctrl};
    for (uint8_t a : addresses)
        f.push_back(a);
    append(f, data);
    put(f, fipFcs(f), 2);
    return f;
}

} // namespace

TEST(MnemonicTracking, ChangedValuesAreCountedAndSampledOncePerFrame)
{
    Tracking t;
    t.tracker.addVariableMnemonic(0x0200, t.row(0), MnemoField{MnemoType::UInt8, false, 0, 7});
    t.tracker.addVariableMnemonic(0x0200, t.row(1), MnemoField{MnemoType::UInt16, true, 8, 23});
    t.variable(0x0200, {0x05, 0x12, 0x34});
    ASSERT_EQ(t.tracker.sampleCount(), 1); // both changed: one sample time
    EXPECT_TRUE(t.tracker.changedInFrame(0));
    EXPECT_TRUE(t.tracker.changedInFrame(1));
    EXPECT_EQ(t.tracker.valueText(0), "5");
    EXPECT_EQ(t.tracker.valueText(1), "4660"); // 0x1234 read big-endian
    EXPECT_EQ(t.tracker.sampleTimeMs(0), qint64(t.c.s().frameTimeUs / 1000));

    // Only the second byte changes: the first Mnemonic records nothing.
    t.variable(0x0200, {0x05, 0x12, 0x35});
    EXPECT_FALSE(t.tracker.changedInFrame(0));
    EXPECT_TRUE(t.tracker.changedInFrame(1));
    EXPECT_EQ(t.tracker.changeCount(0), 1u);
    EXPECT_EQ(t.tracker.changeCount(1), 2u);
    EXPECT_EQ(t.values(0), (std::vector<QVariant>{5, 5}));
    EXPECT_EQ(t.values(1), (std::vector<QVariant>{0x1234, 0x1235}));
}

TEST(MnemonicTracking, AFrameChangedOutsideTheBitsRecordsNothing)
{
    Tracking t;
    t.tracker.addVariableMnemonic(0x0200, t.row(0), MnemoField{MnemoType::Bool, false, 3, 3});
    t.variable(0x0200, {0x08, 0x00});
    t.variable(0x0200, {0x08, 0xFF}); // the frame changed, bit 3 did not
    t.variable(0x0200, {0x0F, 0x00});
    EXPECT_EQ(t.tracker.changeCount(0), 1u);
    EXPECT_EQ(t.tracker.sampleCount(), 1);
    EXPECT_EQ(t.values(0), (std::vector<QVariant>{true}));
}

TEST(MnemonicTracking, ALaterFirstValueIsRepeatedBackToTheFirstSample)
{
    Tracking t;
    t.tracker.addVariableMnemonic(0x0200, t.row(0), MnemoField{MnemoType::UInt8, false, 0, 7});
    t.tracker.addVariableMnemonic(0x0300, t.row(1), MnemoField{MnemoType::Int8, false, 0, 7});
    t.variable(0x0200, {1});
    t.variable(0x0200, {2});
    t.variable(0x0300, {0xFE});
    EXPECT_EQ(t.tracker.sampleCount(), 3);
    EXPECT_EQ(t.values(0), (std::vector<QVariant>{1, 2, 2}));
    EXPECT_EQ(t.values(1), (std::vector<QVariant>{-2, -2, -2}));
}

TEST(MnemonicTracking, WithoutChangesASampleIsTakenEverySecondWhileResponsesArrive)
{
    Tracking t;
    t.tracker.addVariableMnemonic(0x0200, t.row(0), MnemoField{MnemoType::UInt8, false, 0, 7});
    t.variable(0x0200, {7});
    t.steadyMs += 1000; // not more than the period yet
    t.variable(0x0200, {7});
    EXPECT_EQ(t.tracker.sampleCount(), 1);
    t.steadyMs += 1;
    t.variable(0x0200, {7});
    EXPECT_EQ(t.tracker.sampleCount(), 2);
    // Identifier frames alone are no responses: no sample.
    t.steadyMs += 5000;
    t.c.feed({idDat(0x0200), idDat(0x0201)});
    EXPECT_EQ(t.tracker.sampleCount(), 2);
    t.variable(0x0200, {7});
    EXPECT_EQ(t.tracker.sampleCount(), 3);
    EXPECT_EQ(t.values(0), (std::vector<QVariant>{7, 7, 7}));
}

TEST(MnemonicTracking, MessageMnemonicsAloneStillDecodeMessages)
{
    Tracking t;
    const quint64 key = Q_UINT64_C(0x0C0D020A0B01);
    t.tracker.addMessageMnemonic(key, t.row(0), MnemoField{MnemoType::UInt16, false, 0, 15});
    t.c.feed({idDat(0x0100, 0x05), message(0x14, {0x0C, 0x0D, 0x02, 0x0A, 0x0B, 0x01}, {0x34, 0x12})});
    EXPECT_EQ(t.tracker.valueText(0), "4660");
    // Another address pair has no Mnemonic.
    t.c.feed({idDat(0x0100, 0x05), message(0x04, {0x0C, 0x0D, 0x02, 0x0A, 0x0B, 0x02}, {0x00, 0x00})});
    EXPECT_EQ(t.tracker.changeCount(0), 1u);
}

TEST(MnemonicTracking, TheStatusByteIsNoData)
{
    Tracking t;
    t.c.analyzer.setStatusByteId(0x0200, true);
    t.tracker.addVariableMnemonic(0x0200, t.row(0), MnemoField{MnemoType::UInt16, false, 0, 15});
    t.tracker.addVariableMnemonic(0x0200, t.row(1), MnemoField{MnemoType::UInt8, false, 16, 23});
    t.variable(0x0200, {0x01, 0x02, 0x05});
    EXPECT_EQ(t.tracker.valueText(0), "513");
    EXPECT_FALSE(t.tracker.hasText(1)); // its bits would be the status byte
}

TEST(MnemonicTracking, TextsAndBytesKeepNoSeries)
{
    Tracking t;
    t.tracker.addVariableMnemonic(0x0200, t.row(0), MnemoField{MnemoType::Ascii, false, 0, 15});
    t.tracker.addVariableMnemonic(0x0200, t.row(1), MnemoField{MnemoType::Hexa, false, 0, 15});
    t.variable(0x0200, {'O', 'K'});
    EXPECT_EQ(t.tracker.valueText(0), "OK");
    EXPECT_EQ(t.tracker.valueText(1), "0x4b4f");
    EXPECT_FALSE(t.tracker.hasSeries(0));
    EXPECT_FALSE(t.tracker.hasSeries(1));
}

TEST(MnemonicTracking, TheOldestSamplesAreDroppedPastTheBound)
{
    Tracking t;
    t.tracker.addVariableMnemonic(0x0200, t.row(0), MnemoField{MnemoType::UInt16, false, 0, 15});
    const int total = MnemonicTracker::kMaxSamples + 3;
    for (int i = 0; i < total; ++i)
        t.variable(0x0200, {quint8(i), quint8(i >> 8)});
    EXPECT_EQ(t.tracker.sampleCount(), MnemonicTracker::kMaxSamples);
    EXPECT_TRUE(t.tracker.samplesDropped());
    EXPECT_EQ(t.tracker.sampleValue(0, 0), QVariant(3));
    EXPECT_EQ(t.tracker.sampleValue(0, MnemonicTracker::kMaxSamples - 1), QVariant((total - 1) & 0xFFFF));
    EXPECT_LT(t.tracker.sampleTimeMs(0), t.tracker.sampleTimeMs(1) + 1);
}

TEST(MnemonicTracking, ASeriesGrowsFromItsFirstChangeUpToTheBound)
{
    Tracking t;
    t.tracker.addVariableMnemonic(0x0200, t.row(0), MnemoField{MnemoType::UInt16, false, 0, 15});
    t.tracker.addVariableMnemonic(0x0300, t.row(1), MnemoField{MnemoType::UInt8, false, 0, 7});
    const int total = MnemonicTracker::kMaxSamples + 3;
    for (int i = 0; i < total; ++i)
        t.variable(0x0200, {quint8(i), quint8(i >> 8)});
    EXPECT_EQ(t.tracker.heldValues(), quint64(MnemonicTracker::kMaxSamples));
    // The second Mnemonic changes once: one value more, not a full series.
    t.variable(0x0300, {9});
    EXPECT_EQ(t.tracker.heldValues(), quint64(MnemonicTracker::kMaxSamples) + 1);
    // It still reads 9 at every sample time, the earlier ones included.
    const int last = MnemonicTracker::kMaxSamples - 1;
    EXPECT_EQ(t.tracker.sampleValue(1, 0), QVariant(9u));
    EXPECT_EQ(t.tracker.sampleValue(1, last), QVariant(9u));
    EXPECT_EQ(t.tracker.sampleValue(0, last), QVariant(uint((total - 1) & 0xFFFF)));
    // Samples arrive: it grows with them, up to the bound.
    for (int i = 0; i < total; ++i)
        t.variable(0x0300, {quint8(10 + i)});
    EXPECT_EQ(t.tracker.heldValues(), 2 * quint64(MnemonicTracker::kMaxSamples));
    EXPECT_EQ(t.tracker.sampleValue(1, last), QVariant(uint(quint8(10 + total - 1))));
    EXPECT_EQ(t.tracker.sampleValue(0, last), QVariant(uint((total - 1) & 0xFFFF)));
}

TEST(MnemonicTracking, AResetForgetsEverything)
{
    Tracking t;
    t.tracker.addVariableMnemonic(0x0200, t.row(0), MnemoField{MnemoType::UInt8, false, 0, 7});
    t.variable(0x0200, {1});
    const quint64 generation = t.tracker.generation();
    t.tracker.clear();
    EXPECT_TRUE(t.tracker.isEmpty());
    EXPECT_EQ(t.tracker.sampleCount(), 0);
    EXPECT_NE(t.tracker.generation(), generation);
    t.variable(0x0200, {2});
    EXPECT_EQ(t.tracker.count(), 0);
}
