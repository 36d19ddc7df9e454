#include "designlimits.h"

#include "maindtmodel.h"

#include <QCoreApplication>

namespace DesignLimits {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("DesignLimits", text);
}

// A whole number in decimal digits, as the editors store numbers.
bool readUnsigned(const QVariant& value, qulonglong* number)
{
    bool ok = false;
    *number = value.toString().toULongLong(&ok, 10);
    return ok;
}

QString numberRefusal(const QVariant& value, qulonglong largest)
{
    qulonglong number = 0;
    if (readUnsigned(value, &number) && number <= largest)
        return QString();
    return tr("\"%1\" is not a number from 0 to %2.").arg(value.toString()).arg(largest);
}

QString identifierRefusal(const QVariant& value)
{
    if (identifierAllowed(value.toString()))
        return QString();
    return tr("\"%1\" is not an identifier from 0 to 65535 (0xffff).").arg(value.toString());
}

QString scanTableRefusal(const QVariant& value)
{
    qulonglong number = 0;
    if (readUnsigned(value, &number) && (number == 1 || number == 2))
        return QString();
    return tr("\"%1\" is not a scan table number (1 or 2).").arg(value.toString());
}

QString lengthRefusal(const QVariant& value, const Length& length)
{
    qulonglong number = 0;
    const bool read = readUnsigned(value, &number);
    if (length.fieldOnly) {
        if (read && number <= 0xFFu)
            return QString();
        return tr("\"%1\" is not a data length from 0 to 255.").arg(value.toString());
    }
    if (read && number <= 0xFFu && lengthAllowed(uint(number), length.refreshment, length.dynamic))
        return QString();
    return tr("\"%1\" is not a data length the network core accepts for this refreshment.").arg(value.toString());
}

}  // namespace

bool lengthAllowed(uint length, bool refreshment, bool dynamic)
{
    if (!refreshment)
        return length <= 126;
    if (!dynamic)
        return length <= 125;
    return length >= 6 && length <= 120 && length % 2 == 0;
}

bool identifierAllowed(const QString& text)
{
    bool ok = false;
    qulonglong number = text.toULongLong(&ok, 10);
    if (!ok)
        number = text.toULongLong(&ok, 16);
    return ok && number <= 0xFFFFu;
}

QString refusal(int itemClass, int column, const QVariant& value, const Length& length)
{
    if (value.toString().isEmpty())
        return QString();
    using C = MainDTModel::ClassT;
    switch (column) {
    case 12:
        return itemClass == C::Segment ? numberRefusal(value, 255) : QString();
    case 13:
        return itemClass == C::Station ? numberRefusal(value, 255) : QString();
    case 17:
        return itemClass == C::BusArbiter ? numberRefusal(value, 15) : QString();
    case 22:
        return itemClass == C::ScanTable ? scanTableRefusal(value) : QString();
    case 24:
        return itemClass == C::Instruction ? identifierRefusal(value) : QString();
    case 32:
        return itemClass == C::OutputVariable ? identifierRefusal(value) : QString();
    case 44:
        return itemClass == C::InputVariable ? identifierRefusal(value) : QString();
    case 48:
        return itemClass == C::ReferenceVariable ? identifierRefusal(value) : QString();
    case 34:
        return itemClass == C::OutputVariable ? lengthRefusal(value, length) : QString();
    case 50:
    case 52:
        return itemClass == C::OutputMessage || itemClass == C::InputMessage ? numberRefusal(value, 255) : QString();
    case 51:
    case 53:
        return itemClass == C::OutputMessage || itemClass == C::InputMessage ? identifierRefusal(value) : QString();
    default:
        return QString();
    }
}

QString cellName(int itemClass, const QString& itemName, int column)
{
    const QString className = MainDTModel::getClassTypeToStr().value(quint8(itemClass));
    const QString header = MainDTModel::getColumnPropertyData().value(column).toString();
    return QStringLiteral("%1 \"%2\", %3").arg(className, itemName, header);
}

}  // namespace DesignLimits
