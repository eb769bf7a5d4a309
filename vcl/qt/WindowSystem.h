// Opens Qt's window system (the QApplication) for the program.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class QApplication;

namespace vcl {

// Makes the QApplication from the command line (argc must outlive it). While its platform plugin
// opens, Qt's debug output (on only when asked for, QT_DEBUG_PLUGINS=1 or QT_LOGGING_RULES) goes
// to standard error as it comes, and its other messages are held back and passed on once it is
// open. When it cannot open (no display, a dead display, an unknown platform), Qt would abort:
// instead one line goes to standard error, "ccdview: " and NoDisplayLine with Qt's reason (its
// warnings of the failed start, or else its fatal message), and the process ends, status 1.
// On Wayland, a connection that breaks later (the compositor gone, a protocol error), which Qt
// ends the process for, says one line too, "ccdview: " and LostDisplayLine, status 1.
std::unique_ptr<QApplication> OpenWindowSystem(int& argc, char** argv);

// The line (without the program's name) said when the window system does not open: it names
// DISPLAY and WAYLAND_DISPLAY and the reason, all escaped and bounded (logtext::LogSafe).
std::string NoDisplayLine(const char* display, const char* waylandDisplay, std::string_view reason);

// The line (without the program's name) said when the Wayland connection breaks, from Qt's text
// about it: it names WAYLAND_DISPLAY and the cause, escaped and bounded.
std::string LostDisplayLine(const char* waylandDisplay, std::string_view qtText);

}  // namespace vcl
