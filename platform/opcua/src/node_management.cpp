// Adding nodes from attribute sets, and the server-side value access that
// applications use.
#include "server_internal.h"

#include <cstring>

namespace qopcua {

namespace {

// The attribute structures share their first five fields.
struct CommonAttributes {
    // Read through a cast of a pointer to any attribute struct, so each attribute struct must
    // begin with these five fields in this order. The static_asserts below check this, through the
    // offset of userWriteMask, only for the variable and method sets.
    UA_UInt32 specifiedAttributes;
    UA_LocalizedText displayName;
    UA_LocalizedText description;
    UA_UInt32 writeMask;
    UA_UInt32 userWriteMask;
};
// Equal offsets for the last shared field mean the head fields cannot have shifted in these
// structs.
static_assert(offsetof(UA_VariableAttributes, userWriteMask) == offsetof(CommonAttributes, userWriteMask),
              "attribute sets share their head");
static_assert(offsetof(UA_MethodAttributes, userWriteMask) == offsetof(CommonAttributes, userWriteMask),
              "attribute sets share their head");

// Copies the shared head, then the fields of the one class that nodeClass selects, so attributes
// must point to the struct of that class. A class with no case here, such as View, gets only the
// head fields.
UA_StatusCode fillNode(Node& node, UA_NodeClass nodeClass, const void* attributes)
{
    const CommonAttributes* common = (const CommonAttributes*)attributes;
    UA_StatusCode rv = UA_LocalizedText_copy(&common->displayName, &node.displayName);
    // Status codes are OR-ed together, so only good versus not good survives. The return at the
    // end turns every failure into BADOUTOFMEMORY.
    rv |= UA_LocalizedText_copy(&common->description, &node.description);
    node.writeMask = common->writeMask;
    switch (nodeClass) {
    case UA_NODECLASS_OBJECT:
        node.eventNotifier = ((const UA_ObjectAttributes*)attributes)->eventNotifier;
        break;
    case UA_NODECLASS_VARIABLE: {
        const UA_VariableAttributes* a = (const UA_VariableAttributes*)attributes;
        rv |= UA_Variant_copy(&a->value, &node.value.value);
        // An empty variant leaves hasValue false, so a variable added without a value reports no
        // value rather than an empty one.
        node.value.hasValue = !UA_Variant_isEmpty(&a->value);
        rv |= UA_NodeId_copy(&a->dataType, &node.dataType);
        node.valueRank = a->valueRank;
        // Copies arrayDimensionsSize entries from the pointer; with a size of 0 the range is empty
        // and nothing is read.
        node.arrayDimensions.assign(a->arrayDimensions, a->arrayDimensions + a->arrayDimensionsSize);
        node.accessLevel = a->accessLevel;
        node.minimumSamplingInterval = a->minimumSamplingInterval;
        node.historizing = a->historizing;
        break;
    }
    case UA_NODECLASS_VARIABLETYPE: {
        const UA_VariableTypeAttributes* a = (const UA_VariableTypeAttributes*)attributes;
        rv |= UA_Variant_copy(&a->value, &node.value.value);
        node.value.hasValue = !UA_Variant_isEmpty(&a->value);
        rv |= UA_NodeId_copy(&a->dataType, &node.dataType);
        node.valueRank = a->valueRank;
        node.isAbstract = a->isAbstract;
        break;
    }
    case UA_NODECLASS_METHOD:
        node.executable = ((const UA_MethodAttributes*)attributes)->executable;
        break;
    case UA_NODECLASS_OBJECTTYPE:
        node.isAbstract = ((const UA_ObjectTypeAttributes*)attributes)->isAbstract;
        break;
    case UA_NODECLASS_DATATYPE:
        node.isAbstract = ((const UA_DataTypeAttributes*)attributes)->isAbstract;
        break;
    case UA_NODECLASS_REFERENCETYPE: {
        const UA_ReferenceTypeAttributes* a = (const UA_ReferenceTypeAttributes*)attributes;
        node.isAbstract = a->isAbstract;
        node.symmetric = a->symmetric;
        rv |= UA_LocalizedText_copy(&a->inverseName, &node.inverseName);
        break;
    }
    default:
        break;
    }
    // For example, a failed description copy gives a nonzero rv, and the caller sees
    // BADOUTOFMEMORY.
    return rv == UA_STATUSCODE_GOOD ? rv : UA_STATUSCODE_BADOUTOFMEMORY;
}

} // namespace

UA_StatusCode addNode(UA_Server* server, UA_NodeClass nodeClass, const UA_NodeId& requestedId,
                      const UA_NodeId& parentId, const UA_NodeId& referenceTypeId,
                      const UA_QualifiedName& browseName, const UA_NodeId& typeDefinition, const void* attributes,
                      const UA_DataType*, void* context, UA_NodeId* outNewNodeId)
{
    // Validation runs in a fixed order before anything is built: an existing parent, a reference
    // type that really is a ReferenceType node, a type definition of the matching type class for
    // objects and variables, and a non-empty browse name. The UA_DataType argument is not read
    // here.
    AddressSpace& as = server->addressSpace;
    // A null parent means no parent reference is made, and referenceTypeId is then never checked.
    const bool hasParent = !UA_NodeId_isNull(&parentId);
    if (hasParent && !as.find(parentId))
        return UA_STATUSCODE_BADPARENTNODEIDINVALID;
    if (hasParent) {
        const Node* rt = as.find(referenceTypeId);
        if (!rt || rt->nodeClass != UA_NODECLASS_REFERENCETYPE)
            return UA_STATUSCODE_BADREFERENCETYPEIDINVALID;
    }
    // Only objects and variables get a HasTypeDefinition reference. A null typeDefinition is
    // allowed and is replaced by a base type at the insertion step.
    const bool needsType = nodeClass == UA_NODECLASS_OBJECT || nodeClass == UA_NODECLASS_VARIABLE;
    if (needsType && !UA_NodeId_isNull(&typeDefinition)) {
        const Node* td = as.find(typeDefinition);
        const UA_NodeClass expected =
            nodeClass == UA_NODECLASS_OBJECT ? UA_NODECLASS_OBJECTTYPE : UA_NODECLASS_VARIABLETYPE;
        if (!td || td->nodeClass != expected)
            return UA_STATUSCODE_BADTYPEDEFINITIONINVALID;
    }
    // Only the name text is checked; the namespace index of the browse name may be anything.
    if (browseName.name.length == 0)
        return UA_STATUSCODE_BADBROWSENAMEINVALID;

    auto node = std::make_unique<Node>();
    node->nodeClass = nodeClass;
    node->context = context;
    UA_StatusCode rv;
    // A null id or numeric id 0 asks for a generated id in the requested namespace. For example,
    // ns=2;i=0 becomes freshNodeId(2). The method argument properties rely on this.
    if (UA_NodeId_isNull(&requestedId) ||
        (requestedId.identifierType == UA_NODEIDTYPE_NUMERIC && requestedId.identifier.numeric == 0)) {
        node->nodeId = as.freshNodeId(requestedId.namespaceIndex);
        rv = UA_STATUSCODE_GOOD;
    } else {
        // An explicit id that already exists is refused before anything is inserted.
        if (as.find(requestedId))
            return UA_STATUSCODE_BADNODEIDEXISTS;
        rv = UA_NodeId_copy(&requestedId, &node->nodeId);
    }
    rv |= UA_QualifiedName_copy(&browseName, &node->browseName);
    if (rv == UA_STATUSCODE_GOOD)
        rv = fillNode(*node, nodeClass, attributes);
    // Nothing is in the address space yet, so returning here leaves it unchanged.
    if (rv != UA_STATUSCODE_GOOD)
        return rv;
    UA_NodeId id;
    // The id is copied before the node is moved into the address space. It is needed afterwards
    // for references, for rollback and for the caller's copy.
    UA_NodeId_copy(&node->nodeId, &id);
    rv = as.insert(std::move(node));
    if (rv == UA_STATUSCODE_GOOD && hasParent)
        rv = as.addReference(parentId, referenceTypeId, id);
    if (rv == UA_STATUSCODE_GOOD && needsType) {
        // With no type given, objects get BaseObjectType and variables get BaseDataVariableType.
        const UA_NodeId type = !UA_NodeId_isNull(&typeDefinition) ? typeDefinition
                               : nodeClass == UA_NODECLASS_OBJECT ? ns0(UA_NS0ID_BASEOBJECTTYPE)
                                                                  : ns0(UA_NS0ID_BASEDATAVARIABLETYPE);
        // If that type node is not in the address space, no type reference is added and the node
        // is still added successfully.
        if (as.find(type))
            rv = as.addReference(id, ns0(UA_NS0ID_HASTYPEDEFINITION), type);
    }
    // Any failure after insertion erases the new node, so a failed call does not leave the node
    // reachable under its id.
    if (rv != UA_STATUSCODE_GOOD)
        as.erase(id);
    else if (outNewNodeId)
        UA_NodeId_copy(&id, outNewNodeId);
    // The caller receives its own copy, so the local id is always freed.
    UA_NodeId_clear(&id);
    return rv;
}

} // namespace qopcua

using namespace qopcua;

extern "C" {

// attr is a by-value parameter, so its address is valid only during this call. That is enough,
// because fillNode copies everything it keeps.
UA_StatusCode UA_Server_addObjectNode(UA_Server* server, const UA_NodeId requestedNewNodeId,
                                      const UA_NodeId parentNodeId, const UA_NodeId referenceTypeId,
                                      const UA_QualifiedName browseName, const UA_NodeId typeDefinition,
                                      const UA_ObjectAttributes attr, void* nodeContext, UA_NodeId* outNewNodeId)
{
    return addNode(server, UA_NODECLASS_OBJECT, requestedNewNodeId, parentNodeId, referenceTypeId, browseName,
                   typeDefinition, &attr, &UA_TYPES[UA_TYPES_OBJECTATTRIBUTES], nodeContext, outNewNodeId);
}

UA_StatusCode UA_Server_addVariableNode(UA_Server* server, const UA_NodeId requestedNewNodeId,
                                        const UA_NodeId parentNodeId, const UA_NodeId referenceTypeId,
                                        const UA_QualifiedName browseName, const UA_NodeId typeDefinition,
                                        const UA_VariableAttributes attr, void* nodeContext,
                                        UA_NodeId* outNewNodeId)
{
    return addNode(server, UA_NODECLASS_VARIABLE, requestedNewNodeId, parentNodeId, referenceTypeId, browseName,
                   typeDefinition, &attr, &UA_TYPES[UA_TYPES_VARIABLEATTRIBUTES], nodeContext, outNewNodeId);
}

// Added as an ordinary variable first, then switched to the data source. The value copied from
// attr is cleared, so the node keeps no stored value.
UA_StatusCode UA_Server_addDataSourceVariableNode(UA_Server* server, const UA_NodeId requestedNewNodeId,
                                                  const UA_NodeId parentNodeId, const UA_NodeId referenceTypeId,
                                                  const UA_QualifiedName browseName, const UA_NodeId typeDefinition,
                                                  const UA_VariableAttributes attr, const UA_DataSource dataSource,
                                                  void* nodeContext, UA_NodeId* outNewNodeId)
{
    UA_NodeId id = UA_NODEID_NULL;
    UA_StatusCode rv = addNode(server, UA_NODECLASS_VARIABLE, requestedNewNodeId, parentNodeId, referenceTypeId,
                               browseName, typeDefinition, &attr, &UA_TYPES[UA_TYPES_VARIABLEATTRIBUTES],
                               nodeContext, &id);
    if (rv == UA_STATUSCODE_GOOD) {
        // Not null-checked: addNode has just inserted this id and succeeded.
        Node* node = server->addressSpace.find(id);
        node->hasDataSource = true;
        node->dataSource = dataSource;
        UA_DataValue_clear(&node->value);
        // The id is handed to the caller without a copy; otherwise it is freed here.
        if (outNewNodeId)
            *outNewNodeId = id;
        else
            UA_NodeId_clear(&id);
    }
    return rv;
}

// Adds the method node, sets its callback, then adds each non-empty argument list as a HasProperty
// child with a generated id in the method's namespace. A failure in any step erases the method
// node.
UA_StatusCode UA_Server_addMethodNode(UA_Server* server, const UA_NodeId requestedNewNodeId,
                                      const UA_NodeId parentNodeId, const UA_NodeId referenceTypeId,
                                      const UA_QualifiedName browseName, const UA_MethodAttributes attr,
                                      UA_MethodCallback method, size_t inputArgumentsSize,
                                      const UA_Argument* inputArguments, size_t outputArgumentsSize,
                                      const UA_Argument* outputArguments, void* nodeContext,
                                      UA_NodeId* outNewNodeId)
{
    UA_NodeId id = UA_NODEID_NULL;
    UA_StatusCode rv = addNode(server, UA_NODECLASS_METHOD, requestedNewNodeId, parentNodeId, referenceTypeId,
                               browseName, UA_NODEID_NULL, &attr, &UA_TYPES[UA_TYPES_METHODATTRIBUTES],
                               nodeContext, &id);
    if (rv != UA_STATUSCODE_GOOD)
        return rv;
    server->addressSpace.find(id)->method = method;
    // Argument lists are properties of the method, as clients look them up.
    const struct {
        size_t size;
        const UA_Argument* args;
        const char* name;
    } lists[] = {{inputArgumentsSize, inputArguments, "InputArguments"},
                 {outputArgumentsSize, outputArguments, "OutputArguments"}};
    // Empty lists are skipped, and after the first failure the remaining lists are skipped too.
    for (const auto& list : lists) {
        if (list.size == 0 || rv != UA_STATUSCODE_GOOD)
            continue;
        UA_VariableAttributes va = UA_VariableAttributes_default;
        va.displayName = UA_LOCALIZEDTEXT("", list.name);
        va.dataType = UA_TYPES[UA_TYPES_ARGUMENT].typeId;
        va.valueRank = UA_VALUERANK_ONE_DIMENSION;
        // The variant only points at the caller's array, which is why const_cast is needed here.
        // fillNode copies the value with UA_Variant_copy, so the property owns its own copy.
        UA_Variant_setArray(&va.value, const_cast<UA_Argument*>(list.args), list.size, &UA_TYPES[UA_TYPES_ARGUMENT]);
        // Numeric id 0 requests a generated id. The property has a namespace-0 browse name,
        // PropertyType as its type, no context, and no returned id.
        rv = addNode(server, UA_NODECLASS_VARIABLE, UA_NODEID_NUMERIC(id.namespaceIndex, 0), id,
                     ns0(UA_NS0ID_HASPROPERTY), UA_QUALIFIEDNAME(0, list.name),
                     ns0(UA_NS0ID_PROPERTYTYPE), &va, &UA_TYPES[UA_TYPES_VARIABLEATTRIBUTES], nullptr, nullptr);
    }
    if (rv != UA_STATUSCODE_GOOD)
        server->addressSpace.erase(id);
    else if (outNewNodeId)
        UA_NodeId_copy(&id, outNewNodeId);
    UA_NodeId_clear(&id);
    return rv;
}

// A backward reference is stored as a forward reference from the target to the source. Only the
// nodeId part of the expanded id is used.
UA_StatusCode UA_Server_addReference(UA_Server* server, const UA_NodeId sourceId, const UA_NodeId refTypeId,
                                     const UA_ExpandedNodeId targetId, UA_Boolean isForward)
{
    if (isForward)
        return server->addressSpace.addReference(sourceId, refTypeId, targetId.nodeId);
    return server->addressSpace.addReference(targetId.nodeId, refTypeId, sourceId);
}

// The delete-references flag is ignored; erasing is left entirely to the address space.
UA_StatusCode UA_Server_deleteNode(UA_Server* server, const UA_NodeId nodeId, UA_Boolean)
{
    if (!server->addressSpace.find(nodeId))
        return UA_STATUSCODE_BADNODEIDUNKNOWN;
    server->addressSpace.erase(nodeId);
    return UA_STATUSCODE_GOOD;
}

UA_StatusCode UA_Server_getNodeContext(UA_Server* server, UA_NodeId nodeId, void** nodeContext)
{
    Node* node = server->addressSpace.find(nodeId);
    if (!node)
        return UA_STATUSCODE_BADNODEIDUNKNOWN;
    *nodeContext = node->context;
    return UA_STATUSCODE_GOOD;
}

UA_StatusCode UA_Server_setNodeContext(UA_Server* server, UA_NodeId nodeId, void* nodeContext)
{
    Node* node = server->addressSpace.find(nodeId);
    if (!node)
        return UA_STATUSCODE_BADNODEIDUNKNOWN;
    node->context = nodeContext;
    return UA_STATUSCODE_GOOD;
}

// Reads through the same attribute path as clients, with no session and no timestamps. A missing
// status counts as good.
UA_StatusCode UA_Server_readValue(UA_Server* server, const UA_NodeId nodeId, UA_Variant* outValue)
{
    UA_ReadValueId rv;
    UA_ReadValueId_init(&rv);
    rv.nodeId = nodeId;
    rv.attributeId = UA_ATTRIBUTEID_VALUE;
    UA_DataValue dv;
    UA_DataValue_init(&dv);
    readAttribute(server, nullptr, rv, UA_TIMESTAMPSTORETURN_NEITHER, &dv);
    UA_StatusCode status = dv.hasStatus ? dv.status : UA_STATUSCODE_GOOD;
    // On success the variant moves to outValue and dv.value is reset, so the clear below does not
    // free it. On failure outValue is left untouched.
    if (status == UA_STATUSCODE_GOOD) {
        *outValue = dv.value;
        UA_Variant_init(&dv.value);
    }
    UA_DataValue_clear(&dv);
    return status;
}

UA_StatusCode UA_Server_writeValue(UA_Server* server, const UA_NodeId nodeId, const UA_Variant value)
{
    // wv only borrows nodeId and value and is never cleared, because it owns neither.
    UA_WriteValue wv;
    UA_WriteValue_init(&wv);
    wv.nodeId = nodeId;
    wv.attributeId = UA_ATTRIBUTEID_VALUE;
    wv.value.value = value;
    wv.value.hasValue = true;
    return writeAttribute(server, nullptr, wv);
}

} // extern "C"
