// Station file readers: the XML station file written by the workbench and the
// binary "VAVAZ 4.00" station file. Both build a new FIP_USERCONF with all its
// members (freed by the session store) or return null and free what they had
// allocated. Variables come out sorted by identifier, equal identifiers in
// file order, which is the order the controller tables are built in.
#ifndef BUSKERN_PARSECONFFILE_H
#define BUSKERN_PARSECONFFILE_H

#include "BusKernTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// Why a reader gave no configuration (`error` may be null):
//  0x30006000 the XML file cannot be read, is not well-formed or declares entities
//  0x30006001 the document has no root element
//  0x30006002 an element cannot be taken (a list beyond 65535 entries, a tag
//             whose stop bit is below its start bit or whose type name is
//             not a tag type)
//  0x30006003 the root element is not "StationConfiguration"
//  0x30006004 the binary file is not a station file (magic) or ends early
//  0x30005002 no memory for the configuration
//  0x8000xxxx the system refused to open, read or close the file (errno)
//  0x30008007 the path is null
#ifdef __cplusplus
#define BK_OPTIONAL_OUT = nullptr
#else
#define BK_OPTIONAL_OUT
#endif
FIP_USERCONF* xml_to_fipuserconf(const char* path, QDX_ERROR_CODE* error BK_OPTIONAL_OUT);
FIP_USERCONF* cnf_to_fipuserconf(const char* path, QDX_ERROR_CODE* error BK_OPTIONAL_OUT);
#undef BK_OPTIONAL_OUT

// The line of the station XML file at which this thread's last
// xml_to_fipuserconf stopped: the refused element (0x30006002: a tag type
// name the codec does not know, a stop bit below the start bit, a list too
// long) or the parser's error (0x30006000); 0 when the read succeeded or
// the failure has no line.
uint32_t xml_refused_line(void);

#ifdef __cplusplus
}
#endif

#endif
