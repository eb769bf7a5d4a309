// The built program's command line: its own options, the arguments it leaves to Qt, and the one
// line it prints instead of aborting when no display opens.
#include <gtest/gtest.h>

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

// Runs the program with arguments; set holds NAME=VALUE pairs, and the display variables not set
// there are removed, so that no case opens a window.
Outcome Start(const QStringList& arguments, const std::vector<std::pair<QString, QString>>& set) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    for (const auto& [name, value] : set) env.insert(name, value);
    env.insert("CCDVIEW_TEST_CAMERA", "1");
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(CCDVIEW_PROGRAM, arguments);
    Outcome run;
    if (!program.waitForStarted() || !program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    if (program.exitStatus() == QProcess::NormalExit) run.exitCode = program.exitCode();
    run.out = program.readAllStandardOutput().toStdString();
    run.err = program.readAllStandardError().toStdString();
    return run;
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputWithoutADisplay) {
    struct Case {
        QStringList arguments;
        std::string shows;
    };
    const Case cases[] = {
        {{"--help"}, "Usage: ccdview"},
        {{"-h"}, "man ccdview"},
        // Anywhere on the line, after Qt's arguments too.
        {{"-platform", "xcb", "--help"}, "--version"},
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
        // Outside text is escaped.
        {"control bytes in DISPLAY",
         {},
         {{"DISPLAY", QString(":9\x1b[31m")}},
         {"DISPLAY=':9\\x1B[31m'"}},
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
        for (const std::string& text : c.shows)
            EXPECT_NE(run.err.find(text), std::string::npos) << text << " in " << run.err;
    }
}

}  // namespace
