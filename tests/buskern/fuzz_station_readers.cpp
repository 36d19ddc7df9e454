// Feeds arbitrary bytes to both station file readers: whatever they hold, a
// reader returns a configuration or null, and frees what it allocated.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "BusKernMemMng.h"
#include "FipContext.h"
#include "ParseConfFile.h"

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
        if (conf != nullptr) {
            freeFipContext(create_fip_context(nullptr, conf));
            freeFipUserConf(conf);
        }
    }
    unlink(path.c_str());
    return 0;
}
