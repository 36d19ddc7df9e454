/*
 * Keeps one FTDI device open through libftdi1. `open` creates the context, sets a short USB read
 * time-out and starts a reader thread that loops on `read_data`, appends bytes to a bounded deque
 * under `m_mutex` and signals the caller's pthread record under `m_event_mutex`; `read` waits on
 * `m_cond` for enough bytes, a failure or a close. `m_usb_read_mutex` keeps the reader's transfers
 * apart from reset, receive purge and chunk-size changes. `close` must run before the object goes:
 * it stops and joins the reader, unregisters the record and closes USB, and the destructor calls
 * it before freeing the context.
 */
#include "FtdiDevice.h"
#include "LibFtdiApi.h"

#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <libftdi1/ftdi.h>
#include <libusb.h>

namespace d2xx {

namespace {

// How long one transfer of the reader may block: bounds how long closing waits.
const int kReaderPollMs = 50;

} // namespace

// Takes a reference of its own on the libusb device, dropped in the destructor; the context
// becomes owned by this object.
FtdiDevice::FtdiDevice(ftdi_context* context, libusb_device* device)
    : m_ctx(context)
    , m_device(libftdi_api().ref_device(device))
{
}

// `close` returns at once when already closed, so an explicit FT_Close followed by destruction
// closes the USB link once.
FtdiDevice::~FtdiDevice()
{
    close();
    libftdi_api().free_context(m_ctx);
    libftdi_api().unref_device(m_device);
}

FT_STATUS FtdiDevice::open(libusb_device* device, std::shared_ptr<FtdiDevice>& opened)
{
    ftdi_context* context = libftdi_api().new_context();
    if (!context)
        return FT_INSUFFICIENT_RESOURCES;
    if (libftdi_api().usb_open_dev(context, device) < 0) {
        libftdi_api().free_context(context);
        return FT_DEVICE_NOT_OPENED;
    }
    // Each reader transfer gives up after 50 ms, so the loop rechecks `m_stop` at least that often
    // and `close` waits no longer for the join.
    context->usb_read_timeout = kReaderPollMs;
    std::shared_ptr<FtdiDevice> held(new FtdiDevice(context, device));
    // The thread gets a raw pointer, so the object must outlive it; `close`, called by FT_Close
    // and by the destructor, joins it first.
    held->m_reader = std::thread(&FtdiDevice::reader_loop, held.get());
    opened = held;
    return FT_OK;
}

// `m_closed` is set under `m_mutex` so that reads woken by the broadcast see it; `m_stop` then
// ends the reader after its current transfer.
FT_STATUS FtdiDevice::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            return FT_OK;
        m_closed = true;
    }
    m_stop = true;
    m_cond.notify_all();
    if (m_reader.joinable())
        m_reader.join();
    // Unregistering after the join means that once `close` returns, the reader can no longer
    // signal the caller's record.
    set_event_notification(0, nullptr);
    return libftdi_api().usb_close(m_ctx) < 0 ? FT_IO_ERROR : FT_OK;
}

// Any negative libftdi result becomes FT_IO_ERROR; zero or positive becomes FT_OK.
FT_STATUS FtdiDevice::checked(int result) const
{
    return result < 0 ? FT_IO_ERROR : FT_OK;
}

FT_STATUS FtdiDevice::reset()
{
    // Held so that the reset never runs in the middle of a reader transfer.
    std::lock_guard<std::mutex> usb(m_usb_read_mutex);
    return checked(libftdi_api().usb_reset(m_ctx));
}

// A receive purge flushes libftdi's buffer while the reader is locked out, then empties the queue,
// so bytes the reader had already moved into `m_rx` are dropped too. The transmit flush takes no
// lock.
FT_STATUS FtdiDevice::purge(uint32_t mask)
{
    if (mask & FT_PURGE_RX) {
        {
            std::lock_guard<std::mutex> usb(m_usb_read_mutex);
            if (libftdi_api().tciflush(m_ctx) < 0)
                return FT_IO_ERROR;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rx.clear();
    }
    if ((mask & FT_PURGE_TX) && libftdi_api().tcoflush(m_ctx) < 0)
        return FT_IO_ERROR;
    return FT_OK;
}

FT_STATUS FtdiDevice::set_usb_parameters(uint32_t in_size, uint32_t out_size)
{
    // Both sizes must lie in 64..65536; for example 32 or 131072 gives FT_INVALID_PARAMETER before
    // anything changes.
    if (in_size < 64 || in_size > 65536 || out_size < 64 || out_size > 65536)
        return FT_INVALID_PARAMETER;
    {
        std::lock_guard<std::mutex> usb(m_usb_read_mutex);
        if (libftdi_api().read_data_set_chunksize(m_ctx, in_size) < 0)
            return FT_IO_ERROR;
        // Updated under the same mutex the reader holds while it sizes its buffer, so its next
        // transfer uses the new size.
        m_read_chunk = in_size;
    }
    // If this step fails, the IN size set above stays in effect.
    return checked(libftdi_api().write_data_set_chunksize(m_ctx, out_size));
}

FT_STATUS FtdiDevice::set_baud_rate(uint32_t baud_rate)
{
    // 0 and anything above 12,000,000 are rejected here; a rate that libftdi refuses is reported
    // as FT_INVALID_BAUD_RATE too.
    if (baud_rate == 0 || baud_rate > 12000000)
        return FT_INVALID_BAUD_RATE;
    return libftdi_api().set_baudrate(m_ctx, static_cast<int>(baud_rate)) < 0 ? FT_INVALID_BAUD_RATE : FT_OK;
}

FT_STATUS FtdiDevice::set_timeouts(uint32_t read_timeout, uint32_t write_timeout)
{
    {
        // Stored under `m_mutex` because `read` reads it under that lock. A write time-out of 0
        // goes through unchanged to libusb, where 0 means no time-out.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_read_timeout_ms = read_timeout;
    }
    // Writes are synchronous libusb transfers: their own time-out is the bound.
    m_ctx->usb_write_timeout = static_cast<int>(std::min<uint32_t>(write_timeout, 0x7FFFFFFF));
    return FT_OK;
}

FT_STATUS FtdiDevice::set_data_characteristics(uint8_t word_length, uint8_t stop_bits, uint8_t parity)
{
    if (word_length != FT_BITS_7 && word_length != FT_BITS_8)
        return FT_INVALID_PARAMETER;
    if (stop_bits != FT_STOP_BITS_1 && stop_bits != FT_STOP_BITS_2)
        return FT_INVALID_PARAMETER;
    // Indexed by the FT_PARITY code, whose values 0..4 follow this order (FT_PARITY_EVEN = 2 picks
    // EVEN); the check below keeps the index within the array.
    static const ftdi_parity_type parities[] = {NONE, ODD, EVEN, MARK, SPACE};
    if (parity > FT_PARITY_SPACE)
        return FT_INVALID_PARAMETER;
    return checked(libftdi_api().set_line_property(m_ctx, word_length == FT_BITS_7 ? BITS_7 : BITS_8,
                                          stop_bits == FT_STOP_BITS_1 ? STOP_BIT_1 : STOP_BIT_2,
                                          parities[parity]));
}

FT_STATUS FtdiDevice::set_flow_control(uint16_t mode, uint8_t xon, uint8_t xoff)
{
    // The mode must be exactly one of the four values: a combination such as 0x0300 gives
    // FT_INVALID_PARAMETER. `xon` and `xoff` are used only for XON/XOFF.
    switch (mode) {
    case FT_FLOW_NONE:
        return checked(libftdi_api().setflowctrl(m_ctx, SIO_DISABLE_FLOW_CTRL));
    case FT_FLOW_RTS_CTS:
        return checked(libftdi_api().setflowctrl(m_ctx, SIO_RTS_CTS_HS));
    case FT_FLOW_DTR_DSR:
        return checked(libftdi_api().setflowctrl(m_ctx, SIO_DTR_DSR_HS));
    case FT_FLOW_XON_XOFF:
        return checked(libftdi_api().setflowctrl_xonxoff(m_ctx, xon, xoff));
    default:
        return FT_INVALID_PARAMETER;
    }
}

FT_STATUS FtdiDevice::set_latency_timer(uint8_t milliseconds)
{
    // 0 and 1 are rejected; libftdi judges the upper bound.
    if (milliseconds < 2)
        return FT_INVALID_PARAMETER;
    return checked(libftdi_api().set_latency_timer(m_ctx, milliseconds));
}

// A mask of 0 clears the record even when one is passed, and a null record clears the mask.
// Because `notify` signals only under this mutex, the previous record is no longer touched once
// this returns.
FT_STATUS FtdiDevice::set_event_notification(uint32_t mask, void* record)
{
    std::lock_guard<std::mutex> lock(m_event_mutex);
    m_event_record = mask ? static_cast<FT_EVENT_HANDLE*>(record) : nullptr;
    m_event_mask = m_event_record ? mask : 0;
    return FT_OK;
}

// Reports the queued count even after the reader has failed; the failure shows in `status` and
// `read`.
FT_STATUS FtdiDevice::queue_status(uint32_t* rx_bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    *rx_bytes = static_cast<uint32_t>(m_rx.size());
    return FT_OK;
}

// Fails with FT_IO_ERROR once the reader has failed. Event bits are read and cleared: after two
// receptions, one call reports FT_EVENT_RXCHAR and the next reports 0.
FT_STATUS FtdiDevice::status(uint32_t* rx_bytes, uint32_t* tx_bytes, uint32_t* event_status)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_failed)
            return FT_IO_ERROR;
        *rx_bytes = static_cast<uint32_t>(m_rx.size());
    }
    *tx_bytes = 0; // writes are synchronous: nothing waits to go out
    std::lock_guard<std::mutex> events(m_event_mutex);
    *event_status = m_event_bits;
    m_event_bits = 0;
    return FT_OK;
}

// The deadline is taken before waiting. A read time-out of 0 waits with no limit until `count`
// bytes, a failure or a close; otherwise whatever is queued at the deadline is returned with
// FT_OK. For example, asking for 10 bytes with 4 queued gives `*read` 4.
FT_STATUS FtdiDevice::read(void* buffer, uint32_t count, uint32_t* read)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_read_timeout_ms);
    auto ready = [&] { return m_rx.size() >= count || m_failed || m_closed; };
    if (m_read_timeout_ms == 0)
        m_cond.wait(lock, ready);
    else
        m_cond.wait_until(lock, deadline, ready);
    const size_t n = std::min<size_t>(count, m_rx.size());
    std::copy(m_rx.begin(), m_rx.begin() + n, static_cast<uint8_t*>(buffer));
    m_rx.erase(m_rx.begin(), m_rx.begin() + n);
    *read = static_cast<uint32_t>(n);
    // Bytes are delivered even on failure: a short read after a failure or close still hands over
    // what was queued, but it returns FT_IO_ERROR. A `count` of 0 returns at once with FT_OK.
    return (n < count && (m_failed || m_closed)) ? FT_IO_ERROR : FT_OK;
}

FT_STATUS FtdiDevice::write(const void* buffer, uint32_t count, uint32_t* written)
{
    *written = 0;
    // `write_data` takes an int, so larger counts are refused rather than truncated.
    if (count > 0x7FFFFFFF)
        return FT_INVALID_PARAMETER;
    // Runs on the caller's thread, outside every lock of this object; `*written` is whatever
    // libftdi reports, which may be less than `count`.
    const int n = libftdi_api().write_data(m_ctx, static_cast<const unsigned char*>(buffer), static_cast<int>(count));
    if (n < 0)
        return FT_IO_ERROR;
    *written = static_cast<uint32_t>(n);
    return FT_OK;
}

void FtdiDevice::reader_loop()
{
    std::vector<uint8_t> buffer;
    while (!m_stop) {
        int n;
        {
            std::lock_guard<std::mutex> usb(m_usb_read_mutex);
            // Resized on every pass so that a change made by `set_usb_parameters` takes effect on
            // the next transfer.
            buffer.resize(m_read_chunk);
            n = libftdi_api().read_data(m_ctx, buffer.data(), static_cast<int>(buffer.size()));
        }
        // A negative result ends the reader for good. The device stays failed until it is closed,
        // and the record is signalled with event 0, which `notify` passes whatever the mask.
        if (n < 0) {
            // Unplugged or failing: callers learn it from FT_GetStatus and FT_Read.
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_failed = true;
            }
            m_cond.notify_all();
            notify(0);
            return;
        }
        // A zero-byte result (the time-out expired) just loops back to check `m_stop`.
        if (n > 0) {
            append(buffer.data(), static_cast<size_t>(n));
            notify(FT_EVENT_RXCHAR);
        }
    }
}

void FtdiDevice::append(const uint8_t* data, size_t length)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rx.insert(m_rx.end(), data, data + length);
        // Keeps the newest bytes: with 1,048,000 queued and 1,000 arriving, the size reaches
        // 1,049,000, and the first 424 bytes go to bring it back to 1,048,576.
        if (m_rx.size() > RX_QUEUE_LIMIT)
            m_rx.erase(m_rx.begin(), m_rx.begin() + (m_rx.size() - RX_QUEUE_LIMIT));
    }
    m_cond.notify_all();
}

// Signals the registered record; a failure (event 0) wakes it too, so a
// waiting caller looks at the status at once.
void FtdiDevice::notify(uint32_t event)
{
    std::lock_guard<std::mutex> lock(m_event_mutex);
    m_event_bits |= event;
    // Bits accumulate for `status` even when no record is registered. A nonzero event outside the
    // registered mask is not signalled, but event 0 is.
    if (!m_event_record || (event && !(m_event_mask & event)))
        return;
    pthread_mutex_lock(&m_event_record->mutex);
    m_event_record->pending = 1;
    pthread_cond_broadcast(&m_event_record->cond);
    pthread_mutex_unlock(&m_event_record->mutex);
}

} // namespace d2xx
