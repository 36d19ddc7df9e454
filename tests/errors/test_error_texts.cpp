/*
 * Checks get_qdx_error, which formats a 32-bit code as an "Error 0x........ - " line. A fixture
 * lists every known code's text in order. The tests compare the table against it, probe codes
 * outside the table, show that one returned buffer is reused per thread, and run test_qdxerrors to
 * match its output with the same fixture.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "QdxErrors.h"

namespace {

// The listing of every known code, in the order test_qdxerrors prints it.
std::vector<std::string> load_fixture()
{
    // A missing file yields an empty vector, which the size check in EveryTableEntryMatchesFixture
    // reports.
    std::ifstream in(std::string(QUENDRIX_TEST_DATA_DIR) + "/errors/error_texts.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

uint32_t code_of(const std::string& line)
{
    // Skips the 8 characters of "Error 0x" and reads the next 8 as hex.
    return static_cast<uint32_t>(std::stoul(line.substr(strlen("Error 0x"), 8), nullptr, 16));
}

std::string posix_text(int err)
{
    char buf[256];
    // Uses the GNU strerror_r, whose char* result may point into buf or elsewhere, so it is copied
    // at once.
    return std::string(strerror_r(err, buf, sizeof buf));
}

} // namespace

TEST(ErrorTexts, EveryTableEntryMatchesFixture)
{
    const auto lines = load_fixture();
    ASSERT_EQ(lines.size(), 252u);
    size_t longest = 0;
    for (const auto& line : lines) {
        EXPECT_EQ(get_qdx_error(code_of(line)), line);
        longest = std::max(longest, line.size());
    }
    EXPECT_EQ(longest, 135u);
    // The longest line belongs to 0x60000000, which is reused below to fill the buffer.
    EXPECT_EQ(strlen(get_qdx_error(0x60000000)), 135u);
}

TEST(ErrorTexts, CodesOutsideTheTable)
{
    struct Case {
        uint32_t code;
        std::string text;
    };
    // Codes with the top bit set print as POSIX errors, with the low 31 bits as errno, so
    // 0xFFFFFFFF gives 0x7FFFFFFF. Hex digits print in lower case.
    const Case cases[] = {
        {0x00000000, "Error 0x00000000 - No error detected."},
        {0x0000000C, "Error 0x0000000c - Unknown Error."},
        {0x8000000C, "Error 0x8000000c - POSIX Type - " + posix_text(12)},
        {0xFFFFFFFF, "Error 0xffffffff - POSIX Type - " + posix_text(0x7FFFFFFF)},
        {0x6000000F, "Error 0x6000000f - Unknown Error."},   // past the end of a family
        {0x30004010, "Error 0x30004010 - Unknown Error."},   // between two entries of a family
        {0x30001000, "Error 0x30001000 - Unknown Error."},   // a hole between families
        {0x12345678, "Error 0x12345678 - Unknown Error."},   // no family
    };
    for (const auto& c : cases)
        EXPECT_EQ(get_qdx_error(c.code), c.text) << std::hex << c.code;
}

TEST(ErrorTexts, NextCallOverwritesTheBufferCompletely)
{
    const char* first = get_qdx_error(0x60000000);
    const char* second = get_qdx_error(0);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "Error 0x00000000 - No error detected.");
    // The tail of the longer text must be cleared, not left behind the new terminator.
    for (size_t i = strlen(second); i < 250; ++i)
        ASSERT_EQ(second[i], '\0') << i;
}

TEST(ErrorTexts, ThreadsKeepTheirOwnText)
{
    const char* mine = get_qdx_error(0x30101000);
    std::string other;
    // The other thread's call must not overwrite mine, so each thread has its own buffer.
    std::thread t([&] { other = get_qdx_error(0x30104000); });
    t.join();
    EXPECT_STREQ(mine, "Error 0x30101000 - AbstractCom Type - Action not allowed. The communication is closed.");
    EXPECT_EQ(other, "Error 0x30104000 - TcpIpCom Type - Writing error on the socket.");
}

TEST(ErrorTexts, ListingProgramPrintsEveryCode)
{
    const char* dir = getenv("QUENDRIX_BIN_DIR");
    ASSERT_NE(dir, nullptr);
    // QUENDRIX_BIN_DIR must name the directory that holds test_qdxerrors.
    FILE* p = popen((std::string(dir) + "/test_qdxerrors").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) {
        std::string s(buf);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        out.push_back(s);
    }
    // pclose returns the wait status, and 0 means the program exited with status 0.
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(out, load_fixture());
}
