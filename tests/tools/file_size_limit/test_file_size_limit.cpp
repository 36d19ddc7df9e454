// Programs of this build under a file-size limit (ulimit -f): a write past
// it fails with EFBIG and the program carries on or ends by itself, saying
// so where the file is its own, instead of being killed by SIGXFSZ.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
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
};

struct Child {
    pid_t pid = -1;
    int output = -1;  // the pipe's reading end, when output goes to a pipe
};

// Starts the program in `folder` with the limit set for it alone.
Child start(const Launch& l, const TempDir& dir)
{
    const std::string path = std::string(getenv("QUENDRIX_BIN_DIR")) + "/" + l.program;
    const std::string out_file = dir.file("output");
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return {};
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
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
        {{"buskern_perf", {"-i", "0"}, 16, true, "", {}}, "exit 2"},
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

bool accepts(uint16_t port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// The watcher server's log, sent to a file of no room at all: the server
// opens and serves all the same.
TEST(FileSizeLimit, TheWatcherServerServesWithItsLogCutShort)
{
    TempDir dir;
    const uint16_t port = testsupport::freePort();
    ASSERT_NE(port, 0);
    mkdir(dir.file("config").c_str(), 0700);
    mkdir(dir.file("config/Quendrix").c_str(), 0700);
    mkdir(dir.file("runtime").c_str(), 0700);
    dir.write("config/Quendrix/OrvigilServer.conf", "[server]\nbindAddress=127.0.0.1\nallowedClients=127.0.0.1\nport=" +
                                                        std::to_string(port) + "\nstartAtLaunch=true\n");
    Launch l{"OrvigilServer", {}, 0, true, "",
             {"XDG_CONFIG_HOME=" + dir.file("config"), "XDG_RUNTIME_DIR=" + dir.file("runtime"),
              "QT_QPA_PLATFORM=offscreen"}};
    const Child c = start(l, dir);
    ASSERT_GT(c.pid, 0);
    close(c.output);
    int status = 0;
    bool ended = false;
    const bool served = eventually([&] {
        ended = ended || waitpid(c.pid, &status, WNOHANG) == c.pid;
        return ended || accepts(port);
    }, kBound);
    if (!ended) {
        kill(c.pid, SIGTERM);
        waitpid(c.pid, &status, 0);
    }
    EXPECT_FALSE(ended) << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "an exit");
    EXPECT_TRUE(served);
    EXPECT_EQ(fileSize(dir.file("output")), 0);
}
#endif

} // namespace
