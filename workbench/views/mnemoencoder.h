#pragma once

#include "mnemocodec.h"

#include <QByteArray>
#include <QString>

// Writes an edited mnemonic value back into its bits of a byte string, the
// inverse of MnemoCodec::decode. The text is parsed for the mnemonic's type
// and refused, with nothing written, when it is no value of that type (a
// number outside the type's range, a Float beyond single precision, text or
// hexadecimal bytes longer than the field) or when the field does not lie
// within the bytes.
class MnemoEncoder
{
public:
    // The value's bytes, least significant first (before any byte-order
    // reversal): 1 byte for Bool and the 8-bit types, 2, 4 or 8 for the wider
    // numbers, the text's bytes padded with zeros to the field's whole bytes
    // for Ascii, and the hexadecimal digit pairs last pair first for Hexa.
    // Empty, and *ok false, when the text is refused.
    static QByteArray valueBytes(MnemoType type, const QString& text, int fieldBytes, bool* ok);

    // The smallest and largest value of an integer type (UInt8 to Int64);
    // false, with nothing set, for the other types.
    static bool integerRange(MnemoType type, qint64* minimum, quint64* maximum);

    // Writes `text` into bits startBit..stopBit of `data`: the value's bytes
    // (reversed for a big-endian field) give bit n of the field its bit
    // n - startBit; field bits beyond the value's bytes get 0. Bits outside
    // the field keep their values. False, with `data` unchanged, when refused.
    static bool write(const MnemoField& field, const QString& text, QByteArray& data);
};
