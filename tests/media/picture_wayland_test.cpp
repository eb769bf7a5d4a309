// The video window on Wayland, where the streaming thread puts the frames into a surface of the
// window's own: on a weston (headless, pixman) of this test's own, started here so that it can be
// paused without touching another test's compositor; what reaches its screen is read from its own
// screenshot (weston --debug allows weston-screenshooter). Skipped where weston cannot run.
#include <signal.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/media/gst/picture/VideoWidget.h"
#include "capture/media/gst/picture/WaylandPut.h"
#include "tests/media/PutFixture.h"
#include "tests/wayland/Weston.h"

namespace {

using namespace graphtest;

wayland::Weston compositor;

// The compositor's screen: how many of its pixels are of a kind; -1 when no screenshot was taken.
long PixelsOnScreen(const std::function<bool(const QColor&)>& ofKind) {
    const QImage shot = wayland::Screenshot();
    if (shot.isNull()) return -1;
    long count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) count += ofKind(shot.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// Waits until the compositor shows between least and most pixels of a kind.
bool ScreenShows(const std::function<bool(const QColor&)>& ofKind, long least, long most,
                 const char* kind) {
    long count = -1;
    const bool seen = QTest::qWaitFor(
        [&] {
            count = PixelsOnScreen(ofKind);
            return count >= least && count <= most;
        },
        10000);
    if (!seen) std::fprintf(stderr, "%s pixels on the screen: %ld\n", kind, count);
    return seen;
}
bool ScreenShowsRed(long least, long most) {
    return ScreenShows([](const QColor& c) { return IsRed(c); }, least, most, "red");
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

// The picture on the compositor's screen follows the window: its size, hidden and shown again, no
// signal (black), and the window moved to another owner, as "1" and "2" do; a window closed while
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

    // The device's input without a signal: black while the frames go on coming.
    auto* video = qobject_cast<media::gst::VideoWidget*>(Video());
    ASSERT_NE(video, nullptr);
    video->SetNoSignal(true);
    EXPECT_TRUE(ScreenShowsRed(0, 0)) << "no signal";
    video->SetNoSignal(false);
    EXPECT_TRUE(ScreenShowsRed(200 * 100 * 9 / 10, 200 * 100 * 11 / 10)) << "the signal back";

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

// A top-level window of its own on the test's compositor, shown, with a put aimed at a surface
// over its contents.
struct AimedSurface {
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    static constexpr int kPixels = kWidth * kHeight;
    QWidget window;
    std::unique_ptr<media::gst::WaylandPut> put;

    bool Make() {
        window.resize(160, 120);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return false;
        put = media::gst::WaylandPut::Create();
        if (put == nullptr) return false;
        Aim(kWidth, kHeight);
        return true;
    }
    void Aim(int width, int height) {
        QWindow* handle = window.windowHandle();
        const QMargins frame = handle->frameMargins();
        put->SetWindow(media::gst::WaylandPut::SurfaceOf(handle), {frame.left(), frame.top()},
                       {width, height}, 1);
        window.update();  // the window's commit places the surface
    }
    // A buffer lent once the compositor has released one that nothing holds.
    std::shared_ptr<std::uint8_t> Lend() {
        std::shared_ptr<std::uint8_t> buffer;
        return QTest::qWaitFor([&] { return (buffer = put->Lend(kWidth, kHeight)) != nullptr; },
                               5000)
                   ? buffer
                   : nullptr;
    }
    media::gst::WaylandPut::Outcome Put(const std::uint8_t* pixels) {
        return put->Put(pixels, kWidth * 4, kWidth, kHeight);
    }
};

void Fill(std::uint8_t* pixels, int count, std::uint32_t bgrx) {
    for (int i = 0; i < count; ++i) std::memcpy(pixels + std::ptrdiff_t(i) * 4, &bgrx, 4);
}
bool Holds(const std::uint8_t* pixels, int count, std::uint32_t bgrx) {
    for (int i = 0; i < count; ++i)
        if (std::memcmp(pixels + std::ptrdiff_t(i) * 4, &bgrx, 4) != 0) return false;
    return true;
}
// Within a level or two of the colour. weston's screenshot takes the output's fourth bytes, which
// its renderer copies from an XRGB8888 frame's, for alpha and divides the colour by them: frames
// shown this way keep fourth bytes near 0xff (the scaler leaves 0xfd).
bool ScreenShowsColour(std::uint32_t bgrx, long least, long most) {
    const QColor colour = QColor::fromRgb(bgrx & 0xffffffu);
    const auto near = [colour](const QColor& c) {
        return std::abs(c.red() - colour.red()) <= 2 && std::abs(c.green() - colour.green()) <= 2 &&
               std::abs(c.blue() - colour.blue()) <= 2;
    };
    return ScreenShows(near, least, most, "frame-coloured");
}

// A frame written into a lent buffer is committed as it is (the third with every buffer lent,
// where a copy would find none); a buffer is not lent again while it is held, nor for another
// size, and a frame to copy never writes into one held: with all three held it is dropped.
TEST_F(WaylandTest, AFrameWrittenIntoALentBufferIsPutAsItIs) {
    AimedSurface aimed;
    ASSERT_TRUE(aimed.Make());
    EXPECT_EQ(aimed.put->Lend(AimedSurface::kWidth / 2, AimedSurface::kHeight), nullptr);
    constexpr long kAll = AimedSurface::kPixels;
    const std::uint32_t colours[] = {0xff804020u, 0xfe208040u, 0xfd402080u};
    std::vector<std::shared_ptr<std::uint8_t>> held;
    for (const std::uint32_t colour : colours) {
        std::shared_ptr<std::uint8_t> buffer = aimed.Lend();
        ASSERT_NE(buffer, nullptr);
        for (const auto& other : held) EXPECT_NE(buffer.get(), other.get());
        Fill(buffer.get(), AimedSurface::kPixels, colour);
        ASSERT_EQ(aimed.Put(buffer.get()), media::gst::WaylandPut::Outcome::Sent);
        EXPECT_TRUE(ScreenShowsColour(colour, kAll, kAll)) << std::hex << colour;
        held.push_back(std::move(buffer));
    }
    EXPECT_EQ(aimed.put->Lend(AimedSurface::kWidth, AimedSurface::kHeight), nullptr);
    const std::vector<std::uint8_t> frame(std::size_t(AimedSurface::kPixels) * 4, 0x33);
    EXPECT_EQ(aimed.Put(frame.data()), media::gst::WaylandPut::Outcome::Dropped);
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_TRUE(Holds(held[i].get(), AimedSurface::kPixels, colours[i])) << "buffer " << i;
    // One given back (the compositor released it for the next) is lent again.
    const std::uint8_t* givenBack = held[1].get();
    held.erase(held.begin() + 1);
    const std::shared_ptr<std::uint8_t> again = aimed.Lend();
    EXPECT_EQ(again.get(), givenBack);
}

// How many mappings of the put's buffer pools this process has.
int PoolMappings() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int count = 0;
    while (std::getline(maps, line)) count += line.find("memfd:ccdview-frames") != line.npos;
    return count;
}

// A lent buffer stays mapped, written and read, while its holder keeps it on another thread after
// the put or its pool (the window resized, a frame of the new size put) has gone; its mapping goes
// with the holder.
TEST_F(WaylandTest, ALentBufferOutlivesThePutAndItsPool) {
    struct Case {
        const char* name;
        bool putGoes;  // else the pool is made anew
        int mappingsLeft;
    };
    for (const Case& c : {Case{"the put goes", true, 0}, Case{"the pool goes", false, 1}}) {
        SCOPED_TRACE(c.name);
        AimedSurface aimed;
        ASSERT_TRUE(aimed.Make());
        std::shared_ptr<std::uint8_t> buffer = aimed.Lend();
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(PoolMappings(), 1);
        if (c.putGoes) {
            aimed.put.reset();
        } else {
            constexpr int kWidth = AimedSurface::kWidth / 2;
            aimed.Aim(kWidth, AimedSurface::kHeight);
            const std::vector<std::uint8_t> frame(std::size_t(kWidth) * AimedSurface::kHeight * 4);
            EXPECT_EQ(aimed.put->Put(frame.data(), kWidth * 4, kWidth, AimedSurface::kHeight),
                      media::gst::WaylandPut::Outcome::Sent);
            EXPECT_EQ(PoolMappings(), 2);
        }
        std::thread holder([&buffer] {
            Fill(buffer.get(), AimedSurface::kPixels, 0x00102030u);
            EXPECT_TRUE(Holds(buffer.get(), AimedSurface::kPixels, 0x00102030u));
            buffer.reset();
        });
        holder.join();
        EXPECT_EQ(PoolMappings(), c.mappingsLeft);
    }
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
