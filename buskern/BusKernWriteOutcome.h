// What a failed write tells of the bus: whether the board may still carry it
// out. A write the board did not answer may have reached it (the request
// was sent, or the board took it and went silent before its reply), so its
// caller cannot be told that it failed; the variable it wrote is in doubt
// until a later write of it by identifier is answered. So is a variable
// written by access key: that write keeps no copy of the value.
#ifndef BUSKERN_BUSKERNWRITEOUTCOME_H
#define BUSKERN_BUSKERNWRITEOUTCOME_H

#include "BusKernTypes.h"

namespace buskern {

// True for the card link's codes of a request that got no answer: its own
// no-reply code, the reply time-out, and the TCP link's write whose
// acknowledgement did not come. A link that ended (a lost board), and every
// answer of the board, are definite.
bool outcomeUnknown(QDX_ERROR_CODE code);

// The flag of the session's variable `identifier` (FIPCONTEXT): set while
// its copy may not be what the bus carries. A variable or context that does
// not exist is never in doubt.
void setVariableInDoubt(buskern_device_handle session, uint16_t identifier, bool doubt);
bool variableInDoubt(buskern_device_handle session, uint16_t identifier);

} // namespace buskern

#endif
