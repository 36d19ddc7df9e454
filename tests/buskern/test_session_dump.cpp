/*
 * Renders sessions through the debug dump functions, captures stdout and compares the text with
 * golden files under the data path, which an environment variable rewrites instead. The first test
 * dumps a fully filled session: device fields, a station configuration parsed from XML, and code
 * tables of running numbers. The second dumps a null session, an empty session and a code holder
 * with no tables, in that order, into one capture.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <string>

#include "BusKernMemMng.h"
#include "ParseConfFile.h"
#include "TempDir.h"

namespace {

// Lets unique_ptr call clearBusKernSession when a test leaves, including after a failed assertion.
struct SessionDeleter {
    void operator()(BUSKERN_SESSION* s) const { clearBusKernSession(s); }
};
using Session = std::unique_ptr<BUSKERN_SESSION, SessionDeleter>;

template <class Dump>
std::string captured(Dump dump)
{
    testing::internal::CaptureStdout();
    dump();
    // Without the flush, buffered printf output could miss the capture.
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Compares with the golden file; QUENDRIX_UPDATE_GOLDEN=1 rewrites it instead.
void expectGolden(const std::string& text, const std::string& name)
{
    const std::string path = dataPath(name);
    // Only presence is checked, so any value, "0" included, rewrites the file. The comparison that
    // follows then reads back what was just written and passes.
    if (getenv("QUENDRIX_UPDATE_GOLDEN") != nullptr)
        std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(text, readWholeFile(path)) << "golden file " << path;
}

uint16_t* words(size_t count, uint16_t first)
{
    auto* w = static_cast<uint16_t*>(calloc(count, sizeof(uint16_t)));
    for (size_t i = 0; i < count; ++i)
        w[i] = static_cast<uint16_t>(first + i);
    return w;
}

// Tables filled with running numbers, so that each dumped word shows which
// word of which table it came from.
void fillCodeConf(FIPCODE_CONF* code)
{
    code->network_conf = words(FIPCODE_NETWORK_CONF_WORDS, 0x0100);
    code->max_id_number = 2;
    code->frame_descritor_table = words(3 * FIPCODE_DESCRIPTOR_WORDS, 0x1000);
    code->var_number = 1;
    code->variable_descriptor_table = words(FIPCODE_DESCRIPTOR_WORDS, 0x2000);
    code->messaging_segment_table = words(FIPCODE_SEGMENT_WORDS, 0x3000);
    code->messaging_fifo_reception = words(FIPCODE_FIFO_REC_BLOCKS * FIPCODE_FIFO_REC_WORDS, 0x4000);
    code->messaging_fifo_emission =
        words(FIPCODE_EMI_CHANNELS * FIPCODE_FIFO_EMI_BLOCKS * FIPCODE_FIFO_EMI_WORDS, 0x5000);
    code->fifo_emission_required[0] = 1;
    code->fifo_emission_required[3] = 1;
    code->ba_testp_antidup = words(2 * FIPCODE_TESTP_PAIRS, 0x6000);
    code->fifo_ba = words(FIPCODE_FIFO_BA_COUNT * FIPCODE_FIFO_BA_BLOCKS * 2, 0x7000);
    code->id_number = -2;
    code->max_fdt_length = 64;
    code->id_nbr_par = 1;
    code->vdt_size = 32;
    code->vdt_size_page_mult = 64;
    code->fdt_size = 64;
    code->fip_config_id_addr = 0x6000;
    code->fip_config_var_addr = 0x7000;
    code->fip_end_config_addr = 0x1ffff;
}

} // namespace

TEST(SessionDump, LoadedSessionMatchesGolden)
{
    Session s(createBusKernSession());
    getFipDeviceConf(s.get());
    setDeviceType(s.get(), USB_TYPE);
    setDeviceIndex(s.get(), 1);
    setDeviceHandle(s.get(), 0x2a);
    setFipUserConf(s.get(), xml_to_fipuserconf(dataPath("Station5.xml").c_str()));
    fillCodeConf(getFipCodeConf(s.get()));
    expectGolden(captured([&] { dbgPrintBusKernSession(s.get()); }), "session_dump.txt");
}

TEST(SessionDump, MissingMembersMatchGolden)
{
    Session s(createBusKernSession());
    const std::string text = captured([&] {
        dbgPrintBusKernSession(nullptr);
        dbgPrintBusKernSession(s.get());
        // getFipCodeConf creates the holder on first use, so the dump sees a holder whose table
        // pointers are all null.
        getFipCodeConf(s.get());  // a holder without tables
        dbgPrintFipCodeConf(s.get());
    });
    expectGolden(text, "session_dump_missing.txt");
}
