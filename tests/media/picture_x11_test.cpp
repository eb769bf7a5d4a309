// The video window on X11, where the streaming thread puts the frames straight into it: on an Xvfb
// of this test's own (started here, so that it can be paused without touching another test's
// display). Skipped where Xvfb cannot run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QProcess>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/media/gst/picture/X11Put.h"
#include "tests/media/PutFixture.h"

namespace {

using namespace graphtest;

pid_t server = 0;  // the Xvfb, or 0

// Starts an Xvfb on a display number it finds free itself (-displayfd: two of these tests run at
// once) and points DISPLAY at it; false when none started.
bool StartServer() {
    int number[2];
    if (pipe(number) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(number[0]);
        const std::string fd = std::to_string(number[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(number[1]);
    std::string said;
    char c = 0;
    while (read(number[0], &c, 1) == 1 && c != '\n') said += c;  // once it listens
    close(number[0]);
    if (said.empty() || said.find_first_not_of("0123456789") != std::string::npos) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return false;
    }
    server = pid;
    setenv("DISPLAY", (":" + said).c_str(), 1);
    return true;
}

class X11Test : public PutFixture {
  protected:
    const char* Platform() const override { return "xcb"; }
};

TEST_F(X11Test, AWindowMadeWhileStalledEndsTheStallWithTheFrames) {
    ExpectAWindowMadeWhileStalledToEndTheStallWithTheFrames();
}

TEST_F(X11Test, AServerThatStopsAnsweringHoldsThePictureNotTheStream) {
    ExpectAPausedServerToHoldThePictureNotTheStream(server);
}

// The System V segments process pid made that are attached somewhere (/proc/sysvipc/shm).
int AttachedSegmentsOf(qint64 pid) {
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // the heading
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long long key, id, perms, size, cpid, lpid, attached;
        if (fields >> key >> id >> perms >> size >> cpid >> lpid >> attached && cpid == pid &&
            attached > 0)
            ++count;
    }
    return count;
}
int SegmentsOf(qint64 pid) {
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long long key, id, perms, size, cpid;
        if (fields >> key >> id >> perms >> size >> cpid && cpid == pid) ++count;
    }
    return count;
}

// The program killed while the server has yet to answer the attach of its shared image (the
// server stopped): no System V segment is left behind. The put runs in a process of its own
// (this program again, PutWhileTheServerIsStopped below), which is killed.
TEST_F(X11Test, AProgramKilledWhileItsImageIsAttachedLeavesNoSegment) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CCDVIEW_X11PUT_CHILD", "1");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return child.readAllStandardOutput().contains("ready"); }, 30000))
        << child.readAllStandardError().toStdString();
    kill(server, SIGSTOP);
    child.write("x");
    // Made and attached on the child's side: the attach now waits for the server.
    const bool attaching =
        QTest::qWaitFor([&] { return AttachedSegmentsOf(child.processId()) > 0; }, 10000);
    const qint64 pid = child.processId();
    child.kill();
    child.waitForFinished(10000);
    kill(server, SIGCONT);
    ASSERT_TRUE(attaching) << "no shared image made";
    EXPECT_TRUE(QTest::qWaitFor([&] { return SegmentsOf(pid) == 0; }, 5000))
        << SegmentsOf(pid) << " segment(s) left";
}

// The child of the case above: a window of its own on the test's server, a put aimed at it, and,
// once told the server is stopped, one frame put (which attaches the image and waits).
int PutWhileTheServerIsStopped(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QWindow window;
    window.resize(64, 48);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 2;
    std::unique_ptr<media::gst::X11Put> put = media::gst::X11Put::Create();
    if (put == nullptr) return 3;
    put->SetWindow(window.winId(), 64, 48);
    std::printf("ready\n");
    std::fflush(stdout);
    char go = 0;
    if (read(0, &go, 1) != 1) return 4;
    const std::vector<std::uint8_t> pixels(64 * 48 * 4, 0x80);
    put->Put(pixels.data(), 64 * 4, 64, 48);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("CCDVIEW_X11PUT_CHILD") != nullptr)
        return PutWhileTheServerIsStopped(argc, argv);
    bool listing = false;  // CTest asking for the names: no server needed
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string(argv[i]) == "--gtest_list_tests";
    setenv("QT_QPA_PLATFORM", !listing && StartServer() ? "xcb" : "offscreen", 1);
    const int status = RunGraphTests(argc, argv);
    if (server != 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    return status;
}
