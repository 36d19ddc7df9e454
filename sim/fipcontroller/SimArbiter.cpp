// The bus arbiter's work on the simulated bus: the running arbiter's program
// is read word by word from its controller's memory and carried out. Frames
// take the time the bus speed gives them; values, messages and aperiodic
// requests move between the stations' controllers.
#include <algorithm>

#include "SimBus.h"
#include "SimController.h"
#include "SimTables.h"

namespace simfip {

namespace {

constexpr uint16_t kSendIdDat = 0x0023, kSendIdMsg = 0x0025, kSendMsg = 0x0004, kSendAper = 0x000B;
constexpr uint16_t kSuspend = 0x0038, kWaitTime = 0x0010, kWaitSync = 0x0031, kEnd = 0x0022;
constexpr uint16_t kEventSendVar = 0x0100, kEventSendVarP = 0x8100;
constexpr uint16_t kEventReceiveVar = 0x0200, kEventReceiveVarP = 0x8200;
constexpr uint16_t kEventSendMsg = 0x0140, kEventReceiveMsg = 0x0240;
constexpr uint16_t kEventSendApu = 0x0130, kEventSendApn = 0x0131;
constexpr uint16_t kEventBaActivity = 0x0400, kEventBaIdle = 0x0408;
constexpr uint16_t kReportDelivered = 0x1000, kReportFailed = 0x4000;
constexpr uint8_t kRefreshed = 0x05, kNotRefreshed = 0x04;
constexpr uint8_t kMsgAcknowledged = 0x10;
constexpr size_t kMessageBytes = 266;
constexpr size_t kReceptionRoom = 30;  // received messages a station keeps until its host reads them
// The identifier of the presence test (TESTP): the arbiter asks, in turn,
// for the presence identifier of each subscriber its TESTP table holds.
constexpr uint16_t kPresenceTest = 0x9080;
constexpr uint32_t kTestpTable = 128;  // word offset in the bus arbitrator zone, 2 words an entry
constexpr int kBaMaxSubscriberWord = 37;

bool isPresenceIdentifier(uint16_t identifier)
{
    return (identifier & 0xFF00) == 0x1400;
}

// Subscriber n is bit n % 8 of byte n / 8 of the present list.
void markPresence(uint8_t* list, uint8_t subscriber, bool present)
{
    const uint8_t bit = static_cast<uint8_t>(1u << (subscriber % 8));
    if (present)
        list[subscriber / 8] |= bit;
    else
        list[subscriber / 8] &= static_cast<uint8_t>(~bit);
}

double bitTime(uint8_t speed)
{
    static const double bits[4] = {32e-6, 1e-6, 0.4e-6, 0.2e-6};
    return bits[speed & 3];
}

} // namespace

// Time of a frame of `bytes` bytes (control byte and data) at this speed.
double Bus::frameTime(size_t bytes) const
{
    return (8.0 * static_cast<double>(bytes) + 50.0) * bitTime(m_speed);
}

// Turnaround and silence of the arbiter's network configuration.
double Bus::turnaround(const Controller& a) const
{
    static const double unit[4] = {128e-6, 0.625e-6, 0.5e-6, 0.5e-6};
    const uint16_t timer = a.confWord(FIP_TIMER_CNT_WORD);
    return ((timer >> 2) & 0x3F) * unit[m_speed & 3] + 1.25 * bitTime(m_speed);
}

double Bus::silence(const Controller& a) const
{
    static const double unit[4] = {1024e-6, 5e-6, 4e-6, 4e-6};
    const uint16_t timer = a.confWord(FIP_TIMER_CNT_WORD);
    return ((timer >> 8) & 0x3F) * unit[m_speed & 3];
}

void Bus::advance(double seconds)
{
    std::lock_guard<std::mutex> lock(m_now_mutex);
    m_now += seconds;
}

// The station whose bus arbiter drives the bus, -1 when none runs: of the
// started arbiters the one started first. The others stay idle behind it
// (their status says so, and each is told once by a BA_IDLE event); when it
// stops, the next one takes over with a BA_ACTIVITY event.
int Bus::electArbiter()
{
    int chosen = -1;
    for (size_t i = 0; i < m_stations.size(); ++i) {
        Controller* c = m_stations[i];
        if (c == nullptr || !c->station().ba_running)
            continue;
        if (chosen < 0 || c->station().ba_start_order < m_stations[chosen]->station().ba_start_order)
            chosen = static_cast<int>(i);
    }
    for (size_t i = 0; i < m_stations.size(); ++i) {
        Controller* c = m_stations[i];
        if (c == nullptr || !c->station().ba_running || static_cast<int>(i) == chosen ||
            c->station().ba_status == kBaIdle)
            continue;
        c->station().ba_status = kBaIdle;
        c->pushEventLocked({kEventBaIdle, 0});
    }
    if (chosen >= 0 && m_stations[chosen]->station().ba_status == kBaIdle)
        m_stations[chosen]->pushEventLocked({kEventBaActivity, 0});
    return chosen;
}

// One exchange ID_DAT / RP_DAT for an identifier: the producer's value goes to
// every consumer with its refreshment status. False when nobody answered.
// Every station on the bus hears each frame on both channels, without error
// on a simulated bus: its medium counters (16 bits, wrapping like the
// controller's) count them.
void Bus::heard(uint16_t frames)
{
    for (Controller* c : m_stations)
        if (c != nullptr && !c->faultsLocked().silent)
            c->station().medium_ok = static_cast<uint16_t>(c->station().medium_ok + frames);
}

bool Bus::exchangeVariable(Controller& a, uint16_t identifier)
{
    const bool answered = exchangeValue(a, identifier);
    if (isPresenceIdentifier(identifier))
        for (Controller* c : m_stations)
            if (c != nullptr && !c->faultsLocked().silent)
                markPresence(c->station().present, static_cast<uint8_t>(identifier), answered);
    return answered;
}

// The presence test of TESTP: the next subscriber of the arbiter's TESTP
// table, from 0 to its highest subscriber number and round again.
void Bus::testPresence(Controller& a, uint32_t zone)
{
    const uint16_t highest = std::min<uint16_t>(a.confWord(kBaMaxSubscriberWord), 255);
    if (m_testp_next > highest)
        m_testp_next = 0;
    const uint16_t identifier = a.memoryWord(zone + kTestpTable + 2u * m_testp_next);
    m_testp_next = static_cast<uint16_t>(m_testp_next + 1);
    exchangeVariable(a, identifier);
}

bool Bus::exchangeValue(Controller& a, uint16_t identifier)
{
    const double t = turnaround(a);
    advance(frameTime(3));
    heard(1);  // ID_DAT
    Controller* producer = nullptr;
    VarDescriptor produced;
    for (Controller* c : m_stations) {
        if (c == nullptr || c->faultsLocked().silent)
            continue;
        FrameDescriptor f;
        if (!frameDescriptor(*c, identifier, &f))
            continue;
        const VarDescriptor d = descriptor(*c, static_cast<uint16_t>(f.var_desc_ptr / 16));
        if (d.valid && d.produced && d.identifier == identifier) {
            producer = c;
            produced = d;
            break;
        }
    }
    if (producer == nullptr) {
        advance(silence(a));
        // A presence identifier left unanswered only tells that its
        // subscriber is absent.
        if (!isPresenceIdentifier(identifier))
            a.station().no_echo++;
        return false;
    }
    uint8_t* page = producer->pageBytes(produced.value_page);
    Controller::VarState& pv = producer->station().vars[produced.key];
    // The status says whether the host wrote the value within its period.
    if (produced.refreshment) {
        FrameDescriptor f;
        frameDescriptor(*producer, identifier, &f);
        const double period = periodSeconds(f.production_period);
        const bool fresh = pv.written_at >= 0 && (period <= 0 ? pv.written : now() - pv.written_at <= period);
        const uint8_t l = produced.frame_length;
        if (l >= 1 && l <= 126) {
            page[2 + l - 1] = fresh ? kRefreshed : kNotRefreshed;
            if (produced.time_variable && l >= 5) {
                // The production time is a 32-bit microsecond count that
                // wraps; a value never written (written_at < 0) has none yet.
                const uint32_t us = pv.written_at < 0
                                        ? 0
                                        : static_cast<uint32_t>(static_cast<uint64_t>(pv.written_at * 1e6));
                for (int i = 0; i < 4; ++i)
                    page[2 + l - 5 + i] = static_cast<uint8_t>(us >> (24 - 8 * i));
            }
        }
    }
    pv.written = false;
    const size_t value_bytes = 2u + produced.frame_length;
    advance(t + frameTime(1 + value_bytes) + t);
    heard(1);  // RP_DAT
    if (produced.event_word == kEventSendVar || produced.event_word == kEventSendVarP)
        producer->pushEventLocked({produced.event_word, produced.key});
    producer->statsLocked().frames_ok += 2;
    deliverValue(*producer, identifier, page, value_bytes);
    return true;
}

void Bus::deliverValue(Controller& producer, uint16_t identifier, const uint8_t* frame, size_t bytes)
{
    for (Controller* c : m_stations) {
        if (c == nullptr || c == &producer || c->faultsLocked().silent)
            continue;
        FrameDescriptor f;
        if (!frameDescriptor(*c, identifier, &f))
            continue;
        const VarDescriptor d = descriptor(*c, static_cast<uint16_t>(f.var_desc_ptr / 16));
        if (!d.valid || d.produced || d.identifier != identifier)
            continue;
        uint8_t* page = c->pageBytes(d.value_page);
        std::copy(frame, frame + std::min<size_t>(bytes, 128), page);
        c->station().vars[d.key].received_at = now();
        c->statsLocked().frames_ok += 2;
        if (d.event_word == kEventReceiveVar || d.event_word == kEventReceiveVarP)
            c->pushEventLocked({d.event_word, 0});
    }
}

// The receivers of a message: stations that take messages for its
// destination identifier (or for its source identifier, on a connection
// declared for reception) and accept its destination segment.
std::vector<Controller*> Bus::receivers(const Controller& sender, const Bytes& msg) const
{
    const uint16_t destination = static_cast<uint16_t>((msg[4] << 8) | msg[5]);
    const uint16_t source = static_cast<uint16_t>((msg[7] << 8) | msg[8]);
    const uint8_t segment = msg[6];
    std::vector<Controller*> found;
    for (Controller* c : m_stations) {
        if (c == nullptr || c == &sender || c->faultsLocked().silent)
            continue;
        if (c->memoryWord(0x0100u + segment) != 2)
            continue;
        FrameDescriptor f;
        const bool takes = (frameDescriptor(*c, destination, &f) && f.reception) ||
                           (frameDescriptor(*c, source, &f) && f.reception);
        if (takes)
            found.push_back(c);
    }
    return found;
}

// Sends the oldest message of a station's FIFO: every receiver queues it;
// an acknowledged one comes back with its acknowledgement unless the
// receiver is gone or the acknowledgement is lost.
void Bus::sendMessage(Controller& a, Controller& sender, std::deque<Bytes>& fifo)
{
    const Bytes msg = fifo.front();
    fifo.pop_front();
    const size_t length = static_cast<size_t>((msg[2] << 8) | msg[3]);  // address bytes and data, big-endian
    const size_t data = length > 6 ? std::min<size_t>(length - 6, 256) : 0;
    const double t = turnaround(a);
    advance(frameTime(3) + t + frameTime(1 + 6 + data) + t);
    heard(2);  // the message's identifier and its RP_MSG
    const std::vector<Controller*> to = receivers(sender, msg);
    bool delivered = false;
    for (Controller* c : to) {
        Bytes received(kMessageBytes, 0);
        // The reception buffer: a word the host does not use, the data
        // length most significant byte first, then the address and data.
        received[2] = static_cast<uint8_t>(data >> 8);
        received[3] = static_cast<uint8_t>(data);
        std::copy(msg.begin() + 4, msg.begin() + 10 + static_cast<long>(data), received.begin() + 4);
        // A receiver whose queue is full drops the message: it neither
        // keeps nor acknowledges it.
        if (c->station().reception.size() < kReceptionRoom) {
            c->station().reception.push_back(received);
            c->pushEventLocked({kEventReceiveMsg, 0});
            delivered = true;
        }
    }
    if (msg[1] & kMsgAcknowledged) {
        if (delivered) {
            advance(frameTime(3) + t);
            heard(1);  // RP_ACK
        } else {
            advance(silence(a));  // nobody acknowledges
        }
        delivered = delivered && !sender.faultsLocked().lose_acknowledgements;
    }
    if (sender.faultsLocked().lose_send_reports)
        return;
    sender.pushEventLocked({kEventSendMsg, static_cast<uint16_t>(delivered ? kReportDelivered : kReportFailed)});
}

void Bus::serveMessageIdentifier(Controller& a, uint16_t identifier)
{
    advance(frameTime(3));
    heard(1);  // ID_MSG
    for (Controller* c : m_stations) {
        if (c == nullptr || c->faultsLocked().silent)
            continue;
        FrameDescriptor f;
        if (!frameDescriptor(*c, identifier, &f) || f.msg_channel < 1 || f.msg_channel > 8)
            continue;
        std::deque<Bytes>& fifo = c->station().emission[f.msg_channel];
        if (!fifo.empty()) {
            sendMessage(a, *c, fifo);
            return;
        }
    }
    advance(silence(a));
}

// A window for the messages of channel 0 of every station.
void Bus::serveMessageWindow(Controller& a, double window)
{
    const double end = now() + window;
    for (Controller* c : m_stations) {
        if (c == nullptr || c->faultsLocked().silent)
            continue;
        std::deque<Bytes>& fifo = c->station().emission[0];
        while (!fifo.empty() && now() < end)
            sendMessage(a, *c, fifo);
    }
}

// A window for the aperiodic variable requests, urgent ones first.
void Bus::serveAperiodicWindow(Controller& a, double window)
{
    const double end = now() + window;
    for (int queue = 0; queue < 2; ++queue)
        for (Controller* c : m_stations) {
            if (c == nullptr || c->faultsLocked().silent)
                continue;
            std::deque<uint16_t>& keys = c->station().aperiodic[queue];
            while (!keys.empty() && now() < end) {
                const VarDescriptor d = descriptor(*c, keys.front());
                keys.pop_front();
                if (d.valid)
                    exchangeVariable(a, d.identifier);
                c->pushEventLocked({queue == 0 ? kEventSendApu : kEventSendApn, 0});
            }
        }
}

void Bus::endOfCycle()
{
    for (Controller* c : m_stations)
        if (c != nullptr)
            c->endOfCycle();
}

// One instruction of the arbiter's program. False when no arbiter runs.
// Time arguments count slots of the arbiter station's slot time, as the
// station files carry them.
bool Bus::step()
{
    std::lock_guard<std::mutex> bus_lock(m_mutex);
    // Every controller's lock, in station order, for the time of the
    // instruction: finding the arbiter already reads the stations' state.
    std::vector<std::unique_lock<std::mutex>> locks;
    for (Controller* c : m_stations)
        if (c != nullptr)
            locks.emplace_back(c->lock());
    const int index = electArbiter();
    if (index < 0)
        return false;
    Controller& a = *m_stations[index];
    Controller::Station& s = a.station();
    const uint32_t zone = static_cast<uint32_t>(a.confWord(BA_BASE_B_WORD)) * 1024u;
    if (m_arbiter != index || m_seen_starts != s.ba_starts) {
        // A new start: the program from its first word.
        m_arbiter = index;
        m_seen_starts = s.ba_starts;
        m_pc_program = s.ba_program;
        m_pc = s.ba_program;
        m_cycle_start = now();
        m_waiting = Waiting::None;
        m_testp_next = 0;
    }
    if (m_waiting != Waiting::None)
        return waitStep(a);
    const uint16_t op = a.memoryWord(zone + m_pc);
    const uint16_t arg = a.memoryWord(zone + m_pc + 1);
    const double slot = slotSeconds(a.confWord(FIP_TSLOT_VALUE_WORD));
    s.ba_status = static_cast<uint16_t>(0x8000 | op);
    switch (op) {
    case kSendIdDat:
        if (arg == kPresenceTest) {
            s.ba_status = kBaTesting;
            testPresence(a, zone);
        } else {
            exchangeVariable(a, arg);
        }
        m_pc += 3;
        return true;
    case kSendIdMsg:
        serveMessageIdentifier(a, arg);
        m_pc += 2;
        return true;
    case kSendMsg:
        serveMessageWindow(a, arg * slot);
        m_pc += 2;
        return true;
    case kSendAper:
        serveAperiodicWindow(a, arg * slot);
        m_pc += 2;
        return true;
    case kSuspend: {
        const uint16_t code = a.memoryWord(zone + m_pc + 2);
        m_pc += 3;
        s.ba_continue = false;
        a.pushEventLocked({code, m_pc});
        m_waiting = Waiting::Suspend;
        m_wait_until = now() + arg * slot;
        return true;
    }
    case kWaitTime:
        // The end of an elementary cycle of that length.
        m_pc += 2;
        advance(std::max(0.0, m_cycle_start + arg * slot - now()));
        m_cycle_start = now();
        endOfCycle();
        return true;
    case kWaitSync:
        m_pc += 2;
        s.ba_continue = false;
        m_waiting = Waiting::Sync;
        m_wait_until = now() + arg * slot;
        return true;
    case kEnd:
    default:
        // End of the macrocycle: a change asked for takes effect here.
        s.ba_status = static_cast<uint16_t>(0x8000 | kEnd);
        if (s.ba_switch) {
            s.ba_switch = false;
            s.ba_program = s.ba_next;
            m_pc_program = s.ba_next;
        }
        m_pc = m_pc_program;
        // A word the arbiter does not know starts the program over too; the
        // bus time always moves on, even over an empty program.
        advance(op == kEnd ? frameTime(0) : std::max(silence(a), frameTime(0)));
        return true;
    }
}

// A suspended or waiting program: goes on at the continue command's address
// (or after the wait), else the bus time moves on to the end of the wait.
bool Bus::waitStep(Controller& a)
{
    Controller::Station& s = a.station();
    if (s.ba_continue) {
        s.ba_continue = false;
        if (m_waiting == Waiting::Suspend && s.ba_resume != 0xFFFF)
            m_pc = s.ba_resume;
        m_waiting = Waiting::None;
        m_cycle_start = now();
        endOfCycle();
        return true;
    }
    const double slice = 1e-3;
    if (now() + slice >= m_wait_until) {
        advance(std::max(0.0, m_wait_until - now()));
        m_waiting = Waiting::None;
        m_cycle_start = now();
        endOfCycle();
    } else {
        advance(slice);
    }
    return true;
}

} // namespace simfip
