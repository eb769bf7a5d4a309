// The program's own options, answered before any window is made; every other argument is Qt's.
#pragma once

#include <optional>

// -h, --help and --version print their text on standard output, close it and give the exit
// status: 0, or 1 when the text could not be written (with "ccdview: write error: <reason>" on
// standard error). Otherwise nothing is printed and the program goes on.
std::optional<int> AnswerOwnOptions(int argc, char** argv);
