/*
 * Holds the receive side that every transport shares. A receive thread pushes each chunk through
 * deliver_rx_bytes into a bounded buffer, updating the counters, the record ends and a ready flag
 * before waking waiters. The frame thread blocks in wait_for_rx_bytes, then takes all buffered
 * bytes with read_input_data, which also reports their stream offset. Every accessor here takes
 * the same receive mutex, so a chunk is seen whole or not at all.
 */
#include "CAbstractCom.h"

#include <boost/make_shared.hpp>

CAbstractCom::CAbstractCom()
    : m_com_info(boost::make_shared<CComInfo>())
{
}

CAbstractCom::~CAbstractCom() = default;

bool CAbstractCom::is_open()
{
    return m_handle.load() != nullptr;
}

uint32_t CAbstractCom::get_rx_bytes()
{
    boost::mutex::scoped_lock lock(m_rx_mutex);
    return m_rx_count;
}

boost::shared_ptr<CComInfo> CAbstractCom::get_com_info() const
{
    boost::mutex::scoped_lock lock(m_rx_mutex);
    return m_com_info;
}

void CAbstractCom::set_com_info(const boost::shared_ptr<CComInfo>& info)
{
    boost::mutex::scoped_lock lock(m_rx_mutex);
    m_com_info = info;
}

std::vector<uint8_t> CAbstractCom::read_input_data()
{
    uint64_t ignored;
    return read_input_data(ignored);
}

std::vector<uint8_t> CAbstractCom::read_input_data(uint64_t& stream_offset)
{
    std::vector<uint64_t> ignored;
    return read_input_data(stream_offset, ignored);
}

std::vector<uint8_t> CAbstractCom::read_input_data(uint64_t& stream_offset, std::vector<uint64_t>& record_ends)
{
    std::vector<uint8_t> taken;
    record_ends.clear();
    boost::mutex::scoped_lock lock(m_rx_mutex);
    // Dropped bytes leave only the front of the buffer, so the first byte held is the delivered
    // total minus what remains. For example, 1000 delivered with 300 held puts the first byte at
    // 700.
    stream_offset = m_rx_delivered - m_rx_buffer.size();
    taken.swap(m_rx_buffer);
    // Ends of records whose bytes were dropped are of no use any more.
    for (uint64_t end : m_record_ends) {
        // An end equal to the offset closes a record whose bytes were taken by an earlier read, so
        // it is skipped.
        if (end > stream_offset)
            record_ends.push_back(end);
    }
    m_record_ends.clear();
    return taken;
}

uint64_t CAbstractCom::get_rx_delivered()
{
    boost::mutex::scoped_lock lock(m_rx_mutex);
    return m_rx_delivered;
}

uint64_t CAbstractCom::get_write_boundary() const
{
    boost::mutex::scoped_lock lock(m_rx_mutex);
    return m_write_boundary;
}

void CAbstractCom::set_write_boundary(uint64_t offset)
{
    boost::mutex::scoped_lock lock(m_rx_mutex);
    m_write_boundary = offset;
}

bool CAbstractCom::wait_for_rx_bytes()
{
    boost::mutex::scoped_lock lock(m_rx_mutex);
    // The loop re-checks both flags, so a wake-up without a delivery or stop goes back to waiting.
    while (!m_rx_ready && !m_rx_stop) {
        // Bytes that arrive right after a time-out are seen by the next wait.
        if (!m_rx_cond.timed_wait(lock, m_rx_wait))
            return false;
    }
    // Clearing the flag makes the next call wait for a fresh delivery.
    m_rx_ready = 0;
    return !m_rx_stop;
}

uint64_t CAbstractCom::get_rx_dropped()
{
    boost::mutex::scoped_lock lock(m_rx_mutex);
    return m_rx_dropped;
}

uint32_t CAbstractCom::get_largest_rx_bytes()
{
    boost::mutex::scoped_lock lock(m_rx_mutex);
    return m_rx_count_max;
}

void CAbstractCom::deliver_rx_bytes(const uint8_t* data, size_t length)
{
    deliver_rx_bytes(data, length, std::vector<uint64_t>());
}

void CAbstractCom::deliver_rx_bytes(const uint8_t* data, size_t length, const std::vector<uint64_t>& record_ends)
{
    if (length == 0)
        return;
    {
        boost::mutex::scoped_lock lock(m_rx_mutex);
        m_record_ends.insert(m_record_ends.end(), record_ends.begin(), record_ends.end());
        // Trims the oldest ends so at most RECORD_END_LIMIT are kept.
        if (m_record_ends.size() > RECORD_END_LIMIT)
            m_record_ends.erase(m_record_ends.begin(), m_record_ends.end() - RECORD_END_LIMIT);
        m_rx_count = static_cast<uint32_t>(length);
        m_rx_delivered += length;
        // For a chunk of RX_BUFFER_LIMIT + 10 bytes, everything held plus the chunk's first 10
        // bytes count as dropped.
        if (length >= RX_BUFFER_LIMIT) {
            // The chunk alone fills the buffer: keep its newest bytes only.
            m_rx_dropped += m_rx_buffer.size() + (length - RX_BUFFER_LIMIT);
            m_rx_buffer.assign(data + (length - RX_BUFFER_LIMIT), data + length);
        } else {
            const size_t room = RX_BUFFER_LIMIT - length;
            // For example, with 100 bytes of room and 150 held, the oldest 50 bytes are dropped.
            if (m_rx_buffer.size() > room) {
                const size_t excess = m_rx_buffer.size() - room;
                m_rx_buffer.erase(m_rx_buffer.begin(), m_rx_buffer.begin() + excess);
                m_rx_dropped += excess;
            }
            m_rx_buffer.insert(m_rx_buffer.end(), data, data + length);
        }
        m_rx_ready = 1;
    }
    // Waiters are woken after the lock is released, so they can take the mutex at once.
    m_rx_cond.notify_all();
}

void CAbstractCom::set_rx_stop(bool stop)
{
    boost::mutex::scoped_lock lock(m_rx_mutex);
    m_rx_stop = stop ? 1 : 0;
}

void CAbstractCom::reset_rx_state()
{
    boost::mutex::scoped_lock lock(m_rx_mutex);
    m_rx_ready = 0;
    m_rx_stop = 0;
    m_rx_count = 0;
}

void CAbstractCom::clear_rx_buffer()
{
    boost::mutex::scoped_lock lock(m_rx_mutex);
    m_rx_buffer.clear();
    m_record_ends.clear();
}

void CAbstractCom::note_largest_rx_bytes(uint32_t count)
{
    boost::mutex::scoped_lock lock(m_rx_mutex);
    if (count > m_rx_count_max)
        m_rx_count_max = count;
}
