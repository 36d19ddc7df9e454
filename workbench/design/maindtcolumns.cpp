/*
 * Names the design tree's 108 columns and 14 item classes, and says which columns an item of each
 * class uses. The names are kept untranslated in two arrays and translated in the MainDTModel
 * context each time getColumnPropertyData or getClassTypeToStr is called, so both follow the
 * language in force at the call. indexesRangeForClass picks a fixed column list per class, except
 * for instructions and Mnemonics, whose lists depend on the type text passed as its argument.
 */
#include "maindtmodel.h"

#include <QCoreApplication>

namespace {

// The header names of the 108 columns, in column order. They are also the
// keys by which the project file and the column-visibility menu name them.
const char* const kColumnNames[MainDTModel::ColumnCount] = {
    QT_TRANSLATE_NOOP("MainDTModel", "Object"),
    QT_TRANSLATE_NOOP("MainDTModel", "Class"),
    QT_TRANSLATE_NOOP("MainDTModel", "Class Type"),
    QT_TRANSLATE_NOOP("MainDTModel", "Network Frame Type"),
    QT_TRANSLATE_NOOP("MainDTModel", "Network Speed"),
    QT_TRANSLATE_NOOP("MainDTModel", "Network BA Max Station Address"),
    QT_TRANSLATE_NOOP("MainDTModel", "Network BA Max Priority"),
    QT_TRANSLATE_NOOP("MainDTModel", "Network BA Optimization"),
    QT_TRANSLATE_NOOP("MainDTModel", "Network Silence Time"),
    QT_TRANSLATE_NOOP("MainDTModel", "Network Turn Around Time"),
    QT_TRANSLATE_NOOP("MainDTModel", "Network Silence"),
    QT_TRANSLATE_NOOP("MainDTModel", "Network Turn Around"),
    QT_TRANSLATE_NOOP("MainDTModel", "Segment Number"),
    QT_TRANSLATE_NOOP("MainDTModel", "Station Address"),
    QT_TRANSLATE_NOOP("MainDTModel", "Station TSlotTime"),
    QT_TRANSLATE_NOOP("MainDTModel", "Station TSlot"),
    QT_TRANSLATE_NOOP("MainDTModel", "Arbiter Enabled"),
    QT_TRANSLATE_NOOP("MainDTModel", "Arbiter Priority Level"),
    QT_TRANSLATE_NOOP("MainDTModel", "Arbiter Election Time"),
    QT_TRANSLATE_NOOP("MainDTModel", "Arbiter Start Time"),
    QT_TRANSLATE_NOOP("MainDTModel", "Arbiter Election"),
    QT_TRANSLATE_NOOP("MainDTModel", "Arbiter Start"),
    QT_TRANSLATE_NOOP("MainDTModel", "Scan Table Number"),
    QT_TRANSLATE_NOOP("MainDTModel", "Instruction Type"),
    QT_TRANSLATE_NOOP("MainDTModel", "Instruction ID"),
    QT_TRANSLATE_NOOP("MainDTModel", "Instruction Time"),
    QT_TRANSLATE_NOOP("MainDTModel", "Instruction Time Par."),
    QT_TRANSLATE_NOOP("MainDTModel", "Instruction Suspend Delay"),
    QT_TRANSLATE_NOOP("MainDTModel", "Instruction Suspend Delay Par."),
    QT_TRANSLATE_NOOP("MainDTModel", "Instruction Suspend Event"),
    QT_TRANSLATE_NOOP("MainDTModel", "Instruction Suspend Event Number"),
    QT_TRANSLATE_NOOP("MainDTModel", "Variable Direction"),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. Out. ID"),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. Out. PDU"),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. Out. Length"),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. Out. Refreshment Enabled"),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. Out. Dynamic Refreshment Enabled"),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. Out Refreshment Production Period"),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. Out Refreshment Production Period Par."),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. Out. Aperiodic Request Enabled"),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. Out. Message Transfert Request Enabled"),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. Out. Message Transfert Type"),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. Out. Message Transfert Channel"),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. Message Reception Enabled"),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. In. ID"),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. In. Promptness Enabled"),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. In. Promptness Consumption Period"),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. In. Promptness Consumption Period Par."),
    QT_TRANSLATE_NOOP("MainDTModel", "Var. Ref. ID"),
    QT_TRANSLATE_NOOP("MainDTModel", "Aper. List Mode"),
    QT_TRANSLATE_NOOP("MainDTModel", "Source Segment"),
    QT_TRANSLATE_NOOP("MainDTModel", "Source ID"),
    QT_TRANSLATE_NOOP("MainDTModel", "Destination Segment"),
    QT_TRANSLATE_NOOP("MainDTModel", "Destination ID"),
    QT_TRANSLATE_NOOP("MainDTModel", "Direction"),
    QT_TRANSLATE_NOOP("MainDTModel", "Mode"),
    QT_TRANSLATE_NOOP("MainDTModel", "Channel Type"),
    QT_TRANSLATE_NOOP("MainDTModel", "Channel Number"),
    QT_TRANSLATE_NOOP("MainDTModel", "Acknowledgment Enabled"),
    QT_TRANSLATE_NOOP("MainDTModel", "Type"),
    QT_TRANSLATE_NOOP("MainDTModel", "Endianness"),
    QT_TRANSLATE_NOOP("MainDTModel", "Description"),
    QT_TRANSLATE_NOOP("MainDTModel", "Pixmap"),
    QT_TRANSLATE_NOOP("MainDTModel", "Start Bit"),
    QT_TRANSLATE_NOOP("MainDTModel", "Stop Bit"),
    QT_TRANSLATE_NOOP("MainDTModel", "Byte Size"),
    QT_TRANSLATE_NOOP("MainDTModel", "File Transfer Enabled"),
    QT_TRANSLATE_NOOP("MainDTModel", "BA Presence"),
    QT_TRANSLATE_NOOP("MainDTModel", "BA Status"),
    QT_TRANSLATE_NOOP("MainDTModel", "BA Status Code"),
    QT_TRANSLATE_NOOP("MainDTModel", "Device Presence"),
    QT_TRANSLATE_NOOP("MainDTModel", "Device Target"),
    QT_TRANSLATE_NOOP("MainDTModel", "Device Type"),
    QT_TRANSLATE_NOOP("MainDTModel", "Device Index"),
    QT_TRANSLATE_NOOP("MainDTModel", "Device Product Number"),
    QT_TRANSLATE_NOOP("MainDTModel", "Device Version"),
    QT_TRANSLATE_NOOP("MainDTModel", "Device Speed"),
    QT_TRANSLATE_NOOP("MainDTModel", "Device Impedance"),
    QT_TRANSLATE_NOOP("MainDTModel", "Device Color"),
    QT_TRANSLATE_NOOP("MainDTModel", "File Path"),
    QT_TRANSLATE_NOOP("MainDTModel", "Ch.1 Active"),
    QT_TRANSLATE_NOOP("MainDTModel", "Ch.2 Active"),
    QT_TRANSLATE_NOOP("MainDTModel", "Ch.1 Tx Error"),
    QT_TRANSLATE_NOOP("MainDTModel", "Ch.2 Tx Error"),
    QT_TRANSLATE_NOOP("MainDTModel", "Ch.1 Watchdog Error"),
    QT_TRANSLATE_NOOP("MainDTModel", "Ch.2 Watchdog Error"),
    QT_TRANSLATE_NOOP("MainDTModel", "Ch.1 No Error"),
    QT_TRANSLATE_NOOP("MainDTModel", "Ch.2 No Error"),
    QT_TRANSLATE_NOOP("MainDTModel", "Ch.1 Error"),
    QT_TRANSLATE_NOOP("MainDTModel", "Ch.2 Error"),
    QT_TRANSLATE_NOOP("MainDTModel", "No Echo Error"),
    QT_TRANSLATE_NOOP("MainDTModel", "Ch.1 TestP Error"),
    QT_TRANSLATE_NOOP("MainDTModel", "Ch.2 TestP Error"),
    QT_TRANSLATE_NOOP("MainDTModel", "Promptness"),
    QT_TRANSLATE_NOOP("MainDTModel", "Refreshment"),
    QT_TRANSLATE_NOOP("MainDTModel", "Data"),
    QT_TRANSLATE_NOOP("MainDTModel", "Report Code"),
    QT_TRANSLATE_NOOP("MainDTModel", "Messages Sent"),
    QT_TRANSLATE_NOOP("MainDTModel", "Message Position"),
    QT_TRANSLATE_NOOP("MainDTModel", "Messages Received"),
    QT_TRANSLATE_NOOP("MainDTModel", "Message Length"),
    QT_TRANSLATE_NOOP("MainDTModel", "Transfer Path"),
    QT_TRANSLATE_NOOP("MainDTModel", "Transfer State"),
    QT_TRANSLATE_NOOP("MainDTModel", "Transfer Time"),
    QT_TRANSLATE_NOOP("MainDTModel", "Current Packet"),
    QT_TRANSLATE_NOOP("MainDTModel", "Total Packets"),
    QT_TRANSLATE_NOOP("MainDTModel", "Device Temperature"),
    QT_TRANSLATE_NOOP("MainDTModel", "FIP Device"),
};

// One name per item class, read by getClassTypeToStr at the position equal to the class value, so
// the entries follow the class order from Network to Mnemonic and the array must reach Mnemonic's
// value.
const char* const kClassNames[] = {
    QT_TRANSLATE_NOOP("MainDTModel", "Network"),
    QT_TRANSLATE_NOOP("MainDTModel", "Segment"),
    QT_TRANSLATE_NOOP("MainDTModel", "Station"),
    QT_TRANSLATE_NOOP("MainDTModel", "Bus Arbiter"),
    QT_TRANSLATE_NOOP("MainDTModel", "Scan Table"),
    QT_TRANSLATE_NOOP("MainDTModel", "Instruction"),
    QT_TRANSLATE_NOOP("MainDTModel", "Output Variable"),
    QT_TRANSLATE_NOOP("MainDTModel", "Input Variable"),
    QT_TRANSLATE_NOOP("MainDTModel", "Reference Variable"),
    QT_TRANSLATE_NOOP("MainDTModel", "Output Message"),
    QT_TRANSLATE_NOOP("MainDTModel", "Input Message"),
    QT_TRANSLATE_NOOP("MainDTModel", "Aperiodic List"),
    QT_TRANSLATE_NOOP("MainDTModel", "Data Rendering"),
    QT_TRANSLATE_NOOP("MainDTModel", "Mnemonic"),
};

// Columns first to last inclusive, ascending: range(32, 42) gives eleven columns, and a first
// greater than last gives an empty list.
QList<quint8> range(quint8 first, quint8 last)
{
    QList<quint8> columns;
    // The counter is an int, not a quint8, so a last of 255 still ends the loop instead of
    // wrapping round to 0.
    for (int column = first; column <= last; ++column)
        columns << quint8(column);
    return columns;
}

// Columns of an instruction of the given type text: the type column 23 always, then one group
// chosen by the type.
QList<quint8> instructionColumns(const QString& type)
{
    QList<quint8> columns{23};
    // SEND_ID_DAT and SEND_ID_MSG add the identifier (24); SEND_MSG, SEND_APER, WAIT_TIME and
    // WAIT_SYNC add the time (25); SUSPEND adds the suspend delay (27) and the event number (30);
    // any other text, empty included, leaves only 23.
    if (type == QLatin1String("SEND_ID_DAT") || type == QLatin1String("SEND_ID_MSG"))
        columns << 24;
    else if (type == QLatin1String("SEND_MSG") || type == QLatin1String("SEND_APER")
             || type == QLatin1String("WAIT_TIME") || type == QLatin1String("WAIT_SYNC"))
        columns << 25;
    else if (type == QLatin1String("SUSPEND"))
        columns << 27 << 30;
    return columns;
}

// Columns of a Mnemonic of the given data type text: name, type, description, pixmap and the bit
// positions, with endianness and byte size only where the type takes them.
QList<quint8> mnemonicColumns(const QString& type)
{
    QList<quint8> columns{0, 59};
    // Single-byte and bit types have no byte order.
    if (type != QLatin1String("Bool") && type != QLatin1String("Int8") && type != QLatin1String("UInt8"))
        columns << 60;
    columns << 61 << 62 << 63 << 64;
    // Only Ascii and Hexa show a byte size (65). Traced: "Bool" gives 0, 59, 61, 62, 63, 64;
    // "Ascii" gives 0, 59, 60, 61, 62, 63, 64, 65.
    if (type == QLatin1String("Ascii") || type == QLatin1String("Hexa"))
        columns << 65;
    return columns;
}

}  // namespace

// kColumnNames is declared with ColumnCount entries, so a longer name list does not compile; the
// vector is reserved to that size and filled in column order, so entry n is the header of column
// n.
QVector<QVariant> MainDTModel::getColumnPropertyData()
{
    QVector<QVariant> names;
    names.reserve(ColumnCount);
    for (const char* name : kColumnNames)
        names << QVariant(QCoreApplication::translate("MainDTModel", name));
    return names;
}

// Maps every class value from Network to Mnemonic to its translated name; the map is rebuilt at
// each call.
QMap<quint8, QString> MainDTModel::getClassTypeToStr()
{
    QMap<quint8, QString> names;
    for (quint8 value = Network; value <= Mnemonic; ++value)
        names.insert(value, QCoreApplication::translate("MainDTModel", kClassNames[value]));
    return names;
}

// The argument is a type text used only for Instruction and Mnemonic; other classes ignore it, and
// a value outside the listed classes gives an empty list.
QList<quint8> MainDTModel::indexesRangeForClass(quint8 itemClass, const QString& argument)
{
    switch (itemClass) {
    case Network:
        // Frame type, speed, the two arbiter maxima, optimisation and the silence and turnaround
        // times (3 to 9); columns 10 and 11 are not listed.
        return {0, 3, 4, 5, 6, 7, 8, 9};
    case Segment:
        return {0, 12};
    case Station:
        // Address (13) and slot time (14); column 15 is not listed.
        return {0, 13, 14};
    case BusArbiter:
        // Enabled, priority level, election time and start time (16 to 19); columns 20 and 21 are
        // not listed.
        return {0, 16, 17, 18, 19};
    case ScanTable:
        return {0, 22};
    case Instruction:
        return instructionColumns(argument);
    case OutputVariable:
        // Name, direction (31), then 32 to 42 and reception (43): every column from 31 to 43 in
        // order, besides the name.
        return QList<quint8>{0, 31} + range(32, 42) + QList<quint8>{43};
    case InputVariable:
        // No name column; the list keeps the order written, so reception (43) comes after the
        // input identifier and promptness columns 44 to 46.
        return {31, 44, 45, 46, 43};
    case ReferenceVariable:
        // A reference variable shows only its identifier column 48.
        return {48};
    case OutputMessage:
        // Name, the addressing and channel columns 50 to 58, and file transfer (66).
        return QList<quint8>{0} + range(50, 58) + QList<quint8>{66};
    case InputMessage:
        // An input message shows only its four address columns, source segment and identifier and
        // destination segment and identifier, with no name column.
        return {50, 51, 52, 53};
    case AperiodicList:
        return {0, 49};
    case DataRendering:
        return {0};
    case Mnemonic:
        return mnemonicColumns(argument);
    default:
        return {};
    }
}
