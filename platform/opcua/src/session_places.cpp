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
//
// Sessions created and not yet activated give way to new ones, but a client
// that keeps creating sessions it never activates must not push out a
// newcomer's session between its creation and its activation: a
// connection's new session pushes out its own first, then one whose channel
// has closed, then the one furthest into a run of creations without an
// activation. Sessions waiting on a connection that carries an anonymous
// session count among the anonymous ones, so that such a run never reaches
// the places kept for users.
#include "server_internal.h"

#include <algorithm>
#include <limits>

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

// True when a user can log in: the access control lists logins, an endpoint
// offers user names, and a password can reach us, in clear where the
// configuration allows it or encrypted by a policy of ours.
bool usersCanLogIn(const UA_Server* server)
{
    const UA_ServerConfig& config = server->config;
    if (config.accessControl.usernamePasswordLoginSize == 0)
        return false;
    bool offered = false;
    for (size_t e = 0; e < config.endpointsSize; ++e) {
        const UA_EndpointDescription& ep = config.endpoints[e];
        for (size_t i = 0; i < ep.userIdentityTokensSize; ++i)
            offered = offered || ep.userIdentityTokens[i].tokenType == UA_USERTOKENTYPE_USERNAME;
    }
    if (!offered)
        return false;
    bool encrypting = false;
    for (size_t i = 0; i < config.securityPoliciesSize; ++i)
        encrypting = encrypting || config.securityPolicies[i].policyContext != nullptr;
    return encrypting || config.allowNonePolicyPassword;
}

// Of places, how many anonymous sessions leave free when users can log in
// and there is more than one place: a tenth, at least one.
size_t reservedForUsers(const UA_Server* server, size_t places)
{
    if (places < 2 || !usersCanLogIn(server))
        return 0;
    return std::max<size_t>(1, places / 10);
}

// The ids of the connections that carry an activated anonymous session,
// sorted.
std::vector<uint32_t> anonymousConnections(const UA_Server* server)
{
    std::vector<uint32_t> ids;
    for (const auto& s : server->sessions) {
        if (s->activated && s->anonymous && s->connectionId != 0)
            ids.push_back(s->connectionId);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool among(const std::vector<uint32_t>& ids, uint32_t id)
{
    return std::binary_search(ids.begin(), ids.end(), id);
}

// Activated anonymously, or waiting for its activation on a connection that
// carries an anonymous session.
bool anonymousSide(const Session& s, const std::vector<uint32_t>& anonymous)
{
    return s.activated ? s.anonymous : s.connectionId != 0 && among(anonymous, s.connectionId);
}

// Of the sessions not yet activated that `eligible` takes (never `keep`),
// the one that gives way to a new session or an activation on the
// connection: its own oldest; else one whose channel has closed; else the
// one furthest into its connection's run of creations without an
// activation, the oldest among equals. Null when none may.
template <typename Eligible>
Session* givingWay(UA_Server* server, uint32_t connectionId, const Session* keep, Eligible eligible)
{
    Session* chosen = nullptr;
    uint32_t chosenRank = 0;
    // The list is in the order of creation.
    for (auto& s : server->sessions) {
        if (s->activated || s.get() == keep || !eligible(*s))
            continue;
        if (s->connectionId == connectionId)
            return s.get();
        const uint32_t rank = s->connectionId == 0 ? std::numeric_limits<uint32_t>::max() : s->runPosition;
        if (!chosen || rank > chosenRank) {
            chosen = s.get();
            chosenRank = rank;
        }
    }
    return chosen;
}

// True when the anonymous side has a place for one more session of the
// connection besides `self`, if need be once its sessions not yet activated
// give way.
bool roomOnAnonymousSide(UA_Server* server, const std::vector<uint32_t>& anonymous, uint32_t connectionId,
                         const Session* self)
{
    const size_t places = server->config.maxSessions;
    const size_t reserved = reservedForUsers(server, places);
    if (reserved == 0)
        return true;
    const auto onSide = [&](const Session& s) { return anonymousSide(s, anonymous); };
    size_t taken = size_t(std::count_if(server->sessions.begin(), server->sessions.end(),
                                        [&](const auto& s) { return s.get() != self && onSide(*s); }));
    for (; taken + reserved >= places; --taken) {
        Session* leaving = givingWay(server, connectionId, self, onSide);
        if (!leaving)
            return false;
        removeSession(server, leaving);
    }
    return true;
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

bool makeRoomForSession(UA_Server* server, const Connection& connection)
{
    const std::vector<uint32_t> anonymous = anonymousConnections(server);
    if (among(anonymous, connection.id) && !roomOnAnonymousSide(server, anonymous, connection.id, nullptr))
        return false;
    if (server->sessions.size() < server->config.maxSessions)
        return true;
    Session* leaving = givingWay(server, connection.id, nullptr, [](const Session&) { return true; });
    if (!leaving)
        return false;
    removeSession(server, leaving);
    return true;
}

bool takeAnonymousPlace(UA_Server* server, const Session& session, const Connection& connection)
{
    return connectionPlaceLeft(server, session, connection) &&
           roomOnAnonymousSide(server, anonymousConnections(server), connection.id, &session);
}

} // namespace qopcua
