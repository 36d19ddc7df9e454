// A relay between a TCP card link and its board, which the test steers: it
// forwards the records of the card link's framing (an 8-character length
// header, then the bytes) both ways, and on demand holds them, drops what
// the board sends, drops the board's acknowledgement (an empty record) of a
// chosen request, cuts the host's connection a given time after a chosen
// request has gone to the board, or cuts its connection to the board and
// opens a new one while the host's stays open (what the board had not read
// yet is lost), holds the board's records in the relay and lets a given
// number of them go, or delays each of them by a constant time (nothing
// lost, nothing reordered).
//
// One host at a time: each host connection gets its own connection to the
// board, closed with it. Everything happens on the relay's own thread; the
// test's calls only set what it does next, and reconnectUpstream waits
// until it is done.
#ifndef TESTS_SUPPORT_TCPRELAY_H
#define TESTS_SUPPORT_TCPRELAY_H

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FreePort.h"

namespace testsupport {

class TcpRelay {
public:
    typedef std::vector<uint8_t> Bytes;
    typedef std::function<bool(const Bytes& record)> RecordMatch;
    using Clock = std::chrono::steady_clock;

    // Relays to the board on 127.0.0.1:upstream_port from a port of its own.
    explicit TcpRelay(uint16_t upstream_port) : upstream_port_(upstream_port)
    {
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        const int port = freePort();
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(uint16_t(port));
        if (port == 0 || listen_ < 0 || bind(listen_, (sockaddr*)&address, sizeof address) != 0 ||
            listen(listen_, 4) != 0)
            return;
        port_ = uint16_t(port);
        thread_ = std::thread([this] { run(); });
    }
    ~TcpRelay()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        poke();
        if (thread_.joinable())
            thread_.join();
        closeBoth();
        if (listen_ >= 0)
            close(listen_);
        if (wake_ >= 0)
            close(wake_);
    }
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    // 0 when the relay could not listen.
    uint16_t port() const { return port_; }

    // Nothing is forwarded either way (the bytes wait in the connections)
    // until resume().
    void hold() { set([this] { held_ = true; }); }
    void resume() { set([this] { held_ = false; }); }
    // The board's records are kept in the relay (even across a new board
    // connection) until released: the oldest `count` of them go on, in order.
    void holdFromBoard() { set([this] { boardHeld_ = true; }); }
    void releaseFromBoard(size_t count)
    {
        set([&] {
            for (Out& o : boardOut_)
                if (o.held && count > 0) {
                    o.held = false;
                    --count;
                }
        });
    }
    void releaseAllFromBoard()
    {
        set([this] {
            boardHeld_ = false;
            for (Out& o : boardOut_)
                o.held = false;
        });
    }
    // Each record of the board goes on `delay` after it came (0: at once).
    void delayFromBoard(std::chrono::milliseconds delay) { set([&] { boardDelay_ = delay; }); }
    // Records of the board waiting in the relay, held or delayed.
    size_t boardRecordsWaiting()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return boardOut_.size();
    }
    // What the board sends is dropped from now on.
    void dropReplies() { set([this] { dropping_ = true; }); }
    // The board's acknowledgement of the next record of the host that
    // `which` matches is dropped; all else goes on.
    void dropAcknowledgementOf(RecordMatch which) { set([&] { ackMatch_ = std::move(which); }); }
    // Once a record of the host that `which` matches has gone to the board,
    // everything the board sends is dropped, and `delay` later the host's
    // connection is cut.
    void cutHostAfter(RecordMatch which, std::chrono::milliseconds delay)
    {
        set([&] {
            cutMatch_ = std::move(which);
            cutDelay_ = delay;
        });
    }
    // Cuts the connection to the board and opens a new one; what the host
    // sent that the board had not read is lost, and so is the rest of a
    // record cut in two. The host's connection stays. False when the board
    // took no new connection within the bound.
    bool reconnectUpstream(std::chrono::milliseconds bound = std::chrono::milliseconds(10000))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const uint64_t asked = ++reconnectsAsked_;
        poke();
        return changed_.wait_for(lock, bound, [&] { return reconnectsDone_ >= asked; }) && upstream_ >= 0;
    }

    // Whole records of the host that went to the board, and the host's
    // connections so far.
    size_t recordsForwarded()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return forwarded_;
    }
    size_t hostConnections()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return hostConnections_;
    }
    // Bytes of the host that wait in its connection, unread (while held).
    size_t hostBytesWaiting()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        return host_ >= 0 && ioctl(host_, FIONREAD, &n) == 0 && n > 0 ? size_t(n) : 0;
    }
    bool hostCut()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return hostCut_;
    }

private:
    // Where a record stream stands: the header being read, or how much of
    // the record's payload is still to come, and whether it goes on.
    struct Records {
        uint8_t header[8] = {};
        size_t headerFill = 0;
        size_t left = 0;
        bool inPayload = false;
        bool passing = true;
        Bytes payload;  // of the host's record in progress
    };

    static sockaddr_in loopback(uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }

    template <class F>
    void set(F f)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            f();
        }
        poke();
    }
    void poke()
    {
        const uint64_t one = 1;
        if (::write(wake_, &one, sizeof one) < 0) {
        }
    }

    static void sendAll(int fd, const Bytes& bytes)
    {
        size_t at = 0;
        while (fd >= 0 && at < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            at += size_t(n);
        }
    }

    int connectUpstream()
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(upstream_port_);
        if (fd >= 0 && ::connect(fd, (sockaddr*)&a, sizeof a) == 0) {
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return fd;
        }
        if (fd >= 0)
            close(fd);
        return -1;
    }

    void closeFd(int& fd)
    {
        if (fd >= 0) {
            shutdown(fd, SHUT_RDWR);
            close(fd);
        }
        fd = -1;
    }
    void closeBoth()
    {
        closeFd(host_);
        closeFd(upstream_);
    }

    // Cuts a chunk into records: `onHeader(r, length)` once a record's
    // header is whole, `onByte(b, r)` for each payload byte, `onEnd(r)` after
    // the record's last byte.
    template <class OnHeader, class OnByte, class OnEnd>
    static void walk(Records& r, const uint8_t* data, size_t n, OnHeader onHeader, OnByte onByte, OnEnd onEnd)
    {
        for (size_t i = 0; i < n; ++i) {
            if (!r.inPayload) {
                r.header[r.headerFill++] = data[i];
                if (r.headerFill < 8)
                    continue;
                r.headerFill = 0;
                r.left = std::strtoul(std::string((const char*)r.header, 8).c_str(), nullptr, 16);
                r.payload.clear();
                r.inPayload = r.left > 0;
                onHeader(r, r.left);
                if (!r.inPayload)
                    onEnd(r);
                continue;
            }
            onByte(data[i], r);
            if (--r.left == 0) {
                r.inPayload = false;
                onEnd(r);
            }
        }
    }

    // The host's bytes: whole records go on, but the rest of one cut in two
    // by a new board connection.
    void fromHost(const uint8_t* data, size_t n, std::unique_lock<std::mutex>& lock)
    {
        Bytes out;
        bool matched = false;
        walk(host_records_, data, n,
             [&](Records& r, size_t) {
                 if (r.passing)
                     out.insert(out.end(), r.header, r.header + 8);
             },
             [&](uint8_t b, Records& r) {
                 if (r.passing)
                     out.push_back(b);
                 if (cutMatch_ || ackMatch_)
                     r.payload.push_back(b);
             },
             [&](Records& r) {
                 if (r.passing) {
                     ++forwarded_;
                     ++upstreamRecords_;
                     if (cutMatch_ && cutMatch_(r.payload))
                         matched = true;
                     if (ackMatch_ && ackMatch_(r.payload)) {
                         ackMatch_ = nullptr;
                         dropAckNumber_ = upstreamRecords_;
                     }
                 }
                 r.passing = true;
             });
        lock.unlock();
        sendAll(upstream_, out);
        lock.lock();
        if (matched) {
            cutMatch_ = nullptr;
            dropping_ = true;
            cutAt_ = Clock::now() + cutDelay_;
            cutArmed_ = true;
        }
        changed_.notify_all();
    }

    // The board's bytes: dropped, all of them or the next acknowledgement, or
    // passed on, at once or record by record once due and not held.
    void fromBoard(const uint8_t* data, size_t n, std::unique_lock<std::mutex>& lock)
    {
        const bool queue = boardHeld_ || boardDelay_.count() > 0 || !boardOut_.empty();
        Bytes out;
        walk(board_records_, data, n,
             [&](Records& r, size_t length) {
                 // The board acknowledges the records in the order they came.
                 const bool dropAck = length == 0 && ++upstreamAcks_ == dropAckNumber_;
                 r.passing = !dropping_ && !dropAck;
                 if (r.passing)
                     out.insert(out.end(), r.header, r.header + 8);
             },
             [&](uint8_t b, Records& r) {
                 if (r.passing)
                     out.push_back(b);
             },
             [&](Records&) {
                 if (queue && !out.empty()) {
                     boardOut_.push_back({Clock::now() + boardDelay_, boardHeld_, out});
                     out.clear();
                 }
             });
        if (queue) {
            if (!out.empty())
                boardOut_.push_back({Clock::now() + boardDelay_, boardHeld_, out});
            return;
        }
        lock.unlock();
        sendAll(host_, out);
        lock.lock();
    }

    // Sends the board's records that are due, in order; the time until the
    // next one is (-1: none, or held).
    int flushBoard(std::unique_lock<std::mutex>& lock)
    {
        while (!boardOut_.empty() && !boardOut_.front().held && boardOut_.front().due <= Clock::now()) {
            const Bytes bytes = boardOut_.front().bytes;
            boardOut_.pop_front();
            lock.unlock();
            sendAll(host_, bytes);
            lock.lock();
        }
        if (boardOut_.empty() || boardOut_.front().held)
            return -1;
        return int(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(boardOut_.front().due - Clock::now()).count() +
                   1));
    }

    // The host's bytes that wait in the connection, and the rest of a
    // record of which a part went to the old board connection, go nowhere.
    void loseHostBytes()
    {
        if (host_records_.inPayload || host_records_.headerFill > 0)
            host_records_.passing = false;
        uint8_t buffer[4096];
        for (;;) {
            const ssize_t n = recv(host_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0)
                break;
            walk(host_records_, buffer, size_t(n), [](Records& r, size_t) { r.passing = false; },
                 [](uint8_t, Records&) {}, [](Records& r) { r.passing = true; });
        }
        // A record begun here is lost whole; a header begun here too.
        if (host_records_.headerFill > 0)
            host_records_.passing = false;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (reconnectsDone_ < reconnectsAsked_) {
                closeFd(upstream_);
                board_records_ = Records();
                upstreamRecords_ = upstreamAcks_ = dropAckNumber_ = 0;
                if (host_ >= 0) {
                    loseHostBytes();
                    upstream_ = connectUpstream();
                }
                reconnectsDone_ = reconnectsAsked_;
                changed_.notify_all();
            }
            if (cutArmed_ && Clock::now() >= cutAt_) {
                cutArmed_ = false;
                hostCut_ = true;
                closeBoth();
            }
            pollfd fds[4] = {{wake_, POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}};
            if (host_ < 0)
                fds[1] = {listen_, POLLIN, 0};
            if (!held_ && host_ >= 0)
                fds[2] = {host_, POLLIN, 0};
            if (!held_ && upstream_ >= 0)
                fds[3] = {upstream_, POLLIN, 0};
            int timeout = flushBoard(lock);
            if (cutArmed_) {
                const int cut = int(std::max<long long>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(cutAt_ - Clock::now()).count() + 1));
                timeout = timeout < 0 ? cut : std::min(timeout, cut);
            }
            lock.unlock();
            const int ready = poll(fds, 4, timeout);
            lock.lock();
            if (ready <= 0)
                continue;
            if (fds[0].revents) {
                uint64_t drained;
                while (::read(wake_, &drained, sizeof drained) > 0) {
                }
            }
            if (fds[1].revents && host_ < 0) {
                host_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (host_ >= 0) {
                    int one = 1;
                    setsockopt(host_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    ++hostConnections_;
                    host_records_ = Records();
                    board_records_ = Records();
                    upstreamRecords_ = upstreamAcks_ = dropAckNumber_ = 0;
                    // A new host starts with everything passing.
                    dropping_ = false;
                    boardOut_.clear();
                    upstream_ = connectUpstream();
                    if (upstream_ < 0)
                        closeFd(host_);
                }
                continue;
            }
            uint8_t buffer[65536];
            if (fds[2].revents && host_ >= 0 && !held_) {
                const ssize_t n = recv(host_, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    closeBoth();
                else if (n > 0)
                    fromHost(buffer, size_t(n), lock);
            }
            if (fds[3].revents && upstream_ >= 0 && !held_) {
                const ssize_t n = recv(upstream_, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    closeBoth();
                else if (n > 0)
                    fromBoard(buffer, size_t(n), lock);
            }
        }
    }

    const uint16_t upstream_port_;
    uint16_t port_ = 0;
    int listen_ = -1;
    int wake_ = -1;
    // The connections are the relay thread's; the test's calls touch only
    // the settings and counters below, under the mutex.
    int host_ = -1;
    int upstream_ = -1;
    Records host_records_;
    Records board_records_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool held_ = false;
    bool dropping_ = false;
    struct Out {
        Clock::time_point due;
        bool held;
        Bytes bytes;
    };
    std::deque<Out> boardOut_;
    bool boardHeld_ = false;
    std::chrono::milliseconds boardDelay_{0};
    RecordMatch ackMatch_;
    // On the present connection to the board: records sent, acknowledgements
    // received, and the number of the one to drop (0: none).
    size_t upstreamRecords_ = 0;
    size_t upstreamAcks_ = 0;
    size_t dropAckNumber_ = 0;
    RecordMatch cutMatch_;
    std::chrono::milliseconds cutDelay_{0};
    bool cutArmed_ = false;
    Clock::time_point cutAt_;
    bool hostCut_ = false;
    uint64_t reconnectsAsked_ = 0;
    uint64_t reconnectsDone_ = 0;
    size_t forwarded_ = 0;
    size_t hostConnections_ = 0;
    std::thread thread_;
};

}  // namespace testsupport

#endif
