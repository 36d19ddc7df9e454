// The tests' port picker: see tests/support/FreePort.h for how ports are
// handed out.
#ifndef TESTS_BUSKERN_FREEPORT_H
#define TESTS_BUSKERN_FREEPORT_H

#include "../support/FreePort.h"

#endif
