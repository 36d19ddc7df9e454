// A build without the card library: no USB or TCP board can be reached.
#include "CardBoards.h"

namespace hwx {

std::vector<ListedBoard> listUsbBoards()
{
    return {};
}

ListedBoard tcpBoard(const BoardLine& line, uint8_t index)
{
    ListedBoard b;
    b.kind = ListedBoard::Tcp;
    b.line = line;
    b.conf.device_type = USB_TYPE;
    b.conf.device_index = index;
    b.conf.device_handle = -1;
    return b;
}

void describeTcpBoard(ListedBoard&) {}

std::shared_ptr<LinkProbe> newLinkProbe()
{
    return nullptr;
}

void endLinkProbe(OpenBoard&) {}

CHostlink* connectCard(const ListedBoard&)
{
    return nullptr;
}

void disconnectCard(CHostlink*) {}

uint32_t waitCardEvent(CHostlink*, uint8_t*, uint8_t*, const std::atomic<bool>*)
{
    return 0x30008000u;
}

uint32_t cardExec(CHostlink*, uint8_t, const uint8_t*, uint16_t, uint8_t*, uint16_t*)
{
    return 0x30008000u;
}

} // namespace hwx
