// The message fuzzer's stream mode meets a fresh server with every input, so
// that a finding reproduces from its own input: what one input changes (here
// a Write) is gone for the next.
#include <gtest/gtest.h>

#include <algorithm>

#include "client_stream.h"
#include "fuzz_inputs.h"

namespace {

using opcuafuzz::ClientStream;
using opcuatest::Bytes;

// The test variable of the harness's server, ns=1;i=20001 (Int32, 1 at start).
const UA_NodeId kVariable = UA_NODEID_NUMERIC(1, 20001);

Bytes readRequest(ClientStream& client)
{
    UA_ReadValueId id;
    UA_ReadValueId_init(&id);
    id.nodeId = kVariable;
    id.attributeId = UA_ATTRIBUTEID_VALUE;
    UA_ReadRequest read;
    UA_ReadRequest_init(&read);
    read.nodesToRead = &id;
    read.nodesToReadSize = 1;
    return client.request(&read, &UA_TYPES[UA_TYPES_READREQUEST]);
}

Bytes writeRequest(ClientStream& client, UA_Int32 value)
{
    UA_WriteValue wv;
    UA_WriteValue_init(&wv);
    wv.nodeId = kVariable;
    wv.attributeId = UA_ATTRIBUTEID_VALUE;
    UA_Variant_setScalar(&wv.value.value, &value, &UA_TYPES[UA_TYPES_INT32]);
    wv.value.hasValue = true;
    UA_WriteRequest write;
    UA_WriteRequest_init(&write);
    write.nodesToWrite = &wv;
    write.nodesToWriteSize = 1;
    return client.request(&write, &UA_TYPES[UA_TYPES_WRITEREQUEST]);
}

Bytes serve(const Bytes& input)
{
    return opcuafuzz::serveClientStream(input.data() + 1, input.size() - 1);
}

// An Int32 value as a read response carries it: variant type 6, then the
// value in little-endian order.
bool carriesInt32(const Bytes& answer, uint8_t value)
{
    const Bytes encoded = {0x06, value, 0x00, 0x00, 0x00};
    return std::search(answer.begin(), answer.end(), encoded.begin(), encoded.end()) != answer.end();
}

} // namespace

TEST(OpcuaFuzzInputs, EachStreamMeetsAFreshServer)
{
    ClientStream writer;
    const Bytes write_then_read = opcuafuzz::streamInput(
        {writer.hello(), writer.openChannel(), writeRequest(writer, 7), readRequest(writer)});
    ClientStream reader;
    const Bytes read_only = opcuafuzz::streamInput({reader.hello(), reader.openChannel(), readRequest(reader)});

    const Bytes alone = serve(read_only);
    EXPECT_TRUE(carriesInt32(alone, 1));
    // Within its own input the write takes effect...
    EXPECT_TRUE(carriesInt32(serve(write_then_read), 7));
    // ...and the next input meets the variable as it was.
    const Bytes after = serve(read_only);
    EXPECT_TRUE(carriesInt32(after, 1));
    EXPECT_FALSE(carriesInt32(after, 7));
}
