// OPC UA Binary: little-endian numbers, Int32-counted strings and arrays
// (-1 = null), compact node id forms, and masked optional fields for
// variants, data values, localized texts and diagnostic infos.
#include "binary_codec.h"

#include <cstring>

namespace qopcua {

namespace {

// ---- Encoding ----

class Encoder {
public:
    // Appends to the caller's buffer; nothing in the encoder reports failure.
    explicit Encoder(Bytes& out) : out_(out) {}

    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v)
    {
        // Little-endian: 0x1234 is written as 0x34 then 0x12.
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(v >> (8 * i)));
    }
    void u64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            u8(uint8_t(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(uint32_t(v)); }

    void string(const UA_String& s)
    {
        // A null data pointer is written as length -1, distinct from an empty string of length 0.
        if (s.data == nullptr) {
            i32(-1);
            return;
        }
        i32(int32_t(s.length));
        out_.insert(out_.end(), s.data, s.data + s.length);
    }

    void nodeId(const UA_NodeId& id, uint8_t flags = 0)
    {
        switch (id.identifierType) {
        case UA_NODEIDTYPE_NUMERIC:
            // The smallest form that fits is chosen: namespace 0 with id 85 takes two bytes (0x00,
            // 0x55); namespace 2 with id 1000 takes four (0x01, 0x02, 0xE8, 0x03); anything larger
            // takes seven.
            if (id.namespaceIndex == 0 && id.identifier.numeric <= 0xFF) {
                u8(0x00 | flags);
                u8(uint8_t(id.identifier.numeric));
            } else if (id.namespaceIndex <= 0xFF && id.identifier.numeric <= 0xFFFF) {
                u8(0x01 | flags);
                u8(uint8_t(id.namespaceIndex));
                u16(uint16_t(id.identifier.numeric));
            } else {
                u8(0x02 | flags);
                u16(id.namespaceIndex);
                u32(id.identifier.numeric);
            }
            break;
        case UA_NODEIDTYPE_STRING:
        case UA_NODEIDTYPE_BYTESTRING:
            // The identifier type's value is used as the encoding byte; the decoder maps 0x03 and
            // 0x05 back to string and byte string.
            u8(uint8_t(id.identifierType) | flags);
            u16(id.namespaceIndex);
            string(id.identifier.string);
            break;
        case UA_NODEIDTYPE_GUID:
            u8(0x04 | flags);
            u16(id.namespaceIndex);
            guid(id.identifier.guid);
            break;
        }
    }

    void guid(const UA_Guid& g)
    {
        u32(g.data1);
        u16(g.data2);
        u16(g.data3);
        out_.insert(out_.end(), g.data4, g.data4 + 8);
    }

    void value(const void* p, const UA_DataType* type);

private:
    // A null pointer is written as count -1; otherwise each element is encoded at its memSize
    // stride.
    void array(const void* p, size_t count, const UA_DataType* type)
    {
        if (p == nullptr) {
            i32(-1);
            return;
        }
        i32(int32_t(count));
        for (size_t i = 0; i < count; ++i)
            value((const char*)p + i * type->memSize, type);
    }

    void extensionObject(const UA_ExtensionObject& e)
    {
        if (e.encoding == UA_EXTENSIONOBJECT_DECODED || e.encoding == UA_EXTENSIONOBJECT_DECODED_NODELETE) {
            // A decoded body is written under the type's binary encoding id with encoding byte 1
            // and a length that is patched after the body is written.
            nodeId(e.content.decoded.type->binaryEncodingId);
            u8(1);
            size_t lengthAt = out_.size();
            i32(0);
            value(e.content.decoded.data, e.content.decoded.type);
            // The position is kept as an index because out_ may reallocate while the body is
            // appended; with a 12-byte body, out_.size() - lengthAt - 4 is 12.
            writeUInt32At(&out_[lengthAt], uint32_t(out_.size() - lengthAt - 4));
            return;
        }
        nodeId(e.content.encoded.typeId);
        if (e.encoding == UA_EXTENSIONOBJECT_ENCODED_NOBODY) {
            u8(0);
            return;
        }
        u8(uint8_t(e.encoding));
        string(e.content.encoded.body);
    }

    void variant(const UA_Variant& v)
    {
        if (v.type == nullptr) {
            u8(0);
            return;
        }
        // Structures travel wrapped in extension objects, enumerations as Int32.
        const UA_DataType* t = v.type;
        // Built-in kinds map to wire ids as typeKind + 1, and the decoder's UA_TYPES[builtin - 1]
        // undoes this.
        uint8_t builtin;
        if (t->typeKind == UA_DATATYPEKIND_STRUCTURE)
            builtin = 22;
        else if (t->typeKind == UA_DATATYPEKIND_ENUM)
            builtin = 6;
        else
            builtin = uint8_t(t->typeKind + 1);
        const bool isArray = !UA_Variant_isScalar(&v);
        uint8_t mask = builtin;
        if (isArray)
            mask |= 0x80;
        if (isArray && v.arrayDimensionsSize > 0)
            mask |= 0x40;
        u8(mask);
        auto element = [&](const void* p) {
            if (t->typeKind == UA_DATATYPEKIND_STRUCTURE) {
                UA_ExtensionObject e;
                memset(&e, 0, sizeof(e));
                // The NODELETE wrapper only borrows the element for encoding, so no copy of the
                // structure is made.
                e.encoding = UA_EXTENSIONOBJECT_DECODED_NODELETE;
                e.content.decoded.type = t;
                e.content.decoded.data = const_cast<void*>(p);
                extensionObject(e);
            } else {
                value(p, t);
            }
        };
        if (!isArray) {
            element(v.data);
            return;
        }
        i32(int32_t(v.arrayLength));
        for (size_t i = 0; i < v.arrayLength; ++i)
            element((const char*)v.data + i * t->memSize);
        // Dimensions follow the elements, as a counted array of UInt32.
        if (mask & 0x40) {
            i32(int32_t(v.arrayDimensionsSize));
            for (size_t i = 0; i < v.arrayDimensionsSize; ++i)
                u32(v.arrayDimensions[i]);
        }
    }

    void dataValue(const UA_DataValue& d)
    {
        // Bits follow the DataValue mask, but the fields are written in a different order: source
        // timestamp and its picoseconds before the server pair, which the decoder reads in the
        // same order.
        uint8_t mask = (d.hasValue ? 0x01 : 0) | (d.hasStatus ? 0x02 : 0) | (d.hasSourceTimestamp ? 0x04 : 0) |
                       (d.hasServerTimestamp ? 0x08 : 0) | (d.hasSourcePicoseconds ? 0x10 : 0) |
                       (d.hasServerPicoseconds ? 0x20 : 0);
        u8(mask);
        if (d.hasValue)
            variant(d.value);
        if (d.hasStatus)
            u32(d.status);
        if (d.hasSourceTimestamp)
            u64(uint64_t(d.sourceTimestamp));
        if (d.hasSourcePicoseconds)
            u16(d.sourcePicoseconds);
        if (d.hasServerTimestamp)
            u64(uint64_t(d.serverTimestamp));
        if (d.hasServerPicoseconds)
            u16(d.serverPicoseconds);
    }

    void diagnosticInfo(const UA_DiagnosticInfo& d)
    {
        uint8_t mask = (d.hasSymbolicId ? 0x01 : 0) | (d.hasNamespaceUri ? 0x02 : 0) |
                       (d.hasLocalizedText ? 0x04 : 0) | (d.hasLocale ? 0x08 : 0) |
                       (d.hasAdditionalInfo ? 0x10 : 0) | (d.hasInnerStatusCode ? 0x20 : 0) |
                       (d.hasInnerDiagnosticInfo && d.innerDiagnosticInfo ? 0x40 : 0);
        u8(mask);
        if (mask & 0x01)
            i32(d.symbolicId);
        if (mask & 0x02)
            i32(d.namespaceUri);
        // Locale (0x08) is written before localized text (0x04); the decoder reads them in this
        // same order.
        if (mask & 0x08)
            i32(d.locale);
        if (mask & 0x04)
            i32(d.localizedText);
        if (mask & 0x10)
            string(d.additionalInfo);
        if (mask & 0x20)
            u32(d.innerStatusCode);
        if (mask & 0x40)
            diagnosticInfo(*d.innerDiagnosticInfo);
    }

    Bytes& out_;
};

void Encoder::value(const void* p, const UA_DataType* type)
{
    switch (type->typeKind) {
    case UA_DATATYPEKIND_BOOLEAN:
        u8(*(const UA_Boolean*)p ? 1 : 0);
        break;
    case UA_DATATYPEKIND_SBYTE:
    case UA_DATATYPEKIND_BYTE:
        // Signed and unsigned kinds share one path because their bytes are identical on the wire.
        u8(*(const uint8_t*)p);
        break;
    case UA_DATATYPEKIND_INT16:
    case UA_DATATYPEKIND_UINT16:
        u16(*(const uint16_t*)p);
        break;
    case UA_DATATYPEKIND_INT32:
    case UA_DATATYPEKIND_UINT32:
    case UA_DATATYPEKIND_STATUSCODE:
    case UA_DATATYPEKIND_ENUM:
    case UA_DATATYPEKIND_FLOAT: {
        uint32_t v;
        // Floats and doubles are copied as raw bit patterns through memcpy, so the value is never
        // converted.
        memcpy(&v, p, 4);
        u32(v);
        break;
    }
    case UA_DATATYPEKIND_INT64:
    case UA_DATATYPEKIND_UINT64:
    case UA_DATATYPEKIND_DATETIME:
    case UA_DATATYPEKIND_DOUBLE: {
        uint64_t v;
        memcpy(&v, p, 8);
        u64(v);
        break;
    }
    case UA_DATATYPEKIND_STRING:
    case UA_DATATYPEKIND_BYTESTRING:
    case UA_DATATYPEKIND_XMLELEMENT:
        string(*(const UA_String*)p);
        break;
    case UA_DATATYPEKIND_GUID:
        guid(*(const UA_Guid*)p);
        break;
    case UA_DATATYPEKIND_NODEID:
        nodeId(*(const UA_NodeId*)p);
        break;
    case UA_DATATYPEKIND_EXPANDEDNODEID: {
        const UA_ExpandedNodeId& e = *(const UA_ExpandedNodeId*)p;
        // The high bits of the node id's encoding byte flag the optional namespace URI (0x80) and
        // server index (0x40) that follow it.
        uint8_t flags = (e.namespaceUri.data ? 0x80 : 0) | (e.serverIndex ? 0x40 : 0);
        nodeId(e.nodeId, flags);
        if (flags & 0x80)
            string(e.namespaceUri);
        if (flags & 0x40)
            u32(e.serverIndex);
        break;
    }
    case UA_DATATYPEKIND_QUALIFIEDNAME:
        u16(((const UA_QualifiedName*)p)->namespaceIndex);
        string(((const UA_QualifiedName*)p)->name);
        break;
    case UA_DATATYPEKIND_LOCALIZEDTEXT: {
        const UA_LocalizedText& t = *(const UA_LocalizedText*)p;
        // Each part of the text is written only when its data pointer is non-null, so a null
        // locale and an empty one encode differently.
        u8((t.locale.data ? 0x01 : 0) | (t.text.data ? 0x02 : 0));
        if (t.locale.data)
            string(t.locale);
        if (t.text.data)
            string(t.text);
        break;
    }
    case UA_DATATYPEKIND_EXTENSIONOBJECT:
        extensionObject(*(const UA_ExtensionObject*)p);
        break;
    case UA_DATATYPEKIND_DATAVALUE:
        dataValue(*(const UA_DataValue*)p);
        break;
    case UA_DATATYPEKIND_VARIANT:
        variant(*(const UA_Variant*)p);
        break;
    case UA_DATATYPEKIND_DIAGNOSTICINFO:
        diagnosticInfo(*(const UA_DiagnosticInfo*)p);
        break;
    case UA_DATATYPEKIND_STRUCTURE:
        // Members are written in declaration order and looked up in UA_TYPES; an array member is
        // laid out as a size_t count followed by the data pointer.
        for (size_t i = 0; i < type->membersSize; ++i) {
            const UA_DataTypeMember& m = type->members[i];
            const UA_DataType* mt = &UA_TYPES[m.memberTypeIndex];
            const char* member = (const char*)p + m.offset;
            if (m.isArray)
                array(*(void* const*)(member + sizeof(size_t)), *(const size_t*)member, mt);
            else
                value(member, mt);
        }
        break;
    }
}

// ---- Decoding ----

class Decoder {
public:
    // Reads from data starting at pos; budget_ is drawn down by every allocation, and depth_
    // counts nested composite values.
    Decoder(const uint8_t* data, size_t size, size_t pos, const DecodeLimits& limits)
        : data_(data), size_(size), pos_(pos), limits_(limits), budget_(limits.allocationBudget)
    {
    }

    size_t pos() const { return pos_; }

    UA_StatusCode value(void* p, const UA_DataType* type);

private:
    // Requires pos_ <= size_, which decodeBinary checks before constructing a decoder.
    bool have(size_t n) const { return size_ - pos_ >= n; }

    UA_StatusCode u8(uint8_t* v)
    {
        if (!have(1))
            return UA_STATUSCODE_BADDECODINGERROR;
        *v = data_[pos_++];
        return UA_STATUSCODE_GOOD;
    }
    UA_StatusCode u16(uint16_t* v)
    {
        if (!have(2))
            return UA_STATUSCODE_BADDECODINGERROR;
        *v = uint16_t(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return UA_STATUSCODE_GOOD;
    }
    UA_StatusCode u32(uint32_t* v)
    {
        if (!have(4))
            return UA_STATUSCODE_BADDECODINGERROR;
        *v = readUInt32(data_ + pos_);
        pos_ += 4;
        return UA_STATUSCODE_GOOD;
    }
    UA_StatusCode u64(uint64_t* v)
    {
        if (!have(8))
            return UA_STATUSCODE_BADDECODINGERROR;
        *v = uint64_t(readUInt32(data_ + pos_)) | (uint64_t(readUInt32(data_ + pos_ + 4)) << 32);
        pos_ += 8;
        return UA_STATUSCODE_GOOD;
    }

    void* allocate(size_t count, size_t size)
    {
        // Dividing rather than multiplying keeps count * size from overflowing; with a budget of
        // 100 and 16-byte elements, at most 6 fit. The budget only falls, even when values are
        // later freed.
        if (count > budget_ / size)
            return nullptr;
        budget_ -= count * size;
        return calloc(count, size);
    }

    // A count read from the wire: -1 is null; each element takes at least
    // one byte, so a count above what is left cannot be genuine.
    UA_StatusCode count(int32_t* n, size_t limit)
    {
        uint32_t raw;
        UA_StatusCode rv = u32(&raw);
        if (rv)
            return rv;
        *n = int32_t(raw);
        if (*n < -1)
            return UA_STATUSCODE_BADDECODINGERROR;
        if (*n > 0 && size_t(*n) > limit)
            return UA_STATUSCODE_BADENCODINGLIMITSEXCEEDED;
        // With 10 bytes left, a count of 1000 fails here before anything is allocated.
        if (*n > 0 && !have(size_t(*n)))
            return UA_STATUSCODE_BADDECODINGERROR;
        return UA_STATUSCODE_GOOD;
    }

    UA_StatusCode string(UA_String* s)
    {
        int32_t n;
        UA_StatusCode rv = count(&n, limits_.maxStringLength);
        if (rv)
            return rv;
        // A null string leaves the field untouched; UA_decodeBinary zeroes the destination first.
        if (n == -1)
            return UA_STATUSCODE_GOOD;
        if (n == 0) {
            // The sentinel with length 0 keeps an empty string distinct from a null one.
            s->data = (UA_Byte*)UA_EMPTY_ARRAY_SENTINEL;
            return UA_STATUSCODE_GOOD;
        }
        s->data = (UA_Byte*)allocate(size_t(n), 1);
        if (!s->data)
            return UA_STATUSCODE_BADENCODINGLIMITSEXCEEDED;
        memcpy(s->data, data_ + pos_, size_t(n));
        s->length = size_t(n);
        pos_ += size_t(n);
        return UA_STATUSCODE_GOOD;
    }

    UA_StatusCode guid(UA_Guid* g)
    {
        // The status codes are OR-ed, so any short read yields a decoding error; each read checks
        // its bounds, so failed reads never go past the end.
        UA_StatusCode rv = u32(&g->data1) | u16(&g->data2) | u16(&g->data3);
        if (rv || !have(8))
            return UA_STATUSCODE_BADDECODINGERROR;
        memcpy(g->data4, data_ + pos_, 8);
        pos_ += 8;
        return UA_STATUSCODE_GOOD;
    }

    UA_StatusCode nodeId(UA_NodeId* id, uint8_t* flags)
    {
        uint8_t b;
        if (u8(&b))
            return UA_STATUSCODE_BADDECODINGERROR;
        if (flags)
            *flags = b & 0xC0;
        else if (b & 0xC0)
            return UA_STATUSCODE_BADDECODINGERROR;
        b &= 0x3F;
        switch (b) {
        case 0x00: {
            uint8_t v;
            if (u8(&v))
                return UA_STATUSCODE_BADDECODINGERROR;
            // The short numeric forms carry no namespace, or only one byte of it; the four-byte
            // form carries the full namespace and identifier.
            id->identifierType = UA_NODEIDTYPE_NUMERIC;
            id->identifier.numeric = v;
            return UA_STATUSCODE_GOOD;
        }
        case 0x01: {
            uint8_t ns;
            uint16_t v;
            if (u8(&ns) || u16(&v))
                return UA_STATUSCODE_BADDECODINGERROR;
            id->namespaceIndex = ns;
            id->identifierType = UA_NODEIDTYPE_NUMERIC;
            id->identifier.numeric = v;
            return UA_STATUSCODE_GOOD;
        }
        case 0x02:
            id->identifierType = UA_NODEIDTYPE_NUMERIC;
            if (u16(&id->namespaceIndex) || u32(&id->identifier.numeric))
                return UA_STATUSCODE_BADDECODINGERROR;
            return UA_STATUSCODE_GOOD;
        case 0x03:
        case 0x05:
            id->identifierType = b == 0x03 ? UA_NODEIDTYPE_STRING : UA_NODEIDTYPE_BYTESTRING;
            if (u16(&id->namespaceIndex))
                return UA_STATUSCODE_BADDECODINGERROR;
            return string(&id->identifier.string);
        case 0x04:
            id->identifierType = UA_NODEIDTYPE_GUID;
            if (u16(&id->namespaceIndex))
                return UA_STATUSCODE_BADDECODINGERROR;
            return guid(&id->identifier.guid);
        default:
            return UA_STATUSCODE_BADDECODINGERROR;
        }
    }

    UA_StatusCode array(void** p, size_t* outCount, const UA_DataType* type)
    {
        int32_t n;
        UA_StatusCode rv = count(&n, limits_.maxArrayLength);
        if (rv)
            return rv;
        if (n == -1)
            return UA_STATUSCODE_GOOD;
        if (n == 0) {
            *p = UA_EMPTY_ARRAY_SENTINEL;
            return UA_STATUSCODE_GOOD;
        }
        *p = allocate(size_t(n), type->memSize);
        if (!*p)
            return UA_STATUSCODE_BADENCODINGLIMITSEXCEEDED;
        *outCount = size_t(n);
        for (size_t i = 0; i < size_t(n); ++i) {
            rv = value((char*)*p + i * type->memSize, type);
            if (rv)
                return rv;
        }
        return UA_STATUSCODE_GOOD;
    }

    UA_StatusCode extensionObject(UA_ExtensionObject* e)
    {
        UA_NodeId typeId;
        memset(&typeId, 0, sizeof(typeId));
        UA_StatusCode rv = nodeId(&typeId, nullptr);
        uint8_t encoding = 0;
        if (rv == UA_STATUSCODE_GOOD)
            rv = u8(&encoding);
        // Encoding 0 has no body, 1 has a binary body and 2 has an XML body; anything higher is
        // invalid.
        if (rv == UA_STATUSCODE_GOOD && encoding > 2)
            rv = UA_STATUSCODE_BADDECODINGERROR;
        if (rv) {
            UA_NodeId_clear(&typeId);
            return rv;
        }
        // Only binary bodies of known namespace-0 structures are decoded. Everything else keeps
        // its raw body, and the type id moves into e, which then owns it.
        const UA_DataType* known = encoding == 1 ? findTypeByEncodingId(typeId) : nullptr;
        if (!known) {
            e->encoding = UA_ExtensionObjectEncoding(encoding);
            e->content.encoded.typeId = typeId;
            return encoding == 0 ? UA_STATUSCODE_GOOD : string(&e->content.encoded.body);
        }
        UA_NodeId_clear(&typeId);
        uint32_t length;
        if (u32(&length) || length > size_ - pos_)
            return UA_STATUSCODE_BADDECODINGERROR;
        e->encoding = UA_EXTENSIONOBJECT_DECODED;
        e->content.decoded.type = known;
        e->content.decoded.data = allocate(1, known->memSize);
        if (!e->content.decoded.data)
            return UA_STATUSCODE_BADENCODINGLIMITSEXCEEDED;
        // The body must fill exactly its announced length.
        const size_t end = pos_ + size_t(length);
        const size_t savedSize = size_;
        // Narrowing size_ to the announced end keeps the body's reads inside it; afterward pos_
        // must equal end, so a body announced as 8 bytes that consumes only 6 is rejected.
        size_ = end;
        rv = value(e->content.decoded.data, known);
        size_ = savedSize;
        if (rv == UA_STATUSCODE_GOOD && pos_ != end)
            rv = UA_STATUSCODE_BADDECODINGERROR;
        return rv;
    }

    UA_StatusCode variant(UA_Variant* v)
    {
        uint8_t mask;
        if (u8(&mask))
            return UA_STATUSCODE_BADDECODINGERROR;
        const uint8_t builtin = mask & 0x3F;
        if (builtin == 0) {
            return mask == 0 ? UA_STATUSCODE_GOOD : UA_STATUSCODE_BADDECODINGERROR;
        }
        // Wire ids run from 1 to 25; UA_TYPES[builtin - 1] relies on the first table entries being
        // the built-ins in wire order.
        if (builtin > 25)
            return UA_STATUSCODE_BADDECODINGERROR;
        const UA_DataType* t = &UA_TYPES[builtin - 1];
        v->type = t;
        if (!(mask & 0x80)) {
            // A scalar may not carry dimensions, and builtin 24 is refused as a scalar.
            if (mask & 0x40 || builtin == 24)
                return UA_STATUSCODE_BADDECODINGERROR;
            v->data = allocate(1, t->memSize);
            if (!v->data)
                return UA_STATUSCODE_BADENCODINGLIMITSEXCEEDED;
            return value(v->data, t);
        }
        UA_StatusCode rv = array(&v->data, &v->arrayLength, t);
        if (rv)
            return rv;
        if (v->data == nullptr)
            v->data = UA_EMPTY_ARRAY_SENTINEL;
        if (mask & 0x40) {
            rv = array((void**)&v->arrayDimensions, &v->arrayDimensionsSize, &UA_TYPES[UA_TYPES_UINT32]);
            if (rv)
                return rv;
            // An empty dimension list is stored as null rather than the sentinel.
            if ((void*)v->arrayDimensions == UA_EMPTY_ARRAY_SENTINEL)
                v->arrayDimensions = nullptr;
        }
        return UA_STATUSCODE_GOOD;
    }

    UA_StatusCode dataValue(UA_DataValue* d)
    {
        uint8_t mask;
        // Bits 0x40 and 0x80 are unused, so either being set is rejected.
        if (u8(&mask) || (mask & 0xC0))
            return UA_STATUSCODE_BADDECODINGERROR;
        UA_StatusCode rv = UA_STATUSCODE_GOOD;
        if (mask & 0x01) {
            d->hasValue = true;
            rv = variant(&d->value);
        }
        if (!rv && (mask & 0x02)) {
            d->hasStatus = true;
            rv = u32(&d->status);
        }
        if (!rv && (mask & 0x04)) {
            d->hasSourceTimestamp = true;
            rv = u64((uint64_t*)&d->sourceTimestamp);
        }
        // The source picoseconds come before the server timestamp, matching the order the encoder
        // writes them in.
        if (!rv && (mask & 0x10)) {
            d->hasSourcePicoseconds = true;
            rv = u16(&d->sourcePicoseconds);
        }
        if (!rv && (mask & 0x08)) {
            d->hasServerTimestamp = true;
            rv = u64((uint64_t*)&d->serverTimestamp);
        }
        if (!rv && (mask & 0x20)) {
            d->hasServerPicoseconds = true;
            rv = u16(&d->serverPicoseconds);
        }
        return rv;
    }

    UA_StatusCode diagnosticInfo(UA_DiagnosticInfo* d)
    {
        uint8_t mask;
        if (u8(&mask) || (mask & 0x80))
            return UA_STATUSCODE_BADDECODINGERROR;
        UA_StatusCode rv = UA_STATUSCODE_GOOD;
        if (mask & 0x01) {
            d->hasSymbolicId = true;
            // The 32-bit indices are read raw into the signed fields.
            rv |= u32((uint32_t*)&d->symbolicId);
        }
        if (!rv && (mask & 0x02)) {
            d->hasNamespaceUri = true;
            rv |= u32((uint32_t*)&d->namespaceUri);
        }
        if (!rv && (mask & 0x08)) {
            d->hasLocale = true;
            rv |= u32((uint32_t*)&d->locale);
        }
        if (!rv && (mask & 0x04)) {
            d->hasLocalizedText = true;
            rv |= u32((uint32_t*)&d->localizedText);
        }
        if (!rv && (mask & 0x10)) {
            d->hasAdditionalInfo = true;
            rv = string(&d->additionalInfo);
        }
        if (!rv && (mask & 0x20)) {
            d->hasInnerStatusCode = true;
            rv = u32(&d->innerStatusCode);
        }
        if (!rv && (mask & 0x40)) {
            d->hasInnerDiagnosticInfo = true;
            d->innerDiagnosticInfo = (UA_DiagnosticInfo*)allocate(1, sizeof(UA_DiagnosticInfo));
            if (!d->innerDiagnosticInfo)
                return UA_STATUSCODE_BADENCODINGLIMITSEXCEEDED;
            // Going through value rather than diagnosticInfo counts each inner level against
            // maxDepth.
            rv = value(d->innerDiagnosticInfo, &UA_TYPES[UA_TYPES_DIAGNOSTICINFO]);
        }
        return rv;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_;
    const DecodeLimits& limits_;
    size_t budget_;
    unsigned depth_ = 0;
};

UA_StatusCode Decoder::value(void* p, const UA_DataType* type)
{
    switch (type->typeKind) {
    case UA_DATATYPEKIND_BOOLEAN: {
        uint8_t b;
        if (u8(&b))
            return UA_STATUSCODE_BADDECODINGERROR;
        *(UA_Boolean*)p = b != 0;
        // Any nonzero byte is read as true.
        return UA_STATUSCODE_GOOD;
    }
    case UA_DATATYPEKIND_SBYTE:
    case UA_DATATYPEKIND_BYTE:
        return u8((uint8_t*)p);
    case UA_DATATYPEKIND_INT16:
    case UA_DATATYPEKIND_UINT16:
        return u16((uint16_t*)p);
    case UA_DATATYPEKIND_INT32:
    case UA_DATATYPEKIND_UINT32:
    case UA_DATATYPEKIND_STATUSCODE:
    case UA_DATATYPEKIND_ENUM:
    case UA_DATATYPEKIND_FLOAT: {
        uint32_t v;
        if (u32(&v))
            return UA_STATUSCODE_BADDECODINGERROR;
        memcpy(p, &v, 4);
        return UA_STATUSCODE_GOOD;
    }
    case UA_DATATYPEKIND_INT64:
    case UA_DATATYPEKIND_UINT64:
    case UA_DATATYPEKIND_DATETIME:
    case UA_DATATYPEKIND_DOUBLE: {
        uint64_t v;
        if (u64(&v))
            return UA_STATUSCODE_BADDECODINGERROR;
        memcpy(p, &v, 8);
        return UA_STATUSCODE_GOOD;
    }
    case UA_DATATYPEKIND_STRING:
    case UA_DATATYPEKIND_BYTESTRING:
    case UA_DATATYPEKIND_XMLELEMENT:
        return string((UA_String*)p);
    case UA_DATATYPEKIND_GUID:
        return guid((UA_Guid*)p);
    case UA_DATATYPEKIND_NODEID:
        return nodeId((UA_NodeId*)p, nullptr);
    case UA_DATATYPEKIND_EXPANDEDNODEID: {
        UA_ExpandedNodeId* e = (UA_ExpandedNodeId*)p;
        uint8_t flags = 0;
        UA_StatusCode rv = nodeId(&e->nodeId, &flags);
        if (!rv && (flags & 0x80))
            rv = string(&e->namespaceUri);
        if (!rv && (flags & 0x40))
            rv = u32(&e->serverIndex);
        return rv;
    }
    case UA_DATATYPEKIND_QUALIFIEDNAME: {
        UA_QualifiedName* q = (UA_QualifiedName*)p;
        if (u16(&q->namespaceIndex))
            return UA_STATUSCODE_BADDECODINGERROR;
        return string(&q->name);
    }
    case UA_DATATYPEKIND_LOCALIZEDTEXT: {
        UA_LocalizedText* t = (UA_LocalizedText*)p;
        uint8_t mask;
        if (u8(&mask) || (mask & 0xFC))
            return UA_STATUSCODE_BADDECODINGERROR;
        UA_StatusCode rv = UA_STATUSCODE_GOOD;
        if (mask & 0x01)
            rv = string(&t->locale);
        if (!rv && (mask & 0x02))
            rv = string(&t->text);
        return rv;
    }
    default:
        break;
    }

    // The nested kinds: bounded depth.
    if (++depth_ > limits_.maxDepth)
        return UA_STATUSCODE_BADENCODINGLIMITSEXCEEDED;
    UA_StatusCode rv = UA_STATUSCODE_GOOD;
    switch (type->typeKind) {
    case UA_DATATYPEKIND_EXTENSIONOBJECT:
        rv = extensionObject((UA_ExtensionObject*)p);
        break;
    case UA_DATATYPEKIND_DATAVALUE:
        rv = dataValue((UA_DataValue*)p);
        break;
    case UA_DATATYPEKIND_VARIANT:
        rv = variant((UA_Variant*)p);
        break;
    case UA_DATATYPEKIND_DIAGNOSTICINFO:
        rv = diagnosticInfo((UA_DiagnosticInfo*)p);
        break;
    case UA_DATATYPEKIND_STRUCTURE:
        // Members are read in order and the loop stops at the first failure.
        for (size_t i = 0; i < type->membersSize && rv == UA_STATUSCODE_GOOD; ++i) {
            const UA_DataTypeMember& m = type->members[i];
            const UA_DataType* mt = &UA_TYPES[m.memberTypeIndex];
            char* member = (char*)p + m.offset;
            if (m.isArray)
                rv = array((void**)(member + sizeof(size_t)), (size_t*)member, mt);
            else
                rv = value(member, mt);
        }
        break;
    default:
        rv = UA_STATUSCODE_BADDECODINGERROR;
        break;
    }
    // Reached on every path after the increment, so depth_ always returns to its value on entry.
    --depth_;
    return rv;
}

} // namespace

// Appends v in little-endian order.
void putUInt32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t readUInt32(const uint8_t* p)
{
    // Assembles little-endian bytes; the caller must ensure four bytes are readable.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void writeUInt32At(uint8_t* p, uint32_t v)
{
    // Overwrites four bytes in place; the encoder uses this to back-patch extension object
    // lengths.
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

UA_StatusCode encodeBinary(const void* src, const UA_DataType* type, Bytes& out)
{
    // Always GOOD, because the encoder has no failure path.
    Encoder(out).value(src, type);
    return UA_STATUSCODE_GOOD;
}

UA_StatusCode decodeBinary(const uint8_t* data, size_t size, size_t* offset, void* dst, const UA_DataType* type,
                           const DecodeLimits& limits)
{
    // Guards the unsigned size_ - pos_ in have() against wrapping.
    if (*offset > size)
        return UA_STATUSCODE_BADDECODINGERROR;
    Decoder d(data, size, *offset, limits);
    UA_StatusCode rv = d.value(dst, type);
    if (rv != UA_STATUSCODE_GOOD) {
        // Frees whatever was partly decoded; on failure *offset is left unchanged.
        UA_clear(dst, type);
        return rv;
    }
    *offset = d.pos();
    return UA_STATUSCODE_GOOD;
}

const UA_DataType* findTypeByEncodingId(const UA_NodeId& encodingId)
{
    // Only non-zero numeric ids in namespace 0 can match, so a type whose encoding id is left zero
    // never matches id 0.
    if (encodingId.namespaceIndex != 0 || encodingId.identifierType != UA_NODEIDTYPE_NUMERIC ||
        encodingId.identifier.numeric == 0)
        return nullptr;
    for (const UA_DataType& t : UA_TYPES) {
        // A linear scan over structure types that compares only the numeric part of each encoding
        // id.
        if (t.typeKind == UA_DATATYPEKIND_STRUCTURE &&
            t.binaryEncodingId.identifier.numeric == encodingId.identifier.numeric)
            return &t;
    }
    return nullptr;
}

} // namespace qopcua

extern "C" UA_StatusCode UA_encodeBinary(const void* src, const UA_DataType* type, UA_ByteString* outBuf)
{
    qopcua::Bytes bytes;
    qopcua::encodeBinary(src, type, bytes);
    // The encoding is built in a vector, then copied into a buffer of exactly its size; the copy
    // is skipped when nothing was written.
    UA_StatusCode rv = UA_ByteString_allocBuffer(outBuf, bytes.size());
    if (rv == UA_STATUSCODE_GOOD && !bytes.empty())
        memcpy(outBuf->data, bytes.data(), bytes.size());
    return rv;
}

extern "C" UA_StatusCode UA_decodeBinary(const UA_ByteString* src, size_t* offset, void* dst,
                                         const UA_DataType* type, const void*)
{
    // Zeroing first supplies the values the decoder leaves unwritten: null strings and arrays, and
    // absent optional fields. The trailing parameter is ignored and the default limits apply.
    memset(dst, 0, type->memSize);
    return qopcua::decodeBinary(src->data, src->length, offset, dst, type, qopcua::DecodeLimits());
}

extern "C" UA_Boolean UA_equal(const void* a, const void* b, const UA_DataType* type)
{
    // Two values are equal when they encode alike; it serves the change
    // detection of monitored items, which compares whole data values.
    qopcua::Bytes ea, eb;
    qopcua::encodeBinary(a, type, ea);
    qopcua::encodeBinary(b, type, eb);
    // Comparison is byte for byte, so two doubles are equal only if their bit patterns match: 0.0
    // and -0.0 differ, while two NaNs with the same bits are equal.
    return ea == eb;
}
