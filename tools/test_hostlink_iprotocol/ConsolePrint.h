// Output formats of the card console.
#ifndef TOOLS_CONSOLEPRINT_H
#define TOOLS_CONSOLEPRINT_H

#include <stdint.h>

#include <vector>

#include "CComInfo.h"
#include "HLInterface.h"

void print_request(const std::vector<uint8_t>& request);
void print_com_info(const stComInfo* record);
void print_cominf(uint8_t type, const CComInfo* description);
void getError(uint32_t code);
// Each byte as two hexadecimal digits and a blank.
void print_bytes(const std::vector<uint8_t>& bytes);
// Each 16-bit symbol as " 0x" and four hexadecimal digits.
void print_symbols(const std::vector<uint16_t>& symbols);

#endif
