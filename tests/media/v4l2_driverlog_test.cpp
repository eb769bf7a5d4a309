// The refusals GStreamer's V4L2 elements log (v4l2/DriverLog.h): which lines name a refused ioctl
// and the driver's errno, and how the failure's line says it.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "capture/media/gst/v4l2/DriverLog.h"

namespace media::gst {
namespace {

// One row per log line. An empty refusal means the line must not be read as a refused ioctl, and
// such rows leave the last field null.
struct LineCase {
    const char* what;
    const char* line;
    std::optional<DriverRefusal> refusal;
    const char* said;  // DescribeRefusal, when a refusal
};

class LogLines : public testing::TestWithParam<LineCase> {};

// The errno is expected even where the line carries only its text: "No such device" must come back
// as ENODEV. A text that matches no errno gives 0 and keeps its words.
TEST_P(LogLines, ARefusedIoctlIsReadWithItsErrno) {
    const LineCase& c = GetParam();
    const std::optional<DriverRefusal> refusal = RefusalOfLogLine(c.line);
    EXPECT_EQ(refusal, c.refusal);
    // Both checks are needed: a row without a refusal has a null text, which must not reach a
    // string comparison even if the parser wrongly returned something.
    if (refusal && c.said) {
        EXPECT_EQ(DescribeRefusal(*refusal), c.said);
    }
}

// The lambda at the end names each test after its row, so those names must be unique and hold only
// letters, digits and underscores. The rows cut short, without a number or without text pin that a
// partial match yields nothing, not a half-filled refusal.
INSTANTIATE_TEST_SUITE_P(
    DriverLog, LogLines,
    testing::Values(
        LineCase{"Streamon", "error with STREAMON 22 (Invalid argument)",
                 DriverRefusal{"VIDIOC_STREAMON", EINVAL, "Invalid argument"},
                 "VIDIOC_STREAMON: Invalid argument"},
        LineCase{"Reqbufs", "error requesting 4 buffers: Invalid argument",
                 DriverRefusal{"VIDIOC_REQBUFS", EINVAL, "Invalid argument"},
                 "VIDIOC_REQBUFS: Invalid argument"},
        LineCase{"QbufGone", "failed queueing buffer 1: No such device",
                 DriverRefusal{"VIDIOC_QBUF", ENODEV, "No such device"},
                 "VIDIOC_QBUF: No such device"},
        LineCase{"QbufIo", "failed queueing buffer 12: Input/output error",
                 DriverRefusal{"VIDIOC_QBUF", EIO, "Input/output error"},
                 "VIDIOC_QBUF: Input/output error"},
        // A text that is no errno's is kept as the line gives it.
        LineCase{"UnknownText", "error requesting 2 buffers: the moon is full",
                 DriverRefusal{"VIDIOC_REQBUFS", 0, "the moon is full"},
                 "VIDIOC_REQBUFS: the moon is full"},
        LineCase{"NotARefusal",
                 "we received 0 buffer from device '/dev/video0', we want at least 2", std::nullopt,
                 nullptr},
        LineCase{"StreamonCutShort", "error with STREAMON 22 (Invalid", std::nullopt, nullptr},
        LineCase{"StreamonNoNumber", "error with STREAMON x (Invalid argument)", std::nullopt,
                 nullptr},
        LineCase{"ReqbufsNoText", "error requesting 4 buffers: ", std::nullopt, nullptr},
        LineCase{"Empty", "", std::nullopt, nullptr}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace media::gst

int main(int argc, char** argv) {
    // Runs before the tests because it takes GoogleTest's own flags out of argv.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
