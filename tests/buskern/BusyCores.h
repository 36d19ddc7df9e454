// Test support: a loaded machine made on purpose. The test's main thread,
// and so every thread and process it starts afterwards, is kept to `cores`
// of its cores, and as many busy processes of the test's own session spin on
// those cores until the object goes; then the test gets its cores back.
#ifndef TESTS_BUSKERN_BUSYCORES_H
#define TESTS_BUSKERN_BUSYCORES_H

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace testsupport {

class BusyCores {
public:
    explicit BusyCores(int cores)
    {
        if (sched_getaffinity(0, sizeof m_before, &m_before) != 0)
            return;
        cpu_set_t kept;
        CPU_ZERO(&kept);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &kept);
                ++taken;
            }
        m_pinned = sched_setaffinity(0, sizeof kept, &kept) == 0;
        for (int i = 0; i < cores; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                volatile unsigned long spins = 0;
                for (;;)
                    spins = spins + 1;
            }
            if (child > 0)
                m_children.push_back(child);
        }
    }
    ~BusyCores()
    {
        for (pid_t child : m_children) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (m_pinned)
            sched_setaffinity(0, sizeof m_before, &m_before);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    cpu_set_t m_before;
    bool m_pinned = false;
    std::vector<pid_t> m_children;
};

} // namespace testsupport

#endif
