// The device list of our D2XX library: the FTDI devices that libftdi1 finds
// for FTDI's own vendor/product pairs and the one pair set by FT_SetVIDPID.
#ifndef PLATFORM_FTD2XX_FTDIDEVICELIST_H
#define PLATFORM_FTD2XX_FTDIDEVICELIST_H

#include <stdint.h>

#include <functional>
#include <mutex>
#include <vector>

#include "D2xxApi.h"

struct ftdi_context;
struct libusb_device;

namespace d2xx {

class FtdiDeviceList {
public:
    // Tells whether this process holds a device open, and with which handle.
    typedef std::function<FT_HANDLE(libusb_device*)> HolderLookup;

    static FtdiDeviceList& instance();

    // Scans the bus again. No USB bus at all gives an empty list.
    uint32_t create(const HolderLookup& holder);
    uint32_t copy(FT_DEVICE_LIST_INFO_NODE* nodes, uint32_t capacity);
    // The device at `index` of the current list (scanning first when no list
    // was built yet), referenced for the caller; null when there is none.
    libusb_device* take(int index, const HolderLookup& holder);
    void set_vid_pid(uint16_t vendor, uint16_t product);

private:
    struct Entry {
        libusb_device* device;
        FT_DEVICE_LIST_INFO_NODE node;
    };

    FtdiDeviceList() = default;
    void scan(const HolderLookup& holder);
    void release();
    bool known(libusb_device* device) const;
    Entry describe(libusb_device* device, const HolderLookup& holder);
    const Entry* previous(libusb_device* device) const;

    std::mutex m_mutex;
    ftdi_context* m_ctx = nullptr; // kept for the process's life: the list's devices belong to it
    bool m_scanned = false;
    std::vector<Entry> m_entries;
    std::vector<Entry> m_last; // strings of held devices, which cannot be read again while open
    uint16_t m_vendor = 0;
    uint16_t m_product = 0;
};

} // namespace d2xx

#endif
