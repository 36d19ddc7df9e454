// The per-frame chain: decoding by control byte, the transaction and presence
// tables, the error count, then the hooks. Nothing here allocates or makes
// text; frameTraceFields turns the report into the trace's texts on demand.
#include "captureanalyzer.h"

#include <algorithm>

#include "FipAnalyze.h"
#include "controlbytes.h"

namespace {

bool isAcknowledgedMessage(quint8 control)
{
    // The two control bytes of messages that await an acknowledgement. Such a frame followed by
    // another such frame, or by a 0x40 frame, counts one missing acknowledgement.
    return control == 0x14 || control == 0x94;
}

// The message identifier frame under which missing acknowledgements count.
const quint8 ID_MSG = 0x05;

} // namespace

void CaptureAnalyzer::treatFipFrame(const CapturedFrame& frame)
{
    CaptureState& s = m_state;
    // Per-frame state is cleared first, so the error flags and the report describe only this
    // frame; the report keeps a copy of the frame for the trace.
    ++s.frameCount;
    s.frameErrorFlags = FrameErrorFlags();
    m_report = FrameReport();
    m_report.frame = frame;
    m_hooks->beginFrame();

    // Decoding runs first: treatErrors adds only the status-word flags and returns flags.any() of
    // the same flags object, which decodeFrame has already written to.
    const bool changed = decodeFrame(frame);
    const bool error = treatErrors(frame);
    if (error) {
        // A frame with an error adds its silence and length to the error share of bus time, is
        // counted in no transaction and skips treatMnemos.
        s.errorBusTicks += s.silenceTicks + s.frameTicks;
    } else {
        if (s.idFrameSeen) {
            // Keyed by the current identifier and s.previousControl, which decodeFrame has already
            // set to this frame's own control byte.
            TransactionRecord& tx = s.transaction(s.currentId, s.previousControl);
            ++tx.frameCount;
            tx.glcSum += frame.glc;
            tx.maxJitter = std::max(tx.maxJitter, frame.jitter);
            tx.has |= TransactionRecord::HasFrameCount | TransactionRecord::HasGlcSum | TransactionRecord::HasMaxJitter;
        }
        m_hooks->treatMnemos(changed, frame);
    }
    // Called for every frame, with or without an error.
    m_hooks->treatVtrcSave(changed, frame);
}

bool CaptureAnalyzer::decodeFrame(const CapturedFrame& frame)
{
    CaptureState& s = m_state;
    // An empty frame changes nothing: no counter, no previousControl, and frameSeen stays as it
    // was.
    if (frame.size <= 0)
        return false;
    const quint8 ctrl = frame.bytes[0];
    m_report.control = ctrl;
    s.readFcs = 0;
    s.calculatedFcs = 0;
    bool fcsValid = false;
    // The last two bytes are the FCS, big-endian, and it is computed over the bytes before them.
    // For 5 bytes, body is 3 and the FCS comes from bytes[3] and bytes[4]. A one-byte frame has no
    // FCS and fails this check.
    if (frame.size >= 2) {
        const int body = frame.size - 2;
        s.readFcs = quint16(frame.bytes[body] << 8 | frame.bytes[body + 1]);
        s.calculatedFcs = m_calculator.FCSCalcul(s.isFipFrames, frame.bytes, size_t(body));
        fcsValid = s.readFcs == s.calculatedFcs;
    }

    bool result = true;
    const ControlBytes::Entry& entry = ControlBytes::entry(ctrl);
    // Only the first failing check counts, in the order FCS, then control byte, then size.
    if (!fcsValid) {
        // Without an end delimiter the FCS is not where it should be.
        if (!(frame.status & 0x08)) {
            ++s.fcsErrorCount;
            s.frameErrorFlags.fcs = true;
        }
    } else if (entry.kind == ControlBytes::None) {
        ++s.controlErrorCount;
        s.frameErrorFlags.control = true;
    } else {
        // The type is counted before the size check, so a known type with a wrong size shows in
        // both its type counter and sizeErrorCount.
        ++s.frameTypeCounters[entry.counter];
        // A variable response whose length byte announces more data than
        // the frame holds has the wrong size too.
        const bool sizeValid = FipAnalyze::isValidFrameSize(ctrl, frame.size)
                               && (entry.kind != ControlBytes::VariableResponse || frame.bytes[2] <= frame.size - 5);
        // The variable response bytes are control, PDU, length, data and the two FCS bytes, so the
        // data fits when length ≤ size − 5: a size of 10 allows up to 5 data bytes.
        if (!sizeValid) {
            ++s.sizeErrorCount;
            s.frameErrorFlags.dataSize = true;
        } else {
            // Replies are decoded only after an identifier frame and one earlier frame; before
            // that they have no transaction. Identifier frames are always decoded.
            const bool following = s.idFrameSeen && s.frameSeen;
            switch (entry.kind) {
            case ControlBytes::Identifier: decodeIdentifier(frame, ctrl); break;
            case ControlBytes::VariableResponse:
                if (following)
                    result = decodeVariableResponse(frame, ctrl);
                break;
            case ControlBytes::MessageResponse:
                if (following)
                    decodeMessageResponse(frame, ctrl);
                break;
            case ControlBytes::Acknowledgement:
                if (following)
                    decodeAcknowledgement(ctrl);
                break;
            default: break;
            }
            // The frame is named only when FCS, control byte and size all pass.
            m_report.named = true;
        }
    }

    // result stays true for every frame except a variable response that changed nothing. Here it
    // is forced false until an identifier frame and one earlier frame have been seen.
    if (!(s.idFrameSeen && s.frameSeen))
        result = false;
    // Kept after every nonempty frame, with or without errors: the next frame's decoders use
    // previousControl to find the identifier they answer and previousFrameTicks for durations.
    s.previousControl = ctrl;
    s.previousFrameTicks = s.frameTicks;
    s.frameSeen = true;
    return result;
}

void CaptureAnalyzer::setPresence(quint16 id, quint8 setBits, quint8 clearBits, bool stamp)
{
    IdentifierRecord& record = m_state.identifier(id);
    // Set bits are applied before clear bits, so a bit in both ends cleared. The time stamp is the
    // block's wall-clock reading, m_blockNowMs.
    record.presenceState = quint8((record.presenceState | setBits) & ~clearBits);
    record.has |= IdentifierRecord::HasPresenceState;
    if (stamp) {
        record.presenceChangeMs = m_blockNowMs;
        record.has |= IdentifierRecord::HasPresenceChangeTime;
    }
}

void CaptureAnalyzer::decodeIdentifier(const CapturedFrame& frame, quint8 ctrl)
{
    CaptureState& s = m_state;
    // The identifier is big-endian in bytes 1 and 2.
    const quint16 id = quint16(frame.bytes[1] << 8 | frame.bytes[2]);
    const bool following = s.idFrameSeen && s.frameSeen;
    if (following) {
        treatMacrocycle(id);
        m_hooks->treatMacrocycle(id);
    }

    IdentifierRecord& ident = s.identifier(id);
    // A new identifier frame marks the identifier unanswered and clears TxReplySeen on its
    // transaction until a reply comes; TxEverSeen stays set.
    ident.answered = false;
    ident.has |= IdentifierRecord::HasAnswered;
    TransactionRecord& tx = s.transaction(id, ctrl);
    tx.state = quint8((tx.state | TxIdSeen | TxEverSeen) & ~TxReplySeen);
    tx.has |= TransactionRecord::HasState;
    if (isPresenceId(id))
        setPresence(id, TxIdSeen | TxEverSeen, 0, false);

    // This frame's silence plus length is split by kind: a padding identifier adds to
    // paddingBusTicks, and every identifier frame also adds to the variable (0x03), message (0x05)
    // or aperiodic total.
    const quint64 busTicks = s.silenceTicks + s.frameTicks;
    if (isPaddingId(id))
        s.paddingBusTicks += busTicks;
    if (ctrl == 0x03)
        s.variableBusTicks += busTicks;
    else if (ctrl == 0x05)
        s.messageBusTicks += busTicks;
    else
        s.aperiodicBusTicks += busTicks;

    // Two identifier frames in a row mean the earlier one got no reply. It is charged to
    // s.currentId before currentId moves on below.
    if (following && ControlBytes::entry(s.previousControl).kind == ControlBytes::Identifier) {
        // The previous identifier frame got no reply.
        replyMissed();
        ++s.unansweredIdCount;
        s.unansweredSilenceTicks += s.silenceTicks;
    }

    m_report.hasId = true;
    m_report.id = id;
    s.currentId = id;
    s.idFrameSeen = true;
}

void CaptureAnalyzer::replyMissed()
{
    CaptureState& s = m_state;
    // s.previousControl still holds the earlier identifier frame's control, so this is that
    // identifier's transaction.
    TransactionRecord& missed = s.transaction(s.currentId, s.previousControl);
    missed.state = quint8((missed.state | TxReplyMissing) & ~TxReplySeen);
    if (isPresenceId(s.currentId))
        setPresence(s.currentId, TxReplyMissing, TxReplySeen, true);
    ++missed.noReplyCount;
    IdentifierRecord& previous = s.identifier(s.currentId);
    // With no reply frame, the duration is the identifier frame's ticks plus the mean unanswered
    // silence.
    previous.idDuration = missed.duration = s.previousFrameTicks + s.meanUnansweredSilenceTicks;
    previous.has |= IdentifierRecord::HasIdDuration;
    missed.has |= TransactionRecord::HasState | TransactionRecord::HasNoReplyCount | TransactionRecord::HasDuration;
}

// The silence that follows it is not a turnaround: no silence is added to
// the mean of unanswered identifiers.
void CaptureAnalyzer::closePendingIdentifier()
{
    CaptureState& s = m_state;
    // Unlike decodeIdentifier, this raises neither unansweredIdCount nor unansweredSilenceTicks.
    if (s.idFrameSeen && s.frameSeen && ControlBytes::entry(s.previousControl).kind == ControlBytes::Identifier)
        replyMissed();
    // Closed once: a second end (or the next frame) finds nothing pending.
    s.previousControl = 0;
}

bool CaptureAnalyzer::storeData(TransactionRecord& tx, const quint8* data, int length)
{
    // Before any data is stored, an empty payload counts as unchanged, so a first zero-length
    // reply leaves the record as it is. For example, stored {1,2} and new {1,3} count as a change,
    // and valueChangeCount rises by one.
    const bool same = (tx.has & TransactionRecord::HasLastData)
                          ? tx.lastData.size() == size_t(length) && std::equal(data, data + length, tx.lastData.begin())
                          : length == 0;
    if (same)
        return false;
    tx.lastData.assign(data, data + length);
    ++tx.valueChangeCount;
    tx.dataLength = quint64(length);
    tx.has |= TransactionRecord::HasLastData | TransactionRecord::HasValueChangeCount | TransactionRecord::HasDataLength;
    return true;
}

bool CaptureAnalyzer::decodeVariableResponse(const CapturedFrame& frame, quint8 ctrl)
{
    CaptureState& s = m_state;
    const quint8 pdu = frame.bytes[1];
    int length = frame.bytes[2];
    // decodeFrame updates previousControl only after decoding, so this is the transaction of the
    // identifier frame just before.
    TransactionRecord& tx = s.transaction(s.currentId, s.previousControl);
    IdentifierRecord& ident = s.identifier(s.currentId);

    s.variableBusTicks += s.silenceTicks + s.frameTicks;
    // The silence before a reply is a turnaround and is summed into turnaroundTicks.
    s.turnaroundTicks += s.silenceTicks;
    ident.answered = true;
    ident.has |= IdentifierRecord::HasAnswered;
    tx.state |= TxReplySeen;
    tx.has |= TransactionRecord::HasState;
    if (isPresenceId(s.currentId))
        setPresence(s.currentId, TxReplySeen, 0, true);
    // The duration is the identifier frame's ticks, plus the mean turnaround, plus this reply's
    // ticks.
    ident.idDuration = tx.duration = s.previousFrameTicks + s.meanTurnaroundTicks + s.frameTicks;
    ident.has |= IdentifierRecord::HasIdDuration;
    tx.has |= TransactionRecord::HasDuration;

    bool statusChanged = false;
    if (!ident.statusByteId) {
        m_report.statusMode = FrameReport::StatusNoByte;
        tx.refreshState = TransactionRecord::RefreshDash;
        tx.has |= TransactionRecord::HasRefreshState;
    } else if (length > 0) {
        // The last data byte is the refreshment and promptness status.
        --length;
        const quint8 status = frame.bytes[3 + length];
        m_report.statusMode = FrameReport::StatusByte;
        m_report.statusByte = status;
        // Bit 0x01 sets refreshState only when bit 0x04 is set; otherwise the previous
        // refreshState stays.
        if (status & 0x04) {
            tx.refreshState = (status & 0x01) ? TransactionRecord::RefreshTrue : TransactionRecord::RefreshFalse;
            tx.has |= TransactionRecord::HasRefreshState;
        }
        const quint8 last = (ident.has & IdentifierRecord::HasLastStatusByte) ? ident.lastStatusByte : 0;
        // A change counts only when bits 0x01 or 0x04 differ from the last stored status, which is
        // 0 before any. A change that leaves either bit clear adds a no-refresh event. For
        // example, 0x05 then 0x04 counts one, and 0 then 0x05 only stores it.
        if ((last ^ status) & 0x05) {
            if ((status & 0x05) != 0x05) {
                ++tx.noRefreshCount;
                tx.noRefreshTime = s.frameTimeUs;
                tx.has |= TransactionRecord::HasNoRefreshCount | TransactionRecord::HasNoRefreshTime;
            }
            ident.lastStatusByte = status;
            ident.has |= IdentifierRecord::HasLastStatusByte;
            statusChanged = true;
        }
    } else {
        // A variable with a status byte but no data bytes has nothing to strip.
        m_report.statusMode = FrameReport::StatusEmpty;
    }

    const bool dataChanged = storeData(tx, frame.bytes + 3, length);
    // Before any response is stored, the last control defaults to 0x02, so a first 0x02 reply is
    // no type change.
    const quint8 lastControl = (ident.has & IdentifierRecord::HasLastResponseControl) ? ident.lastResponseControl : 0x02;
    const bool typeChanged = lastControl != ctrl;
    if (typeChanged) {
        ident.lastResponseControl = ctrl;
        ident.has |= IdentifierRecord::HasLastResponseControl;
    }

    m_report.hasId = m_report.hasPdu = m_report.hasLength = m_report.hasData = true;
    m_report.id = s.currentId;
    m_report.pdu = pdu;
    m_report.length = length;
    m_report.data = frame.bytes + 3;
    // True when the status, the value or the response control changed.
    return statusChanged || dataChanged || typeChanged;
}

void CaptureAnalyzer::decodeMessageResponse(const CapturedFrame& frame, quint8 ctrl)
{
    CaptureState& s = m_state;
    // The message data runs from byte 1 to before the two FCS bytes: a size of 10 gives 7 bytes.
    const int n = frame.size - 3;
    TransactionRecord& tx = s.transaction(s.currentId, s.previousControl);
    tx.state |= TxReplySeen | TxEverSeen;
    tx.duration = s.previousFrameTicks + s.meanTurnaroundTicks + s.frameTicks;
    tx.has |= TransactionRecord::HasState | TransactionRecord::HasDuration;
    // The change result is ignored: decodeFrame reports every message response as changed.
    storeData(tx, frame.bytes + 1, n);
    // Two acknowledged-message frames in a row mean the first got no acknowledgement.
    if (isAcknowledgedMessage(ctrl) && isAcknowledgedMessage(s.previousControl))
        noAcknowledgement();
    // 0x28 and 0x08 responses go to aperiodic time, all others to message time.
    if (ctrl == 0x28 || ctrl == 0x08)
        s.aperiodicBusTicks += s.silenceTicks + s.frameTicks;
    else
        s.messageBusTicks += s.silenceTicks + s.frameTicks;

    m_report.hasId = m_report.hasLength = m_report.hasData = true;
    m_report.id = s.currentId;
    m_report.length = n;
    m_report.data = frame.bytes + 1;
}

void CaptureAnalyzer::decodeAcknowledgement(quint8 ctrl)
{
    CaptureState& s = m_state;
    s.messageBusTicks += s.silenceTicks + s.frameTicks;
    // A 0x40 frame right after an acknowledged message also counts as a missing acknowledgement.
    if (ctrl == 0x40 && isAcknowledgedMessage(s.previousControl))
        noAcknowledgement();
}

void CaptureAnalyzer::noAcknowledgement()
{
    // Counted under ID_MSG on the current identifier, whatever control its identifier frame
    // carried.
    TransactionRecord& tx = m_state.transaction(m_state.currentId, ID_MSG);
    ++tx.noAckCount;
    tx.has |= TransactionRecord::HasNoAckCount;
}

bool CaptureAnalyzer::treatErrors(const CapturedFrame& frame)
{
    CaptureState& s = m_state;
    FrameErrorFlags& flags = s.frameErrorFlags;
    const quint16 status = frame.status;
    // Each bit group of the status word raises its own counter, so one frame can add to several;
    // errorTotal is not touched here.
    if (status & 0x30) {
        ++s.overflowErrorCount;
        flags.overflow = true;
    }
    if (status & 0x06) {
        ++s.fsdErrorCount;
        flags.fsd = true;
    }
    if (status & 0x08) {
        ++s.noFedErrorCount;
        flags.noFed = true;
    }
    if (status & 0x01) {
        ++s.glitchErrorCount;
        flags.glitches = true;
    }
    // The report's error is set from all flags, including the FCS, control and size flags that
    // decodeFrame set.
    m_report.error = flags.any();
    return m_report.error;
}
