/*
 * Turns console lines into card requests. A line is split into words, and execute_command looks
 * the first word up in a table of request commands. Each request draws its arguments from a Words
 * reader, stops unless every word was present and numeric, prints the frame that IProtocol builds
 * for it and sends it through phostlink. request_gate is held across that call and the tracing of
 * its answer. The other commands (trace, get_mode, read_last_event, help, purge) are matched by
 * name and only touch shared flags, help text or the client's buffers.
 */
#include "ConsoleCommands.h"

#include <ctype.h>
#include <stdio.h>

#include <map>

#include "ConsoleHelp.h"
#include "ConsolePrint.h"
#include "ConsoleState.h"
#include "ScanLoop.h"

std::vector<std::string> split_words(const std::string& line)
{
    // Blanks of any kind separate words, and a run of them counts once: "  read_sn 1   0 " gives
    // three words, and a blank line gives none.
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (isspace(static_cast<unsigned char>(c))) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

uint32_t hex_word(const std::string& word)
{
    size_t i = 0;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
        i = 2;
    uint32_t value = 0;
    // Reading stops at the first non-hexadecimal character: "12g4" gives 0x12. "0x" alone is too
    // short to have its prefix stripped, so it reads '0', stops at 'x' and gives 0.
    for (; i < word.size() && isxdigit(static_cast<unsigned char>(word[i])); ++i) {
        const char c = static_cast<char>(tolower(static_cast<unsigned char>(word[i])));
        // Each digit shifts the value four bits left, so a ninth digit pushes the first one out:
        // "123456789" gives 0x23456789.
        value = value << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return value;
}

uint8_t destination_byte(uint8_t dest)
{
    if (dest == 0)
        return 0xFF;
    // DEST 3 gives 1 << 2 = 0x04, and DEST 8 gives 0x80.
    if (dest <= 8)
        return static_cast<uint8_t>(1u << (dest - 1));
    // DEST 9 to 255 falls back to the bit of station 1.
    return 0x01;
}

namespace {

// Hands out the words after the command in order. A word that is missing or
// is no hexadecimal number reads as 0 and marks the line as refused: a
// request is only sent when its words were all there, and no more.
class Words {
public:
    // Only a reference to the words is kept, so the vector must outlive the reader. Reading starts
    // at index 1, after the command word.
    explicit Words(const std::vector<std::string>& words) : m_words(words) {}
    uint32_t next()
    {
        // A missing word returns 0 and marks the line refused. The caller can still read its
        // remaining arguments, and complete() then refuses the line.
        if (m_next >= m_words.size()) {
            m_refused = true;
            return 0;
        }
        const std::string& word = m_words[m_next++];
        if (!is_hex_word(word))
            m_refused = true;
        return hex_word(word);
    }
    uint8_t byte() { return static_cast<uint8_t>(next()); }
    // One word read as a byte, then mapped to a DST byte, so 0 becomes 0xFF (broadcast).
    uint8_t dst() { return destination_byte(byte()); }
    // A CRC word asks for a CRC when its value cut to a signed byte is not 0.
    bool crc() { return static_cast<int8_t>(byte()) != 0; }
    std::vector<uint8_t> data(uint16_t length)
    {
        std::vector<uint8_t> bytes;
        // Words that are not there are not waited for one by one.
        for (uint32_t i = 0; i < length && !m_refused; ++i)
            bytes.push_back(byte());
        // Pads with zeros to exactly `length` bytes, so data.data() covers the length passed on
        // even after a refusal. Example: "write_memory 1 0 3 aa bb" reads aa and bb, finds no
        // third word, and complete() refuses the line.
        bytes.resize(length);
        return bytes;
    }
    // True when every word was read and each was a number; otherwise says
    // so, with the command's help, and the request is not sent.
    bool complete()
    {
        // m_next equal to the word count means there are no extra words. "read_sn 1 0 5" stops at
        // index 3 of four words and is refused.
        if (!m_refused && m_next == m_words.size())
            return true;
        m_refused = true;
        // m_words[0] is the command word, which execute_command has already found in its table.
        printf("bad arguments ... see 'help %s'\n", m_words[0].c_str());
        return false;
    }
    bool refused() const { return m_refused; }

private:
    static bool is_hex_word(const std::string& word)
    {
        // The prefix is dropped only when the word is longer than it. So "0x" alone goes to the
        // digit loop and fails on its 'x', and i == size holds only for an empty word.
        size_t i = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X') ? 2 : 0;
        if (i == word.size())
            return false;
        for (; i < word.size(); ++i)
            if (!isxdigit(static_cast<unsigned char>(word[i])))
                return false;
        return true;
    }

    const std::vector<std::string>& m_words;
    size_t m_next = 1;
    bool m_refused = false;
};

uint32_t cmd_trace(const std::vector<std::string>& words)
{
    const std::string what = words.size() > 1 ? words[1] : "";
    const std::string state = words.size() > 2 ? words[2] : "";
    // A state other than on or off, or an unknown target, changes nothing; the prompt is printed
    // in every case.
    if (state == "on" || state == "off") {
        const uint8_t on = state == "on" ? 1 : 0;
        if (what == "reply")
            trace_reply_on = on;
        else if (what == "event")
            trace_event_on = on;
        else if (what == "fip")
            trace_fip_on = on;
    }
    print_prompt();
    return 0;
}

uint32_t cmd_read_memory(Words& w)
{
    // Arguments are read in the order of the syntax: DEST, OFFSET, NB_BYTES, then CRC.
    const uint8_t dst = w.dst(), offset = w.byte(), count = w.byte();
    const bool crc = w.crc();
    if (!w.complete())
        return 0;
    print_request(IProtocol::read_memory(dst, offset, count, crc));
    return phostlink->rq_read_memory(dst, offset, count, crc);
}

uint32_t cmd_write_memory(Words& w)
{
    const uint8_t dst = w.dst(), offset = w.byte();
    // LEN is read as a full word and cut to 16 bits; it fixes how many DATA words come before CRC.
    const uint16_t length = static_cast<uint16_t>(w.next());
    const std::vector<uint8_t> data = w.data(length);
    const bool crc = w.crc();
    if (!w.complete())
        return 0;
    print_request(IProtocol::write_memory(dst, offset, length, data.data(), crc));
    return phostlink->rq_write_memory(dst, offset, length, data.data(), crc);
}

uint32_t cmd_read_by_id(Words& w)
{
    const uint8_t dst = w.dst(), id = w.byte(), mode = w.byte();
    const bool crc = w.crc();
    if (!w.complete())
        return 0;
    print_request(IProtocol::read_by_id(dst, id, mode, crc));
    uint8_t reply[300] = {};
    uint16_t length = 0;
    const uint32_t code = phostlink->rq_read_by_id(dst, id, mode, &length, reply, sizeof reply, crc);
    // A reported length above the 300-byte buffer is capped, so only the buffer's bytes are
    // printed.
    const uint16_t shown = length > sizeof reply ? static_cast<uint16_t>(sizeof reply) : length;
    for (uint16_t i = 0; i < shown; ++i)
        printf("%02x ", reply[i]);
    printf("\n");
    return code;
}

uint32_t cmd_write_by_id(Words& w)
{
    const uint8_t dst = w.dst(), id = w.byte();
    const uint16_t length = static_cast<uint16_t>(w.next());
    const std::vector<uint8_t> data = w.data(length);
    const bool crc = w.crc();
    if (!w.complete())
        return 0;
    print_request(IProtocol::write_by_id(dst, id, length, data.data(), crc));
    return phostlink->rq_write_by_id(dst, id, length, data.data(), crc);
}

uint32_t cmd_read_sn(Words& w)
{
    const uint8_t dst = w.dst();
    const bool crc = w.crc();
    if (!w.complete())
        return 0;
    print_request(IProtocol::read_sn(dst, crc));
    return phostlink->rq_read_sn(dst, crc);
}

uint32_t cmd_read_last_sw(Words& w)
{
    const uint8_t dst = w.dst();
    const bool crc = w.crc();
    if (!w.complete())
        return 0;
    // Here the request goes out before its bytes are printed.
    const uint32_t code = phostlink->rq_read_last_sw(dst, crc);
    print_request(IProtocol::read_last_sw(dst, crc));
    return code;
}

uint32_t cmd_read_error(Words& w)
{
    const uint8_t dst = w.dst();
    const bool crc = w.crc();
    if (!w.complete())
        return 0;
    print_request(IProtocol::read_error(dst, crc));
    return phostlink->rq_read_error(dst, crc);
}

uint32_t cmd_reset(Words& w)
{
    const uint8_t dst = w.dst(), type = w.byte();
    const bool crc = w.crc();
    if (!w.complete())
        return 0;
    print_request(IProtocol::reset(dst, type, crc));
    return phostlink->rq_reset(dst, type, crc);
}

uint32_t cmd_set_mode(Words& w)
{
    const uint8_t dst = w.dst(), mode = w.byte();
    const bool crc = w.crc();
    if (!w.complete())
        return 0;
    print_request(IProtocol::set_mode(dst, mode, crc));
    return phostlink->rq_set_mode(dst, mode, crc);
}

// The request parser knows no get_mode: it says so and prompts.
uint32_t cmd_get_mode()
{
    printf("request not supported ...\n");
    print_prompt();
    return 0;
}

uint32_t cmd_purge()
{
    // Empties the receive side first, then the transmit side; no prompt is printed here.
    phostlink->purge_rx();
    phostlink->purge_tx();
    return 0;
}

typedef uint32_t (*Request)(Words&);

const std::map<std::string, Request>& requests()
{
    // Built once, on the first call. Keys are the exact first words, so matching is
    // case-sensitive.
    static const std::map<std::string, Request> table = {
        {"read_memory", cmd_read_memory}, {"write_memory", cmd_write_memory},
        {"read_by_id", cmd_read_by_id},   {"write_by_id", cmd_write_by_id},
        {"read_sn", cmd_read_sn},         {"read_last_sw", cmd_read_last_sw},
        {"read_error", cmd_read_error},   {"reset", cmd_reset},
        {"set_mode", cmd_set_mode},
    };
    return table;
}

} // namespace

uint32_t execute_command(const std::vector<std::string>& words)
{
    const std::string command = words.empty() ? "" : words[0];
    // Request commands are tried first; the remaining commands follow as plain comparisons.
    const auto request = requests().find(command);
    if (request != requests().end()) {
        // The answer is shown here, once the request has it (see request_gate).
        std::lock_guard<std::mutex> gate(request_gate);
        Words w(words);
        const uint32_t code = request->second(w);
        // A refused line sent nothing, so no answer is looked for or traced.
        const ReplyFramePtr answer = w.refused() ? nullptr : phostlink->last_answer();
        if (answer)
            trace_replies({answer});
        return code;
    }
    if (command == "trace")
        return cmd_trace(words);
    if (command == "get_mode")
        return cmd_get_mode();
    if (command == "read_last_event") {
        // Only sets the flag and returns, printing nothing itself.
        trace_last_event = 1;
        return 0;
    }
    if (command == "help") {
        print_help(words.size() > 1 ? words[1] : "");
        return 0;
    }
    if (command == "purge")
        return cmd_purge();
    // An empty line also ends here, since "" matches no command.
    printf("not supported ... see 'help'\n");
    return 0;
}
