// How long connections hold their places, and which gives way when they are
// all taken, so that a client that opens secure channels and never uses them
// cannot keep others out, while a client in the middle of its handshake is
// not cut before it could have finished: on a full server a newcomer takes
// the place of the oldest connection without an activated session whose
// handshake has stalled or made no progress for too long; while the others
// are still in theirs it waits in the listening socket's queue, where
// newcomers keep their order of arrival.
//
// How long is too long depends on that queue: a newcomer waits for everyone
// ahead of it, so the handshakes give way soon enough for the places without
// a session to seat the whole queue within a few seconds, however many wait;
// only past a floor does the wait grow with the queue. The hold counts from
// the handshake's latest progress (its arrival, HEL, the channel's opening,
// its first request, its first CreateSession), not from its arrival: a
// client on a slow link takes a round trip for each, and one whose round
// trip is under the floor always finishes. Progress has five stages, so a
// handshake holds its place five holds at most; requests that bring no
// progress (asking for the endpoints again and again) keep nothing.
//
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

// The time in which the places without a session are to seat every
// newcomer waiting, and the least a handshake keeps its place.
constexpr UA_UInt32 kQueueTurnoverMs = 4000;
constexpr UA_UInt32 kShortestHoldMs = 1000;

// How long a handshake may hold its place while newcomers wait: the
// handshake bound, shortened so that the free places turn over in time for
// the whole queue (free places per hold = waiting newcomers per turnover),
// but never below the floor.
UA_UInt32 handshakeHold(const UA_ServerConfig& config, size_t freePlaces, size_t waiting)
{
    const UA_UInt32 bound = config.handshakeTimeout;
    if (bound == 0 || waiting == 0)
        return bound;
    const uint64_t turnover = uint64_t(kQueueTurnoverMs) * freePlaces / waiting;
    const UA_UInt32 floor = std::min(bound, kShortestHoldMs);
    return UA_UInt32(std::max<uint64_t>(floor, std::min<uint64_t>(bound, turnover)));
}

// A connection without an activated session whose handshake no longer
// holds its place: no step for the stall bound, or no progress for longer
// than the hold.
bool mayGiveWay(const UA_ServerConfig& config, const Connection& c, UA_DateTime now, UA_UInt32 holdMs)
{
    const UA_DateTime lastStep = std::max(c.lastHandshakeStep, c.lastWithSession);
    const UA_DateTime lastProgress = std::max(c.lastHandshakeProgress, c.lastWithSession);
    return past(now, lastStep, config.handshakeStallTimeout) || past(now, lastProgress, holdMs);
}

// The places taken and, among them, the oldest connection that may give
// way to a newcomer (null when none may) and whether any will free or may
// give way later.
struct Places {
    size_t taken = 0;
    Connection* givesWay = nullptr;
    bool changing = false;
};

Places places(const UA_Server* server, UA_DateTime now, size_t waiting)
{
    const std::vector<uint32_t> ids = connectionsInUse(server);
    std::vector<Connection*> handshakes;
    Places p;
    for (const auto& c : server->connections) {
        if (c->state == Connection::State::Closed)
            continue;
        ++p.taken;
        if (closing(*c))
            p.changing = true;
        else if (!inUse(ids, *c))
            handshakes.push_back(c.get());
    }
    const UA_UInt32 hold = handshakeHold(server->config, handshakes.size(), waiting);
    // Connections are kept in the order they came.
    for (Connection* c : handshakes) {
        if (!p.givesWay && mayGiveWay(server->config, *c, now, hold))
            p.givesWay = c;
        else
            p.changing = true;
    }
    return p;
}

} // namespace

bool newcomerWaits(const UA_Server* server, UA_DateTime now, size_t waiting)
{
    const Places p = places(server, now, waiting);
    return p.taken >= server->config.maxSecureChannels && !p.givesWay && p.changing;
}

bool makeRoomForChannel(UA_Server* server, UA_DateTime now, size_t waiting)
{
    const Places p = places(server, now, waiting);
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

void markHandshakeProgress(Connection& c, HandshakeStage reached)
{
    if (reached <= c.handshakeStage)
        return;
    c.handshakeStage = reached;
    c.lastHandshakeProgress = UA_DateTime_nowMonotonic();
}

void closeSessionlessChannels(UA_Server* server, UA_DateTime now)
{
    const std::vector<uint32_t> ids = connectionsInUse(server);
    for (auto& c : server->connections) {
        if (closing(*c))
            continue;
        if (inUse(ids, *c)) {
            // Once its sessions have left, its handshake begins again with
            // the open channel.
            c->lastWithSession = now;
            c->handshakeStage = std::min(c->handshakeStage, HandshakeStage::ChannelOpen);
        } else if (past(now, c->lastWithSession, server->config.sessionlessChannelTimeout))
            sendError(*c, UA_STATUSCODE_BADTIMEOUT, "No session activated in time");
    }
}

} // namespace qopcua
