/*
 * Presents one TestCamera as a capture device by translating its sizes, inputs and settings into
 * the types CaptureDevice works with. The selected input is not stored here: callers pass its
 * number each time, and it decides only which pattern the source element shows.
 */
#include "capture/media/gst/virtual/VirtualCamera.h"

#include <algorithm>

#include "capture/media/gst/ConnectorType.h"
#include "capture/media/gst/virtual/VirtualSource.h"

namespace media::gst {

// The properties are built from camera_, as the parameter has already been moved from. This relies
// on camera_ being declared before properties_ in the class.
VirtualCamera::VirtualCamera(TestCamera camera, int number)
    : camera_(std::move(camera)),
      properties_{camera_.name, camera_.description,
                  "ccdview-test-camera:" + std::to_string(number)} {}

std::vector<VideoFormat> VirtualCamera::Formats() {
    std::vector<VideoFormat> formats;
    // YUY2 carries colour per pair of pixels and NV12 per square of four, so an odd side would
    // lose the colour of the last column or row: such sizes come as 24-bit RGB, as a camera that
    // can deliver them would send them. JPEG takes any size.
    for (const FrameSize& size : camera_.sizes) {
        // For example, 640x481 stays YUY2 but turns into RGB24 for an NV12 camera, and 349x219
        // turns into RGB24 for both.
        const bool evenWidth = size.width % 2 == 0, evenSides = evenWidth && size.height % 2 == 0;
        const GUID* subtype = &MEDIASUBTYPE_RGB24;
        switch (camera_.format) {
            case TestCameraFormat::Yuy2:
                if (evenWidth) subtype = &MEDIASUBTYPE_YUY2;
                break;
            case TestCameraFormat::Nv12:
                if (evenSides) subtype = &MEDIASUBTYPE_NV12;
                break;
            case TestCameraFormat::Mjpg:
                subtype = &MEDIASUBTYPE_MJPG;
                break;
        }
        formats.push_back({*subtype, size.width, size.height, camera_.fps, 1});
    }
    return formats;
}

std::vector<DeviceInput> VirtualCamera::Inputs() {
    std::vector<DeviceInput> inputs;
    for (const TestCameraInput& input : camera_.inputs)
        inputs.push_back({input.name, ConnectorOfName(input.name).value_or(kUnknownConnector)});
    return inputs;
}

bool VirtualCamera::SelectInput(int input) {
    // A camera without inputs still accepts input 0; one with two accepts 0 and 1.
    return input >= 0 && input < int(std::max<size_t>(camera_.inputs.size(), 1));
}

void VirtualCamera::RouteElement(GstElement* element, int input) {
    // For a camera without inputs, input 0 has no entry here, and the element keeps its pattern.
    if (input >= 0 && input < int(camera_.inputs.size()))
        SetVirtualSourcePattern(element, camera_.inputs[size_t(input)].pattern);
}

GstElementRef VirtualCamera::CreateSourceElement(const std::optional<VideoFormat>& format,
                                                 int input, std::string& error) {
    // Formats().front() is evaluated even when a format is given, so camera_.sizes must never be
    // empty.
    VirtualSourceSettings settings{format.value_or(Formats().front()),
                                   camera_.pattern,
                                   camera_.failure,
                                   camera_.delayMs,
                                   camera_.stall,
                                   camera_.cacheFrames,
                                   camera_.badJpeg};
    if (input >= 0 && input < int(camera_.inputs.size()))
        settings.pattern = camera_.inputs[size_t(input)].pattern;
    return CreateVirtualSource(settings, error);
}

}  // namespace media::gst
