// Acknowledgements and replies of the card that come after their requests
// gave up, through a relay of the test's own between the card client and
// the simulated card: whatever is late, lost or dropped, a call answers 0
// only with its own reply, a write answers 0 only when the card carried it
// out, and a card that answers again is used again on the same connection.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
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
// long again for its reply. The delays below are in proportion.
constexpr uint16_t kBoundMs = 400;
const milliseconds kBackBound(20000);
// Two variables of different values, and the one the writes go to.
const uint8_t kIdA = 2, kIdB = 3, kIdW = 9;
const Bytes kValueA = {0xB0, 0xB0}, kValueB = {0xB3, 0xB3};

class LateAnswers : public ::testing::Test {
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
        ASSERT_EQ(client.rq_write_by_id(1, kIdA, 2, kValueA.data(), false), 0u);
        ASSERT_EQ(client.rq_write_by_id(1, kIdB, 2, kValueB.data(), false), 0u);
    }
    void TearDown() override { client.disconnect(); }

    // A read of `id`: 0 only with that variable's value.
    QDX_ERROR_CODE read(uint8_t id)
    {
        uint8_t data[8] = {};
        uint16_t length = 0;
        const QDX_ERROR_CODE rc = client.rq_read_by_id(1, id, 0, &length, data, sizeof data, false);
        if (rc == 0) {
            ++answered;
            EXPECT_EQ(Bytes(data, data + length), id == kIdA ? kValueA : kValueB)
                << "read of " << int(id) << " answered with another request's reply";
        } else {
            EXPECT_TRUE(rc == HL_ERR_NO_REPLY_READ_BY_ID || rc == HL_ERR_TCP_WRITE) << std::hex << rc;
        }
        return rc;
    }
    // A write of a value never written before to kIdW: 0 only when the
    // card carried it out.
    QDX_ERROR_CODE write()
    {
        const uint8_t tag = ++lastTag;
        const Bytes value = {tag, tag};
        const QDX_ERROR_CODE rc = client.rq_write_by_id(1, kIdW, 2, value.data(), false);
        if (rc == 0) {
            ++answered;
            EXPECT_TRUE(carried(tag)) << "write " << int(tag) << " answered 0, never carried out";
        } else {
            EXPECT_TRUE(rc == HL_ERR_NO_REPLY_WRITE_BY_ID || rc == HL_ERR_TCP_WRITE) << std::hex << rc;
        }
        return rc;
    }
    bool carried(uint8_t tag)
    {
        for (const simcard::RequestRecord& r : card.requests())
            if (r.ctl == IProtocol::CTL_WRITE_BY_ID && r.p1 == kIdW && r.data == Bytes{tag, tag})
                return true;
        return false;
    }
    // Calls until one is answered (the card answers again), then three
    // more, each answered right.
    void usedAgain(const std::function<QDX_ERROR_CODE(int)>& call)
    {
        const auto end = Clock::now() + kBackBound;
        int i = 100;
        while (Clock::now() < end && call(i) != 0)
            ++i;
        ASSERT_LT(Clock::now(), end) << "the card was never used again";
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(call(i + k), 0u) << k;
        EXPECT_EQ(relay().hostConnections(), 1u);
    }

    TcpRelay& relay() { return *relayed; }

    simcard::SimCard card;
    std::unique_ptr<TcpRelay> relayed;
    CHostlink client{4};
    std::atomic<int> answered{0};
    uint8_t lastTag = 0;
};

struct Call {
    QDX_ERROR_CODE rc = 1;
    std::thread thread;
};

} // namespace

// A first request gives up while the relay holds what the card sends; a
// second goes once the link lets one go, and then something more goes
// wrong. Reads of two variables, or writes of two values: the second call
// answers 0 only with its own reply.
TEST_F(LateAnswers, AnAcknowledgementOwedNeverAnswersTheNextRequest)
{
    enum Then { LoseNext, ReleaseOwedFirst, DropNextAck };
    const struct {
        const char* what;
        bool writes;
        Then then;
    } cases[] = {
        {"writes: the owed acknowledgement held, then the next request lost", true, LoseNext},
        {"reads: the owed acknowledgement held, then the next request lost", false, LoseNext},
        {"reads: the owed acknowledgement and reply late, then the next's, nothing lost", false, ReleaseOwedFirst},
        {"writes: the owed acknowledgement and reply late, then the next's, nothing lost", true, ReleaseOwedFirst},
        {"reads: the next request's acknowledgement dropped", false, DropNextAck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto call = [&](int i) { return c.writes ? write() : read(i % 2 ? kIdB : kIdA); };
        relay().holdFromBoard();
        EXPECT_NE(call(0), 0u);
        ASSERT_TRUE(wait_for([&] { return relay().boardRecordsWaiting() >= 2; }));
        // The link lets the next request go (the card took the first).
        ASSERT_TRUE(wait_for([&] { return !client.board_silent(); }));
        const size_t owed = relay().boardRecordsWaiting();
        const size_t forwarded = relay().recordsForwarded();
        if (c.then == LoseNext)
            relay().hold();
        if (c.then == DropNextAck)
            relay().dropAcknowledgementOf(
                [](const Bytes& r) { return r.size() > 3 && r[1] == IProtocol::CTL_READ_BY_ID && r[3] == kIdB; });
        // The next call that sends anything (those before fail at once).
        auto sent = [&] { return relay().hostBytesWaiting() > 0 || relay().recordsForwarded() > forwarded; };
        std::thread second([&] {
            SCOPED_TRACE(c.what); // a trace is the thread's own
            const auto end = Clock::now() + kBackBound;
            while (call(1) != 0 && !sent() && Clock::now() < end) {
            }
        });
        if (c.then == LoseNext) {
            // Whatever the call sends is lost on the way.
            wait_for([&] { return relay().hostBytesWaiting() > 0; }, kBackBound);
            ASSERT_TRUE(relay().reconnectUpstream());
            relay().resume();
            relay().releaseAllFromBoard();
        } else {
            // The owed ones come while the second waits, its own later.
            wait_for([&] { return relay().recordsForwarded() > forwarded; }, kBackBound);
            wait_for([&] { return relay().boardRecordsWaiting() > owed; }, milliseconds(kBoundMs));
            relay().releaseFromBoard(owed);
        }
        second.join();
        relay().dropAcknowledgementOf(nullptr);
        relay().releaseAllFromBoard();
        usedAgain(call);
    }
}

// A constant delay of what the card sends, longer than the bounds, nothing
// lost: reads of two variables alternate, then writes of new values. Every
// call answered has its own reply; a link slower than its bounds answers
// no-reply or outcome-unknown codes. Without the delay, every call is
// answered right.
TEST_F(LateAnswers, AConstantDelayLongerThanTheBoundsNeverGivesAnotherRequestsReply)
{
    {
        SCOPED_TRACE("no delay, bounds no machine's pace reaches: every call answered");
        client.get_com()->set_write_timeout(10000);
        client.set_timeout_for_reply(10000);
        answered = 0;
        const int calls = 10;
        for (int i = 0; i < calls; ++i)
            read(i % 2 ? kIdB : kIdA);
        for (int i = 0; i < calls; ++i)
            write();
        EXPECT_EQ(answered.load(), 2 * calls);
        client.get_com()->set_write_timeout(kBoundMs);
        client.set_timeout_for_reply(kBoundMs);
    }
    for (const int delay : {600, 840, 1200}) {
        SCOPED_TRACE(delay);
        relay().delayFromBoard(milliseconds(delay));
        // Calls one after the other for a while, whatever each answers.
        int n = 0;
        for (auto end = Clock::now() + milliseconds(3000); Clock::now() < end; ++n)
            read(n % 2 ? kIdB : kIdA);
        for (auto end = Clock::now() + milliseconds(3000); Clock::now() < end;)
            write();
        relay().delayFromBoard(milliseconds(0));
        usedAgain([&](int i) { return read(i % 2 ? kIdB : kIdA); });
    }
}
