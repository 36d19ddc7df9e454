// Reading the board file (see BoardFile.h).
#include "BoardFile.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace hwx {

namespace {

using Fields = std::map<std::string, std::string>;

// Splits "key=value" words; false with a reason for anything else.
bool splitFields(std::istringstream& words, Fields& fields, std::string& reason)
{
    // Reads the whitespace-separated words after the kind. Each word must have text on both sides
    // of its first '='. Only the first '=' splits, so "name=a=b" gives the value "a=b", while
    // "=x", "x=" and "x" are refused.
    std::string word;
    while (words >> word) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == word.size()) {
            reason = "expected key=value, got \"" + word + "\"";
            return false;
        }
        const std::string key = word.substr(0, eq);
        // emplace leaves an existing key untouched and reports false, which turns a repeated key
        // into an error instead of a silent overwrite.
        if (!fields.emplace(key, word.substr(eq + 1)).second) {
            reason = "\"" + key + "\" given twice";
            return false;
        }
    }
    return true;
}

// Missing required keys are reported before unknown ones, and only the first problem found is kept
// in reason.
bool checkKeys(const Fields& fields, const std::set<std::string>& required, const std::set<std::string>& optional,
               std::string& reason)
{
    for (const std::string& key : required)
        if (fields.count(key) == 0) {
            reason = "missing " + key + "=";
            return false;
        }
    for (const auto& field : fields)
        if (required.count(field.first) == 0 && optional.count(field.first) == 0) {
            reason = "unknown key \"" + field.first + "\"";
            return false;
        }
    return true;
}

// A decimal number from `low` to `high`, the whole text.
bool parseNumber(const std::string& text, long low, long high, long& value)
{
    // Digits only, so signs, spaces and hex are refused. The six-digit cap keeps strtol far from
    // overflow. Leading zeros pass, so "080" reads as 80.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6)
        return false;
    value = strtol(text.c_str(), nullptr, 10);
    return value >= low && value <= high;
}

bool parseSim(const Fields& fields, BoardLine& board, std::string& reason)
{
    if (!checkKeys(fields, {"serial", "speed", "bus"}, {"name"}, reason))
        return false;
    long speed = 0;
    if (!parseNumber(fields.at("speed"), 0, 3, speed)) {
        reason = "speed must be 0 to 3";
        return false;
    }
    board.kind = BoardLine::Sim;
    board.serial = fields.at("serial");
    board.speed = static_cast<uint8_t>(speed);
    board.bus = fields.at("bus");
    // Without name= the board is named after its serial.
    board.name = fields.count("name") ? fields.at("name") : board.serial;
    return true;
}

bool parseTcp(const Fields& fields, BoardLine& board, std::string& reason)
{
    if (!checkKeys(fields, {"address", "port"}, {}, reason))
        return false;
    in_addr ip;
    // inet_pton with AF_INET accepts only a numeric IPv4 address, so host names are refused.
    if (inet_pton(AF_INET, fields.at("address").c_str(), &ip) != 1) {
        reason = "address must be an IPv4 address";
        return false;
    }
    long port = 0;
    if (!parseNumber(fields.at("port"), 1, 65535, port)) {
        reason = "port must be 1 to 65535";
        return false;
    }
    board.kind = BoardLine::Tcp;
    board.address = fields.at("address");
    board.port = static_cast<uint16_t>(port);
    return true;
}

bool parseLine(const std::string& text, BoardLine& board, std::string& reason)
{
    std::istringstream words(text);
    std::string kind;
    words >> kind;
    Fields fields;
    // Fields are checked before the kind, so a malformed word is the reason reported even on a
    // line whose kind is unknown.
    if (!splitFields(words, fields, reason))
        return false;
    if (kind == "sim")
        return parseSim(fields, board, reason);
    if (kind == "tcp")
        return parseTcp(fields, board, reason);
    reason = "unknown board kind \"" + kind + "\"";
    return false;
}

} // namespace

BoardFile parseBoardFile(const std::string& text)
{
    BoardFile file;
    std::set<std::string> serials;
    std::istringstream lines(text);
    std::string line;
    // number counts every line, blank and comment lines included, so reported numbers match the
    // file as a person sees it.
    for (int number = 1; std::getline(lines, line); ++number) {
        // Everything from the first '#' is dropped, including a '#' that sits inside a value.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        BoardLine board;
        board.line = number;
        std::string reason;
        if (!parseLine(line, board, reason)) {
            file.errors.push_back({number, reason});
            continue;
        }
        // Serials are unique only among sim boards: a later line reusing one is skipped and the
        // earlier board kept, while tcp lines get no duplicate check.
        if (board.kind == BoardLine::Sim && !serials.insert(board.serial).second) {
            file.errors.push_back({number, "serial \"" + board.serial + "\" already used"});
            continue;
        }
        file.boards.push_back(board);
    }
    return file;
}

BoardFile readBoardFile()
{
    const char* path = getenv("QDX_BOARDS");
    // An unset or empty variable returns an empty BoardFile with no errors and prints nothing.
    if (path == nullptr || *path == '\0')
        return {};
    std::ifstream in(path);
    if (!in) {
        fprintf(stderr, "QDX_BOARDS: cannot read %s\n", path);
        return {};
    }
    // A board file is a few lines; anything past 1 MiB is not one.
    std::string text(1 << 20, '\0');
    // Reads at most 1 MiB. gcount gives the bytes actually read, so for a shorter file the resize
    // trims text to its real length.
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    BoardFile file = parseBoardFile(text);
    for (const BoardFileError& e : file.errors)
        fprintf(stderr, "QDX_BOARDS %s line %d: %s; line skipped\n", path, e.line, e.reason.c_str());
    return file;
}

} // namespace hwx
