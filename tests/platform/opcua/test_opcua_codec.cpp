// OPC UA Binary: round trips of the built-in types and structures, the
// exact bytes of the compact forms, and bounded decoding of bad input.
#include <open62541/types.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes one value into a vector of its own: the library's buffer is copied out and then
// released, so callers only ever handle plain bytes. A failed encode is reported through
// EXPECT_EQ, so the test goes on rather than stopping there.
Bytes encode(const void* value, const UA_DataType* type)
{
    UA_ByteString bs;
    EXPECT_EQ(UA_encodeBinary(value, type, &bs), UA_STATUSCODE_GOOD);
    Bytes out(bs.data, bs.data + bs.length);
    UA_ByteString_clear(&bs);
    return out;
}

// Decodes from the first byte of the vector in place, without copying it. When consumed is given,
// it receives the position the decoder stopped at, which lets a caller check that no bytes were
// left unread.
UA_StatusCode decode(const Bytes& bytes, void* value, const UA_DataType* type, size_t* consumed = nullptr)
{
    UA_ByteString bs{bytes.size(), const_cast<uint8_t*>(bytes.data())};
    size_t pos = 0;
    UA_StatusCode rv = UA_decodeBinary(&bs, &pos, value, type, nullptr);
    if (consumed)
        *consumed = pos;
    return rv;
}

// Encodes, decodes, encodes again: both encodings match and every byte is read.
void expectRoundTrip(const void* value, const UA_DataType* type)
{
    const Bytes first = encode(value, type);
    // UA_new gives a heap value of the type for the decoder to fill. UA_delete at the end frees it
    // together with any members the decoder allocated.
    void* decoded = UA_new(type);
    size_t consumed = 0;
    ASSERT_EQ(decode(first, decoded, type, &consumed), UA_STATUSCODE_GOOD) << type->typeName;
    // A decode that stops early can still succeed, so the position must equal the whole encoding
    // for the round trip to count.
    EXPECT_EQ(consumed, first.size()) << type->typeName;
    EXPECT_EQ(encode(decoded, type), first) << type->typeName;
    EXPECT_TRUE(UA_equal(value, decoded, type)) << type->typeName;
    // A deep copy of the decoded value must encode to the same bytes, so UA_copy is covered for
    // every type that goes through here.
    void* copy = UA_new(type);
    ASSERT_EQ(UA_copy(decoded, copy, type), UA_STATUSCODE_GOOD);
    EXPECT_EQ(encode(copy, type), first) << type->typeName;
    UA_delete(copy, type);
    UA_delete(decoded, type);
}

TEST(OpcuaCodec, NumbersRoundTripAtTheirLimits)
{
    const UA_Boolean b = true;
    const UA_SByte sb = -128;
    const UA_Byte by = 255;
    const UA_Int16 i16 = -32768;
    const UA_UInt16 u16 = 65535;
    const UA_Int32 i32 = INT32_MIN;
    const UA_UInt32 u32 = UINT32_MAX;
    const UA_Int64 i64 = INT64_MIN;
    const UA_UInt64 u64 = UINT64_MAX;
    const UA_Float f = -1.5f;
    const UA_Double d = 3.141592653589793;
    // The current time only has to fill the 8 bytes of a DateTime; its value does not matter.
    const UA_DateTime dt = UA_DateTime_now();
    const UA_StatusCode sc = UA_STATUSCODE_BADNODEIDUNKNOWN;
    // Each row holds a value, its index in UA_TYPES and its fixed encoded size. The size does not
    // depend on the value: an SByte of -128 still takes 1 byte, and a UInt64 at its maximum still
    // takes 8.
    const struct {
        const void* value;
        int type;
        size_t size;
    } cases[] = {
        {&b, UA_TYPES_BOOLEAN, 1},     {&sb, UA_TYPES_SBYTE, 1},  {&by, UA_TYPES_BYTE, 1},
        {&i16, UA_TYPES_INT16, 2},     {&u16, UA_TYPES_UINT16, 2}, {&i32, UA_TYPES_INT32, 4},
        {&u32, UA_TYPES_UINT32, 4},    {&i64, UA_TYPES_INT64, 8},  {&u64, UA_TYPES_UINT64, 8},
        {&f, UA_TYPES_FLOAT, 4},       {&d, UA_TYPES_DOUBLE, 8},   {&dt, UA_TYPES_DATETIME, 8},
        {&sc, UA_TYPES_STATUSCODE, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(c.value, &UA_TYPES[c.type]).size(), c.size) << UA_TYPES[c.type].typeName;
        expectRoundTrip(c.value, &UA_TYPES[c.type]);
    }
    // The all-ones UInt32 gives four 0xFF bytes, the same bytes the null String encodes to in the
    // next test.
    EXPECT_EQ(encode(&u32, &UA_TYPES[UA_TYPES_UINT32]), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    const UA_Int32 little = 0x01020304;
    // Little-endian order: 0x01020304 puts its lowest byte, 0x04, first on the wire.
    EXPECT_EQ(encode(&little, &UA_TYPES[UA_TYPES_INT32]), (Bytes{4, 3, 2, 1}));
}

TEST(OpcuaCodec, StringsKeepNullApartFromEmpty)
{
    // A null String encodes its length as -1, which is four 0xFF bytes, followed by no data. An
    // empty one encodes length 0.
    UA_String null = UA_STRING_NULL;
    EXPECT_EQ(encode(&null, &UA_TYPES[UA_TYPES_STRING]), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    // The allocating form gives an empty string whose data pointer is not null, which is what sets
    // it apart from the null one. It is freed at the end of the test.
    UA_String empty = UA_STRING_ALLOC("");
    EXPECT_EQ(encode(&empty, &UA_TYPES[UA_TYPES_STRING]), (Bytes{0, 0, 0, 0}));
    UA_String abc = UA_STRING("abc");
    EXPECT_EQ(encode(&abc, &UA_TYPES[UA_TYPES_STRING]), (Bytes{3, 0, 0, 0, 'a', 'b', 'c'}));
    for (const UA_String* s : {&null, &empty, &abc})
        expectRoundTrip(s, &UA_TYPES[UA_TYPES_STRING]);
    UA_String decoded;
    // Decoding a length of 0 must give back a non-null data pointer; otherwise an empty string
    // would turn into a null one after a round trip.
    ASSERT_EQ(decode(Bytes{0, 0, 0, 0}, &decoded, &UA_TYPES[UA_TYPES_STRING]), UA_STATUSCODE_GOOD);
    EXPECT_NE(decoded.data, nullptr);
    EXPECT_EQ(decoded.length, 0u);
    UA_String_clear(&decoded);
    UA_String_clear(&empty);
}

TEST(OpcuaCodec, NodeIdsTakeTheirCompactForms)
{
    // In each row, the first byte picks the NodeId form. 0x00 is two bytes for namespace 0 with an
    // id up to 255. 0x01 is four bytes for a namespace up to 255 with an id up to 65535: 20001 =
    // 0x4E21 goes out as 21 4E. 0x02 is the full numeric form, used when 100000 is above 65535 or
    // namespace 300 (0x012C, sent as 2C 01) is above 255. 0x03 is a string with a two-byte
    // namespace and a length prefix.
    const struct {
        UA_NodeId id;
        Bytes bytes;
    } cases[] = {
        {UA_NODEID_NUMERIC(0, 85), {0x00, 85}},
        {UA_NODEID_NUMERIC(1, 20001), {0x01, 1, 0x21, 0x4E}},
        {UA_NODEID_NUMERIC(0, 100000), {0x02, 0, 0, 0xA0, 0x86, 0x01, 0x00}},
        {UA_NODEID_NUMERIC(300, 5), {0x02, 0x2C, 0x01, 5, 0, 0, 0}},
        {UA_NODEID_STRING(1, "Start BA"),
         {0x03, 1, 0, 8, 0, 0, 0, 'S', 't', 'a', 'r', 't', ' ', 'B', 'A'}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(&c.id, &UA_TYPES[UA_TYPES_NODEID]), c.bytes);
        expectRoundTrip(&c.id, &UA_TYPES[UA_TYPES_NODEID]);
    }
    // GUID and ByteString identifiers are checked only for surviving the round trip; their bytes
    // are not compared.
    UA_Guid g = {0x72962B91, 0xFA75, 0x4AE6, {0x8D, 0x28, 0xB4, 0x04, 0xDC, 0x7D, 0xAF, 0x63}};
    UA_NodeId guid = UA_NODEID_GUID(2, g);
    expectRoundTrip(&guid, &UA_TYPES[UA_TYPES_NODEID]);
    UA_NodeId bytesId = UA_NODEID_BYTESTRING(1, "cp1");
    expectRoundTrip(&bytesId, &UA_TYPES[UA_TYPES_NODEID]);

    UA_ExpandedNodeId e = UA_EXPANDEDNODEID_NUMERIC(0, 2253);
    e.namespaceUri = UA_STRING("urn:x");
    e.serverIndex = 3;
    const Bytes eb = encode(&e, &UA_TYPES[UA_TYPES_EXPANDEDNODEID]);
    // ns 0 with id 2253 fits the four-byte form 0x01, but 2253 is above 255, so the two-byte form
    // is ruled out. On top of that come 0x80 for the namespace URI and 0x40 for the server index.
    EXPECT_EQ(eb[0], 0x01 | 0x80 | 0x40);
    expectRoundTrip(&e, &UA_TYPES[UA_TYPES_EXPANDEDNODEID]);
}

TEST(OpcuaCodec, TextsNamesAndGuidsRoundTrip)
{
    UA_LocalizedText lt = UA_LOCALIZEDTEXT("en_US", "FIP Device");
    expectRoundTrip(&lt, &UA_TYPES[UA_TYPES_LOCALIZEDTEXT]);
    UA_LocalizedText textOnly = UA_LOCALIZEDTEXT(nullptr, "x");
    // Mask 0x02 means text only, with no locale, so the locale's length never appears. A length of
    // 1 and the single character follow.
    EXPECT_EQ(encode(&textOnly, &UA_TYPES[UA_TYPES_LOCALIZEDTEXT]), (Bytes{0x02, 1, 0, 0, 0, 'x'}));
    UA_QualifiedName qn = UA_QUALIFIEDNAME(1, "Ouput");
    expectRoundTrip(&qn, &UA_TYPES[UA_TYPES_QUALIFIEDNAME]);
    UA_Guid g = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // A GUID is always 16 bytes: 4 + 2 + 2 for its three fields, then 8 raw bytes.
    EXPECT_EQ(encode(&g, &UA_TYPES[UA_TYPES_GUID]).size(), 16u);
    expectRoundTrip(&g, &UA_TYPES[UA_TYPES_GUID]);
    UA_ByteString bs = UA_BYTESTRING("\x01\x02");
    expectRoundTrip(&bs, &UA_TYPES[UA_TYPES_BYTESTRING]);
}

TEST(OpcuaCodec, VariantsCarryScalarsArraysDimensionsAndStructures)
{
    UA_Variant v;
    const UA_Double d = 2.5;
    UA_Variant_setScalar(&v, const_cast<UA_Double*>(&d), &UA_TYPES[UA_TYPES_DOUBLE]);
    // The first byte of a scalar Variant is the built-in type id alone: 11 for Double, which is
    // UA_TYPES index 10 plus one.
    EXPECT_EQ(encode(&v, &UA_TYPES[UA_TYPES_VARIANT])[0], 11);
    expectRoundTrip(&v, &UA_TYPES[UA_TYPES_VARIANT]);

    UA_Int32 values[6] = {1, 2, 3, 4, 5, 6};
    UA_UInt32 dims[2] = {2, 3};
    UA_Variant_setArray(&v, values, 6, &UA_TYPES[UA_TYPES_INT32]);
    // The dimensions point into local arrays. v does not own them and is never cleared.
    v.arrayDimensions = dims;
    v.arrayDimensionsSize = 2;
    // Int32 has type id 6. 0x80 marks an array and 0x40 marks that array dimensions follow.
    EXPECT_EQ(encode(&v, &UA_TYPES[UA_TYPES_VARIANT])[0], 6 | 0x80 | 0x40);
    expectRoundTrip(&v, &UA_TYPES[UA_TYPES_VARIANT]);

    UA_Variant empty;
    UA_Variant_init(&empty);
    // An empty Variant is a single zero byte, with no type and no body.
    EXPECT_EQ(encode(&empty, &UA_TYPES[UA_TYPES_VARIANT]), (Bytes{0}));
    expectRoundTrip(&empty, &UA_TYPES[UA_TYPES_VARIANT]);

    // A structure travels as an extension object and comes back decoded.
    UA_BuildInfo bi;
    UA_BuildInfo_init(&bi);
    bi.manufacturerName = UA_STRING("Quendrix");
    UA_Variant_setScalar(&v, &bi, &UA_TYPES[UA_TYPES_BUILDINFO]);
    const Bytes eb = encode(&v, &UA_TYPES[UA_TYPES_VARIANT]);
    // A structure goes out as built-in type 22, an ExtensionObject. Since BuildInfo is in
    // UA_TYPES, it comes back decoded rather than as raw bytes.
    EXPECT_EQ(eb[0], 22);
    UA_Variant back;
    ASSERT_EQ(decode(eb, &back, &UA_TYPES[UA_TYPES_VARIANT]), UA_STATUSCODE_GOOD);
    ASSERT_EQ(back.type, &UA_TYPES[UA_TYPES_EXTENSIONOBJECT]);
    const UA_ExtensionObject* eo = (const UA_ExtensionObject*)back.data;
    ASSERT_EQ(eo->encoding, UA_EXTENSIONOBJECT_DECODED);
    ASSERT_EQ(eo->content.decoded.type, &UA_TYPES[UA_TYPES_BUILDINFO]);
    const UA_BuildInfo* decoded = (const UA_BuildInfo*)eo->content.decoded.data;
    EXPECT_TRUE(UA_String_equal(&decoded->manufacturerName, &bi.manufacturerName));
    // Clearing back also frees the BuildInfo that the decoder allocated inside the extension
    // object.
    UA_Variant_clear(&back);

    // An enumeration travels as Int32.
    const UA_ServerState state = UA_SERVERSTATE_RUNNING;
    UA_Variant_setScalar(&v, const_cast<UA_ServerState*>(&state), &UA_TYPES[UA_TYPES_SERVERSTATE]);
    // The enumeration is sent as Int32 (type id 6). RUNNING has the value 0, so its four bytes are
    // all zero.
    EXPECT_EQ(encode(&v, &UA_TYPES[UA_TYPES_VARIANT]), (Bytes{6, 0, 0, 0, 0}));
}

TEST(OpcuaCodec, DataValuesAndDiagnosticsKeepTheirOptionalFields)
{
    UA_DataValue dv;
    UA_DataValue_init(&dv);
    // With no field set, the DataValue encodes to just its mask byte, which is zero.
    EXPECT_EQ(encode(&dv, &UA_TYPES[UA_TYPES_DATAVALUE]), (Bytes{0}));
    const UA_UInt32 x = 7;
    UA_Variant_setScalar(&dv.value, const_cast<UA_UInt32*>(&x), &UA_TYPES[UA_TYPES_UINT32]);
    dv.hasValue = dv.hasStatus = dv.hasSourceTimestamp = dv.hasServerTimestamp = true;
    dv.hasSourcePicoseconds = dv.hasServerPicoseconds = true;
    dv.status = UA_STATUSCODE_BADINDEXRANGEINVALID;
    dv.sourceTimestamp = 1;
    dv.serverTimestamp = 2;
    dv.sourcePicoseconds = 3;
    dv.serverPicoseconds = 4;
    // Six presence flags are set, so bits 0 to 5 of the mask are on: 0x3F.
    EXPECT_EQ(encode(&dv, &UA_TYPES[UA_TYPES_DATAVALUE])[0], 0x3F);
    expectRoundTrip(&dv, &UA_TYPES[UA_TYPES_DATAVALUE]);

    UA_DiagnosticInfo inner;
    UA_DiagnosticInfo_init(&inner);
    inner.hasInnerStatusCode = true;
    inner.innerStatusCode = UA_STATUSCODE_BADTIMEOUT;
    UA_DiagnosticInfo di;
    UA_DiagnosticInfo_init(&di);
    di.hasSymbolicId = di.hasLocale = di.hasAdditionalInfo = di.hasInnerDiagnosticInfo = true;
    di.symbolicId = 1;
    di.locale = 2;
    di.additionalInfo = UA_STRING("why");
    // The inner diagnostic lives on the stack; the round trip follows the pointer and encodes it
    // nested inside the outer one.
    di.innerDiagnosticInfo = &inner;
    expectRoundTrip(&di, &UA_TYPES[UA_TYPES_DIAGNOSTICINFO]);
}

TEST(OpcuaCodec, ServiceStructuresRoundTrip)
{
    UA_ReadRequest req;
    UA_ReadRequest_init(&req);
    req.requestHeader.authenticationToken = UA_NODEID_NUMERIC(0, 42);
    req.requestHeader.requestHandle = 9;
    req.timestampsToReturn = UA_TIMESTAMPSTORETURN_BOTH;
    UA_ReadValueId ids[2];
    UA_ReadValueId_init(&ids[0]);
    UA_ReadValueId_init(&ids[1]);
    ids[0].nodeId = UA_NODEID_NUMERIC(0, 2259);
    ids[0].attributeId = 13;
    ids[1].nodeId = UA_NODEID_STRING(1, "8322hFrom0100h");
    ids[1].attributeId = 13;
    ids[1].indexRange = UA_STRING("0:3");
    // Two ids, the second with an index range, check that an array of structures with optional
    // strings survives.
    req.nodesToRead = ids;
    req.nodesToReadSize = 2;
    expectRoundTrip(&req, &UA_TYPES[UA_TYPES_READREQUEST]);

    UA_UserNameIdentityToken token;
    UA_UserNameIdentityToken_init(&token);
    token.userName = UA_STRING("op");
    UA_ActivateSessionRequest as;
    UA_ActivateSessionRequest_init(&as);
    // The NODELETE encoding marks the token on the stack as not owned by the request, so nothing
    // tries to free it through the request.
    as.userIdentityToken.encoding = UA_EXTENSIONOBJECT_DECODED_NODELETE;
    as.userIdentityToken.content.decoded.type = &UA_TYPES[UA_TYPES_USERNAMEIDENTITYTOKEN];
    as.userIdentityToken.content.decoded.data = &token;
    expectRoundTrip(&as, &UA_TYPES[UA_TYPES_ACTIVATESESSIONREQUEST]);

    // Every described structure survives a round trip of its empty value.
    for (const UA_DataType& t : UA_TYPES) {
        void* p = UA_new(&t);
        expectRoundTrip(p, &t);
        UA_delete(p, &t);
    }
}

TEST(OpcuaCodec, UnknownExtensionObjectBodiesAreKeptAsBytes)
{
    // The type id here is one that UA_TYPES does not describe. The decoder keeps the body as a
    // byte string of the announced length, 3, and encoding it again must give back the exact
    // input.
    const Bytes bytes = {0x01, 0x02, 0x34, 0x12, 0x01, 3, 0, 0, 0, 0xAA, 0xBB, 0xCC};
    UA_ExtensionObject eo;
    ASSERT_EQ(decode(bytes, &eo, &UA_TYPES[UA_TYPES_EXTENSIONOBJECT]), UA_STATUSCODE_GOOD);
    EXPECT_EQ(eo.encoding, UA_EXTENSIONOBJECT_ENCODED_BYTESTRING);
    EXPECT_EQ(eo.content.encoded.body.length, 3u);
    EXPECT_EQ(encode(&eo, &UA_TYPES[UA_TYPES_EXTENSIONOBJECT]), bytes);
    UA_ExtensionObject_clear(&eo);
}

TEST(OpcuaCodec, MalformedInputIsRefusedWithoutOverreading)
{
    const struct {
        const char* what;
        int type;
        Bytes bytes;
        UA_StatusCode expected;
    } cases[] = {
        {"truncated UInt32", UA_TYPES_UINT32, {1, 2, 3}, UA_STATUSCODE_BADDECODINGERROR},
        {"string longer than the message", UA_TYPES_STRING, {10, 0, 0, 0, 'a'}, UA_STATUSCODE_BADDECODINGERROR},
        {"string length below -1", UA_TYPES_STRING, {0xFE, 0xFF, 0xFF, 0xFF}, UA_STATUSCODE_BADDECODINGERROR},
        {"unknown node id form", UA_TYPES_NODEID, {0x07, 0}, UA_STATUSCODE_BADDECODINGERROR},
        {"expanded flags on a node id", UA_TYPES_NODEID, {0x80, 1}, UA_STATUSCODE_BADDECODINGERROR},
        {"variant of type 31", UA_TYPES_VARIANT, {31}, UA_STATUSCODE_BADDECODINGERROR},
        {"scalar variant in a variant", UA_TYPES_VARIANT, {24, 0}, UA_STATUSCODE_BADDECODINGERROR},
        {"array count beyond the bytes", UA_TYPES_VARIANT, {0x86, 0xFF, 0xFF, 0xFF, 0x7F},
         UA_STATUSCODE_BADENCODINGLIMITSEXCEEDED},
        {"localized text with unknown bits", UA_TYPES_LOCALIZEDTEXT, {0x04}, UA_STATUSCODE_BADDECODINGERROR},
        {"extension body shorter than announced", UA_TYPES_EXTENSIONOBJECT,
         {0x01, 0x00, 0x54, 0x01, 0x01, 20, 0, 0, 0, 1, 0, 0, 0}, UA_STATUSCODE_BADDECODINGERROR},
        {"extension encoding 3", UA_TYPES_EXTENSIONOBJECT, {0x00, 0x00, 0x03}, UA_STATUSCODE_BADDECODINGERROR},
    };
    for (const auto& c : cases) {
        void* p = UA_new(&UA_TYPES[c.type]);
        // Only the status is checked. UA_delete then frees whatever the decoder allocated before
        // it refused the input.
        EXPECT_EQ(decode(c.bytes, p, &UA_TYPES[c.type]), c.expected) << c.what;
        UA_delete(p, &UA_TYPES[c.type]);
    }
}

TEST(OpcuaCodec, NestingDepthIsBounded)
{
    // Arrays of one variant holding an array of one variant ... 200 deep.
    Bytes bytes;
    for (int i = 0; i < 200; ++i) {
        // Each step is 5 bytes: a flag byte for an array of Variant (0x80 | 24), then an element
        // count of 1 as a little-endian UInt32.
        bytes.insert(bytes.end(), {0x80 | 24, 1, 0, 0, 0});
    }
    // A final zero byte is the empty Variant that ends the chain.
    bytes.push_back(0);
    UA_Variant v;
    // Two hundred levels go past the decoder's depth bound, so the decode stops with a limits
    // status and not a decoding error.
    EXPECT_EQ(decode(bytes, &v, &UA_TYPES[UA_TYPES_VARIANT]), UA_STATUSCODE_BADENCODINGLIMITSEXCEEDED);

    // Ten levels are fine.
    Bytes shallow;
    for (int i = 0; i < 10; ++i)
        shallow.insert(shallow.end(), {0x80 | 24, 1, 0, 0, 0});
    shallow.push_back(0);
    // Ten levels stay under the same bound and decode fully. v is cleared afterwards to free all
    // of them.
    ASSERT_EQ(decode(shallow, &v, &UA_TYPES[UA_TYPES_VARIANT]), UA_STATUSCODE_GOOD);
    UA_Variant_clear(&v);
}

TEST(OpcuaCodec, NumericRangesParseOrFail)
{
    const struct {
        const char* text;
        bool ok;
        size_t dims;
    } cases[] = {{"2", true, 1}, {"1:3", true, 1}, {"0:1,2:4", true, 2}, {"3:1", false, 0}, {"1:1", false, 0},
                 {"", false, 0}, {"a", false, 0}, {"1,", false, 0},    {"99999999999", false, 0}};
    for (const auto& c : cases) {
        UA_NumericRange r;
        const UA_StatusCode rv = UA_NumericRange_parse(&r, UA_STRING(c.text));
        EXPECT_EQ(rv == UA_STATUSCODE_GOOD, c.ok) << c.text;
        EXPECT_EQ(r.dimensionsSize, c.dims) << c.text;
        // The dimensions array is freed after every case, whatever the parse returned.
        free(r.dimensions);
    }
}

TEST(OpcuaCodec, StatusCodesHaveNames)
{
    EXPECT_STREQ(UA_StatusCode_name(UA_STATUSCODE_BADINDEXRANGEINVALID), "BadIndexRangeInvalid");
    EXPECT_EQ(UA_STATUSCODE_BADINDEXRANGEINVALID, 0x80360000u);
    // A code that the table does not list gets the generic name instead of an empty one.
    EXPECT_STREQ(UA_StatusCode_name(0x12345678), "Unknown StatusCode");
}

TEST(OpcuaCodec, BuiltinTypeIndicesFollowTheTypeIds)
{
    // Applications pick a type by its index: index n is built-in type n + 1.
    const int expected[][2] = {{UA_TYPES_BOOLEAN, 0}, {UA_TYPES_SBYTE, 1}, {UA_TYPES_BYTE, 2}, {UA_TYPES_INT16, 3},
                               {UA_TYPES_UINT16, 4},  {UA_TYPES_INT32, 5}, {UA_TYPES_UINT32, 6},
                               {UA_TYPES_INT64, 7},   {UA_TYPES_UINT64, 8}, {UA_TYPES_FLOAT, 9},
                               {UA_TYPES_DOUBLE, 10}, {UA_TYPES_STRING, 11}, {UA_TYPES_BYTESTRING, 14}};
    for (const auto& e : expected) {
        EXPECT_EQ(e[0], e[1]);
        // Index n names built-in type id n + 1. For example, ByteString at index 14 has type id
        // 15.
        EXPECT_EQ(UA_TYPES[e[0]].typeId.identifier.numeric, UA_UInt32(e[1] + 1));
    }
}

} // namespace
