/*
 * Drives the simulated bus into the card as watcher-board events. The card's write handler starts
 * a stream thread when the scan register gets kScanStart, and stops it on any other non-empty
 * write. The thread paces frames by steady-clock time and the rate, takes each event's frames from
 * the bus under m_bus_mutex, and sends them through the card's send_event. Frame counts and the
 * event log are updated under m_mutex, and m_cond wakes the waiters. The thread rereads rate,
 * frames per event and limit under that mutex, so changes apply mid-scan.
 */
#include "SimWatcher.h"

#include "IProtocol.h"

namespace simcard {

namespace {

const uint8_t kScanStart = 4;
const auto kTick = std::chrono::milliseconds(1);

} // namespace

SimWatcher::SimWatcher(SimCard& card, uint8_t speed_code)
    : m_card(card)
    , m_bus(speed_code)
{
    // Speed codes 0 to 3 are stored as 1 to 4 and any other code as 0; the default code 1 gives a
    // register value of 2.
    m_card.set_id_value(REG_SPEED, Bytes{uint8_t(speed_code <= 3 ? speed_code + 1 : 0)});
    m_card.set_id_value(REG_TRIGGER, Bytes(5, 0));
    m_card.set_write_handler([this](uint8_t id, const Bytes& value) { on_write(id, value); });
}

SimWatcher::~SimWatcher()
{
    // The handler is cleared before the stream stops, so the card no longer calls into this object
    // while it is torn down.
    m_card.set_write_handler(WriteHandler());
    stop_stream();
}

void SimWatcher::set_rate(uint32_t frames_per_second)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A rate of 0 becomes 1 frame a second, so a running scan still sends frames.
    m_rate = std::max<uint32_t>(frames_per_second, 1);
}

void SimWatcher::set_frames_per_event(unsigned frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_per_event = std::max(frames, 1u);
}

void SimWatcher::set_frame_limit(uint64_t frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limit = frames;
}

bool SimWatcher::wait_for_scanning(bool on, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, timeout, [&] { return m_scanning == on; });
}

bool SimWatcher::wait_for_frames(uint64_t frames, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, timeout, [&] { return m_sent >= frames; });
}

uint64_t SimWatcher::frames_sent()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

std::vector<Bytes> SimWatcher::events_sent()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<Bytes>(m_log.begin(), m_log.end());
}

void SimWatcher::overflow_next_event()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_overflow_next = true;
}

void SimWatcher::send_cut_event(size_t at)
{
    // The frame goes out with CP 0 as a bare record, outside send_event's counter, but it still
    // takes one frame from the bus, so the stream's next frames follow it.
    const Bytes frame = SimCard::event_frame(EVENT_ID, 0, IProtocol::SW_OK, next_event_data(1), m_card.crc_replies());
    // An `at` past the frame's end sends the whole frame.
    m_card.send_record(Bytes(frame.begin(), frame.begin() + std::min(at, frame.size())));
}

void SimWatcher::send_garbage(const Bytes& bytes)
{
    m_card.send_record(bytes);
}

void SimWatcher::drop_connection()
{
    m_card.drop_connection();
}

// On the card's serving thread, after the card stored the value.
void SimWatcher::on_write(uint8_t id, const Bytes& value)
{
    if (id != REG_SCAN || value.empty())
        return;
    if (value[0] == kScanStart)
        start_stream();
    else
        stop_stream();
}

void SimWatcher::start_stream()
{
    // A start write during a scan is ignored.
    if (m_scanning)
        return;
    // A thread that stopped at its frame limit is still joinable; assigning a new thread to it
    // without joining would terminate the program.
    if (m_thread.joinable())
        m_thread.join(); // a stream that ended at its frame limit
    uint32_t rate = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_scanning = true;
        rate = m_rate;
    }
    {
        // The frames of the scan are dated by the wall clock they are sent
        // on, and spaced by the rate they are sent at.
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::lock_guard<std::mutex> lock(m_bus_mutex);
        m_bus.set_pace(rate, uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    }
    m_cond.notify_all();
    m_thread = std::thread(&SimWatcher::stream, this);
}

void SimWatcher::stop_stream()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_scanning = false;
    }
    m_cond.notify_all();
    // The stream thread must not join itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

// Sends as many frames as the rate allows since the stream began, one event
// per m_per_event frames, and waits a tick in between.
void SimWatcher::stream()
{
    const auto begin = std::chrono::steady_clock::now();
    uint64_t streamed = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_scanning) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
        // The count is cumulative since the scan began: 2500 µs at 1000 frames a second gives 2
        // frames due.
        const uint64_t due = uint64_t(elapsed.count()) * m_rate / 1000000u;
        while (m_scanning && streamed < due && (m_limit == 0 || m_sent < m_limit)) {
            // The last event is cut to the frames the limit leaves: limit 10, 8 sent, 8 per event
            // gives an event of 2 frames.
            const unsigned frames = unsigned(std::min<uint64_t>(m_per_event, m_limit ? m_limit - m_sent : m_per_event));
            const uint16_t sw = m_overflow_next ? IProtocol::SW_FIFO_OVERFLOW : IProtocol::SW_OK;
            m_overflow_next = false;
            // The lock is released while frames are built and sent, so setters and waiters are not
            // held up by the send.
            lock.unlock();
            const Bytes data = next_event_data(frames);
            const Bytes event = m_card.send_event(EVENT_ID, data, sw);
            lock.lock();
            m_log.push_back(event);
            // The log keeps only the newest DEFAULT_LOG_LIMIT events.
            if (m_log.size() > DEFAULT_LOG_LIMIT)
                m_log.pop_front();
            m_sent += frames;
            streamed += frames;
            m_cond.notify_all();
        }
        if (m_limit != 0 && m_sent >= m_limit)
            break;
        // A stop wakes this wait at once through m_cond; otherwise the loop checks again after a
        // tick.
        m_cond.wait_for(lock, kTick);
    }
    // Reset here as well, so that scanning() and wait_for_scanning(false) report a stream that
    // ended at its limit.
    m_scanning = false;
    m_cond.notify_all();
}

Bytes SimWatcher::next_event_data(unsigned frames)
{
    Bytes data;
    std::lock_guard<std::mutex> lock(m_bus_mutex);
    for (unsigned i = 0; i < frames; ++i) {
        const Bytes record = frame_record(m_bus.next());
        data.insert(data.end(), record.begin(), record.end());
    }
    return data;
}

} // namespace simcard
