// The camera object over the real GStreamer classes and the virtual cameras of CCDVIEW_TEST_CAMERA:
// the live picture in a panel, a device that cannot start, a capture card routed to its composite
// input, and nothing left alive after Close.
#include <gtest/gtest.h>

#include <QColor>
#include <QTest>
#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>

#include "tests/media/PanelFixture.h"

namespace {

constexpr char kOpenFailedText[] = "디바이스를 열지 못했습니다.";

// The program's left panel; each case names its virtual cameras.
class CamTest : public PanelFixture {
  protected:
    void StartPreview(const char* testCamera) {
        setenv("CCDVIEW_TEST_CAMERA", testCamera, 1);
        PanelFixture::StartPreview();
    }
};

bool Near(QColor c, QColor expected) {
    return std::abs(c.red() - expected.red()) < 40 && std::abs(c.green() - expected.green()) < 40 &&
           std::abs(c.blue() - expected.blue()) < 40;
}

TEST_F(CamTest, StartPreviewShowsTheLivePictureInThePanel) {
    // A capture size other than the preview's: the picture is scaled to fill the window.
    StartPreview("sizes=640x480+320x240,pattern=red");
    ASSERT_TRUE(WaitForFrames(3));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(camera.IsOpen());
    EXPECT_EQ(VideoWindow()->geometry(), QRect(0, 0, 349, 219));
    for (auto [x, y] : {std::pair{0, 0}, {348, 0}, {0, 218}, {348, 218}, {174, 109}})
        EXPECT_TRUE(Near(PanelColourAt(x, y), Qt::red)) << x << "," << y;
    EXPECT_FALSE(Near(PanelColourAt(349, 109), Qt::red));  // the panel's own last column
    EXPECT_GT(media::LiveObjectCount(), 0);

    camera.Close();
    EXPECT_FALSE(camera.IsOpen());
    EXPECT_EQ(VideoWindow(), nullptr);
    EXPECT_EQ(media::LiveObjectCount(), 0);
}

TEST_F(CamTest, ADeviceThatCannotStartShowsTheMessageOnce) {
    StartPreview("fail=start,pattern=red");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kOpenFailedText);
    EXPECT_EQ(messages[0].caption, "Error");
    QTest::qWait(200);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(VideoWindow(), nullptr);  // no window left showing in the panel

    // Opening it again: once more, not twice.
    camera.StartPreview(image, 0, 349, 219, panel);
    EXPECT_EQ(messages.size(), 2u);
}

// The pixel formats of common webcams, decoded on the way to the panel: at a size of their own and
// at the preview's size.
class WebcamFormat : public CamTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WebcamFormat, ShowsItsPicture) {
    StartPreview(GetParam());
    ASSERT_TRUE(WaitForFrames(2));
    EXPECT_TRUE(messages.empty());
    for (auto [x, y] : {std::pair{0, 0}, {348, 218}, {174, 109}})
        EXPECT_TRUE(Near(PanelColourAt(x, y), Qt::red)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Formats, WebcamFormat,
                         ::testing::Values("format=MJPG,sizes=640x480,pattern=red",
                                           "format=MJPG,sizes=640x480+349x219,pattern=red",
                                           "format=NV12,sizes=640x360,pattern=red",
                                           "format=YUY2,sizes=320x240,pattern=red"),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param; *c != ',' && *c != 0; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name + "_" + std::to_string(info.index);
                         });

struct CardCase {
    const char* name;
    const char* camera;
    QColor shown;
};

class CaptureCard : public CamTest, public ::testing::WithParamInterface<CardCase> {};

TEST_P(CaptureCard, TheCompositeInputShows) {
    StartPreview(GetParam().camera);
    ASSERT_TRUE(WaitForFrames(2));
    EXPECT_TRUE(messages.empty());
    const QColor centre = PanelColourAt(174, 109);
    EXPECT_TRUE(Near(centre, GetParam().shown)) << centre.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CaptureCard,
    ::testing::Values(CardCase{"CompositeSecond", "inputs=SVideo/blue+Composite/red", Qt::red},
                      CardCase{"CompositeFirst", "inputs=Composite/red+SVideo/blue", Qt::red},
                      CardCase{"NoComposite", "inputs=SVideo/blue+Tuner/red", Qt::blue},
                      // A name that names no connector is not taken for composite.
                      CardCase{"CameraThenComposite", "inputs=Camera/smpte+Composite/red",
                               Qt::red}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    media::RegisterGStreamerClasses();
    media::WaitForPluginPreload();  // the tests change the environment
    Application->Initialize();
    return RUN_ALL_TESTS();
}
