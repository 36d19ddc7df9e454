// Card-road boards through the card library (see CardBoards.h).
#include "CardBoards.h"

#include <stdio.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "CHostlink.h"
#include "CTcpIpCom.h"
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

// How long the listing waits for a TCP board it does not hold: for the
// connection, then for the link's acknowledgement of the description
// request. A board that another program holds takes the connection into its
// queue and never acknowledges; the listing must not wait for it long.
constexpr uint32_t kListingBoundMs = 2000;
// How long it then waits for the description itself. A board that
// acknowledged the request serves this host: it is not held, only slow (a
// loaded machine), and its reply is worth a longer wait.
constexpr uint16_t kListingReplyBoundMs = 10000;
// How long a request to an open TCP board waits for its reply once the board
// has taken it: the card library's own second. A program's calls, and the
// gateway serving beside them, must not wait longer for a board that stopped
// after taking a request than for one that stopped before (the link's own
// second), so a board slower than that counts as not answering.
constexpr uint16_t kTcpReplyBoundMs = 1000;
// The whole of such a request: taken, then answered.
constexpr uint32_t kTcpRequestBoundMs = CTcpIpCom::ANSWER_TIMEOUT_MS + kTcpReplyBoundMs;
// The speed code of a board that could not be read: none of the station
// speeds, so that nobody takes it for a 31.25 kbit/s board.
constexpr uint32_t kUnreadSpeed = 0xFF;

// How a description request went.
enum class Described { Yes, Unacknowledged, NoReply };

// True for the codes of a request that got no answer at all: no reply, or
// the link itself failed (the TCP transport's codes).
bool unanswered(uint32_t rc)
{
    return rc == HL_ERR_NO_REPLY_EXEC_BY_ID || (rc & 0xFFFFF000u) == 0x30104000u;
}

// The board's own description: product, version, speed code, impedance.
Described describe(CHostlink* card, FIP_DEVICECONF& conf)
{
    uint8_t reply[HL_EXEC_BY_ID_REPLY_CAPACITY] = {};
    uint16_t length = 0;
    const uint32_t rc = cardExec(card, kCardDescription, nullptr, 0, reply, &length);
    if (rc != 0 || length < 11 || reply[1] != 0) {
        if (!unanswered(rc))
            return Described::Yes;
        return rc == HL_ERR_NO_REPLY_EXEC_BY_ID ? Described::NoReply : Described::Unacknowledged;
    }
    conf.product_number = static_cast<uint32_t>(reply[2] | (reply[3] << 8) | (reply[4] << 16)) |
                          (static_cast<uint32_t>(reply[5]) << 24);
    memcpy(conf.device_version, reply + 6, 3);
    conf.fip_speed = reply[9];
    conf.fip_impedance = reply[10];
    return Described::Yes;
}

// Says once per process that a board of the file cannot be read now, and
// why: a board that never took the request is held or absent, one that took
// it and did not reply in time is slow.
void reportUnavailable(const BoardLine& line, const std::string& key, Described why)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> lock(mutex);
    if (!told.insert(key).second)
        return;
    if (why == Described::NoReply)
        fprintf(stderr,
                "QDX_BOARDS line %d: TCP board %s port %u took the listing's request but did not describe itself "
                "within %u s (busy or slow); listed as unavailable\n",
                line.line, line.address.c_str(), static_cast<unsigned>(line.port), kListingReplyBoundMs / 1000u);
    else
        fprintf(stderr,
                "QDX_BOARDS line %d: TCP board %s port %u does not answer (held by another program, or not "
                "running); listed as unavailable\n",
                line.line, line.address.c_str(), static_cast<unsigned>(line.port));
}

// Says once per process that a board open here did not describe itself
// through its own link within the link's reply bound, or that its link
// failed.
void reportUnanswered(const BoardLine& line, const std::string& key)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> lock(mutex);
    if (!told.insert(key).second)
        return;
    fprintf(stderr,
            "QDX_BOARDS line %d: TCP board %s port %u is open here and does not answer through its link within "
            "%u s (frozen or gone, or behind requests that wait for it); listed as in use, undescribed\n",
            line.line, line.address.c_str(), static_cast<unsigned>(line.port), kTcpRequestBoundMs / 1000u);
}

// A connection of the listing's own, with its short bound; null when the
// board did not take it.
CHostlink* connectForListing(const ListedBoard& board)
{
    CHostlink* card = new CHostlink(kPortTcp);
    if (card->get_com())
        card->get_com()->set_write_timeout(kListingBoundMs);
    card->set_timeout_for_reply(kListingReplyBoundMs);
    if (card->connect(board.line.address, board.line.port) != 0) {
        delete card;
        return nullptr;
    }
    return card;
}

// What a board that could not be read is listed as: in use, with no speed.
void markUnread(FIP_DEVICECONF& conf)
{
    conf.device_is_used = 1;
    conf.fip_speed = kUnreadSpeed;
}

// The fields a description fills.
void copyDescription(const FIP_DEVICECONF& from, FIP_DEVICECONF& to)
{
    to.product_number = from.product_number;
    memcpy(to.device_version, from.device_version, sizeof to.device_version);
    to.fip_speed = from.fip_speed;
    to.fip_impedance = from.fip_impedance;
}

// The listing's request on an open board's link runs on a thread of its
// own: on a frozen board it waits behind the requests already pending there
// (a station's stop), while the listing waits only a request's bound. One
// request at a time per board: a later listing waits for the one still
// running. The board's release ends the probes and joins the
// last one before its link goes.
struct LinkProbe {
    std::mutex mutex;
    std::condition_variable answered;
    std::thread thread;
    bool asking = false;
    bool released = false;
    uint64_t answers = 0;
    Described result = Described::NoReply;
    FIP_DEVICECONF conf{};

    ~LinkProbe()
    {
        // The last reference may be the probe's own thread's.
        if (thread.joinable())
            thread.detach();
    }
};

// Starts a request on the link unless one runs; under the probe's lock.
void askThroughLink(const std::shared_ptr<LinkProbe>& probe, CHostlink* card)
{
    if (probe->asking)
        return;
    if (probe->thread.joinable())
        probe->thread.join();  // it has given its answer and only returns
    probe->asking = true;
    probe->thread = std::thread([probe, card] {
        FIP_DEVICECONF conf{};
        const Described result = describe(card, conf);
        std::lock_guard<std::mutex> lock(probe->mutex);
        probe->conf = conf;
        probe->result = result;
        probe->asking = false;
        ++probe->answers;
        probe->answered.notify_all();
    });
}

// An open board, through its own link.
void describeOpen(OpenBoard& open, ListedBoard& b)
{
    const std::shared_ptr<LinkProbe> probe = open.probe;
    Described result = Described::NoReply;
    if (probe) {
        // The release sets `released` under this lock before the link goes.
        std::unique_lock<std::mutex> lock(probe->mutex);
        if (!probe->released && open.card != nullptr) {
            askThroughLink(probe, open.card);
            const uint64_t before = probe->answers;
            if (probe->answered.wait_for(lock, std::chrono::milliseconds(kTcpRequestBoundMs),
                                         [&] { return probe->answers != before; })) {
                result = probe->result;
                copyDescription(probe->conf, b.conf);
            }
        }
    }
    if (result == Described::Yes)
        return;
    b.conf.fip_speed = kUnreadSpeed;
    reportUnanswered(b.line, b.key);
}

// Another board, through a short connection of the listing's own. A board
// that cannot be reached stays listed, undescribed and in use, so that
// nobody waits for it again.
void describeByConnection(ListedBoard& b)
{
    CHostlink* card = connectForListing(b);
    const Described described = card != nullptr ? describe(card, b.conf) : Described::Unacknowledged;
    if (card != nullptr)
        disconnectCard(card);
    if (described != Described::Yes) {
        markUnread(b.conf);
        reportUnavailable(b.line, b.key, described);
    }
}

ListedBoard tcpBoard(const BoardLine& line, uint8_t index)
{
    ListedBoard b;
    b.kind = ListedBoard::Tcp;
    b.key = "tcp:" + line.address + ":" + std::to_string(line.port);
    b.line = line;
    b.conf.device_type = USB_TYPE;
    b.conf.device_index = index;
    b.conf.device_handle = -1;
    return b;
}

void describeTcpBoard(ListedBoard& b)
{
    if (const std::shared_ptr<OpenBoard> open = findOpenByKey(b.key))
        describeOpen(*open, b);
    else
        describeByConnection(b);
}

std::shared_ptr<LinkProbe> newLinkProbe()
{
    return std::make_shared<LinkProbe>();
}

void endLinkProbe(OpenBoard& board)
{
    if (!board.probe)
        return;
    std::thread last;
    {
        std::lock_guard<std::mutex> lock(board.probe->mutex);
        board.probe->released = true;
        last = std::move(board.probe->thread);
    }
    if (last.joinable())
        last.join();
}

CHostlink* connectCard(const ListedBoard& board)
{
    CHostlink* card = new CHostlink(board.kind == ListedBoard::Tcp ? kPortTcp : kPortFtdi);
    if (board.kind == ListedBoard::Tcp)
        card->set_timeout_for_reply(kTcpReplyBoundMs);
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
