// What the puts of the video window (X11's and Wayland's) are each tested for, on a display server
// of the test's own: the graph fixture on that platform alone, and the cases every put must pass.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <QGuiApplication>
#include <chrono>
#include <string>
#include <thread>

#include "tests/media/GraphFixture.h"

namespace graphtest {

class PutFixture : public GraphFixture {
  protected:
    // The Qt platform the put serves ("xcb", "wayland"); the cases skip on any other.
    virtual const char* Platform() const = 0;

    void SetUp() override {
        if (QGuiApplication::platformName() != Platform())
            GTEST_SKIP() << "no display server of the test's own for " << Platform();
        GraphFixture::SetUp();
    }
    void TearDown() override {
        if (QGuiApplication::platformName() != Platform()) return;
        GraphFixture::TearDown();
        unsetenv("CCDVIEW_TEST_CAMERA");
    }

    // A video window made anew while the stream is stalled (its owner died, a new owner set):
    // once the frames come back the stall ends, as it does for the window it replaced.
    void ExpectAWindowMadeWhileStalledToEndTheStallWithTheFrames() {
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
        QTest::qWait(500);  // no second stall said meanwhile
        const auto lines = OwnLines(testing::internal::GetCapturedStderr());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(),
                  "ccdview: Stalling (ccdview-test-camera:0): frames again, the picture is live");
        EXPECT_FALSE(Video()->property("streamStalled").toBool());
    }

    // A display server that stops answering for 2.5 s (server paused; a grab, a busy machine)
    // holds the picture, not the stream: frames keep coming from the device, none is taken for a
    // stall, and the picture goes on once the server answers again.
    void ExpectAPausedServerToHoldThePictureNotTheStream(pid_t server) {
        auto camera = FirstCamera("name=Cam,pattern=ball");
        ASSERT_TRUE(camera);
        ASSERT_EQ(Render(camera), S_OK);
        Embed();
        testing::internal::CaptureStderr();
        ASSERT_EQ(control->Run(), S_OK);
        ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 5; }, 10000));
        // Resumed from a thread of its own: a user-interface thread held by the server ends too.
        kill(server, SIGSTOP);
        std::thread resume([server] {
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
};

}  // namespace graphtest
