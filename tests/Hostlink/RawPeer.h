// A bare TCP peer on 127.0.0.1 for transport tests: it accepts one connection
// and lets the test read and write raw bytes, so the wire format is checked
// byte for byte and hostile input can be sent at will.
#ifndef TESTS_HOSTLINK_RAWPEER_H
#define TESTS_HOSTLINK_RAWPEER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

class RawPeer {
public:
    RawPeer()
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_listen, 4);
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~RawPeer()
    {
        close_client();
        ::close(m_listen);
    }

    int port() const { return m_port; }

    // Waits (at most timeout_ms) for the client to connect.
    bool accept_client(int timeout_ms = 5000)
    {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) != 1)
            return false;
        m_client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        int one = 1;
        setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return m_client >= 0;
    }

    // True when the client's bytes (or its end) wait to be read, within timeout_ms.
    bool readable(int timeout_ms)
    {
        pollfd p{m_client, POLLIN, 0};
        return poll(&p, 1, timeout_ms) == 1;
    }

    // Reads exactly n bytes, or fewer when the link closes or timeout_ms passes without data.
    std::vector<uint8_t> read_exactly(size_t n, int timeout_ms = 5000)
    {
        std::vector<uint8_t> out;
        while (out.size() < n) {
            pollfd p{m_client, POLLIN, 0};
            if (poll(&p, 1, timeout_ms) != 1)
                break;
            uint8_t buf[4096];
            const ssize_t r = ::recv(m_client, buf, std::min(sizeof buf, n - out.size()), 0);
            if (r <= 0)
                break;
            out.insert(out.end(), buf, buf + r);
        }
        return out;
    }

    // Reads one record of the card link's framing (8-character length
    // header, then the payload) and returns its payload; false when none
    // comes whole within timeout_ms.
    bool read_raw_record(std::vector<uint8_t>& payload, int timeout_ms = 5000)
    {
        const std::vector<uint8_t> header = read_exactly(8, timeout_ms);
        if (header.size() != 8)
            return false;
        const std::string text(header.begin(), header.end());
        const size_t length = std::stoul(text, nullptr, 16);
        payload = read_exactly(length, timeout_ms);
        return payload.size() == length;
    }

    // Reads records as read_raw_record does until one is not part of the
    // card client's marker, answering those as a card does: the unknown
    // command refused (with `marker_refusal`: a bad command, or by some
    // firmware one not supported), then the memory read with as many bytes
    // as asked, each acknowledged first.
    bool read_record(std::vector<uint8_t>& payload, int timeout_ms = 5000)
    {
        for (;;) {
            if (!read_raw_record(payload, timeout_ms))
                return false;
            if (is_marker_refusal(payload)) {
                ++markers;
                answer_marker(payload);
            } else if (is_marker_read(payload)) {
                answer_marker(payload);
            } else {
                return true;
            }
        }
    }

    // The two requests of the card client's marker (CLA 0x90, no CRC): a
    // command no card knows, then a read of the card's memory.
    static bool is_marker_refusal(const std::vector<uint8_t>& payload)
    {
        return payload.size() == 7 && payload[0] == 0x90 && payload[1] == 0x00;
    }
    static bool is_marker_read(const std::vector<uint8_t>& payload)
    {
        return payload.size() == 7 && payload[0] == 0x90 && payload[1] == 0x10;
    }

    // Acknowledges one of the marker's requests and answers it as a card
    // does (as set below).
    void answer_marker(const std::vector<uint8_t>& payload)
    {
        acknowledge();
        if (is_marker_refusal(payload)) {
            send_marker_refusal();
            return;
        }
        const uint8_t count = uint8_t(payload[4] - std::min<uint8_t>(payload[4], marker_read_shortfall));
        std::vector<uint8_t> reply = {0x80, 0xA0, 0x00, 0x00, count};
        reply.resize(reply.size() + count, 0);
        send_record(reply);
    }

    // The card's refusal of the marker's unknown command: its status word, no DATA.
    void send_marker_refusal()
    {
        send_record({0x80, uint8_t(marker_refusal >> 8), uint8_t(marker_refusal), 0x00, 0x00});
    }

    uint16_t marker_refusal = 0x3002;
    // A card that answers the memory read with fewer bytes than asked.
    uint8_t marker_read_shortfall = 0;
    // The markers read_record answered.
    std::atomic<int> markers{0};

    // Sends bytes as one record: the length header, then the bytes.
    void send_record(const std::vector<uint8_t>& payload)
    {
        char header[24];
        snprintf(header, sizeof header, "%8zx", payload.size());
        std::vector<uint8_t> out(header, header + 8);
        out.insert(out.end(), payload.begin(), payload.end());
        send(out);
    }

    // The empty record that acknowledges each record the host sends.
    void acknowledge() { send(std::string("       0")); }

    void send(const std::vector<uint8_t>& bytes) { ::send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void send(const std::string& text) { ::send(m_client, text.data(), text.size(), MSG_NOSIGNAL); }

    void close_client()
    {
        if (m_client >= 0)
            ::close(m_client);
        m_client = -1;
    }

private:
    int m_listen = -1;
    int m_client = -1;
    int m_port = 0;
};

#endif
