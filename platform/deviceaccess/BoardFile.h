// The board file: boards that the device-access layer lists after the PCI/PCIe
// and USB boards it finds, named by the environment variable QDX_BOARDS
// (unset: none). One board a line, '#' starts a comment:
//   sim serial=TEXT speed=0..3 bus=NAME [name=TEXT]
//       a simulated board inside the calling process; simulated boards with
//       the same bus name share one simulated bus
//   tcp address=IP port=N
//       a board reached through the card library's TCP transport
#ifndef PLATFORM_DEVICEACCESS_BOARDFILE_H
#define PLATFORM_DEVICEACCESS_BOARDFILE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace hwx {

struct BoardLine {
    enum Kind { Sim, Tcp } kind = Sim;
    int line = 0;          // 1-based line number in the file
    // sim
    std::string serial;
    uint8_t speed = 0;     // station speed code 0 to 3
    std::string bus;
    std::string name;
    // tcp
    std::string address;
    uint16_t port = 0;
};

struct BoardFileError {
    int line;
    std::string reason;
};

struct BoardFile {
    std::vector<BoardLine> boards;
    std::vector<BoardFileError> errors;
};

// Parses the file's text; malformed lines are left out and reported.
BoardFile parseBoardFile(const std::string& text);

// Reads the file named by QDX_BOARDS; every malformed line, and a file that
// cannot be read, is reported on standard error. Unset: no boards.
BoardFile readBoardFile();

} // namespace hwx

#endif
