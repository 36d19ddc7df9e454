// The OPC UA gateway: publishes the station loaded on a session as an OPC UA
// server. It has no thread of its own; it works inside the caller's calls of
// buskern_opcua_run_iterate or buskern_opcua_run.
#ifndef BUSKERN_BUSKERNOPCUA_H
#define BUSKERN_BUSKERNOPCUA_H

#include "BusKernTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

// One login of the gateway: NUL-terminated user name and password.
typedef struct FIP_OPCUA_USER {
    const char* user_name;
    const char* password;
} FIP_OPCUA_USER;

// Settings of the gateway; read only during the call. Absent = all zero.
typedef struct FIP_OPCUA_CONF {
    const char* certificate_path;        // server certificate file, none = no certificate
    uint8_t encryption;                  // nonzero: key, trust lists, encrypting policies
    const char* private_key_path;        // read only with encryption
    const char* trust_list_folder;       // with encryption
    const char* issuer_list_folder;      // with encryption
    const char* revocation_list_folder;  // with encryption
    uint8_t disable_unencrypted;         // with encryption: no endpoint without security
    uint8_t disable_basic128rsa15;
    uint8_t disable_basic256;
    uint8_t disable_basic256sha256;
    uint8_t disable_anonymous;
    uint16_t nb_users;
    const FIP_OPCUA_USER* users;
} FIP_OPCUA_CONF;

#pragma pack(pop)

// Creates, configures, fills and starts the session's server on the port.
BUSKERN_API QDX_ERROR_CODE buskern_opcua_run_startup(buskern_device_handle handle, uint16_t port,
                                                     const FIP_OPCUA_CONF* settings);
// One pass of server work; `next` (optional) receives the milliseconds until
// the server wants to run again. wait nonzero: may wait for network activity.
// 0, or after the pass 0x30101000 while the session's board is lost (its
// link ended by itself); the gateway then comes back only with the board:
// close the session (which shuts the gateway down), open, load and start
// the board again, and start the gateway again. 0x30100009 after the pass
// while the board does not answer (its link open, nothing coming back):
// the pass is served within about a second all the same, and 0 comes back
// once the board answers again.
BUSKERN_API QDX_ERROR_CODE buskern_opcua_run_iterate(buskern_device_handle handle, uint8_t wait, uint16_t* next);
// Stops and deletes the server; the library's status of the stop. Called
// while buskern_opcua_run serves the session on another thread, it only asks
// that loop to stop, and the loop shuts the server down itself.
BUSKERN_API QDX_ERROR_CODE buskern_opcua_run_shutdown(buskern_device_handle handle);
// Start-up, iterations until the running flag is cleared or the board is
// lost, shutdown: the shutdown's result, or 0x30101000 when the board was
// lost. A board that does not answer does not end it. The third argument is
// not read.
BUSKERN_API QDX_ERROR_CODE buskern_opcua_run(buskern_device_handle handle, uint16_t port, void* unused,
                                             const FIP_OPCUA_CONF* settings);

#ifdef __cplusplus
}

static_assert(sizeof(FIP_OPCUA_USER) == 2 * sizeof(void*), "FIP_OPCUA_USER layout");
static_assert(sizeof(FIP_OPCUA_CONF) == 8 + 6 * sizeof(void*), "FIP_OPCUA_CONF layout");
#endif

#endif
