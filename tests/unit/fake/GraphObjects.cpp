/*
 * Implements the calls made on the fake filter graph, capture graph builder and sample grabber.
 * Each method turns its arguments into a log line and passes it to PartBase::Call with the status
 * it would give by itself; the returned status may be a scripted one instead. RenderStream leaves
 * the stream size on the Platform, and GetConnectedMediaType reads it from there, so a successful
 * render has to come first. Calls that produce a result do so only if the returned status is a
 * success and their own conditions hold, so a scripted success cannot conjure up a missing object.
 */
#include "tests/unit/fake/GraphObjects.h"

#include <cstring>

#include "tests/unit/fake/DeviceObjects.h"
#include "tests/unit/fake/Names.h"
#include "tests/unit/fake/Platform.h"

namespace fake {

namespace {

// Puts a comma between parts with no space after it, so {"Filter0", "Cam"} gives "Filter0,Cam".
// Whole-line script keys must match this exactly. The comma depends on the text so far being
// non-empty, so an empty first part leaves no leading comma.
std::string Join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ",") + p;
    return out;
}

// A null pointer and a pointer to GUID_NULL both give "null", so the log does not tell them apart.
std::string GuidArg(const GUID* guid) {
    return guid != nullptr ? GuidName(*guid) : "null";
}

}  // namespace

Graph::Graph(Platform& platform) : Object(platform) {}

// IID_IUnknown is absent because PartBase::query sends it to Primary() before asking Find.
PartBase* Graph::Find(REFIID riid) {
    if (IsEqualGUID(riid, IID_IGraphBuilder)) return &graph_;
    if (IsEqualGUID(riid, IID_IMediaControl)) return &control_;
    if (IsEqualGUID(riid, IID_IMediaEventEx)) return &event_;
    if (IsEqualGUID(riid, IID_IVideoWindow)) return &videoWindow_;
    return nullptr;
}

// The graph keeps no list of filters; adding one leaves only the log line. RenderStream does not
// look at whether its filters were added.
HRESULT Graph::GraphPart::AddFilter(IBaseFilter* filter, LPCWSTR name) {
    return Call("AddFilter", Join({PartName(filter), Text(name)}),
                filter != nullptr ? S_OK : E_POINTER);
}

// Succeeds whether or not a stream was rendered; a test that wants a failure scripts
// "Control.Run".
HRESULT Graph::ControlPart::Run() {
    return Call("Run", "", S_OK);
}

HRESULT Graph::ControlPart::StopWhenReady() {
    return Call("StopWhenReady", "", S_OK);
}

HRESULT Graph::EventPart::SetNotifyWindow(OAHWND hwnd, LONG message, LONG_PTR instanceData) {
    return Call("SetNotifyWindow",
                Join({std::to_string(hwnd), std::to_string(message), std::to_string(instanceData)}),
                S_OK);
}

HRESULT Graph::VideoWindowPart::put_WindowStyle(LONG style) {
    char hex[16];
    // The cast to unsigned keeps a negative style at eight hex digits: -1 is logged as
    // "0xFFFFFFFF". That is ten characters and a terminator, which fits the buffer.
    std::snprintf(hex, sizeof(hex), "0x%08X", static_cast<unsigned>(style));
    return Call("put_WindowStyle", hex, S_OK);
}

HRESULT Graph::VideoWindowPart::put_Visible(LONG visible) {
    return Call("put_Visible", std::to_string(visible), S_OK);
}

HRESULT Graph::VideoWindowPart::put_Owner(OAHWND owner) {
    return Call("put_Owner", std::to_string(owner), S_OK);
}

HRESULT Graph::VideoWindowPart::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
    return Call("SetWindowPosition",
                Join({std::to_string(left), std::to_string(top), std::to_string(width),
                      std::to_string(height)}),
                S_OK);
}

PartBase* Builder::Find(REFIID riid) {
    return IsEqualGUID(riid, IID_ICaptureGraphBuilder2) ? &builder_ : nullptr;
}

HRESULT Builder::BuilderPart::SetFiltergraph(IGraphBuilder* graph) {
    return Call("SetFiltergraph", PartName(graph), graph != nullptr ? S_OK : E_POINTER);
}

HRESULT Builder::BuilderPart::FindInterface(const GUID* category, const GUID* type,
                                            IBaseFilter* filter, REFIID riid, void** ppint) {
    *ppint = nullptr;
    // A cross-cast from the interface to the PartBase beside it in the same Part object. A null
    // filter or one that is not a fake part gives null, and the lookup then counts as not found.
    auto* capture = dynamic_cast<PartBase*>(static_cast<IUnknown*>(filter));
    auto* device = capture != nullptr ? dynamic_cast<CaptureFilter*>(&capture->Owner()) : nullptr;
    // The order matters: has_value() is tested before foundWith is read, and type is tested before
    // it is dereferenced. The category is only logged. With the default foundWith, a lookup for
    // MEDIATYPE_Video finds the crossbar and one for MEDIATYPE_Interleaved gives E_NOINTERFACE.
    const bool found = device != nullptr && IsEqualGUID(riid, IID_IAMCrossbar) &&
                       device->Description().crossbar.has_value() && type != nullptr &&
                       IsEqualGUID(*type, device->Description().crossbar->foundWith);
    const HRESULT hr = Call(
        "FindInterface", Join({GuidArg(category), GuidArg(type), PartName(filter), GuidName(riid)}),
        found ? S_OK : E_NOINTERFACE);
    // Testing found as well is necessary because a scripted success can arrive while device is
    // null.
    if (SUCCEEDED(hr) && found) {
        platform().Make<CrossbarObject>(device->Index()).Primary().HandOut(ppint);
    }
    return hr;
}

HRESULT Builder::BuilderPart::RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                           IBaseFilter* intermediate, IBaseFilter* sink) {
    auto* capture = dynamic_cast<PartBase*>(source);
    auto* device = capture != nullptr ? dynamic_cast<CaptureFilter*>(&capture->Owner()) : nullptr;
    auto* through = dynamic_cast<PartBase*>(static_cast<IUnknown*>(intermediate));
    // A stream connects only from a CaptureFilter through a Grabber with no sink given. Passing a
    // device's pin as the source fails, since its owner is a CapturePin. The category and type are
    // logged but do not affect the result.
    const bool connects = device != nullptr && through != nullptr &&
                          dynamic_cast<Grabber*>(&through->Owner()) != nullptr && sink == nullptr;
    const HRESULT hr = Call("RenderStream",
                            Join({GuidArg(category), GuidArg(type), PartName(source),
                                  PartName(intermediate), PartName(sink)}),
                            connects ? S_OK : VFW_E_CANNOT_RENDER);
    if (SUCCEEDED(hr) && connects) {
        Platform& p = platform();
        Capability format{};
        // The chosen format goes first, then the device's first capability, then the defaults of
        // Capability. A default device with nothing chosen renders at 640 by 480; with 320 by 240
        // chosen, it renders at that size.
        if (auto it = p.chosen.find(device->Index()); it != p.chosen.end()) {
            format = it->second;
        } else if (!device->Description().capabilities.empty()) {
            format = device->Description().capabilities.front();
        }
        // There is one set of render results for the whole platform, so a later successful render
        // replaces the size of an earlier one.
        p.rendered = true;
        p.renderedWidth = format.width;
        p.renderedHeight = format.height;
    }
    return hr;
}

PartBase* Grabber::Find(REFIID riid) {
    if (IsEqualGUID(riid, IID_IBaseFilter)) return &filter_;
    if (IsEqualGUID(riid, IID_ISampleGrabber)) return &grabber_;
    return nullptr;
}

// The grabber exposes no pins: *ppPin stays null even when a success status is scripted.
HRESULT Grabber::FilterPart::FindPin(LPCWSTR id, IPin** ppPin) {
    *ppPin = nullptr;
    return Call("FindPin", Text(id), VFW_E_NOT_FOUND);
}

HRESULT Grabber::GrabberPart::SetOneShot(BOOL oneShot) {
    // BOOL is an integer type, so TRUE is logged as "1", not "true".
    return Call("SetOneShot", std::to_string(oneShot), S_OK);
}

HRESULT Grabber::GrabberPart::SetMediaType(const AM_MEDIA_TYPE* type) {
    if (type == nullptr) return Call("SetMediaType", "null", E_POINTER);
    // One non-zero field among these four is enough for "filled". A request with only its three
    // GUIDs set is logged, for example, as "Grabber.SetMediaType(Video,RGB24,VideoInfo,blank)".
    const bool blank = type->pUnk == nullptr && type->cbFormat == 0 && type->pbFormat == nullptr &&
                       type->lSampleSize == 0;
    return Call("SetMediaType",
                Join({GuidName(type->majortype), GuidName(type->subtype),
                      GuidName(type->formattype), blank ? "blank" : "filled"}),
                S_OK);
}

HRESULT Grabber::GrabberPart::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
    Platform& p = platform();
    const HRESULT hr = Call("GetConnectedMediaType", "", p.rendered ? S_OK : VFW_E_NOT_CONNECTED);
    if (SUCCEEDED(hr) && p.rendered) {
        // The format type and block size come from Platform::connected, which a test can set,
        // while the width and height come from the last render.
        FillMediaType(p, *type, p.connected.formattype, p.connected.cbFormat, p.renderedWidth,
                      p.renderedHeight);
        // Assigned after FillMediaType so that RGB24 is what the caller sees, whatever subtype the
        // record was filled with.
        type->subtype = MEDIASUBTYPE_RGB24;
    }
    return hr;
}

HRESULT Grabber::GrabberPart::SetBufferSamples(BOOL bufferThem) {
    return Call("SetBufferSamples", std::to_string(bufferThem), S_OK);
}

}  // namespace fake
