// How long a file chunk in flight may wait for its SEND_MSG report. The
// chunk goes out in a message window of the bus arbiter's macrocycle, after
// the messages queued before it, so the wait is counted in macrocycles; a
// report that does not come by then was lost (purged, never scanned, or
// dropped from a full event FIFO), and the emission ends instead of waiting
// for good.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "BusKernFileTransfer.h"
#include "BusKernMemMng.h"
#include "FipCodeTiming.h"

namespace {

// Never shorter than the receiver's own wait for its next chunk.
constexpr double kShortestWait = FT_RECEPTION_TIMEOUT;
// Macrocycles granted to every report due before the chunk's, and to its own.
constexpr double kMacrocyclesPerReport = 4.0;
// An identifier exchange at most: the identifier frame and the longest
// answer (8 + 136 bytes on the wire), each followed by a full slot of
// silence.
constexpr double kExchangeBits = (8 + 136) * 8;

// Seconds of one instruction text: its time argument in slot times, or one
// identifier exchange; 0 for what takes no bus time.
double instructionSeconds(const FIP_INSTRUCTION& slot, double bit_seconds, double slot_seconds)
{
    char text[FIP_INSTRUCTION_SIZE + 1] = {};
    memcpy(text, slot, FIP_INSTRUCTION_SIZE);
    const char* paren = strchr(text, '(');
    const size_t name_length = paren != nullptr ? static_cast<size_t>(paren - text) : strlen(text);
    auto is = [&](const char* name) { return strlen(name) == name_length && strncmp(text, name, name_length) == 0; };
    if (is("SEND_ID_DAT") || is("SEND_ID_MSG") || is("TESTP"))
        return kExchangeBits * bit_seconds + 2 * slot_seconds;
    if (paren == nullptr)
        return 0;
    const char* argument = paren + 1;
    if (is("SUSPEND")) {  // SUSPEND(number,delay)
        argument = strchr(argument, ',');
        if (argument == nullptr)
            return 0;
        ++argument;
    } else if (!is("WAIT_TIME") && !is("WAIT_SYNC") && !is("SEND_MSG") && !is("SEND_APER")) {
        return 0;
    }
    return static_cast<double>(strtoul(argument, nullptr, 0) & 0xFFFF) * slot_seconds;
}

double tableSeconds(const FIP_INSTRUCTION* slots, uint16_t count, double bit_seconds, double slot_seconds)
{
    double total = 0;
    for (uint16_t i = 0; slots != nullptr && i < count; ++i)
        total += instructionSeconds(slots[i], bit_seconds, slot_seconds);
    return total;
}

} // namespace

namespace buskern {

// The longer of the station's two macrocycles; 0 when it holds no arbiter
// (the bus is driven by another station, whose cycle it does not know).
double macrocycleSeconds(const FIP_USERCONF* conf)
{
    if (conf == nullptr || conf->is_arbiter == 0 || conf->arbiter == nullptr)
        return 0;
    const double bit_seconds = fipcode::bitTimeTenths(conf->speed) * 1e-7;
    const double slot_seconds = fipcode::slotTimeTenths(conf->speed, conf->t_slot) * 1e-7;
    const FIP_USERARBITER& ba = *conf->arbiter;
    return std::max(tableSeconds(ba.ba_1_instructions, ba.nb_ba_1_instructions, bit_seconds, slot_seconds),
                    tableSeconds(ba.ba_2_instructions, ba.nb_ba_2_instructions, bit_seconds, slot_seconds));
}

double chunkReportBound(buskern_device_handle session, uint32_t reports_ahead)
{
    const double cycles = kMacrocyclesPerReport * (static_cast<double>(reports_ahead) + 1);
    return std::max(kShortestWait, std::ceil(cycles * macrocycleSeconds(getFipUserConf(session))));
}

} // namespace buskern
