/*
 * Keeps the process-wide device list: entries that each hold a referenced libusb device and its
 * filled node. `create` rescans, `copy` hands out nodes, and `take` returns a fresh device
 * reference for FT_Open, scanning first if no scan has run. A scan keeps the previous entries
 * aside, so a device this process holds open keeps the strings it had before. `m_mutex` guards the
 * entries, the context and the extra vendor/product pair.
 */
#include "FtdiDeviceList.h"
#include "LibFtdiApi.h"

#include <string.h>

#include <libftdi1/ftdi.h>
#include <libusb.h>

namespace d2xx {

namespace {

// ftdi_usb_get_strings' result when it could not open the device (other
// failures concern one string only).
const int kCannotOpen = -4;

// Chosen by the high byte of bcdDevice: 0x0900 gives 0x09, which is FT_DEVICE_232H. A byte not
// listed gives FT_DEVICE_UNKNOWN.
uint32_t chip_type(uint16_t bcd_device)
{
    switch (bcd_device >> 8) {
    case 0x02: return FT_DEVICE_AM;
    case 0x04: return FT_DEVICE_BM;
    case 0x05: return FT_DEVICE_2232C;
    case 0x06: return FT_DEVICE_232R;
    case 0x07: return FT_DEVICE_2232H;
    case 0x08: return FT_DEVICE_4232H;
    case 0x09: return FT_DEVICE_232H;
    case 0x10: return FT_DEVICE_X_SERIES;
    default: return FT_DEVICE_UNKNOWN;
    }
}

} // namespace

FtdiDeviceList& FtdiDeviceList::instance()
{
    // Never destroyed: a device list may be in use while the process exits.
    static FtdiDeviceList* list = new FtdiDeviceList();
    return *list;
}

// Only stored; the list is not rebuilt until the next `create`.
void FtdiDeviceList::set_vid_pid(uint16_t vendor, uint16_t product)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vendor = vendor;
    m_product = product;
}

uint32_t FtdiDeviceList::create(const HolderLookup& holder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    scan(holder);
    return static_cast<uint32_t>(m_entries.size());
}

// Copies at most `capacity` nodes: with 5 entries and a capacity of 2, it copies and returns 2.
uint32_t FtdiDeviceList::copy(FT_DEVICE_LIST_INFO_NODE* nodes, uint32_t capacity)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    uint32_t n = 0;
    for (; n < capacity && n < m_entries.size(); ++n)
        nodes[n] = m_entries[n].node;
    return n;
}

// The index refers to the last scan. The returned reference belongs to the caller, who must
// unreference it.
libusb_device* FtdiDeviceList::take(int index, const HolderLookup& holder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_scanned)
        scan(holder);
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size())
        return nullptr;
    return libftdi_api().ref_device(m_entries[index].device);
}

void FtdiDeviceList::scan(const HolderLookup& holder)
{
    // The old entries get references of their own before `release` drops the entries' ones, so
    // their devices stay valid for `previous` to compare against and copy from during this scan.
    m_last = m_entries;
    for (Entry& e : m_last)
        libftdi_api().ref_device(e.device);
    release();
    // Marked scanned even when no context can be made, so `take` does not retry; the list is then
    // simply empty.
    m_scanned = true;
    if (!m_ctx)
        m_ctx = libftdi_api().new_context();
    if (!m_ctx)
        return; // no USB at all: an empty list
    // FTDI's own pairs first (0, 0 asks for them), then the caller's pair.
    const int pairs[2][2] = {{0, 0}, {m_vendor, m_product}};
    // The caller's pair is searched only when either value is nonzero.
    const int count = (m_vendor || m_product) ? 2 : 1;
    for (int p = 0; p < count; ++p) {
        ftdi_device_list* found = nullptr;
        // `known` skips a device already found by the first pass. The found list is freed whatever
        // the search returned.
        if (libftdi_api().usb_find_all(m_ctx, &found, pairs[p][0], pairs[p][1]) > 0) {
            for (ftdi_device_list* d = found; d; d = d->next)
                if (!known(d->dev))
                    m_entries.push_back(describe(d->dev, holder));
        }
        libftdi_api().list_free(&found);
    }
    // Drops the references taken at the start; `m_last` is empty between scans.
    for (Entry& e : m_last)
        libftdi_api().unref_device(e.device);
    m_last.clear();
}

void FtdiDeviceList::release()
{
    for (Entry& e : m_entries)
        libftdi_api().unref_device(e.device);
    m_entries.clear();
}

bool FtdiDeviceList::known(libusb_device* device) const
{
    for (const Entry& e : m_entries)
        if (e.device == device)
            return true;
    return false;
}

const FtdiDeviceList::Entry* FtdiDeviceList::previous(libusb_device* device) const
{
    for (const Entry& e : m_last)
        if (e.device == device)
            return &e;
    return nullptr;
}

FtdiDeviceList::Entry FtdiDeviceList::describe(libusb_device* device, const HolderLookup& holder)
{
    Entry entry;
    entry.device = libftdi_api().ref_device(device);
    FT_DEVICE_LIST_INFO_NODE& node = entry.node;
    memset(&node, 0, sizeof node);
    libusb_device_descriptor descriptor;
    if (libftdi_api().get_device_descriptor(device, &descriptor) == 0) {
        // Vendor 0x0403 and product 0x6014 give the ID 0x04036014.
        node.ID = (static_cast<uint32_t>(descriptor.idVendor) << 16) | descriptor.idProduct;
        node.Type = chip_type(descriptor.bcdDevice);
    } else {
        node.Type = FT_DEVICE_UNKNOWN;
    }
    // Bus 1, address 5 gives the location 0x105, which is 261.
    node.LocId = (static_cast<uint32_t>(libftdi_api().get_bus_number(device)) << 8) | libftdi_api().get_device_address(device);
    if (libftdi_api().get_device_speed(device) >= LIBUSB_SPEED_HIGH)
        node.Flags |= FT_FLAGS_HISPEED;

    // A device this process holds gets its handle. It keeps the previous scan's strings, or empty
    // ones when it was opened before any scan listed it, because reading strings would mean
    // opening it again.
    node.ftHandle = holder ? holder(device) : nullptr;
    if (node.ftHandle) {
        node.Flags |= FT_FLAGS_OPENED;
        if (const Entry* before = previous(device)) {
            memcpy(node.SerialNumber, before->node.SerialNumber, sizeof node.SerialNumber);
            memcpy(node.Description, before->node.Description, sizeof node.Description);
        }
    } else if (libftdi_api().usb_get_strings(m_ctx, device, nullptr, 0, node.Description, sizeof node.Description,
                                    node.SerialNumber, sizeof node.SerialNumber) == kCannotOpen) {
        // Strings are read by opening the device: one that cannot be opened is held elsewhere.
        node.Flags |= FT_FLAGS_OPENED;
    }
    // Forces a terminator in case a string filled its whole field.
    node.SerialNumber[sizeof node.SerialNumber - 1] = '\0';
    node.Description[sizeof node.Description - 1] = '\0';
    return entry;
}

} // namespace d2xx
