// Network life cycle: a session's station is initialised from its station
// file, started, and stopped again; plus the medium record, the raw
// interrupt operations and the board's frame statistics.
#include <stdlib.h>

#include <atomic>

#include "BusKern.h"
#include "BusKernSession.h"
#include "FipCodeAccess.h"
#include "FipCodeErrors.h"
#include "FipCodeInstall.h"
#include "ParseConfFile.h"
#include "QdxDeviceAccess.h"

namespace {

constexpr QDX_ERROR_CODE kAfterInit = 0x30008018u;  // "This operation must be done before the FIP network initialization."
constexpr QDX_ERROR_CODE kStationFileFirst = 0x30006000u, kStationFileLast = 0x30006004u;
constexpr uint16_t kMediumCommand = 0x0075;
constexpr uint8_t kVarBytes = 126;

// Per thread, as the error texts are: each station runner loads its own file.
thread_local uint32_t stationFileLine = 0;

bool isStationFileCode(QDX_ERROR_CODE code)
{
    return code >= kStationFileFirst && code <= kStationFileLast;
}

// Reads the station file. A file that cannot be read or parsed always gives a
// code of the station-file family: the XML reader's own, or "Error in XML
// parsing." / "Invalid Quendrix file type." for a system error on the file.
FIP_USERCONF* readStationFile(int32_t file_type, const char* path, QDX_ERROR_CODE* error)
{
    QDX_ERROR_CODE code = 0;
    FIP_USERCONF* conf = file_type == BUSKERN_FILE_XML ? xml_to_fipuserconf(path, &code)
                                                       : cnf_to_fipuserconf(path, &code);
    if (conf != nullptr)
        return conf;
    if (file_type == BUSKERN_FILE_XML)
        stationFileLine = xml_refused_line();
    if (code == BK_ERR_NULL_POINTER || code == BK_ERR_NO_MEM_USERCONF || isStationFileCode(code))
        *error = code;
    else
        *error = file_type == BUSKERN_FILE_XML ? BK_ERR_XML_PARSING : BK_ERR_FILE_TYPE;
    return nullptr;
}

// The five controller self-tests of a PCI/PCIe board, in order; the code of
// the first that fails.
QDX_ERROR_CODE selfTests(buskern_device_handle session)
{
    using Test = uint8_t (*)(buskern_device_handle);
    static const struct {
        Test test;
        QDX_ERROR_CODE failure;
    } tests[] = {
        {FIP_TEST_W_FIFO, 0x30008001u},    {FIP_TEST_R_FIFO, 0x30008002u}, {FIP_TEST_IRQ, 0x30008003u},
        {FIP_TEST_REGISTERS, 0x30008004u}, {FIP_TEST_TIMERS, 0x30008005u},
    };
    for (const auto& t : tests)
        if (!t.test(session))
            return t.failure;
    return 0;
}

// Every variable the station produces starts at zeros; failures are not
// looked at.
void zeroProducedVariables(buskern_device_handle session)
{
    static const uint8_t zeros[kVarBytes] = {};
    const FIP_USERCONF* conf = getFipUserConf(session);
    for (uint16_t i = 0; i < conf->nb_variables; ++i)
        if (conf->variables[i].type == VAR_TYPE_PRODUCED)
            buskern_write_var_by_id(session, conf->variables[i].identifier, zeros);
}

} // namespace

extern "C" {

QDX_ERROR_CODE buskern_init_network(buskern_device_handle handle, int32_t file_type, const char* path,
                                    const FIP_CALLBACKS* callbacks)
{
    stationFileLine = 0;
    int32_t type = 0, board = -1;
    if (const QDX_ERROR_CODE rc = buskern::sessionBoard(handle, &type, &board))
        return rc;
    // A session holds one station: a second load would leave the first's
    // context and running thread behind.
    if (getFipUserConf(handle) != nullptr || getFipContext(handle) != nullptr)
        return kAfterInit;
    if (file_type != BUSKERN_FILE_XML && file_type != BUSKERN_FILE_BINARY)
        return BK_ERR_FILE_TYPE;
    QDX_ERROR_CODE rc = 0;
    FIP_USERCONF* conf = readStationFile(file_type, path, &rc);
    if (conf == nullptr)
        return rc;
    FIPCONTEXT* ctx = create_fip_context(handle, conf);
    if (ctx == nullptr) {
        freeFipUserConf(conf);
        return BK_ERR_NO_MEM_CONTEXT;
    }
    if ((rc = setFipContext(handle, ctx)) != 0) {
        freeFipContext(ctx);
        freeFipUserConf(conf);
        return rc;
    }
    const FIP_DEVICECONF device = *getFipDeviceConf(handle);
    if ((rc = LOAD_CONF(handle, &device, conf)) != 0) {
        // The load has freed the configuration the context points into.
        clearFipContext(handle);
        return rc;
    }
    if (callbacks != nullptr)
        ctx->callbacks = *callbacks;
    return 0;
}

uint32_t buskern_get_station_file_line(void)
{
    return stationFileLine;
}

QDX_ERROR_CODE buskern_start_network(buskern_device_handle handle)
{
    int32_t type = 0, board = -1;
    if (const QDX_ERROR_CODE rc = buskern::sessionBoard(handle, &type, &board))
        return rc;
    if (getFipContext(handle) == nullptr || getFipUserConf(handle) == nullptr)
        return BK_ERR_NO_SESSION_DATA;
    // A callback's stop has ended the interrupt thread's loop; the board is
    // left alone until the program's stop has joined that thread.
    if (buskern::irqThreadEnding(handle))
        return buskern::kIrqThreadError;
    if (const QDX_ERROR_CODE rc = FIP_START_CIRCUIT(handle))
        return rc;
    if (type == PCI_PCIE_TYPE)
        if (const QDX_ERROR_CODE rc = selfTests(handle))
            return rc;
    _HWX_RESET_STATS(type, board);
    if (const QDX_ERROR_CODE rc = buskern::startIrqThread(handle))
        return rc;
    // From here on a failure leaves the thread running: stopping ends it.
    if (const QDX_ERROR_CODE rc = FIP_VALID_CIRCUIT(handle))
        return rc;
    if (const QDX_ERROR_CODE rc = FIP_NOISE_MANAGEMENT(handle, 1))
        return rc;
    const QDX_ERROR_CODE result = FIP_VALID_MEDIUM(handle, 0, kMediumCommand);
    zeroProducedVariables(handle);
    return result;
}

QDX_ERROR_CODE buskern_stop_network(buskern_device_handle handle)
{
    int32_t type = 0, board = -1;
    if (const QDX_ERROR_CODE rc = buskern::sessionBoard(handle, &type, &board))
        return rc;
    // From here a gateway's start-up finds the session ending; what follows
    // (the gateway's end, the interrupt thread's join, the board's reset)
    // runs under no lock, so that another session's callback or board never
    // waits for this one, nor this one for them.
    const buskern::SessionEnding ending(handle);
    if (getFipContext(handle) == nullptr)
        return BK_ERR_NO_SESSION_DATA;
    // Inside a callback, of this session or another, the stop of a session
    // with an interrupt thread can only end that thread's loop: joining it
    // could wait for a callback that waits for this one. The session stays
    // whole for its callbacks and for the program's stop.
    if (buskern::stopLeavesThreadToProgram(handle))
        return buskern::stopIrqThread(handle);
    if (const QDX_ERROR_CODE rc = buskern::shutGateway(handle))
        return rc;
    if (const QDX_ERROR_CODE rc = buskern::stopIrqThread(handle))
        return rc;
    return UNLOAD_CONF(handle);
}

QDX_ERROR_CODE buskern_get_medium(buskern_device_handle handle, FIP_MEDIUM* medium)
{
    int32_t type = 0, board = -1;
    if (const QDX_ERROR_CODE rc = buskern::sessionBoard(handle, &type, &board))
        return rc;
    return FIP_GET_MEDIUM(handle, medium);
}

QDX_ERROR_CODE buskern_set_medium_cmd(buskern_device_handle handle, uint16_t command)
{
    int32_t type = 0, board = -1;
    if (const QDX_ERROR_CODE rc = buskern::sessionBoard(handle, &type, &board))
        return rc;
    const uint16_t* network = getNetworkConf(handle);
    if (network == nullptr)
        return BK_ERR_NO_SESSION_DATA;
    return FIP_VALID_MEDIUM(handle, network[FIP_Redundancy] != 0 ? 1 : 0, command);
}

QDX_ERROR_CODE buskern_irq_wait_for(buskern_device_handle handle, uint8_t* event, uint8_t* end_of_cycle)
{
    return buskern::onBoard(handle, [&](int32_t type, int32_t board) { return _HWX_IRQ_WAIT_FOR(type, board, event, end_of_cycle); });
}

QDX_ERROR_CODE buskern_irq_resume(buskern_device_handle handle)
{
    return buskern::onBoard(handle, [&](int32_t type, int32_t board) { return _HWX_IRQ_RESUME(type, board); });
}

QDX_ERROR_CODE buskern_irq_rearm(buskern_device_handle handle)
{
    return buskern::onBoard(handle, [&](int32_t type, int32_t board) { return _HWX_IRQ_REARM(type, board); });
}

QDX_ERROR_CODE buskern_reset_stats(buskern_device_handle handle)
{
    return buskern::onBoard(handle, [&](int32_t type, int32_t board) { return _HWX_RESET_STATS(type, board); });
}

QDX_ERROR_CODE buskern_get_stats(buskern_device_handle handle, void* record)
{
    return buskern::onBoard(handle, [&](int32_t type, int32_t board) { return _HWX_GET_STATS(type, board, record); });
}

} // extern "C"

namespace {
// Set by the gateway's thread when it starts serving, read by whichever thread
// stops the network: atomic, so the stop sees the gateway's hook.
std::atomic<buskern::GatewayShutdown> gatewayShutdown{nullptr};
}

namespace buskern {

void setGatewayShutdown(GatewayShutdown shutdown)
{
    gatewayShutdown = shutdown;
}

// The gateway's own records decide whether a server or a blocking run is
// there (its loop may be shutting the server down this very moment); only
// a loop that would not end stops the caller.
QDX_ERROR_CODE shutGateway(buskern_device_handle session)
{
    const GatewayShutdown shutdown = gatewayShutdown.load();
    if (sessionContext(session) == nullptr || shutdown == nullptr)
        return 0;
    return shutdown(session) == kGatewayStillServes ? kGatewayStillServes : 0;
}

} // namespace buskern
