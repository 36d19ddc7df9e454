// Session store: the record behind a session handle and the flat family of
// accessors through which the rest of the network core reaches session data.
//
// A null session counts as a session without members: getters answer their
// "missing" value, setters and clears answer BK_ERR_NO_SESSION_DATA.
// The store takes no locks for a session's members; a session is used by one
// thread at a time. Only the table of open sessions, with the marks of their
// ends (BusKernSession.h), has a lock, held for one look or mark at a time.
#ifndef BUSKERN_MEMMNG_H
#define BUSKERN_MEMMNG_H

#include "BusKernErrors.h"
#include "BusKernTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// Declares the record behind a session handle and the flat C accessors over it; the forward
// declaration lets the session and its accessors hold a context pointer without the context's full
// definition. A BUSKERN_SESSION holds four pointers: a device configuration, a user configuration,
// the controller tables of FIPCODE_CONF and a network context. It also holds an access-mode byte.
// Callers keep only a buskern_device_handle and go through get, set and clear functions grouped by
// the structure they reach, so a field deep in the user configuration is read by handle and record
// number rather than by walking pointers. The geometry enums give the word counts the dump code
// uses to step through the flat tables.
struct FIPCONTEXT;

// Controller tables and addresses built from the station configuration.
// Table contents, counts and sizes are those of the configuration builder.
typedef struct FIPCODE_CONF {
    // Holds FIPCODE_NETWORK_CONF_WORDS (64) words. The dump names and prints words 0 to 14, 16 to
    // 28 and 32 to 43 only, so words 15 and 29 to 31 never appear.
    uint16_t* network_conf;
    // Holds max_id_number descriptors of FIPCODE_DESCRIPTOR_WORDS words each, so descriptor i
    // starts at word 16*i.
    uint16_t* frame_descritor_table;      // entries of 16 words
    // Uses the same 16-word stride, with var_number entries. var_number is signed, so a negative
    // count makes the dump print no entries.
    uint16_t* variable_descriptor_table;  // entries of 16 words
    // Read as one word per segment number, 0 to 255.
    uint16_t* messaging_segment_table;    // 256 words
    // Holds 120 words in all; block b starts at word 4*b.
    uint16_t* messaging_fifo_reception;   // 30 blocks of 4 words
    // Holds 1080 words. Channel ch starts at word 120*ch (24 blocks of 5), and block b of that
    // channel at 120*ch + 5*b; for example, channel 2 block 3 begins at word 255.
    uint16_t* messaging_fifo_emission;    // 9 channels x 24 blocks of 5 words
    // Holds 512 words. Pair i sits at words 2i and 2i+1, which the dump shows as identifier, then
    // reserved word.
    uint16_t* ba_testp_antidup;           // 256 pairs of words
    // Holds 360 words, and FIFO f starts at word 120*f. Within a two-word block the dump prints
    // word 1 as the next address and word 0 as reserved.
    uint16_t* fifo_ba;                    // 3 FIFOs x 60 blocks of 2 words
    // Indexed by the BA_PROG_* slots below.
    uint16_t** ba_application_prog;       // BA_PROG_* block of four buffers
    int16_t id_number;
    int16_t var_number;                   // variable descriptors in use
    uint16_t max_id_number;               // frame descriptors in use
    uint16_t max_fdt_length;
    uint16_t id_nbr_par;
    uint32_t vdt_size;
    uint32_t vdt_size_page_mult;
    uint32_t fdt_size;
    uint32_t ba_size;
    uint32_t ba1_prog_size;
    uint32_t ba1_antidup_size;
    uint32_t ba2_prog_size;
    uint32_t ba2_antidup_size;
    // A zero entry makes the dump skip that channel's 120-word area entirely, even when
    // messaging_fifo_emission is allocated.
    uint8_t fifo_emission_required[9];    // per emission channel 0 to 8
    // Twelve 32-bit controller addresses, from fip_config_id_addr through fip_end_config_addr,
    // which the dump prints in hex in this order.
    uint32_t fip_config_id_addr;
    uint32_t fip_config_var_addr;
    uint32_t fip_config_ba_addr;
    uint32_t fip_prog_ba_addr;
    uint32_t fip_prog_ba1_addr;
    uint32_t fip_prog_ba2_addr;
    uint32_t fip_data_user_addr;
    uint32_t msg_buffer_addr;
    uint32_t var_data_addr;
    uint32_t receive_msg_data_addr;
    uint32_t send_msg_data_addr;
    uint32_t fip_end_config_addr;
} FIPCODE_CONF;

// Slots of FIPCODE_CONF.ba_application_prog.
enum { BA_PROG_1 = 0, BA_ANTIDUP_1 = 1, BA_PROG_2 = 2, BA_ANTIDUP_2 = 3, BA_PROG_SLOTS = 4 };

// Fixed table geometry of the controller configuration.
enum {
    // Words in network_conf; the highest word the dump names is 43.
    FIPCODE_NETWORK_CONF_WORDS = 64,
    // Stride of both descriptor tables: entry i begins at word 16*i.
    FIPCODE_DESCRIPTOR_WORDS = 16,
    FIPCODE_SEGMENT_WORDS = 256,
    // 30 blocks of 4 words give the 120-word reception FIFO.
    FIPCODE_FIFO_REC_BLOCKS = 30,
    FIPCODE_FIFO_REC_WORDS = 4,
    FIPCODE_EMI_CHANNELS = 9,
    // FIPCODE_FIFO_EMI_BLOCKS * FIPCODE_FIFO_EMI_WORDS = 120 is the distance between emission
    // channels, so changing either value moves every channel's start.
    FIPCODE_FIFO_EMI_BLOCKS = 24,
    FIPCODE_FIFO_EMI_WORDS = 5,
    // 256 pairs make 512 words.
    FIPCODE_TESTP_PAIRS = 256,
    FIPCODE_FIFO_BA_COUNT = 3,
    // 3 FIFOs of 60 two-word blocks; the dump writes the pair width 2 as a literal, not as a
    // constant.
    FIPCODE_FIFO_BA_BLOCKS = 60
};

// The dump functions read these members directly through the handle, so a buskern_device_handle
// points at one of these records.
struct BUSKERN_SESSION {
    FIP_DEVICECONF* device_conf;  // created on first use
    FIP_USERCONF* user_conf;      // null until a configuration is loaded
    FIPCODE_CONF* code_conf;      // created at load or on first use
    struct FIPCONTEXT* context;   // null until the network is initialised
    uint8_t access_mode;          // 0 8-bit port access, 1 free (direct) access
};
typedef struct BUSKERN_SESSION BUSKERN_SESSION;

// --- Session and members ----------------------------------------------------
buskern_device_handle createBusKernSession(void);
void clearBusKernSession(buskern_device_handle session);

FIP_DEVICECONF* getFipDeviceConf(buskern_device_handle session);
FIP_USERCONF* getFipUserConf(buskern_device_handle session);
FIPCODE_CONF* getFipCodeConf(buskern_device_handle session);
struct FIPCONTEXT* getFipContext(buskern_device_handle session);

QDX_ERROR_CODE setFipDeviceConf(buskern_device_handle session, FIP_DEVICECONF* conf);
QDX_ERROR_CODE setFipUserConf(buskern_device_handle session, FIP_USERCONF* conf);
QDX_ERROR_CODE setFipCodeConf(buskern_device_handle session, FIPCODE_CONF* conf);
QDX_ERROR_CODE setFipContext(buskern_device_handle session, struct FIPCONTEXT* context);

QDX_ERROR_CODE clearFipDeviceConf(buskern_device_handle session);
QDX_ERROR_CODE clearFipUserConf(buskern_device_handle session);
QDX_ERROR_CODE clearFipCodeConf(buskern_device_handle session);
// clearFipContext is declared with the context (FipContext.h).

uint8_t getAccessMode(buskern_device_handle session);
QDX_ERROR_CODE setAccessMode(buskern_device_handle session, uint8_t mode);

// Frees a configuration and everything it owns (what clearFipUserConf does to
// the session's one); readers use it to give back a half-built configuration.
void freeFipUserConf(FIP_USERCONF* conf);

// --- FIP_DEVICECONF ---------------------------------------------------------
int32_t getDeviceType(buskern_device_handle session);
// Setters take the narrow width a field is set with, while getters answer int32_t, which holds
// every uint8_t and uint16_t value unchanged; for example, an index passed as 200 cannot come back
// negative through the widening.
int32_t getDeviceIndex(buskern_device_handle session);
int32_t getDeviceIsUsed(buskern_device_handle session);
int32_t getDeviceHandle(buskern_device_handle session);
QDX_ERROR_CODE setDeviceType(buskern_device_handle session, int32_t type);
QDX_ERROR_CODE setDeviceIndex(buskern_device_handle session, uint8_t index);
QDX_ERROR_CODE setDeviceIsUsed(buskern_device_handle session, uint8_t used);
QDX_ERROR_CODE setDeviceHandle(buskern_device_handle session, int32_t handle);

// --- FIP_USERCONF head ------------------------------------------------------
FIP_USERSTATION* getThisStation(buskern_device_handle session);
int32_t getSpeed(buskern_device_handle session);
int32_t getTSlot(buskern_device_handle session);
int32_t getSilence(buskern_device_handle session);
int32_t getTurnAround(buskern_device_handle session);
int32_t getFrameType(buskern_device_handle session);
int32_t getIsArbiter(buskern_device_handle session);
FIP_USERARBITER* getArbiter(buskern_device_handle session);
int32_t getNbVariables(buskern_device_handle session);
FIP_USERVAR* getVariables(buskern_device_handle session);
int32_t getNbMessages(buskern_device_handle session);
FIP_USERMSG* getMessages(buskern_device_handle session);
int32_t getNbTags(buskern_device_handle session);
FIP_USERTAG* getTags(buskern_device_handle session);

QDX_ERROR_CODE setThisStation(buskern_device_handle session, FIP_USERSTATION* station);
QDX_ERROR_CODE setSpeed(buskern_device_handle session, uint8_t value);
QDX_ERROR_CODE setTSlot(buskern_device_handle session, uint8_t value);
QDX_ERROR_CODE setSilence(buskern_device_handle session, uint8_t value);
QDX_ERROR_CODE setTurnAround(buskern_device_handle session, uint8_t value);
QDX_ERROR_CODE setFrameType(buskern_device_handle session, uint8_t value);
QDX_ERROR_CODE setIsArbiter(buskern_device_handle session, uint8_t value);
QDX_ERROR_CODE setArbiter(buskern_device_handle session, FIP_USERARBITER* arbiter);
// Pairs with setVariables. The dump walks nb_variables records from the variables pointer, so the
// count must not exceed the array it describes.
QDX_ERROR_CODE setNbVariables(buskern_device_handle session, uint16_t count);
QDX_ERROR_CODE setVariables(buskern_device_handle session, FIP_USERVAR* variables);
// Pairs with setMessages under the same rule: the dump walks nb_messages records from the messages
// pointer.
QDX_ERROR_CODE setNbMessages(buskern_device_handle session, uint16_t count);
QDX_ERROR_CODE setMessages(buskern_device_handle session, FIP_USERMSG* messages);
QDX_ERROR_CODE setTags(buskern_device_handle session, FIP_USERTAG* tags);

// --- FIP_USERSTATION --------------------------------------------------------
int32_t getThisStationSubscriberNumber(buskern_device_handle session);  // sign-extended
char* getThisStationSubscriberName(buskern_device_handle session);
// Takes int8_t. With the getter's sign extension, a stored -1 reads back as -1 and 0x80 reads back
// as -128, not 128.
QDX_ERROR_CODE setThisStationSubscriberNumber(buskern_device_handle session, int8_t number);

// --- FIP_USERARBITER --------------------------------------------------------
int32_t getBaMaxSubscriberNumber(buskern_device_handle session);
int32_t getBaPriority(buskern_device_handle session);
int32_t getBaMaxPriority(buskern_device_handle session);
int32_t getBaOptimization(buskern_device_handle session);
int32_t getNbBa1Instructions(buskern_device_handle session);
FIP_INSTRUCTION* getBa1Instructions(buskern_device_handle session);
int32_t getNbBa2Instructions(buskern_device_handle session);
FIP_INSTRUCTION* getBa2Instructions(buskern_device_handle session);
QDX_ERROR_CODE setBaMaxSubscriberNumber(buskern_device_handle session, uint8_t value);
QDX_ERROR_CODE setBaPriority(buskern_device_handle session, uint8_t value);
QDX_ERROR_CODE setBaMaxPriority(buskern_device_handle session, uint8_t value);
QDX_ERROR_CODE setBaOptimization(buskern_device_handle session, uint8_t value);
// Counts the BA 1 instruction slots. Each slot is FIP_INSTRUCTION_SIZE characters, which the dump
// prints with a bounded %.*s, so a slot that fills its width without a terminator still prints
// within bounds.
QDX_ERROR_CODE setNbBa1Instructions(buskern_device_handle session, uint16_t count);
QDX_ERROR_CODE setBa1Instructions(buskern_device_handle session, FIP_INSTRUCTION* slots);
// Same rule as the BA 1 count, applied to the ba_2 slots.
QDX_ERROR_CODE setNbBa2Instructions(buskern_device_handle session, uint16_t count);
QDX_ERROR_CODE setBa2Instructions(buskern_device_handle session, FIP_INSTRUCTION* slots);

// --- FIPCODE_CONF table pointers --------------------------------------------
uint16_t* getNetworkConf(buskern_device_handle session);
uint16_t* getFrameDescriptorTable(buskern_device_handle session);
uint16_t* getVariableDescriptorTable(buskern_device_handle session);
uint16_t* getMessagingSegmentTable(buskern_device_handle session);
uint16_t* getMessagingFifoReception(buskern_device_handle session);
uint16_t* getMessagingFifoEmission(buskern_device_handle session);
uint16_t* getBaTestpAntidup(buskern_device_handle session);
uint16_t* getFifoBa(buskern_device_handle session);
// Returns the block of four buffers indexed by BA_PROG_1 to BA_ANTIDUP_2.
uint16_t** getBaApplicationProg(buskern_device_handle session);
QDX_ERROR_CODE setNetworkConf(buskern_device_handle session, uint16_t* table);
QDX_ERROR_CODE setFrameDescriptorTable(buskern_device_handle session, uint16_t* table);
QDX_ERROR_CODE setVariableDescriptorTable(buskern_device_handle session, uint16_t* table);
QDX_ERROR_CODE setMessagingSegmentTable(buskern_device_handle session, uint16_t* table);
QDX_ERROR_CODE setMessagingFifoReception(buskern_device_handle session, uint16_t* table);
QDX_ERROR_CODE setMessagingFifoEmission(buskern_device_handle session, uint16_t* table);
QDX_ERROR_CODE setBaTestpAntidup(buskern_device_handle session, uint16_t* table);
QDX_ERROR_CODE setFifoBa(buskern_device_handle session, uint16_t* table);
QDX_ERROR_CODE setBaApplicationProg(buskern_device_handle session, uint16_t** block);

// --- FIPCONTEXT counts and arrays -------------------------------------------
int32_t getNbVariablesCtx(buskern_device_handle session);
FIP_VAR_CTX* getVariablesCtx(buskern_device_handle session);
int32_t getNbMessagesCtx(buskern_device_handle session);
FIP_MSG_CTX* getMessagesCtx(buskern_device_handle session);
int32_t getNbTagsCtx(buskern_device_handle session);
FIP_TAG_CTX* getTagsCtx(buskern_device_handle session);

// --- Variable records by number ---------------------------------------------
char* getUVarName(buskern_device_handle session, uint16_t n);
int32_t getUVarIdentifier(buskern_device_handle session, uint16_t n);
int32_t getUVarPdu(buskern_device_handle session, uint16_t n);
int32_t getUVarLength(buskern_device_handle session, uint16_t n);
int32_t getUVarType(buskern_device_handle session, uint16_t n);
int32_t getUVarRefreshmentType(buskern_device_handle session, uint16_t n);
int32_t getUVarRefreshmentPeriod(buskern_device_handle session, uint16_t n);
int32_t getUVarPromptitudeType(buskern_device_handle session, uint16_t n);
int32_t getUVarPromptitudePeriod(buskern_device_handle session, uint16_t n);
int32_t getUVarMsgChannel(buskern_device_handle session, uint16_t n);  // sign-extended, -1 missing
int32_t getUVarMessagesService(buskern_device_handle session, uint16_t n);
QDX_ERROR_CODE setUVarIdentifier(buskern_device_handle session, uint16_t n, uint16_t value);
QDX_ERROR_CODE setUVarPdu(buskern_device_handle session, uint16_t n, uint16_t value);
QDX_ERROR_CODE setUVarLength(buskern_device_handle session, uint16_t n, uint16_t value);
QDX_ERROR_CODE setUVarType(buskern_device_handle session, uint16_t n, uint8_t value);
QDX_ERROR_CODE setUVarRefreshmentType(buskern_device_handle session, uint16_t n, uint8_t value);
QDX_ERROR_CODE setUVarRefreshmentPeriod(buskern_device_handle session, uint16_t n, uint16_t value);
QDX_ERROR_CODE setUVarPromptitudeType(buskern_device_handle session, uint16_t n, uint8_t value);
QDX_ERROR_CODE setUVarPromptitudePeriod(buskern_device_handle session, uint16_t n, uint16_t value);
// Takes int16_t to match the getter's sign extension: a stored -1 reads back as -1, not 65535.
QDX_ERROR_CODE setUVarMsgChannel(buskern_device_handle session, uint16_t n, int16_t value);
QDX_ERROR_CODE setUVarMessagesService(buskern_device_handle session, uint16_t n, uint8_t value);

// --- Message records by number ----------------------------------------------
char* getUMsgName(buskern_device_handle session, uint16_t n);
int32_t getUMsgType(buskern_device_handle session, uint16_t n);
int32_t getUMsgChannel(buskern_device_handle session, uint16_t n);
int32_t getUMsgAcknowledgment(buskern_device_handle session, uint16_t n);
int32_t getUMsgDestinationIdentifier(buskern_device_handle session, uint16_t n);
int32_t getUMsgDestinationSegment(buskern_device_handle session, uint16_t n);
int32_t getUMsgSourceIdentifier(buskern_device_handle session, uint16_t n);
int32_t getUMsgSourceSegment(buskern_device_handle session, uint16_t n);
QDX_ERROR_CODE setUMsgType(buskern_device_handle session, uint16_t n, uint8_t value);
QDX_ERROR_CODE setUMsgChannel(buskern_device_handle session, uint16_t n, uint8_t value);
QDX_ERROR_CODE setUMsgAcknowledgment(buskern_device_handle session, uint16_t n, uint8_t value);
// Identifiers are uint16_t and segments uint8_t, which is why the dump shows them as four and two
// hex digits.
QDX_ERROR_CODE setUMsgDestinationIdentifier(buskern_device_handle session, uint16_t n, uint16_t value);
QDX_ERROR_CODE setUMsgDestinationSegment(buskern_device_handle session, uint16_t n, uint8_t value);
QDX_ERROR_CODE setUMsgSourceIdentifier(buskern_device_handle session, uint16_t n, uint16_t value);
QDX_ERROR_CODE setUMsgSourceSegment(buskern_device_handle session, uint16_t n, uint8_t value);

// --- Tag records by number (read only) --------------------------------------
char* getUTagName(buskern_device_handle session, uint16_t n);
char* getUTagTypeName(buskern_device_handle session, uint16_t n);
char* getUTagDescription(buskern_device_handle session, uint16_t n);
int32_t getUTagId(buskern_device_handle session, uint16_t n);
int32_t getUTagTypeId(buskern_device_handle session, uint16_t n);
int32_t getUTagAccessRights(buskern_device_handle session, uint16_t n);
int32_t getUTagIdentifier(buskern_device_handle session, uint16_t n);
int32_t getUTagStartBit(buskern_device_handle session, uint16_t n);
int32_t getUTagStopBit(buskern_device_handle session, uint16_t n);
int32_t getUTagEndianness(buskern_device_handle session, uint16_t n);  // sign-extended, -1 missing

// --- Debug dumps on standard output -----------------------------------------
void dbgPrintBusKernSession(buskern_device_handle session);
void dbgPrintFipDeviceConf(buskern_device_handle session);
void dbgPrintFipUserConf(buskern_device_handle session);
void dbgPrintFipCodeConf(buskern_device_handle session);

#ifdef __cplusplus
}
#endif

#endif
