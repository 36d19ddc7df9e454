// The card client end to end: a real transport to the simulated card.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CardLink.h"
#include "FtdiCardLink.h"
#include "QdxErrors.h"
#include "SimWatcher.h"
#include "WaitFor.h"

namespace {

typedef std::vector<uint8_t> Bytes;
using simcard::Fault;
using std::chrono::milliseconds;

const milliseconds kBound(5000);
// Requests that may fail after damage before one is answered: the link
// decides two or three of them (the first time-outs end what the damage may
// hold); a loaded machine's pace may make more miss a short time-out, so
// each failure doubles the next one's time-out, up to kBound. Only requests
// the card received count: one the link refuses at once (the card left the
// last one unanswered, and the link sends nothing for a while) goes again.
const int kRecoveryAttempts = 12;

// Once the client's frame thread stopped: the frames it was given, each link's
// stream apart, never overlap (damage included: the card's frames never do).
void expect_no_frame_overlaps(CHostlink& client)
{
    const CHostlinkFrameTap* tap = dynamic_cast<const CHostlinkFrameTap*>(&client);
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->overlaps(), 0u) << "frames given overlapping one given before, the first "
                                   << tap->first_overlap();
}

// Sends `request` until it returns 0, from a time-out of 300 ms on; how many
// of those the card received failed (kRecoveryAttempts: too many).
int failures_until_answered(CHostlink& client, simcard::SimCard& card, const std::function<QDX_ERROR_CODE()>& request)
{
    int failed = 0;
    long timeout = 300;
    const bool ended = wait_for(
        [&] {
            const size_t received = card.requests_received();
            client.set_timeout_for_reply(static_cast<uint16_t>(timeout));
            if (request() == 0)
                return true;
            if (card.requests_received() != received) {
                ++failed;
                timeout = std::min<long>(2 * timeout, kBound.count());
            }
            return failed >= kRecoveryAttempts;
        },
        milliseconds(kRecoveryAttempts * kBound.count() * 2));
    client.set_timeout_for_reply(static_cast<uint16_t>(kBound.count()));
    return ended ? failed : kRecoveryAttempts;
}

class HostlinkEndToEnd : public ::testing::TestWithParam<CardLinkMaker> {
protected:
    void SetUp() override
    {
        link = GetParam().make();
        client = link->make_client();
        ASSERT_EQ(link->connect(*client), 0u);
        ASSERT_TRUE(client->is_open());
        // A reply the card sends comes well within a second on an idle
        // machine, but not always on a loaded one (sanitizers, parallel
        // tests): requests that must be answered get the generous bound, and
        // the tests of time-outs set their own short ones.
        client->set_timeout_for_reply(static_cast<uint16_t>(kBound.count()));
    }
    void TearDown() override
    {
        if (!client)
            return;
        client->disconnect();
        expect_no_frame_overlaps(*client);
    }

    simcard::SimCard& card() { return link->card(); }

    Fault fault(Fault::Kind kind)
    {
        Fault f;
        f.kind = kind;
        return f;
    }

    std::unique_ptr<CardLink> link;
    std::unique_ptr<CHostlink> client;
};

// One request of each kind, with the frame it must put on the wire.
struct RequestKind {
    const char* name;
    std::function<QDX_ERROR_CODE(CHostlink&, bool crc)> send;
    std::function<Bytes(bool crc)> frame;
    QDX_ERROR_CODE no_reply;
};

const Bytes kPayload = {0x11, 0x22, 0x33};

std::vector<RequestKind> request_kinds()
{
    static uint8_t sink[512];
    static uint16_t sink_len;
    return {
        {"read_memory", [](CHostlink& c, bool crc) { return c.rq_read_memory(1, 4, 8, crc); },
         [](bool crc) { return IProtocol::read_memory(1, 4, 8, crc); }, 0x30100002},
        {"read_by_id", [](CHostlink& c, bool crc) { return c.rq_read_by_id(1, 7, 0, &sink_len, sink, 512, crc); },
         [](bool crc) { return IProtocol::read_by_id(1, 7, 0, crc); }, 0x30100003},
        {"read_sn", [](CHostlink& c, bool crc) { return c.rq_read_sn(1, crc); },
         [](bool crc) { return IProtocol::read_sn(1, crc); }, 0x30100004},
        {"read_last_sw", [](CHostlink& c, bool crc) { return c.rq_read_last_sw(1, crc); },
         [](bool crc) { return IProtocol::read_last_sw(1, crc); }, 0x30100005},
        {"read_error", [](CHostlink& c, bool crc) { return c.rq_read_error(1, crc); },
         [](bool crc) { return IProtocol::read_error(1, crc); }, 0x30100006},
        {"write_memory", [](CHostlink& c, bool crc) { return c.rq_write_memory(1, 4, 3, kPayload.data(), crc); },
         [](bool crc) { return IProtocol::write_memory(1, 4, 3, kPayload.data(), crc); }, 0x30100007},
        {"write_by_id", [](CHostlink& c, bool crc) { return c.rq_write_by_id(1, 7, 3, kPayload.data(), crc); },
         [](bool crc) { return IProtocol::write_by_id(1, 7, 3, kPayload.data(), crc); }, 0x30100008},
        {"exec_by_id",
         [](CHostlink& c, bool crc) { return c.rq_exec_by_id(1, 9, 3, kPayload.data(), &sink_len, sink, 512, crc); },
         [](bool crc) { return IProtocol::exec_by_id(1, 9, 3, kPayload.data(), crc); }, 0x30100009},
        {"reset", [](CHostlink& c, bool crc) { return c.rq_reset(1, 0x01, crc); },
         [](bool crc) { return IProtocol::reset(1, 0x01, crc); }, 0x3010000A},
        {"set_mode", [](CHostlink& c, bool crc) { return c.rq_set_mode(1, 0x80, crc); },
         [](bool crc) { return IProtocol::set_mode(1, 0x80, crc); }, 0x3010000B},
        {"get_mode", [](CHostlink& c, bool crc) { return c.rq_get_mode(1, crc); },
         [](bool crc) { return IProtocol::get_mode(1, crc); }, 0x3010000C},
    };
}

} // namespace

TEST_P(HostlinkEndToEnd, EveryRequestKindWithAndWithoutCrc)
{
    card().set_id_value(7, {0xCA, 0xFE});
    size_t sent = 0;
    for (bool crc : {false, true}) {
        for (const auto& kind : request_kinds()) {
            SCOPED_TRACE(std::string(kind.name) + (crc ? " crc" : ""));
            EXPECT_EQ(kind.send(*client, crc), 0u);
            ASSERT_TRUE(card().wait_for_requests(++sent, kBound));
            const auto log = card().requests();
            EXPECT_EQ(log.back().bytes, kind.frame(crc));
            EXPECT_EQ(log.back().sw, 0xA000);
        }
    }
    EXPECT_EQ(card().mode(), 0x80);
}

TEST_P(HostlinkEndToEnd, RepliesCarryTheCardsData)
{
    uint8_t buffer[300] = {};
    uint16_t length = 0xFFFF;
    EXPECT_EQ(client->rq_read_by_id(1, 5, 0, &length, buffer, sizeof buffer, false), 0x70000011u); // no such id

    const Bytes value = {1, 2, 3, 4, 5};
    ASSERT_EQ(client->rq_write_by_id(1, 5, 5, value.data(), false), 0u);
    EXPECT_EQ(client->rq_read_by_id(1, 5, 0, &length, buffer, sizeof buffer, false), 0u);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(Bytes(buffer, buffer + 6), (Bytes{1, 2, 3, 4, 5, 0}));

    ASSERT_EQ(client->rq_write_by_id(1, 6, 0, nullptr, false), 0u);
    length = 0xFFFF;
    EXPECT_EQ(client->rq_read_by_id(1, 6, 0, &length, buffer, sizeof buffer, false), 0u);
    EXPECT_EQ(length, 0);

    // Exec by id goes to the pluggable handler.
    card().set_exec_handler([](uint8_t id, const Bytes& in) {
        simcard::ExecResult r;
        r.data = in;
        r.data.push_back(id);
        return r;
    });
    const Bytes input = {9, 8};
    EXPECT_EQ(client->rq_exec_by_id(1, 0x42, 2, input.data(), &length, buffer, sizeof buffer, false), 0u);
    EXPECT_EQ(Bytes(buffer, buffer + length), (Bytes{9, 8, 0x42}));

    // A reply longer than the caller's buffer is refused and nothing is copied.
    const Bytes big(20, 0xAB);
    buffer[0] = 0;
    EXPECT_EQ(client->rq_exec_by_id(1, 1, 20, big.data(), &length, buffer, 10, false), 0x3010000Du);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[0], 0);
}

// A controller or watcher model plugged into the card answers exec by id and
// may use the card while it does: send events, keep values by id.
TEST_P(HostlinkEndToEnd, ExecHandlerMayUseTheCard)
{
    simcard::SimCard& sim = card();
    sim.set_exec_handler([&sim](uint8_t id, const Bytes& in) {
        sim.set_id_value(id, in);
        sim.send_event(1, in);
        simcard::ExecResult r;
        r.data = {sim.mode()};
        return r;
    });
    client->set_timeout_for_event(static_cast<uint16_t>(kBound.count()));
    const Bytes input = {4, 5};
    uint8_t buffer[8];
    uint16_t length = 0;
    EXPECT_EQ(client->rq_exec_by_id(1, 0x33, 2, input.data(), &length, buffer, sizeof buffer, false), 0u);
    EXPECT_EQ(Bytes(buffer, buffer + length), Bytes{0});
    Bytes stored;
    EXPECT_TRUE(sim.id_value(0x33, stored));
    EXPECT_EQ(stored, input);
    ASSERT_EQ(client->wait_for_event(), 0u);
    EXPECT_EQ(client->get_last_event_frame()->DATA, input);
}

TEST_P(HostlinkEndToEnd, EveryStatusWordMapsToItsCode)
{
    const struct {
        uint16_t sw;
        QDX_ERROR_CODE code;
    } table[] = {
        {0xA000, 0},          {0xB000, 0x70000001}, {0xB001, 0x70000002}, {0x2000, 0x70000003},
        {0x2001, 0x70000004}, {0x2002, 0x70000005}, {0x2003, 0x70000006}, {0x3000, 0x70000007},
        {0x3001, 0x70000008}, {0x3002, 0x70000009}, {0x3003, 0x70000012}, {0x3004, 0x7000000A},
        {0x3005, 0x7000000B}, {0x3006, 0x7000000C}, {0x3007, 0x7000000D}, {0x3008, 0x7000000E},
        {0x3101, 0x7000000F}, {0x4000, 0x70000010}, {0x4001, 0x70000011},
        {0x1234, 0x30100013}, // outside the table: a failure with its own code
    };
    for (const auto& row : table) {
        Fault f = fault(Fault::StatusWord);
        f.sw = row.sw;
        card().inject(f);
        EXPECT_EQ(client->rq_read_sn(1, false), row.code) << std::hex << row.sw;
        EXPECT_EQ(client->get_last_sw(), row.sw);
    }
    EXPECT_STREQ(get_qdx_error(0x30100013), "Error 0x30100013 - Hostlink Type - Unknown status word received.");
}

TEST_P(HostlinkEndToEnd, TheCardChecksRequests)
{
    const struct {
        const char* name;
        Bytes frame;
        QDX_ERROR_CODE code;
    } table[] = {
        {"bad CLA", {0x92, 0x15, 0x01, 0, 0, 0, 0}, 0x70000008},
        {"bad CTL", {0x90, 0x99, 0x01, 0, 0, 0, 0}, 0x70000009},
        {"not station 1", {0x90, 0x15, 0x02, 0, 0, 0, 0}, 0x70000012},
        {"bad P1", {0x90, 0x31, 0x01, 0x05, 0, 0, 0}, 0x7000000A},
        {"bad P2", {0x90, 0x11, 0x01, 0x01, 0x05, 0, 0}, 0x7000000B},
        {"data too short", {0x90, 0x21, 0x01, 0x01, 0, 0, 4, 1, 2}, 0x7000000C},
        {"data too long", {0x90, 0x21, 0x01, 0x01, 0, 0, 1, 1, 2}, 0x7000000D},
        {"CRC in the wrong byte order", {0x91, 0x15, 0x01, 0, 0, 0, 0, 0x6F, 0xF9}, 0x7000000E},
    };
    auto com = client->get_com();
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(com->write(row.frame.data(), static_cast<uint32_t>(row.frame.size())), 0u);
        ASSERT_EQ(client->wait_for_reply(), 0u);
        EXPECT_EQ(client->map_status_word(client->get_last_reply_frame()->SW), row.code);
    }
}

TEST_P(HostlinkEndToEnd, NoReplyGivesEachRequestsOwnCode)
{
    client->set_timeout_for_reply(50);
    for (const auto& kind : request_kinds()) {
        // A TCP board that took the last request and did not answer is not
        // sent the next one before a reply time-out.
        ASSERT_TRUE(wait_for([&] { return !client->board_silent(); })) << kind.name;
        card().inject(fault(Fault::NoReply));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(kind.send(*client, false), kind.no_reply) << kind.name;
        EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(45)) << kind.name;
    }
    EXPECT_EQ(client->wait_for_reply(), 0x3010000Eu);
}

TEST_P(HostlinkEndToEnd, LateReplyIsPurgedAndTheNextRequestGetsItsOwn)
{
    // The reply comes well after the request gave up, even when the machine
    // is slow to hand the request to the card.
    client->set_timeout_for_reply(100);
    Fault late = fault(Fault::LateReply);
    late.delay = milliseconds(1500);
    card().inject(late);
    EXPECT_EQ(client->rq_read_by_id(1, 77, 0, nullptr, nullptr, 0, false), 0x30100003u);
    // The late reply (ID Not Exist) arrives after the request gave up.
    client->set_timeout_for_reply(5000);
    ASSERT_EQ(client->wait_for_reply(), 0u);
    EXPECT_EQ(client->get_last_sw(), 0x4001);
    EXPECT_EQ(client->rq_read_sn(1, false), 0u);
    EXPECT_EQ(client->get_dropped_replies(), 1u);
    EXPECT_TRUE(client->read_reply_frames().empty());
}

TEST_P(HostlinkEndToEnd, LateReplyArrivingWithTheNextRequestIsNotTakenForItsReply)
{
    // The card answers the first request only once the second one reaches it,
    // just before it takes the second: the purge before sending cannot see it.
    // Only a link that acknowledges writes shows where the request was taken.
    if (!link->acknowledges_writes())
        GTEST_SKIP() << "the link does not acknowledge writes";
    const simcard::Fault held = fault(Fault::HeldReply);
    for (int i = 0; i < 20; ++i) {
        client->set_timeout_for_reply(50);
        card().inject(held);
        EXPECT_EQ(client->rq_read_by_id(1, 77, 0, nullptr, nullptr, 0, false), 0x30100003u) << i;
        client->set_timeout_for_reply(5000);
        // The next request goes once the board may answer again.
        ASSERT_TRUE(wait_for([&] { return !client->board_silent(); })) << i;
        EXPECT_EQ(client->rq_read_sn(1, false), 0u) << i; // not the 0x4001 of the held reply
        EXPECT_EQ(client->get_last_sw(), 0xA000) << i;
    }
}

// A late one-byte reply to another request, arriving while a get-mode request
// is in progress, is not the card's mode: taken for it, a 3 would silence the
// link for good.
TEST_P(HostlinkEndToEnd, LateReplyArrivingWithAGetModeRequestIsNotTheCardsMode)
{
    if (!link->acknowledges_writes())
        GTEST_SKIP() << "the link does not acknowledge writes";
    card().set_id_value(5, {0x03});
    card().set_mode(0x80);
    for (int i = 0; i < 20; ++i) {
        client->set_timeout_for_reply(50);
        card().inject(fault(Fault::HeldReply));
        uint8_t value[4];
        uint16_t length = 0;
        EXPECT_EQ(client->rq_read_by_id(1, 5, 0, &length, value, sizeof value, false), 0x30100003u) << i;
        client->set_timeout_for_reply(5000);
        ASSERT_TRUE(wait_for([&] { return !client->board_silent(); })) << i;
        EXPECT_EQ(client->rq_get_mode(1, false), 0u) << i;
        EXPECT_EQ(client->get_card_mode(), 0x80) << i;
    }
    EXPECT_EQ(client->rq_read_sn(1, false), 0u);
}

TEST_P(HostlinkEndToEnd, TwoThreadsRequestsAreSerialisedWithoutLostReplies)
{
    const int kRounds = 200;
    auto worker = [&](uint8_t tag, int* failures) {
        uint8_t reply[16];
        uint16_t length = 0;
        for (int i = 0; i < kRounds; ++i) {
            const Bytes input = {tag, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
            if (client->rq_exec_by_id(1, tag, 3, input.data(), &length, reply, sizeof reply, false) != 0 ||
                Bytes(reply, reply + length) != input)
                ++*failures;
        }
    };
    int failures_a = 0, failures_b = 0;
    std::thread a(worker, 0xA1, &failures_a);
    std::thread b(worker, 0xB2, &failures_b);
    a.join();
    b.join();
    EXPECT_EQ(failures_a, 0);
    EXPECT_EQ(failures_b, 0);
    EXPECT_EQ(card().requests().size(), 2u * kRounds);
}

// The console polls the reply queue from its scan thread while its command
// loop sends requests: a reply taken off the queue by that reader still
// answers its request, with its status word and data.
TEST_P(HostlinkEndToEnd, ARequestKeepsItsReplyWhenAReaderEmptiesTheQueue)
{
    card().set_id_value(4, {0x0F, 0x1E});
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop)
            client->read_reply_frames();
    });
    int wrong = 0;
    for (int i = 0; i < 300; ++i) {
        uint8_t buffer[8] = {};
        uint16_t length = 0;
        if (client->rq_read_by_id(1, 4, 0, &length, buffer, sizeof buffer, false) != 0 ||
            Bytes(buffer, buffer + length) != Bytes({0x0F, 0x1E}))
            ++wrong;
        if (client->rq_read_by_id(1, 5, 0, &length, buffer, sizeof buffer, false) != 0x70000011u)
            ++wrong;
    }
    stop = true;
    reader.join();
    EXPECT_EQ(wrong, 0);
}

// Two skipped CPs, then a long run of events in the same record: the frame
// thread is still parsing the run when the event after the gap becomes
// readable, and the loss it shows must already be counted then.
TEST_P(HostlinkEndToEnd, ALossIsCountedBeforeTheEventAfterTheGapIsReadable)
{
    using simcard::SimCard;
    auto append = [](Bytes& to, const Bytes& frame) { to.insert(to.end(), frame.begin(), frame.end()); };
    Bytes record = SimCard::event_frame(1, 0, SimCard::SW_OK, {0xAA}, false);
    append(record, SimCard::event_frame(1, 3, SimCard::SW_OK, {0xBB}, false));
    for (int cp = 4; cp < 4 + 3000; ++cp)  // in sequence (256 follows 255 as 0): no further loss
        append(record, SimCard::event_frame(1, static_cast<uint8_t>(cp), SimCard::SW_OK, {0xCC}, false));
    client->set_timeout_for_event(100);
    testing::internal::CaptureStdout();
    card().send_record(record);
    uint32_t loss_when_seen = 0;
    bool seen = false;
    size_t events = 0;
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (events < 3002 && std::chrono::steady_clock::now() < end) {
        if (client->wait_for_event() != 0)
            continue;
        for (const auto& frame : client->read_event_frames()) {
            if (frame->CP == 3 && !seen) {
                loss_when_seen = client->get_total_event_loss();
                seen = true;
            }
            ++events;
        }
    }
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(seen);
    EXPECT_EQ(loss_when_seen, 2u);
    EXPECT_EQ(events, 3002u);
    EXPECT_EQ(client->get_total_event_loss(), 2u);
    EXPECT_NE(out.find("WARNING: loss of event frames (cp-1:0/cp:3) - total loss: 2\n"), std::string::npos) << out;
}

// More events than the queue holds, nobody reading them: the newest stay, in
// order, the older ones are counted as dropped, and a request made behind the
// flood is still answered.
TEST_P(HostlinkEndToEnd, AFullEventQueueKeepsTheNewestAndStillTakesReplies)
{
    using simcard::SimCard;
    const size_t limit = CHostlink::EVENT_QUEUE_LIMIT, total = 3 * limit + 5;
    Bytes record;
    for (size_t i = 0; i < total; ++i) {
        const Bytes frame = SimCard::event_frame(1, static_cast<uint8_t>(i), SimCard::SW_OK,
                                                 {static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)}, false);
        record.insert(record.end(), frame.begin(), frame.end());
    }
    card().send_record(record);
    ASSERT_EQ(client->rq_read_sn(1, false), 0u);  // its reply follows the events on the stream
    const auto events = client->read_event_frames();
    ASSERT_EQ(events.size(), limit);
    for (size_t k = 0; k < limit; ++k) {
        const size_t i = total - limit + k;
        ASSERT_EQ(events[k]->DATA, (Bytes{static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)})) << k;
    }
    EXPECT_EQ(client->get_dropped_events(), total - limit);
    EXPECT_EQ(client->get_total_event_loss(), 0u);
}

TEST_P(HostlinkEndToEnd, DisconnectAndReconnect)
{
    EXPECT_EQ(client->rq_read_sn(1, false), 0u);
    EXPECT_EQ(client->disconnect(), 0u);
    EXPECT_FALSE(client->is_open());
    EXPECT_EQ(client->disconnect(), 0u); // not open: nothing to close
    ASSERT_EQ(link->connect(*client), 0u);
    EXPECT_TRUE(card().wait_for_connections(2, kBound));
    EXPECT_EQ(client->rq_read_sn(1, false), 0u);
}

TEST_P(HostlinkEndToEnd, EventsAreQueuedAndCounted)
{
    client->set_timeout_for_event(100);
    card().send_event(1, {0xAA});
    card().send_event(1, {0xBB});
    card().skip_cp(2);
    card().send_event(1, {0xCC});
    // A request's reply follows the events on the stream: once it is in, so are they.
    ASSERT_EQ(client->rq_read_sn(1, false), 0u);
    EXPECT_EQ(client->wait_for_event(), 0u);
    EXPECT_EQ(client->wait_for_event(), 0x30100012u);
    const auto events = client->read_event_frames();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->CP, 0);
    EXPECT_EQ(events[1]->DATA, Bytes{0xBB});
    EXPECT_EQ(events[2]->CP, 4);
    EXPECT_EQ(client->get_total_event_loss(), 2u);
    EXPECT_TRUE(client->read_event_frames().empty());
    EXPECT_EQ(client->get_last_event_frame()->CLA, 0); // empty queue: a new record
}

TEST_P(HostlinkEndToEnd, CrcBearingFramesFromTheCard)
{
    card().set_crc_replies(true);
    card().send_event(1, {0x01, 0x02});
    const Bytes frame = IProtocol::read_sn(1, false);
    ASSERT_EQ(client->get_com()->write(frame.data(), static_cast<uint32_t>(frame.size())), 0u);
    ASSERT_EQ(client->wait_for_reply(), 0u);
    const ReplyFramePtr reply = client->get_last_reply_frame();
    EXPECT_EQ(reply->CLA, 0x81);
    EXPECT_EQ(reply->DATA.size(), 4u);
    EXPECT_TRUE(client->crc_calc(reply.get()));
    reply->CRC ^= 1;
    EXPECT_FALSE(client->crc_calc(reply.get()));
    const EventFramePtr event = client->get_last_event_frame();
    EXPECT_EQ(event->CLA, 0x41);
    EXPECT_NE(event->CRC, 0xEEEE);
}

TEST_P(HostlinkEndToEnd, CardMode3SilencesTheLink)
{
    EXPECT_EQ(client->get_card_mode(), 2);
    card().set_mode(3);
    EXPECT_EQ(client->rq_get_mode(1, false), 0u);
    EXPECT_EQ(client->get_card_mode(), 3);
    client->set_timeout_for_reply(50);
    EXPECT_EQ(client->rq_read_sn(1, false), 0x30100004u);
}

TEST_P(HostlinkEndToEnd, TinySegmentsAndStrayBytesAreSurvived)
{
    Bytes value(40);
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<uint8_t>(0x80 + i);
    card().set_id_value(3, value);
    for (size_t size : {1, 2, 3}) {
        Fault split = fault(Fault::SplitSegments);
        split.size = size;
        card().inject(split);
        uint8_t buffer[64];
        uint16_t length = 0;
        EXPECT_EQ(client->rq_read_by_id(1, 3, 0, &length, buffer, sizeof buffer, false), 0u) << size;
        EXPECT_EQ(Bytes(buffer, buffer + length), value) << size;
    }
    // Stray bytes before a reply: the reply before them may have run on
    // over them (its length may have lied), so the reply after them is no
    // answer. The request fails with its code, and so may the next ones
    // while other readings of the bytes stand (this value's bytes read as
    // frame headers) or until one of them is left unanswered for a whole
    // time-out (how many a loaded machine's pace decides); then the link is
    // found again and, from the request after that point, every request is
    // answered.
    Fault stray = fault(Fault::StrayBytes);
    stray.bytes = {0x00, 0x13, 0x37};
    card().inject(stray);
    testing::internal::CaptureStdout();
    client->set_timeout_for_reply(300);
    EXPECT_EQ(client->rq_read_sn(1, false), HL_ERR_NO_REPLY_READ_SN);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("WARNING: loss of frame consistency\n"), std::string::npos);
    uint8_t buffer[64];
    uint16_t length = 0;
    ASSERT_LT(failures_until_answered(
                  *client, card(), [&] { return client->rq_read_by_id(1, 3, 0, &length, buffer, sizeof buffer, false); }),
              kRecoveryAttempts);
    for (int i = 0; i < 3; ++i) {
        length = 0;
        EXPECT_EQ(client->rq_read_by_id(1, 3, 0, &length, buffer, sizeof buffer, false), 0u) << i;
        EXPECT_EQ(Bytes(buffer, buffer + length), value) << i;
    }
}

TEST_P(HostlinkEndToEnd, GarbageThenTheLinkRecovers)
{
    // Bytes that never start a frame are dropped. The next reply is found,
    // but a reply within a frame's length of them may lie in a frame whose
    // header they hit: it answers nothing until a request written after them
    // was left unanswered, so the first request fails. Once one is answered
    // (how many fail before depends on the machine's pace as well), every
    // request is answered.
    Bytes garbage(100000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i % 0x3F);
    card().send_record(garbage);
    client->set_timeout_for_reply(300);
    EXPECT_EQ(client->rq_read_sn(1, false), HL_ERR_NO_REPLY_READ_SN);
    ASSERT_LT(failures_until_answered(*client, card(), [&] { return client->rq_read_sn(1, false); }), kRecoveryAttempts);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client->rq_read_sn(1, false), 0u) << i;

    // Random bytes hold bogus frames: requests may take one of them or get
    // none, but each ends with a code within its time-out and memory stays bounded.
    uint32_t x = 12345;
    for (auto& b : garbage) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    card().send_record(garbage);
    client->set_timeout_for_reply(200);
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        client->rq_read_sn(1, false);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
    }
    EXPECT_TRUE(client->is_open());
    EXPECT_LE(client->read_event_frames().size(), CHostlink::EVENT_QUEUE_LIMIT);
    EXPECT_LE(client->read_reply_frames().size(), CHostlink::REPLY_QUEUE_LIMIT);

    client->disconnect();
    ASSERT_EQ(link->connect(*client), 0u);
    client->set_timeout_for_reply(static_cast<uint16_t>(kBound.count()));
    EXPECT_EQ(client->rq_read_sn(1, false), 0u);
}

TEST_P(HostlinkEndToEnd, LenLargerThanTheDataGivesNoReply)
{
    Fault overrun = fault(Fault::LenOverrun);
    overrun.size = 1000;
    card().inject(overrun);
    client->set_timeout_for_reply(100);
    EXPECT_EQ(client->rq_read_sn(1, false), 0x30100004u);
    EXPECT_TRUE(client->is_open());
    // A new connection starts a fresh parser.
    client->disconnect();
    ASSERT_EQ(link->connect(*client), 0u);
    client->set_timeout_for_reply(static_cast<uint16_t>(kBound.count()));
    EXPECT_EQ(client->rq_read_sn(1, false), 0u);
}

TEST_P(HostlinkEndToEnd, EventFloodIsBounded)
{
    const size_t kEvents = CHostlink::EVENT_QUEUE_LIMIT + 100;
    for (size_t i = 0; i < kEvents; ++i)
        card().send_event(1, {static_cast<uint8_t>(i)});
    ASSERT_EQ(client->rq_read_sn(1, false), 0u);
    EXPECT_EQ(client->get_dropped_events(), 100u);
    const auto events = client->read_event_frames();
    ASSERT_EQ(events.size(), CHostlink::EVENT_QUEUE_LIMIT);
    EXPECT_EQ(events.front()->DATA, Bytes{100}); // the oldest went first
}

INSTANTIATE_TEST_SUITE_P(Tcp, HostlinkEndToEnd, ::testing::Values(CardLinkMaker{"Tcp", make_tcp_link}),
                         CardLinkName());
INSTANTIATE_TEST_SUITE_P(Ftdi, HostlinkEndToEnd, ::testing::Values(CardLinkMaker{"Ftdi", make_ftdi_link}),
                         CardLinkName());

namespace {

// An event as the card sent it: CLA ID CP SW LEN DATA.
Bytes wire_bytes(const IProtocol::EVENT_FRAME& e)
{
    Bytes b = {e.CLA, e.ID, e.CP, static_cast<uint8_t>(e.SW >> 8), static_cast<uint8_t>(e.SW),
               static_cast<uint8_t>(e.LEN >> 8), static_cast<uint8_t>(e.LEN)};
    b.insert(b.end(), e.DATA.begin(), e.DATA.end());
    return b;
}

// The events a client has read so far, from its queue, as they were sent.
class EventLog {
public:
    explicit EventLog(CHostlink& client)
        : m_client(client)
    {
    }
    // Reads the queue until `event` came, or the bound passes.
    bool wait_for(const Bytes& event, milliseconds bound)
    {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < until) {
            if (has(event))
                return true;
            m_client.wait_for_event();
            for (const EventFramePtr& e : m_client.read_event_frames())
                m_seen.push_back(wire_bytes(*e));
        }
        return has(event);
    }
    bool has(const Bytes& event) const { return std::find(m_seen.begin(), m_seen.end(), event) != m_seen.end(); }

private:
    CHostlink& m_client;
    std::vector<Bytes> m_seen;
};

} // namespace

// A live watcher stream over TCP takes garbage whose false event start
// announces 0xFFFF bytes: the events the board sends after it still come, from
// the first whole record on.
TEST(HostlinkOverTcp, GarbageWithALyingLengthCostsNoEventAfterIt)
{
    TcpCardLink link;
    simcard::SimWatcher watcher(link.card(), 1);
    watcher.set_rate(5000);
    std::unique_ptr<CHostlink> client = link.make_client();
    ASSERT_EQ(link.connect(*client), 0u);
    client->set_timeout_for_reply(static_cast<uint16_t>(kBound.count()));
    const uint8_t start = 4;
    ASSERT_EQ(client->rq_write_by_id(1, simcard::SimWatcher::REG_SCAN, 1, &start, false), 0u);
    ASSERT_TRUE(watcher.wait_for_frames(200, kBound));
    EventLog log(*client);
    ASSERT_TRUE(log.wait_for(watcher.events_sent().back(), kBound));

    // A stray run, then a false event start that announces 0xFFFF bytes.
    link.card().send_record({0x13, 0x37, 0x40, 0x01, 0x00, 0xA0, 0x00, 0xFF, 0xFF, 0x55});
    // The event being sent at that moment may have gone before the garbage;
    // every later one went after it.
    const size_t after = watcher.events_sent().size() + 1;
    ASSERT_TRUE(watcher.wait_for_frames(8 * (after + 10), kBound));
    const std::vector<Bytes> events = watcher.events_sent();
    for (size_t i = after; i < after + 10; ++i)
        EXPECT_TRUE(log.wait_for(events[i], kBound)) << "event " << i - after << " after the garbage";
    client->disconnect();
    expect_no_frame_overlaps(*client);
}
