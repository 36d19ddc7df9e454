#include "PtyProgram.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

PtyProgram::PtyProgram(const std::string& program, const std::vector<std::string>& arguments, const char* input,
                       Session session)
{
    const char* dir = getenv("QUENDRIX_BIN_DIR");
    const std::string path = std::string(dir ? dir : ".") + "/" + program;
    std::vector<std::string> words{path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);

    termios mode{};
    mode.c_iflag = ICRNL;
    // ^C raises SIGINT (where the terminal is the program's controlling one)
    // without dropping the output the test has not read yet.
    mode.c_lflag = ICANON | ISIG | NOFLSH;
    mode.c_cflag = CS8 | CREAD;
    mode.c_cc[VEOF] = 4;
    mode.c_cc[VINTR] = 3;
    mode.c_cc[VMIN] = 1;
    cfsetspeed(&mode, B38400);
    if (session == OwnSession) {
        m_pid = forkpty(&m_master, nullptr, &mode, nullptr);
        if (m_pid == 0)
            exec_child(path, argv, input);
        if (m_master >= 0)
            fcntl(m_master, F_SETFD, FD_CLOEXEC);
    } else {
        int slave = -1;
        if (openpty(&m_master, &slave, nullptr, &mode, nullptr) == 0) {
            // Programs started later (simboard, the other station) must not hold this terminal.
            fcntl(m_master, F_SETFD, FD_CLOEXEC);
            const pid_t test = getpid();
            m_pid = fork();
            if (m_pid == 0) {
                // Without a controlling terminal no hangup ends the program
                // when the test dies (a crash, ctest's time-out): its end does.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != test)
                    _exit(127);
                dup2(slave, STDIN_FILENO);
                dup2(slave, STDOUT_FILENO);
                dup2(slave, STDERR_FILENO);
                if (slave > STDERR_FILENO)
                    close(slave);
                exec_child(path, argv, input);
            }
            close(slave);  // the program's end must close the terminal for the reader
        }
    }
    if (m_pid > 0 && pipe2(m_stop, O_CLOEXEC) == 0)
        m_reader = std::thread([this] { read_loop(); });
}

// In the child: the input file, then the program.
void PtyProgram::exec_child(const std::string& path, std::vector<char*>& argv, const char* input)
{
    const int in = input != nullptr ? open(input, O_RDONLY) : -1;
    if (in >= 0)
        dup2(in, STDIN_FILENO);
    execv(path.c_str(), argv.data());
    _exit(127);
}

PtyProgram::~PtyProgram()
{
    if (m_pid > 0 && !m_reaped) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    // The reader is told to stop and joined before the terminal is closed:
    // a descriptor closed under a blocked read neither wakes it for sure nor
    // stays unused (its number can be given to the next file opened).
    if (m_reader.joinable()) {
        const char stop = 1;
        if (write(m_stop[1], &stop, 1) != 1)
            abort();  // a joined reader that never stops would hang the test
        m_reader.join();
    }
    for (int fd : {m_stop[0], m_stop[1], m_master})
        if (fd >= 0)
            close(fd);
}

void PtyProgram::read_loop()
{
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents != 0)
            break;
        const ssize_t n = read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_output.append(buffer, static_cast<size_t>(n));
        m_changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

void PtyProgram::type_line(const std::string& line)
{
    const std::string text = line + "\n";
    // A failed write shows as output that never comes.
    if (write(m_master, text.data(), text.size()) < 0)
        return;
}

void PtyProgram::type_keys(const std::string& keys)
{
    if (write(m_master, keys.data(), keys.size()) < 0)
        return;
}

void PtyProgram::end_input()
{
    const char eof = 4;
    if (write(m_master, &eof, 1) != 1)
        return;
}

std::string PtyProgram::output()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_output;
}

size_t PtyProgram::mark()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_output.size();
}

size_t PtyProgram::wait_for_text(const std::string& text, size_t from, std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    size_t at = std::string::npos;
    m_changed.wait_for(lock, bound, [&] {
        at = m_output.size() >= from ? m_output.find(text, from) : std::string::npos;
        return at != std::string::npos || m_closed;
    });
    return at;
}

int PtyProgram::wait_exit(std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!m_reaped) {
        const pid_t r = waitpid(m_pid, &m_status, WNOHANG);
        if (r == m_pid) {
            m_reaped = true;
            break;
        }
        if (r < 0 || std::chrono::steady_clock::now() > end)
            return -1;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(5));
    }
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

bool PtyProgram::wait_closed(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, bound, [&] { return m_closed; });
}
