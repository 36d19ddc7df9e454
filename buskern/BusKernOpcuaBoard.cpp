// The gateway's board reader: one thread that makes the reads the server
// asks for, one at a time in the order asked, and tells whether the board
// answers.
#include "BusKernOpcuaBoard.h"

#include "FipCodeAccess.h"

#include <cstring>
#include <system_error>

namespace buskern {
namespace opcua {

namespace {

constexpr uint8_t kConsumed = 1;

// True when the board answered, whatever it said: only the card link's own
// failures (no reply, a reply or an acknowledgement that did not come, a
// transport that failed or closed) mean that nothing came back. A reply too
// long for its buffer and an unknown status word came from the board.
bool boardAnswered(QDX_ERROR_CODE code)
{
    return (code >> 16) != 0x3010u || code == 0x3010000Du || code == 0x30100013u;
}

// The read of a consumed variable, as buskern_read_var_by_id makes it, but
// into the caller's buffer only.
QDX_ERROR_CODE readConsumed(buskern_device_handle session, uint16_t identifier, uint8_t* data)
{
    uint16_t key = 0;
    if (const QDX_ERROR_CODE rc = GET_ACCESSKEY(session, identifier, kConsumed, &key))
        return rc;
    uint8_t prompt = 0, refreshed = 0;
    return FIP_READ_VAR(session, key, data, &prompt, &refreshed);
}

} // namespace

BoardReader::BoardReader(buskern_device_handle session) : session_(session), lastCallEnd_(Clock::now()) {}

BoardReader::~BoardReader()
{
    stop();
}

bool BoardReader::start()
{
    try {
        thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void BoardReader::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    answered_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void BoardReader::loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (queue_.empty() &&
            work_.wait_until(lock, lastCallEnd_ + kProbePeriod, [&] { return stopping_ || !queue_.empty(); }) &&
            stopping_)
            break;
        serveNext(lock);
    }
}

// The oldest read asked, or a question to the board when none is; the lock
// is let go for the board's time.
void BoardReader::serveNext(std::unique_lock<std::mutex>& lock)
{
    Slot* slot = nullptr;
    uint16_t identifier = 0;
    uint64_t ask = 0;
    if (!queue_.empty()) {
        identifier = queue_.front();
        queue_.pop_front();
        slot = &slots_[identifier];
        slot->queued = false;
        ask = slot->asked;
    }
    inCall_ = true;
    callSince_ = Clock::now();
    lock.unlock();
    uint8_t data[kReadSize] = {};
    const QDX_ERROR_CODE rc = slot ? readConsumed(session_, identifier, data) : FIP_READ_LSTPRESENT(session_, nullptr);
    lock.lock();
    inCall_ = false;
    lastCallEnd_ = Clock::now();
    unanswered_ = !boardAnswered(rc);
    if (!unanswered_)
        gaveUp_ = false;
    if (slot) {
        memcpy(slot->data, data, sizeof data);
        slot->code = rc;
        slot->done = ask;
    }
    answered_.notify_all();
}

bool BoardReader::unansweredLocked(Clock::time_point now) const
{
    return unanswered_ || (inCall_ && now - callSince_ >= kSilentAfter);
}

bool BoardReader::silentLocked(Clock::time_point now) const
{
    return gaveUp_ || unansweredLocked(now);
}

bool BoardReader::unanswered()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return unansweredLocked(Clock::now());
}

bool BoardReader::silent()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return silentLocked(Clock::now());
}

BoardReader::Outcome BoardReader::read(uint16_t identifier, uint8_t* data, QDX_ERROR_CODE* code)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    if (stopping_ || silentLocked(now))
        return Outcome::Silent;
    Slot& slot = slots_[identifier];
    const uint64_t ask = ++slot.asked;
    if (!slot.queued) {
        slot.queued = true;
        queue_.push_back(identifier);
        work_.notify_one();
    }
    if (!answered_.wait_until(lock, now + kPatience, [&] { return stopping_ || slot.done >= ask; }) ||
        slot.done < ask) {
        // Later reads do not wait for this board until it answers again.
        gaveUp_ = !stopping_;
        return Outcome::Silent;
    }
    memcpy(data, slot.data, kReadSize);
    *code = slot.code;
    return Outcome::Read;
}

} // namespace opcua
} // namespace buskern
