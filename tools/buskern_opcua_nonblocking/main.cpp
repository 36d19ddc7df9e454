// buskern_opcua_nonblocking: the tag sample with the station published by
// the OPC UA gateway on TCP port 16664. The gateway is served from the
// station's own loop, one pass without waiting per turn, so the gateway's
// calls into the session and the sample's own stay on one thread.
//
//   buskern_opcua_nonblocking device_type device_index station_number station_speed
#include "BusKernOpcua.h"
#include "TagSample.h"

namespace {

QDX_ERROR_CODE startup(buskern_device_handle handle)
{
    return buskern_opcua_run_startup(handle, 16664, nullptr);
}

QDX_ERROR_CODE iterate(buskern_device_handle handle)
{
    uint16_t next = 0;  // the loop keeps its own pace
    return buskern_opcua_run_iterate(handle, 0, &next);
}

QDX_ERROR_CODE shutdown(buskern_device_handle handle)
{
    return buskern_opcua_run_shutdown(handle);
}

} // namespace

int main(int argc, char** argv)
{
    const TagSampleGateway gateway = {startup, iterate, shutdown};
    return tag_sample_main(argc, argv, "buskern_opcua_nonblocking", &gateway);
}
