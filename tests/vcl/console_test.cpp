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

// Words from outside (a file or device name in an exception's message) cannot drive the terminal.
TEST(WithoutQt, AMessageBoxOnStandardErrorIsOneSafeLine) {
    ::testing::internal::CaptureStderr();
    Application->MessageBox("cannot open \x1b[2Jcam\nera.", "Error", MB_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: cannot open \\x1b[2Jcam\\x0aera.\n");
}
