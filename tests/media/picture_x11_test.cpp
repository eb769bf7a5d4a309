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
#include "tests/media/GraphFixture.h"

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

class X11Test : public GraphFixture {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "no Xvfb to put frames on";
        GraphFixture::SetUp();
    }
    void TearDown() override {
        if (QGuiApplication::platformName() != "xcb") return;
        GraphFixture::TearDown();
        unsetenv("CCDVIEW_TEST_CAMERA");
    }
};

// A video window made anew while the stream is stalled (its owner died, a new owner set): once the
// frames come back the stall ends, as it does for the window it replaced.
TEST_F(X11Test, AWindowMadeWhileStalledEndsTheStallWithTheFrames) {
    auto camera = FirstCamera("name=Stalling,pattern=red,stall=20+2500");
    ASSERT_TRUE(camera);
    ASSERT_EQ(Render(camera), S_OK);
    Embed();
    testing::internal::CaptureStderr();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Video()->property("streamStalled").toBool(); }, 10000));
    // The owner's window goes (as with an owner that dies) and a new one is made.
    delete Video();
    Embed();
    ASSERT_NE(Video(), nullptr);
    EXPECT_TRUE(Video()->property("streamStalled").toBool());
    const auto before = FramesPainted();
    // The frames come back 2.5 s after the stall began.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() > before + 20; }, 10000));
    QTest::qWait(500);
    const auto lines = OwnLines(testing::internal::GetCapturedStderr());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "ccdview: Stalling (ccdview-test-camera:0): frames again, the picture is live");
    EXPECT_FALSE(Video()->property("streamStalled").toBool());
}

// A display server that stops answering for a while (paused here; a grab, a busy machine) holds
// the picture, not the stream: frames keep coming from the device, none is taken for a stall, and
// the picture goes on once the server answers again.
TEST_F(X11Test, AServerThatStopsAnsweringHoldsThePictureNotTheStream) {
    auto camera = FirstCamera("name=Cam,pattern=ball");
    ASSERT_TRUE(camera);
    ASSERT_EQ(Render(camera), S_OK);
    Embed();
    testing::internal::CaptureStderr();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 5; }, 10000));
    // Resumed from a thread of its own: a user-interface thread held by the server ends too.
    kill(server, SIGSTOP);
    std::thread resume([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        kill(server, SIGCONT);
    });
    QTest::qWait(3000);  // the stall watch runs meanwhile
    resume.join();
    const auto after = FramesPainted();
    EXPECT_TRUE(QTest::qWaitFor([&] { return FramesPainted() > after + 10; }, 10000));
    const auto lines = OwnLines(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(lines.empty()) << lines.front();
    EXPECT_FALSE(Video()->property("streamStalled").toBool());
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
