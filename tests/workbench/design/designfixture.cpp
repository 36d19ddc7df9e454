/*
 * Helpers for the design tests. FakeHost answers the workbench's fixed lookup maps. makeBoard
 * fills a DesignBoard with the given values and a fixed version and impedance. DesignBuilder fills
 * in the class-specific column values of each kind of item and passes them to add(), which appends
 * one row under the parent in its own undo macro. dumpDesign flattens a design into comparable
 * text lines; the colour helpers sample one pixel of an icon or image. answerCountDialog polls
 * with a timer until a QInputDialog becomes the active modal widget, then answers it.
 */
#include "designfixture.h"

#include <QApplication>
#include <QDataStream>
#include <QIcon>
#include <QInputDialog>
#include <QTimer>

#include <memory>
#include <QImage>
#include <QUndoStack>

QMap<unsigned char, QString> FakeHost::getRgbColorMap() const
{
    return {{0, " Black"}, {1, " Blue"}, {2, " Green"}, {3, " Cyan"},
            {4, " Red"},   {5, " Magenta"}, {6, " Yellow"}, {7, " White"}};
}

QMap<unsigned short, QString> FakeHost::getDeviceSubSysIdMap() const
{
    return {{0x9050, "PCI"}, {0x5201, "PCI"}, {0x5301, "PCIe"}, {0x5401, "PCI/104"}, {0x7901, "cPCI Optical"}};
}

QMap<unsigned char, QString> FakeHost::getDeviceSpeedMap() const
{
    return {{0, "31.25 kbits/s"}, {1, "1 Mbits/s"}, {2, "2.5 Mbits/s"}, {3, "5 Mbits/s"}};
}

// Only the arguments vary between boards; the version is always 2.10.7 and the impedance 1. With
// the header defaults, makeBoard(2, 0, 1) gives type 2, index 0, product 1, speed 1, LED 2 and
// subsystem 0x5301.
DesignBoard makeBoard(quint32 type, quint8 index, quint32 product, quint32 speed, quint32 led, quint16 subSystem)
{
    DesignBoard board;
    board.deviceType = type;
    board.deviceIndex = index;
    board.productNumber = product;
    board.version[0] = 2;
    board.version[1] = 10;
    board.version[2] = 7;
    board.speed = speed;
    board.impedance = 1;
    board.subSystemId = subSystem;
    board.ledColor = led;
    return board;
}

QPersistentModelIndex DesignBuilder::add(const QModelIndex& parent, MainDTModel::ClassT itemClass,
                                         const QString& name, const MainDTModel::RowValues& cells)
{
    // Indexed by the class number, so this order must follow MainDTModel::ClassT: the tests use 1
    // for a segment, 2 for a station, 3 for a bus arbiter and 12 for a data rendering.
    static const char* const words[] = {"Network",        "Segment",        "Station",
                                        "Arbiter",        "Scan Table",     "Instruction",
                                        "Output Variable", "Input Variable", "Reference Variable",
                                        "Output Message", "Input Message",  "Aperiodic List",
                                        "Data Rendering", "Mnemonic"};
    // Columns 0 to 2 always hold the given name, the class label and the class number; the
    // caller's cells are appended after them.
    MainDTModel::RowValues row{{0, name}, {1, QString::fromLatin1(words[itemClass])}, {2, int(itemClass)}};
    row += cells;
    // The new row goes after the parent's existing rows, so its index afterwards is (row count
    // before the insert, 0, parent).
    const int position = m_model.rowCount(parent);
    // The macro makes the insertion a single undo step. When station() has opened its own macro
    // first, this one nests inside it and the whole thing still undoes at once.
    m_model.undoStack()->beginMacro(QStringLiteral("Add - ") + name);
    m_model.insertNewRows(parent, position, {row});
    m_model.undoStack()->endMacro();
    // A persistent index keeps pointing at the item while other rows are inserted or removed, so
    // the tests can hold it across later edits.
    return QPersistentModelIndex(m_model.index(position, 0, parent));
}

QPersistentModelIndex DesignBuilder::network(const QString& speed)
{
    return add(QModelIndex(), MainDTModel::Network, QStringLiteral("Network"),
               {{3, "WorldFIP"}, {4, speed}, {5, 0}, {6, 0}, {7, "Optimization 0"}, {10, "0x1e"}, {11, "0x2d"}});
}

QPersistentModelIndex DesignBuilder::segment(const QModelIndex& network, int number)
{
    return add(network, MainDTModel::Segment, QStringLiteral("Segment %1").arg(number), {{12, number}});
}

// As a drop of stations does, the Network follows the highest address, in
// the same undo step.
QPersistentModelIndex DesignBuilder::station(const QModelIndex& segment, int address)
{
    // The outer macro groups the station's insertion with the write to the network, so one undo
    // reverts both.
    m_model.undoStack()->beginMacro(QStringLiteral("Add - Station %1").arg(address));
    const QPersistentModelIndex station = add(segment, MainDTModel::Station, QStringLiteral("Station %1").arg(address),
                                              {{13, address}, {15, 0}, {107, "<Bind a device>"}});
    // Column 5 of the first top-level row, which network() starts at 0. With no network the index
    // is invalid and the update is skipped.
    const QModelIndex maximum = m_model.index(0, 5);
    const uint highest = m_model.getMaxStationAddress();
    // Writing only on a change adds no command when the new address is not the highest. For
    // example, adding stations 1 and then 2 moves the value from 1 to 2, but adding station 1
    // after 2 leaves it at 2.
    if (maximum.isValid() && maximum.data().toUInt() != highest)
        m_model.setData(maximum, int(highest));
    m_model.undoStack()->endMacro();
    return station;
}

QPersistentModelIndex DesignBuilder::arbiter(const QModelIndex& station, int priority, bool enabled)
{
    return add(station, MainDTModel::BusArbiter, QStringLiteral("Bus Arbiter"),
               {{16, enabled}, {17, priority}, {20, 0}, {21, 0}});
}

QPersistentModelIndex DesignBuilder::scanTable(const QModelIndex& arbiter, int number)
{
    return add(arbiter, MainDTModel::ScanTable, QStringLiteral("Scan Table %1").arg(number), {{22, number}});
}

QPersistentModelIndex DesignBuilder::instruction(const QModelIndex& scanTable, const QString& type,
                                                 const QString& identifier)
{
    // For example, instruction(table, "X", "0x1") names the item "X (0x1)".
    return add(scanTable, MainDTModel::Instruction, type + QStringLiteral(" (") + identifier + QStringLiteral(")"),
               {{23, type}, {24, identifier}});
}

QPersistentModelIndex DesignBuilder::outputVariable(const QModelIndex& station, const QString& identifier,
                                                    const QVariant& channel, bool transferEnabled)
{
    return add(station, MainDTModel::OutputVariable, QStringLiteral("ID (") + identifier + QStringLiteral(")"),
               {{31, "OUT"}, {32, identifier}, {33, "MPS"}, {34, 1}, {35, true}, {37, "5"}, {40, transferEnabled},
                {41, "Aperiodic"}, {42, channel}, {43, false}});
}

QPersistentModelIndex DesignBuilder::inputVariable(const QModelIndex& station, const QString& identifier)
{
    return add(station, MainDTModel::InputVariable, QStringLiteral("ID (") + identifier + QStringLiteral(")"),
               {{31, "IN"}, {43, false}, {44, identifier}, {45, false}, {46, 0}});
}

QPersistentModelIndex DesignBuilder::message(const QModelIndex& variable, bool output,
                                             const QVariant& sourceSegment, const QString& sourceId,
                                             const QVariant& destinationSegment, const QString& destinationId,
                                             const QVariant& channel)
{
    // `output` chooses both the item class and the direction text in column 54.
    return add(variable, output ? MainDTModel::OutputMessage : MainDTModel::InputMessage,
               sourceId + QStringLiteral(" to ") + destinationId,
               {{50, sourceSegment}, {51, sourceId}, {52, destinationSegment}, {53, destinationId},
                {54, output ? "OUT" : "IN"}, {57, channel}});
}

// Each item gives one line per column below FirstLiveColumn, in the order getAllIndexes returns.
// The path lists the row numbers from the top, e.g. "0/0/1" for the second child of the first
// segment of the first network. The type name separates an int 1 from a text "1".
QStringList dumpDesign(MainDTModel& model)
{
    QStringList lines;
    for (const QModelIndex& item : model.getAllIndexes()) {
        QStringList path;
        for (QModelIndex at = item; at.isValid(); at = at.parent())
            path.prepend(QString::number(at.row()));
        for (int column = 0; column < MainDTModel::FirstLiveColumn; ++column) {
            // EditRole gives the stored value rather than its display form.
            const QVariant value = cell(item, column).data(Qt::EditRole);
            lines << QStringLiteral("%1|%2|%3|%4")
                         .arg(path.join('/'))
                         .arg(column)
                         .arg(QString::fromLatin1(value.typeName()))
                         .arg(value.toString());
        }
    }
    return lines;
}

QModelIndex cell(const QModelIndex& item, int column)
{
    // sibling() keeps the same parent, so this reaches another column of the same item.
    return item.sibling(item.row(), column);
}

QColor iconColor(const QVariant& decoration)
{
    const QIcon icon = decoration.value<QIcon>();
    if (icon.isNull())
        return QColor();
    // The icon is drawn into a 1x1 pixmap, and its single pixel is read. A null icon gives an
    // invalid QColor, which no valid colour equals.
    return icon.pixmap(QSize(1, 1)).toImage().pixelColor(0, 0);
}

QColor resourceColor(const QString& path)
{
    // Reads the top-left pixel of the image at `path`, for comparison with iconColor().
    return QImage(path).pixelColor(0, 0);
}

void initDesignTestResources()
{
    // Registers the compiled testicons resource so that its paths resolve.
    Q_INIT_RESOURCE(testicons);
}

void answerCountDialog(int count)
{
    // The dialog runs its own event loop; the timer fires inside it.
    auto* timer = new QTimer;
    // The timer starts before the dialog exists. Ticks that find no modal input dialog just
    // return, so the timer keeps polling until one is shown.
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, count]() {
        // qobject_cast gives null when there is no active modal widget or when that widget is not
        // a QInputDialog.
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The timer is stopped and deleted at the first dialog it finds, so it answers only one
        // dialog. The timer has no parent, so this is the only place it is freed.
        timer->stop();
        timer->deleteLater();
        // For example, a count of 0 cancels the dialog instead of entering 0.
        if (count < 1) {
            dialog->reject();
            return;
        }
        dialog->setIntValue(count);
        dialog->accept();
    });
    timer->start();
}
