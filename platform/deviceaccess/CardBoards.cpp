// Card-road boards through the card library (see CardBoards.h).
#include "CardBoards.h"

#include <string.h>

#include "CHostlink.h"
#include "CardBoardIds.h"
#include "HLInterface.h"

namespace hwx {

namespace {
constexpr uint8_t kPortFtdi = 0;
constexpr uint32_t kPortTcp = 4;
} // namespace

std::vector<ListedBoard> listUsbBoards()
{
    std::vector<ListedBoard> boards;
    std::vector<stComInfo> ports(HL_COM_INFO_LIST_MAX);
    uint8_t count = 0;
    HLGetComInfoList(ports.data(), &count);
    for (uint8_t i = 0; i < count; ++i) {
        if (ports[i].TypeCo != kPortFtdi)
            continue;
        ListedBoard b;
        b.kind = ListedBoard::Usb;
        b.key = std::string("usb:") + ports[i].SerialNumber + ":" + std::to_string(ports[i].Index);
        b.port_index = ports[i].Index;
        b.conf.device_type = USB_TYPE;
        b.conf.device_index = static_cast<uint8_t>(boards.size());
        b.conf.device_handle = -1;
        boards.push_back(b);
    }
    return boards;
}

// The board's own description: product, version, speed code, impedance.
void describe(CHostlink* card, FIP_DEVICECONF& conf)
{
    uint8_t reply[HL_EXEC_BY_ID_REPLY_CAPACITY] = {};
    uint16_t length = 0;
    if (cardExec(card, kCardDescription, nullptr, 0, reply, &length) != 0 || length < 11 || reply[1] != 0)
        return;
    conf.product_number = static_cast<uint32_t>(reply[2] | (reply[3] << 8) | (reply[4] << 16)) |
                          (static_cast<uint32_t>(reply[5]) << 24);
    memcpy(conf.device_version, reply + 6, 3);
    conf.fip_speed = reply[9];
    conf.fip_impedance = reply[10];
}

ListedBoard tcpListing(const BoardLine& line, uint8_t index)
{
    ListedBoard b;
    b.kind = ListedBoard::Tcp;
    b.key = "tcp:" + line.address + ":" + std::to_string(line.port);
    b.line = line;
    b.conf.device_type = USB_TYPE;
    b.conf.device_index = index;
    b.conf.device_handle = -1;
    // A board open here is described through its own link; another one
    // through a short connection of its own (a board that cannot be reached
    // stays listed, undescribed).
    const std::shared_ptr<OpenBoard> open = findOpenByKey(b.key);
    if (open) {
        describe(open->card, b.conf);
    } else if (CHostlink* card = connectCard(b)) {
        describe(card, b.conf);
        disconnectCard(card);
    }
    return b;
}

CHostlink* connectCard(const ListedBoard& board)
{
    CHostlink* card = new CHostlink(board.kind == ListedBoard::Tcp ? kPortTcp : kPortFtdi);
    const QDX_ERROR_CODE rc = board.kind == ListedBoard::Tcp
                                  ? card->connect(board.line.address, board.line.port)
                                  : card->connect(static_cast<uint8_t>(board.port_index));
    if (rc != 0) {
        delete card;
        return nullptr;
    }
    return card;
}

void disconnectCard(CHostlink* card)
{
    card->disconnect();
    delete card;
}

uint32_t waitCardEvent(CHostlink* card, uint8_t* event, uint8_t* end_of_cycle, const std::atomic<bool>* stop)
{
    *event = 0;
    *end_of_cycle = 0;
    while (!*stop) {
        if (card->wait_for_event() != 0)
            continue;  // the card's event wait is bounded; look at the stop flag again
        for (const auto& frame : card->read_event_frames()) {
            if (frame->ID == kCardEventIrq)
                *event = 1;
            else if (frame->ID == kCardEventEndOfCycle)
                *end_of_cycle = 1;
        }
        if (*event || *end_of_cycle)
            return 0;
    }
    return 0;
}

} // namespace hwx

namespace hwx {

uint32_t cardExec(CHostlink* card, uint8_t id, const uint8_t* data, uint16_t length, uint8_t* reply,
                  uint16_t* reply_length)
{
    uint8_t request[HL_EXEC_BY_ID_REPLY_CAPACITY] = {};
    if (length > sizeof request)
        length = sizeof request;
    if (length > 0)
        memcpy(request, data, length);
    return HLExecByIdRq(card, 1, id, length, request, reply_length, reply, false);
}

} // namespace hwx
