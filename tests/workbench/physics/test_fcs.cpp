/*
 * Checks FipCalculator's frame check sequence for both frame kinds, where the boolean argument
 * selects FIP (true) or WorldFIP (false). Fixed check values are tested first. Then comes a data
 * file of golden vectors, each a hex byte string with its two expected sums. Last is isValidFCS on
 * frames that carry their sum as two trailing bytes, high byte first. isValidFCS reports the
 * received and computed sums through its pointers whether or not they match.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FipCalculator.h"

namespace {

std::vector<uint8_t> ascii(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> from_hex(const std::string& hex)
{
    std::vector<uint8_t> out;
    // A lone "-" in the vector file stands for zero bytes, so empty input can be listed.
    if (hex == "-")
        return out;
    // Hex digits are read in pairs, and an odd trailing digit is dropped: "4A1" gives {0x4A}.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(FrameCheckSequence, CatalogueCheckValues)
{
    const FipCalculator calc;
    // CRC-16/GSM for FIP frames, CRC-16/PROFIBUS for WorldFIP frames.
    EXPECT_EQ(calc.FCSCalcul(true, ascii("123456789")), 0xCE3C);
    EXPECT_EQ(calc.FCSCalcul(false, ascii("123456789")), 0xA819);
    EXPECT_EQ(calc.FCSCalcul(true, ascii("abc")), 0x6229);
    EXPECT_EQ(calc.FCSCalcul(false, ascii("abc")), 0xBDEA);
    // Empty input is not an error, and each kind has its own sum for no bytes.
    EXPECT_EQ(calc.FCSCalcul(true, std::vector<uint8_t>()), 0xFFFF);
    EXPECT_EQ(calc.FCSCalcul(false, std::vector<uint8_t>()), 0x0000);
}

TEST(FrameCheckSequence, GoldenVectors)
{
    std::ifstream in(QUENDRIX_TEST_DATA_DIR "/workbench/physics/fcs_vectors.txt");
    ASSERT_TRUE(in.good());
    const FipCalculator calc;
    std::string line;
    int vectors = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string hex;
        unsigned fip = 0, worldfip = 0;
        // std::hex stays set once applied, so both sums after the byte string are read as hex.
        fields >> hex >> std::hex >> fip >> worldfip;
        ASSERT_FALSE(fields.fail()) << line;
        const std::vector<uint8_t> data = from_hex(hex);
        EXPECT_EQ(calc.FCSCalcul(true, data), fip) << line;
        EXPECT_EQ(calc.FCSCalcul(false, data), worldfip) << line;

        // The same bytes followed by their FCS, high byte first, form a valid frame.
        for (bool fipType : {true, false}) {
            std::vector<uint8_t> frame = data;
            const unsigned fcs = fipType ? fip : worldfip;
            frame.push_back(uint8_t(fcs >> 8));
            frame.push_back(uint8_t(fcs));
            uint16_t received = 0, computed = 0;
            EXPECT_TRUE(calc.isValidFCS(fipType, frame, &received, &computed)) << line;
            EXPECT_EQ(received, fcs);
            EXPECT_EQ(computed, fcs);
        }
        ++vectors;
    }
    // Fewer vectors would mean a truncated or misread data file had passed unnoticed.
    EXPECT_GE(vectors, 200);
}

TEST(FrameCheckSequence, IsValidFcs)
{
    const FipCalculator calc;
    // The frame is one data byte followed by its FIP sum, high byte first.
    const uint16_t fcs = calc.FCSCalcul(true, {0x40});
    std::vector<uint8_t> frame{0x40, uint8_t(fcs >> 8), uint8_t(fcs)};
    uint16_t received = 1, computed = 1;
    EXPECT_TRUE(calc.isValidFCS(true, frame, &received, &computed));
    EXPECT_EQ(received, fcs);
    EXPECT_EQ(computed, fcs);

    // Flipping bit 0 of the low sum byte changes only the received value; the computed one still
    // comes from the unchanged data byte.
    frame[2] ^= 0x01;
    EXPECT_FALSE(calc.isValidFCS(true, frame, &received, &computed));
    EXPECT_EQ(received, uint16_t(fcs ^ 0x01));
    EXPECT_EQ(computed, fcs);
    // The same frame checked as WorldFIP uses the other generator.
    frame[2] ^= 0x01;
    EXPECT_FALSE(calc.isValidFCS(false, frame, &received, &computed));

    // Frames shorter than the two sum bytes fail, and both outputs are overwritten with 0 rather
    // than left at 7.
    for (const std::vector<uint8_t>& short_frame : {std::vector<uint8_t>{}, std::vector<uint8_t>{0x40}}) {
        received = computed = 7;
        EXPECT_FALSE(calc.isValidFCS(true, short_frame, &received, &computed));
        EXPECT_EQ(received, 0);
        EXPECT_EQ(computed, 0);
    }
}

} // namespace
