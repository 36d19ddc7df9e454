/*
 * Checks how a Mnemonic is decoded by MnemoCTModel's static extractToStr and extractToVariant, and
 * checks MnemoCodec's packBits and sameValue. Each extract call reads the Mnemonic's class, type,
 * byte order and bit range from the design row of the index it is given. It decodes those bits of
 * a raw byte array into text or into a typed QVariant, and reports an ok flag. Cases come from a
 * JSON fixture and from rows worked out by hand, each set on a one-row QStandardItemModel.
 * packBits is checked bit for bit against FipAnalyze's frame unpacking, and sameValue against
 * values that differ only in their bits or type.
 */
#include "FipAnalyze.h"
#include "mnemoctmodel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardItemModel>
#include <QtTest>

#include <cstring>

namespace {

// A design row as the codec reads it: class, type, byte order and bit range
// in their design columns.
struct DesignRow
{
    // One row with every design column, so the codec finds any column it reads, and the columns
    // left unset hold no data.
    QStandardItemModel model{1, MainDTModel::ColumnCount};

    DesignRow(const QVariant& itemClass, const QString& type, const QString& endianness, const QVariant& start,
              const QVariant& stop)
    {
        // The values go in exactly as given, so a row can hold text where the codec expects
        // numbers.
        model.setData(model.index(0, 2), itemClass);
        model.setData(model.index(0, 59), type);
        model.setData(model.index(0, 60), endianness);
        model.setData(model.index(0, 63), start);
        model.setData(model.index(0, 64), stop);
    }
    // Any column of the row will do.
    QModelIndex index() const { return model.index(0, 7); }
};

// Builds a float from an exact bit pattern, for expected values that decimal text cannot state
// exactly.
float floatOfBits(quint32 bits)
{
    float number;
    std::memcpy(&number, &bits, sizeof number);
    return number;
}

// Names the QVariant's type the way the fixture's variant field does, so a decode with the right
// number but the wrong type fails.
QString variantKind(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Bool:
        return "bool";
    case QMetaType::Int:
        return "int";
    case QMetaType::UInt:
        return "uint";
    case QMetaType::ULongLong:
        return "ulonglong";
    case QMetaType::LongLong:
        return "longlong";
    case QMetaType::Float:
        return "float";
    case QMetaType::Double:
        return "double";
    case QMetaType::QByteArray:
        return "bytes";
    default:
        // Any other type is named by its type name, so an unexpected type shows up in the failure.
        return value.isValid() ? QString("other %1").arg(value.typeName()) : QString("invalid");
    }
}

// The value as the fixture writes it: floating values as their bit pattern,
// bytes in hexadecimal.
QString variantValue(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Bool:
        return value.toBool() ? "true" : "false";
    case QMetaType::Float: {
        const float number = value.toFloat();
        quint32 bits;
        std::memcpy(&bits, &number, sizeof bits);
        // Hexadecimal of the bits, so -0.0 and NaN payloads compare exactly where a decimal print
        // would blur them.
        return QString::number(bits, 16);
    }
    case QMetaType::Double: {
        const double number = value.toDouble();
        quint64 bits;
        std::memcpy(&bits, &number, sizeof bits);
        return QString::number(bits, 16);
    }
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toHex());
    default:
        return value.toString();
    }
}

}  // namespace

class TestMnemoCodec : public QObject
{
    Q_OBJECT

private slots:
    void decodesLikeTheOracle_data();
    void decodesLikeTheOracle();
    void decodesTheWorkedExamples_data();
    void decodesTheWorkedExamples();
    void rowsThatAreNotMnemonicsDecodeToNothing();
    void bitRangesReadAsTextAfterAProjectLoad();
    void packingAgreesWithTheFrameAnalysis();
    void sameValueTellsFloatingValuesApartByBits();
};

// The fixture is written by make_mnemocodec_oracle.py (Python's struct).
void TestMnemoCodec::decodesLikeTheOracle_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("stop");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("endianness");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");

    // The macro is spliced in as a string literal naming the test data directory, and a missing
    // file fails here with its path.
    QFile file(QStringLiteral(QUENDRIX_TEST_DATA_DIR "/workbench/views/mnemocodec_oracle.json"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).array();
    // Stops a truncated or empty fixture from quietly running only a few rows.
    QVERIFY(cases.size() > 900);
    for (int i = 0; i < cases.size(); ++i) {
        const QJsonObject c = cases.at(i).toObject();
        // The leading index keeps row names unique even when two cases share their note and
        // fields.
        const QString name = QString("%1 %2 %3 %4 [%5..%6] %7")
                                 .arg(i)
                                 .arg(c["note"].toString(), c["type"].toString(), c["endianness"].toString())
                                 .arg(c["start"].toInt())
                                 .arg(c["stop"].toInt())
                                 .arg(c["bytes"].toString());
        QTest::newRow(qPrintable(name)) << QByteArray::fromHex(c["bytes"].toString().toLatin1())
                                        << c["start"].toInt() << c["stop"].toInt() << c["type"].toString()
                                        << c["endianness"].toString() << c["ok"].toBool() << c["text"].toString()
                                        << c["variant"].toString() << c["value"].toString();
    }
}

void TestMnemoCodec::decodesLikeTheOracle()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, start);
    QFETCH(int, stop);
    QFETCH(QString, type);
    QFETCH(QString, endianness);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QFETCH(QString, value);

    const DesignRow row(13, type, endianness, start, stop);
    // Both flags start opposite to the expected result, so the comparisons prove the codec wrote
    // them.
    bool textOk = !ok;
    bool variantOk = !ok;
    const QString decodedText = MnemoCTModel::extractToStr(row.index(), bytes, &textOk);
    const QVariant decoded = MnemoCTModel::extractToVariant(row.index(), bytes, &variantOk);

    QCOMPARE(decodedText, text);
    QCOMPARE(textOk, ok);
    QCOMPARE(variantOk, ok);
    QCOMPARE(variantKind(decoded), kind);
    // An invalid variant has no value to compare.
    if (kind != "invalid")
        QCOMPARE(variantValue(decoded), value);
}

// The examples worked out by hand when the codec was designed.
void TestMnemoCodec::decodesTheWorkedExamples_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("stop");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("endianness");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("variant");

    const QString le = "Little-Endian";
    const QString be = "Big-Endian";
    const QByteArray b3412 = QByteArray::fromHex("3412");
    // Bytes 34 12 read little-endian as 0x1234 = 4660 and big-endian as 0x3412 = 13330.
    QTest::newRow("UInt16 LE") << b3412 << 0 << 15 << "UInt16" << le << "4660" << true << QVariant(4660);
    QTest::newRow("UInt16 BE") << b3412 << 0 << 15 << "UInt16" << be << "13330" << true << QVariant(13330);
    // Hexa gives 0x text and the hex digits as bytes, both in the byte order chosen.
    QTest::newRow("Hexa LE") << b3412 << 0 << 15 << "Hexa" << le << "0x1234" << true << QVariant(QByteArray("1234"));
    QTest::newRow("Hexa BE") << b3412 << 0 << 15 << "Hexa" << be << "0x3412" << true << QVariant(QByteArray("3412"));
    QTest::newRow("Ascii LE") << QByteArray("AB") << 0 << 15 << "Ascii" << le << "AB" << true
                              << QVariant(QByteArray("AB"));
    // Big-endian Ascii reverses the bytes, so AB becomes BA.
    QTest::newRow("Ascii BE") << QByteArray("AB") << 0 << 15 << "Ascii" << be << "BA" << true
                              << QVariant(QByteArray("BA"));
    // The text stops at the first zero byte, but the variant keeps all four bytes.
    QTest::newRow("Ascii stops at zero") << QByteArray("AB\0C", 4) << 0 << 31 << "Ascii" << le << "AB" << true
                                         << QVariant(QByteArray("AB\0C", 4));
    const QByteArray abcd = QByteArray::fromHex("abcd");
    // Bytes ab cd as one little-endian number are 0xcdab; bits 4..11 are 0xda = 218, or -38 as
    // Int8, and a single byte reads the same in either byte order.
    QTest::newRow("UInt8 shifted") << abcd << 4 << 11 << "UInt8" << le << "218" << true << QVariant(218);
    QTest::newRow("Int8 shifted") << abcd << 4 << 11 << "Int8" << be << "-38" << true << QVariant(-38);
    // Bytes 00 02 as little-endian 0x0200 have bit 9 set; a two-bit range is not a Bool, so it
    // fails and gives 0.
    QTest::newRow("Bool set") << QByteArray::fromHex("0002") << 9 << 9 << "Bool" << le << "1" << true
                              << QVariant(true);
    QTest::newRow("Bool two bits wide") << QByteArray::fromHex("0002") << 9 << 10 << "Bool" << le << "0" << false
                                        << QVariant(false);
    // Little-endian gives 0x3f800000, which is 1.0; big-endian takes the pattern 0x0000803f, a
    // subnormal float.
    QTest::newRow("Float LE") << QByteArray::fromHex("0000803f") << 0 << 31 << "Float" << le << "1" << true
                              << QVariant(1.0f);
    QTest::newRow("Float BE") << QByteArray::fromHex("0000803f") << 0 << 31 << "Float" << be << "4.6006e-41"
                              << true << QVariant(floatOfBits(0x0000803F));
    QTest::newRow("UInt32 16 bits wide") << b3412 << 0 << 15 << "UInt32" << le << "0" << true << QVariant(0u);
    // Stop bit 16 needs a third byte, but only two are given, so decoding fails.
    QTest::newRow("stop one past the end") << b3412 << 0 << 16 << "UInt16" << le << "0" << false << QVariant(0);
    // Empty data fails, yet the variant keeps the type's kind: a zero qlonglong here, or an empty
    // byte array below.
    QTest::newRow("empty number") << QByteArray() << 0 << 7 << "Int64" << le << "0" << false
                                  << QVariant(qlonglong(0));
    QTest::newRow("empty Ascii") << QByteArray() << 0 << 7 << "Ascii" << le << "" << false
                                 << QVariant(QByteArray());
    QTest::newRow("empty Hexa") << QByteArray() << 0 << 7 << "Hexa" << le << "" << false << QVariant(QByteArray());
    // An unknown type name gives empty text and an invalid variant.
    QTest::newRow("unknown type") << b3412 << 0 << 15 << "Word" << le << "" << false << QVariant();
}

void TestMnemoCodec::decodesTheWorkedExamples()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, start);
    QFETCH(int, stop);
    QFETCH(QString, type);
    QFETCH(QString, endianness);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QVariant, variant);

    const DesignRow row(13, type, endianness, start, stop);
    // The flag starts opposite to the expected one, as in the oracle test; the variant call passes
    // null, which the codec must accept.
    bool decodedOk = !ok;
    QCOMPARE(MnemoCTModel::extractToStr(row.index(), bytes, &decodedOk), text);
    QCOMPARE(decodedOk, ok);
    const QVariant decoded = MnemoCTModel::extractToVariant(row.index(), bytes, nullptr);
    // The type is compared first, so a right value of the wrong type fails even where QVariant
    // equality would convert it.
    QCOMPARE(decoded.userType(), variant.userType());
    QCOMPARE(decoded, variant);
}

void TestMnemoCodec::rowsThatAreNotMnemonicsDecodeToNothing()
{
    // Class 12 instead of 13, with the other columns the same, decodes to nothing and clears ok.
    const DesignRow rendering(12, "UInt16", "Little-Endian", 0, 15);
    bool ok = true;
    QCOMPARE(MnemoCTModel::extractToStr(rendering.index(), QByteArray::fromHex("3412"), &ok), QString());
    QVERIFY(!ok);
    ok = true;
    QVERIFY(!MnemoCTModel::extractToVariant(rendering.index(), QByteArray::fromHex("3412"), &ok).isValid());
    QVERIFY(!ok);
    // An invalid index with a null flag pointer gives an invalid variant.
    QVERIFY(!MnemoCTModel::extractToVariant(QModelIndex(), QByteArray::fromHex("3412"), nullptr).isValid());
}

// A project file gives back every cell as text.
void TestMnemoCodec::bitRangesReadAsTextAfterAProjectLoad()
{
    // Class and bits are set as strings, the form a project load leaves in the cells.
    const DesignRow row("13", "Int16", "Big-Endian", "4", "19");
    bool ok = false;
    // Bits 4..19 of 10 32 54 (0x543210 as one little-endian number) are
    // 0x4321: packed bytes 21 43, read big-endian 0x2143.
    QCOMPARE(MnemoCTModel::extractToStr(row.index(), QByteArray::fromHex("103254"), &ok), QString("8515"));
    QVERIFY(ok);
}

void TestMnemoCodec::packingAgreesWithTheFrameAnalysis()
{
    const QByteArray data = QByteArray::fromHex("a53cf1");
    const QBitArray bits = FipAnalyze::bytesToBits(data);
    // Three bytes hold bits 0 to 23, so looping to 25 also covers ranges past the data and starts
    // after stops, where both sides must fail alike.
    for (int start = 0; start < 26; ++start) {
        for (int stop = 0; stop < 26; ++stop) {
            bool codecOk = false;
            bool analysisOk = false;
            const QByteArray packed = MnemoCodec::packBits(data, quint16(start), quint16(stop), &codecOk);
            const QByteArray expected =
                FipAnalyze::rawFrameBitsToMnemoBytes(bits, quint16(start), quint16(stop), &analysisOk);
            QCOMPARE(packed.toHex(), expected.toHex());
            // The ok flags must agree as well as the bytes.
            QCOMPARE(codecOk, analysisOk);
        }
    }
}

void TestMnemoCodec::sameValueTellsFloatingValuesApartByBits()
{
    // -0.0 and 0.0 are equal as numbers but differ in the sign bit.
    QVERIFY(!MnemoCodec::sameValue(QVariant(-0.0), QVariant(0.0)));
    QVERIFY(!MnemoCodec::sameValue(QVariant(-0.0f), QVariant(0.0f)));
    // NaN matches itself here, unlike with ==.
    QVERIFY(MnemoCodec::sameValue(QVariant(qQNaN()), QVariant(qQNaN())));
    QVERIFY(!MnemoCodec::sameValue(QVariant(3.14159265358979), QVariant(3.14159)));
    // 5.0 and int 5 count as the same value, even though their types differ.
    QVERIFY(MnemoCodec::sameValue(QVariant(5.0), QVariant(5)));
    // 2^64-1 and 2^64-2 both round to 2^64 as double and would match that way, so they must be
    // told apart as integers.
    QVERIFY(!MnemoCodec::sameValue(QVariant(qulonglong(18446744073709551615ull)),
                                   QVariant(qulonglong(18446744073709551614ull))));
}

// No GUI is needed, since the codec works on byte arrays and a QStandardItemModel.
QTEST_GUILESS_MAIN(TestMnemoCodec)
#include "tst_mnemocodec.moc"
