// The end-to-end card-client suite runs over any transport: a CardLink makes
// a client of its port type and connects it to a simulated card at the other
// end of that transport. The TCP link is below; another transport (a USB test
// double relaying to the simulated card) adds its own CardLink and
// instantiates the suite with it:
//
//   INSTANTIATE_TEST_SUITE_P(Ftdi, HostlinkEndToEnd, ::testing::Values(CardLinkMaker{"Ftdi", make_ftdi_link}),
//                            CardLinkName());
#ifndef TESTS_HOSTLINK_CARDLINK_H
#define TESTS_HOSTLINK_CARDLINK_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "CHostlink.h"
#include "FrameTap.h"
#include "SimCard.h"

class CardLink {
public:
    CardLink() { m_started = m_card.start(0); }
    virtual ~CardLink() = default;
    // The simulated card behind the link: faults, events and the request log.
    simcard::SimCard& card() { return m_card; }
    // A client that notes where the frames it is given lay (CHostlinkFrameTap).
    virtual std::unique_ptr<CHostlink> make_client() = 0;
    // Returns once the card serves the new link, so that it can send at once.
    QDX_ERROR_CODE connect(CHostlink& client)
    {
        if (!m_started)
            return 0xFFFFFFFFu;
        if (CHostlinkFrameTap* tap = dynamic_cast<CHostlinkFrameTap*>(&client))
            tap->new_stream();
        const QDX_ERROR_CODE rc = open(client);
        if (rc == 0 && !m_card.wait_for_connections(++m_connections, std::chrono::milliseconds(5000)))
            return 0xFFFFFFFEu;
        return rc;
    }
    // True where the peer acknowledges each write, so the client knows where in
    // the received stream its request was taken (TCP); a serial link cannot tell.
    virtual bool acknowledges_writes() const { return false; }

protected:
    // Connects the client through this link's transport.
    virtual QDX_ERROR_CODE open(CHostlink& client) = 0;

private:
    simcard::SimCard m_card;
    bool m_started = false;
    size_t m_connections = 0;
};

struct CardLinkMaker {
    std::string name;
    std::function<std::unique_ptr<CardLink>()> make;
};

inline void PrintTo(const CardLinkMaker& maker, std::ostream* os)
{
    *os << maker.name;
}

struct CardLinkName {
    std::string operator()(const ::testing::TestParamInfo<CardLinkMaker>& info) const { return info.param.name; }
};

// TCP: the client connects to the simulated card's port on 127.0.0.1.
class TcpCardLink : public CardLink {
public:
    std::unique_ptr<CHostlink> make_client() override { return std::unique_ptr<CHostlink>(new CHostlinkFrameTap(4)); }
    bool acknowledges_writes() const override { return true; }

protected:
    QDX_ERROR_CODE open(CHostlink& client) override { return client.connect("127.0.0.1", card().port()); }
};

inline std::unique_ptr<CardLink> make_tcp_link()
{
    return std::unique_ptr<CardLink>(new TcpCardLink());
}

#endif
