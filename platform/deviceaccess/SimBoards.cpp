// The process's simulated boards and buses (see SimBoards.h).
#include "SimBoards.h"

#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <mutex>

namespace hwx {

namespace {

// Boards are keyed by serial and buses by name, and one mutex guards both maps. A board also holds
// a shared pointer to its bus, so a bus stays alive while the registry or any board still refers
// to it.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<SimBoard>> boards;  // by serial
    std::map<std::string, std::shared_ptr<simfip::Bus>> buses;
};

// Never destroyed: bus threads may still run while the process exits.
Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

// The caller must hold r.mutex. The map slot is created empty on first lookup, and the bus is
// built and started at the current simPace only then. Later calls return the existing bus whatever
// speed they pass, so simBoard checks the speed before it calls here.
std::shared_ptr<simfip::Bus> busLocked(Registry& r, const std::string& name, uint8_t speed)
{
    std::shared_ptr<simfip::Bus>& bus = r.buses[name];
    if (!bus) {
        bus = std::make_shared<simfip::Bus>(speed);
        bus->start(simPace());
    }
    return bus;
}

} // namespace

// Only a leading number counts: "0.5" gives 0.5 and "3x" gives 3. Text with no number ("abc"), a
// negative value or anything from 1e6 up falls back to 1.0.
double simPace()
{
    const char* text = getenv("QDX_SIM_PACE");
    if (text == nullptr || *text == '\0')
        return 1.0;
    char* end = nullptr;
    const double pace = strtod(text, &end);
    return (end != text && pace >= 0 && pace < 1e6) ? pace : 1.0;
}

std::shared_ptr<SimBoard> simBoard(const BoardLine& line)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The map slot is held by reference, so assigning to board below stores the new board under
    // its serial.
    std::shared_ptr<SimBoard>& board = r.boards[line.serial];
    // A serial seen again on the same bus at the same speed keeps its board, controller and LED
    // state, and only its name is refreshed. Otherwise a new board replaces the registry's entry
    // for that serial.
    if (board && board->bus_name == line.bus && board->speed == line.speed) {
        board->name = line.name;
        return board;
    }
    auto known = r.buses.find(line.bus);
    if (known != r.buses.end() && known->second->speed() != line.speed) {
        fprintf(stderr, "QDX_BOARDS line %d: bus \"%s\" runs at speed %d, not %d; board skipped\n", line.line,
                line.bus.c_str(), known->second->speed(), line.speed);
        return nullptr;
    }
    auto fresh = std::make_shared<SimBoard>();
    fresh->serial = line.serial;
    fresh->name = line.name;
    fresh->bus_name = line.bus;
    fresh->speed = line.speed;
    // The bus is obtained before the controller exists, and the controller is attached to it only
    // once it has been built.
    fresh->bus = busLocked(r, line.bus, line.speed);
    fresh->controller.reset(new simfip::Controller(line.speed));
    fresh->bus->attach(fresh->controller.get());
    board = fresh;
    return board;
}

simfip::Controller* simulatedController(const std::string& serial)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.boards.find(serial);
    // The controller pointer stays valid only while the registry still holds that board; a later
    // line with the same serial but a different bus or speed replaces it.
    return it == r.boards.end() ? nullptr : it->second->controller.get();
}

std::shared_ptr<simfip::Bus> simulatedBus(const std::string& name)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.buses.find(name);
    return it == r.buses.end() ? nullptr : it->second;
}

} // namespace hwx
