// Load time of a large station: 256 variables, 256 messages and 256 tags, as
// the workbench writes it (XML) and in the binary form, read and turned into
// a run-time context.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "BusKernMemMng.h"
#include "FipContext.h"
#include "ParseConfFile.h"

namespace {

// Number of variables, messages and tags in both station files, of scan-table entries in the XML
// one, and the record count written into each binary section.
const int kCount = 256;

// Formats the low 16 bits as 0x and four lower-case hex digits, e.g. 0x1000 + 255 gives "0x10ff";
// the mask keeps the text at six characters, which fits the eight-byte buffer with its terminator.
std::string hex4(int v)
{
    char buf[8];
    snprintf(buf, sizeof buf, "0x%04x", v & 0xFFFF);
    return buf;
}

// Builds the whole XML text in memory: one bus-arbiter scan entry per identifier 0x1000..0x10ff,
// then the variables, messages and tags, each with a distinct name.
std::string stationXml()
{
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<StationConfiguration version=\"1.1\">\n"
                    " <SubscriberName>Bench station</SubscriberName>\n <SubscriberNumber>0x01</SubscriberNumber>\n"
                    " <Speed>0x03</Speed>\n <TSlot>0x1e</TSlot>\n <Silence>0x1e</Silence>\n"
                    " <TurnAround>0x2d</TurnAround>\n <FrameType>WorldFIP</FrameType>\n"
                    " <BusArbiter enabled=\"true\">\n  <BAMaxSubscriberNumber>0x20</BAMaxSubscriberNumber>\n"
                    "  <BAPriority>0x01</BAPriority>\n  <BAMaxPriority>0x0f</BAMaxPriority>\n"
                    "  <BAOptimization>OPTIMIZATION_0</BAOptimization>\n  <BAScanTable number=\"1\">\n";
    for (int i = 0; i < kCount; ++i)
        x += "   <SEND_ID_DAT>" + hex4(0x1000 + i) + "</SEND_ID_DAT>\n";
    x += "   <NEXT_MACRO/>\n  </BAScanTable>\n </BusArbiter>\n <Variables>\n";
    // Types alternate between 0x00 and 0x01 by i % 2; every variable gets the same length,
    // refreshment, promptitude and messaging settings.
    for (int i = 0; i < kCount; ++i) {
        // Written in reverse identifier order so that the sort has work to do.
        x += "  <Variable>\n   <Name>Variable " + std::to_string(i) + "</Name>\n   <ID>" +
             hex4(0x1000 + kCount - 1 - i) + "</ID>\n   <PDU>0x40</PDU>\n   <Length>0x10</Length>\n"
             "   <Type>0x0" + std::to_string(i % 2) + "</Type>\n   <Refreshment type=\"0x01\" period=\"100\"/>\n"
             "   <Promptitude type=\"0x01\" period=\"200\"/>\n   <AperiodicService requestEnabled=\"false\"/>\n"
             "   <MessagingService receptionEnabled=\"true\" emissionEnabled=\"true\" emissionChannel=\"1\"/>\n"
             "  </Variable>\n";
    }
    x += " </Variables>\n <Messages>\n";
    // Messages use source 0x2000+i and destination 0x3000+i, so no identifier repeats within
    // either range.
    for (int i = 0; i < kCount; ++i)
        x += "  <Message>\n   <Name>Message " + std::to_string(i) + "</Name>\n   <SourceID>" + hex4(0x2000 + i) +
             "</SourceID>\n   <SourceSegment>0x00</SourceSegment>\n   <DestinationID>" + hex4(0x3000 + i) +
             "</DestinationID>\n   <DestinationSegment>0x00</DestinationSegment>\n"
             "   <Type emissionChannel=\"1\" ackRequestEnabled=\"true\" fileTransferEnabled=\"true\">toSend</Type>\n"
             "  </Message>\n";
    x += " </Messages>\n <Tags>\n";
    // Tags reuse the variable identifiers 0x1000+i, each covering bits 0 to 15, with tag ids 0 to
    // 255.
    for (int i = 0; i < kCount; ++i)
        x += "  <Tag>\n   <TagName>Tag " + std::to_string(i) + "</TagName>\n   <TagId>" + std::to_string(i) +
             "</TagId>\n   <TypeName>UInt16</TypeName>\n   <AccessRights>0</AccessRights>\n"
             "   <Description>A bench tag</Description>\n   <Identifier>" + hex4(0x1000 + i) +
             "</Identifier>\n   <StartBit>0</StartBit>\n   <StopBit>15</StopBit>\n   <Endianness>1</Endianness>\n"
             "  </Tag>\n";
    x += " </Tags>\n</StationConfiguration>\n";
    return x;
}

// Appends v as two bytes, low byte first: 256 becomes 0x00 then 0x01, and bits above the sixteenth
// are dropped.
void put16(std::string& s, int v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Builds the binary form byte by byte: a ten-character header and zero padding, then counted
// sections, each count written by put16 ahead of its fixed-size records.
std::string stationCnf()
{
    std::string b("VAVAZ 4.00", 10);
    b.append(1, '\0').append(262, '\0');
    put16(b, kCount);
    // Each of the 256 entries is the text SEND_MSG(1) followed by four zero bytes, fifteen bytes
    // in all.
    for (int i = 0; i < kCount; ++i)
        b += std::string("SEND_MSG(1)").append(4, '\0');
    // A count of zero leaves this section without records; the count written next belongs to the
    // 527-byte records below.
    put16(b, 0);
    put16(b, kCount);
    // All these records are identical: zeros except the byte at offset 522.
    for (int i = 0; i < kCount; ++i) {
        std::string r(527, '\0');
        r[522] = static_cast<char>(0x81);
        b += r;
    }
    b.append(34, '\0');
    put16(b, kCount);
    // These records differ only in their first byte, which holds i, so all 256 are distinct.
    for (int i = 0; i < kCount; ++i) {
        std::string r(566, '\0');
        r[0] = static_cast<char>(i);
        r[514] = 16;
        b += r;
    }
    return b;
}

// A station file in the temporary folder, removed when the program ends.
class TempStation {
public:
    // The path joins TMPDIR (or /tmp when it is unset), the process id and the suffix, so
    // concurrent bench processes and the differently suffixed files of one process do not share a
    // file.
    TempStation(const char* suffix, const std::string& content)
        : path_(std::string(getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "/tmp") + "/bench-station-" +
                std::to_string(getpid()) + suffix)
    {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before any read opens it.
        std::ofstream(path_, std::ios::binary) << content;
    }
    // Instances are function-local statics, so this runs at program exit and removes the file.
    ~TempStation() { unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Times one full read of the station file per iteration; Reader is xml_to_fipuserconf or
// cnf_to_fipuserconf, called with the path and a null second argument.
template <class Reader>
void loadStation(benchmark::State& state, const std::string& path, Reader read, bool with_context)
{
    for (auto _ : state) {
        FIP_USERCONF* conf = read(path.c_str(), nullptr);
        // A refused file stops the run at once instead of timing a failing read over and over.
        if (conf == nullptr) {
            state.SkipWithError("station file refused");
            break;
        }
        // With a context, both its creation without a session and its release fall inside the
        // timed loop.
        if (with_context)
            freeFipContext(create_fip_context(nullptr, conf));
        // Each configuration is released in the same iteration, so memory does not grow with the
        // iteration count.
        freeFipUserConf(conf);
    }
}

void BM_XmlStation256(benchmark::State& state)
{
    // Created on the first call and kept for the rest of the run, so the XML is written once
    // however often the benchmark function is entered.
    static const TempStation file(".xml", stationXml());
    loadStation(state, file.path(), xml_to_fipuserconf, false);
}

void BM_XmlStation256WithContext(benchmark::State& state)
{
    // A separate file name keeps this benchmark's file apart from the one above.
    static const TempStation file("-ctx.xml", stationXml());
    loadStation(state, file.path(), xml_to_fipuserconf, true);
}

void BM_CnfStation256(benchmark::State& state)
{
    static const TempStation file(".cnf", stationCnf());
    loadStation(state, file.path(), cnf_to_fipuserconf, false);
}

} // namespace

BENCHMARK(BM_XmlStation256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlStation256WithContext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CnfStation256)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
