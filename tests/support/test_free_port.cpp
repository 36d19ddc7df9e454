// The port picker under concurrent requests: threads of one process and
// processes forked from it (with and without a block already claimed) ask at
// once, and no port is handed out twice.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "FreePort.h"

namespace {

constexpr int kThreads = 4;
constexpr int kPerThread = 40;  // 160 a process: more than one block's 64
constexpr int kChildren = 6;

// Ports asked for by kThreads threads at once, released together by `go`.
std::vector<uint16_t> askAtOnce(int go)
{
    std::vector<std::vector<uint16_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            char byte;
            if (read(go, &byte, 1) != 1)
                return;
            for (int i = 0; i < kPerThread; ++i)
                got[t].push_back(testsupport::freePort());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<uint16_t> all;
    for (const auto& ports : got)
        all.insert(all.end(), ports.begin(), ports.end());
    return all;
}

TEST(FreePort, ConcurrentRequestsNeverGetTheSamePort)
{
    // The parent holds a block before it forks: its children inherit that
    // claim's socket and must not hand out the parent's ports.
    std::vector<uint16_t> all = {testsupport::freePort()};
    // Every process lives until all have asked: a process that has ended
    // has given its ports back, and a later one may get them.
    int go[2], results[2], finish[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(results), 0);
    ASSERT_EQ(pipe(finish), 0);
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(go[1]);
            close(results[0]);
            close(finish[1]);
            const std::vector<uint16_t> ports = askAtOnce(go[0]);
            const auto bytes = static_cast<ssize_t>(ports.size() * sizeof(uint16_t));
            const bool written = write(results[1], ports.data(), ports.size() * sizeof(uint16_t)) == bytes;
            char byte;
            while (read(finish[0], &byte, 1) > 0) {
            }
            _exit(written ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(results[1]);
    close(finish[0]);
    // The parent's own threads ask too, released with the children's.
    std::vector<uint16_t> own;
    std::thread parent([&] { own = askAtOnce(go[0]); });
    const std::string release((kChildren + 1) * kThreads, 'g');
    const bool released = write(go[1], release.data(), release.size()) == static_cast<ssize_t>(release.size());
    close(go[1]);  // a thread left waiting then reads the end and asks nothing
    parent.join();
    close(go[0]);
    all.insert(all.end(), own.begin(), own.end());
    const size_t expected = size_t(kChildren) * kThreads * kPerThread;
    for (size_t got = 0; got < expected; ++got) {
        uint16_t port = 0;
        if (read(results[0], &port, sizeof port) != static_cast<ssize_t>(sizeof port))
            break;
        all.push_back(port);
    }
    close(results[0]);
    close(finish[1]);  // now the children end
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_TRUE(released);

    ASSERT_EQ(all.size(), size_t(1 + (kChildren + 1) * kThreads * kPerThread));
    EXPECT_EQ(std::count(all.begin(), all.end(), 0), 0) << "a request got no port";
    const std::set<uint16_t> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), all.size()) << "a port was handed out twice";
}

// A port handed out is outside the range from which the system gives ports
// to binds to port 0 and to outgoing connections, and a server can listen
// on it (TCP) and a receiver bind it (UDP).
TEST(FreePort, APortHandedOutIsNoneOfTheSystemsAndCanBeBound)
{
    unsigned low = 0, high = 0;
    FILE* range = fopen("/proc/sys/net/ipv4/ip_local_port_range", "r");
    ASSERT_NE(range, nullptr);
    ASSERT_EQ(fscanf(range, "%u %u", &low, &high), 2);
    fclose(range);
    for (int i = 0; i < 3; ++i) {
        const uint16_t port = testsupport::freePort();
        ASSERT_NE(port, 0);
        EXPECT_TRUE(port < low || port > high) << port << " is in " << low << "-" << high;
        for (const int type : {SOCK_STREAM, SOCK_DGRAM}) {
            const int s = socket(AF_INET, type, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << port;
            if (type == SOCK_STREAM) {
                EXPECT_EQ(listen(s, 1), 0) << port;
            }
            close(s);
        }
    }
}

} // namespace
