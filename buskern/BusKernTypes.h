// Records of the network core's flat interface: board description, station
// configuration, run-time contexts, message buffer and callback block.
//
// Records read from files or copied to callers are packed with little-endian
// integers, so their byte layouts are the same on the 32-bit ARM target and on
// a 64-bit build host. Records that hold pointers or thread ids keep their
// field order with native widths; their sizes below are checked for the
// 32-bit target and computed from the native pointer width elsewhere.
#ifndef BUSKERN_TYPES_H
#define BUSKERN_TYPES_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#ifndef QDX_ERROR_CODE_DEFINED
#define QDX_ERROR_CODE_DEFINED
typedef uint32_t QDX_ERROR_CODE;
#endif

// Symbols of the flat interface are the only ones the shared library exports.
#define BUSKERN_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// The session record behind a handle stays private to the library.
struct BUSKERN_SESSION;
typedef struct BUSKERN_SESSION* buskern_device_handle;

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

// FIP_DEVICECONF.device_type
enum { PCI_PCIE_TYPE = 1, USB_TYPE = 2 };
// What the session store answers for the type of a session without a board.
enum { UNKNOWN_DEVICE_TYPE = 3 };

// FIP_DEVICECONF.fip_speed: the station speed codes, so that a 5 Mbit/s
// board binds to a 5 Mbit/s design.
enum { SPEED_31K25 = 0, SPEED_1M = 1, SPEED_2M5 = 2, SPEED_5M = 3 };
// FIP_DEVICECONF.fip_impedance
enum { IMPEDANCE_150 = 0, IMPEDANCE_120 = 1 };

// FIP_USERCONF.speed: the station file's bus speed code.
enum { FIP_SPEED_31K25 = 0, FIP_SPEED_1M = 1, FIP_SPEED_2M5 = 2, FIP_SPEED_5M = 3 };
// FIP_USERCONF.frame_type
enum { FRAME_TYPE_UNKNOWN = 0, FRAME_TYPE_WORLDFIP = 1, FRAME_TYPE_SLOWFIP = 2 };

// Text fields hold a NUL-terminated string: at most FIP_TEXT_SIZE - 1 characters.
#define FIP_TEXT_SIZE 255
// One bus arbiter instruction text ("SEND_ID_DAT(0x0102)"), at most 31 characters.
#define FIP_INSTRUCTION_SIZE 32
typedef char FIP_INSTRUCTION[FIP_INSTRUCTION_SIZE];

// FIP_USERVAR.type
enum { VAR_TYPE_PRODUCED = 0, VAR_TYPE_CONSUMED = 1 };
// FIP_USERVAR.messages_service bits
enum {
    VAR_MSG_RECEPTION_ENABLED = 0x01,
    VAR_MSG_EMISSION_ENABLED = 0x02,
    VAR_APERIODIC_REQUEST_ENABLED = 0x40
};
// FIP_USERVAR.msg_channel when messaging is described but emission is off.
#define VAR_MSG_CHANNEL_NO_EMISSION (-1)

// FIP_USERMSG.type bits
enum { MSG_TYPE_EMITTED = 0x01, MSG_TYPE_FILE_TRANSFER = 0x80 };

// FIP_USERTAG.type_id (12 and 13 are not used)
enum {
    TAG_TYPE_BOOL = 0,
    TAG_TYPE_INT8 = 1,
    TAG_TYPE_UINT8 = 2,
    TAG_TYPE_INT16 = 3,
    TAG_TYPE_UINT16 = 4,
    TAG_TYPE_INT32 = 5,
    TAG_TYPE_UINT32 = 6,
    TAG_TYPE_INT64 = 7,
    TAG_TYPE_UINT64 = 8,
    TAG_TYPE_FLOAT = 9,
    TAG_TYPE_DOUBLE = 10,
    TAG_TYPE_ASCII = 11,
    TAG_TYPE_HEXA = 14
};
// FIP_USERTAG.access_rights
enum { TAG_ACCESS_WRITE = 0, TAG_ACCESS_READ = 1 };
// FIP_USERTAG.endianness of the one-byte types (reads back as -1).
#define TAG_ENDIANNESS_NONE (-1)

// FIP_MSG: header bytes and data room.
#define FIP_MSG_DATA_SIZE 256
#define FIP_MSG_SIZE 266
#define FIP_MSG_FLAG_ACKNOWLEDGED 0x10
// File transfer: payload bytes per chunk.
#define FIP_FILE_CHUNK_SIZE 250
#define FIP_FILE_PATH_SIZE 512

#pragma pack(push, 1)

// ---------------------------------------------------------------------------
// Board description
// ---------------------------------------------------------------------------

typedef struct FIP_DEVICECONF {
    int32_t device_type;        // PCI_PCIE_TYPE, USB_TYPE
    uint8_t device_index;       // board number within its type
    uint8_t device_is_used;     // in-use flag of board lists; 0 in a session's copy
    int32_t device_handle;      // device-access layer handle, -1 for none
    uint32_t product_number;
    uint8_t device_version[3];  // major, minor, revision
    uint32_t fip_speed;         // SPEED_* (station speed codes 0 to 3)
    uint32_t fip_impedance;     // IMPEDANCE_*
    uint8_t reserved[2];        // PCI sub-system id of a PCI/PCIe board, else 0
} FIP_DEVICECONF;

// ---------------------------------------------------------------------------
// Station configuration
// ---------------------------------------------------------------------------

typedef struct FIP_USERSTATION {
    int8_t subscriber_number;
    char subscriber_name[FIP_TEXT_SIZE];
} FIP_USERSTATION;

typedef struct FIP_USERARBITER {
    uint8_t ba_max_subscriber_number;
    uint8_t ba_priority;
    uint8_t ba_max_priority;
    uint8_t ba_optimization;          // 0 to 3
    uint16_t nb_ba_1_instructions;    // scan table of macrocycle 1
    FIP_INSTRUCTION* ba_1_instructions;
    uint16_t nb_ba_2_instructions;    // scan table of macrocycle 2
    FIP_INSTRUCTION* ba_2_instructions;
} FIP_USERARBITER;

typedef struct FIP_USERVAR {
    char name[FIP_TEXT_SIZE];
    uint16_t identifier;
    uint16_t pdu;
    uint16_t length;              // data bytes; size of the variable's context buffer
    uint8_t type;                 // VAR_TYPE_*
    uint8_t refreshment_type;
    uint16_t refreshment_period;
    uint8_t promptitude_type;
    uint16_t promptitude_period;
    int16_t msg_channel;          // emission channel, -1 emission off, 0 no messaging
    uint8_t messages_service;     // VAR_MSG_* and VAR_APERIODIC_* bits
} FIP_USERVAR;

typedef struct FIP_USERMSG {
    char name[FIP_TEXT_SIZE];
    uint8_t type;                 // MSG_TYPE_* bits
    uint8_t channel;              // emission channel of an emitted message
    uint8_t acknowledgment;       // 1 acknowledged transfer requested
    uint16_t destination_identifier;
    uint8_t destination_segment;
    uint16_t source_identifier;
    uint8_t source_segment;
} FIP_USERMSG;

typedef struct FIP_USERTAG {
    char tag_name[FIP_TEXT_SIZE];
    uint16_t tag_id;
    char type_name[FIP_TEXT_SIZE];
    uint16_t type_id;             // TAG_TYPE_*
    uint8_t access_rights;        // TAG_ACCESS_*
    char description[FIP_TEXT_SIZE];
    uint16_t identifier;          // variable that carries the tag
    uint16_t start_bit;
    uint16_t stop_bit;            // never below start_bit in a loaded configuration
    int8_t endianness;
} FIP_USERTAG;

typedef struct FIP_USERCONF {
    FIP_USERSTATION* this_station;  // always present
    uint8_t speed;                  // FIP_SPEED_*
    uint8_t t_slot;
    uint8_t silence;
    uint8_t turn_around;
    uint8_t frame_type;             // FRAME_TYPE_*
    uint8_t is_arbiter;
    FIP_USERARBITER* arbiter;       // always present, used only when is_arbiter is 1
    uint16_t nb_variables;
    FIP_USERVAR* variables;         // sorted by identifier
    uint16_t nb_messages;
    FIP_USERMSG* messages;
    uint16_t nb_tags;
    FIP_USERTAG* tags;
} FIP_USERCONF;

// ---------------------------------------------------------------------------
// Message buffer of the messaging calls
// ---------------------------------------------------------------------------

typedef struct FIP_MSG {
    uint8_t head;                      // emission 0; reception: low byte of an unused word
    uint8_t flags;                     // emission: FIP_MSG_FLAG_ACKNOWLEDGED or 0
    uint16_t length;                   // emission big-endian, reception host order
    uint8_t destination_identifier[2]; // most significant byte first
    uint8_t destination_segment;
    uint8_t source_identifier[2];      // most significant byte first
    uint8_t source_segment;
    uint8_t data[FIP_MSG_DATA_SIZE];
} FIP_MSG;

// ---------------------------------------------------------------------------
// Medium and bus arbiter status, ten words in host order
// ---------------------------------------------------------------------------

#ifndef FIP_MEDIUM_DEFINED
#define FIP_MEDIUM_DEFINED
typedef struct FIP_MEDIUM {
    uint16_t No_Error_Channel1;
    uint16_t No_Error_Channel2;
    uint16_t Error_Channel1;
    uint16_t Error_Channel2;
    uint16_t Error_No_Echo;
    uint16_t Error_Testp_Channel1;
    uint16_t Error_Testp_Channel2;
    uint16_t BA_Current_Macrocyle;
    uint16_t BA_Status;
    uint16_t FIELDUAL_Status;  // FIELDUAL chip byte, or the controller's word with redundancy
} FIP_MEDIUM;
#endif

// ---------------------------------------------------------------------------
// Callback block
// ---------------------------------------------------------------------------

typedef void (*FIP_FILE_COMPLETION_CB)(buskern_device_handle session, uint8_t direction,
                                       uint16_t destination_identifier, uint8_t destination_segment,
                                       uint16_t source_identifier, uint8_t source_segment,
                                       QDX_ERROR_CODE report, double duration, char* path,
                                       void* user_data);
typedef void (*FIP_FILE_PROGRESSION_CB)(buskern_device_handle session, uint8_t direction,
                                        uint16_t destination_identifier, uint8_t destination_segment,
                                        uint16_t source_identifier, uint8_t source_segment,
                                        uint32_t chunk_index, uint32_t chunk_total, double elapsed,
                                        void* user_data);
typedef void (*FIP_EOC_CB)(buskern_device_handle session, void* user_data);
typedef void (*FIP_EVENT_CB)(buskern_device_handle session, void* user_data);

// File-transfer direction given to the file callbacks.
enum { FILE_TRANSFER_RECEPTION = 0, FILE_TRANSFER_EMISSION = 1 };

typedef struct FIP_CALLBACKS {
    FIP_FILE_COMPLETION_CB cb_file_completion;
    FIP_FILE_PROGRESSION_CB cb_file_progression;
    FIP_EOC_CB cb_eoc;
    FIP_EVENT_CB cb_event;
    void* user_data;
} FIP_CALLBACKS;

// ---------------------------------------------------------------------------
// Run-time contexts handed to callers by the lookups
// ---------------------------------------------------------------------------

typedef struct FIP_FILE_TRANSFER {
    FIP_MSG* emission_msg;            // only on connections this station emits on
    uint8_t active;
    char path[FIP_FILE_PATH_SIZE];
    uint32_t chunk_index;
    uint32_t last_chunk_index;
    uint32_t chunk_count;
    FILE* file;                       // open stream of the transfer, owned by the transfer
    uint8_t chunk[FIP_FILE_CHUNK_SIZE];
    uint32_t chunk_length;
    uint8_t ready;
    uint8_t retries;
    time_t start_time;
    time_t end_time;
    time_t last_activity_time;
} FIP_FILE_TRANSFER;

typedef struct FIP_VAR_CTX {
    buskern_device_handle session;
    FIP_USERVAR* var;
    uint8_t* data;                    // var->length bytes
} FIP_VAR_CTX;

typedef struct FIP_MSG_CTX {
    buskern_device_handle session;
    FIP_USERMSG* msg;
    uint16_t length;                  // data bytes of the last message
    uint8_t* data;                    // FIP_MSG_DATA_SIZE bytes
    FIP_FILE_TRANSFER* file_transfer; // only with MSG_TYPE_FILE_TRANSFER
} FIP_MSG_CTX;

typedef struct FIP_TAG_CTX {
    buskern_device_handle session;
    FIP_USERTAG* tag;
    uint8_t* value;                   // sized by tag->type_id, null for an unknown type
} FIP_TAG_CTX;

#pragma pack(pop)

#ifdef __cplusplus
}

// Layout checks: these records are part of the library's interface.
#define BUSKERN_PTR sizeof(void*)
static_assert(sizeof(FIP_DEVICECONF) == 27, "FIP_DEVICECONF layout");
static_assert(sizeof(FIP_USERSTATION) == 256, "FIP_USERSTATION layout");
static_assert(sizeof(FIP_USERVAR) == 271, "FIP_USERVAR layout");
static_assert(sizeof(FIP_USERMSG) == 264, "FIP_USERMSG layout");
static_assert(sizeof(FIP_USERTAG) == 777, "FIP_USERTAG layout");
static_assert(sizeof(FIP_MSG) == FIP_MSG_SIZE, "FIP_MSG layout");
static_assert(sizeof(FIP_MEDIUM) == 20, "FIP_MEDIUM layout");
static_assert(sizeof(FIP_INSTRUCTION) == 32, "instruction slot");
static_assert(sizeof(FIP_USERARBITER) == 8 + 2 * BUSKERN_PTR, "FIP_USERARBITER layout");
static_assert(sizeof(FIP_USERCONF) == 12 + 5 * BUSKERN_PTR, "FIP_USERCONF layout");
static_assert(sizeof(FIP_CALLBACKS) == 5 * BUSKERN_PTR, "FIP_CALLBACKS layout");
static_assert(sizeof(FIP_VAR_CTX) == 3 * BUSKERN_PTR, "FIP_VAR_CTX layout");
static_assert(sizeof(FIP_MSG_CTX) == 2 + 4 * BUSKERN_PTR, "FIP_MSG_CTX layout");
static_assert(sizeof(FIP_TAG_CTX) == 3 * BUSKERN_PTR, "FIP_TAG_CTX layout");
static_assert(sizeof(FIP_FILE_TRANSFER) == 781 + 2 * BUSKERN_PTR + 3 * sizeof(time_t),
              "FIP_FILE_TRANSFER layout");
static_assert(offsetof(FIP_DEVICECONF, device_handle) == 6 && offsetof(FIP_DEVICECONF, fip_speed) == 17 &&
                  offsetof(FIP_DEVICECONF, fip_impedance) == 21, "FIP_DEVICECONF offsets");
static_assert(offsetof(FIP_USERVAR, identifier) == 255 && offsetof(FIP_USERVAR, promptitude_period) == 266 &&
                  offsetof(FIP_USERVAR, msg_channel) == 268 && offsetof(FIP_USERVAR, messages_service) == 270,
              "FIP_USERVAR offsets");
static_assert(offsetof(FIP_USERMSG, destination_identifier) == 258 && offsetof(FIP_USERMSG, source_identifier) == 261 &&
                  offsetof(FIP_USERMSG, source_segment) == 263, "FIP_USERMSG offsets");
static_assert(offsetof(FIP_USERTAG, type_name) == 257 && offsetof(FIP_USERTAG, type_id) == 512 &&
                  offsetof(FIP_USERTAG, description) == 515 && offsetof(FIP_USERTAG, identifier) == 770 &&
                  offsetof(FIP_USERTAG, endianness) == 776, "FIP_USERTAG offsets");
static_assert(offsetof(FIP_MSG, destination_identifier) == 4 && offsetof(FIP_MSG, data) == 10, "FIP_MSG offsets");
#if UINTPTR_MAX == 0xFFFFFFFFu
// The 32-bit target: the sizes callers of the flat interface rely on.
static_assert(sizeof(FIP_USERARBITER) == 16, "FIP_USERARBITER size on 32-bit");
static_assert(sizeof(FIP_USERCONF) == 32, "FIP_USERCONF size on 32-bit");
static_assert(sizeof(FIP_CALLBACKS) == 20, "FIP_CALLBACKS size on 32-bit");
static_assert(sizeof(FIP_VAR_CTX) == 12 && sizeof(FIP_TAG_CTX) == 12, "context size on 32-bit");
static_assert(sizeof(FIP_MSG_CTX) == 18, "FIP_MSG_CTX size on 32-bit");
#endif
#undef BUSKERN_PTR
#endif

#endif
