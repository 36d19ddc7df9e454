// Listing, opening and closing boards (see Boards.h).
#include "Boards.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <system_error>

#include "CardBoards.h"

namespace hwx {

namespace {

// The device directory scanned for the kernel driver's nodes; each node found there becomes one
// PCI/PCIe board.
const char kDeviceDir[] = "/dev";
const char kDriverNodePrefix[] = "qdxfip";  // the kernel driver's nodes: /dev/qdxfip0, ...

// One mutex guards both maps and both handle counters. Slot 0 of boards is never filled, because
// boardsOf only picks slot 1 or 2. Handles come from increasing counters and are never reused
// within a process.
struct OpenTable {
    std::mutex mutex;
    std::map<int32_t, std::shared_ptr<OpenBoard>> boards[3];  // by type (1, 2), then handle
    int32_t next_sim = kSimHandleBase;
    int32_t next_card = 1;
};

OpenTable& table()
{
    // The table is allocated once and never deleted, so calls made during static destruction still
    // find it.
    static OpenTable* t = new OpenTable;
    return *t;
}

std::map<int32_t, std::shared_ptr<OpenBoard>>& boardsOf(OpenTable& t, int32_t type)
{
    // Every type but USB_TYPE, type 0 included, lands in slot 1. PCI and simulated boards
    // therefore share a map. Their handles cannot collide, because simulated handles start at
    // kSimHandleBase.
    return t.boards[type == USB_TYPE ? 2 : 1];
}

std::vector<std::string> driverNodes()
{
    std::vector<std::string> nodes;
    DIR* dir = opendir(kDeviceDir);
    if (dir == nullptr)
        return nodes;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The prefix length excludes the terminating nul, so "qdxfip0" matches while "." and
        // "null" do not.
        if (name.compare(0, sizeof kDriverNodePrefix - 1, kDriverNodePrefix) == 0)
            nodes.push_back(std::string(kDeviceDir) + "/" + name);
    }
    closedir(dir);
    // The sort is by string, so "/dev/qdxfip10" comes before "/dev/qdxfip2". PCI indexes follow
    // this order, not the numeric one.
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

ListedBoard simListing(const BoardLine& line, uint8_t index)
{
    ListedBoard b;
    b.kind = ListedBoard::Sim;
    // The key built here is what markOpen, openBoard and findOpenByKey match an open board by.
    b.key = "sim:" + line.serial;
    b.line = line;
    b.conf.device_type = PCI_PCIE_TYPE;
    b.conf.device_index = index;
    b.conf.device_handle = -1;
    b.conf.product_number = kSimProductNumber;
    b.conf.device_version[0] = 1;
    // Station speed codes: a 5 Mbit/s board reports 3, so it binds to a 5 Mbit/s design.
    b.conf.fip_speed = line.speed;
    b.conf.fip_impedance = IMPEDANCE_150;
    std::memcpy(b.conf.reserved, &kSimSubSystemId, sizeof b.conf.reserved);
    return b;
}

// Marks the listed boards that are open, with their handles.
void markOpen(std::vector<ListedBoard>& list)
{
    OpenTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Each listed board is compared by key only with the open boards of its own device type. When
    // a key matches, the map key becomes the listed handle.
    for (ListedBoard& b : list)
        for (const auto& entry : boardsOf(t, b.conf.device_type))
            if (entry.second->key == b.key) {
                b.conf.device_is_used = 1;
                b.conf.device_handle = entry.first;
            }
}

std::shared_ptr<OpenBoard> openListed(const ListedBoard& b)
{
    auto open = std::make_shared<OpenBoard>();
    open->kind = b.kind;
    open->type = b.conf.device_type;
    open->key = b.key;
    // The OpenBoard is only returned when its road was reached; otherwise it is dropped and null
    // is returned.
    switch (b.kind) {
    case ListedBoard::Pci:
        open->fd = ::open(b.node.c_str(), O_RDWR | O_CLOEXEC);
        return open->fd >= 0 ? open : nullptr;
    case ListedBoard::Sim:
        open->sim = simBoard(b.line);
        return open->sim ? open : nullptr;
    case ListedBoard::Usb:
    case ListedBoard::Tcp:
        open->card = connectCard(b);
        open->probe = newLinkProbe();
        return open->card != nullptr ? open : nullptr;
    }
    return nullptr;
}

// Describes the TCP boards at once, each on a thread of its own, so that
// the listing waits for the slowest board's bound, not for their sum.
void describeTcpBoards(std::vector<ListedBoard>& list)
{
    std::vector<std::future<void>> asked;
    for (ListedBoard& b : list) {
        if (b.kind != ListedBoard::Tcp)
            continue;
        try {
            // The lambda holds a reference into list. This works because every future is waited on
            // below before list can change or be returned.
            asked.push_back(std::async(std::launch::async, [&b] { describeTcpBoard(b); }));
        } catch (const std::system_error&) {
            // std::async throws std::system_error when it cannot start a thread.
            describeTcpBoard(b);  // no thread to be had: asked in turn
        }
    }
    for (std::future<void>& f : asked)
        f.get();
}

} // namespace

std::vector<ListedBoard> listBoards()
{
    std::vector<ListedBoard> list = enumerateBoards();
    describeTcpBoards(list);
    return list;
}

void describeBoard(ListedBoard& board)
{
    if (board.kind == ListedBoard::Tcp)
        describeTcpBoard(board);
}

std::vector<ListedBoard> enumerateBoards()
{
    std::vector<ListedBoard> list;
    // pci counts PCI nodes and then simulated boards, and card starts after the USB boards.
    // Example: 2 nodes, 1 USB port and a file of sim, tcp, sim give PCI 0 and 1, sims 2 and 3, USB
    // 0, TCP 1.
    uint8_t pci = 0;
    for (const std::string& node : driverNodes()) {
        ListedBoard b;
        b.kind = ListedBoard::Pci;
        b.key = "pci:" + node;
        b.node = node;
        b.conf.device_type = PCI_PCIE_TYPE;
        b.conf.device_index = pci++;
        b.conf.device_handle = -1;
        list.push_back(b);
    }
    std::vector<ListedBoard> usb = listUsbBoards();
    const BoardFile file = readBoardFile();
    uint8_t card = static_cast<uint8_t>(usb.size());
    list.insert(list.end(), usb.begin(), usb.end());
    for (const BoardLine& line : file.boards) {
        if (line.kind == BoardLine::Sim) {
            // simBoard is called here and again in openListed, so each simulated board is built
            // once to be listed and once more to be opened.
            if (simBoard(line))  // a board that cannot join its bus is not listed
                list.push_back(simListing(line, pci++));
        } else {
            list.push_back(tcpBoard(line, card++));
        }
    }
    markOpen(list);
    return list;
}

int32_t openBoard(int32_t type, uint16_t index)
{
    std::vector<ListedBoard> list = enumerateBoards();
    const auto listed = std::find_if(list.begin(), list.end(), [&](const ListedBoard& b) {
        return b.conf.device_type == type && b.conf.device_index == index;
    });
    // This is the first in-use check, against the table at listing time. The same check is
    // repeated under the lock below.
    if (listed == list.end() || listed->conf.device_is_used)
        return -1;
    // A TCP board that the listing would show in use (held by another
    // program, absent, not answering) is not opened.
    describeBoard(*listed);
    if (listed->conf.device_is_used)
        return -1;
    // The board is opened outside the table lock, so a slow connection does not block other
    // threads' lookups.
    std::shared_ptr<OpenBoard> open = openListed(*listed);
    if (!open)
        return -1;
    OpenTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto& boards = boardsOf(t, type);
    // Another thread may have opened the same board meanwhile.
    for (const auto& entry : boards)
        if (entry.second->key == open->key) {
            // The duplicate is released while the table lock is held. The board already in the
            // table keeps its handle.
            releaseBoard(*open);
            return -1;
        }
    switch (open->kind) {
    case ListedBoard::Pci:
        // A PCI handle is the descriptor itself, which lets _HWX_IOCTL pass it straight to ioctl.
        open->handle = open->fd;
        break;
    case ListedBoard::Sim:
        open->handle = t.next_sim++;
        break;
    default:
        open->handle = t.next_card++;
        break;
    }
    boards[open->handle] = open;
    return open->handle;
}

bool closeBoard(int32_t type, int32_t handle)
{
    std::shared_ptr<OpenBoard> open;
    {
        OpenTable& t = table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto& boards = boardsOf(t, type);
        auto it = boards.find(handle);
        if (it == boards.end())
            return false;
        open = it->second;
        // The entry leaves the table under the lock, and the board is released after the lock is
        // dropped. Any thread still holding the shared_ptr from findBoard keeps the object alive,
        // but its descriptor or card is gone.
        boards.erase(it);
    }
    releaseBoard(*open);
    return true;
}

std::shared_ptr<OpenBoard> findBoard(int32_t type, int32_t handle)
{
    // Type 0 is accepted and looks in the PCI/simulated map.
    if (type != PCI_PCIE_TYPE && type != USB_TYPE && type != 0)
        return nullptr;
    OpenTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto& boards = boardsOf(t, type);
    auto it = boards.find(handle);
    return it == boards.end() ? nullptr : it->second;
}

std::shared_ptr<OpenBoard> findOpenByKey(const std::string& key)
{
    OpenTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (const auto& boards : t.boards)
        for (const auto& entry : boards)
            if (entry.second->key == key)
                return entry.second;
    return nullptr;
}

void releaseBoard(OpenBoard& board)
{
    // The probe's thread is joined before the card is disconnected below, so no listing request is
    // left running on a deleted client.
    endLinkProbe(board);  // it uses the card client
    if (board.fd >= 0)
        ::close(board.fd);
    board.fd = -1;
    if (board.card != nullptr)
        disconnectCard(board.card);
    board.card = nullptr;
    if (board.sim)
        board.sim->controller->irq().resume();
}

} // namespace hwx
