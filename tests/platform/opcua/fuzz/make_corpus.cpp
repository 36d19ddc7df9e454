// Writes the seed corpus of the message fuzzer: a client's opening and one
// request of each service on the pre-opened session, plus a few values for
// the decoding mode. Run by hand when the seeds need to change.
#include "client_stream.h"

#include <open62541/server.h>

#include <cstdio>
#include <string>

using namespace opcuatest;
using opcuafuzz::ClientStream;

namespace {

std::string outDir;

void write(const std::string& name, const Bytes& bytes)
{
    FILE* f = fopen((outDir + "/" + name).c_str(), "wb");
    // If the file cannot be created, that seed is skipped and the run goes on.
    if (!f)
        return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

void stream(const std::string& name, const std::vector<Bytes>& parts)
{
    write(name, opcuafuzz::streamInput(parts));
}

// One shared client. Each seed resets it, so that seed's sequence numbers start over.
ClientStream client;

template <typename T>
Bytes request(T& req, int typeIndex)
{
    // The helper passes the struct's address. ClientStream writes the token and handle into its
    // request header before encoding.
    return client.request(&req, &UA_TYPES[typeIndex]);
}

} // namespace

int main(int argc, char** argv)
{
    // The output directory is the first argument, or the current directory if none is given.
    outDir = argc > 1 ? argv[1] : ".";
    stream("hello", {client.hello()});
    // hello leaves the counter untouched. Resetting here still gives every later stream the same
    // starting point: OPN is 1 and the first request is 2.
    client = ClientStream();
    stream("open", {client.hello(), client.openChannel()});

    client = ClientStream();
    // HEL and OPN are built before the requests, so their sequence numbers come first.
    Bytes h = client.hello(), o = client.openChannel();
    UA_GetEndpointsRequest ge;
    UA_GetEndpointsRequest_init(&ge);
    UA_FindServersRequest fs;
    UA_FindServersRequest_init(&fs);
    UA_CreateSessionRequest cs;
    UA_CreateSessionRequest_init(&cs);
    // The elements of a braced list are evaluated left to right, so the requests get rising
    // sequence numbers in stream order.
    stream("discovery", {h, o, request(ge, UA_TYPES_GETENDPOINTSREQUEST), request(fs, UA_TYPES_FINDSERVERSREQUEST),
                         request(cs, UA_TYPES_CREATESESSIONREQUEST)});

    client = ClientStream();
    h = client.hello();
    o = client.openChannel();
    UA_ReadValueId rv;
    UA_ReadValueId_init(&rv);
    // Reads the Value attribute of the Server's ServerStatus node.
    rv.nodeId = UA_NODEID_NUMERIC(0, UA_NS0ID_SERVER_SERVERSTATUS);
    rv.attributeId = UA_ATTRIBUTEID_VALUE;
    UA_ReadRequest rd;
    UA_ReadRequest_init(&rd);
    // These requests point at local structs such as rv. The structs live until main returns, which
    // also covers the reuse of rd for the decode seed.
    rd.nodesToRead = &rv;
    rd.nodesToReadSize = 1;
    UA_BrowseDescription bd;
    UA_BrowseDescription_init(&bd);
    bd.nodeId = UA_NODEID_NUMERIC(0, UA_NS0ID_ROOTFOLDER);
    bd.referenceTypeId = UA_NODEID_NUMERIC(0, UA_NS0ID_HIERARCHICALREFERENCES);
    bd.includeSubtypes = true;
    bd.resultMask = 0x3F;
    UA_BrowseRequest br;
    UA_BrowseRequest_init(&br);
    br.nodesToBrowse = &bd;
    br.nodesToBrowseSize = 1;
    // Allows one reference per node, so browsing the Root folder leaves some references over.
    br.requestedMaxReferencesPerNode = 1;
    // Fixed bytes rather than a point from a Browse reply, because the seeds are written without
    // any server running.
    UA_ByteString cp = UA_BYTESTRING("cp1");
    UA_BrowseNextRequest bn;
    UA_BrowseNextRequest_init(&bn);
    bn.continuationPoints = &cp;
    bn.continuationPointsSize = 1;
    UA_Int32 seven = 7;
    // Writes 7 to ns=1;i=20001, the variable the fuzz server makes writable.
    OneWrite wr(UA_NODEID_NUMERIC(1, 20001), &seven, &UA_TYPES[UA_TYPES_INT32]);
    UA_RelativePathElement el;
    UA_RelativePathElement_init(&el);
    el.referenceTypeId = UA_NODEID_NUMERIC(0, UA_NS0ID_HIERARCHICALREFERENCES);
    el.includeSubtypes = true;
    // Browse path from Root to its Objects child over hierarchical references.
    el.targetName = UA_QUALIFIEDNAME(0, "Objects");
    UA_BrowsePath bp;
    UA_BrowsePath_init(&bp);
    bp.startingNode = UA_NODEID_NUMERIC(0, UA_NS0ID_ROOTFOLDER);
    bp.relativePath.elements = &el;
    bp.relativePath.elementsSize = 1;
    UA_TranslateBrowsePathsToNodeIdsRequest tr;
    UA_TranslateBrowsePathsToNodeIdsRequest_init(&tr);
    tr.browsePaths = &bp;
    tr.browsePathsSize = 1;
    UA_CallMethodRequest cm;
    UA_CallMethodRequest_init(&cm);
    cm.objectId = UA_NODEID_NUMERIC(0, UA_NS0ID_SERVER);
    cm.methodId = UA_NODEID_NUMERIC(0, 11492);
    UA_CallRequest call;
    UA_CallRequest_init(&call);
    call.methodsToCall = &cm;
    call.methodsToCallSize = 1;
    stream("services", {h, o, request(rd, UA_TYPES_READREQUEST), request(br, UA_TYPES_BROWSEREQUEST),
                        request(bn, UA_TYPES_BROWSENEXTREQUEST), request(wr.request, UA_TYPES_WRITEREQUEST),
                        request(tr, UA_TYPES_TRANSLATEBROWSEPATHSTONODEIDSREQUEST),
                        request(call, UA_TYPES_CALLREQUEST)});

    client = ClientStream();
    h = client.hello();
    o = client.openChannel();
    UA_CreateSubscriptionRequest sub;
    UA_CreateSubscriptionRequest_init(&sub);
    sub.requestedPublishingInterval = 100;
    sub.requestedMaxKeepAliveCount = 3;
    sub.requestedLifetimeCount = 30;
    sub.publishingEnabled = true;
    UA_MonitoredItemCreateRequest item;
    UA_MonitoredItemCreateRequest_init(&item);
    item.itemToMonitor.nodeId = UA_NODEID_NUMERIC(1, 20001);
    item.itemToMonitor.attributeId = UA_ATTRIBUTEID_VALUE;
    item.monitoringMode = UA_MONITORINGMODE_REPORTING;
    item.requestedParameters.samplingInterval = 10;
    item.requestedParameters.queueSize = 2;
    UA_CreateMonitoredItemsRequest mi;
    UA_CreateMonitoredItemsRequest_init(&mi);
    // The later requests refer to subscription 1 and monitored item 1 (one).
    mi.subscriptionId = 1;
    mi.itemsToCreate = &item;
    mi.itemsToCreateSize = 1;
    UA_PublishRequest pub;
    UA_PublishRequest_init(&pub);
    UA_RepublishRequest rep;
    UA_RepublishRequest_init(&rep);
    rep.subscriptionId = 1;
    rep.retransmitSequenceNumber = 1;
    UA_UInt32 one = 1;
    UA_SetPublishingModeRequest spm;
    UA_SetPublishingModeRequest_init(&spm);
    spm.subscriptionIds = &one;
    spm.subscriptionIdsSize = 1;
    UA_ModifySubscriptionRequest ms;
    UA_ModifySubscriptionRequest_init(&ms);
    ms.subscriptionId = 1;
    ms.requestedPublishingInterval = 50;
    UA_DeleteMonitoredItemsRequest dmi;
    UA_DeleteMonitoredItemsRequest_init(&dmi);
    dmi.subscriptionId = 1;
    dmi.monitoredItemIds = &one;
    dmi.monitoredItemIdsSize = 1;
    UA_DeleteSubscriptionsRequest ds;
    UA_DeleteSubscriptionsRequest_init(&ds);
    ds.subscriptionIds = &one;
    ds.subscriptionIdsSize = 1;
    UA_CloseSessionRequest close;
    UA_CloseSessionRequest_init(&close);
    // The same pub struct is sent twice. Each request call stamps a new handle into its header, so
    // the stream carries two distinct Publish requests ahead of the Republish.
    stream("subscriptions",
           {h, o, request(sub, UA_TYPES_CREATESUBSCRIPTIONREQUEST), request(mi, UA_TYPES_CREATEMONITOREDITEMSREQUEST),
            request(pub, UA_TYPES_PUBLISHREQUEST), request(pub, UA_TYPES_PUBLISHREQUEST),
            request(rep, UA_TYPES_REPUBLISHREQUEST), request(spm, UA_TYPES_SETPUBLISHINGMODEREQUEST),
            request(ms, UA_TYPES_MODIFYSUBSCRIPTIONREQUEST), request(dmi, UA_TYPES_DELETEMONITOREDITEMSREQUEST),
            request(ds, UA_TYPES_DELETESUBSCRIPTIONSREQUEST), request(close, UA_TYPES_CLOSESESSIONREQUEST)});

    // Decoding mode: a type index, then a value of that type.
    Bytes value{0x01, UA_TYPES_READREQUEST};
    // 0x01 is an odd mode byte, which selects decoding. The next byte is the type index that
    // decodeValue reads.
    putEncoded(value, &rd, &UA_TYPES[UA_TYPES_READREQUEST]);
    write("decode-read", value);
    value = {0x01, UA_TYPES_VARIANT};
    UA_Variant v;
    // Wraps the write's DataValue in a Variant and puts that in a one-element Variant array, so
    // the seed holds a Variant nested in a Variant.
    UA_Variant_setScalar(&v, &wr.value.value, &UA_TYPES[UA_TYPES_DATAVALUE]);
    UA_Variant arr;
    UA_Variant_setArray(&arr, &v, 1, &UA_TYPES[UA_TYPES_VARIANT]);
    putEncoded(value, &arr, &UA_TYPES[UA_TYPES_VARIANT]);
    write("decode-variant", value);
    // A DiagnosticInfo given byte by byte rather than encoded from a struct.
    value = {0x01, UA_TYPES_DIAGNOSTICINFO, 0x7F, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 'x',
             0, 0, 0x34, 0x80, 0x00};
    write("decode-diagnostic", value);
    return 0;
}
