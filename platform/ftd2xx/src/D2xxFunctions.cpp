// The D2XX functions over libftdi1. A handle is the address of an open
// FtdiDevice, looked up in the table of open devices on every call, so a
// closed or foreign handle gives FT_INVALID_HANDLE and never a stale object.
#include <map>
#include <memory>
#include <mutex>

#include <libusb.h>

#include "D2xxApi.h"
#include "FtdiDevice.h"
#include "LibFtdiApi.h"
#include "FtdiDeviceList.h"

namespace {

using d2xx::FtdiDevice;
using d2xx::FtdiDeviceList;
using d2xx::libftdi_api;

// Allocated once and never deleted, so the mutex stays usable even while static objects are being
// destroyed at exit. It guards the open-device table.
std::mutex& table_mutex()
{
    static std::mutex* m = new std::mutex();
    return *m;
}

// Maps each handle, which is the FtdiDevice's address, to the shared pointer that keeps that
// device alive while it is open. It is never deleted, like its mutex.
std::map<FT_HANDLE, std::shared_ptr<FtdiDevice>>& open_devices()
{
    static auto* devices = new std::map<FT_HANDLE, std::shared_ptr<FtdiDevice>>();
    return *devices;
}

// Returns a copy of the shared pointer, so the device stays alive for the caller even if FT_Close
// erases it from the table meanwhile. An unknown handle gives an empty pointer.
std::shared_ptr<FtdiDevice> find(FT_HANDLE handle)
{
    std::lock_guard<std::mutex> lock(table_mutex());
    const auto it = open_devices().find(handle);
    return it == open_devices().end() ? std::shared_ptr<FtdiDevice>() : it->second;
}

// Compares libusb device pointers across every open device and returns the handle that holds one,
// or null. The device list uses it to mark devices opened by this process.
FT_HANDLE holder_of(libusb_device* device)
{
    std::lock_guard<std::mutex> lock(table_mutex());
    for (const auto& open : open_devices())
        if (open.second->usb_device() == device)
            return open.first;
    return nullptr;
}

// Runs one operation on an open device.
template <typename Operation>
FT_STATUS with_device(FT_HANDLE handle, Operation operation)
{
    const std::shared_ptr<FtdiDevice> device = find(handle);
    // The operation runs outside the table lock, so a blocking read on one handle does not stall
    // lookups for others.
    return device ? operation(*device) : static_cast<FT_STATUS>(FT_INVALID_HANDLE);
}

} // namespace

extern "C" {

FT_STATUS FT_CreateDeviceInfoList(uint32_t* count)
{
    if (!count)
        return FT_INVALID_PARAMETER;
    *count = FtdiDeviceList::instance().create(holder_of);
    return FT_OK;
}

// `*count` is the capacity of `nodes` on entry and the number copied on return.
FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* nodes, uint32_t* count)
{
    if (!nodes || !count)
        return FT_INVALID_PARAMETER;
    *count = FtdiDeviceList::instance().copy(nodes, *count);
    return FT_OK;
}

FT_STATUS FT_Open(int index, FT_HANDLE* handle)
{
    if (!handle)
        return FT_INVALID_PARAMETER;
    *handle = nullptr;
    // Scans first if the list was never built. Returns an extra reference that every path below
    // must drop.
    libusb_device* usb = FtdiDeviceList::instance().take(index, holder_of);
    if (!usb)
        return FT_DEVICE_NOT_FOUND;
    // A device this process already holds is refused rather than opened twice.
    if (holder_of(usb)) {
        libftdi_api().unref_device(usb);
        return FT_DEVICE_NOT_OPENED;
    }
    std::shared_ptr<FtdiDevice> device;
    const FT_STATUS status = FtdiDevice::open(usb, device);
    // `FtdiDevice` took its own reference in its constructor, so the list's reference is dropped
    // whether or not the open succeeded.
    libftdi_api().unref_device(usb);
    if (status != FT_OK)
        return status;
    std::lock_guard<std::mutex> lock(table_mutex());
    *handle = device.get();
    // The device is inserted only after a successful open, so a failed FT_Open leaves `*handle`
    // null and the table unchanged.
    open_devices()[*handle] = device;
    return FT_OK;
}

FT_STATUS FT_Close(FT_HANDLE handle)
{
    std::shared_ptr<FtdiDevice> device;
    {
        std::lock_guard<std::mutex> lock(table_mutex());
        const auto it = open_devices().find(handle);
        if (it == open_devices().end())
            return FT_INVALID_HANDLE;
        // Erased under the lock before closing, so a concurrent call with this handle gets
        // FT_INVALID_HANDLE. `close` runs outside the lock because it joins the reader thread.
        device = it->second;
        open_devices().erase(it);
    }
    return device->close();
}

FT_STATUS FT_ResetDevice(FT_HANDLE handle)
{
    return with_device(handle, [](FtdiDevice& d) { return d.reset(); });
}

FT_STATUS FT_Purge(FT_HANDLE handle, uint32_t mask)
{
    return with_device(handle, [=](FtdiDevice& d) { return d.purge(mask); });
}

FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, uint32_t in_size, uint32_t out_size)
{
    return with_device(handle, [=](FtdiDevice& d) { return d.set_usb_parameters(in_size, out_size); });
}

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, uint32_t baud_rate)
{
    return with_device(handle, [=](FtdiDevice& d) { return d.set_baud_rate(baud_rate); });
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, uint32_t read_timeout, uint32_t write_timeout)
{
    return with_device(handle, [=](FtdiDevice& d) { return d.set_timeouts(read_timeout, write_timeout); });
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t word_length, uint8_t stop_bits, uint8_t parity)
{
    return with_device(handle,
                       [=](FtdiDevice& d) { return d.set_data_characteristics(word_length, stop_bits, parity); });
}

FT_STATUS FT_SetFlowControl(FT_HANDLE handle, uint16_t mode, uint8_t xon, uint8_t xoff)
{
    return with_device(handle, [=](FtdiDevice& d) { return d.set_flow_control(mode, xon, xoff); });
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, uint8_t milliseconds)
{
    return with_device(handle, [=](FtdiDevice& d) { return d.set_latency_timer(milliseconds); });
}

FT_STATUS FT_SetEventNotification(FT_HANDLE handle, uint32_t mask, void* record)
{
    return with_device(handle, [=](FtdiDevice& d) { return d.set_event_notification(mask, record); });
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, uint32_t* rx_bytes)
{
    // Pointers are checked before the handle, so a null pointer gives FT_INVALID_PARAMETER even
    // for a handle that is not open.
    if (!rx_bytes)
        return FT_INVALID_PARAMETER;
    return with_device(handle, [=](FtdiDevice& d) { return d.queue_status(rx_bytes); });
}

FT_STATUS FT_GetStatus(FT_HANDLE handle, uint32_t* rx_bytes, uint32_t* tx_bytes, uint32_t* event_status)
{
    if (!rx_bytes || !tx_bytes || !event_status)
        return FT_INVALID_PARAMETER;
    return with_device(handle, [=](FtdiDevice& d) { return d.status(rx_bytes, tx_bytes, event_status); });
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t count, uint32_t* read)
{
    // A null buffer is accepted only with a count of 0.
    if ((!buffer && count) || !read)
        return FT_INVALID_PARAMETER;
    return with_device(handle, [=](FtdiDevice& d) { return d.read(buffer, count, read); });
}

FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t count, uint32_t* written)
{
    if ((!buffer && count) || !written)
        return FT_INVALID_PARAMETER;
    return with_device(handle, [=](FtdiDevice& d) { return d.write(buffer, count, written); });
}

FT_STATUS FT_SetVIDPID(uint32_t vendor, uint32_t product)
{
    // Each value must fit in 16 bits: 0x10000 is refused. The pair takes effect at the next scan;
    // (0, 0) drops the extra pair from it.
    if (vendor > 0xFFFF || product > 0xFFFF)
        return FT_INVALID_PARAMETER;
    FtdiDeviceList::instance().set_vid_pid(static_cast<uint16_t>(vendor), static_cast<uint16_t>(product));
    return FT_OK;
}

} // extern "C"
