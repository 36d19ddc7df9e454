// Base of the tests on simulated boards: a board file of the test's own
// (QDX_BOARDS) and a simulated bus paced at 20 times real time.
#ifndef TESTS_BUSKERN_SIMBOARDSTEST_H
#define TESTS_BUSKERN_SIMBOARDSTEST_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "TempDir.h"

class SimBoardsTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("QDX_SIM_PACE", "0.05", 1); }
    void TearDown() override
    {
        unsetenv("QDX_BOARDS");
        unsetenv("QDX_SIM_PACE");
    }
    // Writes the board file; the boards are listed from it from now on.
    void boards(const std::string& text) { setenv("QDX_BOARDS", dir_.write("boards", text).c_str(), 1); }

    TempDir dir_;
};

#endif
