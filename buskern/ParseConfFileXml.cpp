// Station XML reader: maps the elements and attributes of the workbench's
// station file onto a FIP_USERCONF. It checks only what keeps the records
// sound; values are taken as they are written.
#include <stdlib.h>
#include <string.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <mutex>
#include <string>

#include "ParseConfFile.h"
#include "ParseConfFileCommon.h"

namespace buskern {
namespace {

const unsigned long kMaxListEntries = 0xFFFF;  // counts are 16-bit

// --- libxml2 access -------------------------------------------------------------

// libxml2 is shared with other users in the process: it is initialised once
// and never cleaned up from here.
void initXmlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

struct DocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

struct XmlCharDeleter {
    void operator()(xmlChar* s) const { xmlFree(s); }
};
using XmlText = std::unique_ptr<xmlChar, XmlCharDeleter>;

bool named(const xmlNode* node, const char* name)
{
    return xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

const xmlNode* firstElement(const xmlNode* node)
{
    while (node != nullptr && node->type != XML_ELEMENT_NODE)
        node = node->next;
    return node;
}

const xmlNode* firstChildElement(const xmlNode* parent)
{
    return firstElement(parent->children);
}

const xmlNode* nextElement(const xmlNode* node)
{
    return firstElement(node->next);
}

// All text inside the element, concatenated.
std::string content(const xmlNode* node)
{
    XmlText text(xmlNodeGetContent(node));
    return text ? std::string(reinterpret_cast<const char*>(text.get())) : std::string();
}

bool attribute(const xmlNode* node, const char* name, std::string* value)
{
    XmlText text(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
    if (!text)
        return false;
    *value = reinterpret_cast<const char*>(text.get());
    return true;
}

// A flag is set only by the exact text "true".
bool flag(const xmlNode* node, const char* name)
{
    std::string value;
    return attribute(node, name, &value) && value == "true";
}

// C integer literal: blanks, sign, "0x" hexadecimal, leading-0 octal or
// decimal; reading stops at the first unfit character. The caller keeps the
// low bits that fit its field.
long long number(const std::string& text)
{
    return strtoll(text.c_str(), nullptr, 0);
}

long long numberOf(const xmlNode* node)
{
    return number(content(node));
}

long long numberAttr(const xmlNode* node, const char* name)
{
    std::string value;
    return attribute(node, name, &value) ? number(value) : 0;
}

template <size_t N>
void textOf(const xmlNode* node, char (&field)[N])
{
    const std::string text = content(node);
    copyText(field, N, text.data(), text.size());
}

// --- the reader -----------------------------------------------------------------

class XmlStationReader {
public:
    explicit XmlStationReader(FIP_USERCONF* conf) : conf_(conf) {}

    // Applies the root's children; false with `error_` set on a refused element.
    bool readRoot(const xmlNode* root);
    QDX_ERROR_CODE error() const { return error_; }
    // The line of the refused element (0 when it has none).
    uint32_t line() const { return line_; }

private:
    bool refuse(QDX_ERROR_CODE code, const xmlNode* at = nullptr)
    {
        error_ = code;
        const long line = at != nullptr ? xmlGetLineNo(at) : 0;
        line_ = line > 0 ? static_cast<uint32_t>(line) : 0;
        return false;
    }
    bool countChildren(const xmlNode* list, uint16_t* count);

    bool readArbiter(const xmlNode* node);
    bool readScanTable(const xmlNode* node);
    template <class Record, class Store, class Fill>
    bool readList(const xmlNode* list, const char* entry, Store store, Fill fill);

    static void readMessage(const xmlNode* node, FIP_USERMSG* msg);
    static void readVariable(const xmlNode* node, FIP_USERVAR* var);
    bool readTag(const xmlNode* node, FIP_USERTAG* tag);

    FIP_USERCONF* conf_;
    QDX_ERROR_CODE error_ = 0;
    uint32_t line_ = 0;
};

uint8_t frameTypeOf(const std::string& text)
{
    if (text == "WorldFIP")
        return FRAME_TYPE_WORLDFIP;
    if (text == "SlowFIP")
        return FRAME_TYPE_SLOWFIP;
    return FRAME_TYPE_UNKNOWN;
}

uint8_t optimizationOf(const std::string& text)
{
    static const char* const levels[] = {"OPTIMIZATION_0", "OPTIMIZATION_1", "OPTIMIZATION_2", "OPTIMIZATION_3"};
    for (uint8_t i = 0; i < 4; ++i)
        if (text == levels[i])
            return i;
    return 0;
}

bool XmlStationReader::readRoot(const xmlNode* root)
{
    for (const xmlNode* n = firstChildElement(root); n != nullptr; n = nextElement(n)) {
        if (named(n, "SubscriberName"))
            textOf(n, conf_->this_station->subscriber_name);
        else if (named(n, "SubscriberNumber"))
            conf_->this_station->subscriber_number = static_cast<int8_t>(numberOf(n));
        else if (named(n, "Speed"))
            conf_->speed = static_cast<uint8_t>(numberOf(n));
        else if (named(n, "TSlot"))
            conf_->t_slot = static_cast<uint8_t>(numberOf(n));
        else if (named(n, "Silence"))
            conf_->silence = static_cast<uint8_t>(numberOf(n));
        else if (named(n, "TurnAround"))
            conf_->turn_around = static_cast<uint8_t>(numberOf(n));
        else if (named(n, "FrameType"))
            conf_->frame_type = frameTypeOf(content(n));
        else if (named(n, "BusArbiter")) {
            if (!readArbiter(n))
                return false;
        } else if (named(n, "Messages")) {
            auto store = [this](FIP_USERMSG* records, uint16_t count) {
                free(conf_->messages);
                conf_->messages = records;
                conf_->nb_messages = count;
            };
            auto fill = [](const xmlNode* e, FIP_USERMSG* m) {
                readMessage(e, m);
                return true;
            };
            if (!readList<FIP_USERMSG>(n, "Message", store, fill))
                return false;
        } else if (named(n, "Variables")) {
            auto store = [this](FIP_USERVAR* records, uint16_t count) {
                free(conf_->variables);
                conf_->variables = records;
                conf_->nb_variables = count;
            };
            auto fill = [](const xmlNode* e, FIP_USERVAR* v) {
                readVariable(e, v);
                return true;
            };
            if (!readList<FIP_USERVAR>(n, "Variable", store, fill))
                return false;
        } else if (named(n, "Tags")) {
            auto store = [this](FIP_USERTAG* records, uint16_t count) {
                free(conf_->tags);
                conf_->tags = records;
                conf_->nb_tags = count;
            };
            auto fill = [this](const xmlNode* e, FIP_USERTAG* t) { return readTag(e, t); };
            if (!readList<FIP_USERTAG>(n, "Tag", store, fill))
                return false;
        }
    }
    return true;
}

bool XmlStationReader::countChildren(const xmlNode* list, uint16_t* count)
{
    const unsigned long n = xmlChildElementCount(const_cast<xmlNode*>(list));
    if (n > kMaxListEntries)
        return refuse(BK_ERR_XML_ELEMENT, list);
    *count = static_cast<uint16_t>(n);
    return true;
}

bool XmlStationReader::readArbiter(const xmlNode* node)
{
    conf_->is_arbiter = flag(node, "enabled") ? 1 : 0;
    if (conf_->is_arbiter == 0)
        return true;
    FIP_USERARBITER* ba = conf_->arbiter;
    for (const xmlNode* n = firstChildElement(node); n != nullptr; n = nextElement(n)) {
        if (named(n, "BAMaxSubscriberNumber"))
            ba->ba_max_subscriber_number = static_cast<uint8_t>(numberOf(n));
        else if (named(n, "BAPriority"))
            ba->ba_priority = static_cast<uint8_t>(numberOf(n));
        else if (named(n, "BAMaxPriority"))
            ba->ba_max_priority = static_cast<uint8_t>(numberOf(n));
        else if (named(n, "BAOptimization"))
            ba->ba_optimization = optimizationOf(content(n));
        else if (named(n, "BAScanTable") && !readScanTable(n))
            return false;
    }
    return true;
}

// The instruction text of one scan table child; empty for an unknown element.
std::string instructionOf(const xmlNode* node)
{
    static const struct {
        const char* element;
        const char* instruction;
    } kInstructions[] = {{"ID_DAT", "SEND_ID_DAT"}, {"SEND_ID_DAT", "SEND_ID_DAT"}, {"ID_MSG", "SEND_ID_MSG"},
                         {"SEND_ID_MSG", "SEND_ID_MSG"}, {"SEND_MSG", "SEND_MSG"},       {"SEND_APER", "SEND_APER"},
                         {"NEXT_MACRO", "NEXT_MACRO"},   {"WAIT", "WAIT_TIME"},          {"WAIT_TIME", "WAIT_TIME"},
                         {"WAIT_SYNC", "WAIT_SYNC"},     {"TESTP", "TESTP"}};
    if (named(node, "SUSPEND")) {
        // Without "delay" the text keeps a single argument: the arbiter
        // program builder then refuses the incomplete instruction instead of
        // running it with a delay nobody gave.
        std::string delay;
        if (!attribute(node, "delay", &delay))
            return "SUSPEND(" + content(node) + ")";
        return "SUSPEND(" + content(node) + "," + delay + ")";
    }
    for (const auto& i : kInstructions)
        if (named(node, i.element))
            return std::string(i.instruction) + "(" + content(node) + ")";
    return std::string();
}

bool XmlStationReader::readScanTable(const xmlNode* node)
{
    uint16_t count = 0;
    if (!countChildren(node, &count))
        return false;
    const uint8_t number = static_cast<uint8_t>(numberAttr(node, "number"));
    if (number != 1 && number != 2)
        return true;
    FIP_INSTRUCTION* slots = nullptr;
    if (!allocRecords(&slots, count))
        return refuse(BK_ERR_NO_MEM_USERCONF);
    uint16_t k = 0;
    for (const xmlNode* n = firstChildElement(node); n != nullptr && k < count; n = nextElement(n), ++k) {
        const std::string text = instructionOf(n);
        copyText(slots[k], FIP_INSTRUCTION_SIZE, text.data(), text.size());
    }
    // Packed record: its fields are assigned, never referred to.
    FIP_USERARBITER* ba = conf_->arbiter;
    if (number == 1) {
        free(ba->ba_1_instructions);
        ba->ba_1_instructions = slots;
        ba->nb_ba_1_instructions = count;
    } else {
        free(ba->ba_2_instructions);
        ba->ba_2_instructions = slots;
        ba->nb_ba_2_instructions = count;
    }
    return true;
}

// Every element child of a list takes one zero-filled record in document
// order; only children named `entry` fill theirs. `store` puts the new array
// and its count in place of the earlier list of the same name (also when a
// record is refused, so that the configuration frees what was built).
template <class Record, class Store, class Fill>
bool XmlStationReader::readList(const xmlNode* list, const char* entry, Store store, Fill fill)
{
    uint16_t count = 0;
    if (!countChildren(list, &count))
        return false;
    Record* records = nullptr;
    if (!allocRecords(&records, count)) {
        store(nullptr, 0);
        return refuse(BK_ERR_NO_MEM_USERCONF);
    }
    store(records, count);
    uint16_t i = 0;
    for (const xmlNode* e = firstChildElement(list); e != nullptr && i < count; e = nextElement(e), ++i)
        if (named(e, entry) && !fill(e, &records[i]))
            return false;
    return true;
}

void XmlStationReader::readMessage(const xmlNode* node, FIP_USERMSG* msg)
{
    for (const xmlNode* n = firstChildElement(node); n != nullptr; n = nextElement(n)) {
        if (named(n, "Name"))
            textOf(n, msg->name);
        else if (named(n, "SourceID"))
            msg->source_identifier = static_cast<uint16_t>(numberOf(n));
        else if (named(n, "DestinationID"))
            msg->destination_identifier = static_cast<uint16_t>(numberOf(n));
        else if (named(n, "SourceSegment"))
            msg->source_segment = static_cast<uint8_t>(numberOf(n));
        else if (named(n, "DestinationSegment"))
            msg->destination_segment = static_cast<uint8_t>(numberOf(n));
        else if (named(n, "Type")) {
            if (content(n) == "toReceive") {
                msg->type = 0;
            } else {
                msg->type = MSG_TYPE_EMITTED;
                msg->acknowledgment = flag(n, "ackRequestEnabled") ? 1 : 0;
                msg->channel = static_cast<uint8_t>(numberAttr(n, "emissionChannel"));
            }
            if (flag(n, "fileTransferEnabled"))
                msg->type |= MSG_TYPE_FILE_TRANSFER;
        }
    }
}

void XmlStationReader::readVariable(const xmlNode* node, FIP_USERVAR* var)
{
    for (const xmlNode* n = firstChildElement(node); n != nullptr; n = nextElement(n)) {
        if (named(n, "Name"))
            textOf(n, var->name);
        else if (named(n, "ID"))
            var->identifier = static_cast<uint16_t>(numberOf(n));
        else if (named(n, "PDU"))
            var->pdu = static_cast<uint16_t>(numberOf(n));
        else if (named(n, "Length"))
            var->length = static_cast<uint16_t>(numberOf(n));
        else if (named(n, "Type"))
            var->type = static_cast<uint8_t>(numberOf(n));
        else if (named(n, "Refreshment")) {
            var->refreshment_type = static_cast<uint8_t>(numberAttr(n, "type"));
            var->refreshment_period = static_cast<uint16_t>(numberAttr(n, "period"));
        } else if (named(n, "Promptitude")) {
            var->promptitude_type = static_cast<uint8_t>(numberAttr(n, "type"));
            var->promptitude_period = static_cast<uint16_t>(numberAttr(n, "period"));
        } else if (named(n, "AperiodicService")) {
            if (flag(n, "requestEnabled"))
                var->messages_service |= VAR_APERIODIC_REQUEST_ENABLED;
        } else if (named(n, "MessagingService")) {
            if (flag(n, "receptionEnabled"))
                var->messages_service |= VAR_MSG_RECEPTION_ENABLED;
            var->msg_channel = VAR_MSG_CHANNEL_NO_EMISSION;
            std::string channel;
            if (flag(n, "emissionEnabled")) {
                var->messages_service |= VAR_MSG_EMISSION_ENABLED;
                if (attribute(n, "emissionChannel", &channel))
                    var->msg_channel = static_cast<int16_t>(number(channel));
            }
        }
    }
}

// False for a name outside the type table.
bool tagTypeOf(const char* type_name, uint16_t* type_id)
{
    static const struct {
        const char* name;
        uint16_t id;
    } kTypes[] = {{"Bool", TAG_TYPE_BOOL},     {"Int8", TAG_TYPE_INT8},     {"UInt8", TAG_TYPE_UINT8},
                  {"Int16", TAG_TYPE_INT16},   {"UInt16", TAG_TYPE_UINT16}, {"Int32", TAG_TYPE_INT32},
                  {"UInt32", TAG_TYPE_UINT32}, {"Int64", TAG_TYPE_INT64},   {"UInt64", TAG_TYPE_UINT64},
                  {"Float", TAG_TYPE_FLOAT},   {"Double", TAG_TYPE_DOUBLE}, {"Ascii", TAG_TYPE_ASCII},
                  {"Hexa", TAG_TYPE_HEXA}};
    for (const auto& t : kTypes)
        if (strcmp(type_name, t.name) == 0) {
            *type_id = t.id;
            return true;
        }
    return false;
}

bool XmlStationReader::readTag(const xmlNode* node, FIP_USERTAG* tag)
{
    const xmlNode* type_name = nullptr;
    for (const xmlNode* n = firstChildElement(node); n != nullptr; n = nextElement(n)) {
        if (named(n, "TagName")) {
            textOf(n, tag->tag_name);
        } else if (named(n, "TagId")) {
            tag->tag_id = static_cast<uint16_t>(numberOf(n));
        } else if (named(n, "TypeName")) {
            textOf(n, tag->type_name);
            type_name = n;
        } else if (named(n, "AccessRights")) {
            tag->access_rights = static_cast<uint8_t>(numberOf(n));
        } else if (named(n, "Description")) {
            textOf(n, tag->description);
        } else if (named(n, "Identifier")) {
            tag->identifier = static_cast<uint16_t>(numberOf(n));
        } else if (named(n, "StartBit")) {
            tag->start_bit = static_cast<uint16_t>(numberOf(n));
        } else if (named(n, "StopBit")) {
            tag->stop_bit = static_cast<uint16_t>(numberOf(n));
        } else if (named(n, "Endianness")) {
            tag->endianness = static_cast<int8_t>(numberOf(n));
        }
    }
    // The tag codec and the value buffers size themselves from the bit range.
    if (tag->stop_bit < tag->start_bit)
        return refuse(BK_ERR_XML_ELEMENT, node);
    // A type name the codec does not know would be read as Bool and give
    // wrong values without a word; a tag without one is a Bool.
    uint16_t type = TAG_TYPE_BOOL;
    if (type_name != nullptr && !tagTypeOf(tag->type_name, &type))
        return refuse(BK_ERR_XML_ELEMENT, type_name);
    if (type == TAG_TYPE_BOOL || type == TAG_TYPE_INT8 || type == TAG_TYPE_UINT8)
        tag->endianness = TAG_ENDIANNESS_NONE;
    tag->type_id = type;
    return true;
}

// The parser's errors are not printed; the first one's line is kept (the
// later ones follow from it).
thread_local uint32_t firstErrorLine = 0;
void keepFirstErrorLine(void*, xmlError* error)
{
    if (firstErrorLine == 0 && error != nullptr && error->line > 0)
        firstErrorLine = static_cast<uint32_t>(error->line);
}
void ignoreGenericError(void*, const char*, ...) {}

// Some failures (an encoding the input cannot be converted from, the I/O
// behind it) libxml2 reports through its generic handler, outside any parser
// context. It keeps that handler per thread: it is silenced for one parse and
// then given back, so that other users of libxml2 keep theirs.
class GenericErrorsSilenced {
public:
    GenericErrorsSilenced() : context_(xmlGenericErrorContext), handler_(xmlGenericError)
    {
        xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
    }
    ~GenericErrorsSilenced() { xmlSetGenericErrorFunc(context_, handler_); }
    GenericErrorsSilenced(const GenericErrorsSilenced&) = delete;
    GenericErrorsSilenced& operator=(const GenericErrorsSilenced&) = delete;

private:
    void* context_;
    xmlGenericErrorFunc handler_;
};

// Parses with a private context whose errors go nowhere: the library reports
// failures by its result and must not write on the caller's standard error.
xmlDoc* parseQuietly(const char* path, int options, uint32_t* error_line)
{
    GenericErrorsSilenced silenced;
    xmlParserCtxt* ctxt = xmlNewParserCtxt();
    if (ctxt == nullptr)
        return nullptr;
    ctxt->sax->serror = keepFirstErrorLine;
    ctxt->sax->error = nullptr;
    ctxt->sax->warning = nullptr;
    firstErrorLine = 0;
    xmlDoc* doc = xmlCtxtReadFile(ctxt, path, nullptr, options);
    if (doc == nullptr)
        *error_line = firstErrorLine;
    xmlFreeParserCtxt(ctxt);
    return doc;
}

// Entities are never substituted nor loaded; a file that declares any is not
// a station file the workbench writes and is refused, so that no entity text
// (external or expanding) ever reaches the configuration.
bool declaresEntities(xmlDoc* doc)
{
    for (xmlDtd* dtd : {doc->intSubset, doc->extSubset})
        if (dtd != nullptr && (dtd->entities != nullptr || dtd->pentities != nullptr))
            return true;
    return false;
}


thread_local uint32_t refusedLine = 0;

FIP_USERCONF* readXmlStation(const char* path, QDX_ERROR_CODE* error)
{
    refusedLine = 0;
    if (path == nullptr)
        return fail(error, BK_ERR_NULL_POINTER);
    UserConfPtr conf = newUserConf();
    if (!conf)
        return fail(error, BK_ERR_NO_MEM_USERCONF);

    initXmlOnce();
    // No network, no DTD loading, no entity substitution; errors are reported
    // by the result, not printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    DocPtr doc(parseQuietly(path, options, &refusedLine));
    if (!doc || declaresEntities(doc.get()))
        return fail(error, BK_ERR_XML_PARSING);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr)
        return fail(error, BK_ERR_XML_NO_ROOT);
    if (!named(root, "StationConfiguration"))
        return fail(error, BK_ERR_XML_BAD_ROOT);

    XmlStationReader reader(conf.get());
    if (!reader.readRoot(root)) {
        refusedLine = reader.line();
        return fail(error, reader.error());
    }
    sortVariablesByIdentifier(conf.get());
    return succeed(error, std::move(conf));
}

} // namespace
} // namespace buskern

extern "C" FIP_USERCONF* xml_to_fipuserconf(const char* path, QDX_ERROR_CODE* error)
{
    return buskern::guardedRead(error, [&] { return buskern::readXmlStation(path, error); });
}

extern "C" uint32_t xml_refused_line(void)
{
    return buskern::refusedLine;
}
