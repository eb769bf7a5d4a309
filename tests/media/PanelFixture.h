#pragma once
// A form with one preview panel and its image, laid out as the program's left panel, and the camera
// object previewing in it as the window drives it. Message boxes are recorded, not shown.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "capture/Ccdcam.h"
#include "capture/media/Register.h"
#include "tests/logtext/OwnLines.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/MessageBoxHook.h"

struct ShownMessage {
    std::string text;
    std::string caption;
};

class PanelFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("CCDVIEW_TEST_CAMERA");
        vcl::SetMessageBoxHook([this](const std::string& text, const std::string& caption, int) {
            messages.push_back({text, caption});
            return IDOK;
        });
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 300);
        panel = new TPanel(form.get());
        panel->Parent = form.get();
        panel->SetBounds(0, 0, 351, 221);
        image = new TImage(panel);
        image->Parent = panel;
        image->SetBounds(1, 1, 349, 219);
        form->Show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Widget()->isVisible(); }));
    }

    void TearDown() override {
        camera.Close();
        EXPECT_EQ(media::LiveObjectCount(), 0);
        EXPECT_EQ(VideoWindow(), nullptr);
        form.reset();
        vcl::SetMessageBoxHook({});
        unsetenv("CCDVIEW_TEST_CAMERA");
    }

    // The calls of the window's "1": device 0 at the preview size, in the panel.
    void StartPreview() {
        camera.InitFrame(image, pf24bit, 640, 480);
        camera.StartPreview(image, 0, 349, 219, panel);
    }

    QWidget* VideoWindow() const {
        for (QWidget* w : panel->Widget()->findChildren<QWidget*>("VideoWindow"))
            if (w->isVisible()) return w;
        return nullptr;
    }
    bool WaitForFrames(unsigned long long frames) {
        return QTest::qWaitFor(
            [&] {
                QWidget* w = VideoWindow();
                return w != nullptr && w->property("framesPainted").toULongLong() >= frames;
            },
            frameWaitMs);
    }
    QColor PanelColourAt(int x, int y) const {
        return panel->Widget()->grab().toImage().pixelColor(x, y);
    }

    int frameWaitMs = 10000;
    std::unique_ptr<TForm> form;
    TPanel* panel = nullptr;
    TImage* image = nullptr;
    CCCDCam camera;
    std::vector<ShownMessage> messages;
};
