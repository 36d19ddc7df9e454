// The gateway's address space: its identity, the fixed folders, the bus
// arbiter methods and one node per variable, message and tag of the station.
// A node the server refuses (its id already taken) is left out.
#include "BusKernOpcuaGateway.h"

#include <cstdio>

namespace buskern {
namespace opcua {

namespace {

const char* const kProductUri = "http://quendrix.example";
// A variable's node is ns=1;i=20000+identifier, a tag's 30000+tag_id: identifier 0x0012 gives
// 20018, tag_id 5 gives 30005.
constexpr UA_UInt32 kVariableBase = 20000;
constexpr UA_UInt32 kTagBase = 30000;

// Numeric ids of the fixed folders in namespace 1.
enum Folder : UA_UInt32 {
    kDevice = 10000,
    kArbiter = 10001,
    kArbiterStatus = 10002,
    kArbiterControls = 10003,
    kMedium = 10004,
    kMediumStatus = 10005,
    kMediumControls = 10006,
    kVariables = 10007,
    kMessages = 10008,
    kTags = 10009,
    kVariablesOut = 10010,
    kVariablesIn = 10011,
    kMessagesOut = 10012,
    kMessagesIn = 10013,
    kTagsOut = 10014,
    kTagsIn = 10015,
};

// Records per group and direction; addFolders creates a group's folders only where these are
// non-zero.
struct Counts {
    uint16_t consumedVars = 0, producedVars = 0;
    uint16_t receivedMsgs = 0, emittedMsgs = 0;
    uint16_t readOnlyTags = 0, writableTags = 0;
};

// A record with a null pointer or with any other type or access right is counted nowhere; a
// message of type 0 counts as received.
Counts countRecords(const FIPCONTEXT* ctx)
{
    Counts n;
    for (uint16_t i = 0; i < ctx->nb_variables; ++i) {
        const FIP_USERVAR* v = ctx->variables[i].var;
        n.consumedVars += v && v->type == VAR_TYPE_CONSUMED;
        n.producedVars += v && v->type == VAR_TYPE_PRODUCED;
    }
    for (uint16_t i = 0; i < ctx->nb_messages; ++i) {
        const FIP_USERMSG* m = ctx->messages[i].msg;
        n.receivedMsgs += m && m->type == 0;
        n.emittedMsgs += m && m->type == MSG_TYPE_EMITTED;
    }
    for (uint16_t i = 0; i < ctx->nb_tags; ++i) {
        const FIP_USERTAG* t = ctx->tags[i].tag;
        n.readOnlyTags += t && t->access_rights == TAG_ACCESS_READ;
        n.writableTags += t && t->access_rights == TAG_ACCESS_WRITE;
    }
    return n;
}

void setIdentity(UA_ServerConfig* config)
{
    UA_BuildInfo& b = config->buildInfo;
    // Cleared first so the strings already there are freed before new ones are set.
    UA_BuildInfo_clear(&b);
    b.productUri = UA_String_fromChars(kProductUri);
    b.manufacturerName = UA_String_fromChars("Quendrix");
    b.productName = UA_String_fromChars("VIZ-IREDU Gateway Server");
    b.softwareVersion = UA_String_fromChars("1.0.0");
    // The build date is the moment this runs, not a fixed date.
    b.buildDate = UA_DateTime_now();
    UA_ApplicationDescription& a = config->applicationDescription;
    UA_ApplicationDescription_clear(&a);
    a.applicationUri = UA_String_fromChars("urn:viziredu.server.application");
    a.productUri = UA_String_fromChars(kProductUri);
    a.applicationName = UA_LOCALIZEDTEXT_ALLOC("en_US", "Quendrix - VIZ-IREDU Server Application");
    a.applicationType = UA_APPLICATIONTYPE_SERVER;
    // Each endpoint holds its own copy of the application description, so the endpoints must
    // already exist when this runs, or they keep the old identity.
    for (size_t i = 0; i < config->endpointsSize; ++i) {
        UA_ApplicationDescription_clear(&config->endpoints[i].server);
        UA_ApplicationDescription_copy(&a, &config->endpoints[i].server);
    }
}

// Points at s without allocating; it is used only in attributes handed straight to an add call.
UA_LocalizedText text(const char* s)
{
    return UA_LOCALIZEDTEXT(const_cast<char*>("en_US"), const_cast<char*>(s));
}

void addFolder(UA_Server* server, UA_UInt32 id, const char* name, const UA_NodeId& parent)
{
    UA_ObjectAttributes attr = UA_ObjectAttributes_default;
    attr.displayName = text(name);
    attr.description = text(name);
    // The result is ignored: a folder whose id is taken is left out, and the browse name is the
    // display name.
    UA_Server_addObjectNode(server, UA_NODEID_NUMERIC(1, id), parent, UA_NODEID_NUMERIC(0, UA_NS0ID_ORGANIZES),
                            UA_QUALIFIEDNAME(1, const_cast<char*>(name)),
                            UA_NODEID_NUMERIC(0, UA_NS0ID_FOLDERTYPE), attr, nullptr, nullptr);
}

void addFolder(UA_Server* server, UA_UInt32 id, const char* name, UA_UInt32 parent)
{
    addFolder(server, id, name, UA_NODEID_NUMERIC(1, parent));
}

// A record group's folder under the device, with its output and input
// folders; each folder only when it has records. The output folders are
// named "Ouput": clients browse by that name.
void addGroup(UA_Server* server, UA_UInt32 id, const char* name, UA_UInt32 outputId, uint16_t outputs,
              UA_UInt32 inputId, uint16_t inputs)
{
    // The group folder exists only when either direction has records: 3 emitted messages and 0
    // received give Messages and its output folder, with no Input.
    if (outputs || inputs)
        addFolder(server, id, name, kDevice);
    if (outputs)
        addFolder(server, outputId, "Ouput", id);
    if (inputs)
        addFolder(server, inputId, "Input", id);
}

void addFolders(UA_Server* server, const Counts& n)
{
    // The device folder hangs under the standard Objects folder; the arbiter and medium folders
    // are always added, whatever the counts.
    addFolder(server, kDevice, "FIP Device", UA_NODEID_NUMERIC(0, UA_NS0ID_OBJECTSFOLDER));
    addFolder(server, kArbiter, "Arbiter", kDevice);
    addFolder(server, kArbiterStatus, "Status", kArbiter);
    addFolder(server, kArbiterControls, "Controls", kArbiter);
    addFolder(server, kMedium, "Medium", kDevice);
    addFolder(server, kMediumStatus, "Status", kMedium);
    addFolder(server, kMediumControls, "Controls", kMedium);
    addGroup(server, kVariables, "Variables", kVariablesOut, n.producedVars, kVariablesIn, n.consumedVars);
    addGroup(server, kMessages, "Messages", kMessagesOut, n.emittedMsgs, kMessagesIn, n.receivedMsgs);
    addGroup(server, kTags, "Tags", kTagsOut, n.writableTags, kTagsIn, n.readOnlyTags);
}

void addMethod(UA_Server* server, const char* name, UA_MethodCallback callback, Gateway* gateway)
{
    UA_MethodAttributes attr = UA_MethodAttributes_default;
    attr.displayName = text(name);
    attr.description = text(name);
    attr.executable = true;
    attr.userExecutable = true;
    // The node id is the name as a string (Start BA, for example), with no input or output
    // arguments; the gateway becomes the method context that the bus arbiter methods cast back.
    UA_Server_addMethodNode(server, UA_NODEID_STRING(1, const_cast<char*>(name)),
                            UA_NODEID_NUMERIC(1, kArbiterControls), UA_NODEID_NUMERIC(0, UA_NS0ID_HASCOMPONENT),
                            UA_QUALIFIEDNAME(1, const_cast<char*>(name)), attr, callback, 0, nullptr, 0, nullptr,
                            gateway, nullptr);
}

void addVariable(UA_Server* server, const UA_NodeId& id, const char* name, UA_UInt32 folder, UA_Byte accessLevel,
                 const UA_DataSource& source, void* context)
{
    UA_VariableAttributes attr = UA_VariableAttributes_default;
    attr.displayName = text(name);
    attr.description = text(name);
    attr.accessLevel = accessLevel;
    // The user access level copies the node's own, so nothing is narrowed per user here.
    attr.userAccessLevel = accessLevel;
    UA_Server_addDataSourceVariableNode(server, id, UA_NODEID_NUMERIC(1, folder),
                                        UA_NODEID_NUMERIC(0, UA_NS0ID_ORGANIZES),
                                        UA_QUALIFIEDNAME(1, const_cast<char*>(name)),
                                        UA_NODEID_NUMERIC(0, UA_NS0ID_BASEDATAVARIABLETYPE), attr, source, context,
                                        nullptr);
}

constexpr UA_Byte kRead = UA_ACCESSLEVELMASK_READ;
constexpr UA_Byte kWrite = UA_ACCESSLEVELMASK_WRITE;

void addVariableNodes(UA_Server* server, FIPCONTEXT* ctx)
{
    // 64 bytes hold the longest name, OUT - ID(0xffff); snprintf truncates anything longer.
    char name[64];
    for (uint16_t i = 0; i < ctx->nb_variables; ++i) {
        FIP_VAR_CTX* v = &ctx->variables[i];
        if (!v->var)
            continue;
        const UA_NodeId id = UA_NODEID_NUMERIC(1, kVariableBase + v->var->identifier);
        // A consumed variable is read-only under the variables' Input folder, a produced one
        // readable and writable under the output folder; other types get no node.
        if (v->var->type == VAR_TYPE_CONSUMED) {
            snprintf(name, sizeof name, "IN - ID(0x%04x)", v->var->identifier);
            addVariable(server, id, name, kVariablesIn, kRead, kConsumedVarSource, v);
        } else if (v->var->type == VAR_TYPE_PRODUCED) {
            snprintf(name, sizeof name, "OUT - ID(0x%04x)", v->var->identifier);
            addVariable(server, id, name, kVariablesOut, kRead | kWrite, kProducedVarSource, v);
        }
    }
}

void addMessageNodes(UA_Server* server, FIPCONTEXT* ctx)
{
    // The id buffer holds the longest string id, four hex digits on each side, with room to spare.
    char name[64], id[32];
    for (uint16_t i = 0; i < ctx->nb_messages; ++i) {
        FIP_MSG_CTX* m = &ctx->messages[i];
        if (!m->msg)
            continue;
        const unsigned dst = m->msg->destination_identifier, src = m->msg->source_identifier;
        // A received message (type 0) is read-only; an emitted one is write-only, with no read
        // bit.
        if (m->msg->type == 0) {
            snprintf(name, sizeof name, "IN - ID(0x%04x) from ID(0x%04x)", dst, src);
            // Destination 0x0102 and source 0x0304 give 0102hFrom0304h here, and 0304hTo0102h for
            // an emitted message, with the source first.
            snprintf(id, sizeof id, "%04xhFrom%04xh", dst, src);
            addVariable(server, UA_NODEID_STRING(1, id), name, kMessagesIn, kRead, kReceivedMsgSource, m);
        } else if (m->msg->type == MSG_TYPE_EMITTED) {
            snprintf(name, sizeof name, "OUT - ID(0x%04x) to ID(0x%04x)", src, dst);
            snprintf(id, sizeof id, "%04xhTo%04xh", src, dst);
            addVariable(server, UA_NODEID_STRING(1, id), name, kMessagesOut, kWrite, kEmittedMsgSource, m);
        }
    }
}

void addTagNodes(UA_Server* server, FIPCONTEXT* ctx)
{
    for (uint16_t i = 0; i < ctx->nb_tags; ++i) {
        FIP_TAG_CTX* t = &ctx->tags[i];
        if (!t->tag)
            continue;
        const UA_NodeId id = UA_NODEID_NUMERIC(1, kTagBase + t->tag->tag_id);
        // The tag's own name is the display and browse name: a read-only tag goes under the tags'
        // Input folder, a writable one under the output folder with read and write; other access
        // rights get no node.
        if (t->tag->access_rights == TAG_ACCESS_READ)
            addVariable(server, id, t->tag->tag_name, kTagsIn, kRead, kReadOnlyTagSource, t);
        else if (t->tag->access_rights == TAG_ACCESS_WRITE)
            addVariable(server, id, t->tag->tag_name, kTagsOut, kRead | kWrite, kWritableTagSource, t);
    }
}

} // namespace

void buildAddressSpace(UA_Server* server, FIPCONTEXT* context, Gateway* gateway)
{
    // Counting first lets addFolders create only the folders the records need, before any node
    // goes into them.
    const Counts counts = countRecords(context);
    setIdentity(UA_Server_getConfig(server));
    addFolders(server, counts);
    // The methods go into the arbiter's Controls folder, which addFolders created just before.
    addMethod(server, "Start BA", startBAMethod, gateway);
    addMethod(server, "Stop BA", stopBAMethod, gateway);
    addMethod(server, "Toggle BA", toggleBAMethod, gateway);
    // The record nodes come last, once their parent folders exist.
    addVariableNodes(server, context);
    addMessageNodes(server, context);
    addTagNodes(server, context);
}

} // namespace opcua
} // namespace buskern
