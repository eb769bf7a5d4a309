// What the tests on a real driver (vivid, and the USB camera on uvcvideo) share beside the graph
// fixture: the capture pin's capabilities as the device offers them, and a preview of the first
// camera listed.
#pragma once

#include <QTest>
#include <vector>

#include "tests/media/GraphFixture.h"

namespace graphtest {

// One capability of the capture pin: (subtype, width, height).
struct Capability {
    GUID subtype;
    int width, height;
};

// The capture pin's capabilities, in the pin's order.
inline std::vector<Capability> Capabilities(IBaseFilter* filter) {
    std::vector<Capability> result;
    ComPtr<IPin> pin;
    EXPECT_EQ(filter->FindPin(u"0", pin.put()), S_OK);
    auto config = pin ? Query<IAMStreamConfig>(pin.get(), IID_IAMStreamConfig) : nullptr;
    int count = 0, size = 0;
    if (!config || config->GetNumberOfCapabilities(&count, &size) != S_OK) return result;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        BYTE caps[128] = {};
        if (config->GetStreamCaps(i, &type, caps) != S_OK) continue;
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
        result.push_back({type->subtype, info->bmiHeader.biWidth, info->bmiHeader.biHeight});
        DeleteMediaType(type);
    }
    return result;
}

class CameraFixture : public GraphFixture {
  protected:
    // Renders the first camera listed (at previewWidth x previewHeight when set, else at its
    // current format) and runs until frames paint.
    void Preview() {
        auto camera = FirstCamera(nullptr);
        ASSERT_TRUE(camera);
        if (previewWidth > 0) {
            ASSERT_TRUE(ChooseSize(camera.get(), previewWidth, previewHeight));
        }
        ASSERT_EQ(Render(camera), S_OK);
        Embed();
        ASSERT_EQ(control->Run(), S_OK);
        ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 3; }, frameTimeoutMs));
    }
    // A new graph in place of the released one, as the camera object makes for each opening.
    void NewGraph() {
        GraphFixture::ReleaseAll();
        pipelineFinalized = false;
        GraphFixture::SetUp();
        // GStreamer's V4L2 elements warn of what the drivers lack (a crop rectangle, timestamps
        // of their clock).
        expectCleanLog = false;
    }

    int previewWidth = 0;
    int previewHeight = 0;
    int frameTimeoutMs = 60000;  // a guest converts frames slowly
};

}  // namespace graphtest
