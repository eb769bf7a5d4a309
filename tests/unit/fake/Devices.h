// What a test says about the fake platform's video input devices.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "capture/media/Interfaces.h"

namespace fake {

// One capture capability of pin "0".
struct Capability {
    LONG width = 640;
    LONG height = 480;
    GUID formattype = FORMAT_VideoInfo;
    ULONG cbFormat = sizeof(VIDEOINFOHEADER);  // less: a short block; 0: no block
};

struct Crossbar {
    std::vector<LONG> inputs;          // physical connector type of each input pin
    std::vector<LONG> outputs;         // and of each output pin
    GUID foundWith = MEDIATYPE_Video;  // FindInterface finds it only with this media type
};

struct Device {
    std::optional<std::u16string> friendlyName = u"Fake Camera";
    std::optional<std::u16string> description;
    bool hasCapturePin = true;    // a pin named "0"
    bool hasStreamConfig = true;  // on that pin
    std::vector<Capability> capabilities = {{640, 480}, {349, 219}, {320, 240}};
    std::optional<Crossbar> crossbar;
};

// The type GetConnectedMediaType reports once the stream is rendered; its size is that of the
// rendered device's format.
struct ConnectedFormat {
    GUID formattype = FORMAT_VideoInfo;
    ULONG cbFormat = sizeof(VIDEOINFOHEADER);  // 0: no block
};

}  // namespace fake
