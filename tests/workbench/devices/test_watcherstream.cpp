// The watcher stream formats and their reader, without sockets: the bytes of
// a stream go in as arbitrary chunks or datagrams, whole records and packets
// come out. Streams are built by the simulated bus, expected results by hand.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "SimBusFrames.h"
#include "watcherframing.h"
#include "watcherstreamreader.h"

using namespace WatcherFraming;
using simcard::Bytes;

namespace {

QByteArray qbytes(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

QByteArray qbytes(std::initializer_list<int> values)
{
    // Each int is taken as one byte, so callers can write values of 0x80 and above, and shifted
    // values, directly.
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// A card event record without data but `len` zero bytes.
QByteArray eventRecord(uint8_t cp, int len, bool crc = false)
{
    // Seven header bytes. 0x41 in place of 0x40 marks a record carrying a CRC, the third byte is
    // the cp value the sequence check follows, and the last two give the data length, high byte
    // first.
    QByteArray r = qbytes({crc ? 0x41 : 0x40, 1, cp, 0xA0, 0x00, len >> 8, len & 0xFF});
    // A CRC adds two bytes after the data, so eventRecord(0, 4, true) is 7 + 4 + 2 = 13 bytes.
    r.append(QByteArray(len + (crc ? 2 : 0), '\0'));
    return r;
}

Bytes packet(uint64_t counter, unsigned frames, unsigned statistics = 0)
{
    simcard::SimBusFrames bus(3);
    std::vector<Bytes> records;
    for (unsigned i = 0; i < frames; ++i)
        records.push_back(simcard::packet_frame_record(bus.next(), 3));
    for (unsigned i = 0; i < statistics; ++i)
        records.push_back(simcard::packet_statistics_record(12));
    return simcard::watcher_packet(counter, records);
}

// Feeds the bytes in chunks of random sizes (1 to max_chunk).
QByteArray feedInChunks(WatcherStreamReader& reader, const QByteArray& bytes, int max_chunk, unsigned seed)
{
    // A fixed seed gives the same cut points on every run, so a failing cut can be reproduced.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> size(1, max_chunk);
    QByteArray out;
    for (int at = 0; at < bytes.size();) {
        const int n = std::min(size(random), bytes.size() - at);
        reader.feed(bytes.mid(at, n));
        // Blocks are taken after each feed and joined, so the result holds everything the reader
        // emitted, in order.
        out.append(reader.takeBlock());
        at += n;
    }
    return out;
}

} // namespace

TEST(WatcherFraming, FlowTypeIsDecidedFromThreeBytes)
{
    // Two bytes are too few to decide the flow type.
    EXPECT_EQ(whatFlowType("OV", 2), FlowUnknown);
    EXPECT_EQ(whatFlowType("OVx", 3), FlowWatcherPackets);
    EXPECT_EQ(whatFlowType("\x40\x01\x02", 3), FlowEventRecords);
    EXPECT_EQ(whatFlowType("\x41\x01\x02", 3), FlowEventRecords);
    // A leading speed-text digit is not recognized as a flow type, so the speed text has to be
    // taken off before the type is decided.
    EXPECT_EQ(whatFlowType("2\x40\x01", 3), FlowUnknown);
}

struct SpeedCase {
    const char* name;
    std::string bytes;
    // Bytes taken as speed text, and below them the speed they give, where 255 stands for a speed
    // that is not known.
    int consumed;
    int speed;
};

// Listed by its name, not by its bytes, beside the test's name.
static void PrintTo(const SpeedCase& row, std::ostream* os) { *os << row.name; }

class WatcherSpeedText : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(WatcherSpeedText, LeadingDigitsAreAllConsumed)
{
    const SpeedCase& c = GetParam();
    const SpeedText text = speedTextAt(c.bytes.data(), int(c.bytes.size()));
    EXPECT_EQ(text.consumed, c.consumed);
    EXPECT_EQ(text.speed, c.speed);
}

// 7 and a non-digit each give 255 after one byte. A run of digits reaching the end of the input
// consumes nothing, since more digits may follow. Nine digits still give 8 consumed, so a longer
// run is not waited for.
INSTANTIATE_TEST_SUITE_P(
    Cases, WatcherSpeedText,
    ::testing::Values(SpeedCase{"two", std::string("2\x40\x01", 3), 1, 2},
                      SpeedCase{"zero", std::string("0\x40\x01", 3), 1, 0},
                      SpeedCase{"undetermined", std::string("255\x40", 4), 3, 255},
                      SpeedCase{"seven", std::string("7\x40\x01", 3), 1, 255},
                      SpeedCase{"digits_may_go_on", std::string("25"), 0, 255},
                      SpeedCase{"endless_digits", std::string("123456789"), 8, 255},
                      SpeedCase{"not_a_digit", std::string("x\x40\x01", 3), 1, 255}),
    [](const ::testing::TestParamInfo<SpeedCase>& info) { return std::string(info.param.name); });

TEST(WatcherFraming, EventRecordWithCrcWaitsForItsThirteenBytes)
{
    const QByteArray record = eventRecord(0, 4, true);
    ASSERT_EQ(record.size(), 13);
    // With 12 of the 13 bytes the record is Partial, so it waits for its CRC rather than being
    // dropped.
    EXPECT_EQ(eventRecordAt(record.constData(), 12).kind, Unit::Partial);
    const Unit whole = eventRecordAt(record.constData(), 13);
    EXPECT_EQ(whole.kind, Unit::Whole);
    EXPECT_EQ(whole.size, 13);
}

TEST(WatcherFraming, BadClaSkipsToTheNextPossibleRecord)
{
    const QByteArray bytes = qbytes({0x00, 0x13, 0x41, 0x40});
    const Unit unit = eventRecordAt(bytes.constData(), bytes.size());
    EXPECT_EQ(unit.kind, Unit::Bad);
    // 0x00 cannot start a record. The bad unit covers the two bytes before 0x41, where a record
    // may begin.
    EXPECT_EQ(unit.size, 2);
}

TEST(WatcherFraming, PacketIsWholeOnceItsRecordsHaveArrived)
{
    // Record count 2, records of 40 (a captured frame) and 3 bytes: 59 bytes in all.
    QByteArray p = qbytes({'O', 'V', 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 2});
    // A record length counts its own three-byte header: 0xC0 with length 40 is 3 header bytes plus
    // 37.
    p.append(qbytes({0xC0, 0, 40}));
    p.append(QByteArray(37, '\x11'));
    p.append(qbytes({0xC1, 0, 3}));
    ASSERT_EQ(p.size(), 59);
    // With 58 bytes the last record is cut, yet the frames flag is already set by the
    // captured-frame record that did arrive.
    const Unit partial = watcherPacketAt(p.constData(), 58);
    EXPECT_EQ(partial.kind, Unit::Partial);
    EXPECT_TRUE(partial.frames);
    const Unit whole = watcherPacketAt(p.constData(), 59);
    EXPECT_EQ(whole.kind, Unit::Whole);
    EXPECT_EQ(whole.size, 59);
    EXPECT_TRUE(whole.frames);
    // The counter comes from the header; here byte 11 holds the 7.
    EXPECT_EQ(packetCounter(p.constData()), 7u);

    p[16] = char(0xC1); // no captured frame left: no traffic
    EXPECT_FALSE(watcherPacketAt(p.constData(), 59).frames);
}

struct BadPacketCase {
    const char* name;
    QByteArray bytes;
};

// Listed by its name, not by its bytes, beside the test's name.
static void PrintTo(const BadPacketCase& row, std::ostream* os) { *os << row.name; }

class WatcherBadPacket : public ::testing::TestWithParam<BadPacketCase> {};

TEST_P(WatcherBadPacket, IsRefusedAtOnce)
{
    const QByteArray& p = GetParam().bytes;
    const Unit unit = watcherPacketAt(p.constData(), p.size());
    EXPECT_EQ(unit.kind, Unit::Bad);
    // A positive size lets the reader move past the bad bytes instead of stalling on them.
    EXPECT_GT(unit.size, 0);
}

QByteArray packetHeader(quint32 count)
{
    // The OV magic, the counter 1 in byte 11, then the record count in bytes 12 to 15, high byte
    // first.
    return qbytes({'O', 'V', 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, int(count >> 24), int((count >> 16) & 0xFF),
                   int((count >> 8) & 0xFF), int(count & 0xFF)});
}

// Refused cases: record lengths below the three-byte header, a frame record of 29 bytes, a record
// count no packet could hold, records adding up past 64 KiB, and a missing OV magic.
INSTANTIATE_TEST_SUITE_P(
    Cases, WatcherBadPacket,
    ::testing::Values(BadPacketCase{"zero_length_record", packetHeader(1000) + qbytes({0xC1, 0, 0})},
                      BadPacketCase{"two_byte_record", packetHeader(1) + qbytes({0xC1, 0, 2})},
                      BadPacketCase{"short_frame_record", packetHeader(1) + qbytes({0xC0, 0, 29})},
                      BadPacketCase{"count_past_any_packet", packetHeader(0xFFFFFFFFu)},
                      BadPacketCase{"records_past_64_KiB",
                                    packetHeader(3) + qbytes({0xC1, 0xFF, 0xFF}) + QByteArray(0xFFFC, 'x') +
                                        qbytes({0xC1, 0xFF, 0xFF})},
                      BadPacketCase{"no_magic", qbytes({'O', 'X', 'O', 'V'})}),
    [](const ::testing::TestParamInfo<BadPacketCase>& info) { return std::string(info.param.name); });

TEST(WatcherStreamReader, RecordsInRandomChunksComeOutWhole)
{
    simcard::SimBusFrames bus(2);
    for (bool crc : {false, true}) {
        const simcard::RecordedStream stream = simcard::record_event_stream(bus, 400, 7, crc);
        WatcherStreamReader reader(WatcherStreamReader::TcpStream);
        // The speed text "2" comes first but is not part of the blocks, so the output equals the
        // stream bytes alone. Each pass uses its own seed.
        const QByteArray blocks = feedInChunks(reader, "2" + qbytes(stream.bytes), 97, crc ? 2 : 1);
        EXPECT_EQ(reader.flowType(), FlowEventRecords);
        EXPECT_EQ(reader.speedText(), 2);
        EXPECT_EQ(blocks, qbytes(stream.bytes));
        EXPECT_EQ(reader.pendingSize(), 0);
        EXPECT_EQ(reader.sequence().gaps(), 0u);
        EXPECT_EQ(reader.skippedBytes(), 0u);
    }
}

TEST(WatcherStreamReader, TheSpeedTextWaitsForItsEnd)
{
    simcard::SimBusFrames bus(1);
    const simcard::RecordedStream stream = simcard::record_event_stream(bus, 10, 5, false);
    WatcherStreamReader reader(WatcherStreamReader::TcpStream);
    reader.feed("2");
    reader.feed("5");
    // After "25" more digits could follow, so the flow type is still undecided.
    EXPECT_EQ(reader.flowType(), FlowUnknown);
    reader.feed("5" + qbytes(stream.bytes));
    // The record byte after the third digit ends the speed text at 255.
    EXPECT_EQ(reader.speedText(), 255);
    EXPECT_EQ(reader.takeBlock(), qbytes(stream.bytes));
}

TEST(WatcherStreamReader, WatcherPacketsOverTcpNeedNoSpeedText)
{
    const QByteArray packets = qbytes(packet(1, 3)) + qbytes(packet(2, 1, 2)) + qbytes(packet(3, 5));
    WatcherStreamReader reader(WatcherStreamReader::TcpStream);
    EXPECT_EQ(feedInChunks(reader, packets, 13, 3), packets);
    EXPECT_EQ(reader.flowType(), FlowWatcherPackets);
    // -1 means no speed text was read.
    EXPECT_EQ(reader.speedText(), -1);
    EXPECT_EQ(reader.sequence().gaps(), 0u);
}

// CP 254, 255, 0, 2: one gap (at 2); 255 then 1: one gap after the wrap.
TEST(WatcherStreamReader, SequenceGapsAreCountedAndTheRecordsKept)
{
    // 254 to 255 and 255 to 0 are steps of one, the wrap included, so they count no gap.
    const QByteArray records = eventRecord(254, 3) + eventRecord(255, 3) + eventRecord(0, 3) + eventRecord(2, 3) +
                               eventRecord(255, 3) + eventRecord(1, 3);
    WatcherStreamReader reader(WatcherStreamReader::TcpStream);
    reader.feed(records);
    EXPECT_EQ(reader.takeBlock(), records);
    EXPECT_EQ(reader.sequence().gaps(), 3u); // 0 to 2, 2 to 255, 255 to 1
}

TEST(WatcherStreamReader, DisarmingSkipsTheCheckOfTheNextRecord)
{
    WatcherStreamReader reader(WatcherStreamReader::TcpStream);
    reader.feed(eventRecord(10, 1));
    // After disarm, the jump from 10 to 50 is not counted as a gap.
    reader.disarm();
    reader.feed(eventRecord(50, 1));
    EXPECT_EQ(reader.sequence().gaps(), 0u);
}

TEST(WatcherStreamReader, GarbageInsideTheStreamIsSkippedAndTheRecordsAfterItKept)
{
    const QByteArray before = eventRecord(0, 10) + eventRecord(1, 4);
    const QByteArray after = eventRecord(2, 6) + eventRecord(3, 0, true);
    WatcherStreamReader reader(WatcherStreamReader::TcpStream);
    reader.feed(before + qbytes({0x00, 0x13, 0x37, 0xEE}) + after);
    // The four bytes are dropped and counted in skippedBytes. The CRC record with no data that
    // follows them still comes out.
    EXPECT_EQ(reader.takeBlock(), before + after);
    EXPECT_EQ(reader.skippedBytes(), 4u);
}

TEST(WatcherStreamReader, DatagramsAreFramedOneAtATime)
{
    const QByteArray first = qbytes(packet(1, 2));
    const QByteArray second = qbytes(packet(2, 2));
    WatcherStreamReader reader(WatcherStreamReader::Datagrams);
    // A datagram ends whatever it holds. The 20 bytes of the cut packet are counted as skipped,
    // and nothing stays pending.
    reader.feedDatagram(first + second.left(20)); // a packet cut by the datagram's end
    EXPECT_EQ(reader.takeBlock(), first);
    EXPECT_EQ(reader.pendingSize(), 0);
    EXPECT_EQ(reader.skippedBytes(), 20u);
    // The next datagram is not glued to what was left of the last one.
    reader.feedDatagram(second);
    EXPECT_EQ(reader.takeBlock(), second);
}

TEST(WatcherStreamReader, DatagramsOfUnknownTypeAreDroppedUntilOneIsKnown)
{
    WatcherStreamReader reader(WatcherStreamReader::Datagrams);
    reader.feedDatagram("hello");
    reader.feedDatagram("OV"); // too short to tell
    EXPECT_EQ(reader.flowType(), FlowUnknown);
    // Datagrams that do not show a known flow type are dropped and leave nothing pending.
    EXPECT_EQ(reader.pendingSize(), 0);
    const QByteArray p = qbytes(packet(9, 1));
    reader.feedDatagram(p);
    EXPECT_EQ(reader.flowType(), FlowWatcherPackets);
    EXPECT_EQ(reader.takeBlock(), p);
}

// A header that promises more than will ever come keeps at most one record's
// worth of bytes pending.
TEST(WatcherStreamReader, PendingBytesStayBounded)
{
    WatcherStreamReader reader(WatcherStreamReader::TcpStream);
    // A record header claiming 0xFFFF data bytes, which the reader must wait for.
    reader.feed(qbytes({0x40, 0, 0, 0xA0, 0, 0xFF, 0xFF}));
    for (int i = 0; i < 100; ++i)
        reader.feed(QByteArray(4096, '\x40'));
    // 7 header bytes, 0xFFFF data bytes and 2 CRC bytes make the largest event record, the most
    // that may stay pending while 409600 bytes go in.
    EXPECT_LE(reader.pendingSize(), 7 + 0xFFFF + 2);
    // What comes out can be no larger than what went in.
    EXPECT_TRUE(reader.block().size() <= 100 * 4096);
}

// A server's notice, in place of the speed text or after records, is kept and
// not framed, wherever the reads cut it; bytes that only look like one at
// first are skipped like any garbage.
TEST(WatcherStreamReader, AServersNoticeIsKeptWhereverTheReadsCutIt)
{
    const QByteArray records = eventRecord(0, 10) + eventRecord(1, 4);
    const QByteArray notice = "!board lost\n";
    struct Case {
        const char* name;
        QByteArray stream;
        QByteArray blocks;
        ServerNotice::Reason reason;
    };
    // A notice may stand where the speed text would be or follow records. Its text sets the
    // reason, and text the reader does not know gives Unknown rather than being skipped.
    const Case cases[] = {
        {"in place of the speed text", notice, QByteArray(), ServerNotice::BoardLost},
        {"after the speed text and records", "1" + records + notice, records, ServerNotice::BoardLost},
        {"a notice this reader does not know", "1" + records + "!later\n", records, ServerNotice::Unknown},
    };
    for (const Case& c : cases) {
        // Every cut from 1 to size - 1 is tried, so the speed text, the records and the notice are
        // each split across the two feeds at some point.
        for (int cut = 1; cut < c.stream.size(); ++cut) {
            WatcherStreamReader reader(WatcherStreamReader::TcpStream);
            reader.feed(c.stream.left(cut));
            QByteArray blocks = reader.takeBlock();
            reader.feed(c.stream.mid(cut));
            blocks += reader.takeBlock();
            EXPECT_EQ(blocks, c.blocks) << c.name << ", cut at " << cut;
            EXPECT_EQ(reader.notice(), c.reason) << c.name << ", cut at " << cut;
            EXPECT_EQ(reader.pendingSize(), 0) << c.name << ", cut at " << cut;
            EXPECT_EQ(reader.skippedBytes(), 0u) << c.name << ", cut at " << cut;
        }
    }
    // A '!' without a line end within a notice's length is garbage.
    WatcherStreamReader reader(WatcherStreamReader::TcpStream);
    // MAX_SIZE bytes follow the '!' with no line end, so it cannot be a notice. All of it is
    // skipped, and the records after it still come out.
    const QByteArray bang = "!" + QByteArray(ServerNotice::MAX_SIZE, 'x');
    reader.feed("1" + records + bang + records);
    EXPECT_EQ(reader.takeBlock(), records + records);
    EXPECT_EQ(reader.notice(), ServerNotice::None);
    EXPECT_EQ(reader.skippedBytes(), quint64(bang.size()));
}
