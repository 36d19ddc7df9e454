// A simulated FIP bus shared by the controllers of several stations. The
// bus time is simulated: it advances by the time each frame would take at
// the bus speed, never by the wall clock (a pacing factor ties it to real
// time for a human watching).
#ifndef SIM_FIPCONTROLLER_SIMBUS_H
#define SIM_FIPCONTROLLER_SIMBUS_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace simfip {

class Controller;
using Bytes = std::vector<uint8_t>;

class Bus {
public:
    explicit Bus(uint8_t speed);
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    uint8_t speed() const { return m_speed; }
    // Stations join and leave; a station's number stays its own.
    int attach(Controller* controller);
    void detach(int station);

    // Simulated bus time in seconds.
    double now() const;

    // Called by a controller (under its own lock) when its bus arbiter
    // starts; returns the start's order among all starts on this bus. Of
    // several started arbiters the earliest drives the bus and the others
    // stay idle behind it, ready to take over when it stops.
    uint32_t arbiterStarted(int station);

    // Runs the bus for `seconds` of bus time on the caller's thread.
    void run(double seconds);
    // Runs the bus on a thread of its own until stop(), paced so that one
    // bus second takes `wall_per_bus_second` wall seconds (0: no pacing).
    void start(double wall_per_bus_second);
    void stop();

    // One instruction of the running arbiter's program; false when no
    // arbiter runs (the bus is idle).
    bool step();

private:
    enum class Waiting { None, Suspend, Sync };

    void loop();
    bool waitStep(Controller& arbiter);
    int electArbiter();
    double frameTime(size_t bytes) const;
    double turnaround(const Controller& arbiter) const;
    double silence(const Controller& arbiter) const;
    void advance(double seconds);
    void setNow(double seconds);
    void heard(uint16_t frames);
    bool exchangeVariable(Controller& arbiter, uint16_t identifier);
    bool exchangeValue(Controller& arbiter, uint16_t identifier);
    void testPresence(Controller& arbiter, uint32_t zone);
    void deliverValue(Controller& producer, uint16_t identifier, const uint8_t* frame, size_t bytes);
    std::vector<Controller*> receivers(const Controller& sender, const Bytes& msg) const;
    void sendMessage(Controller& arbiter, Controller& sender, std::deque<Bytes>& fifo);
    void serveMessageIdentifier(Controller& arbiter, uint16_t identifier);
    void serveMessageWindow(Controller& arbiter, double window);
    void serveAperiodicWindow(Controller& arbiter, double window);
    void endOfCycle();

    const uint8_t m_speed;
    // Under its own leaf lock, not an atomic: the ARMv6 target has no 64-bit
    // atomic instructions, and the network core links this simulator.
    mutable std::mutex m_now_mutex;
    double m_now = 0.0;
    std::mutex m_mutex;  // stations list and the arbiter's state; taken before a controller's lock
    std::vector<Controller*> m_stations;
    std::atomic<uint32_t> m_starts{0};
    // The running program (under m_mutex).
    int m_arbiter = -1;
    uint32_t m_seen_starts = 0;
    uint16_t m_pc_program = 0;
    uint16_t m_pc = 0;
    double m_cycle_start = 0;
    Waiting m_waiting = Waiting::None;
    double m_wait_until = 0;
    uint16_t m_testp_next = 0;  // the TESTP table entry the presence test asks for next

    std::thread m_thread;
    std::mutex m_run_mutex;
    std::condition_variable m_run_cond;
    bool m_running = false;
    double m_pacing = 0;
};

} // namespace simfip

#endif
