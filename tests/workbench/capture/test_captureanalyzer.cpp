// The capture analyzer over hand-written blocks: every expected value below
// is worked out from the record layouts and the decoding rules, not taken
// from the analyzer.
#include <iomanip>

#include <gtest/gtest.h>

#include "capturefixture.h"
#include "qt_print.h"

using namespace capturebytes;

namespace {

// Formats a 16-bit value as "0x" and four lowercase, zero-padded hex digits, e.g. 0x103 gives
// "0x0103", the form the analyzer's identifier and FCS fields are compared against.
QString hex4(uint16_t v)
{
    return QStringLiteral("0x%1").arg(v, 4, 16, QLatin1Char('0'));
}

// Writes each byte as two lowercase hex digits followed by a space, trailing space included, so
// {0x11, 0x22} gives "11 22 " and an empty buffer gives an empty string; this matches the
// analyzer's data and rescue texts.
QString dump(const Bytes& b)
{
    QString t;
    for (uint8_t x : b)
        t += QStringLiteral("%1 ").arg(x, 2, 16, QLatin1Char('0'));
    return t;
}

// The expectations treat every frame of one feed call as carrying these values: two frames at
// silence 100 and fc 50 give 2 × (100 + 50) = 300 bus ticks below.
Fields timing(uint32_t silence, uint16_t fc, uint16_t status = 0)
{
    Fields f;
    f.aboveIfc = silence;
    f.fc = fc;
    f.status = status;
    return f;
}

// A failed lookup records a non-fatal failure naming identifier and control byte in hex, then
// returns a static default record, so the chained field checks that follow still run without
// dereferencing null.
const TransactionRecord& tx(CaptureFixture& c, uint16_t id, uint8_t ctrl)
{
    const TransactionRecord* r = c.s().findTransaction(id, ctrl);
    EXPECT_NE(r, nullptr) << std::hex << id << ' ' << int(ctrl);
    static const TransactionRecord none;
    return r ? *r : none;
}

} // namespace

// Pins the FCS oracle the fixture's frame builders rely on; if it drifted, every FCS value built
// from it below would stay self-consistent yet wrong.
TEST(CaptureOracle, FcsOfTheCheckStringIsTheKnownOne)
{
    // "123456789", FIP column of the vectors made with crcmod.
    EXPECT_EQ(fipFcs(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xce3c);
}

TEST(CaptureDecoding, IdDatFollowedByItsRpDat)
{
    CaptureFixture c;
    const Bytes id = idDat(0x0103);
    const Bytes rp = rpDat({0x11, 0x22});
    c.feed({id, rp}, timing(100, 50));

    const CaptureState& s = c.s();
    EXPECT_EQ(s.frameCount, 2u);
    EXPECT_EQ(s.frameTypeCounters[0], 1u); // idDat
    EXPECT_EQ(s.frameTypeCounters[4], 1u); // rpDat
    EXPECT_EQ(tx(c, 0x0103, 0x03).state, 0x83);
    EXPECT_TRUE(s.identifiers[0x0103].answered);
    // Both frames count as variable traffic: 2 × (100 + 50) = 300.
    EXPECT_EQ(s.variableBusTicks, 300u);
    // Only one of the two 100-tick silences is a turnaround, so the count is 100, not 200.
    EXPECT_EQ(s.turnaroundTicks, 100u);
    // Previous frame 50 + mean turnaround 0 + this frame 50.
    EXPECT_EQ(tx(c, 0x0103, 0x03).duration, 100u);
    EXPECT_EQ(s.identifiers[0x0103].idDuration, 100u);
    EXPECT_EQ(tx(c, 0x0103, 0x03).valueChangeCount, 1u);
    EXPECT_EQ(tx(c, 0x0103, 0x03).dataLength, 2u);
    EXPECT_EQ(tx(c, 0x0103, 0x03).refreshState, TransactionRecord::RefreshDash);
    // Frame counts land under the control byte of each frame itself.
    EXPECT_EQ(tx(c, 0x0103, 0x03).frameCount, 1u);
    EXPECT_EQ(tx(c, 0x0103, 0x02).frameCount, 1u);
    // The identifier was answered, so nothing is reported as a macrocycle identifier, unlike the
    // unanswered case in the next test.
    EXPECT_TRUE(c.hooks.macrocycleIds.empty());

    // Asserted, not expected, because the indexing below needs both frames.
    ASSERT_EQ(c.hooks.frames.size(), 2u);
    const SeenFrame& first = c.hooks.frames[0];
    EXPECT_FALSE(first.changed); // the first frame of a capture
    EXPECT_TRUE(first.mnemos);
    EXPECT_EQ(first.fields[8], "ID_DAT");
    EXPECT_EQ(first.fields[9], "0x0103");
    // An identifier frame carries no data, so its length field stays empty.
    EXPECT_EQ(first.fields[11], "");
    // The FCS field shows the last two frame bytes as read, big-endian; in the 5-byte ID_DAT these
    // are bytes 3 and 4.
    EXPECT_EQ(first.fields[21], hex4(uint16_t(id[3] << 8 | id[4])));
    const SeenFrame& second = c.hooks.frames[1];
    EXPECT_TRUE(second.changed);
    // Fields 8 to 13 of the response: name, identifier taken from the preceding ID_DAT, class,
    // data length, an empty field 12 and the data bytes.
    const QStringList expected = {"RP_DAT", "0x0103", "MPS", "2", "", "11 22 "};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(second.fields[8 + i], expected[i]) << "field " << 8 + i;
    // No status byte identifier is configured, so field 18 is "false" and the two status texts are
    // "-".
    EXPECT_EQ(second.fields[18], "false");
    EXPECT_EQ(second.fields[19], "-");
    EXPECT_EQ(second.fields[20], "-");
    // In the 7-byte RP_DAT the FCS sits at bytes 5 and 6, after control, two header bytes and two
    // data bytes.
    EXPECT_EQ(second.fields[21], hex4(uint16_t(rp[5] << 8 | rp[6])));
}

TEST(CaptureDecoding, IdentifierFrameWithoutReplyCountsAMissingReply)
{
    CaptureFixture c;
    // The second ID_DAT closes the first as unanswered; it is still pending itself, so only one
    // missing reply is counted.
    c.feed({idDat(0x1403), idDat(0x1403)}, timing(100, 50));
    const CaptureState& s = c.s();
    EXPECT_EQ(tx(c, 0x1403, 0x03).state, 0x85);
    EXPECT_EQ(tx(c, 0x1403, 0x03).noReplyCount, 1u);
    EXPECT_EQ(s.unansweredIdCount, 1u);
    // The silence that ended the wait is the 100 ticks before the second ID_DAT.
    EXPECT_EQ(s.unansweredSilenceTicks, 100u);
    EXPECT_EQ(s.identifiers[0x1403].idDuration, 50u); // previous frame + mean unanswered silence 0
    EXPECT_EQ(s.identifiers[0x1403].presenceState, 0x85);
    EXPECT_TRUE(s.identifiers[0x1403].has & IdentifierRecord::HasPresenceChangeTime);
    // The presence change is stamped with the fixture's clock, not with frame time.
    EXPECT_EQ(s.identifiers[0x1403].presenceChangeMs, c.nowMs);
    // The unanswered identifier is reported exactly once.
    EXPECT_EQ(c.hooks.macrocycleIds, std::vector<quint16>{0x1403});
    EXPECT_FALSE(s.identifiers[0x1403].answered);
}

// The frames end on an identifier frame (the capture stops, the conversion
// reads its last record, the bus falls silent): it is counted unanswered,
// once, without a silence for the mean of unanswered identifiers.
TEST(CaptureDecoding, AnIdentifierFrameStillWaitingAtTheEndIsCountedUnanswered)
{
    // Each row is fed to a fresh fixture; noReply is the expected missing-reply count after the
    // end is closed.
    const struct {
        const char* name;
        std::vector<Bytes> frames;
        quint64 noReply; // of (0x1403, ID_DAT)
    } rows[] = {
        {"last frame an identifier", {idDat(0x1403), rpDat({1}), idDat(0x1403)}, 1},
        {"last frame a reply", {idDat(0x1403), rpDat({1})}, 0},
        {"two identifiers", {idDat(0x1403), idDat(0x1403)}, 2},
    };
    for (const auto& row : rows) {
        CaptureFixture c;
        c.feed(row.frames, timing(100, 50));
        // Taken before closing, so the check below proves that closing the pending identifier adds
        // no unanswered count of its own.
        const quint64 unanswered = c.s().unansweredIdCount;
        c.analyzer.closePendingIdentifier();
        // The second call must add nothing: the first row expects 1, not 2, and the third expects
        // 2, one from the second ID_DAT closing the first and one from the close.
        c.analyzer.closePendingIdentifier();
        const TransactionRecord* tx = c.s().findTransaction(0x1403, 0x03);
        ASSERT_NE(tx, nullptr) << row.name;
        EXPECT_EQ(tx->noReplyCount, row.noReply) << row.name;
        EXPECT_EQ(c.s().unansweredIdCount, unanswered) << row.name;
        // The missing-reply state bit follows the count: set in the first and third rows, clear
        // when the capture ends on a reply.
        EXPECT_EQ(bool(tx->state & TxReplyMissing), row.noReply != 0) << row.name;
    }
}

TEST(CaptureDecoding, PaddingAndIdentifierClassesShareTheBusTime)
{
    CaptureFixture c;
    CaptureAnalyzer::Options o;
    o.paddingIdentifier = "1E0";
    // initAnalysisContext follows setOptions so the padding identifier text is parsed; "1E0" reads
    // as hex 0x01E0.
    c.analyzer.setOptions(o);
    c.analyzer.initAnalysisContext();
    EXPECT_EQ(c.s().paddingId, 0x01E0);
    // Each frame is 10 + 5 = 15 ticks: the padding ID_DAT gives 15 padding ticks, control 0x05
    // gives 15 message ticks, controls 0x29 and 0x09 together give 30 aperiodic ticks.
    c.feed({idDat(0x01E0), idDat(0x0300, 0x05), idDat(0x0301, 0x29), idDat(0x0302, 0x09)}, timing(10, 5));
    EXPECT_EQ(c.s().paddingBusTicks, 15u);
    EXPECT_EQ(c.s().variableBusTicks, 15u); // the padding ID_DAT counts here too
    EXPECT_EQ(c.s().messageBusTicks, 15u);
    EXPECT_EQ(c.s().aperiodicBusTicks, 30u);

    o.paddingIdentifier = "no number";
    c.analyzer.setOptions(o);
    c.analyzer.initAnalysisContext();
    // Text that does not parse as a number leaves no padding identifier, 0.
    EXPECT_EQ(c.s().paddingId, 0);
    o.fixedIdPadding = false; // the presence identifiers pad
    c.analyzer.setOptions(o);
    // With fixedIdPadding false, setOptions alone is enough for isPaddingId to accept 0x14AB and
    // refuse 0x1000.
    EXPECT_TRUE(c.analyzer.isPaddingId(0x14AB));
    EXPECT_FALSE(c.analyzer.isPaddingId(0x1000));
}

struct ErrorRow
{
    const char* name;
    Bytes frame;
    // Status byte of the frame record, passed through timing().
    uint16_t status;
    // overflow, noFed, fsd, glitch, control, size, fcs
    std::array<quint64, 7> counts;
    QString description; // field 13
    int typeIndex;       // frame type counted, -1 none
};

// Listed by its name, not by its bytes, beside the test's name.
static void PrintTo(const ErrorRow& row, std::ostream* os) { *os << row.name; }

class CaptureErrors : public ::testing::TestWithParam<ErrorRow>
{
};

// Each row is one frame fed with silence 7 and fc 3, so every error frame adds 7 + 3 = 10 error
// bus ticks.
TEST_P(CaptureErrors, AreCountedAndDescribed)
{
    const ErrorRow& row = GetParam();
    CaptureFixture c;
    c.feedOne(row.frame, timing(7, 3, row.status));
    const CaptureState& s = c.s();
    const std::array<quint64, 7> counts = {s.overflowErrorCount, s.noFedErrorCount, s.fsdErrorCount,
                                           s.glitchErrorCount, s.controlErrorCount, s.sizeErrorCount,
                                           s.fcsErrorCount};
    EXPECT_EQ(counts, row.counts);
    // At most one frame type is counted: none for frames failing FCS, FED or control checks,
    // exactly one when only the size or a status bit is wrong.
    quint64 types = 0;
    for (quint64 t : s.frameTypeCounters)
        types += t;
    EXPECT_EQ(types, row.typeIndex < 0 ? 0u : 1u);
    if (row.typeIndex >= 0) {
        EXPECT_EQ(s.frameTypeCounters[row.typeIndex], 1u);
    }
    EXPECT_EQ(s.errorBusTicks, 10u);
    ASSERT_EQ(c.hooks.frames.size(), 1u);
    // Error frames are never flagged as mnemonic frames and are named "ERROR" in field 8.
    EXPECT_FALSE(c.last().mnemos);
    EXPECT_EQ(c.last().fields[8], "ERROR");
    EXPECT_EQ(c.last().fields[13], row.description);
}

namespace {

// Inverting every bit of the last byte makes the FCS mismatch; the frame must not be empty, as
// back() is called on it.
Bytes withBadFcs(Bytes f)
{
    f.back() ^= 0xFF;
    return f;
}

std::vector<ErrorRow> errorRows()
{
    const Bytes id = idDat(0x0103);
    const Bytes bad = withBadFcs(id);
    // The FCS is computed over every byte but the last two, the ones that hold it; the read value
    // is the damaged frame's bytes 3 and 4.
    const uint16_t calc = fipFcs(Bytes(id.begin(), id.end() - 2));
    const uint16_t read = uint16_t(bad[3] << 8 | bad[4]);
    const QString fcsText = QStringLiteral("Type: FCS Error [read = %1, calculated = %2] - Data Rescue: ")
                                .arg(hex4(read), hex4(calc));
    const Bytes unknown = frame({0x07, 0x01, 0x02});
    const Bytes longId = frame({0x03, 0x01, 0x02, 0x03});
    const Bytes announcing = frame({0x02, 0x40, 200, 0xAA}); // 6 bytes, 200 announced
    // Rows whose error comes from status bits keep intact bytes, so they share a rescue text built
    // from the unchanged frame.
    const QString rescue = QStringLiteral(" - Data Rescue: ") + dump(id);
    // Status 0x08 turns a bad FCS into a No FED error, counted instead of the FCS error; status
    // 0x11 raises both the overflow and glitch counters while the description names the overflow
    // only; the empty frame rescues "None"; a one-byte frame is an FCS error showing 0x0000 for
    // both values.
    return {
        {"wrongFcs", bad, 0, {0, 0, 0, 0, 0, 0, 1}, fcsText + dump(bad), -1},
        {"wrongFcsWithoutFed", bad, 0x08, {0, 1, 0, 0, 0, 0, 0}, "Type: No FED - Data Rescue: " + dump(bad), -1},
        {"unknownControl", unknown, 0, {0, 0, 0, 0, 1, 0, 0},
         "Type: Unknown Control [0x07] - Data Rescue: " + dump(unknown), -1},
        {"identifierTooLong", longId, 0, {0, 0, 0, 0, 0, 1, 0}, "Type: Invalid Data Size - Data Rescue: " + dump(longId), 0},
        {"responseAnnouncingMoreThanItHolds", announcing, 0, {0, 0, 0, 0, 0, 1, 0},
         "Type: Invalid Data Size - Data Rescue: " + dump(announcing), 4},
        {"frameCounterOverflow", id, 0x10, {1, 0, 0, 0, 0, 0, 0}, "Type: Frame Counter Overflow" + rescue, 0},
        {"interFrameCounterOverflow", id, 0x20, {1, 0, 0, 0, 0, 0, 0}, "Type: Inter Frame Counter Overflow" + rescue, 0},
        {"glitches", id, 0x01, {0, 0, 0, 1, 0, 0, 0}, "Type: PRE [Glitches]" + rescue, 0},
        {"noFsd", id, 0x02, {0, 0, 1, 0, 0, 0, 0}, "Type: No FSD" + rescue, 0},
        {"unknownFsd", id, 0x04, {0, 0, 1, 0, 0, 0, 0}, "Type: Unknown FSD" + rescue, 0},
        {"overflowAndGlitchesNameTheOverflow", id, 0x11, {1, 0, 0, 1, 0, 0, 0}, "Type: Frame Counter Overflow" + rescue, 0},
        {"emptyFrame", {}, 0x02, {0, 0, 1, 0, 0, 0, 0}, "Type: No FSD - Data Rescue: None", -1},
        {"oneByteFrame", {0x03}, 0, {0, 0, 0, 0, 0, 0, 1},
         "Type: FCS Error [read = 0x0000, calculated = 0x0000] - Data Rescue: 03 ", -1},
    };
}

} // namespace

// The generator names each instance after its row, so names must stay unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CaptureErrors, ::testing::ValuesIn(errorRows()),
                         [](const ::testing::TestParamInfo<ErrorRow>& info) { return std::string(info.param.name); });

TEST(CaptureDecoding, TheErrorOfAnEmptyFrameChangesNoDecodingState)
{
    CaptureFixture c;
    c.feedOne({}, timing(7, 3, 0x02));
    // The frame is still counted, but the decoding state keeps saying no frame has been seen.
    EXPECT_FALSE(c.s().frameSeen);
    EXPECT_EQ(c.s().frameCount, 1u);
}

struct StatusRow
{
    uint8_t status;
    const char* meaning;
    const char* refresh;
    quint64 noRefresh;
    quint8 refreshState;
};

// Listed by its status byte, not by its bytes, beside the test's name.
static void PrintTo(const StatusRow& row, std::ostream* os)
{
    *os << "0x" << std::hex << std::setw(2) << std::setfill('0') << unsigned(row.status);
}

class CaptureStatusByte : public ::testing::TestWithParam<StatusRow>
{
};

TEST_P(CaptureStatusByte, IsCutFromTheDataAndNamed)
{
    const StatusRow& row = GetParam();
    CaptureFixture c;
    // Configured before feeding, so the last data byte of the 0x0200 response is read as a status
    // byte.
    c.analyzer.setStatusByteId(0x0200, true);
    c.feed({idDat(0x0200), rpDat({0xAA, 0xBB, row.status})}, timing(10, 10));
    const SeenFrame& f = c.last();
    // Three data bytes arrive, the status byte is cut off: length 2, data "aa bb ", and the
    // transaction's dataLength is 2 as well.
    EXPECT_EQ(f.fields[11], "2");
    EXPECT_EQ(f.fields[13], "aa bb ");
    EXPECT_EQ(f.fields[18], "true");
    EXPECT_EQ(f.fields[19], row.meaning);
    EXPECT_EQ(f.fields[20], row.refresh);
    EXPECT_EQ(tx(c, 0x0200, 0x03).noRefreshCount, row.noRefresh);
    EXPECT_EQ(tx(c, 0x0200, 0x03).refreshState, row.refreshState);
    EXPECT_EQ(c.s().identifiers[0x0200].lastStatusByte, row.status);
    EXPECT_EQ(tx(c, 0x0200, 0x03).dataLength, 2u);
}

// One row per status byte; the texts, the no-refresh count and the refresh state each row expects
// are the ones the test asserts for that byte.
INSTANTIATE_TEST_SUITE_P(Table, CaptureStatusByte,
                         ::testing::Values(StatusRow{0x05, "true", "true", 0, TransactionRecord::RefreshTrue},
                                           StatusRow{0x04, "true", "false", 1, TransactionRecord::RefreshFalse},
                                           StatusRow{0x01, "false", "false", 1, TransactionRecord::RefreshNone}));

TEST(CaptureDecoding, StatusByteOfAnEmptyVariableLeavesTheTextsEmpty)
{
    CaptureFixture c;
    c.analyzer.setStatusByteId(0x0200, true);
    // The smallest variable response: one byte beyond a zero length.
    c.feed({idDat(0x0200), frame({0x02, 0x40, 0x00, 0xEE})}, timing(10, 10));
    // There is no data byte left to read a status from, so all three status texts stay empty.
    EXPECT_EQ(c.last().fields[18], "");
    EXPECT_EQ(c.last().fields[19], "");
    EXPECT_EQ(c.last().fields[20], "");
    EXPECT_EQ(c.last().fields[11], "0");
}

TEST(CaptureDecoding, AResponseIsNewOnlyWhenDataStatusOrTypeChanges)
{
    CaptureFixture c;
    c.analyzer.setStatusByteId(0x0200, true);
    const Bytes id = idDat(0x0200);
    c.feed({id, rpDat({1, 0x05}), id, rpDat({1, 0x05}), id, rpDat({2, 0x05}), id, rpDat({2, 0x05}, 0x06), id,
            rpDat({2, 0x05}, 0x06), id, rpDat({2, 0x04}, 0x06)});
    std::vector<bool> changed;
    for (const SeenFrame& f : c.hooks.frames)
        changed.push_back(f.changed);
    // Index 0 is the capture's first frame; every later ID_DAT is flagged; responses change at 5
    // (data 1 to 2), 7 (control 0x02 to 0x06) and 11 (status 0x05 to 0x04), not at 3 or 9.
    const std::vector<bool> expected = {false, true, true, false, true, true, true, true, true, false, true, true};
    EXPECT_EQ(changed, expected);
    // Only the data counts as a value change: the first response and the step from 1 to 2; the
    // control and status changes do not.
    EXPECT_EQ(tx(c, 0x0200, 0x03).valueChangeCount, 2u);
    EXPECT_EQ(c.s().identifiers[0x0200].lastResponseControl, 0x06);
}

TEST(CaptureDecoding, MessagesAndMissingAcknowledgements)
{
    CaptureFixture c;
    // Control 0x05 puts this identifier's traffic in the message class.
    const Bytes id = idDat(0x0300, 0x05);
    const Bytes ack = frame({0x14, 1, 2, 3, 4, 5, 6});
    const Bytes fin = frame({0x40});
    c.feed({id, ack, fin, id, ack, ack}, timing(4, 6));
    const TransactionRecord& t = tx(c, 0x0300, 0x05);
    // Checked on the (0x0300, 0x05) transaction that both ID_DATs open.
    EXPECT_EQ(t.state, 0x83);
    EXPECT_EQ(t.dataLength, 6u);
    EXPECT_EQ(CaptureState::dataText(t.lastData.data(), t.lastData.size()), "01 02 03 04 05 06 ");
    // Both acknowledgements carry the same six bytes, so there is one value change.
    EXPECT_EQ(t.valueChangeCount, 1u);
    // RP_FIN right after RP_MSG_ACKe, and RP_MSG_ACKe right after another.
    EXPECT_EQ(t.noAckCount, 2u);
    // All six frames are message traffic: 6 × (4 + 6) = 60.
    EXPECT_EQ(c.s().messageBusTicks, 60u);
    EXPECT_EQ(c.hooks.frames[1].fields[11], "6");
    EXPECT_EQ(c.hooks.frames[2].fields[8], "RP_FIN");
    // RP_FIN carries no data, so its length field stays empty.
    EXPECT_EQ(c.hooks.frames[2].fields[11], "");
}

TEST(CaptureDecoding, ResponsesBeforeAnyIdentifierAreOnlyCountedAndNamed)
{
    CaptureFixture c;
    // Fed with default fields; with no ID_DAT yet there is no identifier to attach the responses
    // to.
    c.feed({rpDat({1}), rpDat({1})});
    EXPECT_EQ(c.s().frameTypeCounters[4], 2u);
    EXPECT_TRUE(c.s().transactions.empty());
    EXPECT_EQ(c.last().fields[8], "RP_DAT");
    EXPECT_EQ(c.last().fields[9], "");
    // The second, identical response is not flagged as changed either.
    EXPECT_FALSE(c.last().changed);
}

struct SequenceRow
{
    const char* name;
    // Sequence numbers of the successive card event records.
    std::vector<uint8_t> cps;
    // Expected overflow errors.
    quint64 gaps;
};

// Listed by its name, not by its bytes, beside the test's name.
static void PrintTo(const SequenceRow& row, std::ostream* os) { *os << row.name; }

class CaptureSequence : public ::testing::TestWithParam<SequenceRow>
{
};

TEST_P(CaptureSequence, GapsOfCardEventRecordsAreAcquisitionErrors)
{
    CaptureFixture c;
    // The fixture stamps each record with cp; any step other than +1 modulo 256 is expected to
    // count as one acquisition error.
    for (uint8_t cp : GetParam().cps) {
        c.cp = cp;
        c.feedOne(idDat(0x0100));
    }
    EXPECT_EQ(c.s().overflowErrorCount, GetParam().gaps);
    // The last number seen is kept even when it broke the sequence.
    EXPECT_EQ(c.s().lastSequenceNumber, GetParam().cps.back());
}

// 255 to 0 is the normal wrap; 255 to 1 skips 0; a repeated number is a break too.
INSTANTIATE_TEST_SUITE_P(Table, CaptureSequence,
                         ::testing::Values(SequenceRow{"wrapping", {254, 255, 0, 1}, 0},
                                           SequenceRow{"oneLost", {5, 7}, 1},
                                           SequenceRow{"lostAtTheWrap", {255, 1}, 1},
                                           SequenceRow{"repeated", {3, 3}, 1}),
                         [](const ::testing::TestParamInfo<SequenceRow>& i) { return std::string(i.param.name); });

TEST(CaptureStream, TheFirstRecordAfterAnInterruptionIsNotChecked)
{
    CaptureFixture c;
    c.cp = 5;
    c.feedOne(idDat(0x0100));
    // Clearing trafficFlowing marks an interruption, so the jump from 5 to 9 is not checked.
    c.s().trafficFlowing = false;
    c.cp = 9;
    c.feedOne(idDat(0x0100));
    EXPECT_EQ(c.s().overflowErrorCount, 0u);
    c.cp = 11;
    // The check is back on: 9 to 11 skips 10 and counts one error.
    c.feedOne(idDat(0x0100));
    EXPECT_EQ(c.s().overflowErrorCount, 1u);
}

TEST(CaptureStream, CardEventFramesAreTimedFromTheirAnchor)
{
    CaptureFixture c(3); // 5 Mbit/s: 0.02 µs a tick
    const qint64 t = c.nowMs;
    // The first frame starts after its 1000-tick silence: 1000 × 0.02 = 20 µs past the anchor,
    // taken from the fixture's clock in ms × 1000.
    c.feed({idDat(0x0100)}, timing(1000, 500));
    EXPECT_EQ(c.s().captureAnchorUs, quint64(t) * 1000);
    EXPECT_EQ(c.s().frameTimeUs, quint64(t) * 1000 + 20);
    c.feed({idDat(0x0100)}, timing(250, 500));
    EXPECT_EQ(c.s().frameTimeUs, quint64(t) * 1000 + 35); // (1000 + 500 + 250) x 0.02
    // An interruption reported 10 s in, traffic back 3 s later.
    c.s().trafficFlowing = false;
    c.s().interruptionTimeMs = t + 10000;
    c.nowMs = t + 13000;
    c.feed({idDat(0x0100)}, timing(0, 0));
    // The third frame adds the interruption's 3 s (13000 − 10000 ms) to 1000 + 500 + 250 + 500 =
    // 2250 ticks, 45 µs, measured from the anchor.
    EXPECT_EQ(c.s().frameTimeUs, quint64(t) * 1000 + 3000000 + 45);
    EXPECT_EQ(c.s().interruptionUs, 3000000u);
    // The speed is reported once, on the first frame.
    EXPECT_EQ(c.hooks.speeds, std::vector<int>{3});
    // The trace's relative dates count from the first frame itself, silence
    // before it included, as a reopened trace's do.
    EXPECT_EQ(c.hooks.anchors, std::vector<quint64>{quint64(t) * 1000 + 20});
    EXPECT_EQ(c.s().captureSpeedText, "5 Mbits/s");
    EXPECT_EQ(c.s().frameTypeText, "FIP");
    // The end is read on the frames' clock: the anchor, the bus time and the silence.
    EXPECT_EQ(c.s().lastFrameTimeMs, t + 3000);
}

// 4,300,000,007 ticks (more than a 32-bit count) after the first frame: the
// tick is 3.2, 0.1, 0.04 and 0.02 µs, so the time is the product rounded to
// the microsecond, worked out by hand.
TEST(CaptureStream, CardEventTimesStayExactOverLongCaptures)
{
    // The fourth frame starts 4,000,000,000 + 300,000,000 + 7 ticks after the first; e.g.
    // 4,300,000,007 × 0.1 = 430,000,000.7, which rounds to 430,000,001.
    const struct { quint8 speed; quint64 us; } rows[] = {
        {0, 13760000022ull}, // 22.4 µs of the last 7 ticks
        {1, 430000001ull},   // 0.7
        {2, 172000000ull},   // 0.28
        {3, 86000000ull},    // 0.14
    };
    for (const auto& row : rows) {
        CaptureFixture c(row.speed);
        c.feed({idDat(0x0100)}, timing(0, 0));
        const quint64 anchor = c.s().captureAnchorUs;
        // 4,000,000,000 nearly fills 32 bits, so adding the next silence overflows any 32-bit tick
        // sum.
        c.feed({idDat(0x0100)}, timing(4000000000u, 0));
        c.feed({idDat(0x0100)}, timing(300000000u, 7));
        c.feed({idDat(0x0100)}, timing(0, 0));
        EXPECT_EQ(c.s().frameTimeUs - anchor, row.us) << int(row.speed);
    }
}

TEST(CaptureStream, RawBackupOfCardEventsHoldsTheValidDataOnly)
{
    CaptureFixture c(2);
    CaptureAnalyzer::Options o;
    o.rawBackup = true;
    c.analyzer.setOptions(o);
    const Bytes d0 = tlvRecord(idDat(0x0100));
    const Bytes d1 = tlvRecord(idDat(0x0101));
    const Bytes d2 = tlvRecord(idDat(0x0102));
    Bytes block = eventRecord(0, d0);
    append(block, eventRecord(1, d1, 0x8001));
    append(block, eventRecord(2, d2, 0xA000, true));
    // Record 1 carries 0x8001 and is not treated as capture data.
    c.analyzer.feedBlock(1, qbytes(block));
    // The backup holds the bytes 1 and 2 followed by the TLV data of records 0 and 2 only; record
    // 1 and the event headers are left out.
    Bytes expected{1, 2};
    append(expected, d0);
    append(expected, d2);
    EXPECT_EQ(c.hooks.backup, qbytes(expected));
    EXPECT_EQ(c.s().frameCount, 2u); // the 0x8001 record is not decoded
    // The skipped record does not count as seen, so CP 2 follows CP 0.
    EXPECT_EQ(c.s().overflowErrorCount, 1u); // CP 2 after CP 0
    EXPECT_EQ(c.s().lastSequenceNumber, 2u);
}

TEST(CaptureStream, WatcherPacketsCarrySpeedTimeAndTicks)
{
    CaptureFixture c;
    CaptureAnalyzer::Options o;
    o.rawBackup = true;
    c.analyzer.setOptions(o);
    PacketFields first;
    first.stampUs = 1700000000123456;
    first.fc = 1000;     // 100 µs at 1 Mbit/s: 1000 ticks
    first.silence = 123; // 12.3 µs: 123 ticks
    first.jitter = 41;   // 10 fiftieths, the rest dropped
    first.glc = 7;
    PacketFields later = first;
    later.speedBits = 4; // ignored: the first frame record gave the speed
    later.stampUs += 500;
    // Frame records are interleaved with a 0xC1 record below, which goes into the backup but is
    // not decoded as a frame.
    const Bytes r1 = packetRecord(idDat(0x0100), first);
    const Bytes stat{0xC1, 0x00, 0x05, 0xEE, 0xEE};
    const Bytes r2 = packetRecord(rpDat({9}), later);
    c.analyzer.feedBlock(2, qbytes(packet(40, {r1, stat, r2})));
    const CaptureState& s = c.s();
    EXPECT_EQ(s.captureSpeed, 1);
    EXPECT_EQ(s.captureSpeedText, "1 Mbits/s");
    EXPECT_EQ(c.hooks.speeds, std::vector<int>{1});
    EXPECT_EQ(c.hooks.anchors, std::vector<quint64>{first.stampUs});
    EXPECT_EQ(s.frameTimeUs, later.stampUs);
    // The last frame's fc and silence, converted to ticks at 1 Mbit/s.
    EXPECT_EQ(s.frameTicks, 1000u);
    EXPECT_EQ(s.silenceTicks, 123u);
    EXPECT_EQ(s.firstFrameTimeMs, qint64(first.stampUs / 1000));
    EXPECT_EQ(s.lastSequenceNumber, 40u);
    // Packet jitter is divided by 4, remainder dropped: 41 / 4 gives 10.
    EXPECT_EQ(tx(c, 0x0100, 0x03).maxJitter, 10);
    // Only the response frame adds its glc to the (0x0100, 0x02) transaction.
    EXPECT_EQ(tx(c, 0x0100, 0x02).glcSum, 7u);
    // Two frames of 1000 + 123 ticks each.
    EXPECT_EQ(s.variableBusTicks, 2u * 1123u);
    // The backup is the flow number 2, then every record of the packet as received, the 0xC1
    // record included, without the packet header.
    Bytes expected{2};
    append(expected, r1);
    append(expected, stat);
    append(expected, r2);
    EXPECT_EQ(c.hooks.backup, qbytes(expected));

    // Packet 42 after 40: one lost.
    c.analyzer.feedBlock(2, qbytes(packet(42, {r1})));
    EXPECT_EQ(s.overflowErrorCount, 1u);
}

TEST(CaptureStream, WatcherPacketTicksAtFiveMegabits)
{
    CaptureFixture c;
    PacketFields f;
    f.speedBits = 4; // 5 Mbit/s, 0.2 µs a bit
    f.type = 2;
    f.fc = 100;     // 10 µs: 500 ticks
    f.silence = 3;  // 0.3 µs: 15 ticks
    // A single RP_FIN record in packet 1.
    c.analyzer.feedBlock(2, qbytes(packet(1, {packetRecord(frame({0x40}), f)})));
    EXPECT_EQ(c.s().frameTicks, 500u);
    EXPECT_EQ(c.s().silenceTicks, 15u);
    EXPECT_EQ(c.s().frameTypeText, "WorldFIP");
    // Frame type 2 reads as WorldFIP, so the frames are not taken as FIP frames.
    EXPECT_FALSE(c.s().isFipFrames);
    EXPECT_EQ(c.s().captureSpeedText, "5 Mbits/s");
}

TEST(CaptureState, KeyListsNameTheirMembersInOrder)
{
    CaptureAnalyzer a;
    const auto counters = a.getStatisticalAnalysisCounters();
    // Index 30 is the frame total; the frame type counters are addressed through frameTypeIndex,
    // e.g. control 0x14 for rpMsgAckEven.
    ASSERT_EQ(counters.size(), 31);
    EXPECT_EQ(counters[1].first, "errorFSD");
    EXPECT_EQ(counters[2].first, "errorFED");
    EXPECT_EQ(counters[1].second, &a.state().fsdErrorCount);
    EXPECT_EQ(counters[9].first, "idDat");
    EXPECT_EQ(counters[9].second, &a.state().frameTypeCounters[0]);
    EXPECT_EQ(counters[19].first, "rpMsgAckEven");
    EXPECT_EQ(counters[19].second, &a.state().frameTypeCounters[CaptureAnalyzer::frameTypeIndex(0x14)]);
    EXPECT_EQ(counters[28].first, "rpFin");
    EXPECT_EQ(counters[29].first, "padding");
    EXPECT_EQ(counters[30].second, &a.state().frameTotal);
    const auto texts = a.getStatisticalAnalysisInfoAndTime();
    ASSERT_EQ(texts.size(), 9);
    EXPECT_EQ(texts[8].first, "turnAroundTime");
    // A fresh analyzer shows "-" for all nine texts.
    for (const auto& t : texts)
        EXPECT_EQ(*t.second, "-");
}

TEST(CaptureState, ResetForgetsTheCaptureButKeepsTheSpeed)
{
    CaptureFixture c(2);
    c.analyzer.setStatusByteId(0x0200, true);
    // An ID_DAT, a response with status byte 5 and a control error, so every kind of counter is
    // non-zero before the reset.
    c.feed({idDat(0x0200), rpDat({1, 5}), frame({0x07})}, timing(3, 4));
    // Set by hand to show that the reset leaves it alone.
    c.s().meanTurnaroundTicks = 9;
    c.analyzer.initAnalysisContext();
    const CaptureState& s = c.s();
    EXPECT_EQ(s.frameCount, 0u);
    EXPECT_EQ(s.controlErrorCount, 0u);
    EXPECT_TRUE(s.transactions.empty());
    EXPECT_EQ(s.identifiers[0x0200].has, 0);
    // The reset also drops the status byte identifier set before feeding.
    EXPECT_FALSE(s.identifiers[0x0200].statusByteId);
    EXPECT_TRUE(s.firstBlockPending && s.firstFramePending && !s.frameSeen && !s.idFrameSeen);
    EXPECT_EQ(s.captureSpeed, 2);          // not reset
    EXPECT_EQ(s.meanTurnaroundTicks, 9u);  // not reset
    EXPECT_EQ(s.variableBusTicks, 0u);
    EXPECT_EQ(s.frameTypeText, "-");
}
