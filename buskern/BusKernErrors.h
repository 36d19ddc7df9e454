// Codes the network core returns itself (texts in the error table).
#ifndef BUSKERN_ERRORS_H
#define BUSKERN_ERRORS_H

#define BK_ERR_NO_SESSION_DATA 0x30004009u  // "Error in data thread storage."
#define BK_ERR_NO_MEM_USERCONF 0x30005002u  // "No memory for FIPUSERCONF."
#define BK_ERR_NO_MEM_CONTEXT 0x30005004u   // "No memory for FIPCONTEXT."
#define BK_ERR_XML_PARSING 0x30006000u      // "Error in XML parsing."
#define BK_ERR_XML_NO_ROOT 0x30006001u      // "Error in getting of XML root element."
#define BK_ERR_XML_ELEMENT 0x30006002u      // "Error in getting of XML element."
#define BK_ERR_XML_BAD_ROOT 0x30006003u     // "Invalid XML root element."
#define BK_ERR_FILE_TYPE 0x30006004u        // "Invalid Quendrix file type."
#define BK_ERR_INIT 0x30007000u             // "Error during initialization."
#define BK_ERR_NULL_POINTER 0x30008007u     // "Null pointer assignment."
// A code with bit 31 set carries an errno value in its low 31 bits.
#define BK_ERRNO_CODE(e) (0x80000000u | ((unsigned)(e) & 0x7FFFFFFFu))

#endif
