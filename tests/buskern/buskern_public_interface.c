/* A C program linked against the shared network-core library calls every
 * function of its public headers once: the build fails when one is not
 * exported, and the run checks what each answers where the answer is
 * known without a board: a null handle is a session without data, and
 * without a station lookups find nothing. */
#include <stdio.h>
#include <string.h>

#include "BusKern.h"
#include "BusKernOpcua.h"

/* Result codes the checks below expect. NO_DATA is for session calls on a null handle, NOT_FOUND
   for variable, message and tag lookups, and NO_USERCONF, NO_DESCRIPTORS and NO_CONTEXT for the
   header, key and gateway calls. NULL_POINTER is for two of the file-transfer calls. */
#define NO_DATA 0x30004009u
#define NULL_POINTER 0x30008007u
#define NO_CONTEXT 0x30005004u
#define NO_USERCONF 0x30005002u
#define NOT_FOUND 0x30008009u
#define NO_DESCRIPTORS 0x30005005u

/* Counted across all three check groups; main turns any nonzero count into exit status 1. */
static int failures = 0;

/* A mismatch prints the call's text with both codes in hex and counts one failure; a match prints
   nothing. */
static void expect_code(const char* call, QDX_ERROR_CODE got, QDX_ERROR_CODE expected)
{
    if (got != expected) {
        fprintf(stderr, "%s: 0x%08X, expected 0x%08X\n", call, (unsigned)got, (unsigned)expected);
        ++failures;
    }
}

static void expect_true(const char* what, int condition)
{
    if (!condition) {
        fprintf(stderr, "%s\n", what);
        ++failures;
    }
}

/* The # operator turns the call's source text into its name, so a failure message shows exactly
   which call failed; the call itself is evaluated once. */
#define CODE(call, expected) expect_code(#call, (call), (expected))
#define NONE(call) expect_true(#call " gives a null pointer", (call) == NULL)

static void boards(void)
{
    /* Only the return codes of the two enumeration calls are checked, so these checks pass with
       zero boards present. */
    uint8_t count = 0xFF;
    FIP_DEVICECONF list[20];
    FIP_DEVICECONF conf;
    QDX_ERROR_CODE error = 0;
    CODE(buskern_get_devices_number(&count), 0);
    CODE(buskern_get_devices_list(list, &count), 0);
    /* Index 250 of the PCI type stands for a board that is not there; any nonzero answer passes,
       not one particular code. */
    expect_true("buskern_get_deviceconf of a board that is not there fails",
                buskern_get_deviceconf(PCI_PCIE_TYPE, 250, &conf) != 0);
    /* Both conditions must hold: no session comes back, and the error is set. */
    expect_true("buskern_device_open of a board that is not there gives no session",
                buskern_device_open(PCI_PCIE_TYPE, 250, &error) == NULL && error != 0);
    CODE(buskern_device_close(NULL), NO_DATA);
    /* strstr, not equality, so the message may carry more text around this phrase. */
    expect_true("buskern_get_error_str names the missing session data",
                strstr(buskern_get_error_str(NO_DATA), "Error in data thread storage.") != NULL);
}

static void session_operations(void)
{
    /* Every call below goes through this null handle, so each of them meets a session with no data
       and no station. */
    buskern_device_handle h = NULL;
    uint8_t byte = 0, flag = 0, list[70], value[135];
    uint16_t word = 0, words[64], params[5] = {0};
    uint32_t t1, t2, t3, t4;
    LED_RGB_COLOR colour;
    FIP_MEDIUM medium;
    FIP_USERCONF head;
    FIP_USERVAR var;
    FIP_USERMSG msg_conf;
    FIP_USERTAG tag;
    FIP_MSG msg;
    /* msg and value are zeroed because the write calls below pass them in as data. */
    memset(&msg, 0, sizeof msg);
    memset(value, 0, sizeof value);

    CODE(buskern_get_access_mode(h, &byte), NO_DATA);
    CODE(buskern_set_access_mode(h, 0), NO_DATA);
    CODE(buskern_get_rgb_led(h, &colour), NO_DATA);
    CODE(buskern_set_rgb_led(h, LED_RGB_GREEN), NO_DATA);
    CODE(buskern_get_monitoring_infos(h, value), NO_DATA);

    CODE(buskern_init_network(h, BUSKERN_FILE_XML, "station.xml", NULL), NO_DATA);
    /* buskern_get_station_file_line takes no handle; after the load is refused on the null handle,
       it must still report 0. */
    expect_true("a load refused before reading names no line", buskern_get_station_file_line() == 0);
    CODE(buskern_start_network(h), NO_DATA);
    CODE(buskern_stop_network(h), NO_DATA);
    CODE(buskern_get_medium(h, &medium), NO_DATA);
    CODE(buskern_set_medium_cmd(h, 0x0075), NO_DATA);
    CODE(buskern_irq_wait_for(h, &byte, &flag), NO_DATA);
    CODE(buskern_irq_resume(h), NO_DATA);
    CODE(buskern_irq_rearm(h), NO_DATA);
    CODE(buskern_reset_stats(h), NO_DATA);
    CODE(buskern_get_stats(h, value), NO_DATA);

    /* Lookups answer by what they search: the station header gives NO_USERCONF, variables,
       messages and tags give NOT_FOUND, and the pointer forms give NULL. */
    CODE(buskern_get_config(h, &head), NO_USERCONF);
    CODE(buskern_get_var_config_by_id(h, 0x0101, &var), NOT_FOUND);
    NONE(buskern_get_var_config_ptr_by_id(h, 0x0101));
    NONE(buskern_get_var_ctx_ptr_by_id(h, 0x0101));
    CODE(buskern_get_var_config_by_name(h, "Level", &var), NOT_FOUND);
    NONE(buskern_get_var_config_ptr_by_name(h, "Level"));
    NONE(buskern_get_var_ctx_ptr_by_name(h, "Level"));
    CODE(buskern_get_msg_config_by_header(h, 0x0102, 0, 0x0101, 0, &msg_conf), NOT_FOUND);
    NONE(buskern_get_msg_config_ptr_by_header(h, 0x0102, 0, 0x0101, 0));
    NONE(buskern_get_msg_ctx_ptr_by_header(h, 0x0102, 0, 0x0101, 0));
    CODE(buskern_get_tag_config_by_id(h, 1, &tag), NOT_FOUND);
    NONE(buskern_get_tag_config_ptr_by_id(h, 1));
    NONE(buskern_get_tag_ctx_ptr_by_id(h, 1));
    CODE(buskern_get_tag_config_by_name(h, "T", &tag), NOT_FOUND);
    NONE(buskern_get_tag_config_ptr_by_name(h, "T"));
    NONE(buskern_get_tag_ctx_ptr_by_name(h, "T"));
    /* Translations between identifiers and keys answer NO_DESCRIPTORS instead. */
    CODE(buskern_get_var_key_by_id(h, 0x0101, 0, &word), NO_DESCRIPTORS);
    CODE(buskern_get_var_id_by_key(h, 1, &word, &byte), NO_DESCRIPTORS);

    CODE(buskern_write_var_by_id(h, 0x0101, value), NO_DATA);
    CODE(buskern_write_var_by_key(h, 1, value), NO_DATA);
    CODE(buskern_read_var_by_id(h, 0x0101, value, &byte, &flag), NO_DATA);
    CODE(buskern_read_var_by_key(h, 1, value, &byte, &flag), NO_DATA);
    CODE(buskern_read_var_svf_by_id(h, 0x0101, value, &byte, &flag), NO_DATA);
    CODE(buskern_read_var_time_by_id(h, 0x0101, value, &t1, &t2, &t3, &t4, &byte, &flag), NO_DATA);
    CODE(buskern_send_aper_by_id(h, 0x0101, 0), NO_DATA);
    CODE(buskern_purge_aper(h, 0), NO_DATA);
    CODE(buskern_def_var_event_by_id(h, 0x0101, 0), NO_DATA);
    CODE(buskern_read_lstpresent(h, list), NO_DATA);
    CODE(buskern_read_evt(h, &word, &word), NO_DATA);

    /* Tag reads and writes answer NOT_FOUND, unlike the variable reads and writes above, which
       answer NO_DATA. */
    CODE(buskern_write_tag_by_id(h, 1, value), NOT_FOUND);
    CODE(buskern_write_tag_by_name(h, "T", value), NOT_FOUND);
    CODE(buskern_read_tag_by_id(h, 1, value), NOT_FOUND);
    CODE(buskern_read_tag_by_name(h, "T", value), NOT_FOUND);

    CODE(buskern_write_msg(h, 0, &msg), NO_DATA);
    CODE(buskern_read_msg(h, &msg), NO_DATA);
    CODE(buskern_purge_msg(h, 0, &word, words), NO_DATA);
    CODE(buskern_send_file(h, 0, 0x0102, 0, 0x0101, 0, "file.bin"), NO_DATA);
    /* These two answer NULL_POINTER, while send_file and end_file_transfer around them answer
       NO_DATA. */
    CODE(buskern_abort_file_emission(h), NULL_POINTER);
    CODE(buskern_set_file_reception_dir_path(h, "/tmp/"), NULL_POINTER);
    CODE(buskern_end_file_transfer(h, NULL, 0), NO_DATA);

    CODE(buskern_start_ba(h, 1), NO_DATA);
    CODE(buskern_stop_ba(h), NO_DATA);
    CODE(buskern_continue_ba(h, 0), NO_DATA);
    CODE(buskern_change_macrocycle(h, 1), NO_DATA);
    CODE(buskern_synchro_ba(h), NO_DATA);
    CODE(buskern_change_param_ba(h, params), NO_DATA);

    /* Every OPC UA entry point answers NO_CONTEXT on the null handle. */
    CODE(buskern_opcua_run_startup(h, 0, NULL), NO_CONTEXT);
    CODE(buskern_opcua_run_iterate(h, 0, &word), NO_CONTEXT);
    CODE(buskern_opcua_run_shutdown(h), NO_CONTEXT);
    CODE(buskern_opcua_run(h, 0, NULL, NULL), NO_CONTEXT);
}

static void helpers(const char* self)
{
    uint8_t bits[2] = {0, 0};
    uint8_t frame[8] = {0};
    uint16_t written = 0x1234, read = 0;
    uint8_t tag_value[2];
    FIP_USERTAG record;
    FIP_TAG_CTX tag;

    /* Bit 9 is bit 1 of byte 1. */
    expect_true("SetBit answers 1", SetBit(bits, 9) == 1);
    /* Bits count from bit 0 of byte 0: bit 9 falls in byte 9/8 = 1 at bit 9%8 = 1, which is mask
       0x02. */
    expect_true("SetBit sets bit 1 of byte 1", bits[0] == 0 && bits[1] == 0x02);
    /* Bit 8, the neighbour in the same byte, must stay clear. */
    expect_true("TestBit reads it back", TestBit(bits, 9) == 1 && TestBit(bits, 8) == 0);
    expect_true("ClearBit answers 1 and clears it", ClearBit(bits, 9) == 1 && bits[1] == 0);

    /* A 16-bit tag over bits 0 to 15, most significant byte first. */
    memset(&record, 0, sizeof record);
    /* The memset leaves start_bit at 0, so with stop_bit 15 the tag spans the first two bytes of
       frame. */
    strcpy(record.type_name, "UInt16");
    record.type_id = TAG_TYPE_UINT16;
    record.stop_bit = 15;
    /* Endianness 0 lays the value out most significant byte first, hence 0x12 then 0x34 below. */
    record.endianness = 0;
    memset(&tag, 0, sizeof tag);
    tag.tag = &record;
    tag.value = tag_value;
    CODE(writeTagToFrame(&tag, &written, frame), 0);
    expect_true("writeTagToFrame puts 0x1234 as 0x12, 0x34", frame[0] == 0x12 && frame[1] == 0x34);
    CODE(readTagFromFrame(&tag, &read, frame), 0);
    expect_true("readTagFromFrame gives 0x1234 back", read == 0x1234);

    expect_true("fileExists finds this program", fileExists(self) == 1);
    expect_true("fileExists misses a missing file", fileExists("/nonexistent/file") == 0);

    /* 1 Mbit/s, slot code 0: a slot is 62.5 us, so 10 ms hold 160. */
    expect_true("MsToTSlot(1, 0, 10) is 160", MsToTSlot(1, 0, 10) == 160);
}

/* Runs the three groups in order and carries on past failures, so one run lists every mismatch. */
int main(int argc, char** argv)
{
    (void)argc;
    boards();
    session_operations();
    helpers(argv[0]);
    if (failures != 0)
        fprintf(stderr, "%d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}
