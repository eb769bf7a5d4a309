// Opens Qt's window system (the QApplication) for the program.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class QApplication;

namespace vcl {

// Makes the QApplication from the command line (argc must outlive it). Qt's messages while its
// platform plugin opens are held back and passed on once it is open; when it cannot open (no
// display, a dead display, an unknown platform), Qt would abort: instead one line goes to standard
// error, naming DISPLAY and WAYLAND_DISPLAY and Qt's first message, and the process ends, status 1.
std::unique_ptr<QApplication> OpenWindowSystem(int& argc, char** argv);

// The line printed when the window system does not open; reason is Qt's first message, if any.
std::string NoDisplayLine(const char* display, const char* waylandDisplay, std::string_view reason);

}  // namespace vcl
