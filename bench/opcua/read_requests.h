// The loop of the Read benches: one Read request of the given nodes' values
// per iteration on the raw client; items/s are values read per second.
#pragma once

#include "raw_client.h"

#include <benchmark/benchmark.h>

#include <vector>

inline void benchReadRequests(benchmark::State& state, opcuatest::RawClient& client,
                              std::vector<UA_ReadValueId>& ids)
{
    UA_ReadRequest req;
    UA_ReadRequest_init(&req);
    req.nodesToRead = ids.data();
    req.nodesToReadSize = ids.size();
    for (auto _ : state) {
        UA_ReadResponse resp;
        if (!client.call(&req, &UA_TYPES[UA_TYPES_READREQUEST], &resp, &UA_TYPES[UA_TYPES_READRESPONSE])) {
            state.SkipWithError("read failed");
            break;
        }
        const bool complete = resp.resultsSize == ids.size() && resp.results[ids.size() - 1].hasValue;
        UA_ReadResponse_clear(&resp);
        if (!complete) {
            state.SkipWithError("values missing");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
}
