// Any board file text: the parser never crashes, accounts for each line at
// most once and in order, keeps only boards that hold the file's rules, and
// the boards it keeps read back the same once written out again.
#include <arpa/inet.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "BoardFile.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

// What std::getline finds: every line end, and a last line without one.
int lineCount(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// A value as it stands in a key=value word: one word, no comment in it.
bool oneWord(const std::string& value)
{
    return !value.empty() && value.find_first_of(" \t\n\v\f\r#") == std::string::npos;
}

void checkBoard(const hwx::BoardLine& b, std::set<std::string>& serials)
{
    if (b.kind == hwx::BoardLine::Sim) {
        check(b.speed <= 3);
        check(oneWord(b.serial) && oneWord(b.bus) && oneWord(b.name));
        check(serials.insert(b.serial).second);
    } else {
        in_addr ip;
        check(b.port >= 1);
        check(oneWord(b.address) && inet_pton(AF_INET, b.address.c_str(), &ip) == 1);
    }
}

std::string written(const hwx::BoardLine& b)
{
    if (b.kind == hwx::BoardLine::Sim)
        return "sim serial=" + b.serial + " speed=" + std::to_string(b.speed) + " bus=" + b.bus + " name=" + b.name +
               "\n";
    return "tcp address=" + b.address + " port=" + std::to_string(b.port) + "\n";
}

bool same(const hwx::BoardLine& a, const hwx::BoardLine& b)
{
    return a.kind == b.kind && a.serial == b.serial && a.speed == b.speed && a.bus == b.bus && a.name == b.name &&
           a.address == b.address && a.port == b.port;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const hwx::BoardFile file = hwx::parseBoardFile(text);
    const int lines = lineCount(text);
    check(file.boards.size() + file.errors.size() <= static_cast<size_t>(lines));

    std::set<int> taken;
    int last = 0;
    std::set<std::string> serials;
    std::string again;
    for (const hwx::BoardLine& b : file.boards) {
        check(b.line > last && b.line <= lines);
        last = b.line;
        taken.insert(b.line);
        checkBoard(b, serials);
        again += written(b);
    }
    last = 0;
    for (const hwx::BoardFileError& e : file.errors) {
        check(e.line > last && e.line <= lines && taken.count(e.line) == 0);
        check(!e.reason.empty());
        last = e.line;
    }

    const hwx::BoardFile reread = hwx::parseBoardFile(again);
    check(reread.errors.empty() && reread.boards.size() == file.boards.size());
    for (size_t i = 0; i < file.boards.size(); ++i) {
        check(same(reread.boards[i], file.boards[i]));
        check(reread.boards[i].line == static_cast<int>(i) + 1);
    }
    return 0;
}
