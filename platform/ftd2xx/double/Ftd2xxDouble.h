// A test double of our D2XX library: the same FT_ functions, linked in place
// of libftd2xx (a test program links ftd2xx_double before the libraries that
// call D2XX, and the double's definitions are the ones the process uses).
//
// Devices are declared by the test. Each one's far end is a socket: either a
// raw socket pair whose other end the test holds (the test plays the board
// byte for byte), or a TCP connection to the simulated card on 127.0.0.1
// with the card library's record framing (every write goes out as one record,
// the card's acknowledgements are dropped and its records' bytes are
// received). Received bytes signal the registered event record as the real
// library does. Every call is logged with its arguments, and faults can be
// injected per function or per device.
#ifndef PLATFORM_FTD2XX_DOUBLE_FTD2XXDOUBLE_H
#define PLATFORM_FTD2XX_DOUBLE_FTD2XXDOUBLE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "D2xxApi.h"

namespace ftd2xx_double {

struct DeviceEntry {
    std::string serial_number; // cut to 15 characters in the device list
    std::string description;   // cut to 63 characters in the device list
    uint32_t flags = 0;        // FT_FLAGS_OPENED marks a device held by another program
    uint32_t type = FT_DEVICE_232H;
    uint32_t id = 0x04036014;
    uint32_t loc_id = 0;
};

// One call as the double received it. Handles are written "devN" (N the
// device's list index), unknown handles "bad"; see each function for its
// arguments, e.g. "FT_SetTimeouts(dev0, 0, 100)".
struct Call {
    std::string name;
    std::string args;
    std::string text() const { return name + "(" + args + ")"; }
};

// Closes every link and forgets devices, calls, faults and the vendor/product pair.
void reset();
// Declares one more device; returns its list index.
size_t add_device(const DeviceEntry& entry);
// The device's far end becomes a raw socket pair; returns the test's end,
// which the test closes when done (closing it unplugs the device).
int attach_raw(size_t index);
// The device's far end becomes the simulated card listening on 127.0.0.1:port;
// the connection is made at each FT_Open and closed at FT_Close.
void attach_card(size_t index, uint16_t port);

std::vector<Call> calls();
// The calls' texts, leaving out the receive loop's polling (FT_GetQueueStatus
// and FT_GetStatus) when `with_polling` is false.
std::vector<std::string> call_texts(bool with_polling = true);
void clear_calls();

// The next call of `function` (e.g. "FT_SetBaudRate") returns `status` and does nothing else.
void fail_next(const std::string& function, FT_STATUS status);
// The device behaves as unplugged: FT_GetStatus, FT_Read and FT_Write fail with FT_IO_ERROR.
void unplug(size_t index);
// Each FT_Write of the device writes at most `limit` bytes (a short write).
void limit_writes(size_t index, uint32_t limit);
// The next FT_GetQueueStatus of the device that finds bytes waiting reports
// them and then empties the receive queue, as another thread's FT_Purge
// between that call and the next would.
void purge_after_queue_status(size_t index);
// Number of devices currently open.
size_t open_count();
// Whether the device's event record is registered.
bool notification_registered(size_t index);
// The pair set by FT_SetVIDPID (0, 0 before any call).
void vid_pid(uint32_t& vendor, uint32_t& product);

} // namespace ftd2xx_double

#endif
