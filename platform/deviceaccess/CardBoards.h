// Boards reached through the card library: FTDI USB boards and TCP boards.
// Their controller commands travel as exec-by-id card requests through the
// connected card client that the layer keeps for each open board.
#ifndef PLATFORM_DEVICEACCESS_CARDBOARDS_H
#define PLATFORM_DEVICEACCESS_CARDBOARDS_H

#include <atomic>
#include <vector>

#include "Boards.h"

namespace hwx {

// The card library's FTDI ports, as USB boards indexed from 0.
std::vector<ListedBoard> listUsbBoards();
// A TCP board of the board file with its USB-type index, not asked yet.
ListedBoard tcpBoard(const BoardLine& line, uint8_t index);
// Asks a TCP board for its description: one open here through its own
// link, waiting no longer than the link's reply bound (its request may wait
// behind others on a frozen board's link, and goes on after the listing
// gave up); another through a short connection of the listing's own. A
// board that cannot be read is listed in use and undescribed, and named
// once on standard error.
void describeTcpBoard(ListedBoard& board);
// What an open card-road board keeps for the listing's requests, and their
// end: the board's link may go only once no request of the listing uses it.
std::shared_ptr<LinkProbe> newLinkProbe();
void endLinkProbe(OpenBoard& board);
// A connected card client for a listed USB or TCP board; null on failure.
CHostlink* connectCard(const ListedBoard& board);
void disconnectCard(CHostlink* card);
// Waits for the card's next event frame: an interrupt. 0, or the card
// client's code; returns early when `stop` is set by a resume.
uint32_t waitCardEvent(CHostlink* card, uint8_t* event, uint8_t* end_of_cycle, const std::atomic<bool>* stop);
// One exec-by-id request to the card (station 1, no CRC).
uint32_t cardExec(CHostlink* card, uint8_t id, const uint8_t* data, uint16_t length, uint8_t* reply, uint16_t* reply_length);

} // namespace hwx

#endif
