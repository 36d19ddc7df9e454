// Server life cycle and the iterate loop: listening sockets, non-blocking
// connections polled on the caller's thread, then the timed work
// (subscriptions, session and channel time-outs).
#include "server_internal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <random>

namespace qopcua {

namespace {

// Longest a connection may take to send HEL and OPN.
constexpr UA_DateTime kOpenTimeout = 10 * UA_DATETIME_SEC;
// Longest wait of one iteration when nothing is scheduled sooner.
constexpr UA_DateTime kMaxWait = 50 * UA_DATETIME_MSEC;

bool setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

std::string hostName()
{
    char name[256] = {0};
    if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == 0)
        return "localhost";
    return name;
}

// A listening socket on every address of one family, or -1.
int listenOn(int family, UA_UInt16 port)
{
    const int fd = socket(family, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    int rc;
    if (family == AF_INET6) {
        // Dual stack: IPv4 clients arrive as mapped addresses.
        const int off = 0;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_addr = in6addr_any;
        addr.sin6_port = htons(port);
        rc = bind(fd, (sockaddr*)&addr, sizeof(addr));
    } else {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons(port);
        rc = bind(fd, (sockaddr*)&addr, sizeof(addr));
    }
    // Newcomers wait here while every place is held: a queue the system cuts
    // short would drop their connection requests, which come back only
    // after growing pauses.
    if (rc != 0 || listen(fd, SOMAXCONN) != 0 || !setNonBlocking(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

UA_StatusCode openListener(UA_Server* server, UA_ServerNetworkLayer& layer)
{
    // Hosts without IPv6 get an IPv4 listener.
    int fd = listenOn(AF_INET6, layer.port);
    if (fd < 0)
        fd = listenOn(AF_INET, layer.port);
    if (fd < 0) {
        UA_LOG_ERROR(&server->config.logger, UA_LOGCATEGORY_NETWORK, "Cannot listen on port %u: %s",
                     unsigned(layer.port), strerror(errno));
        return UA_STATUSCODE_BADCOMMUNICATIONERROR;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof(bound);
    getsockname(fd, (sockaddr*)&bound, &len);
    const unsigned port = bound.ss_family == AF_INET6 ? ntohs(((sockaddr_in6*)&bound)->sin6_port)
                                                      : ntohs(((sockaddr_in*)&bound)->sin_port);
    layer.socket = fd;
    UA_String_clear(&layer.discoveryUrl);
    const std::string url = "opc.tcp://" + hostName() + ":" + std::to_string(port);
    layer.discoveryUrl = UA_String_fromChars(url.c_str());
    UA_LOG_INFO(&server->config.logger, UA_LOGCATEGORY_NETWORK, "TCP network layer listening on %s",
                url.c_str());
    return UA_STATUSCODE_GOOD;
}

// The connections waiting in a listener's queue to be accepted. Linux tells
// how many in a listener's TCP information; where that is not told (an
// emulator that does not pass the call on), a readable listener shows that
// one waits at least, so handshakes still give way to it.
size_t waitingOn(int listener)
{
    tcp_info info{};
    socklen_t len = sizeof(info);
    if (getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_state == TCP_LISTEN &&
        info.tcpi_unacked > 0)
        return info.tcpi_unacked;
    pollfd readable{listener, POLLIN, 0};
    return poll(&readable, 1, 0) == 1 && (readable.revents & POLLIN) ? 1 : 0;
}

size_t waitingNewcomers(const UA_Server* server)
{
    size_t waiting = 0;
    for (size_t i = 0; i < server->config.networkLayersSize; ++i)
        waiting += waitingOn(server->config.networkLayers[i].socket);
    return waiting;
}

// Accepts while newcomers have a place or are refused; those that must wait
// stay queued on the listener, in their order of arrival.
void acceptConnections(UA_Server* server, int listener)
{
    const UA_DateTime now = UA_DateTime_nowMonotonic();
    while (!newcomerWaits(server, now, waitingNewcomers(server))) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        const size_t waiting = waitingNewcomers(server) + 1;
        if (!setNonBlocking(fd)) {
            ::close(fd);
            continue;
        }
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->id = server->nextConnectionId++;
        c->lastWithSession = now;
        c->lastHandshakeStep = now;
        c->lastHandshakeProgress = now;
        c->openDeadline = now + kOpenTimeout;
        if (!makeRoomForChannel(server, now, waiting)) {
            // Tell the client why before closing; sent at once, so that the
            // refused connection holds no place and the next newcomer in the
            // queue is answered in this pass too.
            sendError(*c, UA_STATUSCODE_BADTCPSERVERTOOBUSY, "Too many connections");
            flushConnection(server, *c);
        }
        server->connections.push_back(std::move(c));
    }
}

void readConnection(UA_Server* server, Connection& c)
{
    uint8_t buffer[65536];
    for (int rounds = 0; rounds < 16 && c.state != Connection::State::Closed && !c.closeWhenSent; ++rounds) {
        const ssize_t n = recv(c.fd, buffer, sizeof(buffer), 0);
        if (n > 0) {
            receiveBytes(server, c, buffer, size_t(n));
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            closeConnection(server, c);
        return;
    }
}

void dropClosedConnections(UA_Server* server)
{
    auto& list = server->connections;
    for (auto it = list.begin(); it != list.end();) {
        Connection& c = **it;
        if (c.state != Connection::State::Closed) {
            ++it;
            continue;
        }
        closeConnection(server, c);
        // Sessions outlive their channel for a short grace (a client may
        // come back on a new one), but their waiting publish requests cannot
        // be answered.
        const UA_DateTime now = UA_DateTime_nowMonotonic();
        for (auto& s : server->sessions) {
            auto& q = s->publishRequests;
            q.erase(std::remove_if(q.begin(), q.end(),
                                   [&](const PendingPublish& p) { return p.connectionId == c.id; }),
                    q.end());
            if (s->connectionId == c.id)
                orphanSession(*s, now);
        }
        it = list.erase(it);
    }
}

void checkChannelTimeouts(UA_Server* server, UA_DateTime now)
{
    for (auto& c : server->connections) {
        if (c->state == Connection::State::Closed)
            continue;
        if (c->state != Connection::State::Open && now > c->openDeadline)
            sendError(*c, UA_STATUSCODE_BADTIMEOUT, "No secure channel opened in time");
        else if (c->state == Connection::State::Open && now > c->tokenExpiry)
            sendError(*c, UA_STATUSCODE_BADSECURECHANNELCLOSED, "Security token expired");
    }
}

void pollNetwork(UA_Server* server, UA_DateTime timeout)
{
    std::vector<pollfd> fds;
    const size_t listeners = server->config.networkLayersSize;
    // While newcomers must wait, the listeners are not watched (their queue
    // would wake every poll); the next iteration looks again.
    const bool accepting = !newcomerWaits(server, UA_DateTime_nowMonotonic(), waitingNewcomers(server));
    for (size_t i = 0; i < listeners; ++i)
        fds.push_back({server->config.networkLayers[i].socket, short(accepting ? POLLIN : 0), 0});
    for (auto& c : server->connections) {
        short events = POLLIN;
        if (c->outSent < c->out.size())
            events |= POLLOUT;
        fds.push_back({c->fd, events, 0});
    }
    const int ms = int(std::max<UA_DateTime>(0, timeout / UA_DATETIME_MSEC));
    if (poll(fds.data(), nfds_t(fds.size()), ms) <= 0)
        return;
    for (size_t i = 0; i < listeners; ++i) {
        if (fds[i].revents & POLLIN)
            acceptConnections(server, fds[i].fd);
    }
    // Connections accepted just now are read on the next pass.
    for (size_t i = listeners; i < fds.size(); ++i) {
        Connection& c = *server->connections[i - listeners];
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
            readConnection(server, c);
    }
}

} // namespace

void flushConnection(UA_Server* server, Connection& c)
{
    while (c.fd >= 0 && c.outSent < c.out.size()) {
        const ssize_t n = send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL);
        if (n > 0) {
            c.outSent += size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // A peer that keeps some output waiting at every pass never
            // lets the buffer empty: drop what it has taken, or the buffer
            // would hold everything ever sent to it.
            if (c.outSent > c.out.size() / 2) {
                c.out.erase(c.out.begin(), c.out.begin() + long(c.outSent));
                c.outSent = 0;
            }
            return;
        }
        closeConnection(server, c);
        return;
    }
    c.out.clear();
    c.outSent = 0;
    if (c.closeWhenSent)
        closeConnection(server, c);
}

Connection* findConnection(UA_Server* server, uint32_t id)
{
    for (auto& c : server->connections) {
        if (c->id == id && c->state != Connection::State::Closed)
            return c.get();
    }
    return nullptr;
}

DecodeLimits decodeLimits(const UA_Server* server)
{
    DecodeLimits limits;
    limits.maxStringLength = server->config.maxStringLength;
    limits.maxArrayLength = server->config.maxArrayLength;
    return limits;
}

void randomBytes(uint8_t* out, size_t len)
{
    static std::random_device device;
    for (size_t i = 0; i < len; ++i)
        out[i] = uint8_t(device());
}

bool checkOperationCount(UA_ResponseHeader& header, size_t count, UA_UInt32 limit)
{
    if (count == 0)
        header.serviceResult = UA_STATUSCODE_BADNOTHINGTODO;
    else if (count > limit)
        header.serviceResult = UA_STATUSCODE_BADTOOMANYOPERATIONS;
    return header.serviceResult == UA_STATUSCODE_GOOD;
}

void initResponseHeader(UA_ResponseHeader& header, const UA_RequestHeader& request, UA_StatusCode result)
{
    header.requestHandle = request.requestHandle;
    header.timestamp = UA_DateTime_now();
    header.serviceResult = result;
}

} // namespace qopcua

using namespace qopcua;

extern "C" {

UA_Server* UA_Server_new(void)
{
    UA_Server* server = new UA_Server();
    if (UA_ServerConfig_setBasics(&server->config) != UA_STATUSCODE_GOOD) {
        delete server;
        return nullptr;
    }
    server->namespaces.push_back("http://opcfoundation.org/UA/");
    server->namespaces.push_back("urn:unconfigured:application");
    buildNamespaceZero(server);
    return server;
}

void UA_Server_delete(UA_Server* server)
{
    if (!server)
        return;
    if (server->running)
        UA_Server_run_shutdown(server);
    UA_ServerConfig_clean(&server->config);
    delete server;
}

UA_ServerConfig* UA_Server_getConfig(UA_Server* server)
{
    return server ? &server->config : nullptr;
}

UA_StatusCode UA_Server_run_startup(UA_Server* server)
{
    if (!server || server->running)
        return UA_STATUSCODE_BADINTERNALERROR;
    UA_ServerConfig& config = server->config;
    if (config.networkLayersSize == 0 || config.endpointsSize == 0)
        return UA_STATUSCODE_BADCONFIGURATIONERROR;
    // Namespace 1 is the application.
    const UA_String& uri = config.applicationDescription.applicationUri;
    if (uri.length > 0)
        server->namespaces[1].assign((const char*)uri.data, uri.length);
    for (size_t i = 0; i < config.networkLayersSize; ++i) {
        UA_StatusCode rv = openListener(server, config.networkLayers[i]);
        if (rv != UA_STATUSCODE_GOOD) {
            for (size_t j = 0; j < i; ++j) {
                ::close(config.networkLayers[j].socket);
                config.networkLayers[j].socket = -1;
            }
            return rv;
        }
    }
    server->startTime = UA_DateTime_now();
    server->running = true;
    return UA_STATUSCODE_GOOD;
}

UA_UInt16 UA_Server_run_iterate(UA_Server* server, UA_Boolean waitInternal)
{
    if (!server || !server->running)
        return 0;
    UA_DateTime now = UA_DateTime_nowMonotonic();
    UA_DateTime next = std::min(nextSubscriptionEvent(server), now + kMaxWait);
    pollNetwork(server, waitInternal ? next - now : 0);

    now = UA_DateTime_nowMonotonic();
    runSubscriptions(server, now);
    expireSessions(server, now);
    checkChannelTimeouts(server, now);
    closeSessionlessChannels(server, now);
    for (auto& c : server->connections)
        flushConnection(server, *c);
    dropClosedConnections(server);

    now = UA_DateTime_nowMonotonic();
    next = std::min(nextSubscriptionEvent(server), now + kMaxWait);
    return UA_UInt16(std::max<UA_DateTime>(0, (next - now) / UA_DATETIME_MSEC));
}

UA_StatusCode UA_Server_run_shutdown(UA_Server* server)
{
    if (!server)
        return UA_STATUSCODE_BADINTERNALERROR;
    while (!server->sessions.empty())
        removeSession(server, server->sessions.back().get());
    for (auto& c : server->connections) {
        flushConnection(server, *c);
        closeConnection(server, *c);
    }
    server->connections.clear();
    for (size_t i = 0; i < server->config.networkLayersSize; ++i) {
        UA_ServerNetworkLayer& layer = server->config.networkLayers[i];
        if (layer.socket >= 0)
            ::close(layer.socket);
        layer.socket = -1;
    }
    server->running = false;
    return UA_STATUSCODE_GOOD;
}

UA_StatusCode UA_Server_run(UA_Server* server, const volatile UA_Boolean* running)
{
    UA_StatusCode rv = UA_Server_run_startup(server);
    if (rv != UA_STATUSCODE_GOOD)
        return rv;
    while (*running)
        UA_Server_run_iterate(server, true);
    return UA_Server_run_shutdown(server);
}

UA_UInt16 UA_Server_addNamespace(UA_Server* server, const char* name)
{
    for (size_t i = 0; i < server->namespaces.size(); ++i) {
        if (server->namespaces[i] == name)
            return UA_UInt16(i);
    }
    server->namespaces.push_back(name);
    return UA_UInt16(server->namespaces.size() - 1);
}

} // extern "C"
