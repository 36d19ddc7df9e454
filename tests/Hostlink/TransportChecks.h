// Checks shared by the transport tests: taking what a transport received, and
// what every transport refuses while closed.
#ifndef TESTS_HOSTLINK_TRANSPORTCHECKS_H
#define TESTS_HOSTLINK_TRANSPORTCHECKS_H

#include <stdint.h>

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "CAbstractCom.h"

// Collects received bytes until n arrived or the transport delivered nothing
// more for a generous while.
inline std::vector<uint8_t> receive_bytes(CAbstractCom& com, size_t n)
{
    std::vector<uint8_t> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < n && std::chrono::steady_clock::now() < end) {
        if (com.wait_for_rx_bytes()) {
            const std::vector<uint8_t> chunk = com.read_input_data();
            got.insert(got.end(), chunk.begin(), chunk.end());
        }
    }
    return got;
}

// A USB transport never opened: no I/O, and the open operations it does not
// implement say so.
template <typename UsbCom>
void expect_closed_usb_transport_refuses(UsbCom& com)
{
    uint8_t byte = 0;
    EXPECT_EQ(com.read(&byte, 1), HL_ERR_COM_CLOSED);
    EXPECT_EQ(com.write(&byte, 1), HL_ERR_COM_CLOSED);
    EXPECT_EQ(com.close(), HL_ERR_COM_CLOSED);
    EXPECT_EQ(com.start_listening_thread(), HL_ERR_COM_CLOSED);
    EXPECT_EQ(com.open_by_name("x"), HL_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(com.open_by_sn("x"), HL_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(com.open_by_location(1), HL_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(com.open_by_tcpip("127.0.0.1", 1), HL_ERR_NOT_IMPLEMENTED);
    EXPECT_FALSE(com.is_open());
}

#endif
