/*
 * Builds each example design by replaying a user's work on a MainDTModel. ExampleBuilder drops
 * items through dropItem and edits cells through setData, so every step passes the design's own
 * rules, and it keeps one line for each refused drop or edit. skeleton lays down the network,
 * segment, two stations, arbiter and scan table. produced, consumed and mnemonic add variables and
 * their renderings, and instructions fills the scan table. twoStations, fileTransfer and
 * microcycle combine these for each kind; buildExampleDesign picks one from the ExampleProject and
 * returns the refusals.
 */
#include "exampledesigns.h"

#include "designdrop.h"
#include "maindtmodel.h"

#include <QPersistentModelIndex>

namespace {

// Drops and edits on one design, remembering every refusal.
class ExampleBuilder
{
public:
    // Keeps the text of each statusBarMessage the model emits, ignoring its first argument, so
    // that edit can quote the model's own reason when a setData is refused.
    explicit ExampleBuilder(MainDTModel& model) : m_model(model)
    {
        QObject::connect(&m_model, &MainDTModel::statusBarMessage,
                         [this](quint8, const QString& text) { m_lastMessage = text; });
    }

    QPersistentModelIndex drop(const QString& kind, const QModelIndex& target)
    {
        // The row count before the drop locates the new item. A drop that reports success but adds
        // no row, or more than one, is counted as refused too.
        const int before = m_model.rowCount(target);
        if (!dropItem(m_model, kind, target) || m_model.rowCount(target) != before + 1) {
            // A refused drop returns an invalid index, which add checks so that it makes no edits
            // on an item that does not exist.
            m_refused << QStringLiteral("drop of %1 on %2 refused").arg(kind, name(target));
            return QPersistentModelIndex();
        }
        // The new item is taken to be the last child, at row `before`. For example, a segment
        // holding 2 stations gives before = 2, the count must become 3, and the new station is
        // read at row 2. The persistent index keeps following it as later drops add rows.
        return QPersistentModelIndex(m_model.index(before, 0, target));
    }

    void edit(const QModelIndex& item, int column, const QVariant& value)
    {
        // The cell to edit is the item's sibling in the given column: the same row under the same
        // parent, or invalid when the item has no such column.
        const QModelIndex at = item.sibling(item.row(), column);
        // The design takes an edit that changes nothing for a refusal.
        if (at.isValid() && at.data(Qt::EditRole).toString() == value.toString())
            return;
        // Cleared so that a refusal line quotes only a message emitted during this setData, and is
        // left empty when the model gave none.
        m_lastMessage.clear();
        // An invalid cell is listed as refused without calling setData.
        if (!at.isValid() || !m_model.setData(at, value))
            m_refused << QStringLiteral("%1, column %2: %3 refused (%4)")
                             .arg(name(item))
                             .arg(column)
                             .arg(value.toString(), m_lastMessage);
    }

    // An item of `kind` dropped on `target`, named, with its cells edited in order.
    QPersistentModelIndex add(const QString& kind, const QModelIndex& target, const QString& itemName,
                              const QList<QPair<int, QVariant>>& cells = {})
    {
        // The cells are edited in the order given and the name last, in column 0. A refused drop
        // returns before any edit.
        const QPersistentModelIndex item = drop(kind, target);
        if (!item.isValid())
            return item;
        for (const auto& cell : cells)
            edit(item, cell.first, cell.second);
        // An empty name leaves column 0 as the drop made it.
        if (!itemName.isEmpty())
            edit(item, 0, itemName);
        return item;
    }

    // Each instruction's type and argument: the identifier of a SEND_ID_
    // instruction, else a time in milliseconds, which the design holds as a
    // multiple of the station's slot time beside it (the number the station
    // file carries).
    void instructions(const QModelIndex& scanTable, const QList<QPair<QString, QString>>& program)
    {
        for (const auto& step : program) {
            const bool identifier = step.first.startsWith(QLatin1String("SEND_ID_"));
            // SEND_ID_DAT with 0x0100 gives the cells {23: SEND_ID_DAT, 24: 0x0100}. WAIT_TIME
            // with 10 gives {23: WAIT_TIME, 25: 10}. NEXT_MACRO has an empty argument and sets
            // only column 23.
            QList<QPair<int, QVariant>> cells{{23, step.first}};
            if (!step.second.isEmpty())
                cells << qMakePair(identifier ? 24 : 25, QVariant(step.second));
            // Each instruction is a new unnamed child of the scan table, so the order of the
            // program becomes the order of the table's rows.
            add(QStringLiteral("Instruction"), scanTable, QString(), cells);
        }
    }

    QStringList refused() const { return m_refused; }

private:
    // Refusal lines name an item by the text in column 0 of its row. The invalid index, which is
    // the root where the network is dropped, reads as "the design".
    QString name(const QModelIndex& item) const
    {
        return item.isValid() ? item.sibling(item.row(), 0).data().toString() : QStringLiteral("the design");
    }

    MainDTModel& m_model;
    QStringList m_refused;
    QString m_lastMessage;
};

// Held as persistent indexes so they stay valid while later drops add rows around them. Any of
// them is invalid when its drop was refused.
struct Skeleton {
    QPersistentModelIndex sta0;
    QPersistentModelIndex sta1;
    QPersistentModelIndex scanTable;
};

// A network at the speed, one segment, the stations sta0 (holding the bus
// arbiter and its first scan table) and sta1.
Skeleton skeleton(ExampleBuilder& build, MainDTModel& model, const QString& speed)
{
    // The network's drop result is not used: the network is read back as row 0 of the root, which
    // takes the design to be empty before the build.
    build.drop(QStringLiteral("Network"), QModelIndex());
    const QPersistentModelIndex network(model.index(0, 0));
    // Column 4 of the network takes the speed text, for example "2.5 Mbits/s".
    build.edit(network, 4, speed);
    const QPersistentModelIndex segment = build.add(QStringLiteral("Segment"), network, QString());
    Skeleton made;
    made.sta0 = build.add(QStringLiteral("Station"), segment, QStringLiteral("sta0"));
    made.sta1 = build.add(QStringLiteral("Station"), segment, QStringLiteral("sta1"));
    // The arbiter goes under sta0 only, and the scan table under the arbiter, so every program is
    // written into sta0's arbiter.
    const QPersistentModelIndex arbiter = build.add(QStringLiteral("Arbiter"), made.sta0, QString());
    made.scanTable = build.add(QStringLiteral("Scan Table"), arbiter, QString());
    return made;
}

// An Output Variable of the station: identifier, length in bytes, and
// whether it sends and receives messages on the aperiodic channel.
QPersistentModelIndex produced(ExampleBuilder& build, const QModelIndex& station, const QString& name,
                               const QString& identifier, int length, bool sendsMessages, bool receivesMessages)
{
    // The flags go in as bools and the length as an int. edit compares their text form with the
    // cell's current text, so a flag that already reads "true" is not set again.
    return build.add(QStringLiteral("Variable"), station, name,
                     {{32, identifier}, {34, length}, {40, sendsMessages}, {43, receivesMessages}});
}

QPersistentModelIndex consumed(ExampleBuilder& build, const QModelIndex& station, const QString& name,
                               const QString& identifier)
{
    // A consumed variable sets column 31 to "IN" and column 44 to the producer's identifier. Each
    // caller pairs it with a variable produced on the other station; for example, 0x0100 is
    // produced by sta0 and consumed by sta1.
    return build.add(QStringLiteral("Variable"), station, name, {{31, QStringLiteral("IN")}, {44, identifier}});
}

void mnemonic(ExampleBuilder& build, const QModelIndex& variable, const QString& name, const QString& type,
              int startBit, int stopBit, const QString& description)
{
    // Each mnemonic gets its own Data Rendering under the variable.
    const QPersistentModelIndex rendering = build.add(QStringLiteral("Data Rendering"), variable, QString());
    build.add(QStringLiteral("Mnemonic"), rendering, name,
              {{59, type}, {61, description}, {63, startBit}, {64, stopBit}});
}

// sta0 produces a tank level and sends sta1 a report message; sta1 answers
// with a setpoint; each consumes the other's variable.
void twoStations(ExampleBuilder& build, MainDTModel& model, const QString& speed)
{
    const Skeleton made = skeleton(build, model, speed);
    const QPersistentModelIndex level = produced(build, made.sta0, QStringLiteral("tank_level"),
                                                 QStringLiteral("0x0100"), 2, true, false);
    // Bits 0 to 15 span the 16 bits of the 2-byte tank level.
    mnemonic(build, level, QStringLiteral("Level"), QStringLiteral("UInt16"), 0, 15,
             QStringLiteral("Tank level in litres"));
    consumed(build, made.sta0, QStringLiteral("setpoint"), QStringLiteral("0x0101"));
    const QPersistentModelIndex setpoint = produced(build, made.sta1, QStringLiteral("setpoint"),
                                                    QStringLiteral("0x0101"), 8, false, true);
    // Bits 0 to 0 take a single bit of the 8-byte setpoint for the Bool.
    mnemonic(build, setpoint, QStringLiteral("Valve open"), QStringLiteral("Bool"), 0, 0,
             QStringLiteral("Valve command"));
    consumed(build, made.sta1, QStringLiteral("tank_level"), QStringLiteral("0x0100"));
    // The message goes under tank_level, the variable produced with sendsMessages set.
    build.add(QStringLiteral("Message"), level, QStringLiteral("report"));
    // Each argument that is not an identifier goes to the time column: 0.5 ms for SEND_APER, 2 for
    // SEND_MSG and 10 for WAIT_TIME. NEXT_MACRO ends the program.
    build.instructions(made.scanTable, {{QStringLiteral("SEND_ID_DAT"), QStringLiteral("0x0100")},
                                        {QStringLiteral("SEND_ID_DAT"), QStringLiteral("0x0101")},
                                        {QStringLiteral("SEND_APER"), QStringLiteral("0.5")},
                                        {QStringLiteral("SEND_MSG"), QStringLiteral("2")},
                                        {QStringLiteral("WAIT_TIME"), QStringLiteral("10")},
                                        {QStringLiteral("NEXT_MACRO"), QString()}});
}

// sta0 sends a file to sta1 over an acknowledged message on the aperiodic
// channel.
void fileTransfer(ExampleBuilder& build, MainDTModel& model, const QString& speed)
{
    const Skeleton made = skeleton(build, model, speed);
    // The sender both sends and receives messages, while the receiver on sta1 only receives.
    const QPersistentModelIndex sender = produced(build, made.sta0, QStringLiteral("sender"),
                                                  QStringLiteral("0x8426"), 8, true, true);
    produced(build, made.sta1, QStringLiteral("receiver"), QStringLiteral("0x8427"), 8, false, true);
    const QPersistentModelIndex message = build.add(QStringLiteral("Message"), sender, QStringLiteral("file_transfer"));
    // Checked so that a refused message drop does not add a second refusal line for the same
    // missing item.
    if (message.isValid())
        build.edit(message, 66, true);
    build.instructions(made.scanTable, {{QStringLiteral("SEND_ID_DAT"), QStringLiteral("0x8426")},
                                        {QStringLiteral("SEND_ID_DAT"), QStringLiteral("0x8427")},
                                        {QStringLiteral("SEND_MSG"), QStringLiteral("2")},
                                        {QStringLiteral("WAIT_TIME"), QStringLiteral("10")},
                                        {QStringLiteral("NEXT_MACRO"), QString()}});
}

// A macrocycle of three microcycles: a fast variable in every one, slower
// ones in turn, the aperiodic window in the last, each ended by a
// synchronisation wait.
void microcycle(ExampleBuilder& build, MainDTModel& model, const QString& speed)
{
    const Skeleton made = skeleton(build, model, speed);
    produced(build, made.sta0, QStringLiteral("fast"), QStringLiteral("0x0200"), 4, false, false);
    produced(build, made.sta0, QStringLiteral("slow_a"), QStringLiteral("0x0201"), 16, false, false);
    produced(build, made.sta1, QStringLiteral("slow_b"), QStringLiteral("0x0202"), 32, false, false);
    consumed(build, made.sta1, QStringLiteral("fast"), QStringLiteral("0x0200"));
    consumed(build, made.sta1, QStringLiteral("slow_a"), QStringLiteral("0x0201"));
    consumed(build, made.sta0, QStringLiteral("slow_b"), QStringLiteral("0x0202"));
    const QString sendId = QStringLiteral("SEND_ID_DAT");
    const QString sync = QStringLiteral("WAIT_SYNC");
    const QString microcycleMs = QStringLiteral("5");
    // 0x0200 is sent in all three microcycles, 0x0201 in the first, 0x0202 in the second, and the
    // 0.5 ms aperiodic window in the third. Each microcycle ends with a 5 ms WAIT_SYNC.
    build.instructions(made.scanTable, {{sendId, QStringLiteral("0x0200")},
                                        {sendId, QStringLiteral("0x0201")},
                                        {sync, microcycleMs},
                                        {sendId, QStringLiteral("0x0200")},
                                        {sendId, QStringLiteral("0x0202")},
                                        {sync, microcycleMs},
                                        {sendId, QStringLiteral("0x0200")},
                                        {QStringLiteral("SEND_APER"), QStringLiteral("0.5")},
                                        {sync, microcycleMs},
                                        {QStringLiteral("NEXT_MACRO"), QString()}});
}

}  // namespace

const QList<ExampleProject>& exampleProjects()
{
    // Built on the first call and shared afterwards. Each file name's suffix repeats its speed,
    // for example 2M5 for "2.5 Mbits/s" and 31K25 for "31.25 kbits/s".
    static const QList<ExampleProject> examples{
        {QStringLiteral("2sta_worldfip_1M.tovren"), QStringLiteral("1 Mbits/s"), ExampleProject::TwoStations},
        {QStringLiteral("2sta_worldfip_2M5.tovren"), QStringLiteral("2.5 Mbits/s"), ExampleProject::TwoStations},
        {QStringLiteral("2sta_worldfip_5M.tovren"), QStringLiteral("5 Mbits/s"), ExampleProject::TwoStations},
        {QStringLiteral("2sta_worldfip_31K25.tovren"), QStringLiteral("31.25 kbits/s"), ExampleProject::TwoStations},
        {QStringLiteral("file_transfer_1M.tovren"), QStringLiteral("1 Mbits/s"), ExampleProject::FileTransfer},
        {QStringLiteral("file_transfer_2M5.tovren"), QStringLiteral("2.5 Mbits/s"), ExampleProject::FileTransfer},
        {QStringLiteral("file_transfer_5M.tovren"), QStringLiteral("5 Mbits/s"), ExampleProject::FileTransfer},
        {QStringLiteral("file_transfer_31K25.tovren"), QStringLiteral("31.25 kbits/s"), ExampleProject::FileTransfer},
        {QStringLiteral("microcycle_test_2M5.tovren"), QStringLiteral("2.5 Mbits/s"), ExampleProject::Microcycle}};
    return examples;
}

QStringList buildExampleDesign(MainDTModel& model, const ExampleProject& example)
{
    // A fresh builder for each build, so its refusal list and last message start empty.
    ExampleBuilder build(model);
    // There is no default case: a kind outside these three leaves the design untouched and returns
    // an empty list.
    switch (example.kind) {
    case ExampleProject::TwoStations:
        twoStations(build, model, example.speed);
        break;
    case ExampleProject::FileTransfer:
        fileTransfer(build, model, example.speed);
        break;
    case ExampleProject::Microcycle:
        microcycle(build, model, example.speed);
        break;
    }
    return build.refused();
}
