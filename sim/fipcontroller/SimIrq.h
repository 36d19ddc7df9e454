// Interrupt line of a simulated board: the controller raises events and ends
// of cycle, one waiter (the network core's interrupt thread) takes them.
// A taken interrupt is not signalled again until the waiter re-arms the line;
// what arrives meanwhile is kept and delivered after the re-arm.
#ifndef SIM_FIPCONTROLLER_SIMIRQ_H
#define SIM_FIPCONTROLLER_SIMIRQ_H

#include <stdint.h>

#include <condition_variable>
#include <mutex>

namespace simfip {

class Irq {
public:
    void raiseEvent();
    void raiseEndOfCycle();
    // Blocks until an interrupt can be signalled or resume() is called; sets
    // the flags that apply (both 0 after a resume). A cancellation point.
    void waitFor(uint8_t* event, uint8_t* end_of_cycle);
    void resume();
    void rearm();
    // Forgets pending interrupts and arms the line (controller reset).
    void clear();

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_event = false;
    bool m_eoc = false;
    bool m_armed = true;
    bool m_resume = false;
};

} // namespace simfip

#endif
