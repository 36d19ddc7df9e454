// The supervision step of a station runner's loop: medium commands, medium
// failure, the medium and monitoring poll, and the LED and bus arbiter
// commands of a station that holds a bus arbiter.
#include "fipbusarbitratordevice.h"

#include "runnercolumns.h"
#include "runnertext.h"
#include "stationcells.h"

#include <QDebug>
#include <QMessageBox>
#include <QMutexLocker>

#include <cmath>
#include <cstring>

using namespace RunnerColumn;

namespace {

// The medium and monitoring polls run at most once per 100 ms of mediumTimer, while the command
// checks around them run on every step.
constexpr qint64 PollPeriodNs = 100000000;
// Each medium counter is a 16-bit word that wraps to 0 after 65535.
constexpr quint64 CounterSpan = 65536;

// Returns the i-th of the seven medium counters, in the order of the columns from FirstCounter. i
// must lie in 0 to 6, because the array holds no more.
quint16 counterWord(const FIP_MEDIUM& medium, int i)
{
    const quint16 words[7] = {medium.No_Error_Channel1,    medium.No_Error_Channel2,   medium.Error_Channel1,
                              medium.Error_Channel2,       medium.Error_No_Echo,       medium.Error_Testp_Channel1,
                              medium.Error_Testp_Channel2};
    return words[i];
}

// Monitoring record of a board: it begins with the temperature; the room is
// generous for whatever the layer appends.
struct MonitoringRecord {
    float temperature;
    quint8 rest[252];
};

}  // namespace

// Queued medium commands and the isolation retry are handled before the poll, so the next reading
// already reflects them. The arbiter commands come last.
void FipBusArbitratorDevice::supervisionStep()
{
    sendMediumCommand();
    retryAfterIsolation();
    if (m_run.mediumTimer.nsecsElapsed() > PollPeriodNs) {
        pollMedium();
        pollMonitoring();
        m_run.mediumTimer.restart();
    }
    arbiterCommands();
}

void FipBusArbitratorDevice::sendMediumCommand()
{
    // The flag is cleared whatever intoResult reports, so a failed medium command is not sent
    // again.
    if (!mediumCmdToTreat)
        return;
    intoResult(buskern_set_medium_cmd(m_run.handle, fieldualCmd), "buskern_set_medium_cmd");
    mediumCmdToTreat = false;
}

void FipBusArbitratorDevice::retryAfterIsolation()
{
    if (!stationIsolationRetryToTreat)
        return;
    // The arbiter is stopped first, then the fixed sequence of medium command words is sent in
    // this order, unchecked. Clearing stationIsolationReported lets checkIsolation report the next
    // loss of both channels again.
    buskern_stop_ba(m_run.handle);
    for (quint16 word : {0x0A, 0x10, 0x20, 0x40, 0x05, 0x10})
        buskern_set_medium_cmd(m_run.handle, word);
    stationIsolationRetryToTreat = false;
    stationIsolationReported = false;
}

void FipBusArbitratorDevice::pollMedium()
{
    QDX_ERROR_CODE result = 0;
    {
        // Only the driver call holds sharedMutex; the cell writes after it run unlocked.
        QMutexLocker lock(sharedMutex);
        result = buskern_get_medium(m_run.handle, &m_run.current);
    }
    // When intoResult returns false, the previous snapshot is kept, so the next good poll compares
    // against the last good reading.
    if (!intoResult(result, "buskern_get_medium"))
        return;
    writeMediumCounters();
    writeChannelColumns();
    checkIsolation();
    writeBaStatus();
    // The snapshot is taken only after every writer has compared current with previous. Taking it
    // earlier would hide each change and each wrap.
    m_run.previous = m_run.current;
}

// Totals keep counting across the wraps of the board's 16-bit counters.
void FipBusArbitratorDevice::writeMediumCounters()
{
    for (int i = 0; i < 7; ++i) {
        const quint16 now = counterWord(m_run.current, i);
        // A reading below the last one counts as one wrap. Previous 65530 and now 4 add a wrap,
        // and with wraps at 1 the total is 65536 + 4 = 65540.
        if (now < counterWord(m_run.previous, i))
            ++m_run.wraps[i];
        const quint64 total = m_run.wraps[i] * CounterSpan + now;
        m_cells->write(StationCells::StationRow, FirstCounter + i, QString::number(total));
    }
}

void FipBusArbitratorDevice::writeChannelColumns()
{
    const quint16 status = m_run.current.FIELDUAL_Status;
    // The six channel columns are rewritten only when the status word changed since the last good
    // poll. Bit n goes to column Ch1Active + n.
    if (status == m_run.previous.FIELDUAL_Status)
        return;
    for (int bit = 0; bit < 6; ++bit)
        m_cells->write(StationCells::StationRow, Ch1Active + bit, bool(status & (1u << bit)));
}

void FipBusArbitratorDevice::checkIsolation()
{
    const quint16 status = m_run.current.FIELDUAL_Status;
    // A channel counts as lost when its error bit is set or its active bit is clear. Status 0x03
    // keeps both channels; 0x0C or 0x00 loses both.
    const bool channel1Lost = (status & 0x04) || !(status & 0x01);
    const bool channel2Lost = (status & 0x08) || !(status & 0x02);
    // Only the loss of both channels is reported, and only once until retryAfterIsolation clears
    // stationIsolationReported.
    if (!channel1Lost || !channel2Lost || stationIsolationReported)
        return;
    stationIsolationReported = true;
    qDebug() << "[FERROSCOPE] " << m_run.stationName << " - FIP medium failure: The FIP communication is broken.";
    emit stationIsolationEvent(stationIdx);
}

void FipBusArbitratorDevice::writeBaStatus()
{
    bool ok = false;
    const quint32 shown =
        m_cells->read(StationCells::StationRow, BaStatusCode).toString().toUInt(&ok, 16);
    const quint16 status = m_run.current.BA_Status;
    if (!ok || shown == status)
        return;
    m_cells->write(StationCells::StationRow, BaStatusCode, QString::asprintf("0x%4.4x", status));
    m_cells->write(StationCells::StationRow, BaStatus, m_cells->baStatusText(status));
}

void FipBusArbitratorDevice::pollMonitoring()
{
    MonitoringRecord record;
    // Zeroing leaves at 0 any bytes the layer does not fill.
    std::memset(&record, 0, sizeof record);
    QDX_ERROR_CODE result = 0;
    {
        QMutexLocker lock(sharedMutex);
        result = buskern_get_monitoring_infos(m_run.handle, &record);
    }
    // A failed read shows "-" on every poll and leaves previousTemperature unchanged.
    if (result != 0) {
        // A board without monitoring is not a failure of the run.
        m_run.result = 0;
        m_cells->write(StationCells::StationRow, DeviceTemperature, QStringLiteral("-"));
        return;
    }
    m_run.result = 0;
    const float temperature = record.temperature;
    // An unchanged reading writes nothing. NaN never equals itself, so a NaN reading rewrites "-"
    // on each poll.
    if (temperature == m_run.previousTemperature)
        return;
    m_cells->write(StationCells::StationRow, DeviceTemperature,
                   std::isnan(temperature) ? QStringLiteral("-")
                                           : QString::asprintf("%0.1f", double(temperature)) +
                                                 QString::fromUtf8(" \xC2\xB0""C"));
    m_run.previousTemperature = temperature;
}

void FipBusArbitratorDevice::arbiterCommands()
{
    if (!m_run.baPresence) {
        // These commands mean nothing to a station without a bus arbiter.
        if (rgbColorCmdToTreat || baStartCmdToTreat || baContinueCmdToTreat || baChangeMacrocycleCmdToTreat ||
            baStopCmdToTreat)
            debugLine(QStringLiteral(" - LED and bus arbiter commands dropped: the station holds no bus arbiter"));
        // All five flags are cleared, so commands sent to a station without an arbiter are dropped
        // rather than kept for later.
        rgbColorCmdToTreat = baStartCmdToTreat = baContinueCmdToTreat = false;
        baChangeMacrocycleCmdToTreat = baStopCmdToTreat = false;
        return;
    }
    if (rgbColorCmdToTreat) {
        buskern_set_rgb_led(m_run.handle, rgbColor);
        m_cells->write(StationCells::StationRow, DeviceColor,
                       rgbColorNames.value(static_cast<unsigned char>(quint32(rgbColor) & 0xFF), QString()));
        rgbColorCmdToTreat = false;
    }
    if (baStartCmdToTreat) {
        currentMacrocycle = 1;
        // The flag follows the arbiter so that the end of the run stops it.
        if (intoResult(buskern_start_ba(m_run.handle, 1), "buskern_start_ba")) {
            debugLine(QStringLiteral(" - buskern_start_ba - OK"));
            isBaRunning = true;
        }
        // Each command flag is cleared whether or not its call succeeded, so a failed command is
        // not retried.
        baStartCmdToTreat = false;
    }
    if (baContinueCmdToTreat) {
        qDebug() << "baContinueCmdToTreat has been treated";
        baContinueCmdToTreat = false;
    }
    if (baChangeMacrocycleCmdToTreat) {
        // The macrocycle toggles between 1 and 2, and it does so before the call, so it moves even
        // when the change fails; a start resets it to 1.
        currentMacrocycle = currentMacrocycle == 1 ? 2 : 1;
        if (intoResult(buskern_change_macrocycle(m_run.handle, currentMacrocycle), "buskern_change_macrocycle"))
            debugLine(QStringLiteral(" - buskern_change_macrocycle - OK"));
        baChangeMacrocycleCmdToTreat = false;
    }
    if (baStopCmdToTreat) {
        if (intoResult(buskern_stop_ba(m_run.handle), "buskern_stop_ba")) {
            debugLine(QStringLiteral(" - buskern_stop_ba - OK"));
            isBaRunning = false;
        }
        baStopCmdToTreat = false;
    }
}
