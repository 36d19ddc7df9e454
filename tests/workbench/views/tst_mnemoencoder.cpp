// Writing an edited mnemonic value back into its bits: bytes worked out by
// hand, every type read back through the decoder, and refused texts.
#include "mnemocodec.h"
#include "mnemoencoder.h"

#include <QtTest>

namespace {

// Builds a field from its type, inclusive bit range and byte order. Bits count from the lowest bit
// of byte 0, so start 11 to stop 11 is bit 3 of byte 1, and start 8 to stop 23 covers bytes 1 and
// 2 whole.
MnemoField field(MnemoType type, quint16 start, quint16 stop, bool bigEndian = false)
{
    MnemoField f;
    f.type = type;
    f.startBit = start;
    f.stopBit = stop;
    f.bigEndian = bigEndian;
    return f;
}

} // namespace


// Each check comes as a pair: the _data slot adds named rows, and QtTest runs the slot of the same
// name once per row, with QFETCH reading that row.
class TestMnemoEncoder : public QObject
{
    Q_OBJECT

private slots:
    void writesTheFieldBitsOnly_data();
    void writesTheFieldBitsOnly();
    void everyTypeReadsBackAsWritten_data();
    void everyTypeReadsBackAsWritten();
    void refusedTextsChangeNothing_data();
    void refusedTextsChangeNothing();
};

// Every row gives the field, the text typed, the buffer before and the exact buffer expected
// after. The bytes around the field start as ff or 00, so a write that spills past the field
// changes them and shows.
void TestMnemoEncoder::writesTheFieldBitsOnly_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("stop");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // 0x1234 into bits 8..23: bytes 1 and 2, low byte first unless big-endian.
    QTest::newRow("UInt16 little-endian") << int(MnemoType::UInt16) << 8 << 23 << false << "4660"
                                          << QByteArray::fromHex("ffffffff") << QByteArray::fromHex("ff3412ff");
    // The same 0x1234 stored most significant byte first: 12 in byte 1, then 34 in byte 2.
    QTest::newRow("UInt16 big-endian") << int(MnemoType::UInt16) << 8 << 23 << true << "4660"
                                       << QByteArray::fromHex("00000000") << QByteArray::fromHex("00123400");
    // Exactly the start bit (bit 3 of byte 1).
    QTest::newRow("Bool set") << int(MnemoType::Bool) << 11 << 11 << false << "1" << QByteArray::fromHex("0000")
                              << QByteArray::fromHex("0008");
    // Clearing bit 3 of byte 1 turns ff into f7 and leaves its seven other bits set.
    QTest::newRow("Bool cleared") << int(MnemoType::Bool) << 11 << 11 << false << "0" << QByteArray::fromHex("ffff")
                                  << QByteArray::fromHex("fff7");
    // 0x0A0B little-endian: 0B then 0A from the start bit.
    QTest::newRow("Hexa little-endian") << int(MnemoType::Hexa) << 8 << 23 << false << "0x0A0B"
                                        << QByteArray::fromHex("000000") << QByteArray::fromHex("000b0a");
    // A short hexadecimal text leaves the rest of the field 0.
    QTest::newRow("Hexa short") << int(MnemoType::Hexa) << 0 << 23 << false << "7"
                                << QByteArray::fromHex("ffffff") << QByteArray::fromHex("070000");
    // 0xA5 across a byte boundary: low nibble in the high half of byte 0.
    QTest::newRow("UInt8 unaligned") << int(MnemoType::UInt8) << 4 << 11 << false << "165"
                                     << QByteArray::fromHex("0000") << QByteArray::fromHex("500a");
    // 'O' and 'K' fill bytes 0 and 1; the two bytes the text does not reach are zeroed, not left
    // at ff.
    QTest::newRow("Ascii padded") << int(MnemoType::Ascii) << 0 << 31 << false << "OK"
                                  << QByteArray::fromHex("ffffffff") << QByteArray::fromHex("4f4b0000");
    // -2 in 16 bits is 0xfffe, written low byte first as fe ff.
    QTest::newRow("Int16 negative") << int(MnemoType::Int16) << 0 << 15 << false << "-2"
                                    << QByteArray::fromHex("0000") << QByteArray::fromHex("feff");
    // 1.5 as an IEEE 754 single is 0x3fc00000, which big-endian order stores in the order written.
    QTest::newRow("Float") << int(MnemoType::Float) << 0 << 31 << true << "1.5" << QByteArray(4, '\0')
                           << QByteArray::fromHex("3fc00000");
}

void TestMnemoEncoder::writesTheFieldBitsOnly()
{
    QFETCH(int, type);
    QFETCH(int, start);
    QFETCH(int, stop);
    QFETCH(bool, bigEndian);
    QFETCH(QString, text);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // write changes the buffer it is given, while the row's after value is kept aside for the
    // comparison.
    QByteArray data = before;
    QVERIFY(MnemoEncoder::write(field(MnemoType(type), quint16(start), quint16(stop), bigEndian), text, data));
    // Compared as hex so that a failure prints readable bytes.
    QCOMPARE(data.toHex(), after.toHex());
}

// Each type is written at its natural width with a text at an edge of its range (unsigned maxima,
// signed minima), so a lost top or sign bit changes what reads back.
void TestMnemoEncoder::everyTypeReadsBackAsWritten_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read");
    const struct {
        const char* name;
        MnemoType type;
        int width;
        const char* text;
        const char* read;
    } rows[] = {
        {"Bool", MnemoType::Bool, 1, "1", "1"},
        {"UInt8", MnemoType::UInt8, 8, "255", "255"},
        {"UInt16", MnemoType::UInt16, 16, "65535", "65535"},
        {"UInt32", MnemoType::UInt32, 32, "4294967295", "4294967295"},
        {"UInt64", MnemoType::UInt64, 64, "18446744073709551615", "18446744073709551615"},
        {"Int8", MnemoType::Int8, 8, "-128", "-128"},
        {"Int16", MnemoType::Int16, 16, "-32768", "-32768"},
        {"Int32", MnemoType::Int32, 32, "-2147483648", "-2147483648"},
        {"Int64", MnemoType::Int64, 64, "-9223372036854775808", "-9223372036854775808"},
        {"Float", MnemoType::Float, 32, "0.1", "0.1"},
        {"Double", MnemoType::Double, 64, "-2.5e+300", "-2.5e+300"},
        {"Ascii", MnemoType::Ascii, 32, "abc", "abc"},
        {"Hexa", MnemoType::Hexa, 24, "0x0a0b0c", "0x0a0b0c"},
    };
    // Each type makes two rows, tagged " little" and " big"; the test slot takes the byte order
    // from that tag, as no column carries it.
    for (const auto& row : rows)
        for (bool bigEndian : {false, true})
            QTest::newRow(qPrintable(QString::fromLatin1(row.name) + (bigEndian ? " big" : " little")))
                << int(row.type) << row.width << row.text << row.read;
}

void TestMnemoEncoder::everyTypeReadsBackAsWritten()
{
    QFETCH(int, type);
    QFETCH(int, width);
    QFETCH(QString, text);
    QFETCH(QString, read);
    const bool bigEndian = QByteArray(QTest::currentDataTag()).endsWith("big");
    // Three bits in, so that every byte of the value straddles two data bytes.
    const MnemoField f = field(MnemoType(type), 3, quint16(3 + width - 1), bigEndian);
    // Ten bytes of 0x5a are enough: the widest field, 64 bits from bit 3, ends at bit 66 inside
    // byte 8, so byte 9 lies wholly outside it.
    QByteArray data(10, '\x5a');
    QVERIFY(MnemoEncoder::write(f, text, data));
    // The result is read through MnemoCodec::decode and turned back to text, so encoder and
    // decoder must agree on bit order, byte order and number format.
    QCOMPARE(MnemoCodec::text(MnemoCodec::decode(f, data)), read);
    // The bits around the field keep their values.
    QCOMPARE(quint8(data.at(0)) & 0x07, 0x5a & 0x07);
    QCOMPARE(quint8(data.at(9)), quint8(0x5a));
}

// Texts and fields the encoder must refuse: values out of the type's range, texts that are not
// numbers, texts longer than the field, and fields it cannot place.
void TestMnemoEncoder::refusedTextsChangeNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("stop");
    QTest::addColumn<QString>("text");
    QTest::newRow("UInt8 300") << int(MnemoType::UInt8) << 0 << 7 << "300";
    QTest::newRow("UInt8 abc") << int(MnemoType::UInt8) << 0 << 7 << "abc";
    QTest::newRow("UInt16 negative") << int(MnemoType::UInt16) << 0 << 15 << "-1";
    // -40000 lies below the Int16 minimum of -32768.
    QTest::newRow("Int16 -40000") << int(MnemoType::Int16) << 0 << 15 << "-40000";
    // 1e40 exceeds the largest finite float, about 3.4e38.
    QTest::newRow("Float 1e40") << int(MnemoType::Float) << 0 << 31 << "1e40";
    QTest::newRow("Bool 2") << int(MnemoType::Bool) << 0 << 0 << "2";
    // One more than 2^64 - 1, the UInt64 maximum.
    QTest::newRow("UInt64 overflow") << int(MnemoType::UInt64) << 0 << 63 << "18446744073709551616";
    // Three characters need 24 bits and the field has 16.
    QTest::newRow("Ascii too long") << int(MnemoType::Ascii) << 0 << 15 << "abc";
    QTest::newRow("Hexa too long") << int(MnemoType::Hexa) << 0 << 15 << "0x010203";
    QTest::newRow("Hexa not hexadecimal") << int(MnemoType::Hexa) << 0 << 15 << "0xZZ";
    // Bits 24 to 39 reach byte 4, but the data holds only bytes 0 to 3.
    QTest::newRow("field beyond the data") << int(MnemoType::UInt16) << 24 << 39 << "1";
    QTest::newRow("unknown type") << int(MnemoType::Unknown) << 0 << 7 << "1";
}

// A refused write must return false, and the buffer is compared whole, so any byte written before
// the refusal would fail the check.
void TestMnemoEncoder::refusedTextsChangeNothing()
{
    QFETCH(int, type);
    QFETCH(int, start);
    QFETCH(int, stop);
    QFETCH(QString, text);
    const QByteArray before = QByteArray::fromHex("a5a5a5a5");
    QByteArray data = before;
    QVERIFY(!MnemoEncoder::write(field(MnemoType(type), quint16(start), quint16(stop)), text, data));
    QCOMPARE(data, before);
}

QTEST_GUILESS_MAIN(TestMnemoEncoder)
#include "tst_mnemoencoder.moc"
