// Help texts of the card console.
#ifndef TOOLS_CONSOLEHELP_H
#define TOOLS_CONSOLEHELP_H

#include <string>

// `help` alone (empty topic) or `help <command>`; always ends with the prompt.
void print_help(const std::string& topic);

#endif
