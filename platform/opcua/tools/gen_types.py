#!/usr/bin/env python3
"""Generates the structure types of the OPC UA server library.

Writes include/open62541/types_generated.h (indices, C structures, enums and
typed helpers) and src/types_generated.cpp (member tables and UA_TYPES) from
the table below. Run it after changing the table; its output is committed."""
import os

BUILTINS = [  # name, numeric type id (its built-in id is the same)
    ("Boolean", 1), ("SByte", 2), ("Byte", 3), ("Int16", 4), ("UInt16", 5), ("Int32", 6),
    ("UInt32", 7), ("Int64", 8), ("UInt64", 9), ("Float", 10), ("Double", 11), ("String", 12),
    ("DateTime", 13), ("Guid", 14), ("ByteString", 15), ("XmlElement", 16), ("NodeId", 17),
    ("ExpandedNodeId", 18), ("StatusCode", 19), ("QualifiedName", 20), ("LocalizedText", 21),
    ("ExtensionObject", 22), ("DataValue", 23), ("Variant", 24), ("DiagnosticInfo", 25),
]
POINTER_FREE_BUILTINS = {"Boolean", "SByte", "Byte", "Int16", "UInt16", "Int32", "UInt32", "Int64",
                         "UInt64", "Float", "Double", "DateTime", "Guid", "StatusCode"}

ENUMS = [  # name, type id, values
    ("NodeClass", 257, [("UNSPECIFIED", 0), ("OBJECT", 1), ("VARIABLE", 2), ("METHOD", 4),
                        ("OBJECTTYPE", 8), ("VARIABLETYPE", 16), ("REFERENCETYPE", 32),
                        ("DATATYPE", 64), ("VIEW", 128)]),
    ("MessageSecurityMode", 302, [("INVALID", 0), ("NONE", 1), ("SIGN", 2), ("SIGNANDENCRYPT", 3)]),
    ("UserTokenType", 303, [("ANONYMOUS", 0), ("USERNAME", 1), ("CERTIFICATE", 2), ("ISSUEDTOKEN", 3)]),
    ("ApplicationType", 307, [("SERVER", 0), ("CLIENT", 1), ("CLIENTANDSERVER", 2), ("DISCOVERYSERVER", 3)]),
    ("SecurityTokenRequestType", 315, [("ISSUE", 0), ("RENEW", 1)]),
    ("BrowseDirection", 510, [("FORWARD", 0), ("INVERSE", 1), ("BOTH", 2), ("INVALID", 3)]),
    ("TimestampsToReturn", 625, [("SOURCE", 0), ("SERVER", 1), ("BOTH", 2), ("NEITHER", 3), ("INVALID", 4)]),
    ("MonitoringMode", 716, [("DISABLED", 0), ("SAMPLING", 1), ("REPORTING", 2)]),
    ("DataChangeTrigger", 717, [("STATUS", 0), ("STATUSVALUE", 1), ("STATUSVALUETIMESTAMP", 2)]),
    ("ServerState", 852, [("RUNNING", 0), ("FAILED", 1), ("NOCONFIGURATION", 2), ("SUSPENDED", 3),
                          ("SHUTDOWN", 4), ("TEST", 5), ("COMMUNICATIONFAULT", 6), ("UNKNOWN", 7)]),
]

RH = ("requestHeader", "RequestHeader")
RS = ("responseHeader", "ResponseHeader")
DIAG = ("diagnosticInfos", "DiagnosticInfo[]")
ATTR_BASE = [("specifiedAttributes", "UInt32"), ("displayName", "LocalizedText"),
             ("description", "LocalizedText"), ("writeMask", "UInt32"), ("userWriteMask", "UInt32")]

STRUCTS = [  # name, type id, binary encoding id, fields (type[] = array)
    ("RequestHeader", 389, 391, [("authenticationToken", "NodeId"), ("timestamp", "DateTime"),
        ("requestHandle", "UInt32"), ("returnDiagnostics", "UInt32"), ("auditEntryId", "String"),
        ("timeoutHint", "UInt32"), ("additionalHeader", "ExtensionObject")]),
    ("ResponseHeader", 392, 394, [("timestamp", "DateTime"), ("requestHandle", "UInt32"),
        ("serviceResult", "StatusCode"), ("serviceDiagnostics", "DiagnosticInfo"),
        ("stringTable", "String[]"), ("additionalHeader", "ExtensionObject")]),
    ("ServiceFault", 395, 397, [RS]),
    ("ChannelSecurityToken", 441, 443, [("channelId", "UInt32"), ("tokenId", "UInt32"),
        ("createdAt", "DateTime"), ("revisedLifetime", "UInt32")]),
    ("OpenSecureChannelRequest", 444, 446, [RH, ("clientProtocolVersion", "UInt32"),
        ("requestType", "SecurityTokenRequestType"), ("securityMode", "MessageSecurityMode"),
        ("clientNonce", "ByteString"), ("requestedLifetime", "UInt32")]),
    ("OpenSecureChannelResponse", 447, 449, [RS, ("serverProtocolVersion", "UInt32"),
        ("securityToken", "ChannelSecurityToken"), ("serverNonce", "ByteString")]),
    ("CloseSecureChannelRequest", 450, 452, [RH]),
    ("CloseSecureChannelResponse", 453, 455, [RS]),
    ("UserTokenPolicy", 304, 306, [("policyId", "String"), ("tokenType", "UserTokenType"),
        ("issuedTokenType", "String"), ("issuerEndpointUrl", "String"), ("securityPolicyUri", "String")]),
    ("ApplicationDescription", 308, 310, [("applicationUri", "String"), ("productUri", "String"),
        ("applicationName", "LocalizedText"), ("applicationType", "ApplicationType"),
        ("gatewayServerUri", "String"), ("discoveryProfileUri", "String"), ("discoveryUrls", "String[]")]),
    ("EndpointDescription", 312, 314, [("endpointUrl", "String"), ("server", "ApplicationDescription"),
        ("serverCertificate", "ByteString"), ("securityMode", "MessageSecurityMode"),
        ("securityPolicyUri", "String"), ("userIdentityTokens", "UserTokenPolicy[]"),
        ("transportProfileUri", "String"), ("securityLevel", "Byte")]),
    ("GetEndpointsRequest", 426, 428, [RH, ("endpointUrl", "String"), ("localeIds", "String[]"),
        ("profileUris", "String[]")]),
    ("GetEndpointsResponse", 429, 431, [RS, ("endpoints", "EndpointDescription[]")]),
    ("FindServersRequest", 420, 422, [RH, ("endpointUrl", "String"), ("localeIds", "String[]"),
        ("serverUris", "String[]")]),
    ("FindServersResponse", 423, 425, [RS, ("servers", "ApplicationDescription[]")]),
    ("SignedSoftwareCertificate", 344, 346, [("certificateData", "ByteString"), ("signature", "ByteString")]),
    ("SignatureData", 456, 458, [("algorithm", "String"), ("signature", "ByteString")]),
    ("CreateSessionRequest", 459, 461, [RH, ("clientDescription", "ApplicationDescription"),
        ("serverUri", "String"), ("endpointUrl", "String"), ("sessionName", "String"),
        ("clientNonce", "ByteString"), ("clientCertificate", "ByteString"),
        ("requestedSessionTimeout", "Double"), ("maxResponseMessageSize", "UInt32")]),
    ("CreateSessionResponse", 462, 464, [RS, ("sessionId", "NodeId"), ("authenticationToken", "NodeId"),
        ("revisedSessionTimeout", "Double"), ("serverNonce", "ByteString"),
        ("serverCertificate", "ByteString"), ("serverEndpoints", "EndpointDescription[]"),
        ("serverSoftwareCertificates", "SignedSoftwareCertificate[]"),
        ("serverSignature", "SignatureData"), ("maxRequestMessageSize", "UInt32")]),
    ("ActivateSessionRequest", 465, 467, [RH, ("clientSignature", "SignatureData"),
        ("clientSoftwareCertificates", "SignedSoftwareCertificate[]"), ("localeIds", "String[]"),
        ("userIdentityToken", "ExtensionObject"), ("userTokenSignature", "SignatureData")]),
    ("ActivateSessionResponse", 468, 470, [RS, ("serverNonce", "ByteString"), ("results", "StatusCode[]"), DIAG]),
    ("CloseSessionRequest", 471, 473, [RH, ("deleteSubscriptions", "Boolean")]),
    ("CloseSessionResponse", 474, 476, [RS]),
    ("AnonymousIdentityToken", 319, 321, [("policyId", "String")]),
    ("UserNameIdentityToken", 322, 324, [("policyId", "String"), ("userName", "String"),
        ("password", "ByteString"), ("encryptionAlgorithm", "String")]),
    ("ViewDescription", 511, 513, [("viewId", "NodeId"), ("timestamp", "DateTime"), ("viewVersion", "UInt32")]),
    ("BrowseDescription", 514, 516, [("nodeId", "NodeId"), ("browseDirection", "BrowseDirection"),
        ("referenceTypeId", "NodeId"), ("includeSubtypes", "Boolean"), ("nodeClassMask", "UInt32"),
        ("resultMask", "UInt32")]),
    ("ReferenceDescription", 518, 520, [("referenceTypeId", "NodeId"), ("isForward", "Boolean"),
        ("nodeId", "ExpandedNodeId"), ("browseName", "QualifiedName"), ("displayName", "LocalizedText"),
        ("nodeClass", "NodeClass"), ("typeDefinition", "ExpandedNodeId")]),
    ("BrowseResult", 522, 524, [("statusCode", "StatusCode"), ("continuationPoint", "ByteString"),
        ("references", "ReferenceDescription[]")]),
    ("BrowseRequest", 525, 527, [RH, ("view", "ViewDescription"), ("requestedMaxReferencesPerNode", "UInt32"),
        ("nodesToBrowse", "BrowseDescription[]")]),
    ("BrowseResponse", 528, 530, [RS, ("results", "BrowseResult[]"), DIAG]),
    ("BrowseNextRequest", 531, 533, [RH, ("releaseContinuationPoints", "Boolean"),
        ("continuationPoints", "ByteString[]")]),
    ("BrowseNextResponse", 534, 536, [RS, ("results", "BrowseResult[]"), DIAG]),
    ("RelativePathElement", 537, 539, [("referenceTypeId", "NodeId"), ("isInverse", "Boolean"),
        ("includeSubtypes", "Boolean"), ("targetName", "QualifiedName")]),
    ("RelativePath", 540, 542, [("elements", "RelativePathElement[]")]),
    ("BrowsePath", 543, 545, [("startingNode", "NodeId"), ("relativePath", "RelativePath")]),
    ("BrowsePathTarget", 546, 548, [("targetId", "ExpandedNodeId"), ("remainingPathIndex", "UInt32")]),
    ("BrowsePathResult", 549, 551, [("statusCode", "StatusCode"), ("targets", "BrowsePathTarget[]")]),
    ("TranslateBrowsePathsToNodeIdsRequest", 552, 554, [RH, ("browsePaths", "BrowsePath[]")]),
    ("TranslateBrowsePathsToNodeIdsResponse", 555, 557, [RS, ("results", "BrowsePathResult[]"), DIAG]),
    ("RegisterNodesRequest", 558, 560, [RH, ("nodesToRegister", "NodeId[]")]),
    ("RegisterNodesResponse", 561, 563, [RS, ("registeredNodeIds", "NodeId[]")]),
    ("UnregisterNodesRequest", 564, 566, [RH, ("nodesToUnregister", "NodeId[]")]),
    ("UnregisterNodesResponse", 567, 569, [RS]),
    ("ReadValueId", 626, 628, [("nodeId", "NodeId"), ("attributeId", "UInt32"), ("indexRange", "String"),
        ("dataEncoding", "QualifiedName")]),
    ("ReadRequest", 629, 631, [RH, ("maxAge", "Double"), ("timestampsToReturn", "TimestampsToReturn"),
        ("nodesToRead", "ReadValueId[]")]),
    ("ReadResponse", 632, 634, [RS, ("results", "DataValue[]"), DIAG]),
    ("WriteValue", 668, 670, [("nodeId", "NodeId"), ("attributeId", "UInt32"), ("indexRange", "String"),
        ("value", "DataValue")]),
    ("WriteRequest", 671, 673, [RH, ("nodesToWrite", "WriteValue[]")]),
    ("WriteResponse", 674, 676, [RS, ("results", "StatusCode[]"), DIAG]),
    ("Argument", 296, 298, [("name", "String"), ("dataType", "NodeId"), ("valueRank", "Int32"),
        ("arrayDimensions", "UInt32[]"), ("description", "LocalizedText")]),
    ("CallMethodRequest", 704, 706, [("objectId", "NodeId"), ("methodId", "NodeId"),
        ("inputArguments", "Variant[]")]),
    ("CallMethodResult", 707, 709, [("statusCode", "StatusCode"), ("inputArgumentResults", "StatusCode[]"),
        ("inputArgumentDiagnosticInfos", "DiagnosticInfo[]"), ("outputArguments", "Variant[]")]),
    ("CallRequest", 710, 712, [RH, ("methodsToCall", "CallMethodRequest[]")]),
    ("CallResponse", 713, 715, [RS, ("results", "CallMethodResult[]"), DIAG]),
    ("DataChangeFilter", 722, 724, [("trigger", "DataChangeTrigger"), ("deadbandType", "UInt32"),
        ("deadbandValue", "Double")]),
    ("MonitoringParameters", 740, 742, [("clientHandle", "UInt32"), ("samplingInterval", "Double"),
        ("filter", "ExtensionObject"), ("queueSize", "UInt32"), ("discardOldest", "Boolean")]),
    ("MonitoredItemCreateRequest", 743, 745, [("itemToMonitor", "ReadValueId"),
        ("monitoringMode", "MonitoringMode"), ("requestedParameters", "MonitoringParameters")]),
    ("MonitoredItemCreateResult", 746, 748, [("statusCode", "StatusCode"), ("monitoredItemId", "UInt32"),
        ("revisedSamplingInterval", "Double"), ("revisedQueueSize", "UInt32"),
        ("filterResult", "ExtensionObject")]),
    ("CreateMonitoredItemsRequest", 749, 751, [RH, ("subscriptionId", "UInt32"),
        ("timestampsToReturn", "TimestampsToReturn"), ("itemsToCreate", "MonitoredItemCreateRequest[]")]),
    ("CreateMonitoredItemsResponse", 752, 754, [RS, ("results", "MonitoredItemCreateResult[]"), DIAG]),
    ("MonitoredItemModifyRequest", 755, 757, [("monitoredItemId", "UInt32"),
        ("requestedParameters", "MonitoringParameters")]),
    ("MonitoredItemModifyResult", 758, 760, [("statusCode", "StatusCode"),
        ("revisedSamplingInterval", "Double"), ("revisedQueueSize", "UInt32"),
        ("filterResult", "ExtensionObject")]),
    ("ModifyMonitoredItemsRequest", 761, 763, [RH, ("subscriptionId", "UInt32"),
        ("timestampsToReturn", "TimestampsToReturn"), ("itemsToModify", "MonitoredItemModifyRequest[]")]),
    ("ModifyMonitoredItemsResponse", 764, 766, [RS, ("results", "MonitoredItemModifyResult[]"), DIAG]),
    ("SetMonitoringModeRequest", 767, 769, [RH, ("subscriptionId", "UInt32"),
        ("monitoringMode", "MonitoringMode"), ("monitoredItemIds", "UInt32[]")]),
    ("SetMonitoringModeResponse", 770, 772, [RS, ("results", "StatusCode[]"), DIAG]),
    ("DeleteMonitoredItemsRequest", 779, 781, [RH, ("subscriptionId", "UInt32"),
        ("monitoredItemIds", "UInt32[]")]),
    ("DeleteMonitoredItemsResponse", 782, 784, [RS, ("results", "StatusCode[]"), DIAG]),
    ("CreateSubscriptionRequest", 785, 787, [RH, ("requestedPublishingInterval", "Double"),
        ("requestedLifetimeCount", "UInt32"), ("requestedMaxKeepAliveCount", "UInt32"),
        ("maxNotificationsPerPublish", "UInt32"), ("publishingEnabled", "Boolean"), ("priority", "Byte")]),
    ("CreateSubscriptionResponse", 788, 790, [RS, ("subscriptionId", "UInt32"),
        ("revisedPublishingInterval", "Double"), ("revisedLifetimeCount", "UInt32"),
        ("revisedMaxKeepAliveCount", "UInt32")]),
    ("ModifySubscriptionRequest", 791, 793, [RH, ("subscriptionId", "UInt32"),
        ("requestedPublishingInterval", "Double"), ("requestedLifetimeCount", "UInt32"),
        ("requestedMaxKeepAliveCount", "UInt32"), ("maxNotificationsPerPublish", "UInt32"),
        ("priority", "Byte")]),
    ("ModifySubscriptionResponse", 794, 796, [RS, ("revisedPublishingInterval", "Double"),
        ("revisedLifetimeCount", "UInt32"), ("revisedMaxKeepAliveCount", "UInt32")]),
    ("SetPublishingModeRequest", 797, 799, [RH, ("publishingEnabled", "Boolean"),
        ("subscriptionIds", "UInt32[]")]),
    ("SetPublishingModeResponse", 800, 802, [RS, ("results", "StatusCode[]"), DIAG]),
    ("NotificationMessage", 803, 805, [("sequenceNumber", "UInt32"), ("publishTime", "DateTime"),
        ("notificationData", "ExtensionObject[]")]),
    ("MonitoredItemNotification", 806, 808, [("clientHandle", "UInt32"), ("value", "DataValue")]),
    ("DataChangeNotification", 809, 811, [("monitoredItems", "MonitoredItemNotification[]"), DIAG]),
    ("StatusChangeNotification", 818, 820, [("status", "StatusCode"), ("diagnosticInfo", "DiagnosticInfo")]),
    ("SubscriptionAcknowledgement", 821, 823, [("subscriptionId", "UInt32"), ("sequenceNumber", "UInt32")]),
    ("PublishRequest", 824, 826, [RH, ("subscriptionAcknowledgements", "SubscriptionAcknowledgement[]")]),
    ("PublishResponse", 827, 829, [RS, ("subscriptionId", "UInt32"), ("availableSequenceNumbers", "UInt32[]"),
        ("moreNotifications", "Boolean"), ("notificationMessage", "NotificationMessage"),
        ("results", "StatusCode[]"), DIAG]),
    ("RepublishRequest", 830, 832, [RH, ("subscriptionId", "UInt32"), ("retransmitSequenceNumber", "UInt32")]),
    ("RepublishResponse", 833, 835, [RS, ("notificationMessage", "NotificationMessage")]),
    ("DeleteSubscriptionsRequest", 845, 847, [RH, ("subscriptionIds", "UInt32[]")]),
    ("DeleteSubscriptionsResponse", 848, 850, [RS, ("results", "StatusCode[]"), DIAG]),
    ("BuildInfo", 338, 340, [("productUri", "String"), ("manufacturerName", "String"),
        ("productName", "String"), ("softwareVersion", "String"), ("buildNumber", "String"),
        ("buildDate", "DateTime")]),
    ("ServerStatusDataType", 862, 864, [("startTime", "DateTime"), ("currentTime", "DateTime"),
        ("state", "ServerState"), ("buildInfo", "BuildInfo"), ("secondsTillShutdown", "UInt32"),
        ("shutdownReason", "LocalizedText")]),
    ("ObjectAttributes", 352, 354, ATTR_BASE + [("eventNotifier", "Byte")]),
    ("VariableAttributes", 355, 357, ATTR_BASE + [("value", "Variant"), ("dataType", "NodeId"),
        ("valueRank", "Int32"), ("arrayDimensions", "UInt32[]"), ("accessLevel", "Byte"),
        ("userAccessLevel", "Byte"), ("minimumSamplingInterval", "Double"), ("historizing", "Boolean")]),
    ("MethodAttributes", 358, 360, ATTR_BASE + [("executable", "Boolean"), ("userExecutable", "Boolean")]),
    ("ObjectTypeAttributes", 361, 363, ATTR_BASE + [("isAbstract", "Boolean")]),
    ("VariableTypeAttributes", 364, 366, ATTR_BASE + [("value", "Variant"), ("dataType", "NodeId"),
        ("valueRank", "Int32"), ("arrayDimensions", "UInt32[]"), ("isAbstract", "Boolean")]),
    ("ReferenceTypeAttributes", 367, 369, ATTR_BASE + [("isAbstract", "Boolean"), ("symmetric", "Boolean"),
        ("inverseName", "LocalizedText")]),
    ("DataTypeAttributes", 370, 372, ATTR_BASE + [("isAbstract", "Boolean")]),
]


def upper(name):
    return name.upper()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    enum_names = {e[0] for e in ENUMS}
    order = [b[0] for b in BUILTINS] + [e[0] for e in ENUMS] + [s[0] for s in STRUCTS]
    index = {n: i for i, n in enumerate(order)}
    pointer_free = {n: n in POINTER_FREE_BUILTINS or n in enum_names for n in order}
    for name, _, _, fields in STRUCTS:
        pointer_free[name] = all(not t.endswith("[]") and pointer_free[t] for _, t in fields)

    h = ["/* Generated by tools/gen_types.py: do not edit. */",
         "#ifndef QUENDRIX_OPCUA_TYPES_GENERATED_H", "#define QUENDRIX_OPCUA_TYPES_GENERATED_H", ""]
    for n in order:
        h.append("#define UA_TYPES_%s %d" % (upper(n), index[n]))
    h.append("#define UA_TYPES_COUNT %d" % len(order))
    h.append("extern const UA_DataType UA_TYPES[UA_TYPES_COUNT];")
    h.append("")
    for name, _, values in ENUMS:
        h.append("typedef enum {")
        h.extend("    UA_%s_%s = %d," % (upper(name), v, n) for v, n in values)
        # Both bounds, so that any Int32 from the wire is a valid value.
        h.append("    __UA_%s_FORCE32BIT_MIN = -0x7fffffff - 1," % upper(name))
        h.append("    __UA_%s_FORCE32BIT = 0x7fffffff" % upper(name))
        h.append("} UA_%s;" % name)
        h.append("")
    for name, _, _, fields in STRUCTS:
        h.append("typedef struct {")
        for f, t in fields:
            if t.endswith("[]"):
                h.append("    size_t %sSize;" % f)
                h.append("    UA_%s *%s;" % (t[:-2], f))
            else:
                h.append("    UA_%s %s;" % (t, f))
        h.append("} UA_%s;" % name)
        h.append("")
    for n in order:
        T = "UA_TYPES[UA_TYPES_%s]" % upper(n)
        h.append("static inline void UA_%s_init(UA_%s *p) { memset(p, 0, sizeof(*p)); }" % (n, n))
        h.append("static inline UA_%s *UA_%s_new(void) { return (UA_%s *)UA_new(&%s); }" % (n, n, n, T))
        h.append("static inline UA_StatusCode UA_%s_copy(const UA_%s *src, UA_%s *dst) "
                 "{ return UA_copy(src, dst, &%s); }" % (n, n, n, T))
        h.append("static inline void UA_%s_clear(UA_%s *p) { UA_clear(p, &%s); }" % (n, n, T))
        h.append("static inline void UA_%s_delete(UA_%s *p) { UA_delete(p, &%s); }" % (n, n, T))
    h += ["", "#endif", ""]

    c = ["// Generated by tools/gen_types.py: do not edit.", "#include <open62541/types.h>", "",
         "#include <cstddef>", "", "namespace {", ""]
    for name, _, _, fields in STRUCTS:
        c.append("const UA_DataTypeMember %sMembers[] = {" % name)
        for f, t in fields:
            arr = t.endswith("[]")
            base = t[:-2] if arr else t
            off = "%sSize" % f if arr else f
            c.append('    {"%s", UA_TYPES_%s, offsetof(UA_%s, %s), %s},'
                     % (f, upper(base), name, off, "true" if arr else "false"))
        c.append("};")
        for f, t in fields:
            if t.endswith("[]"):
                c.append("static_assert(offsetof(UA_%s, %s) == offsetof(UA_%s, %sSize) + sizeof(size_t),"
                         ' "array pointer follows its count");' % (name, f, name, f))
        c.append("")
    c += ["constexpr UA_NodeId ns0(UA_UInt32 id)", "{", "    return UA_NodeId{0, UA_NODEIDTYPE_NUMERIC, {id}};",
          "}", "", "} // namespace", "", "extern \"C\" const UA_DataType UA_TYPES[UA_TYPES_COUNT] = {"]
    for i, (name, tid) in enumerate(BUILTINS):
        c.append('    {"%s", ns0(%d), ns0(0), sizeof(UA_%s), %d, UA_DATATYPEKIND_%s, %s, 0, nullptr},'
                 % (name, tid, name, index[name], upper(name), "true" if pointer_free[name] else "false"))
    for name, tid, _ in ENUMS:
        c.append('    {"%s", ns0(%d), ns0(0), sizeof(UA_%s), %d, UA_DATATYPEKIND_ENUM, true, 0, nullptr},'
                 % (name, tid, name, index[name]))
    for name, tid, enc, fields in STRUCTS:
        c.append('    {"%s", ns0(%d), ns0(%d), sizeof(UA_%s), %d, UA_DATATYPEKIND_STRUCTURE, %s, %d, %sMembers},'
                 % (name, tid, enc, name, index[name], "true" if pointer_free[name] else "false",
                    len(fields), name))
    c += ["};", ""]
    for name, _, _ in ENUMS:
        c.append('static_assert(sizeof(UA_%s) == sizeof(UA_Int32), "enumerations travel as Int32");' % name)
    c.append("")

    with open(os.path.join(root, "include/open62541/types_generated.h"), "w") as f:
        f.write("\n".join(h))
    with open(os.path.join(root, "src/types_generated.cpp"), "w") as f:
        f.write("\n".join(c))


if __name__ == "__main__":
    main()
