// Loopback ports for tests: a port handed out here goes to no other test of
// the run while the process that got it lives, whichever process asks.
//
// How ports are handed out: the ports below the system's ephemeral range
// (where neither a bind to port 0 nor an outgoing connection ever gets its
// port) are cut into blocks of 64. A process claims a whole block by
// binding a TCP socket to the block's first port on the loopback and
// holding it: the kernel lets one socket hold a port (no SO_REUSEADDR), and
// frees it when the process ends, however it ends, so nothing is left on
// disk and no block stays claimed; it works alike under an emulator. The
// process then hands out the block's other ports one after the other, never
// one twice, skipping a port that something outside the suite holds at that
// moment (TCP or UDP); a used-up block is followed by another. A child
// forked without exec claims blocks of its own. Programs a test starts
// (exec) inherit no claim: they are given their ports by the test, or bind
// port 0 and report the port they got.
//
// Never bind port 0, close the socket and hand its number on: another test's
// bind to port 0 or outgoing connection can get that same number at once.
#ifndef TESTS_SUPPORT_FREEPORT_H
#define TESTS_SUPPORT_FREEPORT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

namespace testsupport {

namespace portbook {

constexpr unsigned kBlockSize = 64;

// Ports [first, end) handed out by the suite.
struct Range {
    unsigned first;
    unsigned end;
};

// The system's ephemeral range, [low, high].
inline Range ephemeralPorts()
{
    unsigned low = 32768, high = 60999;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%u %u", &low, &high) != 2) {
            low = 32768;
            high = 60999;
        }
        std::fclose(f);
    }
    return {low, high};
}

// Below the ephemeral range from port 16384 where that leaves room, else
// above it. Every process of the run works this out alike.
inline Range suitePorts()
{
    constexpr unsigned kFirst = 16384, kEnough = 16 * kBlockSize;
    const Range ephemeral = ephemeralPorts();
    if (ephemeral.first >= kFirst + kEnough)
        return {kFirst, ephemeral.first};
    if (ephemeral.end + 1 + kEnough <= 65536)
        return {ephemeral.end + 1, 65536};
    return {kFirst, 32768};
}

// Whether a socket of `type` can be bound to the loopback at `port` now;
// the bound socket is kept in `held` when asked for.
inline bool bindLoopback(int type, uint16_t port, int* held = nullptr)
{
    const int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (ok && held != nullptr)
        *held = s;
    else if (s >= 0)
        close(s);
    return ok;
}

// The blocks of this process and the next port to hand out.
struct Book {
    std::mutex mutex;
    pid_t owner = 0;
    std::vector<int> claims;
    unsigned blocksTried = 0;
    unsigned next = 0, end = 0;

    void startFor(pid_t process)
    {
        for (const int s : claims)
            close(s);  // a forked child's copies: the parent keeps its blocks
        claims.clear();
        owner = process;
        blocksTried = 0;
        next = end = 0;
    }

    // Claims the next free block, looking from a place of the process's own.
    bool claimBlock()
    {
        const Range range = suitePorts();
        const unsigned blocks = (range.end - range.first) / kBlockSize;
        while (blocksTried < blocks) {
            const unsigned block = (static_cast<unsigned>(owner) + blocksTried++) % blocks;
            const unsigned first = range.first + block * kBlockSize;
            int held = -1;
            if (bindLoopback(SOCK_STREAM, static_cast<uint16_t>(first), &held)) {
                claims.push_back(held);
                next = first + 1;  // the first port is the claim
                end = first + kBlockSize;
                return true;
            }
        }
        return false;
    }

    uint16_t take()
    {
        for (;;) {
            while (next < end) {
                const auto port = static_cast<uint16_t>(next++);
                if (bindLoopback(SOCK_STREAM, port) && bindLoopback(SOCK_DGRAM, port))
                    return port;
            }
            if (!claimBlock())
                return 0;
        }
    }
};

inline Book& book()
{
    static Book instance;
    return instance;
}

} // namespace portbook

// A loopback port, free for TCP and UDP now, that no other caller of the
// run gets. 0 when none is left.
inline uint16_t freePort()
{
    portbook::Book& book = portbook::book();
    const std::lock_guard<std::mutex> lock(book.mutex);
    if (book.owner != getpid())
        book.startFor(getpid());
    return book.take();
}

} // namespace testsupport

#endif
