#include "ConsoleCommands.h"

#include <ctype.h>
#include <stdio.h>

#include <map>

#include "ConsoleHelp.h"
#include "ConsolePrint.h"
#include "ConsoleState.h"

std::vector<std::string> split_words(const std::string& line)
{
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
    for (; i < word.size() && isxdigit(static_cast<unsigned char>(word[i])); ++i) {
        const char c = static_cast<char>(tolower(static_cast<unsigned char>(word[i])));
        value = value << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return value;
}

uint8_t destination_byte(uint8_t dest)
{
    if (dest == 0)
        return 0xFF;
    if (dest <= 8)
        return static_cast<uint8_t>(1u << (dest - 1));
    return 0x01;
}

namespace {

// Hands out the words after the command in order; missing words read as 0.
class Words {
public:
    explicit Words(const std::vector<std::string>& words) : m_words(words) {}
    uint32_t next() { return m_next < m_words.size() ? hex_word(m_words[m_next++]) : 0; }
    uint8_t byte() { return static_cast<uint8_t>(next()); }
    uint8_t dst() { return destination_byte(byte()); }
    // A CRC word asks for a CRC when its value cut to a signed byte is not 0.
    bool crc() { return static_cast<int8_t>(byte()) != 0; }
    std::vector<uint8_t> data(uint16_t length)
    {
        std::vector<uint8_t> bytes(length);
        for (uint8_t& b : bytes)
            b = byte();
        return bytes;
    }

private:
    const std::vector<std::string>& m_words;
    size_t m_next = 1;
};

uint32_t cmd_trace(const std::vector<std::string>& words)
{
    const std::string what = words.size() > 1 ? words[1] : "";
    const std::string state = words.size() > 2 ? words[2] : "";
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
    const uint8_t dst = w.dst(), offset = w.byte(), count = w.byte();
    const bool crc = w.crc();
    print_request(IProtocol::read_memory(dst, offset, count, crc));
    return phostlink->rq_read_memory(dst, offset, count, crc);
}

uint32_t cmd_write_memory(Words& w)
{
    const uint8_t dst = w.dst(), offset = w.byte();
    const uint16_t length = static_cast<uint16_t>(w.next());
    const std::vector<uint8_t> data = w.data(length);
    const bool crc = w.crc();
    print_request(IProtocol::write_memory(dst, offset, length, data.data(), crc));
    return phostlink->rq_write_memory(dst, offset, length, data.data(), crc);
}

uint32_t cmd_read_by_id(Words& w)
{
    const uint8_t dst = w.dst(), id = w.byte(), mode = w.byte();
    const bool crc = w.crc();
    print_request(IProtocol::read_by_id(dst, id, mode, crc));
    uint8_t reply[300] = {};
    uint16_t length = 0;
    const uint32_t code = phostlink->rq_read_by_id(dst, id, mode, &length, reply, sizeof reply, crc);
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
    print_request(IProtocol::write_by_id(dst, id, length, data.data(), crc));
    return phostlink->rq_write_by_id(dst, id, length, data.data(), crc);
}

uint32_t cmd_read_sn(Words& w)
{
    const uint8_t dst = w.dst();
    const bool crc = w.crc();
    print_request(IProtocol::read_sn(dst, crc));
    return phostlink->rq_read_sn(dst, crc);
}

uint32_t cmd_read_last_sw(Words& w)
{
    const uint8_t dst = w.dst();
    const bool crc = w.crc();
    const uint32_t code = phostlink->rq_read_last_sw(dst, crc);
    print_request(IProtocol::read_last_sw(dst, crc));
    return code;
}

uint32_t cmd_read_error(Words& w)
{
    const uint8_t dst = w.dst();
    const bool crc = w.crc();
    print_request(IProtocol::read_error(dst, crc));
    return phostlink->rq_read_error(dst, crc);
}

uint32_t cmd_reset(Words& w)
{
    const uint8_t dst = w.dst(), type = w.byte();
    const bool crc = w.crc();
    print_request(IProtocol::reset(dst, type, crc));
    return phostlink->rq_reset(dst, type, crc);
}

uint32_t cmd_set_mode(Words& w)
{
    const uint8_t dst = w.dst(), mode = w.byte();
    const bool crc = w.crc();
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
    phostlink->purge_rx();
    phostlink->purge_tx();
    return 0;
}

typedef uint32_t (*Request)(Words&);

const std::map<std::string, Request>& requests()
{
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
    const auto request = requests().find(command);
    if (request != requests().end()) {
        Words w(words);
        return request->second(w);
    }
    if (command == "trace")
        return cmd_trace(words);
    if (command == "get_mode")
        return cmd_get_mode();
    if (command == "read_last_event") {
        trace_last_event = 1;
        return 0;
    }
    if (command == "help") {
        print_help(words.size() > 1 ? words[1] : "");
        return 0;
    }
    if (command == "purge")
        return cmd_purge();
    printf("not supported ... see 'help'\n");
    return 0;
}
