// The server's nodes and their references, kept in memory by node id.
#pragma once

#include <open62541/server.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace qopcua {

struct Reference {
    UA_NodeId referenceTypeId; // numeric, namespace 0
    UA_NodeId target;          // owned
    bool isForward;
};

// One node of any class; the fields a class does not have stay at zero.
struct Node {
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node();

    UA_NodeId nodeId{};
    UA_NodeClass nodeClass = UA_NODECLASS_UNSPECIFIED;
    UA_QualifiedName browseName{};
    UA_LocalizedText displayName{};
    UA_LocalizedText description{};
    UA_UInt32 writeMask = 0;
    std::vector<Reference> references;
    void* context = nullptr;

    // Variables and variable types.
    UA_DataValue value{};
    bool hasDataSource = false;
    UA_DataSource dataSource{};
    UA_NodeId dataType{};
    UA_Int32 valueRank = UA_VALUERANK_ANY;
    std::vector<UA_UInt32> arrayDimensions;
    UA_Byte accessLevel = 0;
    UA_Double minimumSamplingInterval = 0;
    UA_Boolean historizing = false;

    // Methods.
    UA_Boolean executable = false;
    UA_MethodCallback method = nullptr;

    // Objects.
    UA_Byte eventNotifier = 0;

    // Types.
    UA_Boolean isAbstract = false;
    UA_Boolean symmetric = false;
    UA_LocalizedText inverseName{};
};

struct NodeIdHash {
    size_t operator()(const UA_NodeId& id) const { return UA_NodeId_hash(&id); }
};
struct NodeIdEqual {
    bool operator()(const UA_NodeId& a, const UA_NodeId& b) const { return UA_NodeId_equal(&a, &b); }
};

class AddressSpace {
public:
    Node* find(const UA_NodeId& id) const;
    // Takes the node; BadNodeIdExists when the id is taken.
    UA_StatusCode insert(std::unique_ptr<Node> node);
    void erase(const UA_NodeId& id);
    // Adds the forward reference on source and the inverse one on target.
    UA_StatusCode addReference(const UA_NodeId& source, const UA_NodeId& referenceType, const UA_NodeId& target);
    // True when type is base or (with subtypes) reached from base by HasSubtype.
    bool isSubtypeOf(const UA_NodeId& type, const UA_NodeId& base) const;
    // The target of the first forward HasTypeDefinition reference, or null.
    UA_NodeId typeDefinitionOf(const Node& node) const;
    // A fresh numeric id in the namespace.
    UA_NodeId freshNodeId(UA_UInt16 namespaceIndex);
    size_t size() const { return nodes_.size(); }

private:
    // Keys point at their node's own id, which lives as long as the entry.
    std::unordered_map<UA_NodeId, std::unique_ptr<Node>, NodeIdHash, NodeIdEqual> nodes_;
    UA_UInt32 nextNumeric_ = 50000;
};

inline UA_NodeId ns0(UA_UInt32 id)
{
    return UA_NODEID_NUMERIC(0, id);
}

} // namespace qopcua
