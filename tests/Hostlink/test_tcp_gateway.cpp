// The card client behind gateways that the simulated card does not play: one
// that acknowledges writes late, and one that relays the card's reply before
// it acknowledges the request. The test plays the gateway on a raw socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "CHostlink.h"
#include "CardStreams.h"
#include "FrameTap.h"
#include "RawPeer.h"
#include "WaitFor.h"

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
    }
    void TearDown() override
    {
        if (gateway.joinable())
            gateway.join();
        client.disconnect();
        // Whatever the gateway sent, the frames given never overlap.
        EXPECT_EQ(client.overlaps(), 0u) << "frames given overlapping one given before, the first "
                                         << client.first_overlap();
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

    // A read the gateway takes and does not answer within a short time-out
    // (its reply owed); returns once the board, counted silent meanwhile,
    // may be asked again.
    void give_up_a_read()
    {
        client.set_timeout_for_reply(300);
        Bytes data;
        EXPECT_EQ(read_by_id(data), 0x30100003u);
        EXPECT_TRUE(wait_for([&] { return !client.board_silent(); }));
    }

    // Plays the gateway for `requests` requests, answering the i-th it
    // reads with the record `record(i)`, after sending the records `first`.
    // A request it acknowledged is counted already.
    void serve_records(int requests, std::function<Bytes(int)> record, std::vector<Bytes> first = {})
    {
        gateway = std::thread([this, requests, record, first] {
            for (const Bytes& r : first)
                peer.send_record(r);
            for (int i = 0; i < requests; ++i) {
                Bytes request;
                if (!peer.read_record(request, 10000))
                    return;
                records_sent = i + 1;
                peer.acknowledge();
                peer.send_record(record(i));
            }
        });
    }

    // One read-by-id request, sent once the link no longer counts the board
    // as silent, so that it goes, or its marker does: the index of the
    // gateway's record that answered it, or -1 when it ended with its
    // no-reply code, which is then one time-out of the link (its request's
    // or its marker's). An answer must carry `code` (that of the replies'
    // status word) and `own(i)`.
    int ask(std::function<Bytes(int)> own, QDX_ERROR_CODE code)
    {
        EXPECT_TRUE(wait_for([&] { return !client.board_silent(); }, milliseconds(3000)));
        uint8_t buffer[64] = {};
        uint16_t length = 0;
        const QDX_ERROR_CODE rc = client.rq_read_by_id(1, 7, 0, &length, buffer, sizeof buffer, false);
        const int i = records_sent - 1;
        if (rc == HL_ERR_NO_REPLY_READ_BY_ID)
            return -1;
        EXPECT_EQ(rc, code) << i;
        EXPECT_EQ(Bytes(buffer, buffer + std::min<size_t>(length, sizeof buffer)), own(i)) << i;
        return i;
    }

    // Asks until the gateway has answered `requests` requests; the requests
    // answered, in order. At most `max_lost` calls may end unanswered: a
    // link deaf for longer fails the test there, within that many of its
    // own time-outs, whatever it sends.
    std::vector<int> answered(int requests, std::function<Bytes(int)> own, int max_lost, QDX_ERROR_CODE code = 0)
    {
        std::vector<int> right;
        int lost = 0;
        while (records_sent < requests && client.is_open()) {
            const int i = ask(own, code);
            if (i >= 0) {
                right.push_back(i);
            } else if (++lost > max_lost) {
                ADD_FAILURE() << "the link stayed deaf for more than " << max_lost << " calls, "
                              << records_sent << " of the gateway's records taken";
                end_link();
            }
        }
        return right;
    }

    // Asks until a request is answered, while the gateway has records left
    // of `requests`; that request's record, or -1 with a failure once more
    // than `max_lost` calls ended unanswered.
    int first_answered(int requests, std::function<Bytes(int)> own, int max_lost, QDX_ERROR_CODE code = 0)
    {
        for (int lost = 0; lost <= max_lost && records_sent < requests && client.is_open(); ++lost) {
            const int i = ask(own, code);
            if (i >= 0)
                return i;
        }
        ADD_FAILURE() << "no request answered after " << max_lost << " calls unanswered, " << records_sent
                      << " of the gateway's records taken";
        end_link();
        return -1;
    }

    // A test that fails for a deaf link ends it there: the gateway, whose
    // script may use the test's own variables, stops before they go, and
    // every later call fails at once.
    void end_link()
    {
        client.disconnect();
        if (gateway.joinable())
            gateway.join();
    }

    std::atomic<int> records_sent{0};

    RawPeer peer;
    CHostlinkFrameTap client{4};
    std::thread gateway;
};

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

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

// The same gateway after a request gave up: the late reply the earlier
// request was owed comes before the link's marker is answered and answers
// nothing; the new request's reply, relayed before its acknowledgement, is
// its own.
TEST_F(TcpGateway, LateReplyBeforeTheAcknowledgementPaysForTheRequestThatGaveUp)
{
    // A card refuses the link's marker as a bad command, or, by its
    // firmware, as a bad request of another kind or a command it does not
    // support: any of these settles the link.
    for (const uint16_t refusal : {0x3000, 0x3001, 0x3002, 0x3003, 0x3004, 0x3005, 0x3006, 0x3007, 0x3008, 0x3101}) {
        SCOPED_TRACE(refusal);
        peer.marker_refusal = refusal;
        client.set_timeout_for_reply(100);
        serve([this] { peer.acknowledge(); });
        EXPECT_EQ(client.rq_read_sn(1, false), 0x30100004u);
        gateway.join();
        // The board took that request and did not answer: the next one goes a
        // reply time-out later, or once the board sends anything.
        ASSERT_TRUE(wait_for([&] { return !client.board_silent(); }));

        client.set_timeout_for_reply(2000);
        gateway = std::thread([this] {
            peer.send_record(kReplyNoId); // the late reply to the first request
            Bytes request;
            if (!peer.read_record(request))
                return;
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
        gateway.join();
    }
}

// A gateway that takes a request only after the link's write bound (a board
// stopped, or slow on a loaded machine): that request fails, and until its
// acknowledgement comes (or a write bound passes, raised here so that it
// does not) every request fails at once with its own no-reply code, without
// reaching the gateway. The late acknowledgement and reply are not the next
// request's, which gets its own reply.
TEST_F(TcpGateway, NoRequestGoesBeforeTheLateAcknowledgementAndNoneTakesIt)
{
    client.get_com()->set_write_timeout(300);
    client.set_timeout_for_reply(3000);
    std::atomic<bool> taken{false};
    std::atomic<bool> more{false};
    gateway = std::thread([&] {
        Bytes request, next;
        if (!peer.read_record(request))
            return;
        // Nothing comes while the acknowledgement is owed.
        more = peer.readable(1000);
        peer.acknowledge();
        peer.send_record(kReplyNoId); // the reply to the request that gave up
        taken = true;
        if (!peer.read_record(next))
            return;
        peer.acknowledge();
        peer.send_record(kReplyOk);
    });
    EXPECT_EQ(client.rq_read_sn(1, false), 0x30104000u); // "Writing error on the socket."
    client.get_com()->set_write_timeout(30000);
    const struct {
        const char* what;
        std::function<QDX_ERROR_CODE()> request;
        QDX_ERROR_CODE no_reply;
    } rows[] = {
        {"read serial number", [&] { return client.rq_read_sn(1, false); }, 0x30100004u},
        {"exec by id", [&] {
             uint16_t length = 0;
             uint8_t reply[8];
             return client.rq_exec_by_id(1, 3, 0, nullptr, &length, reply, sizeof reply, false);
         }, 0x30100009u},
        {"get mode", [&] { return client.rq_get_mode(1, false); }, 0x3010000Cu},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.request(), row.no_reply) << row.what;
    ASSERT_TRUE(wait_for([&] { return taken.load(); }, milliseconds(5000)));
    EXPECT_FALSE(more.load()) << "a request reached the gateway while it owed an acknowledgement";
    Bytes data;
    ASSERT_TRUE(wait_for([&] { return read_by_id(data) != 0x30100003u; }, milliseconds(5000)));
    EXPECT_EQ(data, (Bytes{0xAA, 0xBB}));
}

// A board that took a request and did not answer it (a gateway that
// acknowledged, then nothing) is sent nothing more: each request fails at
// once with its own no-reply code, until the board sends anything (its late
// reply) or a reply time-out has passed, when a request goes to find out.
TEST_F(TcpGateway, NothingIsSentToABoardThatTookARequestWithoutAnsweringUntilItSpeaksOrAReplyTimeOutPasses)
{
    // The late reply ends the silence: well before its time-out.
    client.set_timeout_for_reply(2000);
    serve([this] { peer.acknowledge(); });
    EXPECT_EQ(client.rq_read_sn(1, false), 0x30100004u);
    gateway.join();
    EXPECT_TRUE(client.board_silent());
    EXPECT_EQ(client.rq_get_mode(1, false), 0x3010000Cu);
    EXPECT_FALSE(peer.readable(100)) << "a request went to a board that does not answer";
    peer.send_record(kReplyNoId);
    EXPECT_TRUE(wait_for([&] { return !client.board_silent(); }, milliseconds(1500)));

    // Without a word from the board, a reply time-out later a request goes.
    client.set_timeout_for_reply(300);
    serve([this] { peer.acknowledge(); });
    EXPECT_EQ(client.rq_read_sn(1, false), 0x30100004u);
    gateway.join();
    ASSERT_TRUE(wait_for([&] { return !client.board_silent(); }));
    client.set_timeout_for_reply(2000);
    serve([this] {
        peer.acknowledge();
        peer.send_record(kReplyOk);
    });
    Bytes data;
    EXPECT_EQ(read_by_id(data), 0u);
    EXPECT_EQ(data, (Bytes{0xAA, 0xBB}));
}

// A gateway that acknowledges each request as it takes it, and relays the
// card's reply to the first only after that request gave up, once it has
// acknowledged the next record the link sends. No acknowledgement is owed
// then, only the reply: the link sends a marker before the next request, and
// the late reply, which comes while the marker is waited for, answers
// nothing. The next request gets its own reply.
TEST_F(TcpGateway, AReplyOwedAfterItsRequestGaveUpNeverAnswersTheNextRequest)
{
    const Bytes late = {0x80, 0xA0, 0x00, 0x00, 0x02, 0xCC, 0xDD}; // the first request's value
    std::atomic<bool> marker_first{false};
    std::atomic<bool> returned{false};
    gateway = std::thread([&] {
        Bytes request, next;
        if (!peer.read_raw_record(request))
            return;
        peer.acknowledge();
        if (!peer.read_raw_record(next))
            return;
        marker_first = RawPeer::is_marker_refusal(next);
        peer.acknowledge();
        peer.send_record(late);
        if (marker_first) {
            // The rest of the marker is answered, then the request read.
            peer.send_marker_refusal();
            if (!peer.read_record(next))
                return;
            peer.acknowledge();
        } else {
            // A link that took the late reply as this request's answer has
            // returned it: nothing else may reach the request first.
            wait_for([&] { return returned.load(); }, milliseconds(20000));
        }
        peer.send_record(kReplyOk);
    });
    // The gateway goes before the flags it reads: no assertion returns early.
    give_up_a_read();
    EXPECT_TRUE(client.marker_owed());
    client.set_timeout_for_reply(10000);
    Bytes data;
    EXPECT_EQ(read_by_id(data), 0u);
    returned = true;
    gateway.join();
    EXPECT_EQ(data, (Bytes{0xAA, 0xBB})) << "answered with the reply the request before was owed";
    EXPECT_TRUE(marker_first.load()) << "the request went with a reply owed and no marker before it";
    EXPECT_FALSE(client.marker_owed());
}

// A marker that the board answers only after its call gave up still puts
// the link back in step: once its answer has come, the next request goes
// alone, with no other marker before it, and gets its reply.
TEST_F(TcpGateway, AMarkerAnsweredAfterItsCallGaveUpSettlesTheLink)
{
    std::atomic<bool> answer_marker{false};
    std::atomic<int> markers_after{0};
    gateway = std::thread([&] {
        Bytes request, refusal, read;
        if (!peer.read_raw_record(request))
            return;
        peer.acknowledge(); // taken, never answered
        if (!peer.read_raw_record(refusal) || !peer.read_raw_record(read))
            return;
        if (!RawPeer::is_marker_refusal(refusal) || !RawPeer::is_marker_read(read))
            return;
        // Held until the call that sent the marker gave up.
        if (!wait_for([&] { return answer_marker.load(); }, milliseconds(20000)))
            return;
        peer.answer_marker(refusal);
        peer.answer_marker(read);
        if (!peer.read_record(request, 30000))
            return;
        markers_after = peer.markers.load();
        peer.acknowledge();
        peer.send_record(kReplyOk);
    });
    // The gateway goes before the flags it reads: no assertion returns early.
    give_up_a_read();
    Bytes data;
    EXPECT_EQ(read_by_id(data), 0x30100003u); // its marker unanswered in time: not sent
    EXPECT_TRUE(client.marker_owed());
    answer_marker = true;
    EXPECT_TRUE(wait_for([&] { return !client.marker_owed(); }, milliseconds(10000)))
        << "the marker's late answer left the link out of step";
    EXPECT_TRUE(wait_for([&] { return !client.board_silent(); }));
    client.set_timeout_for_reply(10000);
    EXPECT_EQ(read_by_id(data), 0u);
    EXPECT_EQ(data, (Bytes{0xAA, 0xBB}));
    gateway.join();
    EXPECT_EQ(markers_after.load(), 0) << "a second marker went after the first was answered";
}

// Bytes after a request that showed damage may have held its reply, which
// the damage kept from answering: the board answered, so it is not counted
// silent, and the next call goes at once. (The first request waits long
// enough for its bytes to be read.) That call's marker may end unanswered
// while the damage window stands, its time-out ending the window; then a
// request is answered (one more call may end unanswered on a slow machine).
TEST_F(TcpGateway, ABoardWhoseBytesAfterARequestShowedDamageIsNotCountedSilent)
{
    const auto own = [](int i) { return Bytes{0xD1, uint8_t(i)}; };
    const struct {
        const char* name;
        std::function<Bytes()> damage;
    } rows[] = {
        {"a stray byte before the reply", [] { return Bytes{0x13}; }},
        {"a stray byte in the header of an event before the reply",
         [] {
             Bytes event = cardstreams::event_bytes(1, 0x20, 0xA000, {0x80, 0xA0, 0x00, 0x00, 0x00}, false);
             event.insert(event.begin() + 1, 0x13);
             return event;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        records_sent = 0;
        serve_records(2, [&](int i) {
            return cat({i == 0 ? row.damage() : Bytes{}, cardstreams::reply_bytes(0xA000, own(i), false)});
        });
        client.set_timeout_for_reply(2000);
        EXPECT_EQ(ask(own, 0), -1);
        EXPECT_FALSE(client.board_silent());
        client.set_timeout_for_reply(1000);
        EXPECT_EQ(first_answered(2, own, 3), 1);
        gateway.join();
    }
}

// A card that answers the link's marker otherwise than by refusing its
// unknown command (a status word outside the request-error family) or that
// answers its memory read short never puts the link back in step: after a
// request gave up, every call sends a marker and fails with its own
// no-reply code, its request never sent.
TEST_F(TcpGateway, ACardThatAnswersTheMarkerOtherwiseIsNeverSentARequestAgain)
{
    const struct {
        const char* name;
        uint16_t refusal;
        uint8_t shortfall;
    } rows[] = {
        {"refused as an unknown ID", 0x4001, 0},
        {"accepted", 0xA000, 0},
        {"its read answered one byte short", 0x3002, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A link of its own: the one before never finds its step again.
        RawPeer card;
        card.marker_refusal = row.refusal;
        card.marker_read_shortfall = row.shortfall;
        CHostlink link(PORT_TYPE_TCPIP);
        ASSERT_EQ(link.connect("127.0.0.1", card.port()), 0u);
        ASSERT_TRUE(card.accept_client());
        std::atomic<int> requests{0};
        std::thread board([&] {
            Bytes request;
            while (card.read_record(request, 5000)) {
                if (++requests == 1)
                    card.acknowledge(); // the first taken, never answered
            }
        });
        link.set_timeout_for_reply(200);
        EXPECT_EQ(link.rq_read_sn(1, false), 0x30100004u);
        for (int call = 0; call < 3; ++call) {
            EXPECT_TRUE(wait_for([&] { return !link.board_silent(); }));
            EXPECT_EQ(link.rq_read_sn(1, false), 0x30100004u) << call;
            EXPECT_TRUE(link.marker_owed()) << call;
        }
        link.disconnect();
        board.join();
        EXPECT_EQ(requests.load(), 1);
        EXPECT_EQ(card.markers.load(), 3);
    }
}

namespace {

// A gateway that relays a card streaming events and answering requests, and
// forwards the card's bytes as it has them: in records that split every frame
// in two at a moving point, or cut anywhere (at most `largest` bytes), the
// last record often held until the next request comes.
class RelayingGateway {
public:
    // largest 0: every frame split in two.
    RelayingGateway(RawPeer& peer, uint32_t seed, size_t largest, uint8_t first_cp)
        : m_peer(peer)
        , m_rng(seed)
        , m_largest(largest)
        , m_cp(first_cp)
        , m_thread([this] { run(); })
    {
    }
    ~RelayingGateway() { stop(); }
    // The events sent, once the gateway has stopped.
    std::vector<Bytes> stop()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_events;
    }

private:
    void run()
    {
        while (!m_done) {
            Bytes request;
            if (!m_peer.readable(1) || !m_peer.read_record(request)) {
                send(false); // idle: everything goes
                continue;
            }
            m_peer.acknowledge();
            add_events(1 + m_rng() % 3);
            // exec by id: the reply's DATA is the request's (CLA CTL DST P1 P2 LEN DATA).
            const Bytes data(request.begin() + std::min<size_t>(7, request.size()), request.end());
            append(cardstreams::reply_bytes(IProtocol::SW_OK, data, m_rng() % 2));
            add_events(m_rng() % 3);
            send(m_rng() % 2 == 0);
        }
        send(false);
    }

    void add_events(size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            Bytes data(m_rng() % 40);
            for (uint8_t& b : data)
                b = uint8_t(m_rng() % 4 == 0 ? 0x80 : m_rng());
            m_events.push_back(cardstreams::event_bytes(1, m_cp++, IProtocol::SW_OK, data, m_rng() % 2));
            append(m_events.back());
        }
    }

    void append(const Bytes& frame)
    {
        const size_t start = m_pending.size();
        m_pending.insert(m_pending.end(), frame.begin(), frame.end());
        if (m_largest == 0) {
            // Half of the frames after their second byte: an event whose CP
            // is 0x80 leaves a tail that reads as a whole reply.
            const size_t cut = m_rng() % 2 == 0 ? 2 : 1 + (m_frames * 7) % (frame.size() - 1);
            ++m_frames;
            m_cuts.push_back(start + cut);
            m_cuts.push_back(m_pending.size());
            return;
        }
        size_t at = m_cuts.empty() ? 0 : m_cuts.back();
        while ((at += 1 + m_rng() % m_largest) < m_pending.size())
            m_cuts.push_back(at);
        m_cuts.push_back(m_pending.size());
    }

    // Sends the pending records, the last one kept when hold_last is set.
    void send(bool hold_last)
    {
        const size_t records = m_cuts.size() - (hold_last && !m_cuts.empty() ? 1 : 0);
        size_t from = 0;
        for (size_t k = 0; k < records; ++k) {
            m_peer.send_record(Bytes(m_pending.begin() + from, m_pending.begin() + m_cuts[k]));
            from = m_cuts[k];
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + from);
        m_cuts.erase(m_cuts.begin(), m_cuts.begin() + records);
        for (size_t& cut : m_cuts)
            cut -= from;
    }

    RawPeer& m_peer;
    std::mt19937 m_rng;
    size_t m_largest;
    uint8_t m_cp;
    size_t m_frames = 0;
    Bytes m_pending;
    std::vector<size_t> m_cuts; // offsets in m_pending after each record
    std::vector<Bytes> m_events;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace

// Every request gets its own reply and every event comes once, in order,
// however the gateway cuts the bytes it relays (every frame in two, anywhere,
// one byte a record).
TEST_F(TcpGateway, RepliesInAStreamCutAnywhereAnswerTheirOwnRequests)
{
    client.set_timeout_for_reply(5000);
    const struct {
        size_t largest_record;
        unsigned requests;
    } runs[] = {{0, 300}, {64, 300}, {1, 60}};
    std::vector<Bytes> received;
    std::vector<Bytes> sent;
    uint32_t seed = 63;
    for (const auto& run : runs) {
        RelayingGateway gateway(peer, ++seed, run.largest_record, uint8_t(0x70 + sent.size()));
        for (unsigned i = 0; i < run.requests; ++i) {
            const uint8_t tag[2] = {uint8_t(i >> 8), uint8_t(i)};
            uint8_t reply[8] = {};
            uint16_t length = 0;
            ASSERT_EQ(client.rq_exec_by_id(1, 0x40, 2, tag, &length, reply, sizeof reply, false), 0u) << i;
            ASSERT_EQ(Bytes(reply, reply + length), Bytes(tag, tag + 2)) << "request " << i;
            for (const EventFramePtr& e : client.read_event_frames())
                received.push_back(cardstreams::wire(*e));
        }
        const std::vector<Bytes> events = gateway.stop();
        sent.insert(sent.end(), events.begin(), events.end());
        ASSERT_TRUE(wait_for([&] {
            for (const EventFramePtr& e : client.read_event_frames())
                received.push_back(cardstreams::wire(*e));
            return received.size() >= sent.size();
        }));
    }
    EXPECT_TRUE(received == sent);
    EXPECT_TRUE(client.read_reply_frames().empty());
    EXPECT_EQ(client.get_total_event_loss(), 0u);
}

// A reply whose bytes stall 600 ms after its eighth byte (a relay that waits),
// whose DATA holds whole frames and whose status word may be outside the
// card's table: each request gets that reply, whole, with its own code.
TEST_F(TcpGateway, AStalledReplyWhoseDataHoldsFramesIsTheRequestsOwn)
{
    const Bytes inner = {0x80, 0xA0, 0x00, 0x00, 0x00, 0x40, 0x01, 0x05, 0xA0, 0x00, 0x00, 0x00};
    struct Case {
        uint16_t sw;
        bool crc;
        QDX_ERROR_CODE code;
    };
    client.set_timeout_for_reply(3000);
    for (const Case& c : {Case{0x1234, false, HL_ERR_UNKNOWN_SW}, Case{0x3003, true, 0x70000012u},
                          Case{0x1234, true, HL_ERR_UNKNOWN_SW}}) {
        const Bytes reply = cardstreams::reply_bytes(c.sw, inner, c.crc);
        serve([this, reply] {
            peer.acknowledge();
            peer.send_record(Bytes(reply.begin(), reply.begin() + 8));
            std::this_thread::sleep_for(milliseconds(600)); // the relay's stall, not a wait for the client
            peer.send_record(Bytes(reply.begin() + 8, reply.end()));
        });
        uint8_t buffer[16];
        uint16_t length = 0;
        EXPECT_EQ(client.rq_read_by_id(1, 7, 0, &length, buffer, sizeof buffer, false), c.code) << std::hex << c.sw;
        EXPECT_EQ(Bytes(buffer, buffer + std::min<size_t>(length, sizeof buffer)), inner) << std::hex << c.sw;
        gateway.join();
    }
}

// Bytes received before a request was written hold no reply to it, even when
// the frame thread reads them again only after the write: an event whose
// DATA holds two replies, followed by a stray byte once the request is
// written. The replies are that event's DATA, given already: neither is
// given again, nor taken as the answer, and the event comes once.
TEST_F(TcpGateway, AReplyInBytesReceivedBeforeTheRequestIsNotItsAnswer)
{
    const Bytes before = {0x40, 0x01, 0x00, 0xA0, 0x00, 0x00, 0x0A, 0x80, 0xA0,
                          0x00, 0x00, 0x00, 0x80, 0xA0, 0x00, 0x00, 0x00};
    client.set_timeout_for_event(5000);
    peer.send_record(before);
    ASSERT_EQ(client.wait_for_event(), 0u);
    client.set_timeout_for_reply(300);
    serve([this] {
        peer.send_record({0x13});
        peer.acknowledge();
    });
    Bytes data;
    EXPECT_EQ(read_by_id(data), 0x30100003u);
    gateway.join();
    // The stray byte came before the acknowledgement, which the request waited for.
    EXPECT_EQ(client.get_dropped_replies(), 0u);
    EXPECT_TRUE(client.read_reply_frames().empty());
    EXPECT_EQ(client.read_event_frames().size(), 1u);
}

// The same rule where a length that lies holds the bytes: an event header
// received before the request claims 12 bytes and holds an earlier reply;
// bytes after the write complete the lie (an event header after that reply
// links it) and the byte after them, in the same record, refutes it: the
// lie is no frame. The earlier reply, found inside it, is given, but
// answers nothing (it came before the request, which waits for its own);
// the event after it comes once whole and a frame follows.
TEST_F(TcpGateway, AReplyFoundInsideALieReceivedBeforeTheRequestIsNotItsAnswer)
{
    const Bytes before = {0x40, 0x01, 0x00, 0xA0, 0x00, 0x00, 0x0C, 0x80, 0xA0, 0x00, 0x00, 0x01, 0xEE};
    peer.send_record(before);
    ASSERT_TRUE(wait_for([&] { return client.get_com()->get_rx_delivered() >= before.size(); }, milliseconds(5000)));
    client.set_timeout_for_reply(300);
    serve([this] {
        peer.acknowledge();
        peer.send_record({0x40, 0x01, 0x01, 0xA0, 0x00, 0x00, 0x13});
    });
    Bytes data;
    EXPECT_EQ(read_by_id(data), 0x30100003u);
    gateway.join();
    Bytes rest(19, 0x00);
    const Bytes next = {0x40, 0x01, 0x02, 0xA0, 0x00, 0x00, 0x00};
    rest.insert(rest.end(), next.begin(), next.end());
    peer.send_record(rest);
    std::vector<uint8_t> cps;
    ASSERT_TRUE(wait_for([&] {
        for (const EventFramePtr& e : client.read_event_frames())
            cps.push_back(e->CP);
        return cps.size() >= 2;
    }, milliseconds(5000)));
    EXPECT_EQ(cps, (std::vector<uint8_t>{0x01, 0x02}));
    const std::vector<ReplyFramePtr> replies = client.read_reply_frames();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]->DATA, Bytes{0xEE});
    EXPECT_EQ(client.get_dropped_replies(), 0u);
}

// After one stray byte, every request is answered by a reply whose status
// word is outside the table, relayed in one record with a normal event. The
// stray byte may be what is left of a frame's header, so the reply after it,
// and the next request's, may answer nothing: a few requests the board took
// end with their no-reply code (requests made while the board counts as
// silent fail at once, unsent: how many depends on the machine's pace, so
// the board's requests are counted, not the client's). No request is
// answered with another's DATA; once one is answered, every later one gets
// its reply and the card's own code; and every event comes, in order.
TEST_F(TcpGateway, RepliesOutsideTheTableAfterAStrayByteAnswerTheirRequests)
{
    const int requests = 100;
    const auto own = [](int i) { return Bytes{uint8_t(i), 0x55}; };
    serve_records(requests, [&](int i) {
        return cat({i == 0 ? Bytes{0x13} : Bytes{}, cardstreams::reply_bytes(0x1234, own(i), false),
                    cardstreams::event_bytes(1, uint8_t(i), IProtocol::SW_OK, {0x80, uint8_t(i)}, i % 2)});
    });
    // The requests the damage may leave unanswered wait a second; once the
    // link has answered, a reply is waited for as long as a slowed machine
    // may take to relay it. Two requests whose replies the damage may hide,
    // and after each of them a request or two while the link finds its place
    // in the stream: at most six calls end unanswered, each one of the
    // link's time-outs, then none does.
    client.set_timeout_for_reply(1000);
    const int first = first_answered(requests, own, 6, HL_ERR_UNKNOWN_SW);
    ASSERT_GE(first, 0);
    client.set_timeout_for_reply(10000);
    std::vector<int> right = {first};
    const std::vector<int> rest = answered(requests, own, 0, HL_ERR_UNKNOWN_SW);
    right.insert(right.end(), rest.begin(), rest.end());
    gateway.join();
    EXPECT_LE(right.front(), 6);
    EXPECT_EQ(right.size(), size_t(requests - right.front()));
    EXPECT_EQ(right.back(), requests - 1);
    std::vector<int> cps;
    ASSERT_TRUE(wait_for([&] {
        for (const EventFramePtr& e : client.read_event_frames())
            cps.push_back(e->CP);
        return cps.size() >= size_t(requests);
    }, milliseconds(10000)));
    std::vector<int> expected;
    for (int i = 0; i < requests; ++i)
        expected.push_back(i);
    EXPECT_EQ(cps, expected);
}

namespace {

// A stream a card never sends, relayed before the first request in records
// of 4 KiB: a stray byte, four blocks of 65,000 bytes each opened by a reply
// header claiming 65,535 bytes and holding 3,000 reply headers whose claimed
// ends come in the reverse order of their starts, then 70,000 zeros.
std::vector<Bytes> hostile_records()
{
    Bytes s = {0x13};
    for (int block = 0; block < 4; ++block) {
        Bytes b(65000, 0x00);
        const Bytes head = {0x80, 0xA0, 0x00, 0xFF, 0xFF};
        std::copy(head.begin(), head.end(), b.begin());
        for (size_t k = 1; k <= 3000; ++k) {
            const size_t at = 5 + 20 * k;
            const size_t length = 65000 - k - at - 5;
            const Bytes h = {0x80, 0xA0, 0x00, uint8_t(length >> 8), uint8_t(length)};
            std::copy(h.begin(), h.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        }
        s.insert(s.end(), b.begin(), b.end());
    }
    s.resize(s.size() + 70000, 0x00);
    std::vector<Bytes> records;
    for (size_t at = 0; at < s.size(); at += 4096)
        records.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(at),
                             s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), at + 4096)));
    return records;
}

} // namespace

// The hostile stream is still coming in when the requests are written: no
// reply found among its bytes answers one. Each request returns its own
// reply (with a CRC) or its no-reply code. How many requests meet the
// stream still coming depends on the machine's pace; once all of it has
// come, at most three calls end unanswered, each one of the link's
// time-outs (a reading begun in the stream may hold a reply until a
// request's time-out shows that every frame begun before it has ended, and
// a request or two may follow while the link finds its place again), and
// then one is answered.
TEST_F(TcpGateway, HostileBytesStillComingNeverAnswerARequest)
{
    const int requests = 100;
    const std::vector<Bytes> hostile = hostile_records();
    uint64_t hostile_bytes = 0;
    for (const Bytes& r : hostile)
        hostile_bytes += r.size();
    const auto own = [](int i) { return Bytes{0x42, uint8_t(i)}; };
    serve_records(requests, [&](int i) { return cardstreams::reply_bytes(IProtocol::SW_OK, own(i), true); },
                  hostile);
    client.set_timeout_for_reply(3000);
    int lost_after_stream = 0; // calls made once the whole stream had come, unanswered
    bool answered_after_stream = false;
    // The calls made before the whole stream has come are bounded too: a
    // link that never comes back ends the test either way.
    for (int calls = 0; !answered_after_stream; ++calls) {
        EXPECT_LT(records_sent, requests);
        EXPECT_LT(calls, 2 * requests);
        EXPECT_LE(lost_after_stream, 3);
        if (records_sent >= requests || calls >= 2 * requests || lost_after_stream > 3) {
            end_link();
            return;
        }
        EXPECT_TRUE(wait_for([&] { return !client.board_silent(); }, milliseconds(5000)));
        const bool stream_came = client.get_com()->get_rx_delivered() >= hostile_bytes;
        uint8_t buffer[16] = {};
        uint16_t length = 0;
        const QDX_ERROR_CODE rc = client.rq_exec_by_id(1, 0x40, 0, nullptr, &length, buffer, sizeof buffer, false);
        const int i = records_sent - 1;
        if (rc == HL_ERR_NO_REPLY_EXEC_BY_ID) {
            lost_after_stream += stream_came;
            continue;
        }
        EXPECT_EQ(rc, 0u) << i;
        EXPECT_EQ(Bytes(buffer, buffer + std::min<size_t>(length, sizeof buffer)), own(i)) << i;
        answered_after_stream = stream_came;
    }
    client.disconnect(); // the gateway waits for no more requests
    gateway.join();
}

namespace {

// Plays a card that answers exec-by-id requests (the reply's DATA is the
// request's own, then bytes of one kind: random, frame-like, whole frames),
// with events around each reply, and puts damage after one reply in five, in
// the same record or the next: a stray byte after an event with a CP that
// reads as a CLA, a stray byte after a reply made of whole frames, an event
// header whose length lies, random bytes, an event cut short.
class DamagingCard {
public:
    DamagingCard(RawPeer& peer, uint32_t seed)
        : m_peer(peer)
        , m_rng(seed)
        , m_thread([this] { run(); })
    {
    }
    ~DamagingCard()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The events sent, once the card has stopped.
    std::vector<Bytes> stop()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_events;
    }
    size_t damaged() const { return m_damaged; }
    // From the next request on, each is answered by its reply alone: its
    // own DATA, no events, no damage.
    void stop_damage() { m_plain = true; }

private:
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }

    Bytes random_bytes(size_t n, bool frame_like)
    {
        Bytes b(n);
        for (uint8_t& x : b) {
            x = uint8_t(m_rng());
            if (frame_like && pick(3) == 0)
                x = uint8_t(0x80 | (x & 1)) ^ (pick(2) ? 0xC0 : 0);
        }
        return b;
    }

    Bytes event()
    {
        const uint8_t cp = m_cp++;
        Bytes data = {uint8_t(m_events.size() >> 8), uint8_t(m_events.size())};
        const Bytes tail = random_bytes(pick(30), true);
        data.insert(data.end(), tail.begin(), tail.end());
        m_events.push_back(cardstreams::event_bytes(1, cp, IProtocol::SW_OK, data, pick(2) == 0));
        return m_events.back();
    }

    Bytes reply_data(const Bytes& request, bool frames)
    {
        Bytes data(request.begin() + std::min<size_t>(7, request.size()), request.end());
        if (frames) {
            for (size_t k = pick(3) + 1; k > 0; --k) {
                const Bytes f = cardstreams::reply_bytes(IProtocol::SW_OK, random_bytes(pick(4), false), pick(2));
                data.insert(data.end(), f.begin(), f.end());
            }
        } else {
            const Bytes tail = random_bytes(pick(20), pick(2) == 0);
            data.insert(data.end(), tail.begin(), tail.end());
        }
        return data;
    }

    Bytes damage(Bytes& record, const Bytes& request)
    {
        switch (pick(5)) {
        case 0: {
            const uint8_t cps[] = {0x40, 0x41, 0x80, 0x81};
            m_cp = cps[pick(4)];
            const Bytes e = event();
            record.insert(record.end(), e.begin(), e.end());
            return {0x13};
        }
        case 1: {
            // This request's reply was made of whole frames.
            (void)request;
            return {0x13};
        }
        case 2: {
            const size_t length = 20 + pick(300);
            return {0x40, 0x01, m_cp, 0xA0, 0x00, uint8_t(length >> 8), uint8_t(length)};
        }
        case 3:
            return random_bytes(20 + pick(60), false);
        default: {
            Bytes e = event();
            m_events.pop_back(); // never sent whole
            e.resize(1 + pick(e.size() - 1));
            return e;
        }
        }
    }

    void run()
    {
        while (!m_done) {
            Bytes request;
            if (!m_peer.readable(20) || !m_peer.read_record(request))
                continue;
            m_peer.acknowledge();
            if (m_plain) {
                const Bytes data(request.begin() + std::min<size_t>(7, request.size()), request.end());
                m_peer.send_record(cardstreams::reply_bytes(IProtocol::SW_OK, data, false));
                continue;
            }
            const bool damaged = pick(5) == 0;
            Bytes record;
            for (size_t k = pick(3); k > 0; --k) {
                const Bytes e = event();
                record.insert(record.end(), e.begin(), e.end());
            }
            const Bytes reply = cardstreams::reply_bytes(IProtocol::SW_OK, reply_data(request, damaged || pick(4) == 0),
                                                         pick(2) == 0);
            record.insert(record.end(), reply.begin(), reply.end());
            for (size_t k = pick(2); k > 0; --k) {
                const Bytes e = event();
                record.insert(record.end(), e.begin(), e.end());
            }
            if (!damaged) {
                m_peer.send_record(record);
                continue;
            }
            ++m_damaged;
            const Bytes bad = damage(record, request);
            if (pick(2) == 0) {
                record.insert(record.end(), bad.begin(), bad.end());
                m_peer.send_record(record);
            } else {
                m_peer.send_record(record);
                m_peer.send_record(bad);
            }
        }
    }

    RawPeer& m_peer;
    std::mt19937 m_rng;
    uint8_t m_cp = 0;
    std::vector<Bytes> m_events;
    size_t m_damaged = 0;
    std::atomic<bool> m_plain{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace

// Requests to a card that damages the stream after one reply in five: each
// returns its own reply or its no-reply code, never 0 with other bytes; no
// event comes twice. Once the damage stops, the link answers again within a
// few of its own time-outs, then answers every request.
TEST_F(TcpGateway, DamageBetweenRequestsNeverAnswersOneWithOtherBytes)
{
    const int requests = 100;
    int answered = 0;
    std::vector<Bytes> received;
    DamagingCard card(peer, 8300);
    // Request i, tagged with its number: true when answered, with its own tag.
    const auto exec = [&](int i) {
        const uint8_t tag[3] = {uint8_t(i >> 8), uint8_t(i), 0x5A};
        uint8_t reply[600] = {};
        uint16_t length = 0;
        const QDX_ERROR_CODE rc = client.rq_exec_by_id(1, 0x40, 3, tag, &length, reply, sizeof reply, false);
        for (const EventFramePtr& e : client.read_event_frames())
            received.push_back(cardstreams::wire(*e));
        if (rc != 0) {
            EXPECT_EQ(rc, HL_ERR_NO_REPLY_EXEC_BY_ID) << "request " << i;
            return false;
        }
        EXPECT_GE(length, 3u) << "request " << i;
        EXPECT_EQ(Bytes(reply, reply + std::min<size_t>(length, 3)), Bytes(tag, tag + 3)) << "request " << i;
        return true;
    };
    for (int i = 0; i < requests; ++i) {
        // The first request, before any damage, waits as long as a slowed
        // machine may take to relay its reply.
        client.set_timeout_for_reply(i == 0 ? 10000 : 300);
        answered += exec(i);
    }
    // Each call from here waits until the board is not counted silent, so
    // that each one unanswered is one of the link's time-outs.
    card.stop_damage();
    client.set_timeout_for_reply(1000);
    int lost = 0;
    int i = requests;
    for (; lost <= 4; ++i) {
        EXPECT_TRUE(wait_for([&] { return !client.board_silent(); }, milliseconds(3000)));
        if (exec(i))
            break;
        ++lost;
    }
    EXPECT_LE(lost, 4) << "the link stayed deaf after the damage stopped";
    client.set_timeout_for_reply(10000);
    for (int k = 1; k <= 5 && lost <= 4; ++k)
        EXPECT_TRUE(exec(i + k)) << "request " << i + k << " after the link answered again";
    const std::vector<Bytes> sent = card.stop();
    for (const EventFramePtr& e : client.read_event_frames())
        received.push_back(cardstreams::wire(*e));
    std::map<Bytes, int> times;
    for (const Bytes& e : received)
        ++times[e];
    int twice = 0;
    for (const Bytes& e : sent)
        twice += times[e] > 1;
    EXPECT_EQ(twice, 0);
    // After damage, a reading left standing (passed over by the hunt, or a
    // usual one inside a frame it took or inside the frames given before)
    // holds the replies after it for up to 64 KiB, or for as long as it
    // keeps linking: those requests end with their no-reply code. The card
    // here sends DATA full of bytes that read as frame starts, so how many
    // are answered depends on the draws; the first request comes before any
    // damage.
    printf("%d of %d requests answered, %zu damaged; %d unanswered after the damage stopped\n", answered, requests,
           card.damaged(), lost);
    EXPECT_GE(answered, 1);
}

#ifdef TCP_GATEWAY_FAILURE_CANARY
// Built only into tcp_gateway_failure_canary, which ctest runs alone: a
// failure inside the fixture must reach the output (a fixture that captured
// standard output would swallow every failure message of these tests).
TEST_F(TcpGateway, AFailureInsideTheFixtureIsPrinted)
{
    ADD_FAILURE() << "tcp gateway canary: this failure message reached the output";
}
#endif

// Before each reply, an empty event and an event whose DATA is four replies,
// with a stray byte after its CLA: its header no longer holds, and every
// reading of the bytes after it takes the four inner replies. None of them
// answers; nor does the reply after them, which lies within a frame's length
// of the stray byte (the event may run on over it).
TEST_F(TcpGateway, RepliesInsideAnEventWhoseHeaderWasHitAnswerNothing)
{
    const int requests = 40;
    const auto own = [](int i) { return Bytes{uint8_t(i), 0xEE}; };
    serve_records(requests, [&](int i) {
        Bytes inner;
        for (uint8_t v : {0xAA, 0xBB, 0xCC, 0xDD})
            inner = cat({inner, cardstreams::reply_bytes(0xA000, {v}, false)});
        Bytes damaged = cardstreams::event_bytes(1, uint8_t(2 * i + 1), 0xA000, inner, false);
        damaged.insert(damaged.begin() + 1, 0x13);
        return cat({cardstreams::event_bytes(1, uint8_t(2 * i), 0xA000, {}, false), damaged,
                    cardstreams::reply_bytes(0xA000, own(i), false)});
    });
    // Each request ends unanswered, and so does the marker after it, sent
    // while the damage window stands; on a slow machine, one more call may.
    client.set_timeout_for_reply(100);
    EXPECT_EQ(answered(requests, own, 3 * requests), std::vector<int>());
}

// Events of ID 1 whose DATA is 291 bytes 0x80, a reply after every ten, and
// one stray byte in the first event's LEN: the event read in step ends
// inside another's DATA, on the bytes 80 80 80 80 80, which read as replies
// of 32,901 bytes, a period the events' 2,986 bytes never meet, so no byte
// refutes them. A request left unanswered shows that every frame begun
// before it had ended: the reply read in step that began before it and
// runs on is no frame, and the readings left standing that do the same go.
// A few requests end with their no-reply code (the first unanswered one
// shows no damage yet, so the board counts as silent for a while); then
// every one is answered.
TEST_F(TcpGateway, AStrayByteAmongEventsOfReplyLikeBytes)
{
    const int requests = 30;
    const auto own = [](int i) { return Bytes{uint8_t(i)}; };
    serve_records(requests, [&](int i) {
        Bytes record;
        for (int k = 0; k < 10; ++k)
            record = cat({record, cardstreams::event_bytes(1, uint8_t(10 * i + k), 0xA000, Bytes(291, 0x80), false)});
        if (i == 0)
            record.insert(record.begin() + 5, 0x13);
        return cat({record, cardstreams::reply_bytes(0xA000, own(i), false)});
    });
    // The requests the damage leaves unanswered wait their usual time;
    // once the link has answered, a reply is waited for as long as a slowed
    // machine may take to relay it.
    // At most eight calls end unanswered, each one of the link's time-outs.
    client.set_timeout_for_reply(300);
    const int first = first_answered(requests, own, 8);
    ASSERT_GE(first, 0);
    client.set_timeout_for_reply(10000);
    std::vector<int> right = {first};
    const std::vector<int> rest = answered(requests, own, 0);
    right.insert(right.end(), rest.begin(), rest.end());
    EXPECT_LE(right.front(), 8);
    EXPECT_EQ(right.size(), size_t(requests - right.front()));
}

// Replies damaged in their record: a reply whose LEN 03 became 02, followed
// by the byte it leaves over; a reply of three replies whose LEN 0x12 reads
// 0x07 (a frame whose claimed end falls on A0); a stray 0x80 before the
// reply (80 80 A0 00 00 reads as a frame, and 02 after it refutes it). The
// byte after each false frame, in the same record, refutes it: no request
// returns 0 with other DATA, nor the code of another status word. Twenty
// requests answered as sent go first, all answered; after the damaged ones,
// the first undamaged request may fail (the damage before it may have hit a
// frame that holds its reply), and from the second on every one is answered.
TEST_F(TcpGateway, AReplyDamagedInItsRecordAnswersNothing)
{
    const auto own = [](int i) { return Bytes{0xD0, uint8_t(i), 0x01}; };
    struct Kind {
        const char* name;
        std::function<Bytes(int)> damaged;
    };
    const Kind kinds[] = {
        {"LEN made shorter",
         [&](int i) {
             Bytes r = cardstreams::reply_bytes(0xA000, own(i), false);
             r[4] = 0x02;
             return r;
         }},
        {"a reply of replies whose LEN reads shorter",
         [&](int i) {
             Bytes data;
             for (uint8_t v : {uint8_t(0xAA), uint8_t(0xBB), uint8_t(i)})
                 data = cat({data, cardstreams::reply_bytes(0xA000, {v}, false)});
             Bytes r = cardstreams::reply_bytes(0xA000, data, false);
             r[4] = 0x07;
             return r;
         }},
        {"a stray 0x80 before the reply",
         [&](int i) { return cat({{0x80}, cardstreams::reply_bytes(0xA000, own(i), false)}); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        records_sent = 0;
        const int whole = 20;
        const int damaged = 20;
        const int after = 5;
        serve_records(whole + damaged + after, [&](int i) {
            const Bytes event = cardstreams::event_bytes(1, uint8_t(i), 0xA000, {0x11}, false);
            if (i >= whole && i < whole + damaged)
                return cat({event, kind.damaged(i)});
            return cat({event, cardstreams::reply_bytes(0xA000, own(i), false)});
        });
        // The damaged ones, and the first after them, wait a short time;
        // those that must be answered, as long as a slowed machine may take
        // to relay their replies.
        // Each damaged request, and the first after them, costs the link two
        // or three of its time-outs (its own, then a marker's or two while
        // the damage window stands), and one more on a slow machine; the
        // others none.
        client.set_timeout_for_reply(10000);
        std::vector<int> right = answered(whole, own, 0);
        client.set_timeout_for_reply(100);
        const std::vector<int> during = answered(whole + damaged + 1, own, 4 * (damaged + 1));
        right.insert(right.end(), during.begin(), during.end());
        client.set_timeout_for_reply(10000);
        const std::vector<int> later_ones = answered(whole + damaged + after, own, 0);
        right.insert(right.end(), later_ones.begin(), later_ones.end());
        gateway.join();
        std::vector<int> expected;
        for (int i = 0; i < whole; ++i)
            expected.push_back(i);
        const std::vector<int> first(right.begin(), right.begin() + std::min<size_t>(whole, right.size()));
        EXPECT_EQ(first, expected);
        std::vector<int> later(right.begin() + std::min<size_t>(whole, right.size()), right.end());
        // The third kind's damaged replies are found after the stray byte,
        // within a frame's length of it: they answer nothing either.
        EXPECT_TRUE(std::all_of(later.begin(), later.end(), [&](int i) { return i >= whole + damaged; }));
        ASSERT_FALSE(later.empty());
        EXPECT_LE(later.front(), whole + damaged + 1);
        EXPECT_EQ(later.back(), whole + damaged + after - 1);
        EXPECT_EQ(later.size(), size_t(whole + damaged + after - later.front()));
    }
}

namespace {

uint16_t crc16(const Bytes& bytes)
{
    boost::crc_optimal<16, 0x1021, 0xFFFF, 0, false, false> crc;
    crc.process_bytes(bytes.data(), bytes.size());
    return crc.checksum();
}

} // namespace

// A reply with a CRC whose last byte is 0x41 answers its request and ends its
// read; then a stray byte, a reply and events. Read from that last byte, the
// bytes make an event with a CRC that matches: `41 13 80 A0 00 00 12`, the
// reply's DATA, and the first two bytes of the event after it. That event
// starts inside the reply given: it is not given (the card's frames never
// overlap), and the events sent after it come.
TEST_F(TcpGateway, AFrameReadFromTheLastByteOfAFrameGivenIsNotGiven)
{
    Bytes first;
    for (int v = 0; v < 0x10000; ++v) {
        first = cardstreams::reply_bytes(0xA000, {uint8_t(v >> 8), uint8_t(v)}, true);
        if (first.back() == 0x41)
            break;
    }
    ASSERT_EQ(first.back(), 0x41);
    Bytes second;
    Bytes false_event;
    for (int v = 0; v < 0x10000; ++v) {
        Bytes data(18, 0x22);
        data[0] = uint8_t(v >> 8);
        data[1] = uint8_t(v);
        second = cardstreams::reply_bytes(0xA000, data, false);
        false_event = cat({{0x41, 0x13}, second});
        if (crc16(false_event) >> 8 == 0x40)
            break;
    }
    const uint16_t crc = crc16(false_event);
    ASSERT_EQ(crc >> 8, 0x40);
    // The event whose first two bytes complete the false one: CLA 0x40, ID
    // the CRC's low byte.
    const Bytes event = cardstreams::event_bytes(uint8_t(crc), 0x00, 0xA000, {}, false);
    ASSERT_EQ(event[0], 0x40);

    client.set_timeout_for_reply(5000);
    serve([this, first] {
        peer.acknowledge();
        peer.send_record(first);
    });
    Bytes data;
    EXPECT_EQ(read_by_id(data), 0u);
    gateway.join();
    EXPECT_EQ(data, Bytes(first.begin() + 5, first.end() - 2));

    Bytes rest = cat({{0x13}, second, event});
    for (uint8_t cp = 1; cp <= 4; ++cp)
        rest = cat({rest, cardstreams::event_bytes(1, cp, 0xA000, {cp}, false)});
    peer.send_record(rest);
    std::vector<uint8_t> cps;
    ASSERT_TRUE(wait_for([&] {
        for (const EventFramePtr& e : client.read_event_frames())
            cps.push_back(e->CP);
        return !cps.empty() && cps.back() == 4;
    }, milliseconds(5000)));
    EXPECT_EQ(std::count(cps.begin(), cps.end(), 0x80), 0);
    EXPECT_EQ(std::vector<uint8_t>(cps.end() - 4, cps.end()), (std::vector<uint8_t>{1, 2, 3, 4}));
}
