// Printouts shared by the samples (see SampleEvents.h).
#include "SampleEvents.h"

#include <stdio.h>

#include "BusKern.h"

namespace {

// Pairs a code with its text, for both lookup tables.
struct Named {
    uint16_t code;
    const char* text;
};

// Events printed by their name alone.
const Named kPlainEvents[] = {
    {EVT_SEND_APU, "SEND_APU"},       {EVT_SEND_APN, "SEND_APN"},       {EVT_RECEIVE_VAR_T, "RECEIVE_VAR_T"},
    {EVT_RECEIVE_MSG, "RECEIVE_MSG"}, {EVT_BA_ACTIVITY, "BA_ACTIVITY"}, {EVT_BA_STOP1, "BA_STOP1"},
    {EVT_BA_STOP2, "BA_STOP2"},       {EVT_BA_STOP3, "BA_STOP3"},       {EVT_BA_IDLE, "BA_IDLE"},
    {EVT_RECEIVE_VAR_P, "RECEIVE_VAR_P"},
};

// The texts returned by ba_status_name.
const Named kBaStatus[] = {
    {BA_STATUS_STOPPED, "STOPPED"},
    {BA_STATUS_STARTING, "STARTING"},
    {BA_STATUS_IDLE, "IDLE"},
    {BA_STATUS_APER_MSG_WINDOW, "APER. MSG WINDOW"},
    {BA_STATUS_APER_VAR_WINDOW, "APER. VAR WINDOW"},
    {BA_STATUS_WAITING_TIME, "WAITING TIME"},
    {BA_STATUS_MACRO_END, "MACRO END"},
    {BA_STATUS_SENDING_ID_DAT, "SENDING ID_DAT"},
    {BA_STATUS_SENDING_ID_MSG, "SENDING ID_MSG"},
    {BA_STATUS_TESTING, "TESTING"},
    {BA_STATUS_TESTING_END, "TESTING END"},
    {BA_STATUS_WAITING_SYNC, "WAITING SYNC."},
    {BA_STATUS_WAITING_SYNC_SILENT, "WAITING SYNC. SILENT"},
    {BA_STATUS_PENDING, "PENDING"},
};

} // namespace

void print_event_text(uint16_t code, uint16_t parameter)
{
    // Codes found in kPlainEvents print their name alone. The switch then handles the three events
    // that carry a parameter.
    for (const Named& e : kPlainEvents)
        if (e.code == code) {
            printf("%s\n", e.text);
            return;
        }
    switch (code) {
    case EVT_SEND_VAR_T: printf("SEND_VAR_T - AccessKey: 0x%04x\n", parameter); return;
    case EVT_SEND_VAR_P: printf("SEND_VAR_P - AccessKey: 0x%04x\n", parameter); return;
    case EVT_SEND_MSG: printf("SEND_MSG - Report: 0x%04x\n", parameter); return;
    default: break;
    }
    // Any other code with both 0x0100 and 0x0400 set prints as a suspend event numbered by its low
    // byte: an unmatched 0x0503 prints BA_SUSPEND3.
    if ((code & 0x0100) != 0 && (code & 0x0400) != 0)
        printf("BA_SUSPEND%d - BA Address Program: 0x%04x\n", code & 0xFF, parameter);
    else
        printf("UNKNOWN - EventCode: 0x%04x - EventParameter: 0x%04x\n", code, parameter);
}

const char* ba_status_name(uint16_t status)
{
    // A linear search. A status missing from kBaStatus gives "UNKNOWN".
    for (const Named& s : kBaStatus)
        if (s.code == status)
            return s.text;
    return "UNKNOWN";
}
