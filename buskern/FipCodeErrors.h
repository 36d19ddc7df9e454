// Codes of the controller commands and the configuration builder (texts in
// the error table).
#ifndef BUSKERN_FIPCODEERRORS_H
#define BUSKERN_FIPCODEERRORS_H

#include "BusKernErrors.h"

#define BK_ERR_NO_MEMORY 12u                      // bare errno value of a failed allocation
#define BK_ERR_IOCTL_FAILED 0xFFFFFFFFu            // the ioctl's -1, unchanged
#define BK_ERR_REPLY_SIZE 0x3000000Du              // "Invalid output parameter after IOCTL call."
#define BK_ERR_FDT_CHANNEL 0x30002000u             // "Periodic channel unknown during frame descriptors table creation."
#define BK_ERR_VDT_LENGTH 0x30002001u              // "Variable length error during variable descriptors table creation."
#define BK_ERR_VDT_REFRESH 0x30002002u             // "Refresh type unknown during variable descriptors table creation."
#define BK_ERR_VDT_TYPE 0x30002003u                // "Variable type unknown during variable descriptors table creation."
#define BK_ERR_FULLFIP_ACCESS 0x30002004u          // "FullFIP access error."
#define BK_ERR_BA_FORMAT 0x30002005u               // "Wrong bus arbitrator file format."
#define BK_ERR_BA_INSTRUCTION 0x30002006u          // "Unknown bus arbitrator instruction."
#define BK_ERR_TOO_MANY_FRAMES 0x3000200Au         // "Too many frame descriptors."
#define BK_ERR_CONF_MEMORY 0x3000200Bu             // "Not enough memory for configuration."
#define BK_ERR_TOO_MANY_VARIABLES 0x3000200Cu      // "Too many variable descriptors."
#define BK_ERR_FRAME_TYPE 0x3000200Du              // "Wrong frame type in configuration file."
#define BK_ERR_MSG_FIFO_MEMORY 0x3000200Eu         // "Not enough memory for message FIFO."
#define BK_ERR_BA_MEMORY 0x3000200Fu               // "Not enough memory for bus arbitrator."
#define BK_ERR_RESERVED_IDENTIFIER 0x30002012u     // "Identifier 0x0000 is reserved by the controller: ..."
#define BK_ERR_BA_PROGRAM_NUMBER 0x30003002u       // "Unknown Bus Arbitrator program number."
#define BK_ERR_PAGE 0x30004000u                    // "Invalid page number. Range is [0x0000; 0x3FFF]"
#define BK_ERR_ADDRESS 0x30004003u                 // "Invalid address."
#define BK_ERR_ACK_EOC 0x30004004u                 // "Invalid Ack/Eoc."
#define BK_ERR_CHANNEL 0x30004005u                 // "Invalid channel number."
#define BK_ERR_VAR_LENGTH 0x30004006u              // "Variable length isn't equal to Size16."
#define BK_ERR_NOT_TIME_VAR 0x30004007u            // "Not a time variable."
#define BK_ERR_NOT_OPERATIONAL 0x30004008u         // "Software isn't operational."
#define BK_ERR_NO_MEM_CODECONF 0x30005001u         // "No memory for FIPCODECONF."
#define BK_ERR_NO_MEM_DEVICECONF 0x30005003u       // "No memory for FIPDEVICECONF."
#define BK_ERR_NO_VDT 0x30005005u                  // "No memory for Variable Descriptors Table."
#define BK_ERR_NO_ACCESS_KEY 0x30005006u           // "No access key found for this identifier."
#define BK_ERR_NO_IDENTIFIER 0x30005009u           // "No identifier found for this access key."
#define BK_ERR_INVALID_USERCONF 0x30003000u        // "Invalid FIP user configuration."
#define BK_ERR_FIPCODE_CHECK 0x30002008u           // "Fipcode checking failed."
#define BK_ERR_NOT_IMPLEMENTED 0x30008000u         // "Function not implemented for this Quendrix device type."
// The controller refused a command: status bit 7, reason in bits 0 to 3.
#define BK_ERR_FIPCODE(status) (0x60000000u + ((unsigned)(status) & 0x0Fu))

#endif
