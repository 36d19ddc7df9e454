// Browse, BrowseNext and TranslateBrowsePathsToNodeIds over the references
// of the address space.
#include "server_internal.h"

#include <algorithm>
#include <cstring>

namespace qopcua {

namespace {

// At most this many nodes are kept after each step of a browse path; further matches are dropped.
constexpr size_t kMaxTranslateTargets = 1000;

// Bits of a BrowseDescription's resultMask, each asking for one field of a ReferenceDescription.
enum ResultMask : uint32_t {
    kReferenceType = 0x01,
    kIsForward = 0x02,
    kNodeClass = 0x04,
    kBrowseName = 0x08,
    kDisplayName = 0x10,
    kTypeDefinition = 0x20,
};

bool referenceMatches(const AddressSpace& as, const Reference& r, UA_BrowseDirection direction,
                      const UA_NodeId& referenceType, bool includeSubtypes)
{
    // Forward browsing skips inverse references and inverse browsing skips forward ones; Both
    // keeps either.
    if (direction == UA_BROWSEDIRECTION_FORWARD && !r.isForward)
        return false;
    if (direction == UA_BROWSEDIRECTION_INVERSE && r.isForward)
        return false;
    // A null reference type matches every reference type.
    if (UA_NodeId_isNull(&referenceType))
        return true;
    if (UA_NodeId_equal(&r.referenceTypeId, &referenceType))
        return true;
    // Subtypes count only when the caller asks for them.
    return includeSubtypes && as.isSubtypeOf(r.referenceTypeId, referenceType);
}

UA_StatusCode describe(const AddressSpace& as, const Reference& r, const Node& target, uint32_t mask,
                       UA_ReferenceDescription& d)
{
    // The target's node id is always filled in, whatever the mask says.
    UA_StatusCode rv = UA_NodeId_copy(&target.nodeId, &d.nodeId.nodeId);
    if (mask & kReferenceType)
        rv |= UA_NodeId_copy(&r.referenceTypeId, &d.referenceTypeId);
    d.isForward = r.isForward; // cheap, and clients expect it even when not asked
    if (mask & kNodeClass)
        d.nodeClass = target.nodeClass;
    if (mask & kBrowseName)
        rv |= UA_QualifiedName_copy(&target.browseName, &d.browseName);
    if (mask & kDisplayName)
        rv |= UA_LocalizedText_copy(&target.displayName, &d.displayName);
    // Type definitions exist only for Objects and Variables, so for other node classes the field
    // stays empty even when asked for.
    if ((mask & kTypeDefinition) &&
        (target.nodeClass == UA_NODECLASS_OBJECT || target.nodeClass == UA_NODECLASS_VARIABLE)) {
        const UA_NodeId type = as.typeDefinitionOf(target);
        rv |= UA_NodeId_copy(&type, &d.typeDefinition.nodeId);
    }
    // The copies' status codes are ORed together, so any failed copy turns the whole description
    // into BadOutOfMemory.
    return rv == UA_STATUSCODE_GOOD ? rv : UA_STATUSCODE_BADOUTOFMEMORY;
}

// Moves up to max references from the continuation point into the result.
// True when the point has nothing left.
bool takeReferences(ContinuationPoint& cp, UA_BrowseResult& result)
{
    // cp.next indexes the first entry not yet handed out.
    const size_t left = cp.remaining.size() - cp.next;
    // A maximum of 0 hands out everything left; e.g. 25 entries with a maximum of 10 go out as 10,
    // 10 and 5, and only the third call returns true.
    const size_t n = cp.maxReferences ? std::min<size_t>(left, cp.maxReferences) : left;
    result.references = (UA_ReferenceDescription*)UA_Array_new(n, &UA_TYPES[UA_TYPES_REFERENCEDESCRIPTION]);
    // On allocation failure the point is reported as finished, so the caller drops it instead of
    // keeping it.
    if (!result.references) {
        result.statusCode = UA_STATUSCODE_BADOUTOFMEMORY;
        return true;
    }
    result.referencesSize = n;
    for (size_t i = 0; i < n; ++i) {
        // Moved, not copied: the point gives up its entries.
        result.references[i] = cp.remaining[cp.next + i];
        // Resetting the source entry keeps the point from owning memory that now belongs to the
        // result.
        UA_ReferenceDescription_init(&cp.remaining[cp.next + i]);
    }
    cp.next += n;
    return cp.next >= cp.remaining.size();
}

void setContinuationPoint(UA_BrowseResult& result, const std::string& id)
{
    // The ByteString only points into id for the copy; the result gets its own bytes.
    UA_ByteString bs;
    bs.length = id.size();
    bs.data = (UA_Byte*)id.data();
    UA_ByteString_copy(&bs, &result.continuationPoint);
}

void browseOne(UA_Server* server, Session& session, const UA_BrowseDescription& bd, uint32_t maxReferences,
               UA_BrowseResult& result)
{
    const AddressSpace& as = server->addressSpace;
    const Node* node = as.find(bd.nodeId);
    if (!node) {
        result.statusCode = UA_STATUSCODE_BADNODEIDUNKNOWN;
        return;
    }
    // Directions run Forward, Inverse, Both; any larger value is invalid.
    if (bd.browseDirection > UA_BROWSEDIRECTION_BOTH) {
        result.statusCode = UA_STATUSCODE_BADBROWSEDIRECTIONINVALID;
        return;
    }
    // A named reference type must exist and be a ReferenceType node, or the whole browse of this
    // node fails.
    if (!UA_NodeId_isNull(&bd.referenceTypeId)) {
        const Node* rt = as.find(bd.referenceTypeId);
        if (!rt || rt->nodeClass != UA_NODECLASS_REFERENCETYPE) {
            result.statusCode = UA_STATUSCODE_BADREFERENCETYPEIDINVALID;
            return;
        }
    }
    // Every matching reference is described up front into the point, and the first batch is taken
    // from it below.
    auto cp = std::make_unique<ContinuationPoint>();
    cp->maxReferences = maxReferences;
    for (const Reference& r : node->references) {
        if (!referenceMatches(as, r, bd.browseDirection, bd.referenceTypeId, bd.includeSubtypes))
            continue;
        const Node* target = as.find(r.target);
        // References whose target is not in the address space are skipped, and a nodeClassMask of
        // 0 accepts every node class.
        if (!target || (bd.nodeClassMask && !(bd.nodeClassMask & uint32_t(target->nodeClass))))
            continue;
        UA_ReferenceDescription d;
        UA_ReferenceDescription_init(&d);
        // A failed description drops the whole result; the partly filled point is freed when cp
        // goes out of scope.
        if (describe(as, r, *target, bd.resultMask, d) != UA_STATUSCODE_GOOD) {
            UA_ReferenceDescription_clear(&d);
            result.statusCode = UA_STATUSCODE_BADOUTOFMEMORY;
            return;
        }
        cp->remaining.push_back(d);
    }
    // When everything fits in one batch the point is not kept and no continuation point is
    // returned.
    if (takeReferences(*cp, result))
        return;
    // The references were already moved into the result, so it is cleared to leave only the error.
    if (session.continuationPoints.size() >= server->config.maxBrowseContinuationPoints) {
        UA_BrowseResult_clear(&result);
        result.statusCode = UA_STATUSCODE_BADNOCONTINUATIONPOINTS;
        return;
    }
    // Ids are "cp" plus a per-session counter, so they are unique within the session and the
    // client must echo them back exactly.
    const std::string id = "cp" + std::to_string(session.nextContinuationPoint++);
    setContinuationPoint(result, id);
    session.continuationPoints[id] = std::move(cp);
}

uint32_t effectiveMax(const UA_ServerConfig& config, uint32_t requested)
{
    const uint32_t serverMax = config.maxReferencesPerNode;
    // A request of 0 takes the server's maximum; a server maximum of 0 sets no cap. When both are
    // 0 the result is 0, which takeReferences treats as no limit.
    if (requested == 0)
        return serverMax;
    return serverMax ? std::min(requested, serverMax) : requested;
}

} // namespace

void serviceBrowse(ServiceContext& ctx, const UA_BrowseRequest* req, UA_BrowseResponse* resp)
{
    UA_ResponseHeader& rh = resp->responseHeader;
    // Only the null view is served; any named view is unknown.
    if (!UA_NodeId_isNull(&req->view.viewId)) {
        rh.serviceResult = UA_STATUSCODE_BADVIEWIDUNKNOWN;
        return;
    }
    if (!checkOperationCount(rh, req->nodesToBrowseSize, ctx.server->config.maxNodesPerBrowse))
        return;
    if (!allocateArray(rh, resp->results, resp->resultsSize, req->nodesToBrowseSize, &UA_TYPES[UA_TYPES_BROWSERESULT]))
        return;
    const uint32_t max = effectiveMax(ctx.server->config, req->requestedMaxReferencesPerNode);
    for (size_t i = 0; i < req->nodesToBrowseSize; ++i)
        browseOne(ctx.server, *ctx.session, req->nodesToBrowse[i], max, resp->results[i]);
}

void serviceBrowseNext(ServiceContext& ctx, const UA_BrowseNextRequest* req, UA_BrowseNextResponse* resp)
{
    UA_ResponseHeader& rh = resp->responseHeader;
    if (!checkOperationCount(rh, req->continuationPointsSize, ctx.server->config.maxNodesPerBrowse))
        return;
    if (!allocateArray(rh, resp->results, resp->resultsSize, req->continuationPointsSize,
                       &UA_TYPES[UA_TYPES_BROWSERESULT]))
        return;
    Session& session = *ctx.session;
    for (size_t i = 0; i < req->continuationPointsSize; ++i) {
        const UA_ByteString& raw = req->continuationPoints[i];
        // An empty ByteString becomes an empty string without reading its data pointer, and such
        // an id then fails the lookup.
        const std::string id(raw.length ? (const char*)raw.data : "", raw.length);
        auto it = session.continuationPoints.find(id);
        if (it == session.continuationPoints.end()) {
            resp->results[i].statusCode = UA_STATUSCODE_BADCONTINUATIONPOINTINVALID;
            continue;
        }
        // A release frees the point and returns no references for it.
        if (req->releaseContinuationPoints) {
            session.continuationPoints.erase(it);
            continue;
        }
        // A finished point is erased; otherwise the same id is handed back so the client can
        // continue.
        if (takeReferences(*it->second, resp->results[i]))
            session.continuationPoints.erase(it);
        else
            setContinuationPoint(resp->results[i], id);
    }
}

namespace {

void translateOne(const AddressSpace& as, const UA_BrowsePath& path, UA_BrowsePathResult& result)
{
    const UA_RelativePath& rp = path.relativePath;
    // A path with no elements is refused as having nothing to do.
    if (rp.elementsSize == 0) {
        result.statusCode = UA_STATUSCODE_BADNOTHINGTODO;
        return;
    }
    if (!as.find(path.startingNode)) {
        result.statusCode = UA_STATUSCODE_BADNODEIDUNKNOWN;
        return;
    }
    // The path is followed breadth-first: current holds every node reached after each element, and
    // the walk stops early once no node is reached.
    std::vector<UA_NodeId> current{path.startingNode};
    for (size_t e = 0; e < rp.elementsSize && !current.empty(); ++e) {
        const UA_RelativePathElement& el = rp.elements[e];
        // Every element must name a target; an empty name fails the whole path.
        if (el.targetName.name.length == 0) {
            result.statusCode = UA_STATUSCODE_BADBROWSENAMEINVALID;
            return;
        }
        // Each element follows references in one direction only, never both.
        const UA_BrowseDirection dir = el.isInverse ? UA_BROWSEDIRECTION_INVERSE : UA_BROWSEDIRECTION_FORWARD;
        std::vector<UA_NodeId> next;
        for (const UA_NodeId& id : current) {
            const Node* node = as.find(id);
            if (!node)
                continue;
            for (const Reference& r : node->references) {
                if (!referenceMatches(as, r, dir, el.referenceTypeId, el.includeSubtypes))
                    continue;
                const Node* target = as.find(r.target);
                // A match needs both the namespace index and the name of the target's browse name;
                // the same node reached by two routes is kept twice.
                if (target && target->browseName.namespaceIndex == el.targetName.namespaceIndex &&
                    UA_String_equal(&target->browseName.name, &el.targetName.name) &&
                    next.size() < kMaxTranslateTargets)
                    next.push_back(target->nodeId);
            }
        }
        // The swap makes this step's matches the starting set for the next element.
        current.swap(next);
    }
    if (current.empty()) {
        result.statusCode = UA_STATUSCODE_BADNOMATCH;
        return;
    }
    result.targets = (UA_BrowsePathTarget*)UA_Array_new(current.size(), &UA_TYPES[UA_TYPES_BROWSEPATHTARGET]);
    if (!result.targets) {
        result.statusCode = UA_STATUSCODE_BADOUTOFMEMORY;
        return;
    }
    result.targetsSize = current.size();
    for (size_t i = 0; i < current.size(); ++i) {
        UA_NodeId_copy(&current[i], &result.targets[i].targetId.nodeId);
        // UINT32_MAX is the standard marker that the whole path was followed for this target.
        result.targets[i].remainingPathIndex = UINT32_MAX;
    }
}

} // namespace

void serviceTranslateBrowsePaths(ServiceContext& ctx, const UA_TranslateBrowsePathsToNodeIdsRequest* req,
                                 UA_TranslateBrowsePathsToNodeIdsResponse* resp)
{
    UA_ResponseHeader& rh = resp->responseHeader;
    if (!checkOperationCount(rh, req->browsePathsSize, ctx.server->config.maxNodesPerTranslateBrowsePathsToNodeIds))
        return;
    if (!allocateArray(rh, resp->results, resp->resultsSize, req->browsePathsSize,
                       &UA_TYPES[UA_TYPES_BROWSEPATHRESULT]))
        return;
    for (size_t i = 0; i < req->browsePathsSize; ++i)
        translateOne(ctx.server->addressSpace, req->browsePaths[i], resp->results[i]);
}

// Registered nodes keep their ids: lookups are by hash already, so there is
// nothing to prepare for repeated access.
void serviceRegisterNodes(ServiceContext& ctx, const UA_RegisterNodesRequest* req, UA_RegisterNodesResponse* resp)
{
    UA_ResponseHeader& rh = resp->responseHeader;
    if (!checkOperationCount(rh, req->nodesToRegisterSize, ctx.server->config.maxNodesPerRead))
        return;
    // Registration only copies the ids back unchanged; the count is checked against the Read
    // limit.
    if (UA_Array_copy(req->nodesToRegister, req->nodesToRegisterSize, (void**)&resp->registeredNodeIds,
                      &UA_TYPES[UA_TYPES_NODEID]) != UA_STATUSCODE_GOOD) {
        rh.serviceResult = UA_STATUSCODE_BADOUTOFMEMORY;
        return;
    }
    resp->registeredNodeIdsSize = req->nodesToRegisterSize;
}

void serviceUnregisterNodes(ServiceContext& ctx, const UA_UnregisterNodesRequest* req,
                            UA_UnregisterNodesResponse* resp)
{
    // Nothing is kept for registered nodes, so only the operation count is checked, and a failure
    // there sets the service result.
    checkOperationCount(resp->responseHeader, req->nodesToUnregisterSize, ctx.server->config.maxNodesPerRead);
}

} // namespace qopcua
