// The media graph interfaces the camera module calls.
#pragma once

#include "capture/media/Guids.h"
#include "capture/media/MediaTypes.h"
#include "com/Variant.h"

using OAHWND = LONG_PTR;  // a window handle as the video window takes it
using OAEVENT = LONG_PTR;

inline constexpr LONG OATRUE = -1;
inline constexpr LONG OAFALSE = 0;

inline constexpr LONG WS_CHILD = 0x40000000;
inline constexpr LONG WS_CLIPCHILDREN = 0x02000000;
static_assert((WS_CHILD | WS_CLIPCHILDREN) == 0x42000000);

// Physical connector types of crossbar pins.
enum PhysicalConnectorType : LONG {
    PhysConn_Video_Tuner = 1,
    PhysConn_Video_Composite = 2,
    PhysConn_Video_SVideo = 3,
    PhysConn_Video_RGB = 4,
    PhysConn_Video_YRYBY = 5,
    PhysConn_Video_SerialDigital = 6,
    PhysConn_Video_ParallelDigital = 7,
    PhysConn_Video_SCSI = 8,
    PhysConn_Video_AUX = 9,
    PhysConn_Video_1394 = 10,
    PhysConn_Video_USB = 11,
    PhysConn_Video_VideoDecoder = 12,
    PhysConn_Video_VideoEncoder = 13,
};

struct IBindCtx;   // not used: always null
struct IErrorLog;  // not used: always null

// A connection point of a filter.
struct IPin : IUnknown {};

// A processing element of a graph.
struct IBaseFilter : IUnknown {
    // The pin with that identifier, AddRef'd, or a failure and null.
    virtual HRESULT FindPin(LPCWSTR id, IPin** ppPin) = 0;
};

// The filter graph manager.
struct IGraphBuilder : IUnknown {
    // S_OK once the filter is in the graph under that name; a failure for a null filter.
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
};

struct ICaptureGraphBuilder2 : IUnknown {
    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    // Finds an interface on filter or upstream of it (for instance its crossbar).
    virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter,
                                  REFIID riid, void** ppint) = 0;
    // Connects source's pin of that category through intermediate to sink (null: the default video
    // renderer). A non-negative status is success.
    virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                 IBaseFilter* intermediate, IBaseFilter* sink) = 0;
};

struct ISampleGrabber : IUnknown {
    virtual HRESULT SetOneShot(BOOL oneShot) = 0;
    // The type restricts the grabber's input connection.
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
    // The connected type into a caller record; the caller frees its contents.
    virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT SetBufferSamples(BOOL bufferThem) = 0;
};

struct IMediaControl : IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT StopWhenReady() = 0;
};

struct IMediaEventEx : IUnknown {
    // A null window: no notifications.
    virtual HRESULT SetNotifyWindow(OAHWND hwnd, LONG message, LONG_PTR instanceData) = 0;
};

struct IVideoWindow : IUnknown {
    virtual HRESULT put_WindowStyle(LONG style) = 0;
    virtual HRESULT put_Visible(LONG visible) = 0;
    // The video window becomes a child of owner; a null owner detaches it.
    virtual HRESULT put_Owner(OAHWND owner) = 0;
    // The client rectangle in the owner.
    virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
};

struct IAMStreamConfig : IUnknown {
    virtual HRESULT SetFormat(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
    // Capability index as a media type the caller deletes, and its capability record
    // (VIDEO_STREAM_CONFIG_CAPS, at most 128 bytes) into caps.
    virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) = 0;
};

struct IAMCrossbar : IUnknown {
    virtual HRESULT get_PinCounts(LONG* outputCount, LONG* inputCount) = 0;
    virtual HRESULT Route(LONG outputIndex, LONG inputIndex) = 0;
    virtual HRESULT get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* relatedIndex,
                                        LONG* physicalType) = 0;
};

struct IPropertyBag : IUnknown {
    virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* errorLog) = 0;
};

struct IMoniker : IUnknown {
    virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** ppv) = 0;
    virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID riid, void** ppv) = 0;
};

struct IEnumMoniker : IUnknown {
    // S_OK while devices remain: S_FALSE when fewer than count were handed out.
    virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
};

struct ICreateDevEnum : IUnknown {
    // An empty category gives S_FALSE and a null enumerator.
    virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnum,
                                          DWORD flags) = 0;
};

// Failure statuses the media layer reports.
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeFailure(0x80040200u);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = MakeFailure(0x80040209u);
inline constexpr HRESULT VFW_E_NOT_FOUND = MakeFailure(0x80040216u);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = MakeFailure(0x80040217u);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = MakeFailure(0x80040218u);
inline constexpr HRESULT VFW_E_WRONG_STATE = MakeFailure(0x80040227u);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = MakeFailure(0x8004025Fu);
inline constexpr HRESULT VFW_E_DEVICE_FAILED = MakeFailure(0x80040290u);
inline constexpr HRESULT VFW_S_PARTIAL_RENDER = 0x00040242;
