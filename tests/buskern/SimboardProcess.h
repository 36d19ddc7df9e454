// Test support: polling with a bound instead of sleeping, and simboard in a
// child process serving TCP boards on one simulated bus.
#ifndef TESTS_BUSKERN_SIMBOARDPROCESS_H
#define TESTS_BUSKERN_SIMBOARDPROCESS_H

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

constexpr auto kBound = std::chrono::seconds(20);

// Polls `done` until it holds or the bound passes (no fixed sleeps).
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = kBound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::yield();
    }
    return done();
}

// simboard in a child process with `boards` (1 to 3) TCP boards on free ports,
// stopped when the object goes, however the test ends.
class SimboardProcess {
public:
    // `fixedPorts`, when given, names each board's port (a board served
    // again where it was); otherwise simboard takes free ports.
    // `pace` is the wall seconds per bus second.
    bool start(int boards = 2, int speed = 1, const std::vector<uint16_t>& fixedPorts = {}, const char* pace = "0.05")
    {
        if (boards < 1 || boards > kMaxBoards)
            return false;
        const char* bin = getenv("QUENDRIX_BIN_DIR");
        if (bin == nullptr)
            return false;
        const std::string program = std::string(bin) + "/simboard";
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)  // the child's copy becomes its standard output below
            return false;
        const std::string speed_text = std::to_string(speed);
        // Port 0 for each board: simboard takes free ports. Built before the
        // fork, so the child only calls what is safe there.
        std::vector<std::string> port_texts;
        for (int i = 0; i < boards; ++i)
            port_texts.push_back(i < int(fixedPorts.size()) ? std::to_string(fixedPorts[size_t(i)]) : "0");
        std::vector<const char*> argv = {"simboard", "--speed", speed_text.c_str(), "--pace", pace};
        for (const std::string& port : port_texts)
            argv.push_back(port.c_str());
        argv.push_back(nullptr);
        child_ = fork();
        if (child_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execv(program.c_str(), const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        close(out[1]);
        lines_ = fdopen(out[0], "r");
        int found = 0;
        char line[128];
        // The program prints its ports, then "ready"; at its end the read ends too.
        while (found < boards && fgets(line, sizeof line, lines_) != nullptr) {
            unsigned board = 0, port = 0;
            if (sscanf(line, "board %u port %u", &board, &port) == 2 && board < kMaxBoards) {
                ports[board] = static_cast<uint16_t>(port);
                ++found;
            }
        }
        return found == boards;
    }
    // The board-file lines of the served boards.
    std::string boardLines(int boards = 2) const
    {
        std::string text;
        for (int i = 0; i < boards; ++i)
            text += "tcp address=127.0.0.1 port=" + std::to_string(ports[i]) + "\n";
        return text;
    }
    // Kills simboard at once: its boards are gone for their clients.
    void kill_now()
    {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            int status = 0;
            waitpid(child_, &status, 0);
            child_ = -1;
        }
    }
    // Stops the program where it is, and waits until it has stopped: its
    // boards take what is sent to them and answer nothing until thaw().
    void freeze()
    {
        if (child_ > 0 && kill(child_, SIGSTOP) == 0) {
            int status = 0;
            waitpid(child_, &status, WUNTRACED);
        }
    }
    void thaw()
    {
        if (child_ > 0)
            kill(child_, SIGCONT);
    }
    ~SimboardProcess() { stop(); }
    // Ends the program, frozen or not, and waits for it: its boards are gone.
    void stop()
    {
        if (child_ > 0) {
            kill(child_, SIGTERM);
            kill(child_, SIGCONT);
            // A program that does not end on its own within the bound is
            // killed: a test's clean-up never waits for ever.
            int status = 0;
            if (!eventually([&] { return waitpid(child_, &status, WNOHANG) == child_; })) {
                kill(child_, SIGKILL);
                waitpid(child_, &status, 0);
            }
            child_ = -1;
        }
        if (lines_ != nullptr) {
            fclose(lines_);
            lines_ = nullptr;
        }
    }
    // The program's process id, or -1 when none runs.
    pid_t pid() const { return child_; }
    static constexpr int kMaxBoards = 3;
    uint16_t ports[kMaxBoards] = {};

private:
    pid_t child_ = -1;
    FILE* lines_ = nullptr;
};

} // namespace testsupport

#endif
