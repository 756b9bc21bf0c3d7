// Asking for a password on the terminal without showing what is typed.
#pragma once

#include <string>

namespace Orvane {

// Writes Prompt to standard error, reads one line from standard input with
// echo switched off, and restores the terminal (also when the user presses
// Ctrl-C). False at end of input or when the terminal cannot be read.
bool PromptPassword(const std::string& Prompt, std::string& Password);

// Standard input is a terminal (and so can be asked).
bool StdinIsTerminal();
bool StderrIsTerminal();

} // namespace Orvane
