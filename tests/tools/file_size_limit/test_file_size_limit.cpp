// Programs of this build under a file-size limit (ulimit -f): a write past
// it fails with EFBIG and the program carries on or ends by itself, saying
// so where the file is its own, instead of being killed by SIGXFSZ.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "FreePort.h"
#include "SimboardProcess.h"
#include "TempDir.h"

namespace {

using testsupport::eventually;
constexpr auto kBound = std::chrono::seconds(60);

struct Launch {
    std::string program;
    std::vector<std::string> args;
    rlim_t limit;                  // bytes a file of the program may hold
    bool output_to_file = true;    // standard output and error to a file (else to a pipe)
    std::string typed;             // on standard input, which then ends
    std::vector<std::string> env;  // NAME=value
    bool ownGroup = false;         // a process group of its own, for its children to end with it
};

struct Child {
    pid_t pid = -1;
    int output = -1;  // the pipe's reading end, when output goes to a pipe
};

// Starts the program in `folder` with the limit set for it alone.
Child start(const Launch& l, const TempDir& dir)
{
    const std::string path =
        l.program[0] == '/' ? l.program : std::string(getenv("QUENDRIX_BIN_DIR")) + "/" + l.program;
    const std::string out_file = dir.file("output");
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return {};
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        if (l.ownGroup)
            setpgid(0, 0);
        const int sink = l.output_to_file ? open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : out[1];
        dup2(in[0], 0);
        dup2(sink, 1);
        dup2(sink, 2);
        close(in[1]);
        close(out[0]);
        if (chdir(dir.file("").c_str()) != 0)
            _exit(126);
        for (const std::string& e : l.env)
            putenv(const_cast<char*>(e.c_str()));
        const struct rlimit limit = {l.limit, l.limit};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<char*> argv = {const_cast<char*>(path.c_str())};
        for (const std::string& a : l.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (!l.typed.empty() && write(in[1], l.typed.data(), l.typed.size()) != static_cast<ssize_t>(l.typed.size()))
        ADD_FAILURE() << "typing failed";
    close(in[1]);
    c.output = out[0];
    return c;
}

// Everything the pipe carries until the program closes it.
std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

// "exit N", "signal N" or "still running".
std::string waitEnd(pid_t pid)
{
    int status = 0;
    const bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, kBound);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return "still running";
    }
    return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status));
}

off_t fileSize(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// Every program's own text output, sent to a file that the limit cuts
// short: it ends as it would have (usage refusals: status 2).
TEST(FileSizeLimit, OutputToAFileTheLimitCutsShort)
{
    struct Row {
        Launch launch;
        const char* end;
    };
    const Row rows[] = {
        {{"test_qdxerrors", {}, 16, true, "", {}}, "exit 0"},
        {{"buskern_perf", {"-h"}, 16, true, "", {}}, "exit 0"},
        {{"buskern_perf", {"-i", "256"}, 16, true, "", {}}, "exit 2"},
        {{"test_buskern_co_deco", {}, 16, true, "", {}}, "exit 2"},
        {{"test_hostlink_iprotocol", {}, 16, true, "", {}}, "exit 2"},
        {{"buskern_mnemo", {}, 16, true, "", {}}, "exit 2"},
        {{"buskern_opcua_nonblocking", {}, 16, true, "", {}}, "exit 2"},
        {{"buskern_file_transfer", {}, 16, true, "", {}}, "exit 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.launch.program + (row.launch.args.empty() ? "" : " " + row.launch.args[0]));
        TempDir dir;
        const Child c = start(row.launch, dir);
        ASSERT_GT(c.pid, 0);
        close(c.output);
        EXPECT_EQ(waitEnd(c.pid), row.end);
        EXPECT_EQ(fileSize(dir.file("output")), static_cast<off_t>(row.launch.limit));
    }
}

// buskern_perf's report cut short by the limit is said to be, and the run
// fails: a partial report must not read as saved.
TEST(FileSizeLimit, APerfReportCutShortIsReported)
{
    TempDir dir;
    const std::string boards = dir.write("boards", "sim serial=fsl-0 speed=1 bus=fsl\nsim serial=fsl-1 speed=1 bus=fsl\n");
    Launch l{"buskern_perf", {"-i", "1"}, 100, false, "\n",
             {"QDX_BOARDS=" + boards, "QDX_SIM_PACE=0.05"}};
    const Child c = start(l, dir);
    ASSERT_GT(c.pid, 0);
    const std::string out = readAll(c.output);
    EXPECT_EQ(waitEnd(c.pid), "exit 1") << out;
    EXPECT_NE(out.find("report could not be written to ./report_t1_idx1.txt: " + std::string(strerror(EFBIG))),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("report is saved to"), std::string::npos) << out;
    EXPECT_EQ(fileSize(dir.file("report_t1_idx1.txt")), 100);
}

#ifdef QUENDRIX_HAS_ORVIGILSERVER

// A client connected to the loopback at `port`; -1 when nothing listens there.
int connectTo(uint16_t port)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        return s;
    close(s);
    return -1;
}

// The watcher server started with no board, on a display of its own (Xvfb)
// and its log sent to a file of no room at all: it fails to open the board,
// writes that to its log (the writes fail, the server goes on) and shows it
// in a box, and it keeps listening while the box waits for the user. A
// client that connects then stays connected: it is not closed as it would
// be were the server released at once.
TEST(FileSizeLimit, TheWatcherServerServesWithItsLogCutShort)
{
    const std::string xvfbScript = std::string(QUENDRIX_TEST_DATA_DIR) + "/../scripts/xvfb-run-test.sh";
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    TempDir dir;
    const uint16_t port = testsupport::freePort();
    ASSERT_NE(port, 0);
    mkdir(dir.file("config").c_str(), 0700);
    mkdir(dir.file("config/Quendrix").c_str(), 0700);
    mkdir(dir.file("runtime").c_str(), 0700);
    dir.write("config/Quendrix/OrvigilServer.conf", "[server]\nbindAddress=127.0.0.1\nallowedClients=127.0.0.1\nport=" +
                                                        std::to_string(port) + "\nstartAtLaunch=true\n");
    // The limit and the log file are the server's alone: the X server and
    // the shells keep their own output.
    const std::string server = std::string(getenv("QUENDRIX_BIN_DIR")) + "/OrvigilServer";
    Launch l{"/bin/bash",
             {xvfbScript, "/bin/bash", "-c", "ulimit -f 0 && exec \"$0\" >\"$1\" 2>&1", server, dir.file("log")},
             RLIM_INFINITY,
             true,
             "",
             {"XDG_CONFIG_HOME=" + dir.file("config"), "XDG_RUNTIME_DIR=" + dir.file("runtime")}};
    l.ownGroup = true;
    const Child c = start(l, dir);
    ASSERT_GT(c.pid, 0);
    close(c.output);
    int status = 0;
    bool ended = false;
    int client = -1;
    eventually([&] {
        ended = ended || waitpid(c.pid, &status, WNOHANG) == c.pid;
        client = ended ? -1 : connectTo(port);
        return ended || client >= 0;
    }, kBound);
    EXPECT_GE(client, 0) << "the server never listened; its X server and shells said:\n"
                         << readWholeFile(dir.file("output"));
    // Released with its failure, the server would close the connection
    // within milliseconds; it holds it while its box is up.
    pollfd hangup = {client, POLLRDHUP, 0};
    EXPECT_EQ(client >= 0 ? poll(&hangup, 1, 2000) : -1, 0) << "the server closed the connection";
    ended = ended || waitpid(c.pid, &status, WNOHANG) == c.pid;
    if (client >= 0)
        close(client);
    if (!ended) {
        kill(-c.pid, SIGTERM);
        waitpid(c.pid, &status, 0);
    }
    EXPECT_FALSE(ended) << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                : "exit " + std::to_string(WEXITSTATUS(status)));
    EXPECT_EQ(fileSize(dir.file("log")), 0);
}
#endif

} // namespace
