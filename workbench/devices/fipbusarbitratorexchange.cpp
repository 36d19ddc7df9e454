// The exchange step of a station runner's loop: variables, messages, files,
// aperiodic requests, purges, events and received messages.
#include "fipbusarbitratordevice.h"

#include "designvalue.h"
#include "maindtmodel.h"
#include "runnercolumns.h"
#include "runnertext.h"
#include "stationcells.h"

#include <QDebug>

#include <cstring>

using namespace RunnerColumn;

namespace {

// Read result that readConsumedVariable lets through without ending the run: the row's flags and
// data are still refreshed, and the code stays in m_run.result, so the report rule writes its
// text.
constexpr QDX_ERROR_CODE NeverReceived = 0x60000000;
// "File transfer timeout.": the report of a transfer that hears nothing more.
constexpr QDX_ERROR_CODE TransferTimeout = 0x3000800C;
// Event-read result that readEvent takes as nothing to do: it clears m_run.result and returns
// without storing a loop result.
constexpr QDX_ERROR_CODE NoEvent = 0x60000004;
// Room of a produced value and of a consumed value as the network core fills it.
constexpr int ProducedSize = 126;
constexpr int ConsumedSize = 131;
// Most data bytes a consumed value carries after its two header bytes.
constexpr int ConsumedDataMax = ConsumedSize - 2;
// Destination and source identifier and segment of an emitted message.
constexpr int MessageAddressBytes = 6;

// Parses an identifier cell through DesignValue; ok turns false when the text does not parse, and
// the callers then skip the row.
quint16 identifier(const QVariant& cell, bool* ok)
{
    return DesignValue::readIdentifier(cell.toString(), ok);
}

// A message header as the cells of a message item give it.
struct Header {
    quint16 channel = 0;
    quint8 sourceSegment = 0;
    quint8 destinationSegment = 0;
    quint16 sourceId = 0;
    quint16 destinationId = 0;
    // Set only when both identifiers parse. Channel and segments are not checked, so a cell that
    // is not a number gives 0 for them.
    bool valid = false;
};

Header readHeader(const StationCells& cells, int row)
{
    Header header;
    header.channel = static_cast<quint16>(cells.read(row, ChannelNumber).toUInt());
    header.sourceSegment = static_cast<quint8>(cells.read(row, SourceSegment).toUInt());
    header.destinationSegment = static_cast<quint8>(cells.read(row, DestinationSegment).toUInt());
    bool sourceOk = false;
    bool destinationOk = false;
    header.sourceId = identifier(cells.read(row, SourceId), &sourceOk);
    header.destinationId = identifier(cells.read(row, DestinationId), &destinationOk);
    header.valid = sourceOk && destinationOk;
    return header;
}

// Writes big-endian: 0x1234 is stored as 0x12 and then 0x34, the order used here for the length
// and address words of a message.
void putWord(quint8* at, quint16 value)
{
    at[0] = static_cast<quint8>(value >> 8);
    at[1] = static_cast<quint8>(value & 0xFF);
}

// Inverse of putWord: bytes 0x12 and 0x34 give 0x1234.
quint16 getWord(const quint8* at)
{
    return static_cast<quint16>((at[0] << 8) | at[1]);
}

}  // namespace

// One pass of the run loop. A failed variable write or read sets loopEnded and returns at once, so
// no message, file, aperiodic or event work runs in that pass, and loop() leaves before
// supervision. The later steps keep a fixed order: readEvent sets msgReceivedToTreat, and
// receiveMessage, called right after it, consumes that flag in the same pass.
void FipBusArbitratorDevice::exchangeStep()
{
    for (int i = 0; i < m_cells->variableCount(); ++i) {
        if (!exchangeVariable(i)) {
            m_run.loopEnded = true;
            return;
        }
    }
    sendPendingMessage();
    abortPendingFile();
    sendPendingFile();
    purgeMessages();
    sendAperiodicList();
    purgeAperiodic();
    readEvent();
    receiveMessage();
}

// False when the variable's write or read failed: the run ends.
bool FipBusArbitratorDevice::exchangeVariable(int i)
{
    const int row = m_cells->variableRow(i);
    // Cleared first so that the timer restart and the report rule see this variable's result, not
    // the one left by the previous variable or step. A row whose direction is neither OUT nor IN
    // therefore reports code 0.
    m_run.result = 0;
    const QString direction = m_cells->read(row, VariableDirection).toString();
    const QStringList tokens = RunnerText::dataTokens(m_cells->read(row, Data).toString());
    bool hadCode = false;
    // The code already shown in the row; applyReportRule rewrites the cell only when it is missing
    // or differs from this exchange's result.
    const quint32 code = RunnerText::readCode(m_cells->read(row, ReportCode).toString(), &hadCode);
    if (direction == QLatin1String("OUT")) {
        if (!writeProducedVariable(row, tokens))
            return false;
        // Only a successful write restarts the row's timer; refreshmentCheck clears the
        // refreshment cell once that timer outlives the row's period. The size check keeps the
        // index inside the timers list.
        if (m_run.result == 0 && i < m_run.variableTimers.size())
            m_run.variableTimers[i].restart();
    } else if (direction == QLatin1String("IN")) {
        if (!readConsumedVariable(row))
            return false;
    }
    applyReportRule(row, hadCode, code);
    return true;
}

bool FipBusArbitratorDevice::writeProducedVariable(int row, const QStringList& tokens)
{
    bool ok = false;
    const quint16 id = identifier(m_cells->read(row, VarOutId), &ok);
    // An identifier that does not parse skips the write and counts as success, so the run goes on
    // and the report rule writes code 0.
    if (!ok)
        return true;
    // Tokens past the room of a produced value are left out.
    quint8 value[ProducedSize];
    std::memset(value, 0, sizeof value);
    for (int t = 0; t < tokens.size() && t < ProducedSize; ++t)
        value[t] = RunnerText::tokenByte(tokens.at(t));
    storeLoopResult(buskern_write_var_by_id(m_run.handle, id, value));
    if (m_run.result != 0) {
        // Clearing isProcessing also ends loop()'s while condition, besides the false return that
        // sets loopEnded.
        isProcessing = false;
        debugLine(QStringLiteral(" - buskern_write_var_by_id(") + RunnerText::hex(id) + QStringLiteral("h) - ERROR: ") +
                  RunnerText::hex(m_run.result) + QStringLiteral("h"));
        return false;
    }
    // Marks the row as refreshed after a write. An unset cell is first set to false, so true only
    // shows on the following successful write.
    if (m_cells->read(row, VarOutRefreshmentEnabled).toBool()) {
        const QVariant shown = m_cells->read(row, Refreshment);
        if (!shown.isValid())
            m_cells->write(row, Refreshment, false);
        else if (!shown.toBool())
            m_cells->write(row, Refreshment, true);
    }
    return true;
}

bool FipBusArbitratorDevice::readConsumedVariable(int row)
{
    bool ok = false;
    const quint16 id = identifier(m_cells->read(row, VarInId), &ok);
    if (!ok)
        return true;
    quint8 value[ConsumedSize];
    std::memset(value, 0, sizeof value);
    quint8 promptness = 0;
    quint8 refreshment = 0;
    m_run.result = buskern_read_var_by_id(m_run.handle, id, value, &promptness, &refreshment);
    // Any other nonzero result ends the run. NeverReceived falls through, so the flags and data
    // below are still written.
    if (m_run.result != 0 && m_run.result != NeverReceived) {
        storeLoopResult(m_run.result);
        debugLine(QStringLiteral(" - buskern_read_var_by_id(") + RunnerText::hex(id) + QStringLiteral("h) - ERROR: ") +
                  RunnerText::hex(m_run.result) + QStringLiteral("h"));
        return false;
    }
    // Writes a flag only when it changes. An unset cell is set to false whatever the flag is, so
    // the board's value shows from the next pass on.
    auto showFlag = [this, row](int column, quint8 flag) {
        const QVariant shown = m_cells->read(row, column);
        if (!shown.isValid())
            m_cells->write(row, column, false);
        else if (shown.toBool() != (flag != 0))
            m_cells->write(row, column, flag != 0);
    };
    if (m_cells->producerRefreshment(id))
        showFlag(Refreshment, refreshment);
    if (m_cells->read(row, VarInPromptnessEnabled).toBool())
        showFlag(Promptness, promptness);
    // The length byte comes from the board: it never reaches past the buffer.
    const int count = qMin<int>(value[1], ConsumedDataMax);
    // Data starts after the two header bytes: a length byte of 3 shows value[2] to value[4].
    const QString text = RunnerText::dataText(value + 2, count);
    // The comparison ignores letter case, so a cell that differs only in case is not rewritten on
    // each pass.
    if (text.compare(m_cells->read(row, Data).toString(), Qt::CaseInsensitive) != 0)
        m_cells->write(row, Data, text);
    return true;
}

void FipBusArbitratorDevice::applyReportRule(int row, bool hadCode, quint32 code)
{
    // Example: a cell holding code 0 while the result is 0 stays as it is; a cell with no code, or
    // with another code, gets the text of the current result.
    if (!hadCode || code != m_run.result)
        m_cells->write(row, ReportCode, RunnerText::codeText(m_run.result));
}

void FipBusArbitratorDevice::sendPendingMessage()
{
    if (!msgIdxToSend.isValid())
        return;
    const int row = m_cells->rowOf(msgIdxToSend);
    // The request is cleared before any check, so a row that is gone or has a bad header drops it
    // instead of trying again on every pass.
    msgIdxToSend = QModelIndex();
    if (row < 0)
        return;
    const Header header = readHeader(*m_cells, row);
    if (!header.valid)
        return;
    // The counter is 16 bits: after 65535 sends, the next success writes 0.
    const quint16 sent = static_cast<quint16>(m_cells->read(row, MessagesSent).toUInt());
    const QStringList tokens = RunnerText::dataTokens(m_cells->read(row, Data).toString());
    bool hadCode = false;
    const quint32 code = RunnerText::readCode(m_cells->read(row, ReportCode).toString(), &hadCode);

    FIP_MSG message;
    std::memset(&message, 0, sizeof message);
    message.flags = m_cells->read(row, AcknowledgmentEnabled).toBool() ? FIP_MSG_FLAG_ACKNOWLEDGED : 0;
    // Tokens past the message's data room are left out.
    const int count = qMin(tokens.size(), FIP_MSG_DATA_SIZE);
    for (int t = 0; t < count; ++t)
        message.data[t] = RunnerText::tokenByte(tokens.at(t));
    // The network core takes an emitted length word that counts the six
    // address bytes too; the data count alone would lose six data bytes.
    putWord(reinterpret_cast<quint8*>(&message.length), static_cast<quint16>(count + MessageAddressBytes));
    putWord(message.destination_identifier, header.destinationId);
    message.destination_segment = header.destinationSegment;
    putWord(message.source_identifier, header.sourceId);
    message.source_segment = header.sourceSegment;

    if (intoResult(buskern_write_msg(m_run.handle, header.channel, &message), "buskern_write_msg")) {
        debugLine(QStringLiteral(" - buskern_write_msg - OK - Channel: ") + QString::number(header.channel));
        // Only a send that intoResult reports as successful advances the counter; the report rule
        // below runs either way.
        m_cells->write(row, MessagesSent, static_cast<quint16>(sent + 1));
    }
    applyReportRule(row, hadCode, code);
}

// An abort meant for a message whose file is not being sent is dropped: it
// must not end a later emission that nobody asked to abort.
void FipBusArbitratorDevice::abortPendingFile()
{
    if (!fileMsgIdxToAbort.isValid())
        return;
    if (fileMsgIdxToAbort == fileMsgIdxInEmission)
        buskern_abort_file_emission(m_run.handle);
    else
        debugLine(QStringLiteral(" - buskern_abort_file_emission - no emission of that message in progress"));
    // Cleared whether or not an abort was issued, so each request is handled once.
    fileMsgIdxToAbort = QModelIndex();
}

void FipBusArbitratorDevice::sendPendingFile()
{
    if (!fileMsgIdxToSend.isValid())
        return;
    // Kept before clearing, because a successful start records it as fileMsgIdxInEmission, which
    // abortPendingFile compares against.
    const QModelIndex message = fileMsgIdxToSend;
    fileMsgIdxToSend = QModelIndex();
    const int row = m_cells->rowOf(message);
    if (row < 0)
        return;
    const Header header = readHeader(*m_cells, row);
    if (!header.valid)
        return;
    const QByteArray path = m_cells->read(row, TransferPath).toString().toLocal8Bit();
    if (intoResult(buskern_send_file(m_run.handle, header.channel, header.destinationId, header.destinationSegment,
                                     header.sourceId, header.sourceSegment, path.constData()),
                   "buskern_send_file")) {
        debugLine(QStringLiteral(" - buskern_send_file - OK - Channel: ") + QString::number(header.channel));
        fileMsgIdxInEmission = message;
    } else {
        // Only a failed start writes the transfer state here, with the value 3.
        m_cells->write(row, TransferState, 3);
    }
    // A success shows "-" in the report cell instead of the text of code 0.
    m_cells->write(row, ReportCode, m_run.result == 0 ? QStringLiteral("-") : RunnerText::codeText(m_run.result));
}

// A board whose link is lost carries no more chunk, and the run ends without
// another event read, where the network core would have timed the transfers
// out. The station's transfers still running end now through the network
// core, with the report of a transfer that hears nothing more, so that their
// completion reaches the panel; the end of the run leaves those ends shown.
void FipBusArbitratorDevice::endTransfersOfLostLink()
{
    // The flag is raised only while these end calls run and is lowered right after them.
    m_run.endingLostTransfers = true;
    for (int i = 0; i < m_cells->messageCount(); ++i) {
        const int row = m_cells->messageRow(i);
        if (!m_cells->read(row, FileTransferEnabled).toBool())
            continue;
        const Header header = readHeader(*m_cells, row);
        if (!header.valid)
            continue;
        FIP_MSG_CTX* connection =
            buskern_get_msg_ctx_ptr_by_header(m_run.handle, header.destinationId, header.destinationSegment,
                                              header.sourceId, header.sourceSegment);
        // Only a connection whose transfer is still active is ended. Rows without file transfer
        // and rows with a bad header are skipped.
        if (connection != nullptr && connection->file_transfer != nullptr && connection->file_transfer->active != 0)
            buskern_end_file_transfer(m_run.handle, connection, TransferTimeout);
    }
    m_run.endingLostTransfers = false;
}

void FipBusArbitratorDevice::purgeMessages()
{
    if (!purgeMsgCmdToTreat)
        return;
    quint16 freed = 0;
    // Room for the freed block words the purge fills in, FIP_MSG_SIZE / 2 words of 16 bits.
    quint16 blocks[FIP_MSG_SIZE / 2];
    std::memset(blocks, 0, sizeof blocks);
    const QDX_ERROR_CODE result = buskern_purge_msg(m_run.handle, purgeMsgChannel, &freed, blocks);
    if (result != 0)
        debugLine(QStringLiteral(" - buskern_purge_msg - ERROR: ") + RunnerText::hex(result) + QStringLiteral("h"));
    else
        debugLine(QStringLiteral(" - buskern_purge_msg - OK - Channel: ") + QString::number(purgeMsgChannel) +
                  QStringLiteral(" - Number of Blocks Freed: ") + QString::number(freed));
    // Cleared even on failure: a failed purge is only logged and is not tried again.
    purgeMsgCmdToTreat = false;
}

void FipBusArbitratorDevice::sendAperiodicList()
{
    if (aperiodicIdList.isEmpty())
        return;
    // Every id is sent with the same aperiodicMode. A failing id does not stop the others, and the
    // list is emptied afterwards, so each request goes out once.
    for (quint16 id : qAsConst(aperiodicIdList)) {
        intoResult(buskern_send_aper_by_id(m_run.handle, id, aperiodicMode), "buskern_send_aper_by_id");
    }
    aperiodicIdList.clear();
}

void FipBusArbitratorDevice::purgeAperiodic()
{
    if (!purgeAperiodicListCmdToTreat)
        return;
    intoResult(buskern_purge_aper(m_run.handle, aperiodicMode), "buskern_purge_aper");
    // Cleared whatever the purge returned, so a failure is not retried.
    purgeAperiodicListCmdToTreat = false;
}

void FipBusArbitratorDevice::readEvent()
{
    quint16 code = 0;
    quint16 parameter = 0;
    const QDX_ERROR_CODE result = buskern_read_evt(m_run.handle, &code, &parameter);
    if (result == NoEvent) {
        m_run.result = 0;
        return;
    }
    // Any result other than NoEvent goes to storeLoopResult, a failure included.
    storeLoopResult(result);
    if (result != 0) {
        debugLine(QStringLiteral(" - buskern_read_evt - ERROR: ") + RunnerText::hex(result) + QStringLiteral("h"));
        return;
    }
    const QString p = RunnerText::hex(parameter);
    switch (code) {
    case 0x100: debugLine(QStringLiteral(" - EVENT - SEND_VAR_T - Access Key: ") + p + QStringLiteral("h")); return;
    case 0x200: debugLine(QStringLiteral(" - EVENT - RECEIVE_VAR_T")); return;
    case 0x240:
        debugLine(QStringLiteral(" - EVENT - RECEIVE_MSG"));
        // Only this event changes state: it arms receiveMessage, which runs right after in the
        // same pass.
        msgReceivedToTreat = true;
        return;
    case 0x140: debugLine(QStringLiteral(" - EVENT - SEND_MSG - Report: ") + p + QStringLiteral("h")); return;
    case 0x130: debugLine(QStringLiteral(" - EVENT - SEND_APU")); return;
    case 0x131: debugLine(QStringLiteral(" - EVENT - SEND_APN")); return;
    case 0x400: debugLine(QStringLiteral(" - EVENT - BA_ACTIVITY")); return;
    case 0x401: debugLine(QStringLiteral(" - EVENT - BA_STOP1")); return;
    case 0x402: debugLine(QStringLiteral(" - EVENT - BA_STOP2")); return;
    case 0x404: debugLine(QStringLiteral(" - EVENT - BA_STOP3")); return;
    case 0x408: debugLine(QStringLiteral(" - EVENT - BA_IDLE")); return;
    case 0x8100:
    // These two codes are consumed without a log line.
    case 0x8200: return;
    default: break;
    }
    // Any other code with both the 0x100 and 0x400 bits set is logged as a suspend followed by its
    // low byte, so 0x503 shows 3. All remaining codes go to the unknown-event line.
    if ((code & 0x500) == 0x500)
        qDebug() << "[FERROSCOPE] " << m_run.stationName << " - EVENT - BA_SUSPEND" << (code & 0xFF)
                 << " - BA Address Program: " << p << "h";
    else
        debugLine(QStringLiteral(" - EVENT - UNKNOWN - Event Code: ") + RunnerText::hex(code) +
                  QStringLiteral(" - Event Parameter: ") + p);
}

void FipBusArbitratorDevice::receiveMessage()
{
    if (!msgReceivedToTreat)
        return;
    // Cleared before the read, so a failed read is not retried until another receive event
    // arrives.
    msgReceivedToTreat = false;
    FIP_MSG message;
    std::memset(&message, 0, sizeof message);
    if (!intoResult(buskern_read_msg(m_run.handle, &message), "buskern_read_msg"))
        return;
    debugLine(QStringLiteral(" - buskern_read_msg - OK"));
    const quint16 destinationId = getWord(message.destination_identifier);
    const quint16 sourceId = getWord(message.source_identifier);
    // The network core's buffer never holds more than its data room.
    const int count = qMin<int>(message.length, FIP_MSG_DATA_SIZE);
    const QString text = RunnerText::dataText(message.data, count);
    // Copy of the data bytes kept for the row's received history.
    QList<unsigned char> bytes;
    for (int b = 0; b < count; ++b)
        bytes << message.data[b];

    for (int i = 0; i < m_cells->messageCount(); ++i) {
        const int row = m_cells->messageRow(i);
        // File-transfer rows are skipped; their traffic does not go through this path.
        if (m_cells->read(row, FileTransferEnabled).toBool())
            continue;
        const Header header = readHeader(*m_cells, row);
        // A message must match all four address fields. Every matching row is updated, so two rows
        // with the same header both count the message.
        if (!header.valid || header.sourceId != sourceId || header.destinationId != destinationId ||
            header.sourceSegment != message.source_segment ||
            header.destinationSegment != message.destination_segment)
            continue;
        bool hadCode = false;
        const quint32 code = RunnerText::readCode(m_cells->read(row, ReportCode).toString(), &hadCode);
        // Same 16-bit wrap as the sent counter: 65535 becomes 0.
        const quint16 received = static_cast<quint16>(m_cells->read(row, MessagesReceived).toUInt() + 1);
        m_cells->write(row, MessagesReceived, received);
        m_cells->write(row, MessagePosition, received);
        if (m_cells->read(row, MessageLength).toUInt() != uint(count))
            m_cells->write(row, MessageLength, count);
        // Keyed by the row's model index; operator[] creates an empty history on the first
        // receipt.
        QList<QList<unsigned char>>& history = msgReceivedMap[m_cells->index(row)];
        history.append(bytes);
        // The history of one message is bounded; the oldest goes first.
        while (history.size() > MaxReceivedHistory)
            history.removeFirst();
        if (text.compare(m_cells->read(row, Data).toString(), Qt::CaseInsensitive) != 0)
            m_cells->write(row, Data, text);
        applyReportRule(row, hadCode, code);
    }
}

// Called from loop() between exchange steps; it only clears refreshment cells, and
// writeProducedVariable sets them again.
void FipBusArbitratorDevice::refreshmentCheck()
{
    for (int i = 0; i < m_cells->variableCount() && i < m_run.variableTimers.size(); ++i) {
        const int row = m_cells->variableRow(i);
        if (m_cells->read(row, VariableDirection).toString() != QLatin1String("OUT") ||
            !m_cells->read(row, VarOutRefreshmentEnabled).toBool())
            continue;
        const float period = m_cells->read(row, VarOutRefreshmentPeriod).toFloat();
        // The period cell is taken as milliseconds, converted to nanoseconds: 1.5 gives a limit of
        // 1500000 ns.
        const qint64 limit = static_cast<qint64>(double(period) * 1000000.0);
        // Clears the flag only when it is shown true; the next successful write both restarts the
        // timer and sets the flag back to true.
        if (m_run.variableTimers.at(i).nsecsElapsed() > limit && m_cells->read(row, Refreshment).toBool())
            m_cells->write(row, Refreshment, false);
    }
}
