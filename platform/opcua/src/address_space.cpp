/*
 * Keeps every node in a hash map keyed by node id, each node owning its library-allocated fields
 * and a list of references. insert and erase maintain the map. addReference records each link
 * twice, forward on the source and inverse on the target, so erase can find and strip the back
 * links of a removed node. isSubtypeOf and typeDefinitionOf read those reference lists to walk
 * type hierarchies.
 */
#include "address_space.h"

namespace qopcua {

Node::~Node()
{
    // Frees the heap parts of each library field; copying a Node is deleted, so each of these
    // buffers has exactly one owner.
    UA_NodeId_clear(&nodeId);
    UA_QualifiedName_clear(&browseName);
    UA_LocalizedText_clear(&displayName);
    UA_LocalizedText_clear(&description);
    // Only each reference's target is cleared, matching addReference, which deep-copies targets
    // but stores the reference type id as given.
    for (Reference& r : references)
        UA_NodeId_clear(&r.target);
    UA_DataValue_clear(&value);
    UA_NodeId_clear(&dataType);
    UA_LocalizedText_clear(&inverseName);
}

Node* AddressSpace::find(const UA_NodeId& id) const
{
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : it->second.get();
}

UA_StatusCode AddressSpace::insert(std::unique_ptr<Node> node)
{
    // A null id is refused before the duplicate check, so the map never holds the null key.
    if (UA_NodeId_isNull(&node->nodeId))
        return UA_STATUSCODE_BADNODEIDINVALID;
    if (find(node->nodeId))
        return UA_STATUSCODE_BADNODEIDEXISTS;
    // A plain struct copy: for string and byte-string ids the key shares the node's buffer, which
    // stays alive exactly as long as the map entry.
    const UA_NodeId key = node->nodeId;
    nodes_.emplace(key, std::move(node));
    return UA_STATUSCODE_GOOD;
}

void AddressSpace::erase(const UA_NodeId& id)
{
    auto it = nodes_.find(id);
    if (it == nodes_.end())
        return;
    // Drop the references that point back at it.
    for (Reference& r : it->second->references) {
        // For each reference of the removed node, the node at the other end is scanned and every
        // entry targeting the removed id is cleared and dropped; i advances only when nothing was
        // erased, so adjacent matches are not skipped.
        Node* other = find(r.target);
        if (!other)
            continue;
        auto& refs = other->references;
        for (size_t i = 0; i < refs.size();) {
            if (UA_NodeId_equal(&refs[i].target, &id)) {
                UA_NodeId_clear(&refs[i].target);
                refs.erase(refs.begin() + long(i));
            } else {
                ++i;
            }
        }
    }
    // Destroying the unique_ptr runs ~Node, which frees the removed node's own reference targets.
    nodes_.erase(it);
}

UA_StatusCode AddressSpace::addReference(const UA_NodeId& source, const UA_NodeId& referenceType,
                                         const UA_NodeId& target)
{
    Node* s = find(source);
    Node* t = find(target);
    if (!s)
        return UA_STATUSCODE_BADSOURCENODEIDINVALID;
    if (!t)
        return UA_STATUSCODE_BADTARGETNODEIDINVALID;
    // The reference type must itself be a node of class ReferenceType already in the space.
    Node* rt = find(referenceType);
    if (!rt || rt->nodeClass != UA_NODECLASS_REFERENCETYPE)
        return UA_STATUSCODE_BADREFERENCETYPEIDINVALID;
    // Each side gets its own deep copy of the other end's id, since ~Node clears every target.
    Reference forward{referenceType, {}, true};
    UA_NodeId_copy(&target, &forward.target);
    s->references.push_back(forward);
    Reference inverse{referenceType, {}, false};
    UA_NodeId_copy(&source, &inverse.target);
    t->references.push_back(inverse);
    return UA_STATUSCODE_GOOD;
}

bool AddressSpace::isSubtypeOf(const UA_NodeId& type, const UA_NodeId& base) const
{
    const UA_NodeId hasSubtype = ns0(UA_NS0ID_HASSUBTYPE);
    UA_NodeId current = type;
    // The type trees are shallow; the bound guards against a loop.
    for (int depth = 0; depth < 32; ++depth) {
        if (UA_NodeId_equal(&current, &base))
            return true;
        const Node* n = find(current);
        if (!n)
            return false;
        const UA_NodeId* parent = nullptr;
        for (const Reference& r : n->references) {
            // A subtype holds an inverse HasSubtype reference to its supertype, so taking the
            // first one climbs one level; for T under P under B, isSubtypeOf(T, B) returns true on
            // the third pass.
            if (!r.isForward && UA_NodeId_equal(&r.referenceTypeId, &hasSubtype)) {
                parent = &r.target;
                break;
            }
        }
        if (!parent)
            return false;
        current = *parent;
    }
    // Reached after 32 climbs without meeting base, which counts as not a subtype.
    return false;
}

UA_NodeId AddressSpace::typeDefinitionOf(const Node& node) const
{
    const UA_NodeId hasTypeDefinition = ns0(UA_NS0ID_HASTYPEDEFINITION);
    for (const Reference& r : node.references) {
        if (r.isForward && UA_NodeId_equal(&r.referenceTypeId, &hasTypeDefinition))
            return r.target;
    }
    return UA_NODEID_NULL;
}

UA_NodeId AddressSpace::freshNodeId(UA_UInt16 namespaceIndex)
{
    UA_NodeId id;
    do {
        // The counter advances on every try, so taken ids are passed over; with 50000 and 50001
        // already in the space, a first call returns 50002 and leaves the counter at 50003.
        id = UA_NODEID_NUMERIC(namespaceIndex, nextNumeric_++);
    } while (find(id));
    return id;
}

} // namespace qopcua
