// Waits for a condition with a generous bound instead of sleeping a guess.
#ifndef TESTS_HOSTLINK_WAITFOR_H
#define TESTS_HOSTLINK_WAITFOR_H

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

template <typename Condition>
bool wait_for(Condition condition, std::chrono::milliseconds bound = std::chrono::milliseconds(5000))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A call run on a thread of its own, for calls that must not block: the test
// waits (bounded) for it to finish, and takes its result, which joins it.
class BackgroundCall {
public:
    explicit BackgroundCall(std::function<uint32_t()> call)
        : m_thread([this, call] {
            m_result = call();
            m_done = true;
        })
    {
    }
    ~BackgroundCall()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool finishes() { return wait_for([this] { return m_done.load(); }); }
    uint32_t result()
    {
        m_thread.join();
        return m_result;
    }

private:
    std::atomic<bool> m_done{false};
    uint32_t m_result = 0xFFFFFFFFu;
    std::thread m_thread;
};

#endif
