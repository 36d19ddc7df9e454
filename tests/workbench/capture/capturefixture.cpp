/*
 * Writes a capture state as one text: its error counts, frame type counters, frame and unanswered
 * counts, then one line per seen identifier and per transaction, so two captures can be compared
 * as plain strings. Tick sums and durations enter only when withTicks is set.
 */
#include "capturefixture.h"

#include <sstream>

std::string stateDigest(const CaptureState& s, bool withTicks)
{
    std::ostringstream out;
    out << "errors " << s.overflowErrorCount << ' ' << s.noFedErrorCount << ' ' << s.fsdErrorCount << ' '
        << s.glitchErrorCount << ' ' << s.controlErrorCount << ' ' << s.sizeErrorCount << ' ' << s.fcsErrorCount
        << "\ntypes";
    for (quint64 c : s.frameTypeCounters)
        out << ' ' << c;
    out << "\nframes " << s.frameCount << " unanswered " << s.unansweredIdCount << '\n';
    // Tick sums depend on timing, so they are left out unless asked for.
    if (withTicks) {
        out << "ticks " << s.unansweredSilenceTicks << ' ' << s.turnaroundTicks << ' ' << s.errorBusTicks << ' '
            << s.paddingBusTicks << ' ' << s.variableBusTicks << ' ' << s.messageBusTicks << ' '
            << s.aperiodicBusTicks << '\n';
    }
    for (int id = 0; id < CaptureState::kIdentifierCount; ++id) {
        const IdentifierRecord& r = s.identifiers[size_t(id)];
        // Identifiers never seen are skipped, so the text lists only those with has set.
        if (!r.has)
            continue;
        out << "id " << id << ' ' << r.has << ' ' << int(r.lastResponseControl) << ' ' << int(r.lastStatusByte) << ' '
            << int(r.presenceState) << ' ' << r.answered;
        if (withTicks)
            out << ' ' << r.idDuration;
        out << '\n';
    }
    for (quint32 key : s.sortedTransactionKeys()) {
        const TransactionRecord& t = s.transactions.at(key);
        // std::hex stays on the stream until reset, so std::dec right after the key keeps the
        // following counts in decimal.
        out << "tx " << std::hex << key << std::dec << ' ' << t.has << ' ' << t.frameCount << ' ' << t.noReplyCount
            << ' ' << t.noAckCount << ' ' << t.noRefreshCount << ' ' << t.valueChangeCount << ' ' << t.dataLength
            << ' ' << t.glcSum << ' ' << int(t.maxJitter) << ' ' << int(t.state) << ' ' << int(t.refreshState) << ' '
            << CaptureState::dataText(t.lastData.data(), t.lastData.size()).toStdString();
        if (withTicks)
            out << ' ' << t.duration;
        out << '\n';
    }
    return out.str();
}
