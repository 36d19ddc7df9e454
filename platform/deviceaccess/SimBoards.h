// Simulated boards inside the calling process: each a simulated FullFIP
// controller on a simulated bus shared by the boards of the same bus name.
// A board lives as long as the process, like a card in a slot: closing it
// keeps its memory, and a board file read again finds it by its serial.
#ifndef PLATFORM_DEVICEACCESS_SIMBOARDS_H
#define PLATFORM_DEVICEACCESS_SIMBOARDS_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>

#include "BoardFile.h"
#include "SimBus.h"
#include "SimController.h"

namespace hwx {

struct SimBoard {
    std::string serial;
    std::string name;
    std::string bus_name;
    uint8_t speed = 0;
    std::shared_ptr<simfip::Bus> bus;                 // declared first: it outlives the controller
    std::unique_ptr<simfip::Controller> controller;
    // The RGB LED keeps its colour while the board is closed, as on a card.
    std::atomic<uint8_t> led{0};
};

// The board of a board-file line, created on first sight; null when the
// line's speed differs from that of the bus it names (reported on standard
// error).
std::shared_ptr<SimBoard> simBoard(const BoardLine& line);

// For tests and tools: the controller of the simulated board with this
// serial (null when none was listed yet), and the bus of that name.
simfip::Controller* simulatedController(const std::string& serial);
std::shared_ptr<simfip::Bus> simulatedBus(const std::string& name);

// Wall seconds per bus second of the buses this process creates: the
// environment variable QDX_SIM_PACE (a number; unset: 1, real time;
// 0: as fast as the machine runs).
double simPace();

} // namespace hwx

#endif
