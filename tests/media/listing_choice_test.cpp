// The device the user chose (-d): which device of a listing each form of DEV names, the listing's
// order afterwards, the stand-in opened when nothing matches, and the camera object opening the
// chosen virtual camera.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/media/Devices.h"
#include "capture/media/gst/listing/DeviceChoice.h"
#include "tests/media/PanelFixture.h"

namespace media::gst {
namespace {

class FakeDevice final : public CaptureDevice {
  public:
    FakeDevice(std::string name, std::string path, std::optional<std::string> description = {})
        : properties_{std::move(name), std::move(description), std::move(path)} {}
    const DeviceProperties& Properties() const override { return properties_; }
    std::vector<VideoFormat> Formats() override { return {}; }
    std::vector<DeviceInput> Inputs() override { return {}; }
    bool SelectInput(int) override { return false; }
    GstElementRef CreateSourceElement(const std::optional<VideoFormat>&, int,
                                      std::string&) override {
        return nullptr;
    }

  private:
    DeviceProperties properties_;
};

// A listing as the machine gives it: a virtual camera first, two devices of one name (as two vivid
// devices are), a device with a description, and a file and a device node reached through links,
// as udev's /dev/v4l/by-id links reach a camera.
class Choice : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        node = folder.filePath("video-node").toStdString();
        link = folder.filePath("by-id-link").toStdString();
        std::ofstream(node).put('\n');
        ASSERT_EQ(symlink(node.c_str(), link.c_str()), 0);
        // A device node, as cameras are (character devices compare by device number).
        deviceLink = folder.filePath("device-link").toStdString();
        ASSERT_EQ(symlink("/dev/null", deviceLink.c_str()), 0);
        devices = {
            std::make_shared<FakeDevice>("Bench", "ccdview-test-camera:0"),
            std::make_shared<FakeDevice>("vivid", "/dev/video0"),
            std::make_shared<FakeDevice>("vivid", "/dev/video2"),
            std::make_shared<FakeDevice>("USB Cam", "/dev/video10", "Desk camera"),
            std::make_shared<FakeDevice>("Linked", node),
            std::make_shared<FakeDevice>("Device node", "/dev/null"),
        };
    }

    // The listing's paths after the choice; a stand-in shows as "missing:<its name>".
    std::vector<std::string> PathsAfter(const std::string& wanted) {
        std::vector<std::string> paths;
        for (const CaptureDevicePtr& d : PutDeviceFirst(devices, wanted))
            paths.push_back(IsMissingDevice(*d) ? "missing:" + d->Properties().friendlyName
                                                : d->Properties().devicePath);
        return paths;
    }

    QTemporaryDir folder;
    std::string node, link, deviceLink;
    std::vector<CaptureDevicePtr> devices;
};

TEST_F(Choice, EachFormOfTheDeviceNamesOneAndTheOthersKeepTheirOrder) {
    const std::vector<std::string> listed = PathsAfter("");
    ASSERT_EQ(listed.size(), 6u);
    struct Case {
        std::string wanted;
        std::string first;  // a path of the listing, or the stand-in's name
    };
    const Case cases[] = {
        // A number is a node number, compared as a number (1 is not /dev/video10).
        {"2", "/dev/video2"},
        {"0", "/dev/video0"},
        {"10", "/dev/video10"},
        {"010", "/dev/video10"},
        {"1", "missing:/dev/video1"},
        {"7", "missing:/dev/video7"},
        // A path, also through a link to the node.
        {"/dev/video2", "/dev/video2"},
        {link, node},
        {deviceLink, "/dev/null"},
        {"/dev/video7", "missing:/dev/video7"},
        // A name as listed (the description where there is one), or the device's own name; the
        // first of two that share it.
        {"Desk camera", "/dev/video10"},
        {"USB Cam", "/dev/video10"},
        {"vivid", "/dev/video0"},
        {"Bench", "ccdview-test-camera:0"},
        {"ccdview-test-camera:0", "ccdview-test-camera:0"},
        {"Vivid", "missing:Vivid"},
        {"No Such Cam", "missing:No Such Cam"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        const std::vector<std::string> paths = PathsAfter(c.wanted);
        ASSERT_FALSE(paths.empty());
        EXPECT_EQ(paths.front(), c.first);
        std::vector<std::string> others = listed;
        std::erase(others, c.first);
        EXPECT_EQ(std::vector<std::string>(paths.begin() + 1, paths.end()), others);
    }
}

TEST_F(Choice, TheStandInOffersNothingAndItsOpeningSaysWhy) {
    const CaptureDevicePtr missing = PutDeviceFirst(devices, "7").front();
    ASSERT_TRUE(IsMissingDevice(*missing));
    EXPECT_EQ(missing->Properties().friendlyName, "/dev/video7");
    EXPECT_EQ(missing->Properties().devicePath, "");  // its line names it once
    EXPECT_FALSE(missing->Properties().description);
    EXPECT_TRUE(missing->Formats().empty());
    EXPECT_FALSE(missing->CurrentFormat({}));
    EXPECT_TRUE(missing->Inputs().empty());
    std::string error;
    EXPECT_EQ(missing->CreateSourceElement(std::nullopt, 0, error), nullptr);
    EXPECT_EQ(error, kNoSuchDevice);
    EXPECT_FALSE(IsMissingDevice(*devices.front()));
}

}  // namespace
}  // namespace media::gst

namespace {

constexpr char kOpenFailedText[] = "디바이스를 열지 못했습니다.";

bool Near(QColor c, QColor expected) {
    return std::abs(c.red() - expected.red()) < 40 && std::abs(c.green() - expected.green()) < 40 &&
           std::abs(c.blue() - expected.blue()) < 40;
}

// The camera object, which opens device 0, with two virtual cameras and a device chosen.
class ChosenCamera : public PanelFixture {
  protected:
    void SetUp() override {
        PanelFixture::SetUp();
        setenv("CCDVIEW_TEST_CAMERA", "name=Left,pattern=red;name=Other,pattern=blue", 1);
    }
    void TearDown() override {
        media::RegisterGStreamerClasses({.device = ""});
        PanelFixture::TearDown();
    }
};

TEST_F(ChosenCamera, TheChosenCameraIsTheOneOpened) {
    for (auto [chosen, colour] : {std::pair{"", QColor(Qt::red)},
                                  {"Other", QColor(Qt::blue)},
                                  {"ccdview-test-camera:1", QColor(Qt::blue)},
                                  {"Left", QColor(Qt::red)}}) {
        SCOPED_TRACE(chosen);
        media::RegisterGStreamerClasses({.device = chosen});
        StartPreview();
        ASSERT_TRUE(WaitForFrames(3));
        EXPECT_TRUE(Near(PanelColourAt(174, 109), colour));
        EXPECT_TRUE(messages.empty());
        camera.Close();
    }
}

TEST_F(ChosenCamera, ADeviceThatIsNotThereFailsItsOpeningWithTheBoxAndOneLine) {
    media::RegisterGStreamerClasses({.device = "7"});
    testing::internal::CaptureStderr();
    StartPreview();
    EXPECT_THAT(OwnLines(testing::internal::GetCapturedStderr()),
                ::testing::ElementsAre("ccdview: /dev/video7: no such video capture device"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kOpenFailedText);
    EXPECT_EQ(VideoWindow(), nullptr);

    // The listing of the command line says the same, and lists nothing.
    const media::DeviceListing listing = media::ListVideoDevices({.device = "7"});
    EXPECT_TRUE(listing.devices.empty());
    EXPECT_EQ(listing.failure, "/dev/video7: no such video capture device");

    // A name is said as it was given, made safe for the terminal.
    media::RegisterGStreamerClasses({.device = "Cam\x1b[2J"});
    testing::internal::CaptureStderr();
    camera.StartPreview(image, 0, 349, 219, panel);
    EXPECT_THAT(OwnLines(testing::internal::GetCapturedStderr()),
                ::testing::ElementsAre("ccdview: Cam\\x1b[2J: no such video capture device"));
    EXPECT_EQ(messages.size(), 2u);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    media::RegisterGStreamerClasses();
    media::WaitForPluginPreload();  // the tests change the environment
    Application->Initialize();
    return RUN_ALL_TESTS();
}
