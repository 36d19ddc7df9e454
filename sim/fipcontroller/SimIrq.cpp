// Interrupt line of a simulated board (see SimIrq.h).
#include "SimIrq.h"

namespace simfip {

void Irq::raiseEvent()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_event = true;
    m_cond.notify_all();
}

void Irq::raiseEndOfCycle()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eoc = true;
    m_cond.notify_all();
}

void Irq::waitFor(uint8_t* event, uint8_t* end_of_cycle)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A resume wakes the waiter at any time. Events and ends of cycle wake it only while the line
    // is armed; flags raised meanwhile stay set.
    m_cond.wait(lock, [this] { return m_resume || (m_armed && (m_event || m_eoc)); });
    if (m_resume) {
        // A resume leaves the pending flags and the armed state untouched, so they are still
        // delivered on a later wait.
        m_resume = false;
        *event = 0;
        *end_of_cycle = 0;
        return;
    }
    *event = m_event ? 1 : 0;
    *end_of_cycle = m_eoc ? 1 : 0;
    // Taking an interrupt clears both flags and disarms the line until rearm() or clear().
    m_event = m_eoc = false;
    m_armed = false;
}

void Irq::resume()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resume = true;
    m_cond.notify_all();
}

void Irq::rearm()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = true;
    m_cond.notify_all();
}

void Irq::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_event = m_eoc = false;
    m_armed = true;
}

} // namespace simfip
