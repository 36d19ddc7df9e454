#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "CTcpIpCom.h"
#include "FreePort.h"
#include "QdxErrors.h"
#include "RawPeer.h"
#include "TransportChecks.h"
#include "WaitFor.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class TcpIpComTest : public ::testing::Test {
protected:
    void connect()
    {
        ASSERT_EQ(com.open_by_tcpip("127.0.0.1", peer.port()), 0u);
        ASSERT_TRUE(peer.accept_client());
    }

    Bytes receive(size_t n) { return receive_bytes(com, n); }

    boost::asio::io_context io;
    RawPeer peer;
    CTcpIpCom com{io};
};

} // namespace

TEST_F(TcpIpComTest, WriteSendsLengthHeaderThenData)
{
    connect();
    struct Case {
        size_t length;
        std::string header;
    };
    const Case cases[] = {{10, "       a"}, {0x1234, "    1234"}, {0, "       0"}};
    for (const auto& c : cases) {
        const Bytes data(c.length, 0x42);
        testing::internal::CaptureStdout();
        QDX_ERROR_CODE rc = 1;
        std::thread writer([&] { rc = com.write(data.data(), static_cast<uint32_t>(data.size())); });
        EXPECT_EQ(peer.read_exactly(8), text(c.header));
        EXPECT_EQ(peer.read_exactly(c.length), data);
        peer.send("       0"); // the write returns only once its acknowledgement is in
        writer.join();
        EXPECT_EQ(rc, 0u);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "header: 20 20 20 20 20 20 20 30 \n");
    }
}

TEST_F(TcpIpComTest, WriteWithoutAnswerFailsAfterTheWriteTimeout)
{
    connect();
    com.set_write_timeout(100);
    const Bytes data{1, 2, 3};
    EXPECT_EQ(com.write(data.data(), 3), HL_ERR_TCP_WRITE);
}

// The peer did not take a record within the bound: it owes its
// acknowledgement, and until that comes (or a write bound passes, raised
// here so that it does not) no write sends anything (the peer would carry
// the record out when it goes on, whatever the writer was told).
// The late acknowledgement is nobody's; the first write after it is sent and
// waits for its own.
TEST_F(TcpIpComTest, NoRecordGoesWhileThePeerOwesAnAcknowledgement)
{
    connect();
    com.set_write_timeout(100);
    const Bytes first{1, 2, 3}, next{4, 5};
    EXPECT_EQ(com.write(first.data(), 3), HL_ERR_TCP_WRITE);
    Bytes record;
    ASSERT_TRUE(peer.read_raw_record(record));
    EXPECT_EQ(record, first);
    com.set_write_timeout(30000); // a refused write never waits for it
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(com.write(next.data(), 2), HL_ERR_TCP_NOT_TAKEN) << i;
    EXPECT_FALSE(peer.readable(200)) << "a record went while the peer owed its acknowledgement";

    peer.acknowledge(); // the late one
    QDX_ERROR_CODE rc = 1;
    std::thread writer([&] {
        wait_for([&] { return (rc = com.write(next.data(), 2)) != HL_ERR_TCP_NOT_TAKEN; });
    });
    ASSERT_TRUE(peer.read_raw_record(record));
    EXPECT_EQ(record, next);
    peer.acknowledge();
    writer.join();
    EXPECT_EQ(rc, 0u);
}

// Acknowledgements carry no name: while any is owed (a write that gave up,
// a record sent without waiting), no write sends its record, as it could
// not tell its own. Nothing is owed once every owed one came, or once the
// layer above settles the count; then a write goes and its acknowledgement
// is the first to come.
TEST_F(TcpIpComTest, NoWriteGoesWhileAnyAcknowledgementIsOwedUntilAllCameOrTheCountIsSettled)
{
    const struct {
        const char* what;
        int gave_up;     // writes that timed out
        int unwaited;    // records sent without waiting
        int come;        // acknowledgements that come late
        bool settle;
    } cases[] = {
        {"one owed by a write that gave up, and it comes", 1, 0, 1, false},
        {"a give-up and a record sent without waiting, both come", 1, 1, 2, false},
        {"a give-up and a record sent without waiting, one comes; settled", 1, 1, 1, true},
        {"two sent without waiting, none comes; settled", 0, 2, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        connect();
        com.set_write_timeout(100);
        const Bytes data{1, 2};
        Bytes record;
        for (int i = 0; i < c.gave_up; ++i) {
            EXPECT_EQ(com.write(data.data(), 2), HL_ERR_TCP_WRITE) << i;
            ASSERT_TRUE(peer.read_raw_record(record)) << i;
        }
        for (int i = 0; i < c.unwaited; ++i) {
            EXPECT_EQ(com.send_unacknowledged(data.data(), 2), 0u) << i;
            ASSERT_TRUE(peer.read_raw_record(record)) << i;
        }
        com.set_write_timeout(30000); // a refused write never waits for it
        for (int i = 0; i < c.come; ++i)
            peer.acknowledge();
        if (c.come < c.gave_up + c.unwaited) {
            // The acknowledgements that came are in before the write is tried.
            peer.send_record({0x55});
            ASSERT_EQ(receive(1), Bytes{0x55});
            EXPECT_EQ(com.write(data.data(), 2), HL_ERR_TCP_NOT_TAKEN);
            EXPECT_FALSE(peer.readable(100)) << "a record went while an acknowledgement was owed";
        }
        if (c.settle)
            com.settle_acknowledgements();
        QDX_ERROR_CODE rc = 1;
        std::thread writer([&] {
            wait_for([&] { return (rc = com.write(data.data(), 2)) != HL_ERR_TCP_NOT_TAKEN; });
        });
        const bool went = peer.read_raw_record(record);
        if (went)
            peer.acknowledge();
        writer.join();
        ASSERT_TRUE(went) << "no write went";
        EXPECT_EQ(rc, 0u);
        com.close();
        peer.close_client();
    }
}

TEST_F(TcpIpComTest, PeerRecordsReachTheReceiveBufferInOrder)
{
    connect();
    // Two records in one segment, then one record split inside its header.
    peer.send(text("       2") + Bytes{0x80, 0xA0} + text("       3") + Bytes{0x00, 0x00, 0x00});
    peer.send(text("     "));
    peer.send(text("  1") + Bytes{0x77});
    EXPECT_EQ(receive(6), (Bytes{0x80, 0xA0, 0x00, 0x00, 0x00, 0x77}));
    EXPECT_TRUE(com.is_open());
}

TEST_F(TcpIpComTest, HeaderThatIsNotHexadecimalEndsTheLink)
{
    connect();
    peer.send(text("       1") + Bytes{0x55} + text("zz     1"));
    EXPECT_EQ(receive(1), Bytes{0x55}); // bytes before the fault are kept
    for (int i = 0; i < 200 && com.is_open(); ++i)
        com.wait_for_rx_bytes();
    EXPECT_FALSE(com.is_open());
    EXPECT_EQ(com.get_link_error(), HL_ERR_TCP_BAD_HEADER);
    const Bytes data{1};
    EXPECT_EQ(com.write(data.data(), 1), HL_ERR_TCP_BAD_HEADER);
    EXPECT_EQ(com.close(), HL_ERR_COM_CLOSED);
}

// Once its record has gone, a write that does not get its acknowledgement
// has not failed for sure (the peer may have taken the record and carry it
// out): whatever ends its wait, it answers the writing error, never the
// link's reason, which only a write that sent nothing answers.
TEST_F(TcpIpComTest, AWriteWhoseRecordWentAndGotNoAcknowledgementAnswersTheWritingError)
{
    const struct {
        const char* what;
        uint32_t bound;
        std::function<void(RawPeer&, CTcpIpCom&)> end;
        QDX_ERROR_CODE link_after; // the link's reason once it ended, 0 while it holds
    } ways[] = {
        {"the peer closes", 30000, [](RawPeer& p, CTcpIpCom&) { p.close_client(); }, HL_ERR_TCP_READ},
        {"the peer sends a bad header", 30000,
         [](RawPeer& p, CTcpIpCom&) { p.send(std::string("zz     1")); }, HL_ERR_TCP_BAD_HEADER},
        {"the link is closed", 30000, [](RawPeer&, CTcpIpCom& c) { EXPECT_EQ(c.close(), 0u); },
         HL_ERR_COM_CLOSED},
        {"the write time-out passes", 100, [](RawPeer&, CTcpIpCom&) {}, 0},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        connect();
        com.set_write_timeout(way.bound);
        const Bytes data{1, 2, 3};
        QDX_ERROR_CODE rc = 1;
        const auto start = std::chrono::steady_clock::now();
        std::thread writer([&] { rc = com.write(data.data(), 3); });
        EXPECT_EQ(peer.read_exactly(11).size(), 11u); // the record is out: the write now waits
        way.end(peer, com);
        writer.join();
        EXPECT_EQ(rc, HL_ERR_TCP_WRITE);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
        if (way.link_after != 0) {
            ASSERT_TRUE(wait_for([&] { return !com.is_open(); }));
            // Nothing is sent on a link that ended: its reason, for sure.
            EXPECT_EQ(com.write(data.data(), 3), way.link_after);
        }
        com.close();
        peer.close_client();
    }
}

TEST_F(TcpIpComTest, OpenOperationsOtherThanTcpAreNotImplemented)
{
    EXPECT_EQ(com.open_by_index(0), HL_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(com.open_by_name("x"), HL_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(com.open_by_sn("x"), HL_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(com.open_by_location(1), HL_ERR_NOT_IMPLEMENTED);
    EXPECT_FALSE(com.is_open());
    EXPECT_EQ(com.close(), HL_ERR_COM_CLOSED);
    EXPECT_EQ(com.load(), 0u);
    EXPECT_EQ(com.purge_rx(), 0u);
    EXPECT_EQ(com.purge_tx(), 0u);
}

TEST_F(TcpIpComTest, BadAddressOrRefusedConnectionGivesConnectCode)
{
    EXPECT_EQ(com.open_by_tcpip("not-an-address", peer.port()), HL_ERR_TCP_CONNECT);
    EXPECT_EQ(com.open_by_tcpip("127.0.0.1", 70000), HL_ERR_TCP_CONNECT);
    // A port of this process's own block that nothing listens on: no other
    // test of the run can be listening there while this process lives.
    const int nobody = testsupport::freePort();
    ASSERT_NE(nobody, 0);
    EXPECT_EQ(com.open_by_tcpip("127.0.0.1", nobody), HL_ERR_TCP_CONNECT);
    EXPECT_FALSE(com.is_open());
    EXPECT_STREQ(get_qdx_error(HL_ERR_TCP_CONNECT), "Error 0x30104001 - TcpIpCom Type - Cannot connect to the socket.");
    EXPECT_STREQ(get_qdx_error(HL_ERR_TCP_BAD_HEADER),
                 "Error 0x30104002 - TcpIpCom Type - Invalid record header received on the socket.");
    EXPECT_STREQ(get_qdx_error(HL_ERR_TCP_READ), "Error 0x30104003 - TcpIpCom Type - Reading error on the socket.");
}

TEST_F(TcpIpComTest, DescriptionFilledOnConnectAndReconnectAfterClose)
{
    connect();
    const auto info = com.get_com_info();
    EXPECT_EQ(info->TypeCo, 4);
    EXPECT_EQ(info->IpAddress, "127.0.0.1");
    EXPECT_EQ(info->TcpPort, peer.port());
    EXPECT_NE(com.get_com_handle(), nullptr);

    EXPECT_EQ(com.close(), 0u);
    EXPECT_FALSE(com.is_open());
    peer.close_client();
    connect();
    EXPECT_TRUE(com.is_open());
}

// A length past any record of a card link (1 MiB) is not taken as a header:
// read on, it would swallow every later acknowledgement as card data while
// the link still looked open.
TEST_F(TcpIpComTest, RecordLongerThanTheBoundEndsTheLink)
{
    const struct {
        const char* header;
        bool ends_link;
    } cases[] = {{"ffffffff", true}, {"  100001", true}, {"  100000", false}};
    for (const auto& c : cases) {
        connect();
        peer.send(text(c.header));
        const bool closed = wait_for([&] { return !com.is_open(); }, std::chrono::milliseconds(c.ends_link ? 5000 : 300));
        EXPECT_EQ(closed, c.ends_link) << c.header;
        if (c.ends_link) {
            EXPECT_EQ(com.get_link_error(), HL_ERR_TCP_BAD_HEADER) << c.header;
            const Bytes data{1};
            EXPECT_EQ(com.write(data.data(), 1), HL_ERR_TCP_BAD_HEADER) << c.header;
        }
        com.close();
        peer.close_client();
    }
    // The next connect starts a fresh record.
    connect();
    QDX_ERROR_CODE rc = 1;
    testing::internal::CaptureStdout();
    std::thread writer([&] {
        const Bytes data{7};
        rc = com.write(data.data(), 1);
    });
    EXPECT_EQ(peer.read_exactly(9).size(), 9u);
    peer.acknowledge();
    writer.join();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0u);
}
