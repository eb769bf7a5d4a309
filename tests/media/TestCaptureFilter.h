// The graph tests' capture filter: a filter with no pins that offers ISourceElement, its element a
// GStreamer description made by the test (a live videotestsrc and a caps filter, most often), and
// a name and path for the failure line. Each test derives what its source does differently.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "capture/media/Interfaces.h"
#include "capture/media/gst/ComObject.h"
#include "capture/media/gst/Gst.h"
#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/SourceElement.h"

namespace graphtest {

// The bin of a gst-launch description with a ghost "src" pad for its unlinked source pad; a
// description that does not parse fails the test.
inline media::gst::GstElementRef ParseSourceBin(const std::string& description) {
    GError* error = nullptr;
    media::gst::GstElementRef bin =
        media::gst::AdoptElement(gst_parse_bin_from_description(description.c_str(), TRUE, &error));
    EXPECT_EQ(error, nullptr) << (error ? error->message : "") << " in " << description;
    if (error != nullptr) g_error_free(error);
    return bin;
}

class TestCaptureFilter : public media::gst::ComObject<IBaseFilter, ISourceElement> {
  public:
    HRESULT FindPin(LPCWSTR, IPin** pin) override {
        *pin = nullptr;
        return VFW_E_NOT_FOUND;
    }
    std::string DeviceName() override { return name_; }
    std::string DevicePath() override { return path_; }

  protected:
    TestCaptureFilter(std::string name, std::string path)
        : name_(std::move(name)), path_(std::move(path)) {}

  private:
    const std::string name_;
    const std::string path_;
};

}  // namespace graphtest
