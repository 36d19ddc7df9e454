// The device-access layer's functions: board listing, opening and closing
// (Boards.cpp), and the per-board services, each by the road of its board:
// in-process simulated boards directly, card-road boards (USB, TCP) by card
// requests, PCI/PCIe boards through their driver.
#include <errno.h>
#include <string.h>
#include <sys/ioctl.h>

#include <algorithm>

#include "Boards.h"
#include "CardBoardIds.h"
#include "CardBoards.h"
#include "QdxDeviceAccess.h"

using hwx::ListedBoard;
using hwx::OpenBoard;

namespace {

constexpr QDX_ERROR_CODE kInvalidHandle = 0x30000001u;    // "Invalid driver handle."
constexpr QDX_ERROR_CODE kNoBoard = 0x30000002u;          // "Cannot open driver."
constexpr QDX_ERROR_CODE kIoctlError = 0x3000000Cu;       // "Error in IOCTL call."
constexpr QDX_ERROR_CODE kBadReply = 0x3000000Du;         // "Invalid output parameter after IOCTL call."
constexpr QDX_ERROR_CODE kNotThisType = 0x30008000u;      // "Function not implemented for this Quendrix device type."
constexpr QDX_ERROR_CODE kNullPointer = 0x30008007u;      // "Null pointer assignment."

// Board services of the PCI/PCIe driver: request numbers beside the
// controller commands' (read-write, type 0xFF, 4-byte argument).
constexpr unsigned long driverRequest(unsigned number)
{
    return (3ul << 30) | (4ul << 16) | (0xFFul << 8) | number;
}
constexpr unsigned long kDriverReset = driverRequest(0x10);
constexpr unsigned long kDriverIrqWait = driverRequest(0x11);
constexpr unsigned long kDriverIrqResume = driverRequest(0x12);
constexpr unsigned long kDriverIrqRearm = driverRequest(0x13);

// The kernel driver's request block, as the network core fills it.
struct DriverRequest {
    void* in_data;
    void* out_data;
    uint32_t in_size;
    uint32_t out_size;
    uint32_t done_size;
} __attribute__((packed));

QDX_ERROR_CODE driverCall(int fd, unsigned long request, void* argument)
{
    return ::ioctl(fd, request, argument) == 0 ? 0 : kIoctlError;
}

// A card request whose reply is r0, status r1, then data; copies up to
// `size` data bytes.
QDX_ERROR_CODE cardService(const OpenBoard& b, uint8_t id, const uint8_t* request, uint16_t length, void* out,
                           size_t size)
{
    uint8_t reply[512] = {};
    uint16_t reply_length = 0;
    const QDX_ERROR_CODE rc = hwx::cardExec(b.card, id, request, length, reply, &reply_length);
    if (rc != 0)
        return rc;
    if (reply_length < 2 + size || reply[1] != 0)
        return kBadReply;
    if (size > 0)
        memcpy(out, reply + 2, size);
    return 0;
}

template <class Sim, class Card, class Pci>
QDX_ERROR_CODE byRoad(int32_t type, int32_t handle, Sim sim, Card card, Pci pci)
{
    const std::shared_ptr<OpenBoard> b = hwx::findBoard(type, handle);
    if (!b)
        return kInvalidHandle;
    switch (b->kind) {
    case ListedBoard::Sim:
        return sim(*b);
    case ListedBoard::Pci:
        return pci(*b);
    default:
        return card(*b);
    }
}

QDX_ERROR_CODE notOnPci(OpenBoard&)
{
    return kNotThisType;
}

} // namespace

extern "C" {

QDX_ERROR_CODE HWX_GET_DEVICES_NUMBER(uint8_t* count)
{
    if (count == nullptr)
        return kNullPointer;
    *count = static_cast<uint8_t>(std::min<size_t>(hwx::enumerateBoards().size(), 255));
    return 0;
}

QDX_ERROR_CODE HWX_GET_DEVICES_LIST(FIP_DEVICECONF* list, uint8_t* count)
{
    if (list == nullptr || count == nullptr)
        return kNullPointer;
    const std::vector<ListedBoard> boards = hwx::listBoards();
    const size_t n = std::min<size_t>(boards.size(), HWX_MAX_DEVICES);
    for (size_t i = 0; i < n; ++i)
        list[i] = boards[i].conf;
    *count = static_cast<uint8_t>(n);
    return 0;
}

QDX_ERROR_CODE HWX_GET_DEVICECONF(int32_t device_type, uint8_t index, FIP_DEVICECONF* conf)
{
    if (conf == nullptr)
        return kNullPointer;
    for (ListedBoard& b : hwx::enumerateBoards())
        if (b.conf.device_type == device_type && b.conf.device_index == index) {
            hwx::describeBoard(b);  // that board only
            *conf = b.conf;
            return 0;
        }
    return kNoBoard;
}

int32_t HWX_OPEN_DEVICE(int32_t device_type, uint16_t index)
{
    return hwx::openBoard(device_type, index);
}

QDX_ERROR_CODE HWX_CLOSE_DEVICE(int32_t device_type, int32_t handle)
{
    return hwx::closeBoard(device_type, handle) ? 0 : kInvalidHandle;
}

QDX_ERROR_CODE _HWX_GET_ACCESS_MODE(int32_t device_type, int32_t handle, uint8_t* mode)
{
    if (mode == nullptr)
        return kNullPointer;
    const std::shared_ptr<OpenBoard> b = hwx::findBoard(device_type, handle);
    if (!b)
        return kInvalidHandle;
    *mode = b->access_mode;
    return 0;
}

// Free access (direct access to the controller's memory) exists on
// PCI/PCIe boards only; the layer keeps the mode the board was set to.
QDX_ERROR_CODE _HWX_SET_ACCESS_MODE(int32_t device_type, int32_t handle, uint8_t mode)
{
    const std::shared_ptr<OpenBoard> b = hwx::findBoard(device_type, handle);
    if (!b)
        return kInvalidHandle;
    if (mode > 1 || (mode == 1 && b->type == USB_TYPE))
        return kNotThisType;
    b->access_mode = mode;
    return 0;
}

QDX_ERROR_CODE _HWX_GET_RGB_LED(int32_t device_type, int32_t handle, uint8_t* led)
{
    if (led == nullptr)
        return kNullPointer;
    return byRoad(
        device_type, handle, [&](OpenBoard& b) { *led = b.sim->led; return 0u; },
        [&](OpenBoard& b) { return cardService(b, hwx::kCardGetLed, nullptr, 0, led, 1); },
        [&](OpenBoard& b) { *led = b.led; return 0u; });
}

QDX_ERROR_CODE _HWX_SET_RGB_LED(int32_t device_type, int32_t handle, uint8_t led)
{
    return byRoad(
        device_type, handle, [&](OpenBoard& b) { b.sim->led = led; return 0u; },
        [&](OpenBoard& b) { return cardService(b, hwx::kCardSetLed, &led, 1, nullptr, 0); },
        [&](OpenBoard& b) { b.led = led; return 0u; });
}

QDX_ERROR_CODE _HWX_GET_MONITORING_INFOS(int32_t device_type, int32_t handle, void* record)
{
    if (record == nullptr)
        return kNullPointer;
    return byRoad(
        device_type, handle,
        [&](OpenBoard&) {
            const HWX_MONITORING m = {35.0f, 3.3f, 0};
            memcpy(record, &m, sizeof m);
            return 0u;
        },
        [&](OpenBoard& b) { return cardService(b, hwx::kCardMonitoring, nullptr, 0, record, sizeof(HWX_MONITORING)); },
        notOnPci);
}

QDX_ERROR_CODE _HWX_RESET_STATS(int32_t device_type, int32_t handle)
{
    return byRoad(
        device_type, handle, [&](OpenBoard& b) { b.sim->controller->resetStats(); return 0u; },
        [&](OpenBoard& b) { return cardService(b, hwx::kCardResetStats, nullptr, 0, nullptr, 0); }, notOnPci);
}

QDX_ERROR_CODE _HWX_GET_STATS(int32_t device_type, int32_t handle, void* record)
{
    if (record == nullptr)
        return kNullPointer;
    return byRoad(
        device_type, handle,
        [&](OpenBoard& b) {
            const simfip::Stats s = b.sim->controller->stats();
            const HWX_STATS stats = {s.frames_ok, s.frames_error, s.no_echo};
            memcpy(record, &stats, sizeof stats);
            return 0u;
        },
        [&](OpenBoard& b) { return cardService(b, hwx::kCardStats, nullptr, 0, record, sizeof(HWX_STATS)); },
        notOnPci);
}

// The wait holds only its own reference to the board, so a resume, a re-arm
// or a controller command from another thread reach the board meanwhile.
QDX_ERROR_CODE _HWX_IRQ_WAIT_FOR(int32_t device_type, int32_t handle, uint8_t* event, uint8_t* end_of_cycle)
{
    if (event == nullptr || end_of_cycle == nullptr)
        return kNullPointer;
    return byRoad(
        device_type, handle,
        [&](OpenBoard& b) {
            b.sim->controller->irq().waitFor(event, end_of_cycle);
            return 0u;
        },
        [&](OpenBoard& b) {
            // A resume is kept until a wait takes it, as on the simulated
            // line: one that comes just before the wait still releases it.
            const QDX_ERROR_CODE rc = hwx::waitCardEvent(b.card, event, end_of_cycle, &b.resume);
            if (*event == 0 && *end_of_cycle == 0)
                b.resume = false;
            return rc;
        },
        [&](OpenBoard& b) {
            uint8_t flags[2] = {};
            const QDX_ERROR_CODE rc = driverCall(b.fd, kDriverIrqWait, flags);
            *event = flags[0];
            *end_of_cycle = flags[1];
            return rc;
        });
}

QDX_ERROR_CODE _HWX_IRQ_RESUME(int32_t device_type, int32_t handle)
{
    return byRoad(
        device_type, handle, [&](OpenBoard& b) { b.sim->controller->irq().resume(); return 0u; },
        [&](OpenBoard& b) { b.resume = true; return 0u; },
        [&](OpenBoard& b) { return driverCall(b.fd, kDriverIrqResume, nullptr); });
}

// Card-road boards send every interrupt as an event frame, which the card
// client queues: nothing to re-arm there.
QDX_ERROR_CODE _HWX_IRQ_REARM(int32_t device_type, int32_t handle)
{
    return byRoad(
        device_type, handle, [&](OpenBoard& b) { b.sim->controller->irq().rearm(); return 0u; },
        [&](OpenBoard&) { return 0u; }, [&](OpenBoard& b) { return driverCall(b.fd, kDriverIrqRearm, nullptr); });
}

QDX_ERROR_CODE _HWX_FULLFIP_RESET(int32_t device_type, int32_t handle)
{
    return byRoad(
        device_type, handle, [&](OpenBoard& b) { return b.sim->controller->reset(); },
        [&](OpenBoard& b) { return cardService(b, hwx::kCardReset, nullptr, 0, nullptr, 0); },
        [&](OpenBoard& b) { return driverCall(b.fd, kDriverReset, nullptr); });
}

QDX_ERROR_CODE _HWX_FIELDUAL_GET_MEDIUM(int32_t device_type, int32_t handle, uint8_t* status)
{
    if (status == nullptr)
        return kNullPointer;
    return byRoad(
        device_type, handle, [&](OpenBoard& b) { *status = b.sim->controller->fieldualStatus(); return 0u; },
        [&](OpenBoard& b) { return cardService(b, hwx::kCardFieldual, nullptr, 0, status, 1); }, notOnPci);
}

CHostlink* _HWX_GET_CARD_CLIENT(int32_t device_type, int32_t handle)
{
    if (device_type != USB_TYPE)
        return nullptr;
    const std::shared_ptr<OpenBoard> b = hwx::findBoard(device_type, handle);
    return b ? b->card : nullptr;
}

int _HWX_IOCTL(int32_t handle, unsigned long request, void* block)
{
    if (handle < hwx::kSimHandleBase)
        return ::ioctl(handle, request, block);
    const std::shared_ptr<OpenBoard> b = hwx::findBoard(PCI_PCIE_TYPE, handle);
    if (!b || !b->sim || block == nullptr) {
        errno = EBADF;
        return -1;
    }
    DriverRequest* r = static_cast<DriverRequest*>(block);
    r->done_size = b->sim->controller->ioctl(static_cast<uint8_t>(request & 0xFF),
                                             static_cast<const uint8_t*>(r->in_data), r->in_size,
                                             static_cast<uint8_t*>(r->out_data), r->out_size);
    return 0;
}

} // extern "C"
