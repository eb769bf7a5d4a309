// The video window on Wayland, where the streaming thread puts the frames into a surface of the
// window's own: on a weston (headless, pixman) of this test's own, started here so that it can be
// paused without touching another test's compositor; what reaches its screen is read from its own
// screenshot (weston --debug allows weston-screenshooter). Skipped where weston cannot run.
#include <signal.h>

#include <QGuiApplication>
#include <chrono>
#include <string>
#include <thread>

#include "tests/media/PutFixture.h"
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

class WaylandTest : public PutFixture {
  protected:
    const char* Platform() const override { return "wayland"; }
};

TEST_F(WaylandTest, AWindowMadeWhileStalledEndsTheStallWithTheFrames) {
    ExpectAWindowMadeWhileStalledToEndTheStallWithTheFrames();
}

TEST_F(WaylandTest, ACompositorThatStopsAnsweringHoldsThePictureNotTheStream) {
    ExpectAPausedServerToHoldThePictureNotTheStream(compositor.Pid());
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
