// Console text of buskern_perf made comparable: colours removed and the
// dates of the log lines masked.
#ifndef TESTS_TOOLS_BUSKERN_PERF_PERFTEXT_H
#define TESTS_TOOLS_BUSKERN_PERF_PERFTEXT_H

#include <regex>
#include <string>

namespace perftest {

inline std::string withoutColours(const std::string& text)
{
    static const std::regex kEscape("\x1b\\[[0-9;]*m");
    return std::regex_replace(text, kEscape, "");
}

inline std::string masked(const std::string& text)
{
    static const std::regex kDate("\\[[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{6}\\]");
    return std::regex_replace(withoutColours(text), kDate, "[DATE]");
}

// Only the log lines of the tool: the library writes its own progress and
// trace lines to the same output.
inline std::string logLines(const std::string& text)
{
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(start, 7, "[DATE] ") == 0)
            out.append(text, start, end - start);
        start = end;
    }
    return out;
}

// How often `part` occurs in `text`.
inline size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

} // namespace perftest

#endif
