// The OPC UA gateway on two stations of one simulated bus: its life cycle,
// its address space as a client sees it, values and messages that travel
// from one station's gateway over the bus to the other's, the statuses of
// refused writes, the bus arbiter methods and the endpoints it offers.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../platform/opcua/raw_client.h"
#include "BusKern.h"
#include "BusKernMemMng.h"
#include "BusKernOpcua.h"
#include "FipCodeAccess.h"
#include "FipContext.h"
#include "SimBoards.h"
#include "SimBoardsTest.h"
#include "SimController.h"
#include "TwoStations.h"

namespace {

using twostations::eventually;
using twostations::Messages;
using twostations::Station;

// The nodes of A's emitted message and of B's received one, A to B.
const UA_NodeId kToB = UA_NODEID_STRING(1, const_cast<char*>("0101hTo0102h"));
const UA_NodeId kFromA = UA_NODEID_STRING(1, const_cast<char*>("0102hFrom0101h"));

UA_Server* server(const Station& s)
{
    return (UA_Server*)getFipContext(s.h)->opcua_server;
}

// A write of one scalar as the application's own (no client session).
UA_StatusCode writeScalar(const Station& s, const UA_NodeId& id, const void* scalar, const UA_DataType* type)
{
    UA_Variant value;
    UA_Variant_setScalar(&value, const_cast<void*>(scalar), type);
    return UA_Server_writeValue(server(s), id, value);
}

UA_StatusCode writeBytes(const Station& s, const UA_NodeId& id, const std::string& bytes)
{
    const UA_ByteString b{bytes.size(), (UA_Byte*)bytes.data()};
    return writeScalar(s, id, &b, &UA_TYPES[UA_TYPES_BYTESTRING]);
}

// The bytes of a ByteString node's value; "<none>" without one.
std::string readBytes(const Station& s, const UA_NodeId& id)
{
    UA_Variant out;
    UA_Variant_init(&out);
    std::string bytes = "<none>";
    if (UA_Server_readValue(server(s), id, &out) == UA_STATUSCODE_GOOD &&
        UA_Variant_hasScalarType(&out, &UA_TYPES[UA_TYPES_BYTESTRING])) {
        const UA_ByteString* got = (const UA_ByteString*)out.data;
        bytes.assign((const char*)got->data, got->length);
    }
    UA_Variant_clear(&out);
    return bytes;
}

// One method of the "Controls" folder called by a client of the gateway.
// The test's raw client logs in anonymously, so the gateway is first let
// serve anonymous calls (real clients log in by name, gateway_client.js).
UA_StatusCode callMethod(const Station& s, const char* name)
{
    UA_Server_getConfig(server(s))->accessControl.anonymousReadOnly = false;
    opcuatest::RawClient c(server(s), opcuatest::serverPort(server(s)));
    if (!c.open() || !c.createSession())
        return UA_STATUSCODE_BADCONNECTIONCLOSED;
    UA_CallMethodRequest method;
    UA_CallMethodRequest_init(&method);
    method.objectId = UA_NODEID_NUMERIC(1, 10003);
    method.methodId = UA_NODEID_STRING(1, const_cast<char*>(name));
    UA_CallRequest req;
    UA_CallRequest_init(&req);
    req.methodsToCall = &method;
    req.methodsToCallSize = 1;
    UA_CallResponse resp;
    if (!c.call(&req, &UA_TYPES[UA_TYPES_CALLREQUEST], &resp, &UA_TYPES[UA_TYPES_CALLRESPONSE]))
        return UA_STATUSCODE_BADCONNECTIONCLOSED;
    const UA_StatusCode status = resp.resultsSize == 1 ? resp.results[0].statusCode : UA_STATUSCODE_BADUNEXPECTEDERROR;
    UA_CallResponse_clear(&resp);
    return status;
}

// 0 while the station's arbiter is stopped, else the program it runs (1 or 2).
int arbiterProgram(const Station& s)
{
    uint16_t first = 0, second = 0;
    FIP_MEDIUM medium = {};
    if (GET_MACROCYCLE_ADDRESS(s.h, &first, &second) != 0 || buskern_get_medium(s.h, &medium) != 0)
        return -1;
    if (medium.BA_Status == BA_STATUS_STOPPED)
        return 0;
    return medium.BA_Current_Macrocyle == first ? 1 : medium.BA_Current_Macrocyle == second ? 2 : -1;
}

class OpcuaGateway : public SimBoardsTest {
protected:
    void SetUp() override
    {
        SimBoardsTest::SetUp();
        boards(twostations::inProcessBoards("gateway"));
        ASSERT_EQ(a.open(PCI_PCIE_TYPE, 0), 0u);
        ASSERT_EQ(b.open(PCI_PCIE_TYPE, 1), 0u);
    }

    void startStations(Messages messages = Messages::Files, bool arbiter = true)
    {
        ASSERT_EQ(a.init(dir_.write("a.xml", twostations::stationA(1, messages))), 0u);
        ASSERT_EQ(b.init(dir_.write("b.xml", twostations::stationB(1, messages))), 0u);
        ASSERT_EQ(buskern_start_network(a.h), 0u);
        ASSERT_EQ(buskern_start_network(b.h), 0u);
        if (arbiter) {
            ASSERT_EQ(buskern_start_ba(a.h, 1), 0u);
        }
    }

    // Both stations with plain messages, each published by its gateway.
    void startGateways()
    {
        startStations(Messages::Plain);
        ASSERT_EQ(buskern_opcua_run_startup(a.h, 0, nullptr), 0u);
        ASSERT_EQ(buskern_opcua_run_startup(b.h, 0, nullptr), 0u);
    }

    Station a, b;
};

TEST_F(OpcuaGateway, LifeCycleFollowsTheRunningFlag)
{
    EXPECT_EQ(buskern_opcua_run_startup(a.h, 0, nullptr), 0x30005004u);  // no station loaded
    startStations();
    uint16_t next = 777;
    EXPECT_EQ(buskern_opcua_run_iterate(a.h, 0, &next), 0u);  // nothing runs yet
    EXPECT_EQ(next, 777);
    EXPECT_EQ(buskern_opcua_run_shutdown(a.h), 0x30005008u);
    ASSERT_EQ(buskern_opcua_run_startup(a.h, 0, nullptr), 0u);
    EXPECT_EQ(getFipContext(a.h)->opcua_running, 1);
    EXPECT_EQ(buskern_opcua_run_startup(a.h, 0, nullptr), 0x30009017u);
    EXPECT_EQ(buskern_opcua_run_iterate(a.h, 0, &next), 0u);
    EXPECT_NE(next, 777);
    EXPECT_EQ(buskern_opcua_run_shutdown(a.h), 0u);
    EXPECT_EQ(getFipContext(a.h)->opcua_server, nullptr);
    // Built anew from the settings then given.
    EXPECT_EQ(buskern_opcua_run_startup(a.h, 0, nullptr), 0u);
    FIP_OPCUA_CONF missing = {};
    missing.certificate_path = "/nonexistent/server.der";
    EXPECT_EQ(buskern_opcua_run_startup(b.h, 0, &missing), 0x30009019u);
    EXPECT_EQ(getFipContext(b.h)->opcua_server, nullptr);
    EXPECT_EQ(buskern_opcua_run_shutdown(a.h), 0u);
}

TEST_F(OpcuaGateway, TheAddressSpaceNamesTheStationsRecords)
{
    startStations();
    ASSERT_EQ(buskern_opcua_run_startup(a.h, 0, nullptr), 0u);
    // The client goes before the server it talks to.
    {
        opcuatest::RawClient c(server(a), opcuatest::serverPort(server(a)));
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(c.createSession());
        const struct {
            UA_NodeId id;
            const char* name;
        } nodes[] = {
            {UA_NODEID_NUMERIC(1, 10000), "FIP Device"},
            {UA_NODEID_NUMERIC(1, 10003), "Controls"},
            {UA_NODEID_NUMERIC(1, 10010), "Ouput"},
            {UA_NODEID_STRING(1, const_cast<char*>("Toggle BA")), "Toggle BA"},
            {UA_NODEID_NUMERIC(1, 20000 + 0x0101), "OUT - ID(0x0101)"},
            {UA_NODEID_NUMERIC(1, 30001), "T.Word"},
        };
        for (const auto& n : nodes) {
            UA_DataValue v = c.readAttribute(n.id, UA_ATTRIBUTEID_DISPLAYNAME);
            ASSERT_TRUE(v.hasValue) << n.name;
            const UA_LocalizedText* text = (const UA_LocalizedText*)v.value.data;
            EXPECT_EQ(std::string((const char*)text->text.data, text->text.length), n.name);
            UA_DataValue_clear(&v);
        }
        // Station A consumes nothing: no input folder for variables. Its message
        // connections carry file transfers: no message node, no folder for them.
        for (const UA_NodeId& absent : {UA_NODEID_NUMERIC(1, 10011), UA_NODEID_NUMERIC(1, 10008),
                                        UA_NODEID_STRING(1, const_cast<char*>("0101hTo0102h"))}) {
            UA_DataValue v = c.readAttribute(absent, UA_ATTRIBUTEID_DISPLAYNAME);
            EXPECT_FALSE(v.hasValue);
            EXPECT_EQ(v.status, UA_STATUSCODE_BADNODEIDUNKNOWN);
            UA_DataValue_clear(&v);
        }
    }
    EXPECT_EQ(buskern_opcua_run_shutdown(a.h), 0u);
}

TEST_F(OpcuaGateway, AVariableWrittenOnOneGatewayIsReadOnTheOther)
{
    startStations();
    ASSERT_EQ(buskern_opcua_run_startup(a.h, 0, nullptr), 0u);
    ASSERT_EQ(buskern_opcua_run_startup(b.h, 0, nullptr), 0u);
    // The application's own write (no client session) goes through the node.
    UA_ByteString bytes = UA_BYTESTRING(const_cast<char*>("\x11\x22\x33"));
    UA_Variant value;
    UA_Variant_setScalar(&value, &bytes, &UA_TYPES[UA_TYPES_BYTESTRING]);
    ASSERT_EQ(UA_Server_writeValue(server(a), UA_NODEID_NUMERIC(1, 20000 + 0x0101), value), UA_STATUSCODE_GOOD);
    const std::string expected("\x11\x22\x33\0\0\0\0\0", 8);
    EXPECT_TRUE(eventually([&] {
        UA_Variant out;
        UA_Variant_init(&out);
        bool same = false;
        if (UA_Server_readValue(server(b), UA_NODEID_NUMERIC(1, 20000 + 0x0101), &out) == UA_STATUSCODE_GOOD &&
            UA_Variant_hasScalarType(&out, &UA_TYPES[UA_TYPES_BYTESTRING])) {
            const UA_ByteString* got = (const UA_ByteString*)out.data;
            same = std::string((const char*)got->data, got->length) == expected;
        }
        UA_Variant_clear(&out);
        return same;
    }));
    // Wrong type, too long, a consumed variable: each with its own status.
    const UA_Int32 number = 5;
    UA_Variant_setScalar(&value, const_cast<UA_Int32*>(&number), &UA_TYPES[UA_TYPES_INT32]);
    EXPECT_EQ(UA_Server_writeValue(server(a), UA_NODEID_NUMERIC(1, 20000 + 0x0101), value),
              UA_STATUSCODE_BADTYPEMISMATCH);
    std::string big(127, 'x');
    UA_ByteString longBytes{big.size(), (UA_Byte*)&big[0]};
    UA_Variant_setScalar(&value, &longBytes, &UA_TYPES[UA_TYPES_BYTESTRING]);
    EXPECT_EQ(UA_Server_writeValue(server(a), UA_NODEID_NUMERIC(1, 20000 + 0x0101), value),
              UA_STATUSCODE_BADOUTOFRANGE);

    // An anonymous client may read but not write; it goes before the servers.
    {
        opcuatest::RawClient c(server(a), opcuatest::serverPort(server(a)));
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(c.createSession());
        EXPECT_EQ(c.writeValue(UA_NODEID_NUMERIC(1, 20000 + 0x0101), &bytes, &UA_TYPES[UA_TYPES_BYTESTRING]),
                  UA_STATUSCODE_BADUSERACCESSDENIED);
    }
    EXPECT_EQ(buskern_opcua_run_shutdown(b.h), 0u);
    EXPECT_EQ(buskern_opcua_run_shutdown(a.h), 0u);
}

TEST_F(OpcuaGateway, AMessageWrittenOnOneGatewayReachesTheOtherStation)
{
    startGateways();
    std::vector<std::string> received;
    const auto bReceives = [&](const std::string& text) {
        return eventually([&] {
            FIP_MSG in = {};
            while (buskern_read_msg(b.h, &in) == 0) {
                received.emplace_back((const char*)in.data, in.length);
                if (received.back() == text)
                    return true;
            }
            return false;
        });
    };
    EXPECT_EQ(readBytes(b, kFromA), "");  // nothing read by B's application yet
    ASSERT_EQ(writeBytes(a, kToB, "hello B"), UA_STATUSCODE_GOOD);
    EXPECT_TRUE(bReceives("hello B"));
    // B's node holds what B's application last read.
    EXPECT_EQ(readBytes(b, kFromA), "hello B");
    // A value longer than one message carries is refused, and nothing of it
    // is sent; the longest one, 256 bytes, goes whole.
    const std::string tooLong(300, 'x');
    ASSERT_EQ(writeBytes(a, kToB, tooLong), UA_STATUSCODE_BADOUTOFRANGE);
    std::string big(256, 'm');
    big[255] = 'z';
    ASSERT_EQ(writeBytes(a, kToB, big), UA_STATUSCODE_GOOD);
    EXPECT_TRUE(bReceives(big));
    EXPECT_EQ(readBytes(b, kFromA), big);
    for (const std::string& text : received)
        EXPECT_EQ(text.find('x'), std::string::npos) << "part of the refused value was sent";
    EXPECT_EQ(buskern_opcua_run_shutdown(b.h), 0u);
    EXPECT_EQ(buskern_opcua_run_shutdown(a.h), 0u);
}

// No arbiter runs, so B never receives 0x0101: the network core answers
// its read as not significant, and the gateway gives the last data (zeros)
// without an error line.
TEST_F(OpcuaGateway, AVariableNeverReceivedReadsAsItsLastDataWithoutAnErrorLine)
{
    ASSERT_NO_FATAL_FAILURE(startStations(Messages::Plain, false));
    uint8_t data[FIP_VAR_BUFFER_SIZE] = {};
    uint8_t prompt = 0, refreshed = 0;
    ASSERT_EQ(buskern_read_var_by_id(b.h, 0x0101, data, &prompt, &refreshed), 0x60000000u);
    ASSERT_EQ(buskern_opcua_run_startup(b.h, 0, nullptr), 0u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(readBytes(b, UA_NODEID_NUMERIC(1, 20000 + 0x0101)), std::string(8, '\0'));
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("[readVar]"), std::string::npos);
    EXPECT_EQ(buskern_opcua_run_shutdown(b.h), 0u);
}

// What a client reads of a node: the status, and the value's bytes (a
// ByteString, or a UInt16 most significant byte first), "<none>" without one.
struct ClientRead {
    UA_StatusCode status;
    std::string value;
};

ClientRead clientRead(opcuatest::RawClient& c, const UA_NodeId& id)
{
    UA_DataValue dv = c.readAttribute(id);
    ClientRead out{dv.hasStatus ? dv.status : UA_STATUSCODE_GOOD, "<none>"};
    if (dv.hasValue && UA_Variant_hasScalarType(&dv.value, &UA_TYPES[UA_TYPES_BYTESTRING])) {
        const UA_ByteString* got = (const UA_ByteString*)dv.value.data;
        out.value.assign((const char*)got->data, got->length);
    } else if (dv.hasValue && UA_Variant_hasScalarType(&dv.value, &UA_TYPES[UA_TYPES_UINT16])) {
        const UA_UInt16 word = *(const UA_UInt16*)dv.value.data;
        out.value = {char(word >> 8), char(word & 0xFF)};
    }
    UA_DataValue_clear(&dv);
    return out;
}

// B's board refuses variable reads (the board is lost to the network core):
// its consumed variable gives the last data received, as the last usable
// value, and its read-only tag, which has no value then, says that the
// communication is lost; once the board answers again both are Good.
TEST_F(OpcuaGateway, AReadTheNetworkCoreFailsSaysSo)
{
    startGateways();
    ASSERT_EQ(writeBytes(a, UA_NODEID_NUMERIC(1, 20000 + 0x0101), "\x11\x22\x33"), UA_STATUSCODE_GOOD);
    // The client goes before the servers.
    {
        opcuatest::RawClient c(server(b), opcuatest::serverPort(server(b)));
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(c.createSession());
        const std::string data("\x11\x22\x33\0\0\0\0\0", 8);
        // T.Word is the first two bytes of 0x0101, most significant first.
        const struct {
            const char* what;
            UA_NodeId id;
            std::string good;
            UA_StatusCode failed;
            std::string lastUsable;
        } rows[] = {
            {"consumed variable", UA_NODEID_NUMERIC(1, 20000 + 0x0101), data, UA_STATUSCODE_UNCERTAINLASTUSABLEVALUE,
             data},
            {"read-only tag T.Word", UA_NODEID_NUMERIC(1, 30001), "\x11\x22", UA_STATUSCODE_BADNOCOMMUNICATION,
             "<none>"},
        };
        for (const auto& row : rows) {
            EXPECT_TRUE(eventually([&] {
                const ClientRead r = clientRead(c, row.id);
                return r.status == UA_STATUSCODE_GOOD && r.value == row.good;
            })) << row.what;
        }

        simfip::Controller* boardB = hwx::simulatedController("gateway-B");
        ASSERT_NE(boardB, nullptr);
        simfip::Faults faults;
        faults.refuse_command = 0x42; // variable reads
        boardB->setFaults(faults);
        for (const auto& row : rows) {
            testing::internal::CaptureStdout();
            const ClientRead r = clientRead(c, row.id);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(r.status, row.failed) << row.what << ": " << UA_StatusCode_name(r.status);
            EXPECT_EQ(r.value, row.lastUsable) << row.what;
            if (row.lastUsable != "<none>") {
                EXPECT_NE(out.find("BK - OPC UA - [readVar]: "), std::string::npos) << out;
            }
        }
        boardB->setFaults(simfip::Faults());
        for (const auto& row : rows) {
            const ClientRead r = clientRead(c, row.id);
            EXPECT_EQ(r.status, UA_STATUSCODE_GOOD) << row.what;
            EXPECT_EQ(r.value, row.good) << row.what;
        }
    }
    EXPECT_EQ(buskern_opcua_run_shutdown(b.h), 0u);
    EXPECT_EQ(buskern_opcua_run_shutdown(a.h), 0u);
}

// A write the gateway cannot carry out answers the status that says why,
// and writes nothing.
TEST_F(OpcuaGateway, ARefusedWriteAnswersWhy)
{
    startGateways();
    const std::string tooLong(127, 'x');
    const UA_ByteString bytes = UA_BYTESTRING(const_cast<char*>("\x01\x02")),
                        longBytes{tooLong.size(), (UA_Byte*)tooLong.data()};
    const UA_UInt16 word = 7;
    const UA_Double real = 1.5;
    const UA_String oneChar = UA_STRING(const_cast<char*>("x")), threeChars = UA_STRING(const_cast<char*>("xyz"));
    const UA_NodeId variable = UA_NODEID_NUMERIC(1, 20000 + 0x0101), word_tag = UA_NODEID_NUMERIC(1, 30001),
                    text_tag = UA_NODEID_NUMERIC(1, 30006);
    const struct {
        const char* what;
        const Station& station;
        UA_NodeId id;
        const void* value;
        int type;
        UA_StatusCode expected;
    } rows[] = {
        {"B's consumed variable", b, variable, &bytes, UA_TYPES_BYTESTRING, UA_STATUSCODE_BADNOTWRITABLE},
        {"B's read-only tag", b, word_tag, &word, UA_TYPES_UINT16, UA_STATUSCODE_BADNOTWRITABLE},
        {"B's received message", b, kFromA, &bytes, UA_TYPES_BYTESTRING, UA_STATUSCODE_BADNOTWRITABLE},
        {"a number on a variable", a, variable, &word, UA_TYPES_UINT16, UA_STATUSCODE_BADTYPEMISMATCH},
        {"a Double on a UInt16 tag", a, word_tag, &real, UA_TYPES_DOUBLE, UA_STATUSCODE_BADTYPEMISMATCH},
        {"a number on a message", a, kToB, &word, UA_TYPES_UINT16, UA_STATUSCODE_BADTYPEMISMATCH},
        {"127 bytes on a variable", a, variable, &longBytes, UA_TYPES_BYTESTRING, UA_STATUSCODE_BADOUTOFRANGE},
        {"one character on a two-character tag", a, text_tag, &oneChar, UA_TYPES_STRING,
         UA_STATUSCODE_BADOUTOFRANGE},
        {"three characters on it", a, text_tag, &threeChars, UA_TYPES_STRING, UA_STATUSCODE_BADOUTOFRANGE},
    };
    for (const auto& row : rows)
        EXPECT_EQ(writeScalar(row.station, row.id, row.value, &UA_TYPES[row.type]), row.expected) << row.what;
    EXPECT_EQ(readBytes(a, variable), std::string(8, '\0'));

    // The board refuses the command: the client learns it, and the
    // callback's line names the error.
    simfip::Controller* boardA = hwx::simulatedController("gateway-A");
    ASSERT_NE(boardA, nullptr);
    const struct {
        const char* callback;
        int command;
        UA_NodeId id;
        const void* value;
        int type;
    } refused[] = {
        {"writeVar", 0x41, variable, &bytes, UA_TYPES_BYTESTRING},
        {"writeTag", 0x41, word_tag, &word, UA_TYPES_UINT16},
        {"writeMsg", 0x4A, kToB, &bytes, UA_TYPES_BYTESTRING},
    };
    for (const auto& row : refused) {
        simfip::Faults faults;
        faults.refuse_command = row.command;
        boardA->setFaults(faults);
        testing::internal::CaptureStdout();
        const UA_StatusCode status = writeScalar(a, row.id, row.value, &UA_TYPES[row.type]);
        const std::string out = testing::internal::GetCapturedStdout();
        boardA->setFaults(simfip::Faults());
        EXPECT_EQ(status, UA_STATUSCODE_BADCOMMUNICATIONERROR) << row.callback;
        EXPECT_NE(out.find(std::string("BK - OPC UA - [") + row.callback + "]: "), std::string::npos) << out;
    }
    // Station B runs no bus arbiter: its network core refuses to start one.
    testing::internal::CaptureStdout();
    EXPECT_EQ(callMethod(b, "Start BA"), UA_STATUSCODE_BADCOMMUNICATIONERROR);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("BK - OPC UA - [startBAMethod]: "), std::string::npos);
    EXPECT_EQ(buskern_opcua_run_shutdown(b.h), 0u);
    EXPECT_EQ(buskern_opcua_run_shutdown(a.h), 0u);
}

// Two bus arbiter stations, each alone on its own bus, each published by
// its gateway.
class OpcuaGatewayArbiters : public SimBoardsTest {
protected:
    void SetUp() override
    {
        SimBoardsTest::SetUp();
        boards("sim serial=gwarb-X speed=1 bus=gwarb-x\nsim serial=gwarb-Y speed=1 bus=gwarb-y\n");
        for (Station* s : {&x, &y}) {
            ASSERT_EQ(s->open(PCI_PCIE_TYPE, s == &x ? 0 : 1), 0u);
            ASSERT_EQ(s->init(dir_.write("station.xml", twostations::stationA())), 0u);
            ASSERT_EQ(buskern_start_network(s->h), 0u);
            ASSERT_EQ(buskern_opcua_run_startup(s->h, 0, nullptr), 0u);
        }
    }
    void TearDown() override
    {
        for (Station* s : {&x, &y}) {
            if (s->h && getFipContext(s->h) && getFipContext(s->h)->opcua_server) {
                EXPECT_EQ(buskern_opcua_run_shutdown(s->h), 0u);
            }
        }
        SimBoardsTest::TearDown();
    }

    Station x, y;
};

// "Start BA" runs program 1, "Toggle BA" switches between the programs,
// "Stop BA" stops the arbiter; the program a gateway toggles from is its
// own, whatever the other gateway chose.
TEST_F(OpcuaGatewayArbiters, TheMethodsDriveTheirOwnStationsArbiter)
{
    const struct {
        Station& station;
        const char* method;
        int x, y;  // the programs expected afterwards, 0 stopped
    } steps[] = {
        {x, "Start BA", 1, 0},
        {x, "Toggle BA", 2, 0},
        {y, "Start BA", 2, 1},
        {x, "Toggle BA", 1, 1},  // one number shared by both would have chosen 2 again
        {y, "Toggle BA", 1, 2},
        {y, "Toggle BA", 1, 1},
        {x, "Stop BA", 0, 1},
    };
    for (const auto& step : steps) {
        const std::string what = std::string(step.method) + (&step.station == &x ? " on X" : " on Y");
        ASSERT_EQ(callMethod(step.station, step.method), UA_STATUSCODE_GOOD) << what;
        ASSERT_TRUE(eventually([&] { return arbiterProgram(x) == step.x && arbiterProgram(y) == step.y; }))
            << what << ": X runs " << arbiterProgram(x) << ", Y " << arbiterProgram(y);
    }
}

// A self-signed server certificate (DER) and its private key (PEM).
void writeServerIdentity(const std::string& certPath, const std::string& keyPath)
{
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, (const unsigned char*)"gateway", -1, -1, 0);
    X509_set_issuer_name(cert, subject);
    X509_sign(cert, key, EVP_sha256());
    FILE* f = fopen(certPath.c_str(), "wb");
    i2d_X509_fp(f, cert);
    fclose(f);
    f = fopen(keyPath.c_str(), "wb");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(f);
    X509_free(cert);
    EVP_PKEY_free(key);
}

// With encryption, "disable_unencrypted" takes the endpoints of policy None
// away: a client may still open a None channel to discover the endpoints,
// but no session runs on it.
TEST_F(OpcuaGateway, WithoutUnencryptedEndpointsNoSessionRunsUnsecured)
{
    startStations();
    const std::string cert = dir_.file("server.der"), key = dir_.file("server.pem");
    writeServerIdentity(cert, key);
    for (const uint8_t disable : {0, 1}) {
        FIP_OPCUA_CONF settings = {};
        settings.certificate_path = cert.c_str();
        settings.encryption = 1;
        settings.private_key_path = key.c_str();
        settings.disable_unencrypted = disable;
        ASSERT_EQ(buskern_opcua_run_startup(a.h, 0, &settings), 0u) << +disable;
        const UA_ServerConfig* config = UA_Server_getConfig(server(a));
        size_t unsecured = 0;
        for (size_t i = 0; i < config->endpointsSize; ++i)
            unsecured += config->endpoints[i].securityMode == UA_MESSAGESECURITYMODE_NONE;
        // Three policies in two modes, and policy None unless it is disabled.
        EXPECT_EQ(config->endpointsSize, disable ? 6u : 7u);
        EXPECT_EQ(unsecured, disable ? 0u : 1u);
        {
            opcuatest::RawClient c(server(a), opcuatest::serverPort(server(a)));
            ASSERT_TRUE(c.open()) << +disable;
            UA_StatusCode activation = UA_STATUSCODE_GOOD;
            c.createSession(&activation);
            EXPECT_EQ(activation, disable ? UA_STATUSCODE_BADSECURITYPOLICYREJECTED : UA_STATUSCODE_GOOD) << +disable;
            UA_DataValue name = c.readAttribute(UA_NODEID_NUMERIC(1, 10000), UA_ATTRIBUTEID_DISPLAYNAME);
            EXPECT_EQ(name.hasValue, !disable);
            UA_DataValue_clear(&name);
        }
        EXPECT_EQ(buskern_opcua_run_shutdown(a.h), 0u);
    }
}


// The start-up names configured users that can never log in: user names are
// taken only with encryption and an encrypting policy. The gateway starts
// all the same, and what it offers is unchanged.
TEST_F(OpcuaGateway, ConfiguredUsersThatCannotLogInAreNamedAtStartUp)
{
    startStations();
    const std::string cert = dir_.file("server.der"), key = dir_.file("server.pem");
    writeServerIdentity(cert, key);
    const FIP_OPCUA_USER operatorLogin = {"operator", "s3cret"};
    const char* const kNone = "user(s) configured, but none can log in";
    const struct {
        const char* what;
        uint8_t encryption, disableAllEncrypting, disableAnonymous;
        uint16_t users;
        const char* line; // expected in the output, or null: no warning of either kind
    } rows[] = {
        {"users without encryption", 0, 0, 0, 1, "1 user(s) configured, but none can log in"},
        {"and no anonymous logins", 0, 0, 1, 1, "No session can be activated."},
        {"encryption with every encrypting policy disabled", 1, 1, 0, 1, kNone},
        {"encryption with its policies", 1, 0, 0, 1, nullptr},
        {"no user", 0, 0, 0, 0, "No user configured: the server is read-only"},
        {"no user and no anonymous logins", 0, 0, 1, 0, "No user configured and anonymous logins refused"},
    };
    for (const auto& row : rows) {
        FIP_OPCUA_CONF settings = {};
        settings.certificate_path = cert.c_str();
        settings.encryption = row.encryption;
        settings.private_key_path = key.c_str();
        settings.disable_basic128rsa15 = settings.disable_basic256 = settings.disable_basic256sha256 =
            row.disableAllEncrypting;
        settings.disable_anonymous = row.disableAnonymous;
        settings.nb_users = row.users;
        settings.users = &operatorLogin;
        testing::internal::CaptureStdout();
        const QDX_ERROR_CODE rc = buskern_opcua_run_startup(a.h, 0, &settings);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(rc, 0u) << row.what;
        if (row.line) {
            EXPECT_NE(out.find(row.line), std::string::npos) << row.what << "\n" << out;
        } else {
            EXPECT_EQ(out.find(kNone), std::string::npos) << row.what << "\n" << out;
            EXPECT_EQ(out.find("No user configured"), std::string::npos) << row.what << "\n" << out;
        }
        EXPECT_EQ(buskern_opcua_run_shutdown(a.h), 0u);
    }
}

} // namespace
