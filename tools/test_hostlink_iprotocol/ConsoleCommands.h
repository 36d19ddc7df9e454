// The command language of the card console: one line, blank-separated words.
#ifndef TOOLS_CONSOLECOMMANDS_H
#define TOOLS_CONSOLECOMMANDS_H

#include <stdint.h>

#include <string>
#include <vector>

// Longest command line taken; a longer one is refused with a message.
static const size_t MAX_COMMAND_LINE = 1024;

std::vector<std::string> split_words(const std::string& line);

// A hexadecimal word with an optional 0x prefix, read up to its first
// non-hexadecimal character; 0 when absent or not a number. Higher digits than
// 32 bits carry are dropped, as the callers cut the value further anyway.
uint32_t hex_word(const std::string& word);

// The DST byte of a DEST number: 0 broadcasts, 1 to 8 pick one station bit,
// any other value station 1.
uint8_t destination_byte(uint8_t dest);

// Carries out one command line (the first word is the command, not `exit`);
// returns the card client's code, 0 for the commands that send nothing.
uint32_t execute_command(const std::vector<std::string>& words);

#endif
