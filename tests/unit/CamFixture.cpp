/*
 * Creates the owner panels and the image, and hooks the message box so that calls are stored in
 * boxes and answered with IDOK. The hook captures this, so it must not outlive the object. The
 * destructor therefore puts the previous hook back.
 */
#include "tests/unit/CamFixture.h"

#include "vcl/ExtCtrls.h"

CamFixture::CamFixture()
    : panel(std::make_unique<TPanel>(nullptr)),
      otherPanel(std::make_unique<TPanel>(nullptr)),
      image(std::make_unique<TImage>(nullptr)) {
    image->Width = 349;
    image->Height = 219;
    previousHook_ = vcl::SetMessageBoxHook(
        [this](const std::string& text, const std::string& caption, int flags) {
            boxes.push_back({text, caption, flags});
            return IDOK;
        });
}

CamFixture::~CamFixture() {
    vcl::SetMessageBoxHook(previousHook_);
}

std::string CamFixture::OwnerLine(TWinControl* owner) const {
    // A null owner gives put_Owner(0), the same line that Close logs when it detaches the window.
    const HWND handle = owner != nullptr ? static_cast<HWND>(owner->Handle) : 0;
    return "VideoWindow.put_Owner(" + std::to_string(handle) + ")";
}

void CamFixture::CloseAndCheckReleased() {
    cam.Close();
    EXPECT_FALSE(cam.IsOpen());
    EXPECT_THAT(platform.Live(), ::testing::IsEmpty());
    EXPECT_THAT(platform.Errors(), ::testing::IsEmpty());
}
