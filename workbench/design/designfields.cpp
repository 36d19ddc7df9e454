/*
 * Small helpers that read a Mnemonic's field and check it with 64-bit arithmetic against 16-bit
 * bit positions and a variable's length.
 */
#include "designfields.h"

namespace DesignFields {

quint64 numberOf(const QVariant& cell)
{
    bool ok = false;
    const qlonglong number = cell.toLongLong(&ok);
    // Zero, negatives and unreadable text all give 0, so "-5" reads like "abc".
    return ok && number > 0 ? quint64(number) : 0;
}

Field fieldOf(const QVariant& type, const QVariant& start, const QVariant& byteSize)
{
    return {type.toString(), numberOf(start), numberOf(byteSize)};
}

quint64 bitsOf(const Field& field, const QMap<QString, quint16>& typeSizes)
{
    if (field.type == QLatin1String("Ascii") || field.type == QLatin1String("Hexa"))
        return field.byteSize * 8;
    // A type missing from typeSizes counts as one bit.
    return typeSizes.value(field.type, 1);
}

quint64 endOf(const Field& field, const QMap<QString, quint16>& typeSizes)
{
    return field.start + bitsOf(field, typeSizes);
}

quint64 stopBit(const Field& field, const QMap<QString, quint16>& typeSizes)
{
    const quint64 end = endOf(field, typeSizes);
    // An end of 0 would wrap when 1 is subtracted, so 65535 is given instead.
    return end == 0 ? 0xFFFFu : end - 1;
}

bool withinPositions(const Field& field, const QMap<QString, quint16>& typeSizes)
{
    // A byte size past 2^60 would wrap round in the product.
    return field.start < BitPositions && field.byteSize < BitPositions &&
           endOf(field, typeSizes) <= BitPositions;
}

bool fitsLength(const Field& field, quint64 lengthBytes, const QMap<QString, quint16>& typeSizes)
{
    // Keeping lengthBytes below 65536 keeps the product from wrapping. For example, a 16-bit field
    // at bit 8 ends at 24, which fits 3 bytes.
    return withinPositions(field, typeSizes) && lengthBytes < BitPositions &&
           endOf(field, typeSizes) <= lengthBytes * 8;
}

quint64 bytesHolding(quint64 end)
{
    // Rounds up to whole bytes: end 9 gives 2, and end 16 also gives 2.
    return end / 8 + (end % 8 ? 1 : 0);
}

}  // namespace DesignFields
