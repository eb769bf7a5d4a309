// The fake graph classes: filter graph manager, capture graph builder and sample grabber.
#pragma once

#include "capture/media/Interfaces.h"
#include "tests/unit/fake/Part.h"

namespace fake {

// The filter graph manager with its control, event and video-window interfaces.
class Graph : public Object {
  public:
    explicit Graph(Platform& platform);
    // Asking any of the four interfaces for IUnknown leads to this one part, so the same pointer
    // comes back each time, as COM identity requires. The reference is then counted on "Graph",
    // not on the part that was asked.
    PartBase& Primary() override { return graph_; }
    PartBase* Find(REFIID riid) override;

  private:
    struct GraphPart : Part<IGraphBuilder> {
        using Part::Part;
        HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    };
    // Neither method changes state on the platform; a test sees them through the log alone.
    struct ControlPart : Part<IMediaControl> {
        using Part::Part;
        HRESULT Run() override;
        HRESULT StopWhenReady() override;
    };
    struct EventPart : Part<IMediaEventEx> {
        using Part::Part;
        HRESULT SetNotifyWindow(OAHWND hwnd, LONG message, LONG_PTR instanceData) override;
    };
    struct VideoWindowPart : Part<IVideoWindow> {
        using Part::Part;
        HRESULT put_WindowStyle(LONG style) override;
        HRESULT put_Visible(LONG visible) override;
        HRESULT put_Owner(OAHWND owner) override;
        HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    };

    // Each part has its own count, so releasing the graph does not release its control or event
    // interface. They register in this order, which is how Platform::Live() lists them.
    GraphPart graph_{*this, "Graph"};
    ControlPart control_{*this, "Control"};
    EventPart event_{*this, "Event"};
    VideoWindowPart videoWindow_{*this, "VideoWindow"};
};

// It has a single interface and holds no pointer to the graph: SetFiltergraph just logs its
// argument and rejects null. What it finds or renders depends on the filters passed to each call
// and on the device descriptions.
class Builder : public Object {
  public:
    explicit Builder(Platform& platform) : Object(platform) {}
    PartBase& Primary() override { return builder_; }
    PartBase* Find(REFIID riid) override;

  private:
    struct BuilderPart : Part<ICaptureGraphBuilder2> {
        using Part::Part;
        HRESULT SetFiltergraph(IGraphBuilder* graph) override;
        HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter,
                              REFIID riid, void** ppint) override;
        HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                             IBaseFilter* intermediate, IBaseFilter* sink) override;
    };
    BuilderPart builder_{*this, "Builder"};
};

// Builder::RenderStream accepts an intermediate filter only if its owner is of this class.
class Grabber : public Object {
  public:
    explicit Grabber(Platform& platform) : Object(platform) {}
    PartBase& Primary() override { return filter_; }
    PartBase* Find(REFIID riid) override;

  private:
    struct FilterPart : Part<IBaseFilter> {
        using Part::Part;
        HRESULT FindPin(LPCWSTR id, IPin** ppPin) override;
    };
    // The settings are logged but not stored, so they do not influence GetConnectedMediaType,
    // which depends on the platform's render results.
    struct GrabberPart : Part<ISampleGrabber> {
        using Part::Part;
        HRESULT SetOneShot(BOOL oneShot) override;
        HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
        HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
        HRESULT SetBufferSamples(BOOL bufferThem) override;
    };
    // The two names share a prefix: Platform::Lines("Grabber") returns calls on both parts, while
    // Lines("Grabber.") returns only those on the sample grabber interface.
    FilterPart filter_{*this, "GrabberFilter"};
    GrabberPart grabber_{*this, "Grabber"};
};

}  // namespace fake
