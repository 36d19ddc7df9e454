// How long connections hold their places, and which gives way when they are
// all taken, so that a client that opens secure channels and never uses them
// cannot keep others out, while a client in the middle of its handshake is
// never cut: on a full server a newcomer takes the place of the oldest
// connection without an activated session whose handshake has stalled or
// gone on too long; while the others are still in theirs it waits in the
// listening socket's queue, where newcomers keep their order of arrival.
// A connection also closes on its own once it has gone without a session for
// a while, however often its token is renewed.
#include "server_internal.h"

#include <algorithm>

namespace qopcua {

namespace {

bool closing(const Connection& c)
{
    return c.state == Connection::State::Closed || c.closeWhenSent;
}

// The ids of the connections that carry an activated session, sorted.
std::vector<uint32_t> connectionsInUse(const UA_Server* server)
{
    std::vector<uint32_t> ids;
    for (const auto& s : server->sessions) {
        if (s->activated && s->connectionId != 0)
            ids.push_back(s->connectionId);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool inUse(const std::vector<uint32_t>& ids, const Connection& c)
{
    return std::binary_search(ids.begin(), ids.end(), c.id);
}

bool past(UA_DateTime now, UA_DateTime since, UA_UInt32 boundMs)
{
    return boundMs > 0 && now - since > UA_DateTime(boundMs) * UA_DATETIME_MSEC;
}

// A connection without an activated session whose handshake no longer
// holds its place: no step for the stall bound, or longer than the
// handshake bound in all.
bool mayGiveWay(const UA_ServerConfig& config, const Connection& c, UA_DateTime now)
{
    const UA_DateTime lastStep = std::max(c.lastHandshakeStep, c.lastWithSession);
    return past(now, lastStep, config.handshakeStallTimeout) || past(now, c.lastWithSession, config.handshakeTimeout);
}

// The places taken and, among them, the oldest connection that may give
// way to a newcomer (null when none may) and whether any will free or may
// give way later.
struct Places {
    size_t taken = 0;
    Connection* givesWay = nullptr;
    bool changing = false;
};

Places places(const UA_Server* server, UA_DateTime now)
{
    const std::vector<uint32_t> ids = connectionsInUse(server);
    Places p;
    for (const auto& c : server->connections) {
        if (c->state == Connection::State::Closed)
            continue;
        ++p.taken;
        if (closing(*c)) {
            p.changing = true;
            continue;
        }
        if (inUse(ids, *c))
            continue;
        // Connections are kept in the order they came.
        if (!p.givesWay && mayGiveWay(server->config, *c, now))
            p.givesWay = c.get();
        else
            p.changing = true;
    }
    return p;
}

} // namespace

bool newcomerWaits(const UA_Server* server, UA_DateTime now)
{
    const Places p = places(server, now);
    return p.taken >= server->config.maxSecureChannels && !p.givesWay && p.changing;
}

bool makeRoomForChannel(UA_Server* server, UA_DateTime now)
{
    const Places p = places(server, now);
    if (p.taken < server->config.maxSecureChannels)
        return true;
    if (!p.givesWay)
        return false;
    Connection& leaving = *p.givesWay;
    UA_LOG_INFO(&server->config.logger, UA_LOGCATEGORY_SECURECHANNEL,
                "Connection %u: closed for a new connection, its handshake stalled or took too long", leaving.id);
    // Its place is needed now: what the socket does not take at once is lost.
    sendError(leaving, UA_STATUSCODE_BADTCPSERVERTOOBUSY, "Closed for a new connection: no session");
    flushConnection(server, leaving);
    closeConnection(server, leaving);
    return true;
}

void markHandshakeStep(Connection& c)
{
    c.lastHandshakeStep = UA_DateTime_nowMonotonic();
}

void closeSessionlessChannels(UA_Server* server, UA_DateTime now)
{
    const std::vector<uint32_t> ids = connectionsInUse(server);
    for (auto& c : server->connections) {
        if (closing(*c))
            continue;
        if (inUse(ids, *c))
            c->lastWithSession = now;
        else if (past(now, c->lastWithSession, server->config.sessionlessChannelTimeout))
            sendError(*c, UA_STATUSCODE_BADTIMEOUT, "No session activated in time");
    }
}

} // namespace qopcua
