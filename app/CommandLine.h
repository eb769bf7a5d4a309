// The program's own options, answered before any window is made; every other argument is Qt's.
#pragma once

#include <optional>

// --help and --version print their text on standard output and give the exit status; otherwise
// nothing is printed and the program goes on.
std::optional<int> AnswerOwnOptions(int argc, char** argv);
