/*
 * Tests the item delegate of the mnemonic table. It checks which editor each data type gets in the
 * Value column, and that values go from bytes to editor text and back to the model without writes
 * when nothing changed. It also checks that spin boxes clamp the arrows but keep out-of-range
 * text, the length limits on Hexa and Ascii, the full stop in every locale, and how Bool cells are
 * painted. Each test builds a fresh Table and appends rows with add(). Editors are opened with
 * open(), which calls createEditor and then setEditorData, as a view does. describe(),
 * editorText() and typeInto() turn editors into strings and simulate typing, and RecordingStyle
 * logs the style elements the delegate asks to draw.
 */
#include "exactspinbox.h"
#include "mnemoctdelegate.h"
#include "mnemoctmodel.h"
#include "mnemotestrows.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include <cstring>
#include <limits>
#include <memory>

namespace {

// The mnemonic table of a controller panel, with the delegate on its view.
struct Table
{
    // Members are destroyed in reverse order of declaration, so the view goes before the model it
    // points at, and design outlives every persistent index the model got from it.
    MnemoDesign design;
    MnemoCTModel model;
    QTreeView view;
    MnemoCTDelegate delegate;

    Table()
    {
        view.setModel(&model);
        view.setItemDelegate(&delegate);
    }

    // The Value cell of a new row of an output variable.
    QModelIndex add(const QString& type, int start, int stop, const QByteArray& bytes,
                    const QString& endianness = "Little-Endian")
    {
        // The type string also serves as the mnemonic's name. The OutputVariable owner is what
        // makes the Value cell editable, as the model's flag tests show.
        model.appendMnemo(design.mnemonic(type, type, endianness, start, stop), bytes, MainDTModel::OutputVariable);
        // The row just appended is the last one, so rowCount() - 1 points at it.
        return model.index(model.rowCount() - 1, MnemoCTModel::ValueColumn);
    }

    std::unique_ptr<QWidget> open(const QModelIndex& index)
    {
        // The editor is parented to the viewport, as a view would do. The unique_ptr deletes it
        // when the caller drops it.
        std::unique_ptr<QWidget> editor(delegate.createEditor(view.viewport(), QStyleOptionViewItem(), index));
        // Without this step the editor would show its own defaults and not the cell's value.
        delegate.setEditorData(editor.get(), index);
        return editor;
    }
};

// What an editor is, in one line.
QString describe(QWidget* editor)
{
    // Typed editors are expected to fill their background, while the default line edits are not,
    // so the fill flag is part of every description.
    const QString fill = editor->autoFillBackground() ? " fill" : "";
    if (auto* box = qobject_cast<QCheckBox*>(editor))
        return QString("check%1%2").arg(box->isChecked() ? " checked" : "", fill);
    if (auto* spin = qobject_cast<ExactSpinBox*>(editor)) {
        // Minimum and maximum are QVariants. Floating bounds print with 6 significant digits
        // (FLT_MAX gives 3.40282e+38), while integer bounds go through toString so 64-bit limits
        // keep every digit, e.g. 18446744073709551615.
        const auto text = [](const QVariant& v) {
            const bool floating = v.userType() == QMetaType::Float || v.userType() == QMetaType::Double;
            return floating ? QString::number(v.toDouble(), 'g', 6) : v.toString();
        };
        return QString("exact [%1, %2]%3").arg(text(spin->minimum()), text(spin->maximum()), fill);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        return QString("line max=%1%2").arg(edit->maxLength()).arg(fill);
    // An editor of any other kind shows up by class name in the failure message.
    return editor->metaObject()->className();
}

// Copies the value's bytes in the machine's own order. Tests pair this with the Little-Endian
// mnemonics that add() builds by default.
template <typename T>
QByteArray bytesOf(T value)
{
    QByteArray bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

QString editorText(QWidget* editor)
{
    // Spin boxes are checked first. Anything else is taken to be a QLineEdit without a check.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor))
        return spin->text();
    return static_cast<QLineEdit*>(editor)->text();
}

void typeInto(QWidget* editor, const QString& text)
{
    // The text is cleared and retyped through key events, not set directly, so the spin box's
    // validation runs on each keystroke.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor)) {
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_Delete);
        QTest::keyClicks(spin, text);
    } else {
        auto* edit = static_cast<QLineEdit*>(editor);
        // keyClicks, unlike setText, is subject to maxLength and the validator on each character,
        // which is how "XYZ" ends up as "XY" in the Ascii test.
        edit->clear();
        QTest::keyClicks(edit, text);
    }
}

// Records what the style is asked to draw.
class RecordingStyle : public QProxyStyle
{
public:
    // mutable because the draw overrides it appends from are const.
    mutable QStringList calls;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // Only the item panel is recorded, together with its selected state. Every element is
        // still passed on to the base style.
        if (element == PE_PanelItemViewItem)
            calls << QString("panel%1").arg(option->state & State_Selected ? " selected" : "");
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_CheckBox) {
            // Qt passes a QStyleOptionButton for CE_CheckBox. The text is recorded too, so a
            // checkbox drawn with no label leaves no trailing text in the entry.
            const auto* button = static_cast<const QStyleOptionButton*>(option);
            calls << QString("checkbox %1%2%3")
                         .arg(option->state & State_On ? "on" : "off",
                              option->state & State_Enabled ? " enabled" : "", button->text);
        }
        // The focus state is logged so a test can see whether the delegate kept or dropped
        // State_HasFocus from its option.
        if (element == CE_ItemViewItem)
            calls << QString("item%1").arg(option->state & State_HasFocus ? " focus" : "");
        // Forwarding keeps real drawing, so nested calls the base style makes back into this proxy
        // are recorded too.
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

// Qt Test runs each private slot as a test. Each *_data slot feeds its rows to the slot of the
// same name without the suffix.
class TestMnemoCTDelegate : public QObject
{
    Q_OBJECT

private slots:
    void editorsFitTheType_data();
    void editorsFitTheType();
    void boundaryValuesRoundTrip_data();
    void boundaryValuesRoundTrip();
    void spinBoxesStayInTheirRange();
    void hexaIsEditedAsPaddedDigits();
    void asciiIsLimitedToWholeCharacters();
    void floatingValuesUseAFullStopInEveryLocale();
    void boolIsEditedAndPaintedAsACheckBox();
    void otherCellsUseTheDefaults();
};

void TestMnemoCTDelegate::editorsFitTheType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("stop");
    QTest::addColumn<QString>("editor");

    // Only createEditor runs in this test, so the check state here is the editor's initial one,
    // not the cell's zero bit.
    QTest::newRow("Bool") << "Bool" << 0 << "check checked fill";
    QTest::newRow("UInt8") << "UInt8" << 7 << "exact [0, 255] fill";
    QTest::newRow("UInt16") << "UInt16" << 15 << "exact [0, 65535] fill";
    QTest::newRow("UInt32") << "UInt32" << 31 << "exact [0, 4294967295] fill";
    QTest::newRow("Int8") << "Int8" << 7 << "exact [-128, 127] fill";
    QTest::newRow("Int16") << "Int16" << 15 << "exact [-32768, 32767] fill";
    QTest::newRow("Int32") << "Int32" << 31 << "exact [-2147483648, 2147483647] fill";
    QTest::newRow("UInt64") << "UInt64" << 63 << "exact [0, 18446744073709551615] fill";
    QTest::newRow("Int64") << "Int64" << 63 << "exact [-9223372036854775808, 9223372036854775807] fill";
    QTest::newRow("Float") << "Float" << 31 << "exact [-3.40282e+38, 3.40282e+38] fill";
    QTest::newRow("Double") << "Double" << 63 << "exact [-1.79769e+308, 1.79769e+308] fill";
    // Ascii keeps whole 8-bit characters: 20 bits give 2 characters, and 7 bits give 0.
    QTest::newRow("Ascii 20 bits") << "Ascii" << 19 << "line max=2";
    QTest::newRow("Ascii 7 bits") << "Ascii" << 6 << "line max=0";
    // Hexa keeps whole 4-bit digits: 16 bits give 4 digits, and 10 bits give 2. Neither kind fills
    // its background.
    QTest::newRow("Hexa 16 bits") << "Hexa" << 15 << "line max=4";
    QTest::newRow("Hexa 10 bits") << "Hexa" << 9 << "line max=2";
}

void TestMnemoCTDelegate::editorsFitTheType()
{
    QFETCH(QString, type);
    QFETCH(int, stop);
    QFETCH(QString, editor);

    Table table;
    // Eight zero bytes cover every stop bit up to 63.
    const QModelIndex value = table.add(type, 0, stop, QByteArray(8, '\0'));
    std::unique_ptr<QWidget> created(
        table.delegate.createEditor(table.view.viewport(), QStyleOptionViewItem(), value));
    QCOMPARE(describe(created.get()), editor);
    QCOMPARE(created->parentWidget(), table.view.viewport());
}

// Each row: a value decoded from bytes, the text its editor shows, a second
// value typed in and the exact value the cell must then hold.
void TestMnemoCTDelegate::boundaryValuesRoundTrip_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("expected");

    using I64 = std::numeric_limits<qint64>;
    using U64 = std::numeric_limits<quint64>;
    using F = std::numeric_limits<float>;
    using D = std::numeric_limits<double>;
    // The five columns are: the type, the bytes of the first value, the text its editor shows, the
    // text typed in, and the exact QVariant the cell must then hold, type included.
    QTest::newRow("Int64 max to min") << "Int64" << bytesOf(I64::max()) << "9223372036854775807"
                                      << "-9223372036854775808" << QVariant(qlonglong(I64::min()));
    // 2^53+1 = 9007199254740993 has no exact double, so a pass through double would store ...992.
    // The row shows that Int64 stays integral all the way.
    QTest::newRow("Int64 min to 2^53+1") << "Int64" << bytesOf(I64::min()) << "-9223372036854775808"
                                         << "9007199254740993" << QVariant(qlonglong(9007199254740993LL));
    // Goes past the qint64 range, so UInt64 must stay unsigned.
    QTest::newRow("UInt64 max-1 to max") << "UInt64" << bytesOf(quint64(U64::max() - 1)) << "18446744073709551614"
                                         << "18446744073709551615" << QVariant(qulonglong(U64::max()));
    QTest::newRow("UInt64 max to 0") << "UInt64" << bytesOf(U64::max()) << "18446744073709551615"
                                     << "0" << QVariant(qulonglong(0));
    // "1e-45" is the shortest text that rounds to the smallest float subnormal (about 1.4e-45).
    QTest::newRow("Float 1 to smallest subnormal") << "Float" << bytesOf(1.0f) << "1" << "1e-45"
                                                   << QVariant(F::denorm_min());
    QTest::newRow("Float smallest subnormal to -0") << "Float" << bytesOf(F::denorm_min()) << "1e-45" << "-0"
                                                    << QVariant(-0.0f);
    QTest::newRow("Float -0 to max") << "Float" << bytesOf(-0.0f) << "-0" << "3.4028235e+38" << QVariant(F::max());
    // The exponent is typed without "+", which is why the check on reopening strips "+" from both
    // sides.
    QTest::newRow("Float 0.1 to lowest") << "Float" << bytesOf(0.1f) << "0.1" << "-3.4028235e38"
                                         << QVariant(F::lowest());
    QTest::newRow("Double 1 to smallest subnormal") << "Double" << bytesOf(1.0) << "1" << "5e-324"
                                                    << QVariant(D::denorm_min());
    QTest::newRow("Double smallest subnormal to -0") << "Double" << bytesOf(D::denorm_min()) << "5e-324" << "-0"
                                                     << QVariant(-0.0);
    // 0.1 + 0.2 in double needs 17 significant digits, 0.30000000000000004, to come back exact.
    QTest::newRow("Double pi to 0.1 + 0.2") << "Double" << bytesOf(3.141592653589793) << "3.141592653589793"
                                            << "0.30000000000000004" << QVariant(0.1 + 0.2);
    QTest::newRow("Double NaN to max") << "Double" << bytesOf(D::quiet_NaN()) << "nan" << "1.7976931348623157e308"
                                       << QVariant(D::max());
    // The small integer types expect a double back (127.0), while Int64, UInt64, Float and Double
    // keep their own variant type. This is checked through userType.
    QTest::newRow("Int8 min to max") << "Int8" << QByteArray("\x80", 1) << "-128" << "127" << QVariant(127.0);
    QTest::newRow("UInt8 max to 0") << "UInt8" << QByteArray("\xff", 1) << "255" << "0" << QVariant(0.0);
    QTest::newRow("Int16 min to max") << "Int16" << bytesOf(qint16(-32768)) << "-32768" << "32767"
                                      << QVariant(32767.0);
    QTest::newRow("Int32 min to max") << "Int32" << bytesOf(qint32(-2147483647 - 1)) << "-2147483648"
                                      << "2147483647" << QVariant(2147483647.0);
    QTest::newRow("UInt32 max to 1") << "UInt32" << bytesOf(quint32(4294967295u)) << "4294967295" << "1"
                                     << QVariant(1.0);
}

void TestMnemoCTDelegate::boundaryValuesRoundTrip()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QVariant, expected);

    Table table;
    // The stop bit follows the byte count: 8 bytes give 63, and 1 byte gives 7.
    const QModelIndex value = table.add(type, 0, bytes.size() * 8 - 1, bytes);
    QSignalSpy changed(&table.model, &QStandardItemModel::itemChanged);

    // Opened and closed again: the cell is not written.
    std::unique_ptr<QWidget> editor = table.open(value);
    QCOMPARE(editorText(editor.get()), shown);
    // With the editor untouched, setModelData must not emit itemChanged.
    table.delegate.setModelData(editor.get(), &table.model, value);
    QCOMPARE(changed.count(), 0);

    typeInto(editor.get(), typed);
    table.delegate.setModelData(editor.get(), &table.model, value);
    QCOMPARE(changed.count(), 1);
    const QVariant stored = value.data(Qt::EditRole);
    QCOMPARE(stored.userType(), expected.userType());
    // The stored value prints in the failure message.
    QVERIFY2(MnemoCodec::sameValue(stored, expected), qPrintable(stored.toString()));

    // The stored value opens as it was typed and closes without a write.
    std::unique_ptr<QWidget> again = table.open(value);
    // The editor may show an exponent as "e+38" where the typed text had "e38", so "+" is ignored
    // on both sides.
    QCOMPARE(editorText(again.get()).remove('+'), QString(typed).remove('+'));
    table.delegate.setModelData(again.get(), &table.model, value);
    // The count is still 1: reopening and closing the editor wrote nothing.
    QCOMPARE(changed.count(), 1);
}

void TestMnemoCTDelegate::spinBoxesStayInTheirRange()
{
    Table table;
    auto uint8 = table.open(table.add("UInt8", 0, 7, QByteArray("\1", 1)));
    auto int8 = table.open(table.add("Int8", 0, 7, QByteArray("\1", 1)));
    auto int64 = table.open(table.add("Int64", 0, 63, bytesOf(std::numeric_limits<qint64>::max())));
    auto* u = static_cast<ExactSpinBox*>(uint8.get());
    auto* s = static_cast<ExactSpinBox*>(int8.get());
    auto* big = static_cast<ExactSpinBox*>(int64.get());

    // The arrows stop at the type's limits.
    u->stepBy(300);
    QCOMPARE(u->value(), QVariant(qlonglong(255)));
    u->stepBy(-300);
    QCOMPARE(u->value(), QVariant(qlonglong(0)));
    s->stepBy(200);
    QCOMPARE(s->value(), QVariant(qlonglong(127)));
    s->stepBy(-300);
    QCOMPARE(s->value(), QVariant(qlonglong(-128)));
    // Int64 max minus 1, then plus 5, stops at max with no overflow.
    big->stepBy(-1);
    QCOMPARE(big->value(), QVariant(qlonglong(9223372036854775806LL)));
    big->stepBy(5);
    QCOMPARE(big->value(), QVariant(qlonglong(9223372036854775807LL)));

    // Text past a limit is neither taken nor cut: it stays whole for the
    // owner of the bytes to refuse.
    const struct {
        ExactSpinBox* spin;
        const char* typed;
    } pastRange[] = {{u, "256"}, {u, "-1"}, {s, "128"}, {s, "-129"}, {big, "9223372036854775808"}};
    for (const auto& entry : pastRange) {
        typeInto(entry.spin, entry.typed);
        QCOMPARE(entry.spin->text(), QString(entry.typed));
        QVERIFY(entry.spin->isPastRange());
    }
    // Typing a value back inside the range clears the past-range state and sets the value.
    typeInto(u, "255");
    QVERIFY(!u->isPastRange());
    QCOMPARE(u->value(), QVariant(qlonglong(255)));
}

void TestMnemoCTDelegate::hexaIsEditedAsPaddedDigits()
{
    Table table;
    QSignalSpy changed(&table.model, &QStandardItemModel::itemChanged);
    // The bytes ab 00 read as Little-Endian 16 bits give 0x00ab.
    const QModelIndex small = table.add("Hexa", 0, 15, QByteArray::fromHex("ab00"));
    QCOMPARE(small.data().toString(), QString("0x00ab"));

    std::unique_ptr<QWidget> editor = table.open(small);
    // The editor shows the digits without "0x", padded to the full 4 digits.
    QCOMPARE(editorText(editor.get()), QString("00ab"));
    QCOMPARE(static_cast<QLineEdit*>(editor.get())->maxLength(), 4);
    // "ab" is the same value as 00ab, so no write follows.
    typeInto(editor.get(), "ab");
    table.delegate.setModelData(editor.get(), &table.model, small);
    QCOMPARE(small.data().toString(), QString("0x00ab"));
    QCOMPARE(changed.count(), 0);

    // The bytes 34 12 give 0x1234, so typing "ab" is a real change, and so is the empty text,
    // which stores 0x0000. That makes two writes.
    const QModelIndex other = table.add("Hexa", 0, 15, QByteArray::fromHex("3412"));
    editor = table.open(other);
    typeInto(editor.get(), "ab");
    table.delegate.setModelData(editor.get(), &table.model, other);
    QCOMPARE(other.data().toString(), QString("0x00ab"));
    typeInto(editor.get(), "");
    table.delegate.setModelData(editor.get(), &table.model, other);
    QCOMPARE(other.data().toString(), QString("0x0000"));
    QCOMPARE(changed.count(), 2);
}

void TestMnemoCTDelegate::asciiIsLimitedToWholeCharacters()
{
    Table table;
    // With 20 bits only 2 whole characters fit, so the third byte is not shown.
    const QModelIndex twenty = table.add("Ascii", 0, 19, QByteArray("AB\0", 3));
    std::unique_ptr<QWidget> editor = table.open(twenty);
    QCOMPARE(editorText(editor.get()), QString("AB"));
    typeInto(editor.get(), "XYZ");
    QCOMPARE(editorText(editor.get()), QString("XY"));
    table.delegate.setModelData(editor.get(), &table.model, twenty);
    QCOMPARE(twenty.data().toString(), QString("XY"));

    // A 7-bit Ascii field holds no whole character, and maxLength 0 rejects every key.
    const QModelIndex seven = table.add("Ascii", 0, 6, QByteArray("A", 1));
    editor = table.open(seven);
    typeInto(editor.get(), "Q");
    QCOMPARE(editorText(editor.get()), QString());
}

void TestMnemoCTDelegate::floatingValuesUseAFullStopInEveryLocale()
{
    // The default locale is saved so the German one, whose decimal separator is a comma, is undone
    // at the end.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Table table;
    const QModelIndex value = table.add("Float", 0, 31, bytesOf(1.5f));
    std::unique_ptr<QWidget> editor = table.open(value);
    QCOMPARE(editorText(editor.get()), QString("1.5"));
    // The comma is dropped as it is typed, so "2,25" becomes "225" and never reads as 2.25.
    typeInto(editor.get(), "2,25");
    QCOMPARE(editorText(editor.get()), QString("225"));
    typeInto(editor.get(), "2.25");
    table.delegate.setModelData(editor.get(), &table.model, value);
    QCOMPARE(value.data(), QVariant(2.25f));
    QLocale::setDefault(previous);
}

void TestMnemoCTDelegate::boolIsEditedAndPaintedAsACheckBox()
{
    Table table;
    RecordingStyle style;
    table.view.setStyle(&style);
    // Byte 0x02 has bit 1 set and bit 0 clear, so "on" (start = stop = 1) reads 1 and "off" (start
    // = stop = 0) reads 0.
    const QModelIndex on = table.add("Bool", 1, 1, QByteArray("\x02", 1));
    const QModelIndex off = table.add("Bool", 0, 0, QByteArray("\x02", 1));
    QCOMPARE(on.data().toString(), QString("1"));

    std::unique_ptr<QWidget> editor = table.open(off);
    QVERIFY(!static_cast<QCheckBox*>(editor.get())->isChecked());
    static_cast<QCheckBox*>(editor.get())->setChecked(true);
    // A checked box is stored as the bool true.
    table.delegate.setModelData(editor.get(), &table.model, off);
    QCOMPARE(off.data(), QVariant(true));
    editor = table.open(on);
    QVERIFY(static_cast<QCheckBox*>(editor.get())->isChecked());

    QImage image(200, 40, QImage::Format_ARGB32);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.widget = &table.view;
    option.rect = QRect(0, 0, 100, 20);
    option.state = QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_HasFocus;
    table.delegate.paint(&painter, option, on);
    // The Bool cell draws the selected panel and then the checkbox. The log has no CE_ItemViewItem
    // entry, so the default item drawing is not used here.
    QCOMPARE(style.calls, QStringList({"panel selected", "checkbox on enabled"}));

    style.calls.clear();
    // After the model value changes, the next paint shows the box off.
    table.model.setData(on, false);
    table.delegate.paint(&painter, option, on);
    QCOMPARE(style.calls, QStringList({"panel selected", "checkbox off enabled"}));
}

void TestMnemoCTDelegate::otherCellsUseTheDefaults()
{
    Table table;
    RecordingStyle style;
    table.view.setStyle(&style);
    const QModelIndex value = table.add("Bool", 0, 0, QByteArray("\x01", 1));
    // The Name cell has no type-specific editor.
    const QModelIndex name = value.sibling(value.row(), MnemoCTModel::NameColumn);
    // "Word" is not one of the types the delegate handles, so its Value cell falls back to the
    // default editor.
    table.model.appendMnemo(table.design.mnemonic("W", "Word", "Little-Endian", 0, 15), QByteArray("\1\2", 2),
                            MainDTModel::OutputVariable);
    const QModelIndex unknown = table.model.index(1, MnemoCTModel::ValueColumn);

    for (const QModelIndex& index : {name, unknown}) {
        std::unique_ptr<QWidget> editor = table.open(index);
        auto* edit = qobject_cast<QLineEdit*>(editor.get());
        QVERIFY(edit);
        // 32767 is the default maxLength of QLineEdit, so no limit was set.
        QCOMPARE(edit->maxLength(), 32767);
        QVERIFY(!edit->autoFillBackground());
    }

    QImage image(200, 40, QImage::Format_ARGB32);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.widget = &table.view;
    option.rect = QRect(0, 0, 100, 20);
    option.state = QStyle::State_Enabled | QStyle::State_HasFocus;
    table.delegate.paint(&painter, option, name);
    // The default item drawing is used, but without focus, even though the option passed in has
    // State_HasFocus.
    QVERIFY(style.calls.contains("item"));
    QVERIFY(!style.calls.contains("item focus"));
    QVERIFY(style.calls.filter("checkbox").isEmpty());
    // The size hint is the same as a plain QStyledItemDelegate's.
    QCOMPARE(table.delegate.sizeHint(option, name), QStyledItemDelegate().sizeHint(option, name));
}

QTEST_MAIN(TestMnemoCTDelegate)
#include "tst_mnemoctdelegate.moc"
