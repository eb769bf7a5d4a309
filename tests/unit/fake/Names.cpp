/*
 * Turns GUIDs and UTF-16 texts into the short strings that make up the arguments in the call log.
 * Whole log lines also serve as script keys, so changing a name here changes which keys and
 * expected lines match.
 */
#include "tests/unit/fake/Names.h"

#include <string_view>
#include <utility>

#include "capture/media/Guids.h"
#include "com/Unknown.h"
#include "com/Utf.h"

namespace fake {

std::string GuidName(REFGUID guid) {
    // Searched from the top by GUID value; an identifier needs an entry here before the log can
    // show it by name.
    static const std::pair<const GUID*, const char*> kNames[] = {
        {&GUID_NULL, "null"},
        {&IID_IUnknown, "IUnknown"},
        {&IID_IBaseFilter, "IBaseFilter"},
        {&IID_IPin, "IPin"},
        {&IID_IGraphBuilder, "IGraphBuilder"},
        {&IID_ICaptureGraphBuilder2, "ICaptureGraphBuilder2"},
        {&IID_ISampleGrabber, "ISampleGrabber"},
        {&IID_IMediaControl, "IMediaControl"},
        {&IID_IMediaEventEx, "IMediaEventEx"},
        {&IID_IVideoWindow, "IVideoWindow"},
        {&IID_IAMStreamConfig, "IAMStreamConfig"},
        {&IID_IAMCrossbar, "IAMCrossbar"},
        {&IID_ICreateDevEnum, "ICreateDevEnum"},
        {&IID_IEnumMoniker, "IEnumMoniker"},
        {&IID_IMoniker, "IMoniker"},
        {&IID_IPropertyBag, "IPropertyBag"},
        {&CLSID_VideoInputDeviceCategory, "VideoInputDevice"},
        {&MEDIATYPE_Video, "Video"},
        {&MEDIATYPE_Interleaved, "Interleaved"},
        {&MEDIASUBTYPE_RGB24, "RGB24"},
        {&MEDIASUBTYPE_YUY2, "YUY2"},
        {&FORMAT_VideoInfo, "VideoInfo"},
        {&FORMAT_None, "None"},
        {&PIN_CATEGORY_CAPTURE, "Capture"},
        {&PIN_CATEGORY_PREVIEW, "Preview"},
    };
    for (const auto& [id, name] : kNames) {
        if (IsEqualGUID(*id, guid)) return name;
    }
    // Unlisted GUIDs all look alike in the log, so two calls that differ only in such an
    // identifier produce equal lines.
    return "?";
}

std::string Text(const char16_t* text) {
    // Must come first, because building a string_view from a null pointer is undefined.
    if (text == nullptr) return "null";
    return com::Utf16ToUtf8(std::u16string_view(text));
}

}  // namespace fake
