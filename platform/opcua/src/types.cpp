// Generic life cycle of the described types: init, copy, clear, delete, and
// the small helpers over strings, node ids, variants and time.
#include <open62541/types.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// Declared ahead because clearing structures and clearing members call each other recursively.
void clearMember(void* p, const UA_DataType* type);

void freeString(UA_String* s)
{
    // Only pointers above the empty-array sentinel are heap blocks. A null pointer or the sentinel
    // is just reset.
    if (s->data > (UA_Byte*)UA_EMPTY_ARRAY_SENTINEL)
        free(s->data);
    s->data = nullptr;
    s->length = 0;
}

UA_StatusCode copyString(const UA_String* src, UA_String* dst)
{
    dst->length = 0;
    dst->data = nullptr;
    // Null copies as null and length 0 copies as the sentinel, so the copy keeps the difference
    // between a null string and an empty one.
    if (src->data == nullptr)
        return UA_STATUSCODE_GOOD;
    if (src->length == 0) {
        dst->data = (UA_Byte*)UA_EMPTY_ARRAY_SENTINEL;
        return UA_STATUSCODE_GOOD;
    }
    dst->data = (UA_Byte*)malloc(src->length);
    if (!dst->data)
        return UA_STATUSCODE_BADOUTOFMEMORY;
    memcpy(dst->data, src->data, src->length);
    dst->length = src->length;
    return UA_STATUSCODE_GOOD;
}

void clearNodeId(UA_NodeId* id)
{
    // Only the string and bytestring identifier kinds own memory. The memset leaves the id as
    // numeric 0 in namespace 0.
    if (id->identifierType == UA_NODEIDTYPE_STRING || id->identifierType == UA_NODEIDTYPE_BYTESTRING)
        freeString(&id->identifier.string);
    memset(id, 0, sizeof(*id));
}

UA_StatusCode copyNodeId(const UA_NodeId* src, UA_NodeId* dst)
{
    *dst = *src;
    // The struct copy above also copies the source's data pointer, and copyString replaces it with
    // a fresh buffer; other identifier kinds hold their value inline.
    if (src->identifierType == UA_NODEIDTYPE_STRING || src->identifierType == UA_NODEIDTYPE_BYTESTRING)
        return copyString(&src->identifier.string, &dst->identifier.string);
    return UA_STATUSCODE_GOOD;
}

void** arrayPointer(void* member)
{
    // Array members are laid out as a size_t length followed directly by the element pointer;
    // member points at the length.
    return (void**)((char*)member + sizeof(size_t));
}

void clearStructure(void* p, const UA_DataType* type)
{
    for (size_t i = 0; i < type->membersSize; ++i) {
        const UA_DataTypeMember& m = type->members[i];
        const UA_DataType* mt = &UA_TYPES[m.memberTypeIndex];
        char* member = (char*)p + m.offset;
        if (m.isArray) {
            // Each array member is freed element by element, and its length and pointer are reset
            // so that clearing the struct a second time does nothing.
            UA_Array_delete(*arrayPointer(member), *(size_t*)member, mt);
            *(size_t*)member = 0;
            *arrayPointer(member) = nullptr;
        } else {
            clearMember(member, mt);
        }
    }
}

void clearVariant(UA_Variant* v)
{
    // A real pointer with arrayLength 0 marks a scalar, which is freed as one value. A null
    // pointer or the sentinel owns nothing.
    if (v->type && v->data > UA_EMPTY_ARRAY_SENTINEL) {
        if (v->arrayLength == 0)
            UA_delete(v->data, v->type);
        else
            UA_Array_delete(v->data, v->arrayLength, v->type);
    }
    // Only the array dimensions are freed here; no other variant storage is released by this line.
    free(v->arrayDimensions);
    memset(v, 0, sizeof(*v));
}

void clearMember(void* p, const UA_DataType* type)
{
    switch (type->typeKind) {
    case UA_DATATYPEKIND_STRING:
    case UA_DATATYPEKIND_BYTESTRING:
    case UA_DATATYPEKIND_XMLELEMENT:
        freeString((UA_String*)p);
        break;
    case UA_DATATYPEKIND_NODEID:
        clearNodeId((UA_NodeId*)p);
        break;
    case UA_DATATYPEKIND_EXPANDEDNODEID: {
        UA_ExpandedNodeId* e = (UA_ExpandedNodeId*)p;
        clearNodeId(&e->nodeId);
        freeString(&e->namespaceUri);
        break;
    }
    case UA_DATATYPEKIND_QUALIFIEDNAME:
        freeString(&((UA_QualifiedName*)p)->name);
        break;
    case UA_DATATYPEKIND_LOCALIZEDTEXT:
        freeString(&((UA_LocalizedText*)p)->locale);
        freeString(&((UA_LocalizedText*)p)->text);
        break;
    case UA_DATATYPEKIND_EXTENSIONOBJECT: {
        UA_ExtensionObject* e = (UA_ExtensionObject*)p;
        // A decoded body is freed only for DECODED. DECODED_NODELETE points at memory the object
        // does not own, so neither its body nor its encoded fields are touched.
        if (e->encoding == UA_EXTENSIONOBJECT_DECODED) {
            if (e->content.decoded.data)
                UA_delete(e->content.decoded.data, e->content.decoded.type);
        } else if (e->encoding != UA_EXTENSIONOBJECT_DECODED_NODELETE) {
            clearNodeId(&e->content.encoded.typeId);
            freeString(&e->content.encoded.body);
        }
        break;
    }
    case UA_DATATYPEKIND_DATAVALUE:
        // Within a DataValue only the variant owns memory; status, timestamps and flags are plain
        // fields.
        clearVariant(&((UA_DataValue*)p)->value);
        break;
    case UA_DATATYPEKIND_VARIANT:
        clearVariant((UA_Variant*)p);
        break;
    case UA_DATATYPEKIND_DIAGNOSTICINFO: {
        UA_DiagnosticInfo* d = (UA_DiagnosticInfo*)p;
        freeString(&d->additionalInfo);
        // Nested diagnostic infos are freed recursively through UA_delete, one level per call.
        if (d->innerDiagnosticInfo)
            UA_delete(d->innerDiagnosticInfo, &UA_TYPES[UA_TYPES_DIAGNOSTICINFO]);
        break;
    }
    case UA_DATATYPEKIND_STRUCTURE:
        clearStructure(p, type);
        break;
    default:
        break;
    }
    // Every member is zeroed after its memory is released, whatever its kind, so cleared values
    // look freshly initialised.
    memset(p, 0, type->memSize);
}

UA_StatusCode copyMember(const void* src, void* dst, const UA_DataType* type);

UA_StatusCode copyStructure(const void* src, void* dst, const UA_DataType* type)
{
    // The byte copy fills plain fields at once. Each member that owns memory is then overwritten
    // with its own deep copy, so no pointer is left shared with src.
    memcpy(dst, src, type->memSize);
    UA_StatusCode rv = UA_STATUSCODE_GOOD;
    for (size_t i = 0; i < type->membersSize; ++i) {
        const UA_DataTypeMember& m = type->members[i];
        const UA_DataType* mt = &UA_TYPES[m.memberTypeIndex];
        const char* s = (const char*)src + m.offset;
        char* d = (char*)dst + m.offset;
        if (m.isArray) {
            *(size_t*)d = 0;
            *arrayPointer(d) = nullptr;
            if (rv == UA_STATUSCODE_GOOD) {
                rv = UA_Array_copy(*arrayPointer((void*)s), *(const size_t*)s, arrayPointer(d), mt);
                if (rv == UA_STATUSCODE_GOOD)
                    *(size_t*)d = *(const size_t*)s;
            }
        } else if (!mt->pointerFree) {
            // After the first failure, later owned members are zeroed rather than copied, for the
            // same reason; the first error code is the one returned.
            if (rv == UA_STATUSCODE_GOOD)
                rv = copyMember(s, d, mt);
            else
                memset(d, 0, mt->memSize);
        }
    }
    return rv;
}

UA_StatusCode copyVariant(const UA_Variant* src, UA_Variant* dst)
{
    memset(dst, 0, sizeof(*dst));
    dst->type = src->type;
    UA_StatusCode rv = UA_STATUSCODE_GOOD;
    if (src->type == nullptr)
        return rv;
    // A real pointer with arrayLength 0 is a scalar and gets a single new element. A null pointer
    // or the sentinel goes through UA_Array_copy, which keeps the difference between null and
    // empty.
    if (src->arrayLength == 0 && src->data > UA_EMPTY_ARRAY_SENTINEL) {
        dst->data = UA_new(src->type);
        if (!dst->data)
            return UA_STATUSCODE_BADOUTOFMEMORY;
        rv = UA_copy(src->data, dst->data, src->type);
    } else if (src->data != nullptr) {
        rv = UA_Array_copy(src->data, src->arrayLength, &dst->data, src->type);
        if (rv == UA_STATUSCODE_GOOD)
            dst->arrayLength = src->arrayLength;
    }
    if (rv == UA_STATUSCODE_GOOD && src->arrayDimensionsSize > 0) {
        rv = UA_Array_copy(src->arrayDimensions, src->arrayDimensionsSize, (void**)&dst->arrayDimensions,
                           &UA_TYPES[UA_TYPES_UINT32]);
        if (rv == UA_STATUSCODE_GOOD)
            dst->arrayDimensionsSize = src->arrayDimensionsSize;
    }
    return rv;
}

UA_StatusCode copyMember(const void* src, void* dst, const UA_DataType* type)
{
    switch (type->typeKind) {
    case UA_DATATYPEKIND_STRING:
    case UA_DATATYPEKIND_BYTESTRING:
    case UA_DATATYPEKIND_XMLELEMENT:
        return copyString((const UA_String*)src, (UA_String*)dst);
    case UA_DATATYPEKIND_NODEID:
        return copyNodeId((const UA_NodeId*)src, (UA_NodeId*)dst);
    case UA_DATATYPEKIND_EXPANDEDNODEID: {
        const UA_ExpandedNodeId* s = (const UA_ExpandedNodeId*)src;
        UA_ExpandedNodeId* d = (UA_ExpandedNodeId*)dst;
        d->serverIndex = s->serverIndex;
        UA_StatusCode rv = copyNodeId(&s->nodeId, &d->nodeId);
        // The two status codes are combined with bitwise OR, so the result is non-Good if either
        // copy failed.
        return rv | copyString(&s->namespaceUri, &d->namespaceUri);
    }
    case UA_DATATYPEKIND_QUALIFIEDNAME: {
        const UA_QualifiedName* s = (const UA_QualifiedName*)src;
        UA_QualifiedName* d = (UA_QualifiedName*)dst;
        d->namespaceIndex = s->namespaceIndex;
        return copyString(&s->name, &d->name);
    }
    case UA_DATATYPEKIND_LOCALIZEDTEXT: {
        const UA_LocalizedText* s = (const UA_LocalizedText*)src;
        UA_LocalizedText* d = (UA_LocalizedText*)dst;
        UA_StatusCode rv = copyString(&s->locale, &d->locale);
        return rv | copyString(&s->text, &d->text);
    }
    case UA_DATATYPEKIND_EXTENSIONOBJECT: {
        const UA_ExtensionObject* s = (const UA_ExtensionObject*)src;
        UA_ExtensionObject* d = (UA_ExtensionObject*)dst;
        memset(d, 0, sizeof(*d));
        if (s->encoding == UA_EXTENSIONOBJECT_DECODED || s->encoding == UA_EXTENSIONOBJECT_DECODED_NODELETE) {
            // A DECODED_NODELETE source becomes DECODED in the copy, because the copy owns its own
            // body and must free it when cleared.
            d->encoding = UA_EXTENSIONOBJECT_DECODED;
            d->content.decoded.type = s->content.decoded.type;
            if (!s->content.decoded.data)
                return UA_STATUSCODE_GOOD;
            d->content.decoded.data = UA_new(s->content.decoded.type);
            if (!d->content.decoded.data)
                return UA_STATUSCODE_BADOUTOFMEMORY;
            return UA_copy(s->content.decoded.data, d->content.decoded.data, s->content.decoded.type);
        }
        d->encoding = s->encoding;
        UA_StatusCode rv = copyNodeId(&s->content.encoded.typeId, &d->content.encoded.typeId);
        return rv | copyString(&s->content.encoded.body, &d->content.encoded.body);
    }
    case UA_DATATYPEKIND_DATAVALUE: {
        const UA_DataValue* s = (const UA_DataValue*)src;
        UA_DataValue* d = (UA_DataValue*)dst;
        *d = *s;
        return copyVariant(&s->value, &d->value);
    }
    case UA_DATATYPEKIND_VARIANT:
        return copyVariant((const UA_Variant*)src, (UA_Variant*)dst);
    case UA_DATATYPEKIND_DIAGNOSTICINFO: {
        const UA_DiagnosticInfo* s = (const UA_DiagnosticInfo*)src;
        UA_DiagnosticInfo* d = (UA_DiagnosticInfo*)dst;
        *d = *s;
        // Cleared so that a failure below never leaves dst pointing at src's nested info.
        d->innerDiagnosticInfo = nullptr;
        UA_StatusCode rv = copyString(&s->additionalInfo, &d->additionalInfo);
        if (s->innerDiagnosticInfo && rv == UA_STATUSCODE_GOOD) {
            d->innerDiagnosticInfo = (UA_DiagnosticInfo*)UA_new(&UA_TYPES[UA_TYPES_DIAGNOSTICINFO]);
            if (!d->innerDiagnosticInfo)
                return UA_STATUSCODE_BADOUTOFMEMORY;
            // Recurses with the DiagnosticInfo type, which copies the whole nested chain one level
            // at a time.
            rv = copyMember(s->innerDiagnosticInfo, d->innerDiagnosticInfo, type);
        }
        return rv;
    }
    case UA_DATATYPEKIND_STRUCTURE:
        return copyStructure(src, dst, type);
    default:
        // Kinds without owned memory, such as numbers, GUIDs and DateTimes, copy as raw bytes.
        memcpy(dst, src, type->memSize);
        return UA_STATUSCODE_GOOD;
    }
}

} // namespace

extern "C" {

const UA_String UA_STRING_NULL = {0, nullptr};
const UA_ByteString UA_BYTESTRING_NULL = {0, nullptr};
const UA_NodeId UA_NODEID_NULL = {0, UA_NODEIDTYPE_NUMERIC, {0}};
const UA_ExpandedNodeId UA_EXPANDEDNODEID_NULL = {{0, UA_NODEIDTYPE_NUMERIC, {0}}, {0, nullptr}, 0};

void* UA_new(const UA_DataType* type)
{
    // calloc zero-fills, which is the initial state for every type handled here; the result is
    // null on allocation failure.
    return calloc(1, type->memSize);
}

void UA_init(void* p, const UA_DataType* type)
{
    memset(p, 0, type->memSize);
}

UA_StatusCode UA_copy(const void* src, void* dst, const UA_DataType* type)
{
    // Types flagged pointer-free own no memory, so a byte copy is a full copy.
    if (type->pointerFree) {
        memcpy(dst, src, type->memSize);
        return UA_STATUSCODE_GOOD;
    }
    UA_StatusCode rv = copyMember(src, dst, type);
    // On failure the partial copy is cleared, so dst is left zeroed and owns nothing.
    if (rv != UA_STATUSCODE_GOOD)
        clearMember(dst, type);
    return rv;
}

void UA_clear(void* p, const UA_DataType* type)
{
    clearMember(p, type);
}

void UA_delete(void* p, const UA_DataType* type)
{
    if (!p)
        return;
    clearMember(p, type);
    free(p);
}

void* UA_Array_new(size_t size, const UA_DataType* type)
{
    // An empty array is the sentinel rather than null, so callers can tell empty from absent;
    // UA_Array_delete ignores it.
    if (size == 0)
        return UA_EMPTY_ARRAY_SENTINEL;
    // Guards the size × memSize product against overflow. Example: memSize 16 and a size above
    // SIZE_MAX / 16 returns null instead of a short allocation.
    if (size > SIZE_MAX / type->memSize)
        return nullptr;
    return calloc(size, type->memSize);
}

UA_StatusCode UA_Array_copy(const void* src, size_t size, void** dst, const UA_DataType* type)
{
    if (size == 0) {
        *dst = src == nullptr ? nullptr : UA_EMPTY_ARRAY_SENTINEL;
        return UA_STATUSCODE_GOOD;
    }
    *dst = UA_Array_new(size, type);
    if (!*dst)
        return UA_STATUSCODE_BADOUTOFMEMORY;
    if (type->pointerFree) {
        memcpy(*dst, src, size * type->memSize);
        return UA_STATUSCODE_GOOD;
    }
    for (size_t i = 0; i < size; ++i) {
        UA_StatusCode rv = UA_copy((const char*)src + i * type->memSize, (char*)*dst + i * type->memSize, type);
        if (rv != UA_STATUSCODE_GOOD) {
            // Elements 0..i-1 are cleared and the block freed; element i was already zeroed by
            // UA_copy's cleanup.
            UA_Array_delete(*dst, i, type);
            *dst = nullptr;
            return rv;
        }
    }
    return UA_STATUSCODE_GOOD;
}

void UA_Array_delete(void* p, size_t size, const UA_DataType* type)
{
    // Null and the sentinel both compare at or below the sentinel, so deleting either is a no-op.
    if (p <= UA_EMPTY_ARRAY_SENTINEL)
        return;
    if (!type->pointerFree) {
        for (size_t i = 0; i < size; ++i)
            clearMember((char*)p + i * type->memSize, type);
    }
    free(p);
}

const UA_DataType* UA_findDataType(const UA_NodeId* typeId)
{
    // Only numeric ids in namespace 0 can match. The search is a linear scan of UA_TYPES by
    // numeric identifier, and the first match wins.
    if (typeId->namespaceIndex != 0 || typeId->identifierType != UA_NODEIDTYPE_NUMERIC)
        return nullptr;
    for (const UA_DataType& t : UA_TYPES) {
        if (t.typeId.identifier.numeric == typeId->identifier.numeric)
            return &t;
    }
    return nullptr;
}

UA_String UA_String_fromChars(const char* src)
{
    UA_String s = {0, nullptr};
    if (!src)
        return s;
    // No terminating zero is stored; the string is exactly len bytes long.
    size_t len = strlen(src);
    if (len == 0) {
        s.data = (UA_Byte*)UA_EMPTY_ARRAY_SENTINEL;
        return s;
    }
    s.data = (UA_Byte*)malloc(len);
    // On allocation failure the result is a null string of length 0, which looks the same as
    // passing a null src.
    if (!s.data)
        return s;
    memcpy(s.data, src, len);
    s.length = len;
    return s;
}

UA_Boolean UA_String_equal(const UA_String* a, const UA_String* b)
{
    if (a->length != b->length)
        return false;
    // Two zero-length strings compare equal even when one is null and the other is the sentinel.
    return a->length == 0 || memcmp(a->data, b->data, a->length) == 0;
}

UA_StatusCode UA_ByteString_allocBuffer(UA_ByteString* bs, size_t length)
{
    bs->length = 0;
    bs->data = nullptr;
    if (length == 0) {
        // A zero-length request yields the sentinel, so the buffer is empty rather than null.
        bs->data = (UA_Byte*)UA_EMPTY_ARRAY_SENTINEL;
        return UA_STATUSCODE_GOOD;
    }
    bs->data = (UA_Byte*)malloc(length);
    if (!bs->data)
        return UA_STATUSCODE_BADOUTOFMEMORY;
    bs->length = length;
    return UA_STATUSCODE_GOOD;
}

UA_Boolean UA_NodeId_isNull(const UA_NodeId* n)
{
    if (n->namespaceIndex != 0)
        return false;
    switch (n->identifierType) {
    case UA_NODEIDTYPE_NUMERIC:
        return n->identifier.numeric == 0;
    case UA_NODEIDTYPE_GUID: {
        static const UA_Guid zero = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
        return memcmp(&n->identifier.guid, &zero, sizeof(zero)) == 0;
    }
    default:
        // String, bytestring and any other kinds count as null when their identifier has length 0.
        return n->identifier.string.length == 0;
    }
}

UA_Boolean UA_NodeId_equal(const UA_NodeId* a, const UA_NodeId* b)
{
    if (a->namespaceIndex != b->namespaceIndex || a->identifierType != b->identifierType)
        return false;
    switch (a->identifierType) {
    case UA_NODEIDTYPE_NUMERIC:
        return a->identifier.numeric == b->identifier.numeric;
    case UA_NODEIDTYPE_GUID:
        // GUIDs are compared as raw bytes, the same bytes that UA_NodeId_hash mixes.
        return memcmp(&a->identifier.guid, &b->identifier.guid, sizeof(UA_Guid)) == 0;
    default:
        return UA_String_equal(&a->identifier.string, &b->identifier.string);
    }
}

UA_UInt32 UA_NodeId_hash(const UA_NodeId* n)
{
    // FNV-1a over the namespace, the kind and the identifier bytes.
    UA_UInt32 h = 2166136261u;
    auto mix = [&h](const void* p, size_t len) {
        const UA_Byte* b = (const UA_Byte*)p;
        for (size_t i = 0; i < len; ++i) {
            h ^= b[i];
            h *= 16777619u;
        }
    };
    // Hashes the same fields that UA_NodeId_equal compares, so equal ids always hash alike. The
    // namespace index is fed in host byte order.
    mix(&n->namespaceIndex, sizeof(n->namespaceIndex));
    UA_Byte kind = (UA_Byte)n->identifierType;
    mix(&kind, 1);
    switch (n->identifierType) {
    case UA_NODEIDTYPE_NUMERIC:
        mix(&n->identifier.numeric, sizeof(UA_UInt32));
        break;
    case UA_NODEIDTYPE_GUID:
        mix(&n->identifier.guid, sizeof(UA_Guid));
        break;
    default:
        if (n->identifier.string.length)
            mix(n->identifier.string.data, n->identifier.string.length);
        break;
    }
    return h;
}

UA_DateTime UA_DateTime_now(void)
{
    using namespace std::chrono;
    const auto since1970 = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Wall-clock time in 100 ns ticks: microseconds since 1970 scaled up and shifted by the offset
    // of the Unix epoch.
    return UA_DATETIME_UNIX_EPOCH + since1970 * UA_DATETIME_USEC;
}

UA_DateTime UA_DateTime_nowMonotonic(void)
{
    using namespace std::chrono;
    // Steady-clock ticks with an unspecified start, so the value is only meaningful for comparing
    // with other monotonic readings.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() * UA_DATETIME_USEC;
}

void UA_Variant_setScalar(UA_Variant* v, void* p, const UA_DataType* type)
{
    memset(v, 0, sizeof(*v));
    v->type = type;
    // The variant takes ownership of p without copying, and clearing the variant later frees p via
    // UA_delete, so p must come from UA_new or an equivalent allocation.
    v->data = p;
}

UA_StatusCode UA_Variant_setScalarCopy(UA_Variant* v, const void* p, const UA_DataType* type)
{
    void* copy = UA_new(type);
    if (!copy)
        return UA_STATUSCODE_BADOUTOFMEMORY;
    UA_StatusCode rv = UA_copy(p, copy, type);
    if (rv != UA_STATUSCODE_GOOD) {
        // UA_copy has already cleared any partial contents, so only the block itself is freed
        // here.
        free(copy);
        return rv;
    }
    UA_Variant_setScalar(v, copy, type);
    return UA_STATUSCODE_GOOD;
}

void UA_Variant_setArray(UA_Variant* v, void* array, size_t arraySize, const UA_DataType* type)
{
    memset(v, 0, sizeof(*v));
    v->type = type;
    v->data = array;
    v->arrayLength = arraySize;
}

UA_StatusCode UA_Variant_setArrayCopy(UA_Variant* v, const void* array, size_t arraySize, const UA_DataType* type)
{
    memset(v, 0, sizeof(*v));
    UA_StatusCode rv = UA_Array_copy(array, arraySize, &v->data, type);
    if (rv != UA_STATUSCODE_GOOD)
        return rv;
    v->type = type;
    v->arrayLength = arraySize;
    // An empty copy always becomes the sentinel, even when array was null, so the result reads as
    // an empty array rather than a missing one.
    if (arraySize == 0)
        v->data = UA_EMPTY_ARRAY_SENTINEL;
    return UA_STATUSCODE_GOOD;
}

UA_StatusCode UA_NumericRange_parse(UA_NumericRange* range, const UA_String str)
{
    // Grammar: dimension (',' dimension)*, dimension = index [':' index], min < max.
    range->dimensionsSize = 0;
    range->dimensions = nullptr;
    // Empty strings and strings over 256 bytes are rejected before anything is allocated.
    if (str.length == 0 || str.length > 256)
        return UA_STATUSCODE_BADINDEXRANGEINVALID;
    // There is one dimension per comma plus one. Example: "1:3,0" gives 2 dimensions, {1,3} and
    // {0,0}.
    size_t count = 1;
    for (size_t i = 0; i < str.length; ++i)
        count += str.data[i] == ',';
    UA_NumericRangeDimension* dims = (UA_NumericRangeDimension*)calloc(count, sizeof(UA_NumericRangeDimension));
    if (!dims)
        return UA_STATUSCODE_BADOUTOFMEMORY;
    size_t pos = 0;
    auto number = [&](UA_UInt32* out) {
        size_t start = pos;
        uint64_t v = 0;
        // Digits stop being read once the value exceeds UINT32_MAX. Example: "4294967296" reaches
        // 4294967296 and is rejected, and a position with no digits, such as ",1", also fails.
        while (pos < str.length && str.data[pos] >= '0' && str.data[pos] <= '9' && v <= UINT32_MAX)
            v = v * 10 + (str.data[pos++] - '0');
        *out = (UA_UInt32)v;
        return pos > start && v <= UINT32_MAX;
    };
    for (size_t d = 0; d < count; ++d) {
        bool ok = number(&dims[d].min);
        dims[d].max = dims[d].min;
        if (ok && pos < str.length && str.data[pos] == ':') {
            ++pos;
            // The upper bound must be strictly greater than the lower, so "2:2" is rejected while
            // a single index "2" gives min = max = 2.
            ok = number(&dims[d].max) && dims[d].max > dims[d].min;
        }
        if (ok && d + 1 < count)
            ok = pos < str.length && str.data[pos++] == ',';
        if (!ok) {
            free(dims);
            return UA_STATUSCODE_BADINDEXRANGEINVALID;
        }
    }
    // Any characters left after the last dimension, such as "1:3x", make the whole range invalid.
    if (pos != str.length) {
        free(dims);
        return UA_STATUSCODE_BADINDEXRANGEINVALID;
    }
    range->dimensionsSize = count;
    range->dimensions = dims;
    return UA_STATUSCODE_GOOD;
}

} // extern "C"
