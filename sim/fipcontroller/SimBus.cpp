// The simulated bus: stations, bus time and the thread that runs it.
#include "SimBus.h"

#include <chrono>

#include "SimController.h"

namespace simfip {

// Keeps the stations and the simulated bus time, and drives the bus by calling step() repeatedly:
// either on the caller's thread (run) or on a thread of its own (start, loop, stop). Bus time sits
// under its own mutex. The running flag and pacing sit under m_run_mutex, whose condition variable
// also wakes an idle loop when an arbiter starts. A station's number is its index in m_stations.
Bus::Bus(uint8_t speed) : m_speed(speed) {}

Bus::~Bus()
{
    // The thread is stopped first. Each controller still attached is then told the bus is gone, so
    // its destructor does not call detach on this bus.
    stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Controller* c : m_stations)
        if (c != nullptr)
            c->attach(nullptr, -1);
}

int Bus::attach(Controller* controller)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stations.push_back(controller);
    // Detached slots stay null and are never reused, so a third station gets 2 even after station
    // 0 left.
    const int station = static_cast<int>(m_stations.size()) - 1;
    controller->attach(this, station);
    return station;
}

void Bus::detach(int station)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (station >= 0 && station < static_cast<int>(m_stations.size()))
        m_stations[station] = nullptr;
}

uint32_t Bus::arbiterStarted(int)
{
    // The first start gets order 1. The notify wakes the loop's idle wait without m_run_mutex.
    const uint32_t order = ++m_starts;
    m_run_cond.notify_all();
    return order;
}

double Bus::now() const
{
    std::lock_guard<std::mutex> lock(m_now_mutex);
    return m_now;
}

void Bus::setNow(double seconds)
{
    std::lock_guard<std::mutex> lock(m_now_mutex);
    m_now = seconds;
}

void Bus::run(double seconds)
{
    // From 2.0, run(0.5) ends at 2.5, even if the bus goes idle first.
    const double end = now() + seconds;
    while (now() < end)
        if (!step())
            setNow(end);  // nothing happens on an idle bus: its time just passes
}

void Bus::start(double wall_per_bus_second)
{
    // A joinable std::thread must not be assigned over, so any earlier thread is joined first.
    stop();
    {
        std::lock_guard<std::mutex> lock(m_run_mutex);
        m_running = true;
        m_pacing = wall_per_bus_second;
    }
    m_thread = std::thread([this] { loop(); });
}

void Bus::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_run_mutex);
        m_running = false;
    }
    m_run_cond.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void Bus::loop()
{
    using clock = std::chrono::steady_clock;
    clock::time_point wall_start = clock::now();
    double bus_start = now();
    std::unique_lock<std::mutex> lock(m_run_mutex);
    while (m_running) {
        // The lock is released during step() so stop() can clear m_running meanwhile.
        lock.unlock();
        const bool busy = step();
        lock.lock();
        if (!busy) {
            // An idle bus waits for an arbiter to start, a little at a time;
            // its time stands still meanwhile, so the pacing starts again.
            m_run_cond.wait_for(lock, std::chrono::milliseconds(5));
            wall_start = clock::now();
            bus_start = now();
            continue;
        }
        if (m_pacing > 0) {
            // Wall time should match bus time elapsed times pacing: 0.01 bus seconds at pacing 100
            // is due one wall second after wall_start.
            const auto due = wall_start + std::chrono::duration_cast<clock::duration>(
                                              std::chrono::duration<double>((now() - bus_start) * m_pacing));
            m_run_cond.wait_until(lock, due, [this] { return !m_running; });
        }
    }
}

} // namespace simfip
