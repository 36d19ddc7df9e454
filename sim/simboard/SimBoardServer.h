// Simulated FIP boards served over TCP: each board is a simulated FullFIP
// controller on a shared simulated bus, behind a simulated card that speaks
// the card protocol on a port of its own. The card's exec-by-id requests
// carry the controller commands and the board's own services; the
// controller's interrupts leave as card events.
#ifndef SIM_SIMBOARD_SIMBOARDSERVER_H
#define SIM_SIMBOARD_SIMBOARDSERVER_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SimBus.h"
#include "SimCard.h"
#include "SimController.h"

namespace simboard {

class Board {
public:
    Board(simfip::Bus& bus, uint8_t speed);
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Serves the board on 127.0.0.1:port (0: a free one); false when the port cannot be bound.
    bool start(uint16_t port);
    uint16_t port() const { return m_card.port(); }
    simfip::Controller& controller() { return m_controller; }

private:
    simcard::ExecResult exec(uint8_t id, const simcard::Bytes& input);
    simcard::ExecResult service(uint8_t id, const simcard::Bytes& input);
    void forwardInterrupts();

    uint8_t m_speed;
    simfip::Controller m_controller;
    simcard::SimCard m_card;
    uint8_t m_led = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_irq_thread;
};

} // namespace simboard

#endif
