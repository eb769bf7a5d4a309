// A camera object on the fake media platform, with an owner panel, an image and a message box that
// records instead of showing.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/Ccdcam.h"
#include "tests/unit/fake/Platform.h"
#include "vcl/MessageBoxHook.h"

// The failure message as UTF-8 bytes.
inline constexpr char kOpenFailedUtf8[] =
    "\xeb\x94\x94\xeb\xb0\x94\xec\x9d\xb4\xec\x8a\xa4\xeb\xa5\xbc \xec\x97\xb4\xec\xa7\x80 "
    "\xeb\xaa\xbb\xed\x96\x88\xec\x8a\xb5\xeb\x8b\x88\xeb\x8b\xa4.";

struct ShownBox {
    std::string text;
    std::string caption;
    int flags;
};

class CamFixture {
  public:
    CamFixture();
    ~CamFixture();

    // Opens device 0 in the panel at the window's preview size.
    void OpenPreview() { cam.Open(0, 349, 219, panel.get()); }
    std::string OwnerLine(TWinControl* owner) const;
    // Closes the camera and checks that every reference came back exactly once.
    void CloseAndCheckReleased();

    fake::Platform platform;
    std::unique_ptr<TPanel> panel;
    std::unique_ptr<TPanel> otherPanel;
    std::unique_ptr<TImage> image;
    std::vector<ShownBox> boxes;
    CCCDCam cam;

  private:
    vcl::MessageBoxHook previousHook_;
};

// A gtest fixture whose teardown closes the camera and checks the references.
class CamTest : public ::testing::Test, public CamFixture {
  protected:
    void TearDown() override { CloseAndCheckReleased(); }
};

template <class P>
class CamParamTest : public ::testing::TestWithParam<P>, public CamFixture {
  protected:
    void TearDown() override { CloseAndCheckReleased(); }
};
