// Internal side of the tag codec: codes and the checked read of a tag in a
// variable's last data.
#ifndef BUSKERN_TAGCODEC_H
#define BUSKERN_TAGCODEC_H

#include "BusKernTypes.h"

#define BK_ERR_ACCESS_RIGHTS 0x30008008u  // "Invalid access rights for this operation."
#define BK_ERR_NOT_FOUND 0x30008009u      // "Configuration not found."
#define BK_ERR_TAG_TYPE 0x3000800Au       // "Tag ID type unknown."
// A tag whose bit range is empty or lies beyond its frame: the tag does not
// name a field of its variable.
#define BK_ERR_TAG_RANGE BK_ERR_NOT_FOUND

// Data bytes of a variable write: the frame a tag is packed into.
#define FIP_VAR_WRITE_SIZE 126

#ifdef __cplusplus
extern "C" {
#endif

// Whether a tag's field lies inside its variable's data (the variable's
// length, not the 126-byte frame a write packs it into): a field past it is
// no field of the variable, in either direction. Both arguments non-null.
uint8_t tagFieldInVariable(const FIP_USERTAG* tag, const FIP_VAR_CTX* var);

// readTagFromFrame on a variable context's data, once the field is known to
// end inside the variable's length.
QDX_ERROR_CODE readTagInVariable(FIP_TAG_CTX* tag, void* value, const FIP_VAR_CTX* var);

// Whether a number tag's field holds the value whole, so that a read gives
// it back: the bits the field drops, once the value's bytes are in the
// tag's byte order, must be the extension a read puts back. Bool, text and
// unknown types: 1.
uint8_t tagValueFitsField(const FIP_USERTAG* tag, const void* value);

#ifdef __cplusplus
}
#endif

#endif
