// The options the command line leaves to Qt (app/QtOptions.h) against the Qt the program is built
// with: the application object on the xcb platform takes every one of them out of the arguments,
// with exactly the value the table gives it, and leaves every other argument.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/QtOptions.h"

namespace {

// A value each option can take without harm here.
std::string ValueFor(std::string_view option, const QTemporaryDir& folder) {
    if (option == "platform") return "xcb";
    if (option == "display") return std::getenv("DISPLAY");
    if (option == "style") return "fusion";
    if (option == "stylesheet") return folder.filePath("empty.qss").toStdString();
    if (option == "qmljsdebugger") return "port:0";
    if (option == "qwindowgeometry" || option == "geometry") return "200x100";
    if (option == "platformpluginpath" || option == "qwindowicon" || option == "icon")
        return folder.filePath("none").toStdString();
    if (option == "visual") return "0";
    return "ccdview-test";
}

TEST(QtOptions, QtTakesEachOptionWithItsValueAndLeavesTheRest) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (xcb's options)";
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile stylesheet(QString::fromStdString(ValueFor("stylesheet", folder)));
    ASSERT_TRUE(stylesheet.open(QIODevice::WriteOnly));
    stylesheet.close();

    // Each option (one dash, then two, by turns) with its value, then an argument of the program's
    // own: an option that Qt does not take stays, a flag that takes a value eats the argument
    // after it, an option whose value is not taken leaves its value behind.
    std::vector<std::string> arguments{"qt_options_test"}, expected{"qt_options_test"};
    bool twoDashes = false;
    for (const qtoptions::Option& option : qtoptions::kOptions) {
        arguments.push_back((twoDashes ? "--" : "-") + std::string(option.name));
        if (option.takesValue) arguments.push_back(ValueFor(option.name, folder));
        arguments.push_back("ccdview-after-" + std::string(option.name));
        expected.push_back(arguments.back());
        twoDashes = !twoDashes;
    }
    for (std::string_view name : qtoptions::kWithEquals) {
        arguments.push_back("-" + std::string(name) + "=" + ValueFor(name, folder));
        arguments.push_back("ccdview-after-" + std::string(name) + "=");
        expected.push_back(arguments.back());
    }
    // What the command line calls an error is Qt's to leave too.
    for (const char* other : {"--platform=xcb", "-d", "--bogus"}) {
        arguments.push_back(other);
        expected.push_back(other);
    }

    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = int(arguments.size());
    {
        const QApplication application(argc, argv.data());
        std::vector<std::string> left(argv.begin(), argv.begin() + argc);
        EXPECT_EQ(left, expected);
        EXPECT_EQ(QGuiApplication::platformName(), "xcb");
    }
}

}  // namespace
