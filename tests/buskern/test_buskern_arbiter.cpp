// Bus arbiter control and access keys on a loaded station whose bus the
// test drives step by step; and the time-slot conversion.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "BusKern.h"
#include "FipCodeAccess.h"
#include "SimBoards.h"
#include "SimBoardsTest.h"
#include "SimBus.h"
#include "SimController.h"
#include "TwoStations.h"

namespace {

using twostations::Station;

class LoadedStation : public SimBoardsTest {
protected:
    void SetUp() override
    {
        SimBoardsTest::SetUp();
        boards(twostations::inProcessBoards("arb"));
        ASSERT_EQ(a_.open(PCI_PCIE_TYPE, 0), 0u);
        bus_ = hwx::simulatedBus("arb");
        ASSERT_TRUE(bus_);
        bus_->stop();  // the test drives the bus itself
    }
    void load()
    {
        ASSERT_EQ(a_.init(dir_.write("a.xml", twostations::stationA())), 0u);
        ASSERT_EQ(buskern_start_network(a_.h), 0u);
        ASSERT_EQ(GET_MACROCYCLE_ADDRESS(a_.h, &m1_, &m2_), 0u);
        ASSERT_NE(m1_, m2_);
    }
    uint16_t currentProgram()
    {
        FIP_MEDIUM medium = {};
        EXPECT_EQ(buskern_get_medium(a_.h, &medium), 0u);
        return medium.BA_Current_Macrocyle;
    }

    Station a_;
    std::shared_ptr<simfip::Bus> bus_;
    uint16_t m1_ = 0, m2_ = 0;
};

TEST_F(LoadedStation, BeforeInitialisationTheArbiterHasNoProgram)
{
    EXPECT_EQ(buskern_start_ba(a_.h, 3), 0x30003002u);
    EXPECT_EQ(buskern_start_ba(a_.h, 1), 0x30005001u);
    EXPECT_EQ(buskern_stop_ba(a_.h), 0x30005001u);  // the command itself went through
    EXPECT_EQ(buskern_change_macrocycle(a_.h, 3), 0x30003002u);
}

// Number 1 runs program 1; 0 and 2 run program 2; 3 is refused and
// changes nothing.
TEST_F(LoadedStation, TheMacrocycleNumberChoosesTheProgram)
{
    load();
    struct Row {
        uint8_t number;
        bool second;
    };
    for (const Row& row : {Row{1, false}, Row{0, true}, Row{2, true}}) {
        ASSERT_EQ(buskern_start_ba(a_.h, row.number), 0u) << +row.number;
        ASSERT_TRUE(bus_->step());
        EXPECT_EQ(currentProgram(), row.second ? m2_ : m1_) << +row.number;
        EXPECT_EQ(buskern_start_ba(a_.h, 3), 0x30003002u);
        EXPECT_EQ(currentProgram(), row.second ? m2_ : m1_);
        ASSERT_EQ(buskern_stop_ba(a_.h), 0u);
    }
}

TEST_F(LoadedStation, AChangeOfMacrocycleTakesEffectAtTheEndOfTheCycle)
{
    load();
    ASSERT_EQ(buskern_start_ba(a_.h, 1), 0u);
    ASSERT_TRUE(bus_->step());  // SEND_ID_DAT(0x0101) of program 1
    EXPECT_EQ(buskern_change_macrocycle(a_.h, 3), 0x30003002u);
    ASSERT_EQ(buskern_change_macrocycle(a_.h, 2), 0u);
    EXPECT_EQ(currentProgram(), m1_);
    // The rest of program 1: 0x0102, the message window, the wait, the end.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(bus_->step());
    ASSERT_TRUE(bus_->step());
    EXPECT_EQ(currentProgram(), m2_);
    EXPECT_EQ(buskern_synchro_ba(a_.h), 0u);
    EXPECT_EQ(buskern_change_param_ba(a_.h, nullptr), 12u);
    ASSERT_EQ(buskern_stop_ba(a_.h), 0u);
    EXPECT_FALSE(bus_->step());  // no arbiter runs any more
}

// After its start command the arbiter reads STARTING (0x0003) until the bus
// runs its first instruction. A start that leaves it stopped (0x0000) is
// sent once more: with one start command lost the arbiter starts; with two
// lost it stays stopped, as no third command comes.
TEST_F(LoadedStation, AStartThatDoesNotTakeIsSentOnceMore)
{
    load();
    simfip::Controller* board = hwx::simulatedController("arb-A");
    ASSERT_NE(board, nullptr);
    struct Row {
        int lost;
        uint16_t status;
    };
    for (const Row& row : {Row{0, 0x0003}, Row{1, 0x0003}, Row{2, 0x0000}}) {
        simfip::Faults faults;
        faults.ignore_ba_starts = row.lost;
        board->setFaults(faults);
        EXPECT_EQ(buskern_start_ba(a_.h, 1), 0u) << row.lost;
        FIP_MEDIUM medium = {};
        ASSERT_EQ(buskern_get_medium(a_.h, &medium), 0u);
        EXPECT_EQ(+medium.BA_Status, row.status) << row.lost;
        board->setFaults(simfip::Faults());
        ASSERT_EQ(buskern_stop_ba(a_.h), 0u);
    }
}

// The station produces 0x0101 only: its key translates back to the
// identifier and the produced direction; the other direction has none.
TEST_F(LoadedStation, AccessKeysTranslateBothWays)
{
    load();
    uint16_t key = 0, id = 0;
    uint8_t direction = 9;
    ASSERT_EQ(buskern_get_var_key_by_id(a_.h, 0x0101, 0, &key), 0u);
    ASSERT_EQ(buskern_get_var_id_by_key(a_.h, key, &id, &direction), 0u);
    EXPECT_EQ(id, 0x0101);
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(buskern_get_var_key_by_id(a_.h, 0x0101, 1, &key), 0x30005006u);
    EXPECT_EQ(buskern_get_var_key_by_id(a_.h, 0x0999, 0, &key), 0x30005006u);
    EXPECT_EQ(buskern_get_var_id_by_key(a_.h, 0x7FFF, &id, &direction), 0x30005009u);
}

// Worked out by hand from the factors per time-slot code and speed.
TEST(TimeSlots, MillisecondsTimesTheFactorOfSpeedAndCode)
{
    struct Row {
        uint8_t speed, code;
        uint16_t ms, slots;
    };
    const Row rows[] = {
        {0, 0, 5, 50},    {1, 2, 5, 5},      {1, 0, 5, 80},    {2, 0, 3, 60},      {3, 1, 7, 35},
        {0, 1, 100, 200}, {0, 2, 9, 9},      {2, 2, 9, 18},    {7, 1, 10, 40},     {1, 3, 500, 0},
        {0, 3, 500, 0},   {1, 5, 5, 20},     // only the low two bits of the code count
        {1, 1, 65535, 65532},                // 262140 truncated to 16 bits
    };
    for (const Row& r : rows)
        EXPECT_EQ(MsToTSlot(r.speed, r.code, r.ms), r.slots) << +r.speed << " " << +r.code << " " << r.ms;
}

} // namespace
