// A program of this build run on a pseudo-terminal: the test types lines and
// waits (bounded) for the text the program writes.
#ifndef TESTS_TOOLS_PTYPROGRAM_H
#define TESTS_TOOLS_PTYPROGRAM_H

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PtyProgram {
public:
    // Whose session the program runs in.
    //  - TestSession: the test's own, as a program started from the test's
    //    shell. The terminal is not its controlling terminal: ^C on it is
    //    just a byte.
    //  - OwnSession: a session of its own with the terminal as its
    //    controlling terminal, so that ^C raises SIGINT. On a kernel that
    //    schedules each session as a group of its own (autogroup), beside
    //    busy processes of other sessions such a program's threads were seen
    //    runnable without running for up to a minute: only for the tests
    //    that need the terminal's signals.
    enum Session { TestSession, OwnSession };

    // Starts $QUENDRIX_BIN_DIR/<program> with the arguments. The terminal stays
    // line-edited (so ^D ends the input) but echoes nothing and leaves the
    // output as written. `input`, when given, is a file the program reads as
    // its standard input instead of the terminal.
    PtyProgram(const std::string& program, const std::vector<std::string>& arguments, const char* input = nullptr,
               Session session = TestSession);
    ~PtyProgram();

    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    void type_line(const std::string& line);
    // Types the keys as they stand, without a line end (for a program that
    // reads single keys).
    void type_keys(const std::string& keys);
    // Ends the input as a user does with ^D at the start of a line.
    void end_input();

    // Everything written so far; its size marks a point to wait from.
    std::string output();
    size_t mark();
    // Waits until `text` appears at or after `from`; its position, or npos.
    size_t wait_for_text(const std::string& text, size_t from = 0,
                         std::chrono::milliseconds bound = std::chrono::milliseconds(10000));
    // Waits for the program to end; its exit status, or -1.
    int wait_exit(std::chrono::milliseconds bound = std::chrono::milliseconds(10000));
    // Waits until the terminal has closed (every process that held it has
    // ended and all it wrote has been read); false when the bound passed.
    bool wait_closed(std::chrono::milliseconds bound = std::chrono::milliseconds(10000));

private:
    void read_loop();
    static void exec_child(const std::string& path, std::vector<char*>& argv, const char* input);

    pid_t m_pid = -1;
    int m_master = -1;
    int m_stop[2] = {-1, -1};  // the destructor's word to the reader
    bool m_reaped = false;
    int m_status = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_output;
    bool m_closed = false;
    std::thread m_reader;
};

#endif
