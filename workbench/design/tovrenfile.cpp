#include "tovrenfile.h"

#include "FipCalculator.h"
#include "arbitertiming.h"
#include "designfields.h"
#include "designlimits.h"
#include "designvalue.h"
#include "maindtmodel.h"
#include "tovrenfileitem.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QVector>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace {

const QString kRoot = QStringLiteral("tovren");
const QString kItem = QStringLiteral("maindtitem");

// The class that each class of item may hang under; -1 for the top level.
// Variables keep their children when they switch direction, so what an
// Output Variable holds an Input Variable may hold too.
bool allowedUnder(int itemClass, int parentClass)
{
    using C = MainDTModel::ClassT;
    switch (itemClass) {
    case C::Network:
        return parentClass == -1;
    case C::Segment:
        return parentClass == C::Network;
    case C::Station:
        return parentClass == C::Segment;
    case C::BusArbiter:
    case C::OutputVariable:
    case C::InputVariable:
        return parentClass == C::Station;
    case C::ScanTable:
        return parentClass == C::BusArbiter;
    case C::Instruction:
        return parentClass == C::ScanTable;
    case C::ReferenceVariable:
        return parentClass == C::AperiodicList;
    case C::OutputMessage:
    case C::InputMessage:
    case C::AperiodicList:
        return parentClass == C::OutputVariable || parentClass == C::InputVariable;
    case C::DataRendering:
        return parentClass == C::OutputVariable || parentClass == C::InputVariable ||
               parentClass == C::OutputMessage;
    case C::Mnemonic:
        return parentClass == C::DataRendering;
    default:
        return false;
    }
}

// The column an attribute names: "col" and decimal digits, no sign or
// leading zero; -1 for any other name.
int attributeColumn(const QStringRef& name)
{
    if (!name.startsWith(QLatin1String("col")) || name.size() < 4 || name.size() > 6)
        return -1;
    const QStringRef digits = name.mid(3);
    if (digits.size() > 1 && digits.at(0) == QLatin1Char('0'))
        return -1;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    return digits.toInt();
}

}  // namespace

TovrenFile::TovrenFile(MainDTModel* model, QObject* parent) : QObject(parent), m_model(model) {}

TovrenFile::~TovrenFile() = default;

bool TovrenFile::fail(const QString& message)
{
    m_error = message;
    return false;
}

// --- save ---

bool TovrenFile::save(const QString& path)
{
    m_error.clear();
    if (!m_model)
        return fail(tr("There is no design to save."));
    return generateTovrenFile(path);
}

bool TovrenFile::generateTovrenFile(const QString& path)
{
    const QModelIndex network = m_model->index(0, 0);
    if (!network.isValid())
        return fail(tr("The design is empty."));
    // The reader refuses an item without a class, so such a design is not
    // written: a file that cannot be opened again would lose the whole design.
    const QModelIndex classless = firstClasslessItem(network);
    if (classless.isValid()) {
        const QModelIndex owner = classless.parent();
        return fail(owner.isValid()
                        ? tr("The design cannot be saved: an item under \"%1\" has no class.")
                              .arg(owner.data(Qt::DisplayRole).toString())
                        : tr("The design cannot be saved: an item has no class."));
    }

    QByteArray text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(1);
    writer.writeStartDocument();
    writer.writeStartElement(kRoot);
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("design"));
    exportIdxToDomDocument(network, writer);
    writer.writeEndDocument();
    // The writer leaves out what XML cannot hold and says so only here: such
    // a file would not give back the design, so the old one stays.
    if (writer.hasError())
        return fail(tr("The design holds a character that a project file cannot store."));

    QString reason;
    if (!WholeFile::write(path, text, &reason))
        return fail(tr("Cannot write %1: %2").arg(path, reason));
    return true;
}

// The first item, in the order the file would hold them, whose class cell
// is not one of the item classes; an invalid index when every item has one.
QModelIndex TovrenFile::firstClasslessItem(const QModelIndex& index) const
{
    bool ok = false;
    const uint itemClass = index.sibling(index.row(), 2).data().toString().toUInt(&ok);
    if (!ok || itemClass > MainDTModel::Mnemonic)
        return index;
    for (int row = 0; row < m_model->rowCount(index); ++row) {
        const QModelIndex found = firstClasslessItem(m_model->index(row, 0, index));
        if (found.isValid())
            return found;
    }
    return QModelIndex();
}

// One item with its children, the cells in column order. An instruction's
// name is saved without the position the design shows before it.
void TovrenFile::exportIdxToDomDocument(const QModelIndex& index, QXmlStreamWriter& writer) const
{
    writer.writeStartElement(kItem);
    const bool instruction = DesignValue::readClass(index.sibling(index.row(), 2).data()) == MainDTModel::Instruction;
    for (int column = 0; column < MainDTModel::FirstLiveColumn; ++column) {
        const int role = instruction && column == 0 ? Qt::EditRole : Qt::DisplayRole;
        const QString value = index.sibling(index.row(), column).data(role).toString();
        if (!value.isEmpty())
            writer.writeAttribute(QStringLiteral("col") + QString::number(column), value);
    }
    for (int row = 0; row < m_model->rowCount(index); ++row)
        exportIdxToDomDocument(m_model->index(row, 0, index), writer);
    writer.writeEndElement();
}

// --- load ---

bool TovrenFile::load(const QString& path)
{
    return read(path) && replaceDesign(path);
}

bool TovrenFile::read(const QString& path)
{
    m_error.clear();
    m_read.reset();
    m_readPath.clear();
    if (!m_model)
        return fail(tr("There is no design to load into."));
    if (m_busy)
        return fail(tr("A project file is being loaded already."));
    // Unbuffered: the XML reader reads the file in blocks of its own.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(tr("Cannot read %1: %2").arg(path, file.errorString()));
    auto root = std::make_unique<Item>();
    if (!readItems(file, *root))
        return false;
    file.close();
    TakenNumbers taken;
    deriveCells(*root, nullptr, nullptr);
    if (!checkItems(*root, taken) || !checkDerivedCells(*root) || !checkReferences(*root, taken))
        return false;
    raiseMaxStationAddress(*root);
    completeClassWords(*root);
    m_read = std::move(root);
    m_readPath = path;
    return true;
}

// The file is sound: only now is the open design replaced. The import lets
// events through (its progress shows), so nothing may load meanwhile.
bool TovrenFile::replaceDesign(const QString& path)
{
    m_error.clear();
    if (m_busy)
        return fail(tr("A project file is being loaded already."));
    if (!m_read || m_readPath != path)
        return fail(tr("%1 has not been read.").arg(path));
    m_busy = true;
    const std::unique_ptr<Item> root = std::move(m_read);
    m_readPath.clear();
    while (m_model->rowCount() > 0)
        m_model->removeRow(m_model->rowCount() - 1);
    m_itemCount = estimateDomDocumentItemsNumber(*root);
    m_progress = 0.0f;
    m_lastPercent = 0;
    m_progressStep = m_itemCount ? float(100.0 / double(m_itemCount)) : 0.0f;
    emit generateProgress(0);
    importDomDocumentToMainDTModel(*root, QModelIndex());
    emit generateProgress(100);
    m_busy = false;
    return true;
}

// Earlier versions of the editor left the Network's highest station address
// at 0 when stations were added, and a station file that says less than its
// stations' highest address keeps the bus arbiter from polling the stations
// above it. Such a value is raised to the highest address as the file is
// taken in, as text like every cell read, and the arbiters' election and
// start times, which follow from it, are timed again as an edit of it would;
// a value at or above it is kept, so a file the editor writes now opens as it
// was saved.
void TovrenFile::raiseMaxStationAddress(Item& root)
{
    if (root.children.isEmpty() || root.children.first().itemClass != MainDTModel::Network)
        return;
    Item& network = root.children.first();
    bool any = false;
    const uint highest = highestStationAddress(network, &any);
    bool read = false;
    const uint held = cellText(network, 5).toUInt(&read, 10);
    if (!any || highest <= (read ? held : 0u))
        return;
    setCell(network, 5, QString::number(highest));
    const FipCalculator calculator;
    const ArbiterTiming timing =
        ArbiterTiming::ofCells([&network](int column) { return cellText(network, column); }, calculator);
    retimeArbiters(network, timing, calculator, nullptr);
}

// Columns 18 to 21 of every Bus Arbiter, as the design writes them: the
// times as texts, the parameters as numbers.
void TovrenFile::retimeArbiters(Item& parent, const ArbiterTiming& timing, const FipCalculator& calculator,
                                const Item* station)
{
    for (Item& item : parent.children) {
        if (item.itemClass == MainDTModel::BusArbiter && station) {
            const quint8 address = quint8(QVariant(cellText(*station, 13)).toUInt() & 0xFFu);
            const quint8 priority = quint8(QVariant(cellText(item, 17)).toUInt() & 0xFFu);
            const ArbiterTiming::Shown shown = timing.shown(calculator, address, priority);
            setCell(item, 18, shown.electionTime);
            setCell(item, 19, shown.startTime);
            setCell(item, 20, QString::number(shown.election));
            setCell(item, 21, QString::number(shown.start));
        }
        retimeArbiters(item, timing, calculator, item.itemClass == MainDTModel::Station ? &item : station);
    }
}

void TovrenFile::setCell(Item& item, int column, const QString& text)
{
    for (auto& cell : item.cells) {
        if (cell.first == column) {
            cell.second = text;
            return;
        }
    }
    item.cells.append({column, text});
}

// The checks have held every station address to a number from 0 to 255.
uint TovrenFile::highestStationAddress(const Item& parent, bool* any)
{
    uint highest = 0;
    for (const Item& item : parent.children) {
        if (item.itemClass == MainDTModel::Station) {
            highest = std::max(highest, cellText(item, 13).toUInt(nullptr, 10));
            *any = true;
        }
        highest = std::max(highest, highestStationAddress(item, any));
    }
    return highest;
}

// Reads the whole file into items, checking as it goes: the root element,
// the depth, each item's class and place and each attribute. Document type
// declarations (and with them any entity) are refused.
bool TovrenFile::readItems(QIODevice& file, Item& root)
{
    if (file.size() == 0)
        return fail(tr("The file is empty."));
    QXmlStreamReader xml(&file);
    xml.setNamespaceProcessing(false);
    QVector<Item*> open;  // the items being read, innermost last; null for other elements
    int depth = 0;
    const auto at = [&](const QString& what) {
        return fail(tr("Line %1: %2").arg(xml.lineNumber()).arg(what));
    };
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            return at(tr("document type declarations are not accepted."));
        case QXmlStreamReader::EntityReference:
            return at(tr("entity references are not accepted."));
        case QXmlStreamReader::StartElement: {
            if (++depth > MaxDepth)
                return at(tr("the elements are nested more than %1 levels deep.").arg(MaxDepth));
            if (depth == 1) {
                if (xml.name() != kRoot)
                    return at(tr("the root element is \"%1\", not \"%2\".").arg(xml.name().toString(), kRoot));
                open << nullptr;
                break;
            }
            if (xml.name() != kItem) {
                open << nullptr;  // a wrapper: its items belong to the enclosing item
                break;
            }
            Item* parent = &root;
            for (int i = open.size() - 1; i >= 0; --i) {
                if (open[i]) {
                    parent = open[i];
                    break;
                }
            }
            Item item;
            item.line = xml.lineNumber();
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                const int column = attributeColumn(attribute.name());
                if (column < 0 || column >= MainDTModel::ColumnCount)
                    return at(tr("unknown attribute \"%1\".").arg(attribute.name().toString()));
                // Live state is never loaded. An empty value is an empty cell,
                // which is saved as no attribute: it stays unset here too.
                if (column < MainDTModel::FirstLiveColumn && !attribute.value().isEmpty())
                    item.cells.append({column, attribute.value().toString()});
                if (column == 2) {
                    bool ok = false;
                    const uint itemClass = attribute.value().toUInt(&ok);
                    item.itemClass = ok && itemClass <= MainDTModel::Mnemonic ? int(itemClass) : -2;
                }
            }
            if (item.itemClass == -1)
                return at(tr("an item has no class."));
            if (item.itemClass < 0)
                return at(tr("unknown item class."));
            const int parentClass = parent == &root ? -1 : parent->itemClass;
            if (parent == &root && !root.children.isEmpty())
                return at(tr("the design holds more than one top-level item."));
            if (!allowedUnder(item.itemClass, parentClass))
                return at(tr("an item of class %1 cannot be placed under %2.")
                              .arg(item.itemClass)
                              .arg(parentClass < 0 ? tr("the top level") : tr("class %1").arg(parentClass)));
            parent->children.append(item);
            open << &parent->children.last();
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            open.removeLast();
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        return at(xml.errorString());
    return true;
}

// The value of one cell of an item read from a file; empty when unset.
QString TovrenFile::cellText(const Item& item, int column)
{
    for (const auto& cell : item.cells) {
        if (cell.first == column)
            return cell.second;
    }
    return QString();
}

// "Line N: <class> "<name>", <column>: <why>", naming the item and the cell.
bool TovrenFile::failAt(const Item& item, int column, const QString& why)
{
    return fail(tr("Line %1: %2: %3")
                    .arg(item.line)
                    .arg(DesignLimits::cellName(item.itemClass, cellText(item, 0), column), why));
}

// Every item's numbers and identifiers are held to the ranges the editor
// keeps them in, and the cells the editor never leaves empty are set; the numbers that name a segment, a station, an arbiter's
// priority, a scan table of one arbiter or an Output Variable's identifier
// are held by one item only; an instruction is one the bus arbiter knows and
// a Mnemonic's field lies where a station file can name it: the design is
// never loaded with a value the station files cannot carry, nor with two
// stations that would share one station file or two producers of one
// identifier.
bool TovrenFile::checkItems(const Item& parent, TakenNumbers& taken)
{
    for (const Item& item : parent.children) {
        DesignLimits::Length length;
        length.refreshment = QVariant(cellText(item, 35)).toBool();
        length.dynamic = QVariant(cellText(item, 36)).toBool();
        for (const auto& cell : item.cells) {
            const QString why = DesignLimits::refusal(item.itemClass, cell.first, cell.second, length);
            if (!why.isEmpty())
                return failAt(item, cell.first, why);
        }
        if (!checkRequired(item, length) || !checkUnique(parent, item, taken) || !checkInstruction(item) || !checkField(item) ||
            !checkItems(item, taken))
            return false;
        if (item.itemClass == MainDTModel::OutputVariable && !checkBitRanges(item))
            return false;
    }
    return true;
}

// An instruction without a type, or of a type the bus arbiter does not
// know, would leave a hole in the arbiter's program: the export refuses it.
bool TovrenFile::checkInstruction(const Item& item)
{
    if (item.itemClass != MainDTModel::Instruction)
        return true;
    const QString type = cellText(item, 23);
    if (DesignLimits::instructionKnown(type))
        return true;
    return failAt(item, 23, tr("\"%1\" is not an instruction of the bus arbiter.").arg(type));
}

// A cell the editor never leaves empty that the file leaves out is refused
// in the words a refused empty value gets.
bool TovrenFile::checkRequired(const Item& item, const DesignLimits::Length& length)
{
    for (const DesignLimits::LimitedCell& limited : DesignLimits::limitedCells()) {
        if (limited.itemClass != item.itemClass || !cellText(item, limited.column).isEmpty())
            continue;
        const QString why = DesignLimits::refusal(item.itemClass, limited.column, QString(), length);
        if (!why.isEmpty())
            return failAt(item, limited.column, why);
    }
    return true;
}

DesignFields::Field TovrenFile::fieldOf(const Item& mnemonic)
{
    return DesignFields::fieldOf(cellText(mnemonic, 59), cellText(mnemonic, 63), cellText(mnemonic, 65));
}

// Wherever a Mnemonic hangs, it has one of the data types, its field lies
// within the bits a station file names with 16-bit numbers and its stop bit
// is the last bit of the field, as the editor derives it.
bool TovrenFile::checkField(const Item& item)
{
    if (item.itemClass != MainDTModel::Mnemonic)
        return true;
    const QString type = cellText(item, 59);
    if (!DesignLimits::mnemonicTypeKnown(type))
        return failAt(item, 59, tr("\"%1\" is not a data type of a Mnemonic.").arg(type));
    const DesignFields::Field field = fieldOf(item);
    if (!DesignFields::withinPositions(field, m_model->dataTypeSizes()))
        return failAt(item, 63, tr("the field from bit %1 ends past bit 65535.").arg(field.start));
    const quint64 stop = DesignFields::stopBit(field, m_model->dataTypeSizes());
    const QString stopText = cellText(item, 64);
    if (DesignFields::numberOf(stopText) == stop)
        return true;
    return failAt(item, 64, tr("\"%1\" is not the last bit of the field from bit %2, %3.")
                                .arg(stopText)
                                .arg(field.start)
                                .arg(stop));
}

// On an Output Variable every Mnemonic's field ends within the variable's
// length, as the editor keeps it: a field past it would read bits the
// variable never carries. Numbers read as the editor reads them, a negative
// one as 0.
bool TovrenFile::checkBitRanges(const Item& variable)
{
    const quint64 length = DesignFields::numberOf(cellText(variable, 34));
    for (const Item& rendering : variable.children) {
        if (rendering.itemClass != MainDTModel::DataRendering)
            continue;
        for (const Item& mnemonic : rendering.children) {
            const DesignFields::Field field = fieldOf(mnemonic);
            if (!DesignFields::fitsLength(field, length, m_model->dataTypeSizes()))
                return failAt(mnemonic, 63,
                              tr("the field from bit %1 does not end within the %2 bytes of the Output Variable.")
                                  .arg(field.start)
                                  .arg(length));
        }
    }
    return true;
}

bool TovrenFile::checkUnique(const Item& parent, const Item& item, TakenNumbers& taken)
{
    for (const DesignLimits::UniqueNumber& unique : DesignLimits::uniqueNumbers()) {
        if (item.itemClass != unique.itemClass)
            continue;
        const QString text = cellText(item, unique.column);
        uint number = 0;
        if (!DesignLimits::uniqueKey(unique, text, &number))
            return true;  // no number (an empty cell): it names nothing
        const TakenKey key{unique.withinParent ? &parent : nullptr, unique.column, number};
        const auto held = taken.constFind(key);
        if (held == taken.constEnd()) {
            taken.insert(key, item.line);
            return true;
        }
        return failAt(item, unique.column,
                      tr("%1 is held by another %2 (line %3).")
                          .arg(text, MainDTModel::getClassTypeToStr().value(quint8(item.itemClass)))
                          .arg(held.value()));
    }
    return true;
}

quint64 TovrenFile::estimateDomDocumentItemsNumber(const Item& item) const
{
    quint64 count = item.children.size();
    for (const Item& child : item.children)
        count += estimateDomDocumentItemsNumber(child);
    return count;
}

void TovrenFile::importDomDocumentToMainDTModel(const Item& item, const QModelIndex& parent)
{
    for (int row = 0; row < item.children.size(); ++row) {
        const Item& child = item.children.at(row);
        m_model->insertRows(row, 1, parent);
        const QModelIndex added = m_model->index(row, 0, parent);
        for (const auto& value : child.cells)
            m_model->setDataWithoutControl(added.sibling(row, value.first), value.second, Qt::EditRole);
        importDomDocumentToMainDTModel(child, added);
        m_progress += m_progressStep;
        m_lastPercent = int(std::lround(m_progress));
        emit generateProgress(m_lastPercent);
        QCoreApplication::processEvents();
    }
}
