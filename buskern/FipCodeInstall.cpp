// The install: builds the controller configuration from the station
// configuration and writes it, group by group, tracing every step on
// standard output. The first failing step ends its group and the install;
// what it built stays attached for the load's failure path to free.
#include "FipCodeInstall.h"

#include <stdio.h>

namespace {

struct Step {
    const char* name;
    QDX_ERROR_CODE (*run)(buskern_device_handle);
};

template <size_t N>
QDX_ERROR_CODE runGroup(buskern_device_handle session, const Step (&steps)[N])
{
    for (const Step& step : steps) {
        const QDX_ERROR_CODE rc = step.run(session);
        printf("        -> %-34s : %s\n", step.name, rc == 0 ? "done" : "error");
        if (rc != 0)
            return rc;
    }
    return 0;
}

} // namespace

extern "C" {

// The descriptor tables complete words 2 and 3 of the network configuration,
// so that page is written after both are built and before they are written.
QDX_ERROR_CODE INSTALL_NETWORK_CONF_AND_DATABASE(buskern_device_handle session)
{
    static const Step steps[] = {{"CREATE_NETWORK_CONF", CREATE_NETWORK_CONF},
                                 {"CREATE_FRAME_DESCRIPTOR_TABLE", CREATE_FRAME_DESCRIPTOR_TABLE},
                                 {"CREATE_VARIABLE_DESCRIPTOR_TABLE", CREATE_VARIABLE_DESCRIPTOR_TABLE},
                                 {"LOAD_NETWORK_CONF", LOAD_NETWORK_CONF},
                                 {"LOAD_NETWORK_DATABASE", LOAD_NETWORK_DATABASE}};
    return runGroup(session, steps);
}

QDX_ERROR_CODE INSTALL_MESSAGING(buskern_device_handle session)
{
    static const Step steps[] = {{"CREATE_MESSAGING_SEGMENT_TABLE", CREATE_MESSAGING_SEGMENT_TABLE},
                                 {"CREATE_MESSAGING_FIFOS", CREATE_MESSAGING_FIFOS},
                                 {"LOAD_MESSAGING", LOAD_MESSAGING}};
    return runGroup(session, steps);
}

QDX_ERROR_CODE INSTALL_BA(buskern_device_handle session)
{
    static const Step steps[] = {{"CREATE_TESTP_ANTIDUPLICATION_TABLE", CREATE_TESTP_ANTIDUPLICATION_TABLE},
                                 {"CREATE_BA_FIFOS", CREATE_BA_FIFOS},
                                 {"LOAD_BA_TESTP_FIFOS", LOAD_BA_TESTP_FIFOS},
                                 {"CREATE_BA_PROGS", CREATE_BA_PROGS},
                                 {"LOAD_BA_PROGS", LOAD_BA_PROGS}};
    return runGroup(session, steps);
}

QDX_ERROR_CODE INSTALL_FIPCODE_CONF(buskern_device_handle session)
{
    static const Step groups[] = {{"INSTALL_NETWORK_CONF_AND_DATABASE", INSTALL_NETWORK_CONF_AND_DATABASE},
                                  {"INSTALL_MESSAGING", INSTALL_MESSAGING},
                                  {"INSTALL_BA", INSTALL_BA}};
    for (const Step& group : groups) {
        printf("    -> %s\n", group.name);
        if (const QDX_ERROR_CODE rc = group.run(session))
            return rc;
    }
    return 0;
}

} // extern "C"
