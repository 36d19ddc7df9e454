#pragma once

// Station configuration files and a board file for runners on simulated
// boards: station n (1 to 20) produces 0x0100 + n on two bytes; station 1
// holds the bus arbiter, which scans every station's variable in a 10 ms
// cycle (160 slots of 62.5 us).
#include "BusKern.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace SimStationFiles {

inline QByteArray stationXml(int address, int stations)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<StationConfiguration version=\"1.1\">\n";
    xml += " <SubscriberName>S" + QByteArray::number(address) + "</SubscriberName><SubscriberNumber>" +
           QByteArray::number(address) + "</SubscriberNumber>\n";
    xml += " <Speed>1</Speed><TSlot>0</TSlot><Silence>30</Silence><TurnAround>45</TurnAround>\n";
    xml += " <FrameType>WorldFIP</FrameType>\n";
    if (address == 1) {
        xml += " <BusArbiter enabled=\"true\">\n  <BAMaxSubscriberNumber>0x20</BAMaxSubscriberNumber>"
               "<BAPriority>0</BAPriority>\n  <BAMaxPriority>0</BAMaxPriority>"
               "<BAOptimization>OPTIMIZATION_0</BAOptimization>\n  <BAScanTable number=\"1\">\n";
        for (int n = 1; n <= stations; ++n)
            xml += "   <SEND_ID_DAT>" + QByteArray::number(0x0100 + n) + "</SEND_ID_DAT>\n";
        xml += "   <WAIT_TIME>160</WAIT_TIME><NEXT_MACRO/>\n  </BAScanTable>\n </BusArbiter>\n";
    } else {
        xml += " <BusArbiter enabled=\"false\"/>\n";
    }
    xml += " <Variables>\n  <Variable><Name>Out</Name><ID>" + QByteArray::number(0x0100 + address) +
           "</ID><PDU>0x40</PDU><Length>2</Length><Type>0</Type></Variable>\n </Variables>\n";
    xml += "</StationConfiguration>\n";
    return xml;
}

inline bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// `count` simulated boards on one bus.
inline QByteArray boardFile(int count, const QByteArray& bus)
{
    QByteArray text;
    for (int n = 1; n <= count; ++n)
        text += "sim serial=" + bus + QByteArray::number(n) + " speed=1 bus=" + bus + "\n";
    return text;
}

// Writes a board file of `count` simulated boards on one bus into
// `directory`, points the network core at it and returns every board the
// core then lists: empty when the file cannot be written or the listing fails.
inline QList<FIP_DEVICECONF> listSimulatedBoards(const QString& directory, int count, const QByteArray& bus)
{
    const QString boards = QDir(directory).filePath(QStringLiteral("boards"));
    if (!writeFile(boards, boardFile(count, bus)))
        return {};
    qputenv("QDX_BOARDS", boards.toLocal8Bit());
    FIP_DEVICECONF list[255] = {};
    quint8 listed = 0;
    if (buskern_get_devices_list(list, &listed) != 0)
        return {};
    return QList<FIP_DEVICECONF>(list, list + listed);
}

// The same, as the indexes the core lists the simulated boards under: empty
// unless it lists exactly `count` of them.
inline QList<quint8> useSimulatedBoards(const QString& directory, int count, const QByteArray& bus)
{
    QList<quint8> indexes;
    for (const FIP_DEVICECONF& board : listSimulatedBoards(directory, count, bus))
        if (board.device_type == 1)
            indexes << board.device_index;
    return indexes.size() == count ? indexes : QList<quint8>();
}

}  // namespace SimStationFiles
