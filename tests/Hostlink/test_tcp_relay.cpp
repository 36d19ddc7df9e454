// The card client to the simulated card through a relay of the test's own,
// which loses what a real network between them may lose: the replies and
// then the connection after a request went, a request held and then lost
// with the connection to the card, an acknowledgement the card never sends,
// requests held for longer than their bounds and then carried out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "CHostlink.h"
#include "CTcpIpCom.h"
#include "SimCard.h"
#include "TcpRelay.h"
#include "WaitFor.h"

namespace {

typedef std::vector<uint8_t> Bytes;
using std::chrono::milliseconds;
using testsupport::TcpRelay;
using Clock = std::chrono::steady_clock;

// The link's bounds here: a request waits this long to be taken, and as
// long again for its reply.
constexpr uint16_t kBoundMs = 400;
// How long a board that answers again may keep failing calls, counted
// generously: a request time-out (the one that gave up), one with nothing
// sent, then one request taken and answered, on a loaded machine too.
const milliseconds kBackBound(20000);

class RelayedCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(card.start(0));
        relayed.reset(new TcpRelay(card.port()));
        ASSERT_NE(relay().port(), 0);
        ASSERT_EQ(client.connect("127.0.0.1", relay().port()), 0u);
        ASSERT_TRUE(card.wait_for_connections(1, milliseconds(5000)));
        client.get_com()->set_write_timeout(kBoundMs);
        client.set_timeout_for_reply(kBoundMs);
    }
    void TearDown() override { client.disconnect(); }

    // An exec-by-id request carrying `tag`, which the card echoes: 0 only
    // with the request's own reply.
    QDX_ERROR_CODE exec(uint8_t tag)
    {
        const uint8_t data[2] = {0x5A, tag};
        uint8_t reply[8] = {};
        uint16_t length = 0;
        const QDX_ERROR_CODE rc = client.rq_exec_by_id(1, 0x33, 2, data, &length, reply, sizeof reply, false);
        if (rc == 0) {
            EXPECT_EQ(Bytes(reply, reply + length), Bytes(data, data + 2)) << "another request's reply";
        }
        return rc;
    }

    // The tags of the exec-by-id requests the card received, in order.
    std::vector<uint8_t> tagsReceived()
    {
        std::vector<uint8_t> tags;
        for (const simcard::RequestRecord& r : card.requests())
            if (r.ctl == IProtocol::CTL_EXEC_BY_ID && r.data.size() == 2)
                tags.push_back(r.data[1]);
        return tags;
    }

    // Calls with new tags from `tag` on until one is answered: every call
    // before fails with the no-reply code, or with the writing error when
    // its record went and its acknowledgement did not come. The tag answered.
    int callUntilAnswered(uint8_t tag)
    {
        const auto end = Clock::now() + kBackBound;
        for (; Clock::now() < end; tag = nextTag(tag)) {
            const QDX_ERROR_CODE rc = exec(tag);
            if (rc == 0)
                return tag;
            EXPECT_TRUE(rc == HL_ERR_NO_REPLY_EXEC_BY_ID || rc == HL_ERR_TCP_WRITE) << std::hex << rc;
        }
        return -1;
    }

    TcpRelay& relay() { return *relayed; }

    // Tags go from 1 to kLastTag and round again: a tag is never 0, and the
    // three that follow a tag answered fit in a byte.
    static uint8_t nextTag(uint8_t tag) { return tag >= kLastTag ? 1 : uint8_t(tag + 1); }
    static constexpr uint8_t kLastTag = 250;

    simcard::SimCard card;
    std::unique_ptr<TcpRelay> relayed;
    CHostlink client{4};
};

long ms(Clock::duration d)
{
    return long(std::chrono::duration_cast<milliseconds>(d).count());
}

} // namespace

// The card takes a write; nothing comes back, and the connection is cut
// 300 ms or 900 ms after the record went (before the link's second for its
// acknowledgement). The write is not told that it failed, since the card
// carried it out: it answers the writing error, whose outcome is unknown.
// Only a request sent once the link has ended fails for sure (the link's
// reason), and it never reaches the card.
TEST(RelayedCardCut, AWriteWhoseConnectionIsCutAfterItWentIsNeverToldItFailed)
{
    for (const int delay : {300, 900}) {
        SCOPED_TRACE(delay);
        simcard::SimCard card;
        ASSERT_TRUE(card.start(0));
        TcpRelay relay(card.port());
        CHostlink client(4);
        ASSERT_EQ(client.connect("127.0.0.1", relay.port()), 0u);
        ASSERT_TRUE(card.wait_for_connections(1, milliseconds(5000)));
        // The link keeps its own second for the acknowledgement: the cut comes first.
        relay.cutHostAfter([](const Bytes& r) { return r.size() > 1 && r[1] == IProtocol::CTL_WRITE_BY_ID; },
                           milliseconds(delay));
        const Bytes value = {0x12, 0x34};
        EXPECT_EQ(client.rq_write_by_id(1, 9, 2, value.data(), false), HL_ERR_TCP_WRITE);
        Bytes stored;
        EXPECT_TRUE(card.id_value(9, stored) && stored == value) << "the card did not carry the write out";
        ASSERT_TRUE(wait_for([&] { return !client.is_open(); }));
        EXPECT_EQ(client.rq_write_by_id(1, 10, 2, value.data(), false), HL_ERR_TCP_READ);
        EXPECT_FALSE(card.id_value(10, stored)) << "a request sent on a link that ended reached the card";
        client.disconnect();
    }
}

// The relay holds a request, then cuts its connection to the card and opens
// a new one: the request is lost, and so is its acknowledgement, which the
// link owes. A link time-out after the request gave up, one request goes
// to find out, and the card, which answers again, is used again without a
// new connection; every call answered gets its own reply.
TEST_F(RelayedCard, ARequestLostOnTheWayHoldsTheLinkOnlyUntilOneRequestFindsTheCardAnswering)
{
    relay().hold();
    BackgroundCall lost([this] { return exec(1); });
    ASSERT_TRUE(wait_for([&] { return relay().hostBytesWaiting() > 0; }));
    ASSERT_TRUE(relay().reconnectUpstream());
    relay().resume();
    const auto resumed = Clock::now();
    ASSERT_TRUE(lost.finishes());
    EXPECT_EQ(lost.result(), HL_ERR_TCP_WRITE);
    const int answered = callUntilAnswered(2);
    const auto back = Clock::now() - resumed;
    ASSERT_GT(answered, 0) << "the card was never used again";
    printf("answered again %ld ms after the relay resumed\n", ms(back));
    for (int tag = answered + 1; tag < answered + 4; ++tag)
        EXPECT_EQ(exec(uint8_t(tag)), 0u) << tag;
    EXPECT_TRUE(client.is_open());
    EXPECT_EQ(relay().hostConnections(), 1u);
    // The lost request never reached the card; the first to reach it after
    // was answered.
    const std::vector<uint8_t> tags = tagsReceived();
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.front(), answered);
}

// The card carries a request out and answers it, but its acknowledgement
// never comes: as for a lost one, the card is used again a link time-out
// after the request gave up.
TEST_F(RelayedCard, AnAcknowledgementNeverSentHoldsTheLinkOnlyUntilOneRequestFindsTheCardAnswering)
{
    relay().dropAcknowledgementOf([](const Bytes&) { return true; });
    const auto start = Clock::now();
    EXPECT_EQ(exec(1), HL_ERR_TCP_WRITE);
    const int answered = callUntilAnswered(2);
    ASSERT_GT(answered, 0) << "the card was never used again";
    printf("answered again %ld ms after the request that gave up\n", ms(Clock::now() - start));
    for (int tag = answered + 1; tag < answered + 4; ++tag)
        EXPECT_EQ(exec(uint8_t(tag)), 0u) << tag;
    EXPECT_EQ(relay().hostConnections(), 1u);
    const std::vector<uint8_t> tags = tagsReceived();
    ASSERT_GE(tags.size(), 2u);
    EXPECT_EQ(tags[0], 1);
    EXPECT_EQ(tags[1], answered);
}

// Requests held for longer than their bounds, then carried out: the first
// gives up, and then only markers go (each left unanswered while the card
// is held), never another request; once the relay lets them through, the
// card answers them all in order, and the next request goes. Each call
// answered has its own reply, never that of a request that gave up.
TEST_F(RelayedCard, RequestsHeldPastTheirBoundsAndThenCarriedOutNeverAnswerAnother)
{
    relay().hold();
    std::atomic<int> gaveUp{0};
    std::atomic<int> answered{-1};
    std::thread caller([&] {
        const auto end = Clock::now() + kBackBound;
        for (uint8_t tag = 1; answered < 0 && Clock::now() < end; tag = nextTag(tag)) {
            const QDX_ERROR_CODE rc = exec(tag);
            if (rc == 0)
                answered = tag;
            else if (rc == HL_ERR_TCP_WRITE)
                ++gaveUp;
            else
                EXPECT_EQ(rc, HL_ERR_NO_REPLY_EXEC_BY_ID);
        }
    });
    // A request gave up, and two markers (two records each) went after it.
    const size_t record = 8 + 7 + 2;
    const size_t marker = 2 * (8 + 7);
    const bool held = wait_for([&] { return relay().hostBytesWaiting() >= record + 2 * marker; }, kBackBound);
    relay().resume();
    caller.join();
    ASSERT_TRUE(held) << "no marker went to find out";
    EXPECT_EQ(gaveUp.load(), 1);
    ASSERT_GT(answered.load(), 0);
    for (int tag = answered + 1; tag < answered + 4; ++tag)
        EXPECT_EQ(exec(uint8_t(tag)), 0u) << tag;
    const std::vector<uint8_t> tags = tagsReceived();
    ASSERT_GE(tags.size(), 3u);
    EXPECT_EQ(tags[0], 1);
    EXPECT_EQ(tags[1], answered.load()) << "a request went while the card was held";
}
