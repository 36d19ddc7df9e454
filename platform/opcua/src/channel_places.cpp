// How long connections hold their places, and which gives way when they are
// all taken, so that a client that opens secure channels and never uses them
// cannot keep others out: a newcomer on a full server takes the place of the
// oldest connection without an activated session, and a connection closes on
// its own once it has gone without one for a while, however often its token
// is renewed.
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

} // namespace

bool makeRoomForChannel(UA_Server* server)
{
    const std::vector<uint32_t> ids = connectionsInUse(server);
    size_t taken = 0;
    Connection* oldestUnused = nullptr;
    for (auto& c : server->connections) {
        if (c->state == Connection::State::Closed)
            continue;
        ++taken;
        // Connections are kept in the order they came.
        if (!oldestUnused && !closing(*c) && !inUse(ids, *c))
            oldestUnused = c.get();
    }
    if (taken < server->config.maxSecureChannels)
        return true;
    if (!oldestUnused)
        return false;
    UA_LOG_INFO(&server->config.logger, UA_LOGCATEGORY_SECURECHANNEL,
                "Connection %u: closed for a new connection, it has no session", oldestUnused->id);
    // Its place is needed now: what the socket does not take at once is lost.
    sendError(*oldestUnused, UA_STATUSCODE_BADTCPSERVERTOOBUSY, "Closed for a new connection: no session");
    flushConnection(server, *oldestUnused);
    closeConnection(server, *oldestUnused);
    return true;
}

void closeSessionlessChannels(UA_Server* server, UA_DateTime now)
{
    const UA_DateTime limit = UA_DateTime(server->config.sessionlessChannelTimeout) * UA_DATETIME_MSEC;
    const std::vector<uint32_t> ids = connectionsInUse(server);
    for (auto& c : server->connections) {
        if (closing(*c))
            continue;
        if (inUse(ids, *c))
            c->lastWithSession = now;
        else if (limit > 0 && now - c->lastWithSession > limit)
            sendError(*c, UA_STATUSCODE_BADTIMEOUT, "No session activated in time");
    }
}

} // namespace qopcua
