// The read loops of the watcher source, run on its worker thread for the whole
// capture, and the framing steps they rest on.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>

#include "CHostlink.h"
#include "CTcpIpCom.h"
#include "orvigilcard.h"
#include "orvigillog.h"
#include "watcherstreamreader.h"

namespace {

void appendU16(QByteArray& block, uint16_t value)
{
    block.append(char(value >> 8));
    block.append(char(value & 0xFF));
}

// A card event record as it travels: CLA ID CP SW LEN DATA [CRC].
void appendEventRecord(QByteArray& block, const IProtocol::EVENT_FRAME& frame)
{
    block.append(char(frame.CLA));
    block.append(char(frame.ID));
    block.append(char(frame.CP));
    appendU16(block, frame.SW);
    appendU16(block, frame.LEN);
    if (!frame.DATA.empty())
        block.append(reinterpret_cast<const char*>(frame.DATA.data()), int(frame.DATA.size()));
    if (frame.CLA == IProtocol::CLA_EVENT_CRC)
        appendU16(block, frame.CRC);
}

// The link to a local board that ended by itself (a TCP board that went
// away): why, or 0 while it holds. Silence alone is no loss.
QDX_ERROR_CODE lostLink(CHostlink& client)
{
    if (client.is_open())
        return 0;
    const boost::shared_ptr<CTcpIpCom> tcp = boost::dynamic_pointer_cast<CTcpIpCom>(client.get_com());
    const QDX_ERROR_CODE why = tcp ? tcp->get_link_error() : 0;
    return why ? why : HL_ERR_COM_CLOSED;
}

} // namespace

int OrvigilCard::whatFlowType(const QByteArray& data)
{
    return WatcherFraming::whatFlowType(data.constData(), data.size());
}

bool OrvigilCard::treatIProtEvtPkt(QByteArray* pending, QByteArray* block, quint64* last, bool* armed, bool* more)
{
    return frameStep(WatcherFraming::FlowEventRecords, pending, block, last, armed, more);
}

bool OrvigilCard::treatOvpPkt(QByteArray* pending, QByteArray* block, quint64* last, bool* armed, bool* more)
{
    return frameStep(WatcherFraming::FlowWatcherPackets, pending, block, last, armed, more);
}

bool OrvigilCard::frameStep(int flowType, QByteArray* pending, QByteArray* block, quint64* last, bool* armed,
                            bool* more)
{
    if (!pending || !block || !last || !armed || !more)
        return false;
    WatcherSequence sequence(*last, *armed);
    const WatcherStreamReader::Step step =
        WatcherStreamReader::frameOne(flowType, pending->constData(), pending->size(), *block, sequence);
    pending->remove(0, step.consumed);
    *last = sequence.last();
    *armed = sequence.armed();
    *more = !step.waiting && !pending->isEmpty();
    return step.traffic;
}

// Local board: the card client's frame thread cuts the events; the loop waits
// for them (at most the client's event time-out) and gathers them into blocks.
void OrvigilCard::localReadFipData()
{
    beginLoop();
    QByteArray block;
    WatcherSequence sequence;
    QDX_ERROR_CODE result = 0;
    while (!m_stopRequested) {
        if (!m_locallyConnected) {
            stopScan();
            break;
        }
        const QDX_ERROR_CODE rc = m_hostlink->wait_for_event();
        // Silence is no error, but a board whose link has ended (unplugged,
        // its gateway gone) sends nothing again: the capture ends with the
        // code of a watcher that no longer sends, whatever the link's own
        // reason (kept in the log), so that the user is told the same thing
        // however the link went.
        const QDX_ERROR_CODE lost = rc == HL_ERR_EVENT_TIMEOUT ? lostLink(*m_hostlink) : 0;
        if (lost) {
            qCDebug(lcOrvigil).nospace() << "[OVC] Error - Orvigil Card: the board is gone (0x"
                                         << QByteArray::number(lost, 16).toUpper().constData() << ")";
            stopScan();
            result = HL_ERR_EVENT_TIMEOUT;
            break;
        }
        if (rc == HL_ERR_EVENT_TIMEOUT) {
            emitBlock(WatcherFraming::FlowEventRecords, block);
            block.clear();
            sequence.disarm();
            emit noTrafficDetected();
            continue;
        }
        if (rc) {
            stopScan();
            result = rc;
            break;
        }
        for (const EventFramePtr& frame : m_hostlink->read_event_frames()) {
            if (frame->SW == IProtocol::SW_FIFO_OVERFLOW)
                qCDebug(lcOrvigil) << "[OVC] Error - Orvigil Card: FIFO overflow !!";
            sequence.checkEventCounter(frame->CP, " / event_frame->cp: ");
            appendEventRecord(block, *frame);
        }
        if (block.size() > BLOCK_THRESHOLD) {
            emitBlock(WatcherFraming::FlowEventRecords, block);
            block.clear();
        }
    }
    // What was gathered before the stop still belongs to the capture.
    emitBlock(WatcherFraming::FlowEventRecords, block);
    endLoop(result);
}

void OrvigilCard::remoteTcpReadFipData()
{
    beginLoop();
    WatcherStreamReader reader(WatcherStreamReader::TcpStream);
    bool speedTaken = false;
    QElapsedTimer silence;
    silence.start();
    while (!m_stopRequested && m_remotelyConnected && m_tcpSocket) {
        if (m_backlog.waitWhileFull(IDLE_WAIT_MS)) {
            // The bytes wait in the socket meanwhile: no silence to tell.
            silence.restart();
            QCoreApplication::processEvents();
            continue;
        }
        const QByteArray data = m_tcpSocket->read(TCP_READ_CHUNK);
        if (reader.feed(data))
            silence.restart();
        takeSpeedText(reader, speedTaken);
        if (data.isEmpty()) {
            // Nothing came: the silence may have lasted long enough to tell.
            if (silence.elapsed() >= NO_TRAFFIC_MS) {
                emitBlock(reader.flowType(), reader.takeBlock());
                reader.disarm();
                emit noTrafficDetected();
            }
            m_tcpSocket->waitForReadyRead(IDLE_WAIT_MS);
        }
        if (reader.block().size() > BLOCK_THRESHOLD)
            emitBlock(reader.flowType(), reader.takeBlock());
        QCoreApplication::processEvents();
    }
    // The server ended the stream (it closed, or said why) whatever stop
    // came meanwhile: a stop given as the close was seen finds a capture
    // that had already ended, and its end keeps the server's reason.
    const bool closedByServer = !m_remotelyConnected || !m_tcpSocket;
    // Bytes that arrived before the stop or with the end of the connection
    // still belong to the capture.
    if (m_tcpSocket) {
        m_tcpSocket->waitForReadyRead(0);
        reader.feed(m_tcpSocket->readAll());
        takeSpeedText(reader, speedTaken);
    }
    emitBlock(reader.flowType(), reader.takeBlock());
    dropSockets();
    const bool told = reader.notice() != ServerNotice::None;
    endLoop(closedByServer || told ? remoteEndCode(reader.notice()) : 0);
}

// Why a server's stream ended: what the server said, when it said why.
QDX_ERROR_CODE OrvigilCard::remoteEndCode(int notice)
{
    return notice == ServerNotice::BoardLost ? OVC_ERR_SERVER_BOARD_LOST : OVC_ERR_CONNECTION_LOST;
}

// One datagram per pass, framed on its own; every pass hands its block out.
void OrvigilCard::remoteUdpReadFipData()
{
    beginLoop();
    WatcherStreamReader reader(WatcherStreamReader::Datagrams);
    QElapsedTimer silence;
    silence.start();
    while (!m_stopRequested && m_remotelyConnected && m_udpSocket) {
        if (m_udpSocket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_udpSocket->receiveDatagram();
            if (acceptsSender(datagram.senderAddress()) && reader.feedDatagram(datagram.data()))
                silence.restart();
            if (reader.flowType() == WatcherFraming::FlowEventRecords)
                setSpeed(Speed1M); // card event records over UDP come from a 1 Mbit/s bus
        } else {
            m_udpSocket->waitForReadyRead(IDLE_WAIT_MS);
        }
        if (!reader.block().isEmpty())
            emitBlock(reader.flowType(), reader.takeBlock());
        if (silence.elapsed() >= NO_TRAFFIC_MS) {
            QCoreApplication::processEvents();
            reader.disarm();
            emit noTrafficDetected();
        }
        QCoreApplication::processEvents();
    }
    emitBlock(reader.flowType(), reader.takeBlock());
    dropSockets();
    endLoop(m_stopRequested ? 0 : OVC_ERR_CONNECTION_LOST);
}

// A stop asked before the loop began (right after the start) is kept: the
// loop then ends at its first test. The request is cleared where a scan is
// armed, attachThread() and startScan().
void OrvigilCard::beginLoop()
{
    m_backlog.reset();
    m_loopRunning = true;
    m_scanning = true;
    m_lastError = 0;
    emit scanStarted();
}

// A remote loop has closed its socket before, on the thread that owns it.
void OrvigilCard::endLoop(QDX_ERROR_CODE result)
{
    m_scanning = false;
    m_lastError = result;
    m_loopRunning = false;
    emit scanStopped();
}

void OrvigilCard::emitBlock(int flowType, QByteArray block)
{
    if (block.isEmpty())
        return;
    m_backlog.handedOut(block.size());
    emit fipDataReceived(flowType, block);
}

// The speed text is taken once: later the main window may set the speed itself.
void OrvigilCard::takeSpeedText(const WatcherStreamReader& reader, bool& taken)
{
    if (taken || reader.speedText() < 0)
        return;
    m_speed = quint32(reader.speedText());
    taken = true;
}

bool OrvigilCard::acceptsSender(const QHostAddress& sender) const
{
    return m_expectedSource.isNull() || m_expectedSource.isEqual(sender, QHostAddress::ConvertV4MappedToIPv4);
}
