// The video window on Wayland, where the streaming thread puts the frames into a surface of the
// window's own: on a weston (headless, pixman) of this test's own, started here so that it can be
// paused without touching another test's compositor; what reaches its screen is read from its own
// screenshot (weston --debug allows weston-screenshooter). Skipped where weston cannot run.
#include <signal.h>

#include <QGuiApplication>
#include <chrono>
#include <string>
#include <thread>

#include "tests/media/GraphFixture.h"
#include "tests/wayland/Weston.h"

namespace {

using namespace graphtest;

wayland::Weston compositor;

// The compositor's screen: how many of its pixels are red; -1 when no screenshot was taken.
long RedPixelsOnScreen() {
    const QImage shot = wayland::Screenshot();
    if (shot.isNull()) return -1;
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
    kill(compositor.Pid(), SIGSTOP);
    std::thread resume([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        kill(compositor.Pid(), SIGCONT);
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
    setenv("QT_QPA_PLATFORM", !listing && compositor.Start() ? "wayland" : "offscreen", 1);
    const int status = RunGraphTests(argc, argv);
    compositor.Stop();
    return status;
}
