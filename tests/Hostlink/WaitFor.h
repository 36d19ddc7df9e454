// Waits for a condition with a generous bound instead of sleeping a guess.
#ifndef TESTS_HOSTLINK_WAITFOR_H
#define TESTS_HOSTLINK_WAITFOR_H

#include <chrono>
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

#endif
