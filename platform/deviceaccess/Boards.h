// The boards the device-access layer sees and the boards it has open.
//
// Listing order: PCI/PCIe boards (the driver's device nodes), USB boards (the
// card library's FTDI ports), then the boards of the board file in file
// order. Indexes count per device type: simulated boards (type 1) follow the
// PCI/PCIe boards, TCP boards (type 2) follow the USB boards.
//
// Handles: a PCI/PCIe board's is its device node's file descriptor; a
// simulated board's lies in a range no descriptor reaches (kSimHandleBase
// up); a card-road board's (USB, TCP) is a small number from 1 up. All are
// looked up in a table; no pointer travels in a handle.
#ifndef PLATFORM_DEVICEACCESS_BOARDS_H
#define PLATFORM_DEVICEACCESS_BOARDS_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "BoardFile.h"
#include "BusKernTypes.h"
#include "SimBoards.h"

#ifdef __cplusplus
class CHostlink;
#endif

namespace hwx {

struct LinkProbe;

constexpr int32_t kSimHandleBase = 0x51000000;

struct ListedBoard {
    enum Kind { Pci, Sim, Usb, Tcp } kind = Pci;
    FIP_DEVICECONF conf{};
    std::string key;          // identity of the board among all listed ones
    std::string node;         // Pci: device node
    uint32_t port_index = 0;  // Usb: card library port index
    BoardLine line;           // Sim, Tcp: the board-file line
};

// Every board present now, with its in-use flag and handle when open, and
// described: the TCP boards are asked all at once, and none is waited for
// beyond its bound (CardBoards.h).
std::vector<ListedBoard> listBoards();
// The same boards, in the same order, with their in-use flags and handles,
// without asking any board: what counting and opening need.
std::vector<ListedBoard> enumerateBoards();
// Describes one board of enumerateBoards() as the listing does.
void describeBoard(ListedBoard& board);

// An open board.
struct OpenBoard {
    ListedBoard::Kind kind = ListedBoard::Pci;
    int32_t type = 0;
    int32_t handle = -1;
    std::string key;
    int fd = -1;                        // Pci
    std::shared_ptr<SimBoard> sim;      // Sim
    CHostlink* card = nullptr;          // Usb, Tcp
    // Board registers kept by the layer; any thread may reach them.
    std::atomic<uint8_t> access_mode{0};
    std::atomic<uint8_t> led{0};
    std::atomic<bool> resume{false};    // card-road interrupt wait: release asked for
    std::shared_ptr<LinkProbe> probe;   // Usb, Tcp: the listing's request on the link (CardBoards.cpp)
};

// Opens the listed board of that type and index; -1 when there is none, it is
// open already, or it cannot be reached. Only that board is asked.
int32_t openBoard(int32_t type, uint16_t index);
// Closes an open board; false when the handle names none.
bool closeBoard(int32_t type, int32_t handle);
// The open board behind a handle, null when none.
std::shared_ptr<OpenBoard> findBoard(int32_t type, int32_t handle);
// The open board with that identity, null when none.
std::shared_ptr<OpenBoard> findOpenByKey(const std::string& key);
// Gives back what an open board holds (descriptor, card client).
void releaseBoard(OpenBoard& board);

// Product number that simulated boards report ("QD" and 1).
constexpr uint32_t kSimProductNumber = 0x51440001u;
// A simulated board presents itself as a PCIe card: the PCI sub-system
// identifier that the record's last two bytes carry, in host byte order.
constexpr uint16_t kSimSubSystemId = 0x5301u;

} // namespace hwx

#endif
