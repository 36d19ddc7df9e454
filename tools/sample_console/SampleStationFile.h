// The station file load of the sample programs and console tools.
#ifndef TOOLS_SAMPLE_STATION_FILE_H
#define TOOLS_SAMPLE_STATION_FILE_H

#include "BusKern.h"

// buskern_init_network with an XML station file. When the network core
// refuses the file at a line (a tag type it does not know, XML that is not
// well-formed), a line on standard output names the file and that line, so
// that the user knows where to look; the code is returned as it came.
QDX_ERROR_CODE sample_load_station_file(buskern_device_handle handle, const char* path,
                                        const FIP_CALLBACKS* callbacks);

#endif
