/*
 * Builds the texts and LED colours by which a station is bound to a detected board; bindingText
 * joins index, kind, speed and product number with the translated separator.
 */
#include "devicebinding.h"

#include <QCoreApplication>

namespace DeviceBinding {

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("MainDTDelegate", text);
}
}  // namespace

QString unboundText()
{
    return QStringLiteral("<Bind a device>");
}

QString kindText(const DesignBoard& board, const QMap<unsigned short, QString>& subSysIds)
{
    // Type 2 is USB; type 1 is named by its sub-system identifier in the map, or Unknown when the
    // map lacks it; any other type is Unknown.
    if (board.deviceType == 2)
        return tr("USB");
    if (board.deviceType == 1)
        return subSysIds.value(board.subSystemId, tr("Unknown"));
    return tr("Unknown");
}

QString speedText(const DesignBoard& board, const QMap<unsigned char, QString>& speeds)
{
    // Only the low 8 bits select the entry: speed 0x1A3 looks up key 0xA3.
    return speeds.value(static_cast<unsigned char>(board.speed & 0xFFu), tr("Unknown"));
}

QString bindingText(const DesignBoard& board, const QMap<unsigned short, QString>& subSysIds,
                    const QMap<unsigned char, QString>& speeds)
{
    const QString separator = tr(" - ");
    // Board 3 of type 2, with a speed missing from the map and product 0x1234, gives "3 - USB -
    // Unknown - 0x00001234".
    return QString::number(board.deviceIndex) + separator + kindText(board, subSysIds) + separator
           + speedText(board, speeds) + separator + QString::asprintf("0x%08x", board.productNumber);
}

QColor ledColor(quint32 code, int alpha)
{
    return QColor((code & 4u) ? 255 : 0, (code & 2u) ? 255 : 0, (code & 1u) ? 255 : 0, alpha);
}

unsigned char colorCodeOfName(const QMap<unsigned char, QString>& colors, const QString& name)
{
    // The first match in ascending key order wins; an unknown name also gives 0.
    for (auto it = colors.cbegin(); it != colors.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return 0;
}

}  // namespace DeviceBinding
