// Controller configuration builder and install: builds every table of the
// FullFIP controller's configuration from the session's station configuration
// into the session's FIPCODE_CONF (no board needed), and writes them into
// controller memory page by page.
//
// Controller memory is addressed in 16-bit words, 64 words a page; the whole
// configuration lies below word 0x20000. Tables are built as host-order words
// and go to the controller most significant byte first.
#ifndef BUSKERN_FIPCODEINSTALL_H
#define BUSKERN_FIPCODEINSTALL_H

#include "BusKernMemMng.h"

#ifdef __cplusplus
extern "C" {
#endif

// Words of the 64-word network configuration (page 128).
enum {
    FIP_Base_0 = 0,
    FIP_Base_1 = 1,
    FIP_First_Var_Time = 2,
    FIP_Last_Var_Time = 3,
    FIP_Timer_Cnt = 4,
    FIP_Page_Lib_User = 5,
    FIP_Page_Lib_Rec = 6,
    FIP_Page_Lib_Emi = 7,
    FIP_TSlot_Value = 8,
    FIP_Extend_Par = 9,
    FIP_Type_Station = 10,
    FIP_EOC_Signal = 11,
    FIP_Mode_Fonct = 12,
    FIP_Redundancy = 13,
    FIP_Net_Cnt = 14,
    MSG_Adr_FIFO_Rec = 16,
    MSG_Buffer_PF = 17,
    MSG_Buffer_Pf = 18,
    MSG_Repeat = 19,
    MSG_Adr_FIFO_Emi_0 = 20,  // to MSG_Adr_FIFO_Emi_8 = 28
    BA_Base_B = 32,
    BA_Adr_FIFO_AMTRQ = 33,
    BA_Adr_FIFO_UATRQ = 34,
    BA_Adr_FIFO_NATRQ = 35,
    BA_Subscriber_Number = 36,
    BA_Max_Subscriber_Number = 37,
    BA_Priority = 38,
    BA_Start_Time = 39,
    BA_Election_Time = 40,
    BA_MAC_Time = 41,
    BA_ADR = 42,
    BA_ADR_MAX = 43
};

// Fixed places of controller memory (word addresses and pages).
#define FIP_CONFIG_END 0x20000u           // the configuration ends at or below this word
#define FIP_ZONE_OFFSET_LIMIT 0x10000u    // zones are addressed by 16-bit offsets
#define FIP_SEGMENT_TABLE_PAGE 4
#define FIP_NETWORK_CONF_PAGE 128
#define FIP_CONFIG_ID_ADDR 0x6000u
#define FIP_MAX_IDENTIFIERS 2047          // frame descriptors a table can hold
#define FIP_MSG_BUFFER_WORDS 133
#define FIP_BA_TESTP_OFFSET 128           // in the bus arbitrator zone
#define FIP_BA_FIFO_OFFSET 640            // FIFO f at 640 + 128 x f
#define FIP_BA_FIFO_SPACING 128

// Pages that hold `words` words (64 words a page, rounded up).
uint16_t NbMemoryPageRequired(int32_t words);

// Network configuration and memory layout.
QDX_ERROR_CODE CREATE_NETWORK_CONF(buskern_device_handle session);
QDX_ERROR_CODE LOAD_NETWORK_CONF(buskern_device_handle session);
QDX_ERROR_CODE BaSizeCalculation(FIP_USERCONF* user, FIPCODE_CONF* code);

// Frame and variable descriptor tables.
QDX_ERROR_CODE CREATE_FRAME_DESCRIPTOR_TABLE(buskern_device_handle session);
QDX_ERROR_CODE CREATE_VARIABLE_DESCRIPTOR_TABLE(buskern_device_handle session);
QDX_ERROR_CODE LOAD_NETWORK_DATABASE(buskern_device_handle session);

// Messaging segment table and FIFOs.
QDX_ERROR_CODE CREATE_MESSAGING_SEGMENT_TABLE(buskern_device_handle session);
QDX_ERROR_CODE CREATE_MESSAGING_FIFOS(buskern_device_handle session);
QDX_ERROR_CODE LOAD_MESSAGING(buskern_device_handle session);

// Bus arbitrator programs and tables.
// 0 when the text from `name` to `open_paren` is instruction `index` (the
// numbers stored when their pointers are given), 1 when it is another one,
// else the code that refuses the text.
QDX_ERROR_CODE CheckInstruction(const char* name, const char* open_paren, uint16_t* first, uint16_t* second,
                                int index);
QDX_ERROR_CODE MAKE_BA_PROG(buskern_device_handle session, uint8_t macrocycle, uint16_t program_page,
                            uint16_t antidup_page);
QDX_ERROR_CODE CREATE_TESTP_ANTIDUPLICATION_TABLE(buskern_device_handle session);
QDX_ERROR_CODE CREATE_BA_FIFOS(buskern_device_handle session);
QDX_ERROR_CODE LOAD_BA_TESTP_FIFOS(buskern_device_handle session);
QDX_ERROR_CODE CREATE_BA_PROGS(buskern_device_handle session);
QDX_ERROR_CODE LOAD_BA_PROGS(buskern_device_handle session);

// The install: three groups, each building then writing, with trace lines.
QDX_ERROR_CODE INSTALL_FIPCODE_CONF(buskern_device_handle session);
QDX_ERROR_CODE INSTALL_NETWORK_CONF_AND_DATABASE(buskern_device_handle session);
QDX_ERROR_CODE INSTALL_MESSAGING(buskern_device_handle session);
QDX_ERROR_CODE INSTALL_BA(buskern_device_handle session);

#ifdef __cplusplus
}
#endif

#endif
