// The video window on X11, where the streaming thread puts the frames straight into it: on an Xvfb
// of this test's own (started here, so that it can be paused without touching another test's
// display). Skipped where Xvfb cannot run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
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

// A window of its own on the test's server, shown, with a put aimed at it.
struct AimedWindow {
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    QWindow window;
    std::unique_ptr<media::gst::X11Put> put;

    bool Make() {
        window.resize(kWidth, kHeight);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return false;
        put = media::gst::X11Put::Create();
        if (put == nullptr) return false;
        put->SetWindow(window.winId(), kWidth, kHeight);
        return true;
    }
    // An image lent once the server has read the last frame.
    std::shared_ptr<std::uint8_t> Lend() {
        std::shared_ptr<std::uint8_t> image;
        return QTest::qWaitFor([&] { return (image = put->Lend(kWidth, kHeight)) != nullptr; },
                               5000)
                   ? image
                   : nullptr;
    }
    // What the server shows at (x, y).
    QRgb Shown(int x, int y) const {
        return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage().pixel(x, y);
    }
};

void Fill(std::uint8_t* pixels, int count, std::uint32_t bgrx) {
    for (int i = 0; i < count; ++i) std::memcpy(pixels + std::ptrdiff_t(i) * 4, &bgrx, 4);
}

// A frame written into a lent image goes as it is, its fourth bytes unread; an image is not lent
// again while it is held, nor for another size, and a frame copied finds none while all are.
TEST_F(X11Test, AFrameWrittenIntoALentImageIsPutAsItIs) {
    AimedWindow aimed;
    ASSERT_TRUE(aimed.Make());
    EXPECT_EQ(aimed.put->Lend(AimedWindow::kWidth / 2, AimedWindow::kHeight), nullptr);
    constexpr int kPixels = AimedWindow::kWidth * AimedWindow::kHeight;
    std::vector<std::shared_ptr<std::uint8_t>> held;
    for (const std::uint32_t colour : {0x00804020u, 0x12208040u, 0xfd402080u}) {
        std::shared_ptr<std::uint8_t> image = aimed.Lend();
        ASSERT_NE(image, nullptr);
        for (const auto& other : held) EXPECT_NE(image.get(), other.get());
        Fill(image.get(), kPixels, colour);
        ASSERT_EQ(aimed.put->Put(image.get(), AimedWindow::kWidth * 4, AimedWindow::kWidth,
                                 AimedWindow::kHeight),
                  media::gst::X11Put::Outcome::Sent);
        const QRgb expected = 0xff000000u | (colour & 0xffffffu);
        EXPECT_TRUE(QTest::qWaitFor([&] { return aimed.Shown(10, 10) == expected; }, 5000))
            << std::hex << aimed.Shown(10, 10) << " shown, not " << expected;
        held.push_back(std::move(image));
    }
    // All three held: a frame to copy finds no image once the server has read the last (dropped
    // until then), and none is lent.
    std::vector<std::uint8_t> frame(std::size_t(kPixels) * 4, 0x33);
    media::gst::X11Put::Outcome copied = media::gst::X11Put::Outcome::Dropped;
    const bool answered = QTest::qWaitFor(
        [&] {
            copied = aimed.put->Put(frame.data(), AimedWindow::kWidth * 4, AimedWindow::kWidth,
                                    AimedWindow::kHeight);
            return copied != media::gst::X11Put::Outcome::Dropped;
        },
        5000);
    EXPECT_TRUE(answered);
    EXPECT_EQ(copied, media::gst::X11Put::Outcome::NotSent);
    EXPECT_EQ(aimed.put->Lend(AimedWindow::kWidth, AimedWindow::kHeight), nullptr);
    // One given back is lent again.
    const std::uint8_t* givenBack = held[1].get();
    held.erase(held.begin() + 1);
    const std::shared_ptr<std::uint8_t> again = aimed.Lend();
    EXPECT_EQ(again.get(), givenBack);
}

// An image lent stays the holder's after the put has gone, and its segment goes with the last
// holder.
TEST_F(X11Test, ALentImageOutlivesThePut) {
    AimedWindow aimed;
    ASSERT_TRUE(aimed.Make());
    std::shared_ptr<std::uint8_t> image = aimed.Lend();
    ASSERT_NE(image, nullptr);
    aimed.put.reset();
    Fill(image.get(), AimedWindow::kWidth * AimedWindow::kHeight, 0x00102030u);
    EXPECT_EQ(SegmentsOf(getpid()), 1);
    image.reset();
    EXPECT_TRUE(QTest::qWaitFor([] { return SegmentsOf(getpid()) == 0; }, 5000))
        << SegmentsOf(getpid()) << " segment(s) left";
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
