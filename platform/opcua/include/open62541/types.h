/* OPC UA built-in types, structures and their type table.
 *
 * The C interface of the suite's own OPC UA server. Names, layouts and
 * conventions follow the usual C binding of OPC UA so that server code reads
 * the same as against any other C OPC UA stack: strings are counted (not
 * NUL-terminated), arrays are a size_t count followed by a pointer, and every
 * value that owns memory is released with the generic UA_clear/UA_delete
 * functions driven by its UA_DataType. */
#ifndef QUENDRIX_OPCUA_TYPES_H
#define QUENDRIX_OPCUA_TYPES_H

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <open62541/statuscodes.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef bool UA_Boolean;
typedef int8_t UA_SByte;
typedef uint8_t UA_Byte;
typedef int16_t UA_Int16;
typedef uint16_t UA_UInt16;
typedef int32_t UA_Int32;
typedef uint32_t UA_UInt32;
typedef int64_t UA_Int64;
typedef uint64_t UA_UInt64;
typedef float UA_Float;
typedef double UA_Double;
typedef uint32_t UA_StatusCode;
typedef int64_t UA_DateTime; /* 100 ns ticks since 1601-01-01 UTC */

#define UA_TRUE true
#define UA_FALSE false

/* Marks an array of zero elements that is not null ("empty" vs "absent"). */
#define UA_EMPTY_ARRAY_SENTINEL ((void *)0x01)

typedef struct {
    size_t length;
    UA_Byte *data;
} UA_String;
typedef UA_String UA_ByteString;
typedef UA_String UA_XmlElement;

typedef struct {
    UA_UInt32 data1;
    UA_UInt16 data2;
    UA_UInt16 data3;
    UA_Byte data4[8];
} UA_Guid;

typedef enum {
    UA_NODEIDTYPE_NUMERIC = 0,
    UA_NODEIDTYPE_STRING = 3,
    UA_NODEIDTYPE_GUID = 4,
    UA_NODEIDTYPE_BYTESTRING = 5
} UA_NodeIdType;

typedef struct {
    UA_UInt16 namespaceIndex;
    UA_NodeIdType identifierType;
    union {
        UA_UInt32 numeric;
        UA_String string;
        UA_Guid guid;
        UA_ByteString byteString;
    } identifier;
} UA_NodeId;

typedef struct {
    UA_NodeId nodeId;
    UA_String namespaceUri;
    UA_UInt32 serverIndex;
} UA_ExpandedNodeId;

typedef struct {
    UA_UInt16 namespaceIndex;
    UA_String name;
} UA_QualifiedName;

typedef struct {
    UA_String locale;
    UA_String text;
} UA_LocalizedText;

struct UA_DataType;
typedef struct UA_DataType UA_DataType;

typedef enum {
    UA_EXTENSIONOBJECT_ENCODED_NOBODY = 0,
    UA_EXTENSIONOBJECT_ENCODED_BYTESTRING = 1,
    UA_EXTENSIONOBJECT_ENCODED_XML = 2,
    UA_EXTENSIONOBJECT_DECODED = 3,
    UA_EXTENSIONOBJECT_DECODED_NODELETE = 4
} UA_ExtensionObjectEncoding;

typedef struct {
    UA_ExtensionObjectEncoding encoding;
    union {
        struct {
            UA_NodeId typeId;
            UA_ByteString body;
        } encoded;
        struct {
            const UA_DataType *type;
            void *data;
        } decoded;
    } content;
} UA_ExtensionObject;

typedef struct {
    const UA_DataType *type;
    size_t arrayLength;
    void *data;
    size_t arrayDimensionsSize;
    UA_UInt32 *arrayDimensions;
} UA_Variant;

typedef struct {
    UA_Variant value;
    UA_DateTime sourceTimestamp;
    UA_DateTime serverTimestamp;
    UA_UInt16 sourcePicoseconds;
    UA_UInt16 serverPicoseconds;
    UA_StatusCode status;
    UA_Boolean hasValue;
    UA_Boolean hasStatus;
    UA_Boolean hasSourceTimestamp;
    UA_Boolean hasServerTimestamp;
    UA_Boolean hasSourcePicoseconds;
    UA_Boolean hasServerPicoseconds;
} UA_DataValue;

typedef struct UA_DiagnosticInfo {
    UA_Boolean hasSymbolicId;
    UA_Boolean hasNamespaceUri;
    UA_Boolean hasLocalizedText;
    UA_Boolean hasLocale;
    UA_Boolean hasAdditionalInfo;
    UA_Boolean hasInnerStatusCode;
    UA_Boolean hasInnerDiagnosticInfo;
    UA_Int32 symbolicId;
    UA_Int32 namespaceUri;
    UA_Int32 localizedText;
    UA_Int32 locale;
    UA_String additionalInfo;
    UA_StatusCode innerStatusCode;
    struct UA_DiagnosticInfo *innerDiagnosticInfo;
} UA_DiagnosticInfo;

/* Index range of a read or write ("1:3", "0,2:4"). */
typedef struct {
    UA_UInt32 min;
    UA_UInt32 max;
} UA_NumericRangeDimension;

typedef struct {
    size_t dimensionsSize;
    UA_NumericRangeDimension *dimensions;
} UA_NumericRange;

/* ---- Type descriptions ---- */

typedef enum {
    UA_DATATYPEKIND_BOOLEAN = 0,
    UA_DATATYPEKIND_SBYTE,
    UA_DATATYPEKIND_BYTE,
    UA_DATATYPEKIND_INT16,
    UA_DATATYPEKIND_UINT16,
    UA_DATATYPEKIND_INT32,
    UA_DATATYPEKIND_UINT32,
    UA_DATATYPEKIND_INT64,
    UA_DATATYPEKIND_UINT64,
    UA_DATATYPEKIND_FLOAT,
    UA_DATATYPEKIND_DOUBLE,
    UA_DATATYPEKIND_STRING,
    UA_DATATYPEKIND_DATETIME,
    UA_DATATYPEKIND_GUID,
    UA_DATATYPEKIND_BYTESTRING,
    UA_DATATYPEKIND_XMLELEMENT,
    UA_DATATYPEKIND_NODEID,
    UA_DATATYPEKIND_EXPANDEDNODEID,
    UA_DATATYPEKIND_STATUSCODE,
    UA_DATATYPEKIND_QUALIFIEDNAME,
    UA_DATATYPEKIND_LOCALIZEDTEXT,
    UA_DATATYPEKIND_EXTENSIONOBJECT,
    UA_DATATYPEKIND_DATAVALUE,
    UA_DATATYPEKIND_VARIANT,
    UA_DATATYPEKIND_DIAGNOSTICINFO,
    UA_DATATYPEKIND_ENUM,
    UA_DATATYPEKIND_STRUCTURE
} UA_DataTypeKind;

typedef struct {
    const char *memberName;
    UA_UInt16 memberTypeIndex; /* index into UA_TYPES */
    UA_UInt16 offset;          /* of the member; for arrays of the size_t count */
    UA_Boolean isArray;        /* count then pointer, adjacent */
} UA_DataTypeMember;

struct UA_DataType {
    const char *typeName;
    UA_NodeId typeId;
    UA_NodeId binaryEncodingId;
    UA_UInt16 memSize;
    UA_UInt16 typeIndex;
    UA_Byte typeKind;
    UA_Boolean pointerFree;
    UA_Byte membersSize;
    const UA_DataTypeMember *members;
};

/* ---- Generic functions over any described type ---- */

void *UA_new(const UA_DataType *type);
void UA_init(void *p, const UA_DataType *type);
UA_StatusCode UA_copy(const void *src, void *dst, const UA_DataType *type);
void UA_clear(void *p, const UA_DataType *type);
void UA_delete(void *p, const UA_DataType *type);
UA_Boolean UA_equal(const void *a, const void *b, const UA_DataType *type);

void *UA_Array_new(size_t size, const UA_DataType *type);
UA_StatusCode UA_Array_copy(const void *src, size_t size, void **dst, const UA_DataType *type);
void UA_Array_delete(void *p, size_t size, const UA_DataType *type);

/* OPC UA Binary encoding. Encode appends to a new buffer (owned by the caller,
 * released with UA_ByteString_clear). Decode reads one value at *offset and
 * advances it; on failure the value is left cleared. */
UA_StatusCode UA_encodeBinary(const void *src, const UA_DataType *type, UA_ByteString *outBuf);
UA_StatusCode UA_decodeBinary(const UA_ByteString *src, size_t *offset, void *dst, const UA_DataType *type,
                              const void *customTypes);

/* Looks a type up by its data type node id (namespace 0 only). */
const UA_DataType *UA_findDataType(const UA_NodeId *typeId);

#include <open62541/types_generated.h>

#define UA_malloc malloc
#define UA_calloc calloc
#define UA_realloc realloc
#define UA_free free

/* ---- Strings ----
 * The non-allocating helpers (UA_STRING, UA_NODEID_STRING, UA_QUALIFIEDNAME,
 * UA_LOCALIZEDTEXT) point at the caller's characters; they accept const
 * text so that literals need no cast, and such values must not be cleared. */

extern const UA_String UA_STRING_NULL;
extern const UA_ByteString UA_BYTESTRING_NULL;

UA_String UA_String_fromChars(const char *src);
UA_Boolean UA_String_equal(const UA_String *a, const UA_String *b);
UA_StatusCode UA_ByteString_allocBuffer(UA_ByteString *bs, size_t length);

static inline UA_String UA_STRING(const char *chars)
{
    UA_String s;
    s.length = chars ? strlen(chars) : 0;
    s.data = (UA_Byte *)(uintptr_t)chars;
    return s;
}
#define UA_STRING_ALLOC(CHARS) UA_String_fromChars(CHARS)
#define UA_BYTESTRING(CHARS) UA_STRING(CHARS)
#define UA_BYTESTRING_ALLOC(CHARS) UA_String_fromChars(CHARS)

/* ---- Node ids ---- */

extern const UA_NodeId UA_NODEID_NULL;
extern const UA_ExpandedNodeId UA_EXPANDEDNODEID_NULL;

UA_Boolean UA_NodeId_isNull(const UA_NodeId *n);
UA_Boolean UA_NodeId_equal(const UA_NodeId *a, const UA_NodeId *b);
UA_UInt32 UA_NodeId_hash(const UA_NodeId *n);

static inline UA_NodeId UA_NODEID_NUMERIC(UA_UInt16 nsIndex, UA_UInt32 identifier)
{
    UA_NodeId id;
    memset(&id, 0, sizeof(id));
    id.namespaceIndex = nsIndex;
    id.identifierType = UA_NODEIDTYPE_NUMERIC;
    id.identifier.numeric = identifier;
    return id;
}

static inline UA_NodeId UA_NODEID_STRING(UA_UInt16 nsIndex, const char *chars)
{
    UA_NodeId id;
    memset(&id, 0, sizeof(id));
    id.namespaceIndex = nsIndex;
    id.identifierType = UA_NODEIDTYPE_STRING;
    id.identifier.string = UA_STRING(chars);
    return id;
}

static inline UA_NodeId UA_NODEID_STRING_ALLOC(UA_UInt16 nsIndex, const char *chars)
{
    UA_NodeId id;
    memset(&id, 0, sizeof(id));
    id.namespaceIndex = nsIndex;
    id.identifierType = UA_NODEIDTYPE_STRING;
    id.identifier.string = UA_String_fromChars(chars);
    return id;
}

static inline UA_NodeId UA_NODEID_BYTESTRING(UA_UInt16 nsIndex, const char *chars)
{
    UA_NodeId id = UA_NODEID_STRING(nsIndex, chars);
    id.identifierType = UA_NODEIDTYPE_BYTESTRING;
    return id;
}

static inline UA_NodeId UA_NODEID_GUID(UA_UInt16 nsIndex, UA_Guid guid)
{
    UA_NodeId id;
    memset(&id, 0, sizeof(id));
    id.namespaceIndex = nsIndex;
    id.identifierType = UA_NODEIDTYPE_GUID;
    id.identifier.guid = guid;
    return id;
}

static inline UA_ExpandedNodeId UA_EXPANDEDNODEID_NUMERIC(UA_UInt16 nsIndex, UA_UInt32 identifier)
{
    UA_ExpandedNodeId id;
    memset(&id, 0, sizeof(id));
    id.nodeId = UA_NODEID_NUMERIC(nsIndex, identifier);
    return id;
}

/* ---- Names and texts ---- */

static inline UA_QualifiedName UA_QUALIFIEDNAME(UA_UInt16 nsIndex, const char *chars)
{
    UA_QualifiedName qn;
    qn.namespaceIndex = nsIndex;
    qn.name = UA_STRING(chars);
    return qn;
}

static inline UA_QualifiedName UA_QUALIFIEDNAME_ALLOC(UA_UInt16 nsIndex, const char *chars)
{
    UA_QualifiedName qn;
    qn.namespaceIndex = nsIndex;
    qn.name = UA_String_fromChars(chars);
    return qn;
}

static inline UA_LocalizedText UA_LOCALIZEDTEXT(const char *locale, const char *text)
{
    UA_LocalizedText lt;
    lt.locale = UA_STRING(locale);
    lt.text = UA_STRING(text);
    return lt;
}

static inline UA_LocalizedText UA_LOCALIZEDTEXT_ALLOC(const char *locale, const char *text)
{
    UA_LocalizedText lt;
    lt.locale = UA_String_fromChars(locale);
    lt.text = UA_String_fromChars(text);
    return lt;
}

/* ---- Time ---- */

#define UA_DATETIME_USEC 10LL
#define UA_DATETIME_MSEC (UA_DATETIME_USEC * 1000LL)
#define UA_DATETIME_SEC (UA_DATETIME_MSEC * 1000LL)
/* Ticks between 1601-01-01 and 1970-01-01. */
#define UA_DATETIME_UNIX_EPOCH (11644473600LL * UA_DATETIME_SEC)

UA_DateTime UA_DateTime_now(void);
/* Monotonic clock in the same ticks, for timers. */
UA_DateTime UA_DateTime_nowMonotonic(void);

/* ---- Variants ---- */

static inline UA_Boolean UA_Variant_isEmpty(const UA_Variant *v)
{
    return v->type == NULL;
}

static inline UA_Boolean UA_Variant_isScalar(const UA_Variant *v)
{
    return v->arrayLength == 0 && v->data > UA_EMPTY_ARRAY_SENTINEL;
}

static inline UA_Boolean UA_Variant_hasScalarType(const UA_Variant *v, const UA_DataType *type)
{
    return UA_Variant_isScalar(v) && type == v->type;
}

static inline UA_Boolean UA_Variant_hasArrayType(const UA_Variant *v, const UA_DataType *type)
{
    return !UA_Variant_isScalar(v) && type == v->type;
}

void UA_Variant_setScalar(UA_Variant *v, void *p, const UA_DataType *type);
UA_StatusCode UA_Variant_setScalarCopy(UA_Variant *v, const void *p, const UA_DataType *type);
void UA_Variant_setArray(UA_Variant *v, void *array, size_t arraySize, const UA_DataType *type);
UA_StatusCode UA_Variant_setArrayCopy(UA_Variant *v, const void *array, size_t arraySize,
                                      const UA_DataType *type);

/* Parses an index range such as "2" or "1:3,0:1". */
UA_StatusCode UA_NumericRange_parse(UA_NumericRange *range, const UA_String str);

/* Name of a status code ("BadNodeIdUnknown"), "Unknown StatusCode" otherwise. */
const char *UA_StatusCode_name(UA_StatusCode code);

static inline UA_Boolean UA_StatusCode_isBad(UA_StatusCode code)
{
    return (code >> 30) >= 0x02;
}

#ifdef __cplusplus
}
#endif

#endif
