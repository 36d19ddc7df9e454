// The card client behind gateways that the simulated card does not play: one
// that acknowledges writes late, and one that relays the card's reply before
// it acknowledges the request. The test plays the gateway on a raw socket.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "CHostlink.h"
#include "RawPeer.h"

namespace {

typedef std::vector<uint8_t> Bytes;
using std::chrono::milliseconds;

const Bytes kReplyOk = {0x80, 0xA0, 0x00, 0x00, 0x02, 0xAA, 0xBB};     // SW 0xA000, DATA AA BB
const Bytes kReplyNoId = {0x80, 0x40, 0x01, 0x00, 0x00};               // SW 0x4001 (ID Not Exist)

class TcpGateway : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(client.connect("127.0.0.1", peer.port()), 0u);
        ASSERT_TRUE(peer.accept_client());
        testing::internal::CaptureStdout(); // the transport prints each acknowledgement
    }
    void TearDown() override
    {
        if (gateway.joinable())
            gateway.join();
        client.disconnect();
        testing::internal::GetCapturedStdout();
    }

    // Plays the gateway for one request on its own thread.
    template <typename Script>
    void serve(Script script)
    {
        gateway = std::thread([this, script] {
            Bytes request;
            if (peer.read_record(request))
                script();
        });
    }

    QDX_ERROR_CODE read_by_id(Bytes& data)
    {
        uint8_t buffer[16];
        uint16_t length = 0;
        const QDX_ERROR_CODE rc = client.rq_read_by_id(1, 7, 0, &length, buffer, sizeof buffer, false);
        data.assign(buffer, buffer + (rc == 0 ? length : 0));
        return rc;
    }

    RawPeer peer;
    CHostlink client{4};
    std::thread gateway;
};

} // namespace

// The acknowledgement comes after the reply time-out: the request still gets
// its reply, which follows the acknowledgement.
TEST_F(TcpGateway, LateAcknowledgementStillGetsTheReply)
{
    client.set_timeout_for_reply(100);
    serve([this] {
        std::this_thread::sleep_for(milliseconds(300)); // the gateway is slow, not the card
        peer.acknowledge();
        peer.send_record(kReplyOk);
    });
    Bytes data;
    EXPECT_EQ(read_by_id(data), 0u);
    EXPECT_EQ(data, (Bytes{0xAA, 0xBB}));
}

// Acknowledged late and never answered: the request's own no-reply code,
// not the transport's writing error.
TEST_F(TcpGateway, LateAcknowledgementWithoutReplyGivesTheRequestsOwnCode)
{
    client.set_timeout_for_reply(100);
    serve([this] {
        std::this_thread::sleep_for(milliseconds(300));
        peer.acknowledge();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.rq_read_sn(1, false), 0x30100004u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(390));
}

// A gateway that relays the card's reply before acknowledging the write: with
// no earlier request owed a reply, it is the request's own.
TEST_F(TcpGateway, ReplyRelayedBeforeTheAcknowledgementIsTheRequestsOwn)
{
    client.set_timeout_for_reply(1000);
    for (int i = 0; i < 5; ++i) {
        serve([this] {
            peer.send_record(kReplyOk);
            peer.acknowledge();
        });
        Bytes data;
        EXPECT_EQ(read_by_id(data), 0u) << i;
        EXPECT_EQ(data, (Bytes{0xAA, 0xBB})) << i;
        gateway.join();
    }
}

// The same gateway after a request gave up: the first reply before the next
// acknowledgement is the one the earlier request was owed, the second is
// the new request's.
TEST_F(TcpGateway, LateReplyBeforeTheAcknowledgementPaysForTheRequestThatGaveUp)
{
    client.set_timeout_for_reply(100);
    serve([this] { peer.acknowledge(); });
    EXPECT_EQ(client.rq_read_sn(1, false), 0x30100004u);
    gateway.join();

    client.set_timeout_for_reply(2000);
    serve([this] {
        peer.send_record(kReplyNoId); // the late reply to the first request
        peer.send_record(kReplyOk);
        peer.acknowledge();
    });
    Bytes data;
    EXPECT_EQ(read_by_id(data), 0u);
    EXPECT_EQ(data, (Bytes{0xAA, 0xBB}));
    gateway.join();

    // Nothing is owed any more: a reply before the acknowledgement is the request's.
    serve([this] {
        peer.send_record(kReplyOk);
        peer.acknowledge();
    });
    EXPECT_EQ(read_by_id(data), 0u);
}

// A gateway that takes a request only after the link's write bound (a slow
// board on a loaded machine): that request fails, and its acknowledgement and
// reply, when they come, are not the next request's, which gets its own
// reply. A client that sent the next request at once would have its record
// in before the late acknowledgement, and take that for its own.
TEST_F(TcpGateway, AnAcknowledgementAfterTheWriteBoundIsNotTheNextRequests)
{
    client.get_com()->set_write_timeout(2000);
    client.set_timeout_for_reply(3000);
    gateway = std::thread([this] {
        Bytes request, next;
        if (!peer.read_record(request))
            return;
        // The next request is not sent before this acknowledgement: when it
        // is, the gateway answers nothing more, and that request has only
        // the late reply to take.
        const bool next_came_first = peer.read_record(next, 3000);
        peer.acknowledge();
        peer.send_record(kReplyNoId); // the reply to the request that gave up
        if (next_came_first || !peer.read_record(next))
            return;
        peer.acknowledge();
        peer.send_record(kReplyOk);
    });
    EXPECT_EQ(client.rq_read_sn(1, false), 0x30104000u); // "Writing error on the socket."
    Bytes data;
    EXPECT_EQ(read_by_id(data), 0u);
    EXPECT_EQ(data, (Bytes{0xAA, 0xBB}));
}
