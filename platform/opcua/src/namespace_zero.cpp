// The standard nodes of namespace 0 that clients expect: the folder tree,
// the reference type hierarchy, the base types and the Server object with
// its status, whose values are computed when read.
#include "server_internal.h"

#include <cstring>

namespace qopcua {

namespace {

// One node built by makeNode: a numeric id in namespace 0, its node class, a name used for both
// browse and display name, and the IsAbstract flag copied onto the node.
struct NodeRow {
    UA_UInt32 id;
    UA_NodeClass nodeClass;
    const char* name;
    bool isAbstract;
};

// Reference types, then their place in the hierarchy (child, parent).
const NodeRow referenceTypes[] = {
    {UA_NS0ID_REFERENCES, UA_NODECLASS_REFERENCETYPE, "References", true},
    {UA_NS0ID_NONHIERARCHICALREFERENCES, UA_NODECLASS_REFERENCETYPE, "NonHierarchicalReferences", true},
    {UA_NS0ID_HIERARCHICALREFERENCES, UA_NODECLASS_REFERENCETYPE, "HierarchicalReferences", true},
    {UA_NS0ID_HASCHILD, UA_NODECLASS_REFERENCETYPE, "HasChild", true},
    {UA_NS0ID_ORGANIZES, UA_NODECLASS_REFERENCETYPE, "Organizes", false},
    {UA_NS0ID_HASEVENTSOURCE, UA_NODECLASS_REFERENCETYPE, "HasEventSource", false},
    {UA_NS0ID_HASMODELLINGRULE, UA_NODECLASS_REFERENCETYPE, "HasModellingRule", false},
    {UA_NS0ID_HASENCODING, UA_NODECLASS_REFERENCETYPE, "HasEncoding", false},
    {UA_NS0ID_HASDESCRIPTION, UA_NODECLASS_REFERENCETYPE, "HasDescription", false},
    {UA_NS0ID_HASTYPEDEFINITION, UA_NODECLASS_REFERENCETYPE, "HasTypeDefinition", false},
    {UA_NS0ID_GENERATESEVENT, UA_NODECLASS_REFERENCETYPE, "GeneratesEvent", false},
    {UA_NS0ID_AGGREGATES, UA_NODECLASS_REFERENCETYPE, "Aggregates", true},
    {UA_NS0ID_HASSUBTYPE, UA_NODECLASS_REFERENCETYPE, "HasSubtype", false},
    {UA_NS0ID_HASPROPERTY, UA_NODECLASS_REFERENCETYPE, "HasProperty", false},
    {UA_NS0ID_HASCOMPONENT, UA_NODECLASS_REFERENCETYPE, "HasComponent", false},
    {UA_NS0ID_HASNOTIFIER, UA_NODECLASS_REFERENCETYPE, "HasNotifier", false},
    {UA_NS0ID_HASORDEREDCOMPONENT, UA_NODECLASS_REFERENCETYPE, "HasOrderedComponent", false},
};

// Applied by buildNamespaceZero after the reference types exist, since each id is looked up with
// find and dereferenced; every id here appears in referenceTypes. References and
// NonHierarchicalReferences have no row, and References is marked symmetric instead.
const struct {
    UA_UInt32 id;
    const char* inverseName;
} inverseNames[] = {
    {UA_NS0ID_ORGANIZES, "OrganizedBy"},         {UA_NS0ID_HASEVENTSOURCE, "EventSourceOf"},
    {UA_NS0ID_HASMODELLINGRULE, "ModellingRuleOf"}, {UA_NS0ID_HASENCODING, "EncodingOf"},
    {UA_NS0ID_HASDESCRIPTION, "DescriptionOf"},   {UA_NS0ID_HASTYPEDEFINITION, "TypeDefinitionOf"},
    {UA_NS0ID_GENERATESEVENT, "GeneratedBy"},     {UA_NS0ID_HASSUBTYPE, "SubtypeOf"},
    {UA_NS0ID_HASPROPERTY, "PropertyOf"},         {UA_NS0ID_HASCOMPONENT, "ComponentOf"},
    {UA_NS0ID_HASNOTIFIER, "NotifierOf"},         {UA_NS0ID_HASORDEREDCOMPONENT, "OrderedComponentOf"},
    {UA_NS0ID_HASCHILD, "ChildOf"},               {UA_NS0ID_AGGREGATES, "AggregatedBy"},
    {UA_NS0ID_HIERARCHICALREFERENCES, "InverseHierarchicalReferences"},
};

// Object, variable and data types created from this table. Rows for structures and enumerations
// belong here because the UA_TYPES loop in buildNamespaceZero only creates built-in kinds. The
// subtypes table below gives every non-root row of this table and of referenceTypes its parent.
const NodeRow typeNodes[] = {
    {UA_NS0ID_BASEOBJECTTYPE, UA_NODECLASS_OBJECTTYPE, "BaseObjectType", false},
    {UA_NS0ID_FOLDERTYPE, UA_NODECLASS_OBJECTTYPE, "FolderType", false},
    {UA_NS0ID_SERVERTYPE, UA_NODECLASS_OBJECTTYPE, "ServerType", false},
    {UA_NS0ID_BASEVARIABLETYPE, UA_NODECLASS_VARIABLETYPE, "BaseVariableType", true},
    {UA_NS0ID_BASEDATAVARIABLETYPE, UA_NODECLASS_VARIABLETYPE, "BaseDataVariableType", false},
    {UA_NS0ID_PROPERTYTYPE, UA_NODECLASS_VARIABLETYPE, "PropertyType", false},
    {UA_NS0ID_SERVERSTATUSTYPE, UA_NODECLASS_VARIABLETYPE, "ServerStatusType", false},
    {UA_NS0ID_BUILDINFOTYPE, UA_NODECLASS_VARIABLETYPE, "BuildInfoType", false},
    {UA_NS0ID_BASEDATATYPE, UA_NODECLASS_DATATYPE, "BaseDataType", true},
    {UA_NS0ID_STRUCTURE, UA_NODECLASS_DATATYPE, "Structure", true},
    {UA_NS0ID_ENUMERATION, UA_NODECLASS_DATATYPE, "Enumeration", true},
    {UA_NS0ID_SERVERSTATE, UA_NODECLASS_DATATYPE, "ServerState", false},
    {UA_NS0ID_BUILDINFO, UA_NODECLASS_DATATYPE, "BuildInfo", false},
    {UA_NS0ID_SERVERSTATUSDATATYPE, UA_NODECLASS_DATATYPE, "ServerStatusDataType", false},
    {296, UA_NODECLASS_DATATYPE, "Argument", false},
};

// HasSubtype (parent, child).
const UA_UInt32 subtypes[][2] = {
    {UA_NS0ID_REFERENCES, UA_NS0ID_NONHIERARCHICALREFERENCES},
    {UA_NS0ID_REFERENCES, UA_NS0ID_HIERARCHICALREFERENCES},
    {UA_NS0ID_HIERARCHICALREFERENCES, UA_NS0ID_HASCHILD},
    {UA_NS0ID_HIERARCHICALREFERENCES, UA_NS0ID_ORGANIZES},
    {UA_NS0ID_HIERARCHICALREFERENCES, UA_NS0ID_HASEVENTSOURCE},
    {UA_NS0ID_HASCHILD, UA_NS0ID_AGGREGATES},
    {UA_NS0ID_HASCHILD, UA_NS0ID_HASSUBTYPE},
    {UA_NS0ID_AGGREGATES, UA_NS0ID_HASPROPERTY},
    {UA_NS0ID_AGGREGATES, UA_NS0ID_HASCOMPONENT},
    {UA_NS0ID_HASCOMPONENT, UA_NS0ID_HASORDEREDCOMPONENT},
    {UA_NS0ID_HASEVENTSOURCE, UA_NS0ID_HASNOTIFIER},
    {UA_NS0ID_NONHIERARCHICALREFERENCES, UA_NS0ID_HASMODELLINGRULE},
    {UA_NS0ID_NONHIERARCHICALREFERENCES, UA_NS0ID_HASENCODING},
    {UA_NS0ID_NONHIERARCHICALREFERENCES, UA_NS0ID_HASDESCRIPTION},
    {UA_NS0ID_NONHIERARCHICALREFERENCES, UA_NS0ID_HASTYPEDEFINITION},
    {UA_NS0ID_NONHIERARCHICALREFERENCES, UA_NS0ID_GENERATESEVENT},
    {UA_NS0ID_BASEOBJECTTYPE, UA_NS0ID_FOLDERTYPE},
    {UA_NS0ID_BASEOBJECTTYPE, UA_NS0ID_SERVERTYPE},
    {UA_NS0ID_BASEVARIABLETYPE, UA_NS0ID_BASEDATAVARIABLETYPE},
    {UA_NS0ID_BASEVARIABLETYPE, UA_NS0ID_PROPERTYTYPE},
    {UA_NS0ID_BASEDATAVARIABLETYPE, UA_NS0ID_SERVERSTATUSTYPE},
    {UA_NS0ID_BASEDATAVARIABLETYPE, UA_NS0ID_BUILDINFOTYPE},
    {UA_NS0ID_BASEDATATYPE, UA_NS0ID_STRUCTURE},
    {UA_NS0ID_BASEDATATYPE, UA_NS0ID_ENUMERATION},
    {UA_NS0ID_ENUMERATION, UA_NS0ID_SERVERSTATE},
    {UA_NS0ID_STRUCTURE, UA_NS0ID_BUILDINFO},
    {UA_NS0ID_STRUCTURE, UA_NS0ID_SERVERSTATUSDATATYPE},
    {UA_NS0ID_STRUCTURE, 296},
};

// Folders (id, name, parent by Organizes).
const struct {
    // Each folder is created, linked from its parent by Organizes and typed as FolderType. Root,
    // the parent of the first three, is created just before this table is walked, and Types
    // precedes the four folders it organizes.
    UA_UInt32 id;
    const char* name;
    UA_UInt32 parent;
} folders[] = {
    {UA_NS0ID_OBJECTSFOLDER, "Objects", UA_NS0ID_ROOTFOLDER},
    {UA_NS0ID_TYPESFOLDER, "Types", UA_NS0ID_ROOTFOLDER},
    {UA_NS0ID_VIEWSFOLDER, "Views", UA_NS0ID_ROOTFOLDER},
    {UA_NS0ID_OBJECTTYPESFOLDER, "ObjectTypes", UA_NS0ID_TYPESFOLDER},
    {UA_NS0ID_VARIABLETYPESFOLDER, "VariableTypes", UA_NS0ID_TYPESFOLDER},
    {UA_NS0ID_DATATYPESFOLDER, "DataTypes", UA_NS0ID_TYPESFOLDER},
    {UA_NS0ID_REFERENCETYPESFOLDER, "ReferenceTypes", UA_NS0ID_TYPESFOLDER},
};

// The variables of the Server object; their values are computed on read.
const struct {
    // Each row names its parent, the reference type from that parent (HasProperty or
    // HasComponent), a type definition, a data type and a value rank, where -1 means scalar and 1
    // a one-dimensional array. Parents precede their children in the list.
    UA_UInt32 id;
    const char* name;
    UA_UInt32 parent;
    UA_UInt32 reference;
    UA_UInt32 type;
    UA_UInt32 dataType;
    UA_Int32 valueRank;
} serverVariables[] = {
    {UA_NS0ID_SERVER_SERVERARRAY, "ServerArray", UA_NS0ID_SERVER, UA_NS0ID_HASPROPERTY, UA_NS0ID_PROPERTYTYPE,
     UA_NS0ID_STRING, 1},
    {UA_NS0ID_SERVER_NAMESPACEARRAY, "NamespaceArray", UA_NS0ID_SERVER, UA_NS0ID_HASPROPERTY, UA_NS0ID_PROPERTYTYPE,
     UA_NS0ID_STRING, 1},
    {UA_NS0ID_SERVER_SERVERSTATUS, "ServerStatus", UA_NS0ID_SERVER, UA_NS0ID_HASCOMPONENT,
     UA_NS0ID_SERVERSTATUSTYPE, UA_NS0ID_SERVERSTATUSDATATYPE, -1},
    {UA_NS0ID_SERVER_SERVICELEVEL, "ServiceLevel", UA_NS0ID_SERVER, UA_NS0ID_HASPROPERTY, UA_NS0ID_PROPERTYTYPE,
     UA_NS0ID_BYTE, -1},
    {UA_NS0ID_SERVER_SERVERSTATUS_STARTTIME, "StartTime", UA_NS0ID_SERVER_SERVERSTATUS, UA_NS0ID_HASCOMPONENT,
     UA_NS0ID_BASEDATAVARIABLETYPE, UA_NS0ID_DATETIME, -1},
    {UA_NS0ID_SERVER_SERVERSTATUS_CURRENTTIME, "CurrentTime", UA_NS0ID_SERVER_SERVERSTATUS, UA_NS0ID_HASCOMPONENT,
     UA_NS0ID_BASEDATAVARIABLETYPE, UA_NS0ID_DATETIME, -1},
    {UA_NS0ID_SERVER_SERVERSTATUS_STATE, "State", UA_NS0ID_SERVER_SERVERSTATUS, UA_NS0ID_HASCOMPONENT,
     UA_NS0ID_BASEDATAVARIABLETYPE, UA_NS0ID_SERVERSTATE, -1},
    {UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO, "BuildInfo", UA_NS0ID_SERVER_SERVERSTATUS, UA_NS0ID_HASCOMPONENT,
     UA_NS0ID_BUILDINFOTYPE, UA_NS0ID_BUILDINFO, -1},
    {UA_NS0ID_SERVER_SERVERSTATUS_SECONDSTILLSHUTDOWN, "SecondsTillShutdown", UA_NS0ID_SERVER_SERVERSTATUS,
     UA_NS0ID_HASCOMPONENT, UA_NS0ID_BASEDATAVARIABLETYPE, UA_NS0ID_UINT32, -1},
    {UA_NS0ID_SERVER_SERVERSTATUS_SHUTDOWNREASON, "ShutdownReason", UA_NS0ID_SERVER_SERVERSTATUS,
     UA_NS0ID_HASCOMPONENT, UA_NS0ID_BASEDATAVARIABLETYPE, UA_NS0ID_LOCALIZEDTEXT, -1},
    {UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO_PRODUCTURI, "ProductUri", UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO,
     UA_NS0ID_HASCOMPONENT, UA_NS0ID_BASEDATAVARIABLETYPE, UA_NS0ID_STRING, -1},
    {UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO_MANUFACTURERNAME, "ManufacturerName",
     UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO, UA_NS0ID_HASCOMPONENT, UA_NS0ID_BASEDATAVARIABLETYPE, UA_NS0ID_STRING,
     -1},
    {UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO_PRODUCTNAME, "ProductName", UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO,
     UA_NS0ID_HASCOMPONENT, UA_NS0ID_BASEDATAVARIABLETYPE, UA_NS0ID_STRING, -1},
    {UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO_SOFTWAREVERSION, "SoftwareVersion",
     UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO, UA_NS0ID_HASCOMPONENT, UA_NS0ID_BASEDATAVARIABLETYPE, UA_NS0ID_STRING,
     -1},
    {UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO_BUILDNUMBER, "BuildNumber", UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO,
     UA_NS0ID_HASCOMPONENT, UA_NS0ID_BASEDATAVARIABLETYPE, UA_NS0ID_STRING, -1},
    {UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO_BUILDDATE, "BuildDate", UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO,
     UA_NS0ID_HASCOMPONENT, UA_NS0ID_BASEDATAVARIABLETYPE, UA_NS0ID_DATETIME, -1},
};

// Creates a node with the id and name in namespace 0 and an empty display-name locale, hands
// ownership to the address space, and returns a reference for the caller to set more fields. The
// reference is taken before the move; moving the unique_ptr does not move the node object itself.
Node& makeNode(UA_Server* server, UA_UInt32 id, UA_NodeClass nodeClass, const char* name)
{
    auto node = std::make_unique<Node>();
    Node& ref = *node;
    node->nodeId = ns0(id);
    node->nodeClass = nodeClass;
    // Both name copies are allocated, so the node owns its strings.
    node->browseName = UA_QUALIFIEDNAME_ALLOC(0, name);
    node->displayName = UA_LOCALIZEDTEXT_ALLOC("", name);
    server->addressSpace.insert(std::move(node));
    return ref;
}

// Source, reference type and target are all numeric ids in namespace 0.
void link(UA_Server* server, UA_UInt32 source, UA_UInt32 referenceType, UA_UInt32 target)
{
    server->addressSpace.addReference(ns0(source), ns0(referenceType), ns0(target));
}

// Fills a data value from the server's state for one Server variable.
UA_StatusCode serverVariableValue(UA_Server* server, UA_UInt32 id, UA_Variant& v)
{
    // Builds the value afresh on each call, so times and build info reflect the server at read
    // time. Every case copies into v, leaving v owning its data apart from the server. Ids not in
    // the switch give BadNodeIdUnknown.
    const UA_ServerConfig& config = server->config;
    const UA_BuildInfo& bi = config.buildInfo;
    switch (id) {
    case UA_NS0ID_SERVER_SERVERARRAY:
        // ServerArray holds exactly one element, this server's application URI.
        return UA_Variant_setArrayCopy(&v, &config.applicationDescription.applicationUri, 1,
                                       &UA_TYPES[UA_TYPES_STRING]);
    case UA_NS0ID_SERVER_NAMESPACEARRAY: {
        // These strings point into server->namespaces without copying; setArrayCopy deep-copies
        // them before the vector goes away.
        std::vector<UA_String> uris;
        for (const std::string& s : server->namespaces)
            uris.push_back(UA_STRING(s.c_str()));
        return UA_Variant_setArrayCopy(&v, uris.data(), uris.size(), &UA_TYPES[UA_TYPES_STRING]);
    }
    case UA_NS0ID_SERVER_SERVERSTATUS: {
        // Init zeroes every field first, so those not set below, such as secondsTillShutdown and
        // shutdownReason, read as zero and empty.
        UA_ServerStatusDataType status;
        UA_ServerStatusDataType_init(&status);
        status.startTime = server->startTime;
        status.currentTime = UA_DateTime_now();
        status.state = UA_SERVERSTATE_RUNNING;
        status.buildInfo = bi; // shallow: copied by setScalarCopy below
        return UA_Variant_setScalarCopy(&v, &status, &UA_TYPES[UA_TYPES_SERVERSTATUSDATATYPE]);
    }
    case UA_NS0ID_SERVER_SERVICELEVEL: {
        // ServiceLevel is always reported as 255, and State below is always Running.
        const UA_Byte level = 255;
        return UA_Variant_setScalarCopy(&v, &level, &UA_TYPES[UA_TYPES_BYTE]);
    }
    case UA_NS0ID_SERVER_SERVERSTATUS_STARTTIME:
        return UA_Variant_setScalarCopy(&v, &server->startTime, &UA_TYPES[UA_TYPES_DATETIME]);
    case UA_NS0ID_SERVER_SERVERSTATUS_CURRENTTIME: {
        const UA_DateTime now = UA_DateTime_now();
        return UA_Variant_setScalarCopy(&v, &now, &UA_TYPES[UA_TYPES_DATETIME]);
    }
    case UA_NS0ID_SERVER_SERVERSTATUS_STATE: {
        const UA_ServerState state = UA_SERVERSTATE_RUNNING;
        return UA_Variant_setScalarCopy(&v, &state, &UA_TYPES[UA_TYPES_SERVERSTATE]);
    }
    case UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO:
        return UA_Variant_setScalarCopy(&v, &bi, &UA_TYPES[UA_TYPES_BUILDINFO]);
    // No shutdown is ever announced: zero seconds here and an empty reason below.
    case UA_NS0ID_SERVER_SERVERSTATUS_SECONDSTILLSHUTDOWN: {
        const UA_UInt32 zero = 0;
        return UA_Variant_setScalarCopy(&v, &zero, &UA_TYPES[UA_TYPES_UINT32]);
    }
    case UA_NS0ID_SERVER_SERVERSTATUS_SHUTDOWNREASON: {
        const UA_LocalizedText empty{};
        return UA_Variant_setScalarCopy(&v, &empty, &UA_TYPES[UA_TYPES_LOCALIZEDTEXT]);
    }
    case UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO_PRODUCTURI:
        return UA_Variant_setScalarCopy(&v, &bi.productUri, &UA_TYPES[UA_TYPES_STRING]);
    case UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO_MANUFACTURERNAME:
        return UA_Variant_setScalarCopy(&v, &bi.manufacturerName, &UA_TYPES[UA_TYPES_STRING]);
    case UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO_PRODUCTNAME:
        return UA_Variant_setScalarCopy(&v, &bi.productName, &UA_TYPES[UA_TYPES_STRING]);
    case UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO_SOFTWAREVERSION:
        return UA_Variant_setScalarCopy(&v, &bi.softwareVersion, &UA_TYPES[UA_TYPES_STRING]);
    case UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO_BUILDNUMBER:
        return UA_Variant_setScalarCopy(&v, &bi.buildNumber, &UA_TYPES[UA_TYPES_STRING]);
    case UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO_BUILDDATE:
        return UA_Variant_setScalarCopy(&v, &bi.buildDate, &UA_TYPES[UA_TYPES_DATETIME]);
    default:
        return UA_STATUSCODE_BADNODEIDUNKNOWN;
    }
}

// Data-source read callback of the Server variables; the session and context arguments are unused.
// Any index range is refused with BadIndexRangeNoData, even for the two array variables. The node
// id is read as numeric, which holds for every node that buildNamespaceZero gives this callback.
UA_StatusCode readServerVariable(UA_Server* server, const UA_NodeId*, void*, const UA_NodeId* nodeId, void*,
                                 UA_Boolean includeSourceTimeStamp, const UA_NumericRange* range,
                                 UA_DataValue* value)
{
    if (range)
        return UA_STATUSCODE_BADINDEXRANGENODATA;
    UA_StatusCode rv = serverVariableValue(server, nodeId->identifier.numeric, value->value);
    // On failure the status is returned before hasValue or a timestamp is set.
    if (rv != UA_STATUSCODE_GOOD)
        return rv;
    value->hasValue = true;
    // Only a source timestamp is set, to the time of the read; no server timestamp is filled here.
    if (includeSourceTimeStamp) {
        value->hasSourceTimestamp = true;
        value->sourceTimestamp = UA_DateTime_now();
    }
    return UA_STATUSCODE_GOOD;
}

} // namespace

// Fills the address space in dependency order. Reference types come first, then their symmetric
// flag and inverse names, which need those nodes to exist. Then follow the types, the built-in
// data types, the HasSubtype links, the folder tree, and lastly the Server object with its
// variables.
void buildNamespaceZero(UA_Server* server)
{
    for (const NodeRow& row : referenceTypes)
        makeNode(server, row.id, row.nodeClass, row.name).isAbstract = row.isAbstract;
    // References has no inverse-name row, and it is the only node given the symmetric flag here.
    server->addressSpace.find(ns0(UA_NS0ID_REFERENCES))->symmetric = true;
    for (const auto& row : inverseNames)
        server->addressSpace.find(ns0(row.id))->inverseName = UA_LOCALIZEDTEXT_ALLOC("", row.inverseName);
    for (const NodeRow& row : typeNodes)
        makeNode(server, row.id, row.nodeClass, row.name).isAbstract = row.isAbstract;
    // Adds a DataType node for each built-in kind in UA_TYPES, each linked directly under
    // BaseDataType. Entries whose type id equals Structure or BaseDataType are skipped because
    // typeNodes already made those nodes.
    for (const UA_DataType& t : UA_TYPES) {
        if (t.typeKind <= UA_DATATYPEKIND_DIAGNOSTICINFO && t.typeId.identifier.numeric != UA_NS0ID_STRUCTURE &&
            t.typeId.identifier.numeric != UA_NS0ID_BASEDATATYPE) {
            makeNode(server, t.typeId.identifier.numeric, UA_NODECLASS_DATATYPE, t.typeName);
            link(server, UA_NS0ID_BASEDATATYPE, UA_NS0ID_HASSUBTYPE, t.typeId.identifier.numeric);
        }
    }
    // Each pair links parent to child with HasSubtype, placing every reference type and type from
    // the two tables under its root.
    for (const auto& pair : subtypes)
        link(server, pair[0], UA_NS0ID_HASSUBTYPE, pair[1]);

    // Root has no parent, but it is typed as a folder like the rows below.
    makeNode(server, UA_NS0ID_ROOTFOLDER, UA_NODECLASS_OBJECT, "Root");
    link(server, UA_NS0ID_ROOTFOLDER, UA_NS0ID_HASTYPEDEFINITION, UA_NS0ID_FOLDERTYPE);
    for (const auto& f : folders) {
        makeNode(server, f.id, UA_NODECLASS_OBJECT, f.name);
        link(server, f.parent, UA_NS0ID_ORGANIZES, f.id);
        link(server, f.id, UA_NS0ID_HASTYPEDEFINITION, UA_NS0ID_FOLDERTYPE);
    }
    // Connects each type folder to the root of its hierarchy, so browsing from Types reaches every
    // type and reference type node.
    link(server, UA_NS0ID_OBJECTTYPESFOLDER, UA_NS0ID_ORGANIZES, UA_NS0ID_BASEOBJECTTYPE);
    link(server, UA_NS0ID_VARIABLETYPESFOLDER, UA_NS0ID_ORGANIZES, UA_NS0ID_BASEVARIABLETYPE);
    link(server, UA_NS0ID_DATATYPESFOLDER, UA_NS0ID_ORGANIZES, UA_NS0ID_BASEDATATYPE);
    link(server, UA_NS0ID_REFERENCETYPESFOLDER, UA_NS0ID_ORGANIZES, UA_NS0ID_REFERENCES);

    // The Server object sits under Objects; its variables follow, each answered by
    // readServerVariable rather than a stored value.
    makeNode(server, UA_NS0ID_SERVER, UA_NODECLASS_OBJECT, "Server");
    link(server, UA_NS0ID_OBJECTSFOLDER, UA_NS0ID_ORGANIZES, UA_NS0ID_SERVER);
    link(server, UA_NS0ID_SERVER, UA_NS0ID_HASTYPEDEFINITION, UA_NS0ID_SERVERTYPE);
    for (const auto& v : serverVariables) {
        Node& node = makeNode(server, v.id, UA_NODECLASS_VARIABLE, v.name);
        node.dataType = ns0(v.dataType);
        node.valueRank = v.valueRank;
        // Read access only. Because hasDataSource is set, reads go to readServerVariable and no
        // value is stored on the node.
        node.accessLevel = UA_ACCESSLEVELMASK_READ;
        node.hasDataSource = true;
        node.dataSource.read = readServerVariable;
        // A one-dimensional array of unknown length gets the array dimensions {0}; scalars (-1)
        // get none.
        if (v.valueRank == 1)
            node.arrayDimensions.push_back(0);
        link(server, v.parent, v.reference, v.id);
        // The type definition comes from the row's type column, e.g. PropertyType for ServerArray
        // and BuildInfoType for BuildInfo.
        link(server, v.id, UA_NS0ID_HASTYPEDEFINITION, v.type);
    }
}

} // namespace qopcua
