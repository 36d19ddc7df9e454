#pragma once

// A large design for the benches: 256 stations in 4 segments, each station
// with 40 variables (20 produced, each sending one message, and 20
// consumed), and a bus arbiter with a scan table of 200 instructions in the
// first station of every segment.
#include "maindtmodel.h"

#include <QString>
#include <QVariant>
#include <QVector>

namespace LargeDesign {

constexpr int kSegments = 4;
constexpr int kStationsPerSegment = 64;
constexpr int kOutputsPerStation = 20;
constexpr int kInputsPerStation = 20;

using Rows = QList<MainDTModel::RowValues>;

inline MainDTModel::RowValues item(const QString& name, const char* word, MainDTModel::ClassT itemClass)
{
    return {{0, name}, {1, QString::fromLatin1(word)}, {2, int(itemClass)}};
}

inline QString id(int value)
{
    return QString::asprintf("0x%04x", value);
}

inline void addStation(MainDTModel& model, const QModelIndex& segment, int segmentNumber, int address, int row)
{
    model.insertNewRows(segment, row,
                        {item(QStringLiteral("Station %1").arg(address), "Station", MainDTModel::Station)
                         + MainDTModel::RowValues{{13, address}, {15, 0}, {107, "<Bind a device>"}}});
    const QModelIndex station = model.index(row, 0, segment);
    Rows variables;
    for (int v = 0; v < kOutputsPerStation; ++v) {
        const int identifier = address * kOutputsPerStation + v;
        variables << item(QStringLiteral("ID (%1)").arg(id(identifier)), "Output Variable", MainDTModel::OutputVariable)
                         + MainDTModel::RowValues{{31, "OUT"}, {32, id(identifier)}, {34, 4}, {35, true},
                                                  {40, v == 0}, {42, QString::number(v % 9)}};
    }
    for (int v = 0; v < kInputsPerStation; ++v) {
        const int produced = ((address + 1) % (kSegments * kStationsPerSegment)) * kOutputsPerStation + v;
        variables << item(QStringLiteral("ID (%1)").arg(id(produced)), "Input Variable", MainDTModel::InputVariable)
                         + MainDTModel::RowValues{{31, "IN"}, {44, id(produced)}, {45, false}};
    }
    model.insertNewRows(station, 0, variables);
    for (int v = 0; v < kOutputsPerStation; ++v) {
        const int identifier = address * kOutputsPerStation + v;
        const int destination = ((address + 1) % (kSegments * kStationsPerSegment)) * kOutputsPerStation + v;
        model.insertNewRows(model.index(v, 0, station), 0,
                            {item(id(identifier) + " to " + id(destination), "Output Message",
                                  MainDTModel::OutputMessage)
                             + MainDTModel::RowValues{{50, segmentNumber}, {51, id(identifier)},
                                                      {52, segmentNumber}, {53, id(destination)},
                                                      {54, "OUT"}, {57, v % 9}}});
    }
}

inline void addArbiter(MainDTModel& model, const QModelIndex& station, int priority)
{
    model.insertNewRows(station, model.rowCount(station),
                        {item("Bus Arbiter", "Arbiter", MainDTModel::BusArbiter)
                         + MainDTModel::RowValues{{16, true}, {17, priority}}});
    const QModelIndex arbiter = model.index(model.rowCount(station) - 1, 0, station);
    model.insertNewRows(arbiter, 0, {item("Scan Table 1", "Scan Table", MainDTModel::ScanTable) +
                                     MainDTModel::RowValues{{22, 1}}});
    Rows instructions;
    for (int i = 0; i < 200; ++i)
        instructions << item(QStringLiteral("SEND_ID_DAT (%1)").arg(id(i)), "Instruction", MainDTModel::Instruction)
                            + MainDTModel::RowValues{{23, "SEND_ID_DAT"}, {24, id(i)}};
    model.insertNewRows(model.index(0, 0, arbiter), 0, instructions);
}

// Builds the design into an empty model.
inline void build(MainDTModel& model)
{
    model.insertNewRows(QModelIndex(), 0,
                         {item("Network", "Network", MainDTModel::Network)
                          + MainDTModel::RowValues{{4, "1 Mbits/s"}, {5, 255}, {6, 0}, {10, "0x1e"}, {11, "0x2d"}}});
    const QModelIndex network = model.index(0, 0);
    for (int s = 0; s < kSegments; ++s) {
        model.insertNewRows(network, s,
                             {item(QStringLiteral("Segment %1").arg(s), "Segment", MainDTModel::Segment)
                              + MainDTModel::RowValues{{12, s}}});
        const QModelIndex segment = model.index(s, 0, network);
        for (int i = 0; i < kStationsPerSegment; ++i)
            addStation(model, segment, s, s * kStationsPerSegment + i, i);
        addArbiter(model, model.index(0, 0, segment), s);
    }
}

// Message reception on every output variable, with the input messages that
// mirror the messages sent to it by the previous station of its segment, as
// the editor makes them: 5,040 more items, about 21,500 in all.
inline void addReceptions(MainDTModel& model)
{
    const QModelIndex network = model.index(0, 0);
    for (int s = 0; s < kSegments; ++s) {
        const QModelIndex segment = model.index(s, 0, network);
        for (int i = 1; i < kStationsPerSegment; ++i) {
            const int sender = s * kStationsPerSegment + i - 1;
            const QModelIndex station = model.index(i, 0, segment);
            for (int v = 0; v < kOutputsPerStation; ++v) {
                const QModelIndex variable = model.index(v, 0, station);
                model.setDataWithoutControl(variable.sibling(v, 43), true);
                const QString source = id(sender * kOutputsPerStation + v);
                const QString destination = id((sender + 1) * kOutputsPerStation + v);
                model.insertNewRows(variable, model.rowCount(variable),
                                    {item(source + " to " + destination, "Input Message", MainDTModel::InputMessage)
                                     + MainDTModel::RowValues{{54, "IN"}, {51, source}, {50, s},
                                                              {53, destination}, {52, s}}});
            }
        }
    }
}

// One edit of a cell the lookup index follows (and the network's speed), in
// the design with its receptions: the item by its rows from the top of the
// design, the column and the value typed.
struct Edit {
    const char* name;
    QVector<int> item;
    int column;
    QVariant value;
    QVector<int> freed;  // a station removed first, so that its address is free; empty: none
};

// The station of address 84 in segment 1 (its 20 output variables first, each
// with its message, then its 20 input variables), the first instruction of
// that segment's scan table, and the Network.
inline QList<Edit> edits()
{
    const QVector<int> station{0, 1, 20};
    const QVector<int> message = station + QVector<int>{5, 0};
    return {{"segment number", {0, 1}, 12, 9, {}},
            {"station address", station, 13, 255, {0, 3, 63}},
            {"priority level", {0, 1, 0, 40}, 17, 9, {}},
            {"output identifier", station + QVector<int>{5}, 32, "0x2000", {}},
            {"input identifier", station + QVector<int>{25}, 44, "0x0001", {}},
            {"instruction identifier", {0, 1, 0, 40, 0, 0}, 24, "0x0002", {}},
            {"message source", message, 51, "0x2001", {}},
            {"message destination", message, 53, "0x0001", {}},
            {"message destination segment", message, 52, 2, {}},
            {"message name", message, 0, "Alarm", {}},
            {"network speed", {0}, 4, "2.5 Mbits/s", {}}};
}

// The item at these rows from the top of the design.
inline QModelIndex itemAt(const MainDTModel& model, const QVector<int>& rows)
{
    QModelIndex item;
    for (int row : rows)
        item = model.index(row, 0, item);
    return item;
}

} // namespace LargeDesign
