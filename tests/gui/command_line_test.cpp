// The built program's command line: its own options, the arguments it leaves to Qt, and the one
// line it prints instead of aborting when no display opens.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program (or a copy of it) with arguments; set holds NAME=VALUE pairs, and the display
// variables not set there are removed, so that no case opens a window; one virtual camera unless
// set says otherwise. A standard output file
// takes what the program writes there.
Outcome Start(const QStringList& arguments, const std::vector<std::pair<QString, QString>>& set,
              const QString& standardOutput = {}, const QString& program = CCDVIEW_PROGRAM) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_DEBUG_PLUGINS", "QT_LOGGING_RULES"})
        env.remove(name);
    env.insert("CCDVIEW_TEST_CAMERA", "1");
    for (const auto& [name, value] : set) env.insert(name, value);
    QProcess process;
    process.setProcessEnvironment(env);
    if (!standardOutput.isEmpty()) process.setStandardOutputFile(standardOutput);
    process.start(program, arguments);
    Outcome run;
    if (!process.waitForStarted() || !process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    if (process.exitStatus() == QProcess::NormalExit) run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputWithoutADisplay) {
    struct Case {
        QStringList arguments;
        std::string shows;
    };
    const Case cases[] = {
        {{"--help"}, "Usage: ccdview"},
        {{"-h"}, "Usage: ccdview"},
        // Anywhere on the line, after Qt's arguments too.
        {{"-platform", "xcb", "--help"}, "Usage: ccdview"},
        {{"--version"}, "ccdview " CCDVIEW_VERSION "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = Start(c.arguments, {});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.out.find(c.shows), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

// Every option the program takes, and the manual as it can be read from where the program is:
// the page the build made beside it, or the installed page.
TEST(CommandLine, HelpListsEveryOptionAndWhereTheManualIs) {
    const Outcome run = Start({"--help"}, {});
    ASSERT_EQ(run.exitCode, 0);
    for (const char* option : {"-d, --device DEV", "--list-devices", "-h, --help", "--version",
                               "-platform", "CCDVIEW_TEST_CAMERA"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option << " in " << run.out;
    const QString page = QFileInfo(CCDVIEW_PROGRAM).absolutePath() + "/packaging/ccdview.1";
    ASSERT_TRUE(QFileInfo(page).isFile()) << page.toStdString();
    EXPECT_NE(run.out.find("\nThe manual: man -l " + page.toStdString() + "\n"), std::string::npos)
        << run.out;

    // A program with no manual beside it is an installed one.
    const QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString copy = elsewhere.filePath("ccdview");
    ASSERT_TRUE(QFile::copy(CCDVIEW_PROGRAM, copy));
    const Outcome installed = Start({"-h"}, {}, {}, copy);
    EXPECT_EQ(installed.exitCode, 0);
    EXPECT_NE(installed.out.find("\nThe manual: man ccdview\n"), std::string::npos)
        << installed.out;
}

// As coreutils: an answer that cannot be written fails, with why.
TEST(CommandLine, HelpAndVersionFailWhenStandardOutputCannotBeWritten) {
    ASSERT_TRUE(QFileInfo("/dev/full").exists());
    for (const char* option : {"--help", "-h", "--version", "--list-devices"}) {
        SCOPED_TRACE(option);
        const Outcome run = Start({option}, {}, "/dev/full");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "ccdview: write error: No space left on device\n");
    }
}

// The listing needs no display: one line per camera in the order the program takes them, the
// chosen device first.
TEST(CommandLine, ListDevicesListsTheCamerasWithoutADisplay) {
    const bool machineHasNodes = QDir("/sys/class/video4linux").exists();
    const QString two = "name=Left;name=Other,description=Bench right";
    struct Case {
        QStringList arguments;
        std::string lines;  // the listing begins with them (the machine's own devices follow)
    };
    const std::string inOrder =
        "CAM1 : Left  ccdview-test-camera:0\nCAM2 : Bench right  ccdview-test-camera:1\n";
    const std::string otherFirst =
        "CAM1 : Bench right  ccdview-test-camera:1\nCAM2 : Left  ccdview-test-camera:0\n";
    const Case cases[] = {
        {{"--list-devices"}, inOrder},
        // -d in each of its forms, before or after --list-devices, between Qt's options.
        {{"--list-devices", "-d", "Bench right"}, otherFirst},
        {{"-d", "Other", "--list-devices"}, otherFirst},
        {{"--list-devices", "--device", "ccdview-test-camera:1"}, otherFirst},
        {{"--list-devices", "--device=Other"}, otherFirst},
        {{"--list-devices", "-dOther"}, otherFirst},
        {{"-style", "fusion", "-d", "Other", "-reverse", "--list-devices"}, otherFirst},
        {{"--list-devices", "-d", "Other", "-d", "Left"}, inOrder},  // the last one counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = Start(c.arguments, {{"CCDVIEW_TEST_CAMERA", two}});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        if (machineHasNodes)
            EXPECT_EQ(run.out.substr(0, c.lines.size()), c.lines);
        else
            EXPECT_EQ(run.out, c.lines);
    }

    // Names are made safe for the terminal.
    const Outcome escaped =
        Start({"--list-devices"}, {{"CCDVIEW_TEST_CAMERA", QString("name=A\x1b[2Jb")}});
    EXPECT_EQ(escaped.exitCode, 0);
    EXPECT_EQ(escaped.out.rfind("CAM1 : A\\x1b[2Jb  ccdview-test-camera:0\n", 0), 0u)
        << escaped.out;
}

TEST(CommandLine, ListDevicesSaysWhenThereIsNothingToList) {
    if (QDir("/sys/class/video4linux").exists()) GTEST_SKIP() << "this machine has video nodes";
    struct Case {
        QStringList arguments;
        QString testCamera;
        std::string line;
    };
    const Case cases[] = {
        {{"--list-devices"}, "", "ccdview: no video capture device found\n"},
        // A chosen device that is not there, said as its opening says it.
        {{"--list-devices", "-d", "7"},
         "1",
         "ccdview: /dev/video7: no such video capture device\n"},
        {{"--list-devices", "-d", "/dev/video3"},
         "1",
         "ccdview: /dev/video3: no such video capture device\n"},
        // The value of -d is the next argument, whatever it looks like.
        {{"-d", "-style", "--list-devices"},
         "1",
         "ccdview: -style: no such video capture device\n"},
        {{"--list-devices", "--device", "No\x1b[2JCam"},
         "1",
         "ccdview: No\\x1b[2JCam: no such video capture device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = Start(c.arguments, {{"CCDVIEW_TEST_CAMERA", c.testCamera}});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.line);
    }
}

// Arguments that neither the program nor Qt takes stop it at once, with no display needed: one
// line and status 2. Qt's own options, with their values, still go to Qt.
TEST(CommandLine, UnknownArgumentsAreOneLineAndStatusTwo) {
    struct Case {
        QStringList arguments;
        std::string line;
    };
    const Case cases[] = {
        {{"--bogus"}, "ccdview: unknown option '--bogus'\n"},
        {{"-x"}, "ccdview: unknown option '-x'\n"},
        {{"--"}, "ccdview: unknown option '--'\n"},
        {{"-"}, "ccdview: unknown option '-'\n"},
        // Qt reads no value after '=' for -platform.
        {{"--platform=xcb"}, "ccdview: unknown option '--platform=xcb'\n"},
        {{"/dev/video1"}, "ccdview: unexpected argument '/dev/video1'\n"},
        // Before --help, as it is read; a value of Qt's is not an argument of its own.
        {{"--bogus", "--help"}, "ccdview: unknown option '--bogus'\n"},
        {{"-qwindowtitle", "--title", "--bogus"}, "ccdview: unknown option '--bogus'\n"},
        {{"-d"}, "ccdview: option '-d' needs a device\n"},
        {{"--device"}, "ccdview: option '--device' needs a device\n"},
        {{"--device="}, "ccdview: option '--device' needs a device\n"},
        {{"-d", ""}, "ccdview: option '-d' needs a device\n"},
        {{QString("--x\x1b[31m")}, "ccdview: unknown option '--x\\x1b[31m'\n"},
        {{QString::fromUtf8("-\xe2\x80\xae")}, "ccdview: unknown option '-\\xe2\\x80\\xae'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = Start(c.arguments, {});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.line);
    }

    // Qt 6's options (one dash or two, values after them or after '='), and -d: with no display
    // they reach the display's line, not an argument's.
    const QStringList qtOptions[] = {
        {"-style", "fusion"},
        {"-style=fusion"},
        {"--stylesheet", "none.qss"},
        {"-reverse"},
        {"--widgetcount"},
        {"-qwindowtitle", "T"},
        {"-qwindowgeometry", "9x9"},
        {"-qwindowicon", "none.png"},
        {"-platformtheme", "none"},
        {"-session", "s"},
        {"-geometry", "9x9"},
        {"-title", "T"},
        {"-name", "n"},
        {"-nograb"},
        {"-dograb"},
        {"-qmljsdebugger=port:1"},
        {"-d", "7"},
        {"--device=Other"},
    };
    for (const QStringList& arguments : qtOptions) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Outcome run = Start(arguments, {});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind("ccdview: cannot open a display (", 0), 0u) << run.err;
    }
}

TEST(CommandLine, NoDisplayGivesOneLineNamingTheVariablesAndStatusOne) {
    struct Case {
        const char* what;
        QStringList arguments;
        std::vector<std::pair<QString, QString>> set;
        std::vector<std::string> shows;  // in the line
    };
    // Wayland's client library complains on its own line without a runtime folder.
    const QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const Case cases[] = {
        {"neither set", {}, {}, {"DISPLAY unset", "WAYLAND_DISPLAY unset"}},
        {"an X display that is not there",
         {},
         {{"DISPLAY", ":987"}},
         {"DISPLAY=':987'", "WAYLAND_DISPLAY unset", "could not connect"}},
        {"a Wayland socket that is not there",
         {},
         {{"QT_QPA_PLATFORM", "wayland"},
          {"WAYLAND_DISPLAY", "ccdview-test-none"},
          {"XDG_RUNTIME_DIR", runtime.path()}},
         {"WAYLAND_DISPLAY='ccdview-test-none'"}},
        // Qt's own arguments reach Qt: -platform is read.
        {"an unknown platform given to Qt",
         {"-platform", "nosuchplatform"},
         {},
         {"nosuchplatform"}},
        // Outside text is escaped: C0 and C1 controls, bidi overrides.
        {"control bytes in DISPLAY",
         {},
         {{"DISPLAY", QString(":9\x1b[31m")}},
         {"DISPLAY=':9\\x1b[31m'"}},
        {"a C1 control sequence and a bidi override in DISPLAY",
         {},
         {{"DISPLAY", QString::fromUtf8(":9\xc2\x9b"
                                        "31m\xe2\x80\xae")}},
         {"DISPLAY=':9\\xc2\\x9b31m\\xe2\\x80\\xae'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = Start(c.arguments, c.set);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(run.err.rfind("ccdview: cannot open a display (", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("\xc2\x9b"), std::string::npos) << run.err;
        for (const std::string& text : c.shows)
            EXPECT_NE(run.err.find(text), std::string::npos) << text << " in " << run.err;
    }
}

// With Qt's debug output asked for, it still reaches standard error, and the line's reason is why
// the display did not open, not Qt's first message.
TEST(CommandLine, NoDisplayLineGivesQtsReasonBesideItsDebugOutput) {
    const Outcome run = Start({}, {{"DISPLAY", ":77"}, {"QT_DEBUG_PLUGINS", "1"}});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    const std::string line =
        "ccdview: cannot open a display (DISPLAY=':77', WAYLAND_DISPLAY unset): could not connect "
        "to display :77\n";
    ASSERT_GT(run.err.size(), line.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - line.size()), line) << run.err;
    EXPECT_NE(run.err.find("qt.core.plugin.factoryloader: checking directory path"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("ccdview:"), run.err.size() - line.size()) << run.err;
}

// Started with a standard descriptor closed: the files the program opens do not take its number.
// A closed standard output is a write error, as a full one is (the listing went into the socket
// that took descriptor 1); a closed standard input changes nothing.
TEST(CommandLine, AClosedStandardDescriptorIsNotWrittenThroughAnotherFile) {
    struct Case {
        const char* redirect;
        int exitCode;
        std::string out, err;
    };
    const Case cases[] = {
        {">&-", 1, "", "ccdview: write error: Bad file descriptor\n"},
        {"<&-", 0, "CAM1 : Test Camera  ccdview-test-camera:0\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirect);
        const Outcome run =
            Start({"-c", QString("exec \"$0\" --list-devices %1").arg(c.redirect), CCDVIEW_PROGRAM},
                  {}, {}, "/bin/sh");
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
