// Run-time context of a loaded station: one context per variable, message
// connection and tag, each with the buffer of its latest value, plus the
// session-wide run-time state (callbacks, interrupt thread, OPC UA server,
// file reception directory and the file emission in progress).
#ifndef BUSKERN_FIPCONTEXT_H
#define BUSKERN_FIPCONTEXT_H

#include <pthread.h>

#include "BusKernTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FIPCONTEXT {
    uint16_t nb_variables;
    FIP_VAR_CTX* variables;           // null when there are no variables
    // One flag per variable, set while the variable's data may not be what
    // the bus carries: its last write may or may not have reached the board
    // (the board did not answer it), or went by access key, which keeps no
    // copy. The data is then what it held before; a write by identifier
    // that the board answers clears it. Read and written with atomic byte
    // operations.
    uint8_t* variables_in_doubt;      // null when there are no variables
    uint16_t nb_messages;
    FIP_MSG_CTX* messages;            // null when there are no messages
    uint16_t nb_tags;
    FIP_TAG_CTX* tags;                // null when there are no tags
    void* opcua_server;               // owned by the OPC UA gateway
    void* opcua_config;
    uint8_t opcua_running;
    void* opcua_board;                // the gateway's board reader while its server exists
    char file_reception_dir_path[FIP_FILE_PATH_SIZE];  // empty: current directory
    FIP_CALLBACKS callbacks;          // the caller's block, copied
    pthread_t irq_thread;             // 0 while none was started
    uint8_t irq_thread_running;
    FIP_MSG_CTX* file_emission_ctx;   // the one file emission of the session, or null
    // A SEND_MSG report does not name its message: the reports are matched
    // to messages by order. Messages queued whose report has not been read,
    // and, while a file chunk is in flight, the reports still due for
    // messages queued before it.
    uint32_t msg_reports_pending;
    uint32_t chunk_reports_ahead;
    // Seconds the chunk in flight may wait for its report (counted from the
    // block's last_activity_time, when it was queued).
    uint32_t chunk_report_wait;
} FIPCONTEXT;

// Builds the context of `conf` for `session`; null when `conf` is null or
// memory runs out (nothing is left allocated then). The context points into
// `conf`'s arrays, so it must not outlive the configuration.
FIPCONTEXT* create_fip_context(buskern_device_handle session, FIP_USERCONF* conf);

// Frees a context and all it owns; an open transfer file is closed first.
void freeFipContext(FIPCONTEXT* context);

// Frees the session's context and stores null; a session without one is left alone.
void clearFipContext(buskern_device_handle session);

// Value buffer size of a tag context: by type, the bit span for text types,
// 0 for an unknown type.
uint32_t tagValueSize(const FIP_USERTAG* tag);

#ifdef __cplusplus
}
#endif

#endif
