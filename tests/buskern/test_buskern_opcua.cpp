// The OPC UA gateway on two stations of one simulated bus: its life cycle,
// its address space as a client sees it, and values that travel from one
// station's gateway over the bus to the other's.
#include <gtest/gtest.h>

#include <string>

#include "../platform/opcua/raw_client.h"
#include "BusKern.h"
#include "BusKernMemMng.h"
#include "BusKernOpcua.h"
#include "FipContext.h"
#include "SimBoardsTest.h"
#include "TwoStations.h"

namespace {

using twostations::eventually;
using twostations::Station;

class OpcuaGateway : public SimBoardsTest {
protected:
    void SetUp() override
    {
        SimBoardsTest::SetUp();
        boards(twostations::inProcessBoards("gateway"));
        ASSERT_EQ(a.open(PCI_PCIE_TYPE, 0), 0u);
        ASSERT_EQ(b.open(PCI_PCIE_TYPE, 1), 0u);
    }

    void startStations()
    {
        ASSERT_EQ(a.init(dir_.write("a.xml", twostations::stationA())), 0u);
        ASSERT_EQ(b.init(dir_.write("b.xml", twostations::stationB())), 0u);
        ASSERT_EQ(buskern_start_network(a.h), 0u);
        ASSERT_EQ(buskern_start_network(b.h), 0u);
        ASSERT_EQ(buskern_start_ba(a.h, 1), 0u);
    }

    static UA_Server* server(const Station& s) { return (UA_Server*)getFipContext(s.h)->opcua_server; }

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
        UA_WriteValue wv;
        UA_WriteValue_init(&wv);
        wv.nodeId = UA_NODEID_NUMERIC(1, 20000 + 0x0101);
        wv.attributeId = UA_ATTRIBUTEID_VALUE;
        UA_Variant_setScalar(&wv.value.value, &bytes, &UA_TYPES[UA_TYPES_BYTESTRING]);
        wv.value.hasValue = true;
        UA_WriteRequest req;
        UA_WriteRequest_init(&req);
        req.nodesToWrite = &wv;
        req.nodesToWriteSize = 1;
        UA_WriteResponse resp;
        ASSERT_TRUE(c.call(&req, &UA_TYPES[UA_TYPES_WRITEREQUEST], &resp, &UA_TYPES[UA_TYPES_WRITERESPONSE]));
        ASSERT_EQ(resp.resultsSize, 1u);
        EXPECT_EQ(resp.results[0], UA_STATUSCODE_BADUSERACCESSDENIED);
        UA_WriteResponse_clear(&resp);
    }
    EXPECT_EQ(buskern_opcua_run_shutdown(b.h), 0u);
    EXPECT_EQ(buskern_opcua_run_shutdown(a.h), 0u);
}

} // namespace
