// A TCP board held by another program, as a board file's TCP line sees it:
// its server takes no new host, so connections wait in its queue, and once
// the queue is full the system drops further attempts (the connecting side
// would retry for minutes). Hosts that came before fill the queue.
#ifndef TESTS_BUSKERN_HELDTCPBOARD_H
#define TESTS_BUSKERN_HELDTCPBOARD_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testsupport {

class HeldTcpBoard {
public:
    HeldTcpBoard()
    {
        server_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (server_ < 0 || bind(server_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(server_, 0) != 0 || getsockname(server_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
            waiting_.push_back(s);
        }
    }
    ~HeldTcpBoard()
    {
        for (int s : waiting_)
            close(s);
        if (server_ >= 0)
            close(server_);
    }
    HeldTcpBoard(const HeldTcpBoard&) = delete;
    HeldTcpBoard& operator=(const HeldTcpBoard&) = delete;

    // 0 when the listening socket could not be made.
    unsigned port() const { return port_; }
    std::string line() const { return "tcp address=127.0.0.1 port=" + std::to_string(port_) + "\n"; }

private:
    int server_ = -1;
    unsigned port_ = 0;
    std::vector<int> waiting_;
};

} // namespace testsupport

#endif
