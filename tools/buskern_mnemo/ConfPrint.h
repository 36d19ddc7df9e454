// Printouts of a loaded station configuration and of its records.
#ifndef TOOLS_BUSKERN_MNEMO_CONFPRINT_H
#define TOOLS_BUSKERN_MNEMO_CONFPRINT_H

#include "BusKern.h"

// Each prints its "unallocated" lines for a missing record.
void print_conf(const FIP_USERCONF* conf);
void print_tag_conf(const FIP_USERTAG* tag);
void print_msg_conf(const FIP_USERMSG* msg);

#endif
