// The video window on Wayland, where the streaming thread puts the frames into a surface of the
// window's own: on a weston (headless, pixman) of this test's own, started here so that it can be
// paused without touching another test's compositor; what reaches its screen is read from its own
// screenshot (weston --debug allows weston-screenshooter). Skipped where weston cannot run.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <string>
#include <thread>

#include "tests/media/GraphFixture.h"

namespace {

using namespace graphtest;

pid_t compositor = 0;  // the weston, or 0
std::string runtime;   // its XDG_RUNTIME_DIR

// Starts weston on a socket of its own in a runtime folder of its own and points the Wayland
// variables at it; false when none started.
bool StartCompositor() {
    char folder[] = "/tmp/ccdview-wayland-XXXXXX";
    if (mkdtemp(folder) == nullptr) return false;
    runtime = folder;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        setenv("XDG_RUNTIME_DIR", folder, 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("weston", "weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
               "--socket=video", "--width=1024", "--height=768", "--idle-time=0", "--no-config",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string socket = runtime + "/video";
    struct stat info {};
    // Up once its socket is there; gone if it exits first.
    while (stat(socket.c_str(), &info) != 0) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        QTest::qWait(20);
    }
    compositor = pid;
    setenv("XDG_RUNTIME_DIR", folder, 1);
    setenv("WAYLAND_DISPLAY", "video", 1);
    unsetenv("DISPLAY");
    return true;
}

// The compositor's screen: how many of its pixels are red; -1 when no screenshot was taken.
long RedPixelsOnScreen() {
    QTemporaryDir dir;
    QProcess shooter;
    shooter.setWorkingDirectory(dir.path());
    shooter.start("weston-screenshooter", {});
    if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0) return -1;
    const QStringList shots = QDir(dir.path()).entryList({"*.png"});
    if (shots.isEmpty()) return -1;
    const QImage shot = QImage(dir.filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
    long red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) red += IsRed(shot.pixelColor(x, y)) ? 1 : 0;
    return red;
}

// Waits until the compositor shows between least and most red pixels.
bool ScreenShowsRed(long least, long most) {
    long red = -1;
    const bool seen = QTest::qWaitFor(
        [&] {
            red = RedPixelsOnScreen();
            return red >= least && red <= most;
        },
        10000);
    if (!seen) std::fprintf(stderr, "red pixels on the screen: %ld\n", red);
    return seen;
}

class WaylandTest : public GraphFixture {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "wayland") GTEST_SKIP() << "no weston to put on";
        GraphFixture::SetUp();
    }
    void TearDown() override {
        if (QGuiApplication::platformName() != "wayland") return;
        GraphFixture::TearDown();
        unsetenv("CCDVIEW_TEST_CAMERA");
    }
};

// A video window made anew while the stream is stalled: once the frames come back the stall ends.
TEST_F(WaylandTest, AWindowMadeWhileStalledEndsTheStallWithTheFrames) {
    auto camera = FirstCamera("name=Stalling,pattern=red,stall=20+2500");
    ASSERT_TRUE(camera);
    ASSERT_EQ(Render(camera), S_OK);
    Embed();
    testing::internal::CaptureStderr();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Video()->property("streamStalled").toBool(); }, 10000));
    delete Video();
    Embed();
    ASSERT_NE(Video(), nullptr);
    EXPECT_TRUE(Video()->property("streamStalled").toBool());
    const auto before = FramesPainted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() > before + 20; }, 10000));
    const auto lines = OwnLines(testing::internal::GetCapturedStderr());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "ccdview: Stalling (ccdview-test-camera:0): frames again, the picture is live");
    EXPECT_FALSE(Video()->property("streamStalled").toBool());
}

// A compositor that stops answering for a while holds the picture, not the stream: no stall is
// reported and the picture goes on once it answers again.
TEST_F(WaylandTest, ACompositorThatStopsAnsweringHoldsThePictureNotTheStream) {
    auto camera = FirstCamera("name=Cam,pattern=ball");
    ASSERT_TRUE(camera);
    ASSERT_EQ(Render(camera), S_OK);
    Embed();
    testing::internal::CaptureStderr();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 5; }, 10000));
    kill(compositor, SIGSTOP);
    std::thread resume([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        kill(compositor, SIGCONT);
    });
    QTest::qWait(3000);  // the stall watch runs meanwhile
    resume.join();
    const auto after = FramesPainted();
    EXPECT_TRUE(QTest::qWaitFor([&] { return FramesPainted() > after + 10; }, 10000));
    const auto lines = OwnLines(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(lines.empty()) << lines.front();
    EXPECT_FALSE(Video()->property("streamStalled").toBool());
}

// The picture on the compositor's screen follows the window: its size, hidden and shown again, a
// stall (black), and the window moved to another owner, as "1" and "2" do; a window closed while
// frames are put leaves nothing behind.
TEST_F(WaylandTest, ThePictureOnTheScreenFollowsTheWindow) {
    auto camera = FirstCamera("name=Red,pattern=red");
    ASSERT_TRUE(camera);
    ASSERT_EQ(Render(camera), S_OK);
    Embed();
    ASSERT_EQ(control->Run(), S_OK);
    const long whole = 349 * 219;
    EXPECT_TRUE(ScreenShowsRed(whole * 9 / 10, whole * 11 / 10)) << "the picture";

    ASSERT_EQ(window->SetWindowPosition(20, 30, 200, 100), S_OK);
    EXPECT_TRUE(ScreenShowsRed(200 * 100 * 9 / 10, 200 * 100 * 11 / 10)) << "resized";

    ASSERT_EQ(window->put_Visible(OAFALSE), S_OK);
    EXPECT_TRUE(ScreenShowsRed(0, 0)) << "hidden";
    ASSERT_EQ(window->put_Visible(OATRUE), S_OK);
    EXPECT_TRUE(ScreenShowsRed(200 * 100 * 9 / 10, 200 * 100 * 11 / 10)) << "shown again";

    // Another owner, in a window of its own.
    QWidget other;
    other.resize(400, 300);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    const HWND otherHandle = winhandle::AllocateWindowHandle(&other);
    ASSERT_EQ(window->put_Owner(static_cast<OAHWND>(otherHandle)), S_OK);
    ASSERT_EQ(window->SetWindowPosition(0, 0, 349, 219), S_OK);
    EXPECT_TRUE(ScreenShowsRed(whole * 9 / 10, whole * 11 / 10)) << "in the other owner";
    ASSERT_EQ(window->put_Owner(static_cast<OAHWND>(ownerHandle)), S_OK);
    EXPECT_TRUE(ScreenShowsRed(whole * 9 / 10, whole * 11 / 10)) << "back in the first owner";

    // The owner's window closed while frames are put: it goes with the video window.
    owner.hide();
    EXPECT_TRUE(ScreenShowsRed(0, 0)) << "the owner closed";
    owner.show();
    EXPECT_TRUE(ScreenShowsRed(whole * 9 / 10, whole * 11 / 10)) << "the owner shown again";
}

}  // namespace

int main(int argc, char** argv) {
    bool listing = false;  // CTest asking for the names: no compositor needed
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string(argv[i]) == "--gtest_list_tests";
    setenv("QT_QPA_PLATFORM", !listing && StartCompositor() ? "wayland" : "offscreen", 1);
    const int status = RunGraphTests(argc, argv);
    if (compositor != 0) {
        kill(compositor, SIGTERM);
        waitpid(compositor, nullptr, 0);
    }
    if (!runtime.empty()) QDir(QString::fromStdString(runtime)).removeRecursively();
    return status;
}
