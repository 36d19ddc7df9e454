// Station file load of the sample programs (see SampleStationFile.h).
#include "SampleStationFile.h"

#include <stdio.h>

QDX_ERROR_CODE sample_load_station_file(buskern_device_handle handle, const char* path,
                                        const FIP_CALLBACKS* callbacks)
{
    const QDX_ERROR_CODE rc = buskern_init_network(handle, BUSKERN_FILE_XML, path, callbacks);
    // The file line is read just after the load. A message appears only when the load failed and a
    // line is known; a null path prints as empty.
    const uint32_t line = buskern_get_station_file_line();
    if (rc != 0 && line != 0) {
        printf("Station file %s refused at line %u: %s\n", path != nullptr ? path : "", static_cast<unsigned>(line),
               buskern_get_error_str(rc));
        // Flushed so the message shows before any later output.
        fflush(stdout);
    }
    return rc;
}
