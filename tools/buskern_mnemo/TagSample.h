// The tag sample: one station of the two-station sample network exchanging
// pump values by tag name, optionally served by the OPC UA gateway from the
// same loop. buskern_mnemo and buskern_opcua_nonblocking are this program.
#ifndef TOOLS_BUSKERN_MNEMO_TAGSAMPLE_H
#define TOOLS_BUSKERN_MNEMO_TAGSAMPLE_H

#include <stdint.h>

#include "BusKern.h"

// A gateway served from the station's loop; each call's result ends the
// loop when it is an error.
struct TagSampleGateway {
    QDX_ERROR_CODE (*startup)(buskern_device_handle handle);
    QDX_ERROR_CODE (*iterate)(buskern_device_handle handle);
    QDX_ERROR_CODE (*shutdown)(buskern_device_handle handle);
};

// The whole program: arguments, device listing, board match and the station
// run; its exit status. `program` names the program in the usage line;
// `gateway` may be null.
int tag_sample_main(int argc, char** argv, const char* program, const TagSampleGateway* gateway);

// The runs of station 0 and station 1 on the board of that type and index;
// true when no step failed.
bool station0_process(uint8_t device_type, uint8_t device_index, const char* file, const TagSampleGateway* gateway);
bool station1_process(uint8_t device_type, uint8_t device_index, const char* file, const TagSampleGateway* gateway);

// Prints every pending event and reads the messages received.
void event_processing(buskern_device_handle handle);
// Prints the medium and bus arbiter status.
void medium_processing(buskern_device_handle handle);

// Pseudo-random process values of the C library's generator.
float randomTemperatureFloat(void);
float randomAmpsFloat(void);
uint16_t randomPressureUInt16(void);

#endif
