// Binary station file reader ("VAVAZ 4.00"): counted blocks of fixed-size
// little-endian records. Records are read one at a time, so memory grows with
// what the file really holds, never with the counts it claims.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "ParseConfFile.h"
#include "ParseConfFileCommon.h"

namespace buskern {
namespace {

const char kMagic[11] = "VAVAZ 4.00";  // ten characters and the NUL byte
const size_t kHeaderSize = 262;
const size_t kTextRecordSize = 15;
const size_t kMessageRecordSize = 527;
const size_t kStationRecordSize = 34;
const size_t kVariableRecordSize = 566;

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Exact reads over a file descriptor, buffered so that small records do not
// cost one system call each.
class CnfFile {
public:
    explicit CnfFile(int fd) : fd_(fd) {}
    ~CnfFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    CnfFile(const CnfFile&) = delete;
    CnfFile& operator=(const CnfFile&) = delete;

    // False with `error()` set when the file fails or ends first.
    bool read(void* out, size_t size);
    bool readCount(uint16_t* count);
    bool close();
    QDX_ERROR_CODE error() const { return error_; }

private:
    bool fill();

    int fd_;
    uint8_t buf_[16384];
    size_t pos_ = 0;
    size_t len_ = 0;
    QDX_ERROR_CODE error_ = 0;
};

bool CnfFile::fill()
{
    ssize_t got;
    do
        got = ::read(fd_, buf_, sizeof buf_);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        error_ = BK_ERRNO_CODE(errno);
        return false;
    }
    if (got == 0) {
        error_ = BK_ERR_FILE_TYPE;  // the file ends inside a block
        return false;
    }
    pos_ = 0;
    len_ = static_cast<size_t>(got);
    return true;
}

bool CnfFile::read(void* out, size_t size)
{
    auto* dst = static_cast<uint8_t*>(out);
    while (size > 0) {
        if (pos_ == len_ && !fill())
            return false;
        const size_t n = std::min(size, len_ - pos_);
        memcpy(dst, buf_ + pos_, n);
        pos_ += n;
        dst += n;
        size -= n;
    }
    return true;
}

bool CnfFile::readCount(uint16_t* count)
{
    uint8_t raw[2];
    if (!read(raw, sizeof raw))
        return false;
    *count = le16(raw);
    return true;
}

bool CnfFile::close()
{
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        error_ = BK_ERRNO_CODE(errno);
        return false;
    }
    return true;
}

// Reads a counted block, one file record at a time, and hands the new array
// and its count to `store` (the records are packed: their fields are
// assigned, never pointed at).
template <size_t RecordSize, class Record, class Convert, class Store>
bool readBlock(CnfFile& file, Convert convert, Store store, QDX_ERROR_CODE* error)
{
    uint16_t count = 0;
    if (!file.readCount(&count)) {
        *error = file.error();
        return false;
    }
    std::vector<Record> records;
    uint8_t raw[RecordSize];
    for (uint16_t i = 0; i < count; ++i) {
        if (!file.read(raw, RecordSize)) {
            *error = file.error();
            return false;
        }
        Record r;
        memset(&r, 0, sizeof r);
        convert(raw, &r);
        records.push_back(r);
    }
    Record* out = nullptr;
    if (!allocRecords(&out, records.size())) {
        *error = BK_ERR_NO_MEM_USERCONF;
        return false;
    }
    if (!records.empty())
        memcpy(out, records.data(), records.size() * sizeof(Record));
    store(out, count);
    return true;
}

// A scan table entry as a copyable record.
struct Slot {
    FIP_INSTRUCTION text;
};
static_assert(sizeof(Slot) == FIP_INSTRUCTION_SIZE, "slot layout");

void convertText(const uint8_t* raw, Slot* slot)
{
    // A record without its NUL gives its first 14 characters.
    const void* nul = memchr(raw, 0, kTextRecordSize);
    const size_t len = nul != nullptr ? static_cast<const uint8_t*>(nul) - raw : kTextRecordSize - 1;
    copyText(slot->text, FIP_INSTRUCTION_SIZE, reinterpret_cast<const char*>(raw), len);
}

void convertMessage(const uint8_t* raw, FIP_USERMSG* msg)
{
    msg->source_identifier = le16(raw + 0);
    msg->destination_identifier = le16(raw + 2);
    msg->source_segment = raw[8];
    msg->destination_segment = raw[9];
    msg->type = raw[522];
}

void convertStation(const uint8_t* raw, FIP_USERCONF* conf)
{
    conf->speed = raw[2];
    conf->t_slot = raw[4];
    conf->turn_around = raw[6];  // the file keeps turnaround before silence
    conf->silence = raw[8];
    conf->frame_type = raw[27];
}

void convertVariable(const uint8_t* raw, FIP_USERVAR* var)
{
    var->identifier = le16(raw + 0);
    var->pdu = le16(raw + 512);
    var->length = le16(raw + 514);
    var->msg_channel = static_cast<int16_t>(le16(raw + 516));
    var->type = raw[556];
    var->refreshment_type = raw[557];
    var->promptitude_type = raw[558];
    var->messages_service = raw[559];
    var->refreshment_period = le16(raw + 560);
    var->promptitude_period = le16(raw + 562);
}

bool readScanTable(CnfFile& file, FIP_USERARBITER* ba, int table, QDX_ERROR_CODE* error)
{
    return readBlock<kTextRecordSize, Slot>(
        file, convertText,
        [ba, table](Slot* slots, uint16_t count) {
            auto* instructions = reinterpret_cast<FIP_INSTRUCTION*>(slots);
            if (table == 1) {
                ba->ba_1_instructions = instructions;
                ba->nb_ba_1_instructions = count;
            } else {
                ba->ba_2_instructions = instructions;
                ba->nb_ba_2_instructions = count;
            }
        },
        error);
}

// Everything after the open; `conf` is complete when it returns true.
bool readCnf(CnfFile& file, FIP_USERCONF* conf, QDX_ERROR_CODE* error)
{
    char magic[sizeof kMagic];
    uint8_t header[kHeaderSize];
    if (!file.read(magic, sizeof magic) || memcmp(magic, kMagic, sizeof kMagic) != 0) {
        *error = file.error() != 0 ? file.error() : BK_ERR_FILE_TYPE;
        return false;
    }
    FIP_USERARBITER* ba = conf->arbiter;
    auto storeMessages = [conf](FIP_USERMSG* msgs, uint16_t count) {
        conf->messages = msgs;
        conf->nb_messages = count;
    };
    uint8_t station[kStationRecordSize];
    const bool ok = file.read(header, sizeof header) && readScanTable(file, ba, 1, error) &&
                    readScanTable(file, ba, 2, error) &&
                    readBlock<kMessageRecordSize, FIP_USERMSG>(file, convertMessage, storeMessages, error) &&
                    file.read(station, sizeof station);
    if (!ok) {
        if (*error == 0)
            *error = file.error();
        return false;
    }
    convertStation(station, conf);
    ba->ba_max_subscriber_number = 255;
    auto storeVariables = [conf](FIP_USERVAR* vars, uint16_t count) {
        conf->variables = vars;
        conf->nb_variables = count;
    };
    if (!readBlock<kVariableRecordSize, FIP_USERVAR>(file, convertVariable, storeVariables, error))
        return false;
    if (!file.close()) {
        *error = file.error();
        return false;
    }
    return true;
}

FIP_USERCONF* readCnfStation(const char* path, QDX_ERROR_CODE* error)
{
    if (path == nullptr)
        return fail(error, BK_ERR_NULL_POINTER);
    UserConfPtr conf = newUserConf();
    if (!conf)
        return fail(error, BK_ERR_NO_MEM_USERCONF);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, BK_ERRNO_CODE(errno));
    CnfFile file(fd);
    QDX_ERROR_CODE code = 0;
    if (!readCnf(file, conf.get(), &code))
        return fail(error, code);
    // Controller tables are built in identifier order (see ParseConfFile.h).
    sortVariablesByIdentifier(conf.get());
    return succeed(error, std::move(conf));
}

} // namespace
} // namespace buskern

extern "C" FIP_USERCONF* cnf_to_fipuserconf(const char* path, QDX_ERROR_CODE* error)
{
    return buskern::guardedRead(error, [&] { return buskern::readCnfStation(path, error); });
}
