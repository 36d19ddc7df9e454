// Two stations on one simulated bus, driven through the flat interface only.
//
// Station A (subscriber 1) holds the bus arbiter and produces 0x0101 (8
// bytes, carrying the tags); station B (subscriber 2) consumes 0x0101 and
// produces 0x0102 (4 bytes). Message connections both ways, acknowledged and
// with file transfer: 0x0101 -> 0x0102 (A sends, B receives) and
// 0x0102 -> 0x0101 (B sends, A receives); or, on request, plain messages. Both macrocycles scan 0x0101 and
// 0x0102, open a message window and wait for the end of a 10 ms cycle.
//
// The boards: two in-process simulated boards (device type 1) of a board
// file, or two TCP boards (device type 2) served by simboard in a child
// process.
#ifndef TESTS_BUSKERN_TWOSTATIONS_H
#define TESTS_BUSKERN_TWOSTATIONS_H

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "BusKern.h"
#include "SimboardProcess.h"
#include "TempDir.h"

namespace twostations {

using testsupport::eventually;
using testsupport::SimboardProcess;

// Tags of 0x0101, the same bits on both sides; A may write them (access
// rights 0), B reads them from the network (access rights 1).
inline std::string tags(int access)
{
    struct Tag {
        const char* name;
        int id;
        const char* type;
        int start, stop, endianness;
    };
    static const Tag kTags[] = {
        {"T.Word", 1, "UInt16", 0, 15, 0},      // most significant byte first
        {"T.Nibble", 2, "UInt8", 16, 19, 255},  // 4 bits, not byte aligned
        {"T.Signed", 3, "Int8", 20, 27, 255},   // sign rules on 8 bits
        {"T.Flag", 4, "Bool", 28, 28, 255},
        {"T.Small", 5, "Int16", 32, 43, 255},   // a 12-bit signed field
        {"T.Text", 6, "Ascii", 48, 63, 255},    // two characters
        {"T.Int32", 7, "Int32", 0, 31, 0},
        {"T.UInt32", 8, "UInt32", 32, 63, 255},
        {"T.Int64", 9, "Int64", 0, 63, 255},
        {"T.UInt64", 10, "UInt64", 0, 63, 0},
        {"T.Float", 11, "Float", 32, 63, 255},
        {"T.Double", 12, "Double", 0, 63, 0},
        {"T.Hexa", 13, "Hexa", 8, 39, 255},
        {"T.Tiny", 14, "Int32", 3, 9, 255},     // a 7-bit signed field
    };
    std::string out = " <Tags>\n";
    for (const Tag& t : kTags)
        out += "  <Tag><TagName>" + std::string(t.name) + "</TagName><TagId>" + std::to_string(t.id) +
               "</TagId><TypeName>" + t.type + "</TypeName><AccessRights>" + std::to_string(access) +
               "</AccessRights><Description>test</Description><Identifier>0x0101</Identifier><StartBit>" +
               std::to_string(t.start) + "</StartBit><StopBit>" + std::to_string(t.stop) +
               "</StopBit><Endianness>" + std::to_string(t.endianness) + "</Endianness></Tag>\n";
    return out + " </Tags>\n";
}

// What the message connections carry: file transfers (the pair's usual
// connections) or plain messages, which the OPC UA gateway publishes.
enum class Messages { Files, Plain };

inline std::string message(const char* name, int source, int destination, bool send,
                           Messages kind = Messages::Files)
{
    char text[512];
    snprintf(text, sizeof text,
             "  <Message><Name>%s</Name><SourceID>0x%04x</SourceID><SourceSegment>0</SourceSegment>"
             "<DestinationID>0x%04x</DestinationID><DestinationSegment>0</DestinationSegment>"
             "<Type emissionChannel=\"0\" ackRequestEnabled=\"true\" fileTransferEnabled=\"%s\">%s</Type>"
             "</Message>\n",
             name, source, destination, kind == Messages::Files ? "true" : "false", send ? "toSend" : "toReceive");
    return text;
}

inline std::string head(const char* name, int number, int speed)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<StationConfiguration version=\"1.1\">\n"
           " <SubscriberName>" + std::string(name) + "</SubscriberName><SubscriberNumber>" +
           std::to_string(number) + "</SubscriberNumber>\n <Speed>" + std::to_string(speed) +
           "</Speed><TSlot>0</TSlot><Silence>30</Silence><TurnAround>45</TurnAround>\n"
           " <FrameType>WorldFIP</FrameType>\n";
}

// Time arguments count slots: at TSlot code 0 a slot is 100 us at
// 31.25 kbit/s, 62.5 us at 1 Mbit/s and 50 us at 2.5 and 5 Mbit/s.
inline int slotsOf(int microseconds, int speed)
{
    const double slot = speed == 0 ? 100.0 : speed == 1 ? 62.5 : 50.0;
    return static_cast<int>(microseconds / slot + 0.5);
}

inline std::string scanTable(int number, int speed)
{
    return "  <BAScanTable number=\"" + std::to_string(number) +
           "\">\n   <SEND_ID_DAT>0x0101</SEND_ID_DAT><SEND_ID_DAT>0x0102</SEND_ID_DAT>\n"
           "   <SEND_MSG>" + std::to_string(slotsOf(2000, speed)) + "</SEND_MSG><WAIT_TIME>" +
           std::to_string(slotsOf(10000, speed)) + "</WAIT_TIME><NEXT_MACRO/>\n  </BAScanTable>\n";
}

inline std::string stationA(int speed = 1, Messages kind = Messages::Files)
{
    return head("A", 1, speed) +
           " <BusArbiter enabled=\"true\">\n"
           "  <BAMaxSubscriberNumber>0x20</BAMaxSubscriberNumber><BAPriority>0</BAPriority>\n"
           "  <BAMaxPriority>0</BAMaxPriority><BAOptimization>OPTIMIZATION_0</BAOptimization>\n" +
           scanTable(1, speed) + scanTable(2, speed) +
           " </BusArbiter>\n <Variables>\n"
           "  <Variable><Name>Level</Name><ID>0x0101</ID><PDU>0x40</PDU><Length>8</Length><Type>0</Type>"
           "<Refreshment type=\"1\" period=\"16000\"/>"
           "<MessagingService receptionEnabled=\"true\" emissionEnabled=\"true\" emissionChannel=\"0\"/></Variable>\n"
           " </Variables>\n <Messages>\n" +
           message("ToB", 0x0101, 0x0102, true, kind) + message("FromB", 0x0102, 0x0101, false, kind) +
           " </Messages>\n" +
           tags(0) + "</StationConfiguration>\n";
}

inline std::string stationB(int speed = 1, Messages kind = Messages::Files)
{
    return head("B", 2, speed) +
           " <BusArbiter enabled=\"false\"/>\n <Variables>\n"
           "  <Variable><Name>Level</Name><ID>0x0101</ID><PDU>0x40</PDU><Length>8</Length><Type>1</Type>"
           "<Refreshment type=\"1\" period=\"16000\"/><Promptitude type=\"1\" period=\"1000\"/></Variable>\n"
           "  <Variable><Name>Mailbox</Name><ID>0x0102</ID><PDU>0x40</PDU><Length>4</Length><Type>0</Type>"
           "<MessagingService receptionEnabled=\"true\" emissionEnabled=\"true\" emissionChannel=\"0\"/></Variable>\n"
           " </Variables>\n <Messages>\n" +
           message("FromA", 0x0101, 0x0102, false, kind) + message("ToA", 0x0102, 0x0101, true, kind) +
           " </Messages>\n" +
           tags(1) + "</StationConfiguration>\n";
}

// A board file for the pair: two in-process boards on the bus `bus`.
inline std::string inProcessBoards(const std::string& bus, int speed = 1)
{
    const std::string s = std::to_string(speed);
    return "sim serial=" + bus + "-A speed=" + s + " bus=" + bus + "\nsim serial=" + bus + "-B speed=" + s +
           " bus=" + bus + "\n";
}

// One station: a session opened and closed through the flat interface.
struct Station {
    buskern_device_handle h = nullptr;
    QDX_ERROR_CODE open(int32_t type, uint8_t index)
    {
        QDX_ERROR_CODE error = 0;
        h = buskern_device_open(type, index, &error);
        return error;
    }
    // Loads the station file quietly (the load traces its steps).
    QDX_ERROR_CODE init(const std::string& path, const FIP_CALLBACKS* callbacks = nullptr)
    {
        fflush(stdout);
        const int saved = dup(1);
        FILE* null = fopen("/dev/null", "w");
        dup2(fileno(null), 1);
        const QDX_ERROR_CODE rc = buskern_init_network(h, BUSKERN_FILE_XML, path.c_str(), callbacks);
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        fclose(null);
        return rc;
    }
    ~Station()
    {
        if (h != nullptr)
            buskern_device_close(h);
    }
};

} // namespace twostations

#endif
