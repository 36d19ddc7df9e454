#include "tovrenfile.h"

#include "designlimits.h"
#include "designvalue.h"
#include "maindtmodel.h"
#include "slotmultiple.h"
#include "tovrenfileitem.h"

// What an item is, the editor writes in more than one cell, and some cells it
// derives from others: the class word (column 1) from the class (column 2),
// the direction of a variable (column 31) and of a message (column 54) from
// the class, the multiples of the slot time the station files carry from the
// times the design shows, and a suspend's event cell from its number. Each
// reader trusts a different one of them: a drop follows the class word, the
// station files the directions and the multiples, the checks of a file the
// class. A file in which the class and its words disagree would open into a
// design that places items where they cannot be or builds producers it does
// not show, so it is refused.
//
// The multiples of the slot time are derived again as the file is taken in,
// from the time the design shows, the way the editor derives them when that
// time is typed: earlier versions of the editor let the multiple be typed on
// its own and saved it beside a time it did not stand for, and the example
// projects they delivered hold such pairs. A time beyond the largest multiple
// is brought down to it, as a change of the station's slot time does.
//
// The design also finds items by a number cell alone, whatever their class
// (the station of an address, the producers of the identifiers, the
// messages of a segment): such a cell on an item of another class would make
// that item a station, a producer or a message. The editor never writes one
// there, and a file that does is refused.
//
// Times and names the editor derives only for show (the silence and slot
// time texts, the arbiters' election and start times, the items' names) are
// taken as they stand. An absent class word is the class's own: without it
// nothing could be dropped on the item.

namespace {

using C = MainDTModel::ClassT;

constexpr quint16 bit(C itemClass)
{
    return quint16(1u << itemClass);
}

// The words of column 1, by class.
const char* const kClassWords[] = {"Network",        "Segment",        "Station",
                                   "Arbiter",        "Scan Table",     "Instruction",
                                   "Output Variable", "Input Variable", "Reference Variable",
                                   "Output Message", "Input Message",  "Aperiodic List",
                                   "Data Rendering", "Mnemonic"};

// The cells by which the design finds items without asking their class, and
// the classes that hold them.
struct OwnedCell {
    int column;
    quint16 classes;
};
const OwnedCell kOwnedCells[] = {{12, bit(C::Segment)},
                                 {13, bit(C::Station)},
                                 {17, bit(C::BusArbiter)},
                                 {22, bit(C::ScanTable)},
                                 {24, bit(C::Instruction)},
                                 {31, bit(C::OutputVariable) | bit(C::InputVariable)},
                                 {32, bit(C::OutputVariable)},
                                 {44, bit(C::InputVariable)},
                                 {48, bit(C::ReferenceVariable)},
                                 {50, bit(C::OutputMessage) | bit(C::InputMessage)},
                                 {51, bit(C::OutputMessage) | bit(C::InputMessage)},
                                 {52, bit(C::OutputMessage) | bit(C::InputMessage)},
                                 {53, bit(C::OutputMessage) | bit(C::InputMessage)},
                                 {54, bit(C::OutputMessage) | bit(C::InputMessage)}};

// The direction cell of a class and the word it holds; -1 for a class
// without direction.
int directionColumn(int itemClass, QString* word)
{
    switch (itemClass) {
    case C::OutputVariable:
    case C::OutputMessage:
        *word = QStringLiteral("OUT");
        break;
    case C::InputVariable:
    case C::InputMessage:
        *word = QStringLiteral("IN");
        break;
    default:
        return -1;
    }
    return itemClass == C::OutputVariable || itemClass == C::InputVariable ? 31 : 54;
}

// A time shown in milliseconds and the multiple of the slot time held
// beside it for the station files.
struct SlotTimedPair {
    int time;
    int multiple;
    float largestMultiple;  // the most slots the editor accepts for the time
};

// The pair an item holds, by its class and, for an instruction, its type;
// false when it holds none.
bool slotTimedPair(const QString& instructionType, int itemClass, SlotTimedPair* pair)
{
    switch (itemClass) {
    case C::OutputVariable:
        *pair = {37, 38, 16383.0f};
        return true;
    case C::InputVariable:
        *pair = {46, 47, 16383.0f};
        return true;
    case C::Instruction:
        if (instructionType == QLatin1String("SUSPEND")) {
            *pair = {27, 28, 32767.0f};
            return true;
        }
        if (instructionType == QLatin1String("SEND_MSG") || instructionType == QLatin1String("SEND_APER") ||
            instructionType == QLatin1String("WAIT_TIME") || instructionType == QLatin1String("WAIT_SYNC")) {
            *pair = {25, 26, 32767.0f};
            return true;
        }
        return false;
    default:
        return false;
    }
}

}  // namespace

bool TovrenFile::checkDerivedCells(const Item& parent)
{
    for (const Item& item : parent.children) {
        if (!checkIdentityCells(item) || !checkSuspendEvent(item) || !checkDerivedCells(item))
            return false;
    }
    return true;
}

// The Network and the Station an item hangs under go down with the walk: the
// multiples are counted in the slot time of the item's station.
void TovrenFile::deriveCells(Item& parent, const Item* network, const Item* station)
{
    for (Item& item : parent.children) {
        const Item* itemNetwork = item.itemClass == C::Network ? &item : network;
        const Item* itemStation = item.itemClass == C::Station ? &item : station;
        if (itemNetwork && itemStation)
            deriveSlotMultiple(item, *itemNetwork, *itemStation);
        if (item.itemClass == C::Mnemonic)
            deriveStopBit(item);
        deriveCells(item, itemNetwork, itemStation);
    }
}

// The multiple a station file carries is the one the time shown makes at the
// station's slot time. A time without its multiple is left so (Build counts
// it), and so is a multiple without its time, or a pair at a speed whose slot
// time is unknown: nothing shown tells what they stand for.
void TovrenFile::deriveSlotMultiple(Item& item, const Item& network, const Item& station)
{
    SlotTimedPair pair{-1, -1, 0.0f};
    if (!slotTimedPair(cellText(item, 23), item.itemClass, &pair))
        return;
    const QString timeText = cellText(item, pair.time);
    const QString multipleText = cellText(item, pair.multiple);
    if (timeText.isEmpty() || multipleText.isEmpty())
        return;
    const float slot = SlotMultiple::slotTime(cellText(network, 4), cellText(station, 15));
    if (!(slot > 0.0f))
        return;
    const float largest = slot * pair.largestMultiple;
    if (timeText.toFloat() > largest)
        setCell(item, pair.time, QVariant(largest).toString());
    const quint16 made = SlotMultiple::count(cellText(item, pair.time).toFloat(), slot);
    bool read = false;
    if (DesignValue::readNumberText(multipleText, &read) != made || !read)
        setCell(item, pair.multiple, SlotMultiple::text(made));
}

// The class word, the cells only some classes hold and the direction.
bool TovrenFile::checkIdentityCells(const Item& item)
{
    const QString expectedWord = QLatin1String(kClassWords[item.itemClass]);
    const QString word = cellText(item, 1);
    if (!word.isEmpty() && word != expectedWord)
        return failAt(item, 1, tr("\"%1\" is not \"%2\", the word of its class.").arg(word, expectedWord));
    for (const OwnedCell& owned : kOwnedCells) {
        if (!(owned.classes & (1u << item.itemClass)) && !cellText(item, owned.column).isEmpty())
            return failAt(item, owned.column, tr("no item of its class holds this cell."));
    }
    QString direction;
    const int column = directionColumn(item.itemClass, &direction);
    if (column < 0 || cellText(item, column) == direction)
        return true;
    return failAt(item, column,
                  tr("\"%1\" is not \"%2\", the direction of its class.").arg(cellText(item, column), direction));
}

// A Mnemonic's stop bit is the last bit of its field, which the editor derives
// from the type, the start bit and the size; earlier versions kept the stop
// bit as typed. A field of a type the design does not know, or with a start
// bit or size that does not read, is left for the checks to refuse, and so is
// a Mnemonic without a stop bit.
void TovrenFile::deriveStopBit(Item& mnemonic)
{
    const QString stopText = cellText(mnemonic, 64);
    if (stopText.isEmpty() || !DesignLimits::mnemonicTypeKnown(cellText(mnemonic, 59)))
        return;
    bool startRead = false;
    cellText(mnemonic, 63).toULongLong(&startRead, 10);
    const QString sizeText = cellText(mnemonic, 65);
    bool sizeRead = sizeText.isEmpty();
    if (!sizeRead)
        sizeText.toULongLong(&sizeRead, 10);
    const DesignFields::Field field = fieldOf(mnemonic);
    if (!startRead || !sizeRead || !DesignFields::withinPositions(field, m_model->dataTypeSizes()))
        return;
    const quint64 stop = DesignFields::stopBit(field, m_model->dataTypeSizes());
    if (DesignFields::numberOf(stopText) != stop)
        setCell(mnemonic, 64, QString::number(stop));
}

// A suspend's event cell, which the station file carries, is its event
// number as the editor writes it; either alone is taken as it stands.
bool TovrenFile::checkSuspendEvent(const Item& item)
{
    if (item.itemClass != C::Instruction || cellText(item, 23) != QLatin1String("SUSPEND"))
        return true;
    const QString eventText = cellText(item, 29);
    const QString numberText = cellText(item, 30);
    if (eventText.isEmpty() || numberText.isEmpty())
        return true;
    bool eventRead = false;
    bool numberRead = false;
    const quint16 event = DesignValue::readNumberText(eventText, &eventRead);
    const uint number = numberText.toUInt(&numberRead);
    const QString expected = DesignValue::identifierText(quint16(number & 0xFFFFu));
    if (eventRead && numberRead && event == (number & 0xFFFFu))
        return true;
    return failAt(item, 29, tr("\"%1\" is not %2, the event number %3.").arg(eventText, expected, numberText));
}

void TovrenFile::completeClassWords(Item& parent)
{
    for (Item& item : parent.children) {
        if (cellText(item, 1).isEmpty())
            item.cells.append({1, QLatin1String(kClassWords[item.itemClass])});
        completeClassWords(item);
    }
}
