// The camera the user means, on two vivid devices (/dev/video0 and /dev/video1, each its own
// colour) in a guest under Xvfb (vm-run): with no choice the program's left panel shows
// /dev/video0, a choice by number, path, link or name shows the device it names, a device that is
// not there is the message box and one line, and the built program lists both in node order.
#include <gmock/gmock.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdlib>
#include <sstream>

#include "capture/media/Register.h"
#include "tests/gui/WindowFixture.h"
#include "tests/v4l2/VividDevice.h"

using namespace gui;

namespace {

constexpr char kOpenFailedText[] = "디바이스를 열지 못했습니다.";
constexpr char kOtherDevice[] = "/dev/video1";
constexpr int kFrameTimeoutMs = 120000;  // a guest converts frames slowly

// Indices in vivid's "Test Pattern" and "OSD Text Mode" menus.
constexpr int kGreen = 8, kBlue = 9, kNoText = 2;

enum class Colour { Green, Blue, Red, Other };

std::ostream& operator<<(std::ostream& os, Colour c) {
    constexpr const char* kNames[] = {"green", "blue", "red", "another colour"};
    return os << kNames[int(c)];
}

Colour Sees(const QColor& c) {
    if (c.green() > 150 && c.red() < 80 && c.blue() < 80) return Colour::Green;
    if (c.blue() > 150 && c.red() < 80 && c.green() < 80) return Colour::Blue;
    if (IsRed(c)) return Colour::Red;
    return Colour::Other;
}

bool Show(const char* node, int pattern) {
    const vivid::Device device(node);
    return device.SetControl("Test Pattern", pattern) &&
           device.SetControl("OSD Text Mode", kNoText);
}

// Two vivid webcams: /dev/video0 green, /dev/video1 blue (both named "vivid" by the driver).
class TwoWebcams : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetTestCamera(nullptr);
        ASSERT_TRUE(Show(vivid::kDevice, kGreen));
        ASSERT_TRUE(Show(kOtherDevice, kBlue));
    }
    void TearDown() override {
        WindowTest::TearDown();
        media::RegisterGStreamerClasses({.device = ""});
    }
    Colour LeftPanel() { return Sees(ColorAt(Grab(form), form->Panel_CCD1, 174, 109)); }
    void OpenAndWaitForThePicture() {
        Open();
        ASSERT_TRUE(WaitForFrames(form->Panel_CCD1, 3, kFrameTimeoutMs));
        EXPECT_TRUE(Messages().empty());
    }
};

TEST_F(TwoWebcams, WithNoChoiceTheLeftPanelShowsTheFirstNode) {
    OpenAndWaitForThePicture();
    EXPECT_EQ(LeftPanel(), Colour::Green);
    // The colours swapped: still the first node, now blue ("1" opens device 0 again).
    ASSERT_TRUE(Show(vivid::kDevice, kBlue));
    ASSERT_TRUE(Show(kOtherDevice, kGreen));
    form->Button1->Click();
    ASSERT_TRUE(WaitUntil([&] { return LeftPanel() == Colour::Blue; }, kFrameTimeoutMs));
    EXPECT_TRUE(Messages().empty());
}

struct ChoiceCase {
    const char* name;
    std::string device;      // -d's value; "link" for a link to /dev/video1
    const char* testCamera;  // CCDVIEW_TEST_CAMERA, or null
    Colour shown;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class Chosen : public TwoWebcams, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(Chosen, TheLeftPanelShowsTheDeviceChosen) {
    const ChoiceCase& c = GetParam();
    SetTestCamera(c.testCamera);
    std::string device = c.device;
    QTemporaryDir folder;
    if (device == "link") {
        // As udev's /dev/v4l/by-id and by-path links name a camera.
        ASSERT_TRUE(folder.isValid());
        device = folder.filePath("usb-Camera-video-index0").toStdString();
        ASSERT_EQ(symlink(kOtherDevice, device.c_str()), 0);
    }
    media::RegisterGStreamerClasses({.device = device});
    OpenAndWaitForThePicture();
    EXPECT_EQ(LeftPanel(), c.shown);
    // "1" opens the same device again.
    form->Button1->Click();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1, 3, kFrameTimeoutMs));
    EXPECT_EQ(LeftPanel(), c.shown);
}

// The virtual camera (red) is listed before both devices unless the choice names another.
INSTANTIATE_TEST_SUITE_P(
    Vivid, Chosen,
    ::testing::Values(ChoiceCase{"Number", "1", nullptr, Colour::Blue},
                      ChoiceCase{"Path", kOtherDevice, nullptr, Colour::Blue},
                      ChoiceCase{"Link", "link", nullptr, Colour::Blue},
                      ChoiceCase{"VirtualCameraFirst", "", "pattern=red", Colour::Red},
                      ChoiceCase{"NumberBeforeVirtualCamera", "1", "pattern=red", Colour::Blue},
                      // Both devices are named "vivid": the name gives the first of them.
                      ChoiceCase{"SharedNameBeforeVirtualCamera", "vivid", "pattern=red",
                                 Colour::Green},
                      ChoiceCase{"SecondVirtualCameraByName", "Bench",
                                 "pattern=blue;name=Bench,pattern=red", Colour::Red}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

TEST_F(TwoWebcams, ADeviceThatIsNotThereIsTheMessageAndOneLine) {
    media::RegisterGStreamerClasses({.device = "7"});
    testing::internal::CaptureStderr();
    Open();
    ASSERT_TRUE(WaitUntil([&] { return !Messages().empty(); }, kFrameTimeoutMs));
    EXPECT_THAT(OwnLines(testing::internal::GetCapturedStderr()),
                ::testing::ElementsAre("ccdview: /dev/video7: no such video capture device"));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, kOpenFailedText);
    EXPECT_EQ(FramesPainted(VideoWindowIn(form->Panel_CCD1)), 0u);
    EXPECT_EQ(VideoWindowIn(form->Panel_CCD2), nullptr);
}

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// The built program with no display, as a user lists the cameras from a shell.
Outcome RunProgram(const QStringList& arguments, const char* testCamera) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "CCDVIEW_TEST_CAMERA"})
        env.remove(name);
    if (testCamera != nullptr) env.insert("CCDVIEW_TEST_CAMERA", testCamera);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(CCDVIEW_PROGRAM, arguments);
    Outcome run;
    if (!process.waitForFinished(kFrameTimeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

TEST(TwoWebcamsListed, InNodeOrderAfterTheVirtualCamerasTheChosenFirst) {
    struct Case {
        QStringList arguments;
        const char* testCamera;
        std::string out;
    };
    const Case cases[] = {
        {{"--list-devices"}, nullptr, "CAM1 : vivid  /dev/video0\nCAM2 : vivid  /dev/video1\n"},
        {{"--list-devices", "-d", "1"},
         nullptr,
         "CAM1 : vivid  /dev/video1\nCAM2 : vivid  /dev/video0\n"},
        {{"--list-devices"},
         "1",
         "CAM1 : Test Camera  ccdview-test-camera:0\nCAM2 : vivid  /dev/video0\n"
         "CAM3 : vivid  /dev/video1\n"},
        {{"--list-devices", "--device=/dev/video1"},
         "1",
         "CAM1 : vivid  /dev/video1\nCAM2 : Test Camera  ccdview-test-camera:0\n"
         "CAM3 : vivid  /dev/video0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = RunProgram(c.arguments, c.testCamera);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
    const Outcome missing = RunProgram({"--list-devices", "-d", "7"}, nullptr);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "ccdview: /dev/video7: no such video capture device\n");
}

}  // namespace
