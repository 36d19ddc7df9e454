// How long sessions hold their places, and who may take the last ones, so
// that clients that leave without closing cannot keep others out: a session
// never activated holds its place only briefly, a session whose channel has
// closed only for a grace in which its client may come back on a new one,
// and anonymous sessions leave some places to the users of the logins.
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

// Places anonymous sessions leave free when the server has logins and more
// than one place: a tenth, at least one.
size_t reservedForUsers(const UA_Server* server)
{
    if (server->config.accessControl.usernamePasswordLoginSize == 0 || server->config.maxSessions < 2)
        return 0;
    return std::max<size_t>(1, server->config.maxSessions / 10);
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

bool anonymousPlaceLeft(const UA_Server* server, const Session& session)
{
    const size_t reserved = reservedForUsers(server);
    if (reserved == 0)
        return true;
    const size_t others = size_t(std::count_if(server->sessions.begin(), server->sessions.end(), [&](const auto& s) {
        return s.get() != &session && s->activated && s->anonymous;
    }));
    return others + reserved < server->config.maxSessions;
}

} // namespace qopcua
