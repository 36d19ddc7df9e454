// with_free_port VARIABLE PROGRAM [ARGS...]: runs PROGRAM with VARIABLE set
// to a loopback port that no other test of the run gets while PROGRAM runs.
//
// The port comes from testsupport::freePort(), whose block is held by the
// process that asked for as long as it lives: this process asks, starts
// PROGRAM as its child and lives exactly as long as PROGRAM does. It is for
// scripts, which cannot hold a block themselves. TERM, INT and HUP sent here
// are passed on to PROGRAM; the exit status is PROGRAM's, or 128 + the
// number of the signal that ended it, as a shell gives it.
#include "FreePort.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_child = 0;

void passOn(int signal)
{
    if (g_child > 0)
        kill(g_child, signal);
}

const int kPassedOn[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: with_free_port VARIABLE PROGRAM [ARGS...]\n");
        return 2;
    }
    const uint16_t port = testsupport::freePort();
    if (port == 0) {
        std::fprintf(stderr, "with_free_port: no free port is left\n");
        return 1;
    }
    setenv(argv[1], std::to_string(port).c_str(), 1);

    // The signals wait until the child's number is known.
    sigset_t passed, before;
    sigemptyset(&passed);
    for (int signal : kPassedOn)
        sigaddset(&passed, signal);
    sigprocmask(SIG_BLOCK, &passed, &before);
    struct sigaction action {};
    action.sa_handler = passOn;
    sigemptyset(&action.sa_mask);
    for (int signal : kPassedOn)
        sigaction(signal, &action, nullptr);

    const pid_t child = fork();
    if (child < 0) {
        std::perror("with_free_port: fork");
        return 1;
    }
    if (child == 0) {
        // The block's socket is close-on-exec: PROGRAM holds no claim.
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        for (int signal : kPassedOn)
            sigaction(signal, &plain, nullptr);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "with_free_port: cannot run %s\n", argv[2]);
        _exit(127);
    }
    g_child = child;
    sigprocmask(SIG_SETMASK, &before, nullptr);

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("with_free_port: waitpid");
            return 1;
        }
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
