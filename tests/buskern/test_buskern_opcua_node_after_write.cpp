// What the gateway's node of a produced variable, and of a writable tag on
// it, show after each way of writing the variable, in each outcome of the
// write: answered, never sent (refused before anything reaches the board),
// and unknown (the board stopped with SIGSTOP: the request goes out and
// nothing comes back). A node is Good with the new value only when the bus
// carries it for sure; a write of unknown outcome, and a write by access key
// (which keeps no copy of the value), leave the old value not Good; a write
// never sent leaves the node as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "../platform/opcua/raw_client.h"
#include "BusKern.h"
#include "BusKernMemMng.h"
#include "BusKernOpcua.h"
#include "FipContext.h"
#include "OpcuaStationWrite.h"
#include "SimBoardsTest.h"
#include "TwoStations.h"

namespace {

using testsupport::eventually;
using testsupport::SimboardProcess;
using twostations::Station;

// Station A's produced 0x0101 (8 bytes), its writable tag T.Word (tag 1:
// bits 0 to 15, most significant byte first), and its received message
// from 0x0102, whose status says whether the gateway finds the board
// answering.
constexpr uint16_t kLevelId = 0x0101;
constexpr uint16_t kWordTagId = 1;
const UA_NodeId kLevel = UA_NODEID_NUMERIC(1, 20000 + kLevelId);
const UA_NodeId kWord = UA_NODEID_NUMERIC(1, 30000 + kWordTagId);
const UA_NodeId kFromB = UA_NODEID_STRING(1, const_cast<char*>("0101hFrom0102h"));

// The variable's value before each write, and the value each way writes:
// the tag ways write T.Word = 0xBEEF, which makes the same bytes.
const std::string kBase("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
const std::string kNew("\xBE\xEF\x33\x44\x55\x66\x77\x88", 8);
constexpr uint16_t kNewWord = 0xBEEF;

// What the nodes show: the variable's, then the tag's.
constexpr const char* kBaseGood = "Good 1122334455667788 | Good 0x1122";
constexpr const char* kNewGood = "Good beef334455667788 | Good 0xbeef";
constexpr const char* kBaseInDoubt = "UncertainLastUsableValue 1122334455667788 | BadNoCommunication <none>";

// What the program is told: the write answered; refused for its null value
// ("Null pointer assignment."); and, from a frozen TCP board, that the write
// may still be carried out: the TCP link's code for a record whose
// acknowledgement did not come, or the request's no-reply code ("No reply
// received to 'exec by id' request.").
constexpr const char* kAnswered = "0x00000000";
constexpr const char* kNullRefused = "0x30008007";
bool unknownToTheProgram(const std::string& told)
{
    return told == "0x30104000" || told == "0x30100009";
}

std::string hex(const uint8_t* bytes, size_t n)
{
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

std::string code(QDX_ERROR_CODE rc)
{
    char text[16];
    snprintf(text, sizeof text, "0x%08x", unsigned(rc));
    return text;
}

std::string statusOf(const UA_DataValue& dv)
{
    return UA_StatusCode_name(dv.hasStatus ? dv.status : UA_STATUSCODE_GOOD);
}

// A node as a client reads it: its status, then its value or "<none>".
std::string view(opcuatest::RawClient& c, const UA_NodeId& id)
{
    UA_DataValue dv = c.readAttribute(id);
    std::string out = statusOf(dv);
    const UA_Variant& v = dv.value;
    if (!dv.hasValue) {
        out += " <none>";
    } else if (UA_Variant_hasScalarType(&v, &UA_TYPES[UA_TYPES_BYTESTRING])) {
        const UA_ByteString* b = (const UA_ByteString*)v.data;
        out += " " + hex(b->data, b->length);
    } else if (UA_Variant_hasScalarType(&v, &UA_TYPES[UA_TYPES_UINT16])) {
        char text[16];
        snprintf(text, sizeof text, " 0x%04x", unsigned(*(const UA_UInt16*)v.data));
        out += text;
    } else {
        out += " <other type>";
    }
    UA_DataValue_clear(&dv);
    return out;
}

class OpcuaNodeAfterWrite;

// One way of writing the variable. `send` false: the same way, refused
// before anything is sent. Returns what the writer was told: the network
// core's code, or the client's status.
struct Way {
    const char* name;
    std::string (*write)(OpcuaNodeAfterWrite& t, bool send);
    // What the writer is told of a write that was never sent.
    const char* refused;
    // The nodes after an answered write.
    const char* answered;
    // Whether the writer is a client of the gateway, which refuses writes
    // once it finds the board silent.
    bool client;
};

void PrintTo(const Way& way, std::ostream* out)
{
    *out << way.name;
}

class OpcuaNodeAfterWrite : public SimBoardsTest, public ::testing::WithParamInterface<Way> {
protected:
    void SetUp() override
    {
        SimBoardsTest::SetUp();
        ASSERT_TRUE(board_.start(1, 1));
        boards(board_.boardLines(1));
        ASSERT_EQ(a.open(USB_TYPE, 0), 0u);
        ASSERT_EQ(a.init(dir_.write("a.xml", twostations::stationA(1, twostations::Messages::Plain))), 0u);
        ASSERT_EQ(buskern_start_network(a.h), 0u);
        ASSERT_EQ(buskern_opcua_run_startup(a.h, 0, nullptr), 0u);
        // The test's raw client logs in anonymously; real clients log in by name.
        UA_Server_getConfig(twostations::server(a))->accessControl.anonymousReadOnly = false;
        client_ = std::make_unique<opcuatest::RawClient>(twostations::server(a),
                                                         opcuatest::serverPort(twostations::server(a)));
        ASSERT_TRUE(client_->open());
        ASSERT_TRUE(client_->createSession());
    }

public:
    std::string nodes() { return view(*client_, kLevel) + " | " + view(*client_, kWord); }
    opcuatest::RawClient& client() { return *client_; }

    Station a;

protected:
    // The variable written by identifier and answered: Good with kBase.
    void settle()
    {
        uint8_t base[126] = {};
        kBase.copy((char*)base, kBase.size());
        ASSERT_TRUE(eventually([&] { return buskern_write_var_by_id(a.h, kLevelId, base) == 0; }));
        ASSERT_EQ(nodes(), kBaseGood) << "before the write";
    }
    // Lets the board go on, and waits until the gateway finds it answering.
    void thaw()
    {
        board_.thaw();
        ASSERT_TRUE(eventually([&] {
            UA_DataValue dv = client_->readAttribute(kFromB);
            const bool good = statusOf(dv) == "Good";
            UA_DataValue_clear(&dv);
            return good;
        }))
            << "the gateway does not find the board answering again";
    }

    SimboardProcess board_;
    std::unique_ptr<opcuatest::RawClient> client_;
};

// Lets simboard go on however the test ends, before the session closes.
struct Thaw {
    SimboardProcess& board;
    ~Thaw() { board.thaw(); }
};

void newFrame(uint8_t* frame)
{
    kNew.copy((char*)frame, kNew.size());
}

std::string clientVariable(OpcuaNodeAfterWrite& t, bool send)
{
    // One byte longer than the variable: refused, the bus cannot carry it.
    std::string bytes = send ? kNew : kNew + '\x01';
    UA_ByteString b{bytes.size(), (UA_Byte*)&bytes[0]};
    return UA_StatusCode_name(t.client().writeValue(kLevel, &b, &UA_TYPES[UA_TYPES_BYTESTRING]));
}

std::string clientTag(OpcuaNodeAfterWrite& t, bool send)
{
    UA_UInt16 word = kNewWord;
    UA_UInt32 wide = kNewWord;  // not the tag's type: refused
    return UA_StatusCode_name(send ? t.client().writeValue(kWord, &word, &UA_TYPES[UA_TYPES_UINT16])
                                   : t.client().writeValue(kWord, &wide, &UA_TYPES[UA_TYPES_UINT32]));
}

std::string byIdentifier(OpcuaNodeAfterWrite& t, bool send)
{
    uint8_t frame[126] = {};
    newFrame(frame);
    return code(buskern_write_var_by_id(t.a.h, kLevelId, send ? frame : nullptr));
}

std::string byKey(OpcuaNodeAfterWrite& t, bool send)
{
    uint16_t key = 0;
    if (const QDX_ERROR_CODE rc = buskern_get_var_key_by_id(t.a.h, kLevelId, 0, &key))
        return "no key: " + code(rc);
    uint8_t frame[126] = {};
    newFrame(frame);
    return code(buskern_write_var_by_key(t.a.h, key, send ? frame : nullptr));
}

std::string tagByName(OpcuaNodeAfterWrite& t, bool send)
{
    const uint16_t word = kNewWord;
    return code(buskern_write_tag_by_name(t.a.h, "T.Word", send ? &word : nullptr));
}

std::string tagById(OpcuaNodeAfterWrite& t, bool send)
{
    const uint16_t word = kNewWord;
    return code(buskern_write_tag_by_id(t.a.h, kWordTagId, send ? &word : nullptr));
}

// The write is answered, then never sent, then of unknown outcome, each
// from the variable written by identifier and answered (Good with kBase).
TEST_P(OpcuaNodeAfterWrite, TheNodeIsGoodOnlyWithWhatTheBusSurelyCarries)
{
    const Way& way = GetParam();
    const std::string ok = way.client ? "Good" : kAnswered;

    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(way.write(*this, true), ok) << "answered";
    EXPECT_EQ(nodes(), way.answered) << "answered";

    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(way.write(*this, false), way.refused) << "never sent";
    EXPECT_EQ(nodes(), kBaseGood) << "never sent";

    // A client's write made after the gateway found the board silent is
    // refused without reaching the board (BadCommunicationError); the write
    // follows the freeze at once, so that happens only when this thread was
    // held a second or more in between: the node must then be as before, and
    // the write is made again.
    Thaw guard{board_};
    std::string told;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(settle());
        board_.freeze();
        told = way.write(*this, true);
        ASSERT_NO_FATAL_FAILURE(thaw());
        if (!way.client || told != "BadCommunicationError")
            break;
        EXPECT_EQ(nodes(), kBaseGood) << "refused for a silent board";
    }
    if (way.client)
        EXPECT_EQ(told, "BadTimeout") << "unknown outcome";
    else
        EXPECT_TRUE(unknownToTheProgram(told)) << "unknown outcome: " << told;
    EXPECT_EQ(nodes(), kBaseInDoubt) << "unknown outcome";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, OpcuaNodeAfterWrite,
    ::testing::Values(Way{"ClientWritesTheVariable", clientVariable, "BadOutOfRange", kNewGood, true},
                      Way{"ClientWritesTheTag", clientTag, "BadTypeMismatch", kNewGood, true},
                      Way{"ByIdentifier", byIdentifier, kNullRefused, kNewGood, false},
                      // No copy is kept of a write by key: the node cannot show the
                      // new value, and no longer shows the old one as Good.
                      Way{"ByAccessKey", byKey, kNullRefused, kBaseInDoubt, false},
                      Way{"TagByName", tagByName, kNullRefused, kNewGood, false},
                      Way{"TagByIdentifier", tagById, kNullRefused, kNewGood, false}),
    [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

} // namespace
