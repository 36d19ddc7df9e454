// What only the TCP link shows: the record headers on the wire and a peer
// that breaks the link or its framing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "FreePort.h"
#include "CardLink.h"

namespace {

typedef std::vector<uint8_t> Bytes;
using std::chrono::milliseconds;

class TcpLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(card.start(0));
        ASSERT_EQ(client.connect("127.0.0.1", card.port()), 0u);
        ASSERT_TRUE(card.wait_for_connections(1, milliseconds(5000)));
    }

    // The link ends by itself: wait (bounded) until the client sees it.
    bool wait_closed()
    {
        for (int i = 0; i < 500 && client.is_open(); ++i)
            client.get_com()->wait_for_rx_bytes();
        return !client.is_open();
    }

    simcard::SimCard card;
    CHostlink client{4};
};

} // namespace

TEST_F(TcpLink, TenByteWriteStartsWithSevenSpacesAndA)
{
    const Bytes data = {1, 2, 3};
    testing::internal::CaptureStdout();
    ASSERT_EQ(client.rq_write_by_id(1, 5, 3, data.data(), false), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "header: 20 20 20 20 20 20 20 30 \n");
    const auto log = card.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].header, Bytes({' ', ' ', ' ', ' ', ' ', ' ', ' ', 'a'}));
    EXPECT_EQ(log[0].bytes.size(), 10u);
}

TEST_F(TcpLink, ClosingMidFrameEndsTheLinkWithClearCodes)
{
    simcard::Fault f;
    f.kind = simcard::Fault::CloseMidFrame;
    card.inject(f);
    client.set_timeout_for_reply(200);
    EXPECT_EQ(client.rq_read_sn(1, false), 0x30100004u);
    ASSERT_TRUE(wait_closed());
    EXPECT_EQ(client.rq_read_sn(1, false), 0x30104003u); // the transport says why
    EXPECT_EQ(client.disconnect(), 0u);
    ASSERT_EQ(client.connect("127.0.0.1", card.port()), 0u);
    ASSERT_TRUE(card.wait_for_connections(2, milliseconds(5000)));
    EXPECT_EQ(client.rq_read_sn(1, false), 0u);
}

TEST_F(TcpLink, HeaderThatIsNotHexadecimalEndsTheLink)
{
    card.send_raw({'n', 'o', 't', ' ', 'h', 'e', 'x', '!'});
    ASSERT_TRUE(wait_closed());
    EXPECT_EQ(client.rq_exec_by_id(1, 1, 0, nullptr, nullptr, nullptr, 0, false), 0x30104002u);
}

// A record header announcing more than any record of the link (here
// ffffffff) ends the link at once: read on, it would take every later
// acknowledgement for card data and each write would time out while the
// link still looked open.
TEST_F(TcpLink, HugeRecordLengthEndsTheLinkAndTheNextConnectWorks)
{
    card.send_raw({'f', 'f', 'f', 'f', 'f', 'f', 'f', 'f'});
    ASSERT_TRUE(wait_closed());
    EXPECT_EQ(client.rq_read_sn(1, false), 0x30104002u);
    EXPECT_EQ(client.disconnect(), 0u);
    ASSERT_EQ(client.connect("127.0.0.1", card.port()), 0u);
    ASSERT_TRUE(card.wait_for_connections(2, milliseconds(5000)));
    testing::internal::CaptureStdout();
    EXPECT_EQ(client.rq_read_sn(1, false), 0u);
    testing::internal::GetCapturedStdout();
}

// A program started by the link's owner does not inherit the board's
// connection: it would keep the board's host place taken after the owner
// left, and the next program to connect would wait for a board that serves
// nobody.
TEST_F(TcpLink, TheConnectionIsNotHandedToStartedPrograms)
{
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(client.get_com()->get_com_handle()));
    ASSERT_GE(fd, 0);
    const int flags = ::fcntl(fd, F_GETFD);
    ASSERT_GE(flags, 0);
    EXPECT_NE(flags & FD_CLOEXEC, 0);
}

TEST_F(TcpLink, ConnectionRefusedAndBadAddress)
{
    CHostlink other(4);
    EXPECT_EQ(other.connect("127.0.0.1.5", card.port()), 0x30104001u);
    EXPECT_EQ(other.connect(0), 0x30100011u); // a TCP client has no port numbers
    EXPECT_FALSE(other.is_open());
}

TEST(SimCardProgram, ServesOnTheGivenPortUntilTerminated)
{
    // A port of the test's own, on which the program is to listen.
    const int port = testsupport::freePort();
    ASSERT_NE(port, 0);
    const std::string path = std::string(getenv("QUENDRIX_BIN_DIR")) + "/simcard";
    const std::string port_text = std::to_string(port);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(port_text.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    FILE* program = fdopen(out[0], "r");
    char line[128] = {};
    ASSERT_NE(fgets(line, sizeof line, program), nullptr);
    EXPECT_EQ(std::string(line), "simcard: listening on 127.0.0.1:" + port_text + "\n");

    CHostlink client(4);
    ASSERT_EQ(client.connect("127.0.0.1", port), 0u);
    EXPECT_EQ(client.rq_read_sn(1, false), 0u);
    client.disconnect();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    fclose(program);
}
