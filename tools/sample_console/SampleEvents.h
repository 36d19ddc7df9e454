// Printouts shared by the samples: one controller event, and the name of a
// bus arbiter status.
#ifndef TOOLS_SAMPLE_EVENTS_H
#define TOOLS_SAMPLE_EVENTS_H

#include <stdint.h>

// The event's text after "  buskern_read_evt - " (sent and received
// messages as "SEND_MSG - Report: ..." and "RECEIVE_MSG"), with its line end.
void print_event_text(uint16_t code, uint16_t parameter);

// "STOPPED", "IDLE", ... or "UNKNOWN".
const char* ba_status_name(uint16_t status);

#endif
