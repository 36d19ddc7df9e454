#pragma once

// The network core's flat interface as the workbench calls it: board listing
// and sessions for the board detection, and the station life cycle, exchanges
// and bus arbiter commands for the station runners. The workbench links
// libbuskern; the tests of these callers link a recording stand-in with the
// same symbols.
#include "BusKern.h"
