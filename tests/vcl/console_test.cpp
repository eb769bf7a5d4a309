// With no Qt application (a program that failed before Initialize), boxes go to standard error.
#include <gtest/gtest.h>

#include "vcl/Forms.h"

TEST(WithoutQt, ShowExceptionWritesTheMessageToStandardError) {
    ::testing::internal::CaptureStderr();
    const Exception e("Cannot start");
    Application->ShowException(&e);
    EXPECT_EQ(Application->MessageBox("디바이스를 열지 못했습니다.", "Error", MB_OK), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              Application->Title + ": Cannot start.\nError: 디바이스를 열지 못했습니다.\n");
}
