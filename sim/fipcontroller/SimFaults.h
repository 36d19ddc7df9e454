// Fault knobs of a simulated FullFIP controller, for tests. Every knob is off
// by default; a knob stays in force until the test turns it off.
#ifndef SIM_FIPCONTROLLER_SIMFAULTS_H
#define SIM_FIPCONTROLLER_SIMFAULTS_H

#include <stdint.h>

namespace simfip {

struct Faults {
    int fail_page_write = -1;        // writes of this page are refused (status 0x81) ...
    int fail_page_write_skip = 0;    // ... after this many of them went through
    int corrupt_read_page = -1;      // reads of this page come back with their last byte inverted
    bool fail_reset = false;         // the controller reset fails
    int refuse_command = -1;         // this ioctl command number is refused ...
    uint8_t refuse_status = 0x85;    // ... with this status byte
    int short_reply_command = -1;    // this command's reply comes back one byte short
    bool lose_acknowledgements = false;  // acknowledged messages sent by this station get no acknowledgement
    bool lose_send_reports = false;  // messages sent by this station raise no SEND_MSG event
    bool silent = false;             // the station stops answering on the bus
    int fieldual_status = -1;        // the FIELDUAL status byte reads this (-1: both channels fine)
    int ignore_ba_starts = 0;        // this many bus arbiter start commands are answered but start nothing
};

} // namespace simfip

#endif
