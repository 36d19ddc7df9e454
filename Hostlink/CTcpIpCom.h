// Transport to a board reached through a TCP byte stream (a gateway that
// relays the card protocol).
//
// Every record on the stream, in both directions, is an 8-character length
// header (TcpRecordHeader.h) followed by that many bytes. The host sends each
// write as one record and the peer acknowledges it with an empty record; the
// peer's non-empty records carry the card's bytes (replies and events). One
// receive thread owns every read of the socket: it hands each acknowledgement
// to the waiting write and appends card bytes to the receive buffer.
#ifndef HOSTLINK_CTCPIPCOM_H
#define HOSTLINK_CTCPIPCOM_H

#include <stdint.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/thread.hpp>

#include "CAbstractCom.h"
#include "TcpRecordDecoder.h"

static const QDX_ERROR_CODE HL_ERR_TCP_WRITE = 0x30104000;      // "Writing error on the socket."
static const QDX_ERROR_CODE HL_ERR_TCP_CONNECT = 0x30104001;    // malformed address or failed connection
static const QDX_ERROR_CODE HL_ERR_TCP_BAD_HEADER = 0x30104002; // the peer sent a header that is not a length
static const QDX_ERROR_CODE HL_ERR_TCP_READ = 0x30104003;       // the peer closed the link or the socket failed
// The peer has not taken the previous record yet: this one was not sent.
// Not in the error table: the card client answers the request's own
// no-reply code instead.
static const QDX_ERROR_CODE HL_ERR_TCP_NOT_TAKEN = 0x30104004;

class CTcpIpCom : public CAbstractCom {
public:
    // How long a write waits for the peer's acknowledgement, by default: the
    // card library's reply time-out, so that a board that stopped taking
    // requests holds a request no longer than one that took it and does not
    // answer.
    static constexpr uint32_t ANSWER_TIMEOUT_MS = 1000;

    explicit CTcpIpCom(boost::asio::io_context& io);
    ~CTcpIpCom() override;

    QDX_ERROR_CODE load() override;
    QDX_ERROR_CODE open_by_index(uint8_t index) override;
    QDX_ERROR_CODE open_by_name(const std::string& description) override;
    QDX_ERROR_CODE open_by_sn(const std::string& serial_number) override;
    QDX_ERROR_CODE open_by_location(uint32_t location) override;
    QDX_ERROR_CODE open_by_tcpip(const std::string& address, int32_t port) override;
    QDX_ERROR_CODE close() override;
    // The receive thread owns the socket: received bytes come through
    // read_input_data, so this returns "Not implemented function.".
    QDX_ERROR_CODE read(uint8_t* data, uint32_t length) override;
    // Sends one record and waits (at most the write time-out) for its
    // acknowledgement. Once the record has gone, any end but its
    // acknowledgement (the time-out, the link ending, a bad header, a close)
    // answers HL_ERR_TCP_WRITE: the peer may have taken the record and may
    // carry it out, so the write did not fail for sure. Only a write that
    // never sent its record answers the link's reason (or HL_ERR_TCP_WRITE
    // when the socket refused it).
    //
    // Acknowledgements carry no name: a write can tell its own only when no
    // other is owed. A write that timed out leaves its acknowledgement owed,
    // and so does a record sent without waiting (send_unacknowledged): while
    // any is owed, every write answers HL_ERR_TCP_NOT_TAKEN at once without
    // sending anything. Nothing is owed again once all the owed ones came,
    // or once the layer above, which can tell the peer's replies apart,
    // knows that every one came or never will (settle_acknowledgements).
    QDX_ERROR_CODE write(const uint8_t* data, uint32_t length) override;
    QDX_ERROR_CODE purge_tx() override;
    QDX_ERROR_CODE purge_rx() override;
    // Sends one record and returns without waiting for its acknowledgement,
    // which is owed from then on (the peer may take the record or not). The
    // link's reason when it ended, HL_ERR_TCP_WRITE when the socket refused
    // the record.
    QDX_ERROR_CODE send_unacknowledged(const uint8_t* data, uint32_t length);
    // Every record sent so far has been acknowledged or never will be (the
    // caller knows it from a reply that the peer sends after them all):
    // nothing is owed any more.
    void settle_acknowledgements();

    QDX_ERROR_CODE start_listening_thread();
    QDX_ERROR_CODE stop_listening_thread();
    uint16_t get_cp_listening_loop() const { return m_cp_loop.load(); }
    uint16_t get_cp_listening_loop_with_data() const { return m_cp_loop_with_data.load(); }

    // Why the link ended: HL_ERR_TCP_READ or HL_ERR_TCP_BAD_HEADER when it ended by
    // itself, HL_ERR_COM_CLOSED after close; 0 while it holds.
    QDX_ERROR_CODE get_link_error();

private:
    struct Answer {
        std::array<uint8_t, 8> header;
        uint64_t stream_offset = 0; // card bytes received before it
    };

    void connect_bounded(const boost::asio::ip::tcp::endpoint& peer, boost::system::error_code& ec);
    void listening_loop();
    bool wait_readable();
    bool decode(const uint8_t* data, size_t length);
    void deliver_answer(const uint8_t* header);
    void fail_link(QDX_ERROR_CODE code);
    void release_link();
    QDX_ERROR_CODE wait_for_answer(Answer& answer);
    QDX_ERROR_CODE why_closed();
    boost::system::error_code send_record(const uint8_t* data, uint32_t length);

    boost::shared_ptr<boost::thread> m_thread;
    std::atomic<uint8_t> m_loop_stop{1};
    std::atomic<uint16_t> m_cp_loop{0};
    std::atomic<uint16_t> m_cp_loop_with_data{0};
    boost::asio::ip::tcp::socket m_socket;
    int m_wake_fd = -1; // wakes the receive thread out of poll when it must stop

    // Record decoder, used by the receive thread only.
    TcpRecordDecoder m_decoder;
    std::vector<uint8_t> m_payload;
    std::vector<uint64_t> m_record_ends; // of the records in m_payload

    boost::mutex m_write_mutex; // one write (and its acknowledgement) at a time; also guards the socket's life
    boost::mutex m_answer_mutex;
    boost::condition_variable m_answer_cond;
    // Acknowledgements of records whose writes gave up or did not wait: the
    // peer may still send them, and no write can tell its own meanwhile.
    uint32_t m_acks_owed = 0;
    // The write waiting for its acknowledgement (the first to come, as none
    // is owed), and that acknowledgement once it came.
    bool m_write_waiting = false;
    bool m_ack_came = false;
    Answer m_own;
    QDX_ERROR_CODE m_link_error = 0;
};

#endif
