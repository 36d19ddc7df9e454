// How long sessions hold their places, and who may take the last ones, so
// that clients that leave without closing cannot keep others out: a session
// never activated holds its place only briefly, a session whose channel has
// closed only for a grace in which its client may come back on a new one,
// and anonymous sessions leave some places to the users of the logins, both
// among the sessions and among the connections.
//
// Who a newcomer is shows only when it activates a session, so the
// connections' reserve is kept there: an anonymous activation that would
// leave fewer than the reserve of connections without anonymous sessions is
// refused. Any newcomer may still take a place in the reserve for its
// handshake; an anonymous one refused there holds it no longer than any
// connection without a session does on a full server.
#include "server_internal.h"

#include <algorithm>

namespace qopcua {

namespace {

// Clients activate right after creating; reconnecting clients come back
// within seconds.
constexpr double kActivationWindowMs = 10000.0;
constexpr double kOrphanGraceMs = 10000.0;

UA_DateTime after(UA_DateTime now, double ms)
{
    return now + UA_DateTime(ms * double(UA_DATETIME_MSEC));
}

// Of places, how many anonymous sessions leave free when the server has
// logins and more than one place: a tenth, at least one.
size_t reservedForUsers(const UA_Server* server, size_t places)
{
    if (server->config.accessControl.usernamePasswordLoginSize == 0 || places < 2)
        return 0;
    return std::max<size_t>(1, places / 10);
}

bool sessionPlaceLeft(const UA_Server* server, const Session& session)
{
    const size_t places = server->config.maxSessions;
    const size_t reserved = reservedForUsers(server, places);
    const size_t others = size_t(std::count_if(server->sessions.begin(), server->sessions.end(), [&](const auto& s) {
        return s.get() != &session && s->activated && s->anonymous;
    }));
    return reserved == 0 || others + reserved < places;
}

// The connection takes a place of its own for anonymous sessions unless
// another activated session is on it already; the others that carry only
// anonymous sessions must leave the reserve free.
bool connectionPlaceLeft(const UA_Server* server, const Session& session, const Connection& connection)
{
    const size_t places = server->config.maxSecureChannels;
    const size_t reserved = reservedForUsers(server, places);
    if (reserved == 0)
        return true;
    std::vector<uint32_t> anonymous, users;
    for (const auto& s : server->sessions) {
        if (s.get() == &session || !s->activated || s->connectionId == 0)
            continue;
        if (s->connectionId == connection.id)
            return true;
        (s->anonymous ? anonymous : users).push_back(s->connectionId);
    }
    std::sort(anonymous.begin(), anonymous.end());
    anonymous.erase(std::unique(anonymous.begin(), anonymous.end()), anonymous.end());
    std::sort(users.begin(), users.end());
    const size_t taken = size_t(std::count_if(anonymous.begin(), anonymous.end(), [&](uint32_t id) {
        return !std::binary_search(users.begin(), users.end(), id);
    }));
    return taken + reserved < places;
}

} // namespace

void renewSession(Session& session, UA_DateTime now)
{
    const double lease = session.activated ? session.timeoutMs : std::min(session.timeoutMs, kActivationWindowMs);
    session.expiry = after(now, lease);
}

void orphanSession(Session& session, UA_DateTime now)
{
    session.connectionId = 0;
    session.expiry = std::min(session.expiry, after(now, kOrphanGraceMs));
}

bool makeRoomForSession(UA_Server* server)
{
    auto& list = server->sessions;
    if (list.size() < server->config.maxSessions)
        return true;
    // The oldest session still waiting for its activation gives way.
    for (auto& s : list) {
        if (!s->activated) {
            removeSession(server, s.get());
            return true;
        }
    }
    return false;
}

bool anonymousPlaceLeft(const UA_Server* server, const Session& session, const Connection& connection)
{
    return sessionPlaceLeft(server, session) && connectionPlaceLeft(server, session, connection);
}

} // namespace qopcua
