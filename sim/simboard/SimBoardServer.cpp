// Simulated FIP boards over TCP (see SimBoardServer.h).
#include "SimBoardServer.h"

#include <string.h>

#include "CardBoardIds.h"
#include "QdxDeviceAccess.h"

namespace simboard {

namespace {
constexpr uint16_t kSwOk = 0xA000;
constexpr uint16_t kSwUnknownId = 0x4001;
constexpr uint32_t kProductNumber = 0x51440001u;

// Every reply carries sw OK, a zero byte, then the status byte, then the data. For example,
// reply(0x80) gives {0x00, 0x80}.
simcard::ExecResult reply(uint8_t status, const uint8_t* data = nullptr, size_t size = 0)
{
    simcard::ExecResult r;
    r.sw = kSwOk;
    r.data.assign(2 + size, 0);
    r.data[1] = status;
    for (size_t i = 0; i < size; ++i)
        r.data[2 + i] = data[i];
    return r;
}
} // namespace

Board::Board(simfip::Bus& bus, uint8_t speed) : m_speed(speed), m_controller(speed)
{
    // The controller joins the bus before the card handler and the interrupt thread can use it.
    // The destructor undoes this in reverse: resume() wakes the waiting thread so join returns,
    // and the card stops only after the join because the thread sends through it.
    bus.attach(&m_controller);
    m_card.set_exec_handler([this](uint8_t id, const simcard::Bytes& input) { return exec(id, input); });
    m_irq_thread = std::thread([this] { forwardInterrupts(); });
}

Board::~Board()
{
    m_stop = true;
    m_controller.irq().resume();
    m_irq_thread.join();
    m_card.stop();
}

bool Board::start(uint16_t port)
{
    return m_card.start(port);
}

simcard::ExecResult Board::exec(uint8_t id, const simcard::Bytes& input)
{
    // Ids from kCardReset to kCardDescription are the board's own services, and all other ids go
    // to the controller. An id the controller does not know is answered with sw 0x4001 and no
    // data.
    if (id >= hwx::kCardReset && id <= hwx::kCardDescription)
        return service(id, input);
    simcard::ExecResult r;
    if (!m_controller.execById(id, input.data(), input.size(), r.data)) {
        r.sw = kSwUnknownId;
        r.data.clear();
        return r;
    }
    r.sw = kSwOk;
    return r;
}

// The board's own services beside the controller commands.
simcard::ExecResult Board::service(uint8_t id, const simcard::Bytes& input)
{
    switch (id) {
    case hwx::kCardReset:
        return reply(m_controller.reset() == 0 ? 0 : 0x80);
    case hwx::kCardGetLed:
        return reply(0, &m_led, 1);
    case hwx::kCardSetLed:
        m_led = input.empty() ? 0 : input[0];
        return reply(0);
    case hwx::kCardMonitoring: {
        // Monitoring always reports the same fixed values.
        const HWX_MONITORING m = {35.0f, 3.3f, 0};
        return reply(0, reinterpret_cast<const uint8_t*>(&m), sizeof m);
    }
    case hwx::kCardStats: {
        const simfip::Stats s = m_controller.stats();
        const HWX_STATS stats = {s.frames_ok, s.frames_error, s.no_echo};
        return reply(0, reinterpret_cast<const uint8_t*>(&stats), sizeof stats);
    }
    case hwx::kCardResetStats:
        m_controller.resetStats();
        return reply(0);
    case hwx::kCardFieldual: {
        const uint8_t status = m_controller.fieldualStatus();
        return reply(0, &status, 1);
    }
    case hwx::kCardDescription:
    default: {
        // Any service id not listed above also gets this description. It holds the product number
        // little-endian in bytes 0 to 3, then 1, 0, 0, the bus speed and 0.
        const uint8_t d[9] = {static_cast<uint8_t>(kProductNumber), static_cast<uint8_t>(kProductNumber >> 8),
                              static_cast<uint8_t>(kProductNumber >> 16), static_cast<uint8_t>(kProductNumber >> 24),
                              1, 0, 0, m_speed, 0};
        return reply(0, d, sizeof d);
    }
    }
}

// Every interrupt of the controller leaves as a card event; the card client
// queues them, so the line is re-armed at once.
void Board::forwardInterrupts()
{
    while (!m_stop) {
        uint8_t event = 0, eoc = 0;
        m_controller.irq().waitFor(&event, &eoc);
        // The destructor's resume makes waitFor return with both flags 0. This check then ends the
        // loop before it sends anything or re-arms. A resume at any other time just leads to a
        // re-arm.
        if (m_stop)
            break;
        if (event)
            m_card.send_event(hwx::kCardEventIrq, {});
        if (eoc)
            m_card.send_event(hwx::kCardEventEndOfCycle, {});
        m_controller.irq().rearm();
    }
}

} // namespace simboard
