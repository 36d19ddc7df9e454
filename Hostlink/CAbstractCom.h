// The abstract byte transport between the card client and one board.
//
// Every transport runs one receive thread that deposits the board's bytes in
// the receive buffer below; the card client's frame thread takes them with
// wait_for_rx_bytes and read_input_data.
#ifndef HOSTLINK_CABSTRACTCOM_H
#define HOSTLINK_CABSTRACTCOM_H

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "CComInfo.h"

#ifndef QDX_ERROR_CODE_DEFINED
#define QDX_ERROR_CODE_DEFINED
typedef uint32_t QDX_ERROR_CODE;
#endif

// Codes shared by the transports.
static const QDX_ERROR_CODE HL_ERR_NOT_IMPLEMENTED = 0x30100011; // "Not implemented function."
static const QDX_ERROR_CODE HL_ERR_COM_CLOSED = 0x30101000;      // operation on a closed transport

class CAbstractCom {
public:
    // The receive buffer never grows past this: when the consumer falls behind,
    // the oldest bytes are dropped and counted (get_rx_dropped).
    static constexpr size_t RX_BUFFER_LIMIT = 4u * 1024u * 1024u;
    // Record ends kept for the consumer: past this (a flood of tiny records)
    // the oldest are forgotten, and the parser only resynchronises less often.
    static constexpr size_t RECORD_END_LIMIT = 64u * 1024u;

    CAbstractCom();
    virtual ~CAbstractCom();

    CAbstractCom(const CAbstractCom&) = delete;
    CAbstractCom& operator=(const CAbstractCom&) = delete;

    virtual QDX_ERROR_CODE load() = 0;
    virtual QDX_ERROR_CODE open_by_index(uint8_t index) = 0;
    virtual QDX_ERROR_CODE open_by_name(const std::string& description) = 0;
    virtual QDX_ERROR_CODE open_by_sn(const std::string& serial_number) = 0;
    virtual QDX_ERROR_CODE open_by_location(uint32_t location) = 0;
    virtual QDX_ERROR_CODE open_by_tcpip(const std::string& address, int32_t port) = 0;
    virtual bool is_open();
    virtual QDX_ERROR_CODE close() = 0;
    virtual uint32_t get_rx_bytes();
    virtual QDX_ERROR_CODE read(uint8_t* data, uint32_t length) = 0;
    virtual QDX_ERROR_CODE write(const uint8_t* data, uint32_t length) = 0;
    virtual QDX_ERROR_CODE purge_tx() = 0;
    virtual QDX_ERROR_CODE purge_rx() = 0;

    // Native handle (D2XX handle, libusb device handle or socket descriptor); null when closed.
    void* get_com_handle() const { return m_handle.load(); }
    boost::shared_ptr<CComInfo> get_com_info() const;

    // Takes every received byte not yet taken, in arrival order.
    std::vector<uint8_t> read_input_data();
    // The same, with the stream offset of the first byte taken: bytes are
    // numbered from the transport's construction on, dropped ones included.
    std::vector<uint8_t> read_input_data(uint64_t& stream_offset);
    // The same, with the stream offsets just after the last byte of each
    // record that ended within the bytes taken, in order: a link that carries
    // the card's bytes in records (TCP) tells the parser where they lie, and
    // a link without records gives none.
    std::vector<uint8_t> read_input_data(uint64_t& stream_offset, std::vector<uint64_t>& record_ends);
    // True when bytes were delivered since the previous successful wait; false
    // after one receive wait without bytes or while the receive thread stops.
    bool wait_for_rx_bytes();

    // Bound of a write: the wait for the peer's acknowledgement (TCP) or the
    // USB transfer. The link's own, never a request's reply time-out.
    void set_write_timeout(uint32_t milliseconds) { m_write_timeout_ms.store(milliseconds); }
    uint32_t get_write_timeout() const { return m_write_timeout_ms.load(); }

    // Stream offset after the last byte received from the board before the
    // latest write was accepted: a reply that ends there or earlier answers an
    // older request. 0 when the transport cannot tell. Each transport's write
    // sets it: the TCP transport at the peer's acknowledgement, a transport
    // without one just before it sends (set_write_boundary(get_rx_delivered())).
    uint64_t get_write_boundary() const;

    // Stream offset after the last byte delivered so far.
    uint64_t get_rx_delivered();

    // Bytes dropped because the receive buffer was full.
    uint64_t get_rx_dropped();
    uint32_t get_largest_rx_bytes();

protected:
    // The receive-thread contract: append one chunk, set the receive count and
    // the ready flag, then wake every waiter.
    void deliver_rx_bytes(const uint8_t* data, size_t length);
    // The same for a link that frames the card's bytes in records: each
    // offset is the stream offset just after a record's last byte.
    void deliver_rx_bytes(const uint8_t* data, size_t length, const std::vector<uint64_t>& record_ends);
    // While set, waiting consumers return without data.
    void set_rx_stop(bool stop);
    // After the receive thread ended: ready flag, stop flag and receive count cleared.
    void reset_rx_state();
    void clear_rx_buffer();
    void set_handle(void* handle) { m_handle.store(handle); }
    void set_com_info(const boost::shared_ptr<CComInfo>& info);
    void note_largest_rx_bytes(uint32_t count);
    void set_write_boundary(uint64_t offset);

    boost::shared_ptr<CComInfo> m_com_info;

private:
    std::atomic<void*> m_handle{nullptr};
    std::vector<uint8_t> m_rx_buffer;
    std::vector<uint64_t> m_record_ends;
    uint8_t m_rx_ready = 0;
    uint8_t m_rx_stop = 0;
    boost::posix_time::time_duration m_rx_wait = boost::posix_time::milliseconds(30);
    boost::condition_variable m_rx_cond;
    mutable boost::mutex m_rx_mutex;
    uint32_t m_rx_count = 0;
    uint32_t m_rx_count_max = 0;
    uint64_t m_rx_dropped = 0;
    uint64_t m_rx_delivered = 0;
    // Under the receive mutex, not an atomic: an ARMv6 core has no 64-bit
    // atomic instructions.
    uint64_t m_write_boundary = 0;
    std::atomic<uint32_t> m_write_timeout_ms{1000};
};

#endif
