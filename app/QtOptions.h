// Qt 6's own command-line options: those QGuiApplication, QApplication and the xcb platform take
// out of the arguments (read from Qt 6.4; tests/gui/qt_options_test checks them against the Qt
// the program is built with). The program leaves these to Qt and calls any other argument it does
// not take itself an error.
#pragma once

#include <string_view>

namespace qtoptions {

struct Option {
    std::string_view name;  // without its dash; Qt reads "--name" as "-name" too
    bool takesValue;        // the next argument is its value
};

inline constexpr Option kOptions[] = {
    // QGuiApplication
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"session", true},
    {"qmljsdebugger", true},
    {"reverse", false},
    {"testability", false},
    // QApplication
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
    {"qdevel", false},
    {"qdebug", false},
    // the xcb platform
    {"display", true},
    {"geometry", true},
    {"title", true},
    {"icon", true},
    {"name", true},
    {"visual", true},
    {"nograb", false},
    {"dograb", false}};

// Options that also take their value after '=' in the same argument (-style=fusion).
inline constexpr std::string_view kWithEquals[] = {"style", "stylesheet", "qmljsdebugger"};

enum class Kind { None, Alone, WithValue };

// What Qt makes of argument: none of its options, one whole in itself, or one whose value is the
// next argument.
constexpr Kind KindOf(std::string_view argument) {
    if (argument.size() < 2 || argument[0] != '-') return Kind::None;
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    for (const Option& option : kOptions)
        if (argument == option.name) return option.takesValue ? Kind::WithValue : Kind::Alone;
    for (std::string_view name : kWithEquals)
        if (argument.size() > name.size() && argument.starts_with(name) &&
            argument[name.size()] == '=')
            return Kind::Alone;
    return Kind::None;
}

}  // namespace qtoptions
