// Two stations on one in-process simulated bus for the file-transfer tests:
// A (the arbiter) emits files to B on the connection 0x0101 -> 0x0102 and
// also holds a plain connection to an identifier nobody takes (its messages
// come back not delivered); B receives on 0x0101 -> 0x0102.
#ifndef TESTS_BUSKERN_FILETRANSFERSTATIONS_H
#define TESTS_BUSKERN_FILETRANSFERSTATIONS_H

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BusKern.h"
#include "FipCodeAccess.h"
#include "FipContext.h"
#include "SimBoards.h"
#include "TempDir.h"
#include "TwoStations.h"

namespace ft {

inline std::string stationA()
{
    return twostations::head("A", 1, 1) +
           " <BusArbiter enabled=\"true\">\n"
           "  <BAMaxSubscriberNumber>0x20</BAMaxSubscriberNumber><BAPriority>0</BAPriority>\n"
           "  <BAMaxPriority>0</BAMaxPriority><BAOptimization>OPTIMIZATION_0</BAOptimization>\n"
           "  <BAScanTable number=\"1\">\n"
           "   <SEND_ID_DAT>0x0101</SEND_ID_DAT><SEND_MSG>2000</SEND_MSG><WAIT_TIME>5000</WAIT_TIME><NEXT_MACRO/>\n"
           "  </BAScanTable>\n </BusArbiter>\n <Variables>\n"
           "  <Variable><Name>Level</Name><ID>0x0101</ID><PDU>0x40</PDU><Length>2</Length><Type>0</Type>"
           "<MessagingService receptionEnabled=\"false\" emissionEnabled=\"true\" emissionChannel=\"0\"/></Variable>\n"
           " </Variables>\n <Messages>\n" +
           twostations::message("FileToB", 0x0101, 0x0102, true) +
           "  <Message><Name>Nobody</Name><SourceID>0x0101</SourceID><SourceSegment>0</SourceSegment>"
           "<DestinationID>0x0777</DestinationID><DestinationSegment>0</DestinationSegment>"
           "<Type emissionChannel=\"0\" ackRequestEnabled=\"true\" fileTransferEnabled=\"false\">toSend</Type>"
           "</Message>\n </Messages>\n</StationConfiguration>\n";
}

inline std::string stationB()
{
    return twostations::head("B", 2, 1) +
           " <BusArbiter enabled=\"false\"/>\n <Variables>\n"
           "  <Variable><Name>Mailbox</Name><ID>0x0102</ID><PDU>0x40</PDU><Length>1</Length><Type>0</Type>"
           "<MessagingService receptionEnabled=\"true\" emissionEnabled=\"false\" emissionChannel=\"0\"/></Variable>\n"
           " </Variables>\n <Messages>\n" +
           twostations::message("FileFromA", 0x0101, 0x0102, false) + " </Messages>\n</StationConfiguration>\n";
}

// What the file-transfer callbacks of one station saw.
struct Completion {
    uint8_t direction;
    QDX_ERROR_CODE report;
    std::string path;
};
struct Progress {
    uint8_t direction;
    uint32_t index, total;
};
struct Seen {
    std::vector<Completion> completions;
    std::vector<Progress> progress;
};

inline void onCompletion(buskern_device_handle, uint8_t direction, uint16_t, uint8_t, uint16_t, uint8_t,
                         QDX_ERROR_CODE report, double, char* path, void* user)
{
    static_cast<Seen*>(user)->completions.push_back({direction, report, path});
}

inline void onProgress(buskern_device_handle, uint8_t direction, uint16_t, uint8_t, uint16_t, uint8_t,
                       uint32_t index, uint32_t total, double, void* user)
{
    static_cast<Seen*>(user)->progress.push_back({direction, index, total});
}

// A station opened and initialised through the flat interface, with the
// file-transfer callbacks recording into `seen`.
class Station {
public:
    // An in-process simulated board by default; USB_TYPE for a TCP board.
    void open(uint8_t index, int32_t type = PCI_PCIE_TYPE) { ASSERT_EQ(station_.open(type, index), 0u); }
    void load(const std::string& path)
    {
        const FIP_CALLBACKS callbacks = {onCompletion, onProgress, nullptr, nullptr, &seen};
        ASSERT_EQ(station_.init(path, &callbacks), 0u);
    }
    buskern_device_handle session() const { return station_.h; }

    Seen seen;

private:
    twostations::Station station_;
};

} // namespace ft

#endif
