// A stand-in for the kernel driver and for the card behind both roads of the
// controller commands. It records every ioctl (handle, request number, request
// bytes, reply size) and every exec-by-id request (handle, destination,
// identifier, bytes, CRC flag), keeps the controller pages written to it, and
// answers: page writes and reads from its memory, everything else with a zero
// status and a full reply unless the test says otherwise.
#ifndef TESTS_BUSKERN_FAKEBOARD_H
#define TESTS_BUSKERN_FAKEBOARD_H

#include <stdint.h>

#include <array>
#include <functional>
#include <map>
#include <vector>

#include "FipCodeRoads.h"

namespace fake {

struct IoctlCall {
    int32_t handle;
    unsigned long request;
    std::vector<uint8_t> in;
    uint32_t out_size;
};

struct ExecCall {
    int32_t handle;
    uint8_t destination;
    uint8_t id;
    std::vector<uint8_t> data;
    uint8_t crc;
};

using Page = std::array<uint8_t, 128>;

struct PageWrite {
    uint16_t page;
    Page bytes;
};

class FakeBoard {
public:
    FakeBoard();   // installs itself on both roads
    ~FakeBoard();  // puts the production roads back
    FakeBoard(const FakeBoard&) = delete;
    FakeBoard& operator=(const FakeBoard&) = delete;

    std::vector<IoctlCall> ioctls;
    std::vector<ExecCall> execs;
    std::vector<PageWrite> writes;       // every page write, in order, both roads
    std::map<uint16_t, Page> memory;     // controller memory as written

    // Answers of the commands that are not page writes or reads. The PCI
    // answer fills the reply area and sets the delivered size (defaults: area
    // left zero, full size); its result is the ioctl's. The USB answer fills
    // the card reply and its length (defaults: zero bytes, length 2).
    std::function<int(const IoctlCall&, uint8_t* area, uint32_t* done)> pci;
    std::function<QDX_ERROR_CODE(const ExecCall&, uint8_t* reply, uint16_t* length)> usb;

    // A fixed answer: the reply area's bytes (PCI, delivered in full unless
    // `short_by`) or the card's reply bytes (USB).
    void answerPci(std::vector<uint8_t> area, uint32_t short_by = 0);
    void answerUsb(std::vector<uint8_t> reply);

    // Page writes and reads go to the memory; false: they are answered like
    // any other command.
    bool memory_pages = true;

    // The write of this page is refused by the controller (status 0x81).
    int fail_page = -1;

    // The word at a controller word address as written (most significant
    // byte first: the controller's view); 0 where nothing was written.
    uint16_t word(uint32_t address) const;

    static FakeBoard* current;
};

} // namespace fake

#endif
