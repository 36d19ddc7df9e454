/*
 * Computes the board details the selection dialog shows. productNumber and speedText only reshape
 * a string or a byte. readSpeed obtains a card instance, reads one register and then always
 * disconnects and closes that instance before returning, so every path after HLGetInstance
 * releases it. Every failure yields "-".
 */
#include "watcherboardinfo.h"

#include "HLInterface.h"

#include <QCoreApplication>
#include <QStringList>

#include <array>

namespace {

constexpr quint32 kPortFtdiD2xx = 0;
// The card's station number and the watcher's speed register.
constexpr quint8 kDestination = 1;
constexpr quint8 kSpeedRegister = 2;
constexpr quint8 kSingleRead = 0;
constexpr int kSerialNumberLength = 10;

// Looks texts up under the selection dialog's translation context, so these speed texts share that
// dialog's translations.
QString tr(const char* text)
{
    return QCoreApplication::translate("OvSelectionDialog", text);
}

} // namespace

namespace WatcherBoardInfo {

QString productNumber(const QString& serialNumber)
{
    if (serialNumber.size() != kSerialNumberLength)
        return QStringLiteral("-");
    const QStringList parts = serialNumber.split(QLatin1Char('-'));
    if (parts.size() != 2 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
        return QStringLiteral("-");
    return QStringLiteral("0x") + parts.at(0) + parts.at(1).mid(1);
}

QString speedText(quint8 speedRegister)
{
    // The low three bits hold the speed code plus one, so 1 to 4 map to cases 0 to 3; 0 gives -1
    // and 5 to 7 give 4 to 6, all "-".
    switch ((speedRegister & 0x07) - 1) {
    case 0:
        return tr("31.25 Kbps");
    case 1:
        return tr("1 Mbps");
    case 2:
        return tr("2.5 Mbps");
    case 3:
        return tr("5 Mbps");
    default:
        return QStringLiteral("-");
    }
}

QString readSpeed(quint32 portIndex)
{
    CHostlink* card = HLGetInstance(kPortFtdiD2xx);
    if (card == nullptr)
        return QStringLiteral("-");
    QString speed = QStringLiteral("-");
    // Only a zero result counts as connected; the register is read only then.
    if (HLConnect(card, static_cast<quint8>(portIndex)) == 0) {
        // As large as the flat call may fill, so no reply can overrun it.
        std::array<uint8_t, HL_READ_BY_ID_REPLY_CAPACITY> reply{};
        uint16_t length = 0;
        if (HLReadByIdRq(card, kDestination, kSpeedRegister, kSingleRead, &length, reply.data(), false) == 0)
            speed = speedText(reply[0]);
    }
    // Runs even when the connect failed, so the instance is closed on every path.
    HLDisconnect(card);
    HLCloseInstance(card);
    return speed;
}

} // namespace WatcherBoardInfo
