// The program's own options, answered before any window is made; the arguments Qt takes are left
// to Qt.
#pragma once

#include <optional>

#include "capture/media/Options.h"

// Reads the command line:
//   -h, --help and --version print their text on standard output;
//   --list-devices prints the video capture devices, one line each (CAMn : <name>  <node>), in
//     the order the program takes them;
//   -d, --device DEV chooses the device the program opens (options.device: the listing puts it
//     first, and --list-devices lists with it);
//   Qt's own options (-platform NAME, -display NAME, -style=NAME, ...) stay for Qt.
// An answer closes standard output and gives the exit status: 0, or 1 when the text could not be
// written ("ccdview: write error: <reason>") or the listing found nothing to list (one line). An
// argument that neither the program nor Qt takes, or an option without its value, is said in one
// line on standard error, status 2. Otherwise nothing is printed, argc and argv keep the program
// name and Qt's arguments only, and the program goes on.
std::optional<int> AnswerOwnOptions(int& argc, char** argv, media::Options& options);
