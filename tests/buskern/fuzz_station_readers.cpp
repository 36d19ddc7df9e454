// Feeds arbitrary bytes to both station file readers: whatever they hold, a
// reader returns a configuration or null, and frees what it allocated. A
// configuration read goes on through the context and the controller table
// builders (which need no board), so that no value read from a file can make
// them overrun a table.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "BusKernMemMng.h"
#include "FipCodeInstall.h"
#include "FipContext.h"
#include "ParseConfFile.h"

namespace {

// Builds every table of the controller configuration the session store
// would hold for `conf`, then frees the whole session with it.
void buildTables(FIP_USERCONF* conf)
{
    buskern_device_handle session = createBusKernSession();
    if (session == nullptr) {
        freeFipUserConf(conf);
        return;
    }
    setFipUserConf(session, conf);
    setFipContext(session, create_fip_context(session, conf));
    QDX_ERROR_CODE (*const builders[])(buskern_device_handle) = {
        CREATE_NETWORK_CONF,           CREATE_FRAME_DESCRIPTOR_TABLE, CREATE_VARIABLE_DESCRIPTOR_TABLE,
        CREATE_MESSAGING_SEGMENT_TABLE, CREATE_MESSAGING_FIFOS,       CREATE_TESTP_ANTIDUPLICATION_TABLE,
        CREATE_BA_FIFOS,               CREATE_BA_PROGS};
    for (auto build : builders)
        if (build(session) != 0)
            break;
    clearBusKernSession(session);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = std::string(getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "/tmp") +
                                    "/fuzz-station-" + std::to_string(getpid());
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    for (auto read : {xml_to_fipuserconf, cnf_to_fipuserconf}) {
        QDX_ERROR_CODE error = 0;
        FIP_USERCONF* conf = read(path.c_str(), &error);
        if ((conf == nullptr) == (error == 0))
            abort();  // a result and its code must agree
        if (conf != nullptr)
            buildTables(conf);
    }
    unlink(path.c_str());
    return 0;
}
