// The main window in a real window (Xvfb) with virtual cameras, and ways to look at it.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/frmMain.h"
#include "tests/gui/Colours.h"
#include "tests/logtext/OwnLines.h"

namespace gui {

struct ShownMessage {
    std::string text;
    std::string caption;
    int flags;
};

// Messages the window showed (the hook answers them at once, as a user pressing OK would).
std::vector<ShownMessage>& Messages();

// Polls the event loop until done() holds or timeoutMs passes; true when it held.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// The visible video window hosted by a control, or null.
QWidget* VideoWindowIn(TWinControl* owner);
unsigned long long FramesPainted(QWidget* videoWindow);
// Waits until the video window in owner has painted at least `frames` new frames.
bool WaitForFrames(TWinControl* owner, unsigned long long frames = 3, int timeoutMs = 10000);

// What the window's client area shows now, as read back from the display (on Wayland from the
// compositor's screenshot); a null image when it cannot be read.
QImage Grab(TForm* form);
// The colour at a point of a control, in its own client coordinates, read from a grab of the form.
QColor ColorAt(const QImage& formGrab, TControl* control, int x, int y);

using colours::IsBlack;
using colours::IsBlue;
using colours::IsRed;
using colours::IsWhite;
// The crosshair's pen colour, as a grab shows it.
inline bool IsCrosshair(const QColor& c) {
    return colours::IsNear(c, TForm1::CrosshairColor);
}

// Sets CCDVIEW_TEST_CAMERA for the next opening (unset when value is null).
void SetTestCamera(const char* value);

// For a main that wanted a display and found none: every WindowTest skips, saying why.
void SkipEveryWindowTest(std::string why);

// Creates the main window as the program does, shows it, and closes and frees it afterwards.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Creates the form (OnCreate) and shows it (OnShow starts the preview).
    void Open();

    TForm1* form = nullptr;
    bool shown = false;
};

}  // namespace gui
