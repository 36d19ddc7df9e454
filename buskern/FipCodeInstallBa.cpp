// Bus arbitrator: the instruction compiler that turns each macrocycle's scan
// table into a controller program with its anti-duplication table, the
// sizing that lets the layout place them, the TESTP anti-duplication table,
// the three request FIFOs, and their writes into the bus arbitrator zone.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "FipCodeAccess.h"
#include "FipCodeErrors.h"
#include "FipCodeInstall.h"
#include "FipCodeInstallPages.h"

namespace {

// How many number fields an instruction's parentheses carry; with None the contents are ignored.
enum class Args { One, Two, None };

struct Instruction {
    const char* name;
    // program_words and antidup_words are what sizeList adds for each text. compileText must never
    // write more than this, or the fixed-size Words refuse with BK_ERR_BA_MEMORY.
    uint8_t program_words;  // words the sizing reserves
    uint8_t antidup_words;
    Args args;
    // SUSPEND and TESTP share 0x0038 because TESTP compiles to a SUSPEND followed by a
    // SEND_ID_DAT.
    uint16_t opcode;        // first program word
};

// The order must match kInstructions: these values index the table and are the index passed to
// CheckInstruction, and kInstructionCount is the table's size.
enum { SEND_ID_DAT, SEND_ID_MSG, SEND_MSG, SEND_APER, NEXT_MACRO, SUSPEND, WAIT_TIME, WAIT_SYNC, TESTP, kInstructionCount };

// NEXT_MACRO compiles to no word, yet the sizing keeps one for it.
const Instruction kInstructions[kInstructionCount] = {
    {"SEND_ID_DAT", 3, 2, Args::One, 0x0023}, {"SEND_ID_MSG", 2, 0, Args::One, 0x0025},
    {"SEND_MSG", 2, 0, Args::One, 0x0004},    {"SEND_APER", 2, 0, Args::One, 0x000B},
    {"NEXT_MACRO", 1, 0, Args::None, 0},      {"SUSPEND", 3, 0, Args::Two, 0x0038},
    {"WAIT_TIME", 2, 0, Args::One, 0x0010},   {"WAIT_SYNC", 2, 0, Args::One, 0x0031},
    {"TESTP", 6, 0, Args::None, 0x0038}};

// Closes every compiled program; it is the one word sizeList adds for each list.
constexpr uint16_t kEndOfProgram = 0x0022;
// The identifier carried by the SEND_ID_DAT part of each TESTP.
constexpr uint16_t kTestpIdentifier = 0x9080;
// Two words per pair: an identifier, then a second word this file never sets.
constexpr uint32_t kTestpWords = 2 * FIPCODE_TESTP_PAIRS;
constexpr uint32_t kBaFifoWords = 2 * FIPCODE_FIFO_BA_BLOCKS;
// Each FIFO is written two pages after the previous one. Two pages must equal FIP_BA_FIFO_SPACING
// words for the writes to land where CREATE_BA_FIFOS' links point.
constexpr uint32_t kBaFifoPages = 2;

// One instruction text, read from its first non-blank character up to the
// next blank; the station configuration itself is never changed.
struct Text {
    // The buffer is one byte longer than a slot, so the token is always terminated even when the
    // slot fills all FIP_INSTRUCTION_SIZE bytes with no terminator.
    char token[FIP_INSTRUCTION_SIZE + 1] = {};
    explicit Text(const FIP_INSTRUCTION& slot)
    {
        const char* p = slot;
        // strnlen bounds the read to the slot, which need not hold a terminator.
        const char* end = slot + strnlen(slot, FIP_INSTRUCTION_SIZE);
        while (p < end && isspace(static_cast<unsigned char>(*p)))
            ++p;
        size_t n = 0;
        // The token stops at the first blank. "SEND_ID_DAT( 5)" keeps only "SEND_ID_DAT(" and is
        // later refused for lacking ")".
        while (p < end && !isspace(static_cast<unsigned char>(*p)))
            token[n++] = *p++;
    }
    // The name ends at the first "(" (or with the text when it has none).
    size_t nameLength() const
    {
        const char* paren = strchr(token, '(');
        return paren != nullptr ? static_cast<size_t>(paren - token) : strlen(token);
    }
};

int findInstruction(const char* name, size_t length)
{
    // The length test makes the match exact, so a prefix such as "SEND_ID" finds nothing; -1 means
    // an unknown name.
    for (int i = 0; i < kInstructionCount; ++i)
        if (strlen(kInstructions[i].name) == length && strncmp(kInstructions[i].name, name, length) == 0)
            return i;
    return -1;
}

// A number field as a C integer literal, read up to its first foreign
// character; only its low 16 bits count and an empty field is 0.
uint16_t readNumber(const char* field)
{
    // Base 0 reads a 0x prefix as hex and a leading zero as octal, so "012" is 10 and "0x10005"
    // keeps 0x0005.
    return static_cast<uint16_t>(strtoul(field, nullptr, 0) & 0xFFFF);
}

// Adds to the caller's running totals, counting the end word once for each non-empty list. Names
// not in kInstructions add nothing here, though compileText refuses them later. Example:
// SEND_ID_DAT(1), SEND_ID_DAT(1), WAIT_TIME(5) adds 3 + 3 + 2 + 1 = 9 program words and 4
// anti-duplication words, although compiling keeps only one 2-word entry.
void sizeList(const FIP_INSTRUCTION* slots, uint16_t count, uint32_t& program, uint32_t& antidup)
{
    if (slots == nullptr || count == 0)
        return;
    for (uint16_t i = 0; i < count; ++i) {
        const Text text(slots[i]);
        const int index = findInstruction(text.token, text.nameLength());
        if (index < 0)
            continue;
        program += kInstructions[index].program_words;
        antidup += kInstructions[index].antidup_words;
    }
    program += 1;  // end word
}

// A program or table under construction, bounded by the size it was given.
struct Words {
    uint16_t* data;
    uint32_t capacity;
    uint32_t used = 0;
    bool append(uint16_t w)
    {
        // A word past capacity is reported instead of written, so the sized tables are never
        // overrun.
        if (used >= capacity)
            return false;
        data[used++] = w;
        return true;
    }
};

// r is the word offset of this program's anti-duplication table within the bus arbitrator
// configuration zone. tslot is used only by TESTP.
QDX_ERROR_CODE compileText(const Text& text, uint16_t tslot, uint16_t r, Words& program, Words& antidup)
{
    // A blank slot is a format error; it is not skipped.
    if (text.token[0] == '\0')
        return BK_ERR_BA_FORMAT;
    const char* paren = strchr(text.token, '(');
    // Every instruction needs parentheses, NEXT_MACRO and TESTP included, as in "NEXT_MACRO()".
    if (paren == nullptr)
        return BK_ERR_BA_INSTRUCTION;
    int index = 0;
    uint16_t a = 0, b = 0;
    // CheckInstruction answers 1 for another name, so the loop tries each table entry in turn. Any
    // other code refuses the text at once.
    for (; index < kInstructionCount; ++index) {
        const QDX_ERROR_CODE rc = CheckInstruction(text.token, paren, &a, &b, index);
        if (rc == 0)
            break;
        if (rc != 1)
            return rc;
    }
    if (index == kInstructionCount)
        return BK_ERR_BA_INSTRUCTION;
    const uint16_t opcode = kInstructions[index].opcode;
    bool ok = true;
    switch (index) {
    case SEND_ID_DAT: {
        // Repeated identifiers share one anti-duplication entry.
        uint32_t e = 0;
        // Entries are pairs (identifier, 0), so e counts pairs and an entry starts at word 2e.
        while (e < antidup.used / 2 && antidup.data[2 * e] != a)
            ++e;
        if (e == antidup.used / 2)
            ok = antidup.append(a) && antidup.append(0);
        // The third word points at the entry: with r 0x180 and the identifier's entry in third
        // place (e 2), it is 0x184.
        ok = ok && program.append(opcode) && program.append(a) && program.append(static_cast<uint16_t>(r + 2 * e));
        break;
    }
    case NEXT_MACRO:
        break;
    case SUSPEND:
        // SUSPEND(a, b) compiles to the opcode, b, then 0x0500 + a, so SUSPEND(3, 40) gives
        // 0x0038, 40, 0x0503.
        ok = program.append(opcode) && program.append(b) && program.append(static_cast<uint16_t>(0x0500 + a));
        break;
    case TESTP: {
        // SUSPEND(1, Q) followed by a SEND_ID_DAT of the presence identifier.
        const uint16_t q = static_cast<uint16_t>(tslot != 0 ? 100000u / tslot : 0);
        // The six words are SUSPEND(1, Q), then SEND_ID_DAT's opcode and identifier. The third
        // word is 0 here, not an anti-duplication offset.
        ok = program.append(opcode) && program.append(q) && program.append(0x0501) && program.append(0x0023) &&
             program.append(kTestpIdentifier) && program.append(0x0000);
        break;
    }
    default:
        // Covers the one-argument instructions SEND_ID_MSG, SEND_MSG, SEND_APER, WAIT_TIME and
        // WAIT_SYNC, which compile to the opcode then the argument.
        ok = program.append(opcode) && program.append(a);
        break;
    }
    // The sizing reserved room for every text, so running out means the
    // station configuration changed after the layout was made.
    return ok ? 0 : BK_ERR_BA_MEMORY;
}

bool isArbiter(const FIP_USERCONF* user)
{
    // Holding the arbiter needs both the flag and the arbiter record.
    return user != nullptr && user->is_arbiter != 0 && user->arbiter != nullptr;
}

// Replaces the program block by a new, empty one; false without memory.
bool attachProgramBlock(FIPCODE_CONF& code)
{
    // The new block is allocated before the old one is freed, so a failure leaves the old programs
    // attached. calloc leaves every slot null.
    uint16_t** block = static_cast<uint16_t**>(calloc(BA_PROG_SLOTS, sizeof(uint16_t*)));
    if (block == nullptr)
        return false;
    if (code.ba_application_prog != nullptr) {
        for (int slot = 0; slot < BA_PROG_SLOTS; ++slot)
            free(code.ba_application_prog[slot]);
        free(code.ba_application_prog);
    }
    code.ba_application_prog = block;
    return true;
}

// Page numbers: b is where program 1 starts, then come the pages taken by program 1 (p1), its
// anti-duplication table (d1) and program 2 (p2).
struct Placement {
    uint32_t b, p1, d1, p2;
};

Placement placement(const FIPCODE_CONF& code)
{
    // The four tables follow one another from page b: program 1, its table at b + p1, program 2 at
    // b + p1 + d1, and its table at that page + p2.
    return {code.fip_prog_ba_addr / FIP_PAGE_WORDS, NbMemoryPageRequired(code.ba1_prog_size),
            NbMemoryPageRequired(code.ba1_antidup_size), NbMemoryPageRequired(code.ba2_prog_size)};
}

QDX_ERROR_CODE writeProgram(buskern_device_handle session, const FIPCODE_CONF& code, int program_slot,
                            uint32_t program_size, uint32_t antidup_size, uint32_t address)
{
    const uint32_t page = address / FIP_PAGE_WORDS;
    // The anti-duplication table, kept in the slot after the program, is written to the first page
    // after the program's pages. If either write fails, the result is BK_ERR_FULLFIP_ACCESS and
    // the write's own code is dropped.
    if (fipcode::writeTable(session, code.ba_application_prog[program_slot], program_size, page) ||
        fipcode::writeTable(session, code.ba_application_prog[program_slot + 1], antidup_size,
                            page + NbMemoryPageRequired(program_size)))
        return BK_ERR_FULLFIP_ACCESS;
    return 0;
}

} // namespace

extern "C" {

QDX_ERROR_CODE BaSizeCalculation(FIP_USERCONF* user, FIPCODE_CONF* code)
{
    // The sizes restart from zero so that a second call does not add to the first.
    code->ba_size = code->ba1_prog_size = code->ba1_antidup_size = code->ba2_prog_size = code->ba2_antidup_size = 0;
    if (user->arbiter != nullptr) {
        const FIP_USERARBITER& ba = *user->arbiter;
        sizeList(ba.ba_1_instructions, ba.nb_ba_1_instructions, code->ba1_prog_size, code->ba1_antidup_size);
        sizeList(ba.ba_2_instructions, ba.nb_ba_2_instructions, code->ba2_prog_size, code->ba2_antidup_size);
    }
    // ba_size is the total in words; CREATE_BA_PROGS checks it against the 16-bit zone offsets.
    code->ba_size = code->ba1_prog_size + code->ba1_antidup_size + code->ba2_prog_size + code->ba2_antidup_size;
    return 0;
}

QDX_ERROR_CODE CheckInstruction(const char* name, const char* open_paren, uint16_t* first, uint16_t* second,
                                int index)
{
    if (index < 0 || index >= kInstructionCount)
        return BK_ERR_BA_INSTRUCTION;
    const Instruction& in = kInstructions[index];
    // The name is the text before open_paren, compared at its exact length as in findInstruction.
    const size_t name_length = static_cast<size_t>(open_paren - name);
    if (strlen(in.name) != name_length || strncmp(in.name, name, name_length) != 0)
        return 1;
    const size_t rest = strlen(open_paren);
    // The text from the parenthesis on must be at least "()" and must end with ")".
    if (rest < 2 || open_paren[rest - 1] != ')')
        return BK_ERR_BA_INSTRUCTION;
    // The arguments, upper case, without the parentheses.
    char args[FIP_INSTRUCTION_SIZE + 1] = {};
    // Copies the rest - 2 characters between the parentheses, capped at the buffer.
    for (size_t i = 0; i + 2 < rest && i < FIP_INSTRUCTION_SIZE; ++i)
        args[i] = static_cast<char>(toupper(static_cast<unsigned char>(open_paren[1 + i])));
    uint16_t a = 0, b = 0;
    if (in.args == Args::One) {
        // With one argument, strtoul stops at the first foreign character, so "WAIT_TIME(5,7)"
        // reads 5.
        a = readNumber(args);
    } else if (in.args == Args::Two) {
        // Two arguments need a comma: the text is split there and each side is read alone, so
        // "SUSPEND(3)" is refused.
        char* comma = strchr(args, ',');
        if (comma == nullptr)
            return BK_ERR_BA_INSTRUCTION;
        *comma = '\0';
        a = readNumber(args);
        b = readNumber(comma + 1);
    }
    // Instructions with Args::None report 0 in both outputs.
    if (first != nullptr)
        *first = a;
    if (second != nullptr)
        *second = b;
    return 0;
}

QDX_ERROR_CODE MAKE_BA_PROG(buskern_device_handle session, uint8_t macrocycle, uint16_t program_page,
                            uint16_t antidup_page)
{
    FIPCODE_CONF* code;
    FIP_USERCONF* user;
    if (const QDX_ERROR_CODE rc = fipcode::builderRecords(session, &code, &user))
        return rc;
    // Only the two macrocycles have program slots.
    if (macrocycle != 1 && macrocycle != 2)
        return BK_ERR_BA_PROGRAM_NUMBER;
    (void)program_page;  // the program's place is recorded by CREATE_BA_PROGS
    // The word offset of the anti-duplication table in the bus arbitrator configuration zone, cut
    // to 16 bits. A table starting at word 0x1180 in a zone at 0x1000 gives 0x180.
    const uint16_t r = static_cast<uint16_t>(FIP_PAGE_WORDS * antidup_page - code->fip_config_ba_addr);
    // The block is created here only when CREATE_BA_PROGS has not attached one.
    if (code->ba_application_prog == nullptr && !attachProgramBlock(*code))
        return BK_ERR_NO_MEMORY;
    const bool first = macrocycle == 1;
    const int slot = first ? BA_PROG_1 : BA_PROG_2;
    // The capacities are the sizes BaSizeCalculation computed, so the sizing must have run on the
    // same station configuration.
    Words program{nullptr, first ? code->ba1_prog_size : code->ba2_prog_size};
    Words antidup{nullptr, first ? code->ba1_antidup_size : code->ba2_antidup_size};
    uint16_t** block = code->ba_application_prog;
    // Each program sits in its slot, and its anti-duplication table sits in the next one.
    if (!fipcode::attachTable(block[slot], program.capacity) || !fipcode::attachTable(block[slot + 1], antidup.capacity))
        return BK_ERR_NO_MEMORY;
    program.data = block[slot];
    antidup.data = block[slot + 1];

    const FIP_USERARBITER* ba = user->arbiter;
    const FIP_INSTRUCTION* slots = ba == nullptr ? nullptr : first ? ba->ba_1_instructions : ba->ba_2_instructions;
    // Without an arbiter record or a list, nothing is compiled and the program is the end word
    // alone.
    const uint16_t count = ba == nullptr || slots == nullptr ? 0 : first ? ba->nb_ba_1_instructions : ba->nb_ba_2_instructions;
    const uint16_t tslot = code->network_conf != nullptr ? code->network_conf[FIP_TSlot_Value] : 0;
    // The first refused text ends the compile; words already written stay in the tables.
    for (uint16_t i = 0; i < count; ++i)
        if (const QDX_ERROR_CODE rc = compileText(Text(slots[i]), tslot, r, program, antidup))
            return rc;
    return program.append(kEndOfProgram) ? 0 : BK_ERR_BA_MEMORY;
}

QDX_ERROR_CODE CREATE_TESTP_ANTIDUPLICATION_TABLE(buskern_device_handle session)
{
    FIPCODE_CONF* code = getFipCodeConf(session);
    if (code == nullptr)
        return BK_ERR_NO_MEM_CODECONF;
    if (!fipcode::attachTable(code->ba_testp_antidup, kTestpWords))
        return BK_ERR_NO_MEMORY;
    // The presence identifiers of subscribers 0 to 255.
    for (uint32_t i = 0; i < FIPCODE_TESTP_PAIRS; ++i)
        code->ba_testp_antidup[2 * i] = static_cast<uint16_t>(0x1400 + i);
    return 0;
}

QDX_ERROR_CODE CREATE_BA_FIFOS(buskern_device_handle session)
{
    FIPCODE_CONF* code = getFipCodeConf(session);
    if (code == nullptr)
        return BK_ERR_NO_MEM_CODECONF;
    // All FIFOs share one table, kBaFifoWords words each.
    if (!fipcode::attachTable(code->fifo_ba, FIPCODE_FIFO_BA_COUNT * kBaFifoWords))
        return BK_ERR_NO_MEMORY;
    for (uint32_t f = 0; f < FIPCODE_FIFO_BA_COUNT; ++f) {
        // The offset of FIFO f in the bus arbitrator zone: FIFO 1 starts at 640 + 128 = 768.
        const uint16_t start = static_cast<uint16_t>(FIP_BA_FIFO_OFFSET + FIP_BA_FIFO_SPACING * f);
        uint16_t* fifo = code->fifo_ba + kBaFifoWords * f;
        for (uint32_t j = 0; j < FIPCODE_FIFO_BA_BLOCKS; ++j)
            fifo[2 * j + 1] = j + 1 < FIPCODE_FIFO_BA_BLOCKS ? static_cast<uint16_t>(start + 2 * (j + 1)) : start;
    }
    return 0;
}

QDX_ERROR_CODE LOAD_BA_TESTP_FIFOS(buskern_device_handle session)
{
    FIPCODE_CONF* code = getFipCodeConf(session);
    if (code == nullptr || code->ba_testp_antidup == nullptr || code->fifo_ba == nullptr)
        return BK_ERR_NO_MEM_CODECONF;
    // Without a bus arbiter there is no bus arbitrator zone to write into:
    // its address 0 would put these tables over the messaging segment table.
    if (!isArbiter(getFipUserConf(session)))
        return 0;
    const uint32_t base = code->fip_config_ba_addr;
    // The TESTP table goes to the page that holds zone offset FIP_BA_TESTP_OFFSET.
    if (fipcode::writeTable(session, code->ba_testp_antidup, kTestpWords, (base + FIP_BA_TESTP_OFFSET) / FIP_PAGE_WORDS))
        return BK_ERR_FULLFIP_ACCESS;
    for (uint32_t f = 0; f < FIPCODE_FIFO_BA_COUNT; ++f)
        if (fipcode::writeTable(session, code->fifo_ba + kBaFifoWords * f, kBaFifoWords,
                                (base + FIP_BA_FIFO_OFFSET) / FIP_PAGE_WORDS + kBaFifoPages * f))
            return BK_ERR_FULLFIP_ACCESS;
    return 0;
}

QDX_ERROR_CODE CREATE_BA_PROGS(buskern_device_handle session)
{
    FIPCODE_CONF* code;
    FIP_USERCONF* user;
    if (const QDX_ERROR_CODE rc = fipcode::builderRecords(session, &code, &user))
        return rc;
    // The programs start (fip_prog_ba_addr - fip_config_ba_addr) words into the zone and must end
    // before offset 0x10000. With programs at offset 0x800, a ba_size of 0xF800 is refused.
    if (code->ba_size >= FIP_ZONE_OFFSET_LIMIT - (code->fip_prog_ba_addr - code->fip_config_ba_addr))
        return BK_ERR_BA_MEMORY;
    // The addresses are reset so that a station without the arbiter, or with an empty list,
    // records none.
    code->fip_prog_ba1_addr = 0;
    code->fip_prog_ba2_addr = 0;
    // A fresh block replaces the programs from any earlier call.
    if (!attachProgramBlock(*code))
        return BK_ERR_NO_MEMORY;
    // The scan tables are only the station's to run when it holds the arbiter.
    if (!isArbiter(user))
        return 0;
    const Placement at = placement(*code);
    if (user->arbiter->nb_ba_1_instructions > 0) {
        // MAKE_BA_PROG gets the program page and the anti-duplication page, which follows the
        // program's pages.
        if (const QDX_ERROR_CODE rc = MAKE_BA_PROG(session, 1, static_cast<uint16_t>(at.b),
                                                   static_cast<uint16_t>(at.b + at.p1)))
            return rc;
        code->fip_prog_ba1_addr = FIP_PAGE_WORDS * at.b;
    }
    if (user->arbiter->nb_ba_2_instructions > 0) {
        // Program 2 follows program 1's anti-duplication table.
        const uint32_t page = at.b + at.p1 + at.d1;
        if (const QDX_ERROR_CODE rc =
                MAKE_BA_PROG(session, 2, static_cast<uint16_t>(page), static_cast<uint16_t>(page + at.p2)))
            return rc;
        code->fip_prog_ba2_addr = FIP_PAGE_WORDS * page;
    }
    return 0;
}

QDX_ERROR_CODE LOAD_BA_PROGS(buskern_device_handle session)
{
    FIPCODE_CONF* code = getFipCodeConf(session);
    if (code == nullptr || code->ba_application_prog == nullptr)
        return BK_ERR_NO_MEM_CODECONF;
    FIP_USERCONF* user = getFipUserConf(session);
    // Only an arbiter station has programs to write; other stations succeed with nothing written.
    if (!isArbiter(user))
        return 0;
    // Each list is written only when non-empty, as CREATE_BA_PROGS compiled it, at the address it
    // recorded.
    if (user->arbiter->nb_ba_1_instructions > 0)
        if (const QDX_ERROR_CODE rc = writeProgram(session, *code, BA_PROG_1, code->ba1_prog_size,
                                                   code->ba1_antidup_size, code->fip_prog_ba1_addr))
            return rc;
    if (user->arbiter->nb_ba_2_instructions > 0)
        if (const QDX_ERROR_CODE rc = writeProgram(session, *code, BA_PROG_2, code->ba2_prog_size,
                                                   code->ba2_antidup_size, code->fip_prog_ba2_addr))
            return rc;
    return 0;
}

} // extern "C"
