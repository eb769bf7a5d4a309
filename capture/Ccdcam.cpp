/*
 * Builds and runs a DirectShow-style filter graph that shows one video capture device live inside
 * a window control. A preview request lists the devices, stores the size and owner, closes any
 * graph still held, builds a new one and runs it. The build connects the capture filter through a
 * sample grabber to the default renderer, and reads the stored size both for the capture format
 * and for the renderer's window. The graph pointer doubles as the open state. A build that stops
 * halfway keeps the interfaces it has obtained until the next close, so the object must be closed
 * before it is destroyed.
 */
#include "capture/Ccdcam.h"

#include <cstdio>
#include <cstring>

#include "com/Com.h"
#include "vcl/Forms.h"

namespace {

// The one message of the program: opening the device failed.
const char kOpenFailedText[] = "디바이스를 열지 못했습니다.";

// Gives back one interface reference and nulls the holder's copy.
template <class T>
void SafeRelease(T*& p) {
    // Null is skipped, so a caller can pass holders that were never filled, and a second call on
    // the same holder does nothing.
    if (p != nullptr) {
        p->Release();
        p = nullptr;
    }
}

}  // namespace

// Every interface pointer starts null because Close tests or releases each one without knowing how
// far a build got.
CCCDCam::CCCDCam()
    : m_pGraph(nullptr),
      m_pBuilder(nullptr),
      m_pCaptureFilter(nullptr),
      m_pEvent(nullptr),
      m_pGrabberFilter(nullptr),
      m_pGrabber(nullptr),
      m_FrameHeader{},
      m_pControl(nullptr),
      m_pVideoWindow(nullptr),
      m_pOwner(nullptr),
      m_nHeight(0),
      m_nWidth(0),
      m_szLabel{} {}

// Releases nothing and stops nothing: the owner closes the object first. The frame bitmap goes with
// the object.
CCCDCam::~CCCDCam() = default;

// True from the moment BuildGraph has created the graph manager, even if a later step or Run
// failed. It means there is something to close, not that video is running.
bool CCCDCam::IsOpen() {
    return m_pGraph != nullptr;
}

// The new bitmap is fully sized before it replaces the old one. A pointer obtained earlier from
// FrameBitmap() is invalid after this call.
void CCCDCam::InitFrame(TImage* image, TPixelFormat pixelFormat, int width, int height) {
    std::unique_ptr<TBitmap> bitmap = std::make_unique<TBitmap>();
    bitmap->PixelFormat = pixelFormat;
    bitmap->Width = width;
    bitmap->Height = height;
    m_pFrameBitmap = std::move(bitmap);  // the bitmap of the previous InitFrame is freed here

    // The frame bitmap is made even without an image; the image only has its pen colour set and
    // does not receive the bitmap.
    if (image == nullptr) return;
    image->Picture->Bitmap->Canvas->Pen->Color = clWhite;
}

void CCCDCam::StartPreview(TImage* image, int deviceIndex, int width, int height,
                           TWinControl* owner) {
    if (image != nullptr) {
        TPen* pen = image->Picture->Bitmap->Canvas->Pen;
        pen->Color = clWhite;
        pen->Width = 2;
    }
    // The listing runs first because it calls CoInitialize, ahead of the object creation in
    // BuildGraph. Its result is ignored: a failed listing affects the label but does not prevent
    // the open.
    EnumDevices();
    m_pOwner = owner;
    Open(deviceIndex, width, height, m_pOwner);
}

// The size must be stored before OpenDevice, since BuildGraph takes it from the members and not
// from parameters. Calling OpenDevice directly therefore reuses the size of the last Open, or 0 by
// 0 if there was none.
void CCCDCam::Open(int deviceIndex, int width, int height, TWinControl* owner) {
    m_nWidth = width;
    m_nHeight = height;
    m_pOwner = owner;
    OpenDevice(deviceIndex, m_pOwner);
}

void CCCDCam::OpenDevice(int deviceIndex, TWinControl* owner) {
    m_pOwner = owner;
    if (IsOpen()) {
        Close();
        // Close has nulled the graph pointer, so this second call finds the object closed and goes
        // straight to the build; the recursion is one level deep.
        OpenDevice(deviceIndex, m_pOwner);
        return;
    }
    if (!BuildGraph(deviceIndex, owner)) {
        Application->MessageBox(kOpenFailedText, "Error", MB_OK);
        return;
    }
    HRESULT hr = Run();
    if (FAILED(hr)) {
        Application->MessageBox(kOpenFailedText, "Error", MB_OK);
    }
}

HRESULT CCCDCam::Run() {
    // The control interface is null before the first build, after Close, and when the build
    // stopped before obtaining it.
    if (m_pControl == nullptr) return E_POINTER;
    return m_pControl->Run();
}

// Does nothing without a graph, so repeated calls are harmless. The individual null checks cover a
// build that stopped after creating the graph but before obtaining the other interfaces. The
// stored size and owner, the label, the frame header and the frame bitmap are kept.
void CCCDCam::Close() {
    if (!IsOpen()) return;

    if (m_pControl != nullptr) m_pControl->StopWhenReady();
    if (m_pEvent != nullptr) m_pEvent->SetNotifyWindow(0, 0, 0);
    // The window is hidden and detached from its owner while the interface is still held; after
    // the releases below this object could no longer reach it.
    if (m_pVideoWindow != nullptr) {
        m_pVideoWindow->put_Visible(OAFALSE);
        m_pVideoWindow->put_Owner(0);
    }

    SafeRelease(m_pCaptureFilter);
    SafeRelease(m_pControl);
    SafeRelease(m_pVideoWindow);
    SafeRelease(m_pEvent);
    SafeRelease(m_pBuilder);
    // Nulling this pointer is what makes IsOpen false and allows the next BuildGraph.
    SafeRelease(m_pGraph);
    SafeRelease(m_pGrabberFilter);
    SafeRelease(m_pGrabber);
}

// Walks all video input devices and writes each readable name over the previous label, so the last
// one remains. No device is opened here, only its property bag is read.
bool CCCDCam::EnumDevices() {
    HRESULT hr = S_OK;
    ICreateDevEnum* pDevEnum = nullptr;
    IEnumMoniker* pEnum = nullptr;
    IMoniker* pMoniker = nullptr;
    int nDevice = 1;

    m_szLabel[0] = '\0';
    CoInitialize(nullptr);

    hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                          reinterpret_cast<void**>(&pDevEnum));
    if (SUCCEEDED(hr)) {
        hr = pDevEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &pEnum, 0);
    }
    // An empty device category gives a success code with a null enumerator, so the pointer has to
    // be tested as well.
    if (SUCCEEDED(hr) && pEnum != nullptr) {
        while (pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
            IPropertyBag* pBag = nullptr;
            hr = pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                         reinterpret_cast<void**>(&pBag));
            if (SUCCEEDED(hr)) {
                VARIANT varName;
                VariantInit(&varName);
                hr = pBag->Read(u"Description", &varName, nullptr);
                if (FAILED(hr)) hr = pBag->Read(u"FriendlyName", &varName, nullptr);
                if (SUCCEEDED(hr)) {
                    char szName[100 + 1];
                    // A value that is not a string becomes a null BSTR of length 0, which converts
                    // to 0 bytes and ends the listing like an empty name.
                    const BSTR bstrName = varName.vt == VT_BSTR ? varName.bstrVal : nullptr;
                    int nBytes = WideCharToMultiByte(CP_ACP, 0, bstrName,
                                                     static_cast<int>(SysStringLen(bstrName)),
                                                     szName, 100, nullptr, nullptr);
                    if (nBytes == 0) {
                        // An empty name, or one longer than the buffer, ends the listing.
                        VariantClear(&varName);
                        SafeRelease(pBag);
                        SafeRelease(pMoniker);
                        break;
                    }
                    // The conversion is given an explicit length and adds no terminator. The limit
                    // of 100 in a 101-byte buffer keeps room for this one.
                    szName[nBytes] = '\0';
                    // The longest name fits the 128-byte label: for device 1, "CAM1 : " takes 7
                    // bytes, the name up to 100 and the terminator 1, 108 in all.
                    std::snprintf(m_szLabel, sizeof(m_szLabel), kDeviceLabelFormat, nDevice,
                                  szName);
                    VariantClear(&varName);
                }
                SafeRelease(pBag);
            }
            SafeRelease(pMoniker);
            // Counts devices whose name could not be read too, so the number stays in step with
            // the position: CAM2 is device index 1 in FindCaptureDevice.
            nDevice++;
        }
    }
    SafeRelease(pEnum);
    SafeRelease(pDevEnum);
    return hr == S_OK;
}

// Each stage uses the interfaces obtained by the earlier ones, so the order is fixed. A failure
// returns without releasing anything; the pointers stay in the members for Close.
bool CCCDCam::BuildGraph(int deviceIndex, TWinControl* owner) {
    m_pOwner = owner;
    const HWND hOwner = owner != nullptr ? static_cast<HWND>(owner->Handle) : 0;
    HRESULT hr = S_OK;
    // Building over an open graph would overwrite the member pointers and lose their references.
    if (IsOpen()) return false;

    // 1-4: the filter graph manager and its control, window and event interfaces.
    hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                          reinterpret_cast<void**>(&m_pGraph));
    if (FAILED(hr)) return false;
    hr = m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl));
    if (FAILED(hr)) return false;
    hr = m_pGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_pVideoWindow));
    if (FAILED(hr)) return false;
    hr = m_pGraph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_pEvent));
    if (FAILED(hr)) return false;

    // 5-6: the capture graph builder, bound to the graph.
    hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr,
                          CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_ICaptureGraphBuilder2,
                          reinterpret_cast<void**>(&m_pBuilder));
    if (FAILED(hr)) return false;
    hr = m_pBuilder->SetFiltergraph(m_pGraph);
    if (FAILED(hr)) return false;

    // 7-8: the capture device; with none found AddFilter fails on the null filter.
    FindCaptureDevice(CLSID_VideoInputDeviceCategory, deviceIndex, &m_pCaptureFilter);
    hr = m_pGraph->AddFilter(m_pCaptureFilter, u"Caputre Filter");
    // Here and in the similar checks below, a success code other than S_OK ends the build early
    // yet returns true, so OpenDevice still calls Run.
    if (hr != S_OK) return SUCCEEDED(hr);

    // 9-13: the sample grabber, limited to 24-bit RGB, streaming continuously.
    hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&m_pGrabberFilter));
    if (hr != S_OK) return SUCCEEDED(hr);
    hr = m_pGraph->AddFilter(m_pGrabberFilter, u"Sample Grabber");
    if (hr != S_OK) return SUCCEEDED(hr);
    hr =
        m_pGrabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&m_pGrabber));
    if (hr != S_OK) return SUCCEEDED(hr);
    AM_MEDIA_TYPE mt;
    std::memset(&mt, 0, sizeof(mt));
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    // The type must be set before RenderStream, because the grabber uses it to accept or refuse a
    // connection.
    hr = m_pGrabber->SetMediaType(&mt);
    if (hr != S_OK) return SUCCEEDED(hr);
    m_pGrabber->SetOneShot(FALSE);
    m_pGrabber->SetBufferSamples(TRUE);

    // 14: the capture format of the preview size, when the device offers one.
    hr = SetCaptureSize(m_nWidth, m_nHeight);
    if (hr != S_OK) return SUCCEEDED(hr);

    // 15-17: the preview stream through the grabber to the default renderer, and the bitmap header
    // of the type it connected with.
    hr = m_pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, m_pCaptureFilter,
                                  m_pGrabberFilter, nullptr);
    if (FAILED(hr)) return false;
    AM_MEDIA_TYPE mtConnected;
    std::memset(&mtConnected, 0, sizeof(mtConnected));
    hr = m_pGrabber->GetConnectedMediaType(&mtConnected);
    if (hr != S_OK) {
        FreeMediaType(mtConnected);  // an information code may come with a filled record
        return SUCCEEDED(hr);
    }
    // Only a VIDEOINFOHEADER block carries the bitmap header at byte 48.
    if (IsEqualGUID(mtConnected.formattype, FORMAT_VideoInfo) && mtConnected.pbFormat != nullptr &&
        mtConnected.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        // The offset is 48: two 16-byte rectangles, two 4-byte rates and an 8-byte frame time
        // precede the bitmap header.
        std::memcpy(&m_FrameHeader, mtConnected.pbFormat + offsetof(VIDEOINFOHEADER, bmiHeader),
                    sizeof(m_FrameHeader));
    } else {
        std::memset(&m_FrameHeader, 0, sizeof(m_FrameHeader));
    }
    FreeMediaType(mtConnected);

    // 18-21: the renderer's window as a child of the owner at the preview size.
    hr = m_pVideoWindow->put_WindowStyle(WS_CHILD | WS_CLIPCHILDREN);
    if (FAILED(hr)) return false;
    // This result decides the return value. Positioning, showing and crossbar routing do not alter
    // it, so a device without a crossbar still builds.
    hr = m_pVideoWindow->put_Owner(static_cast<OAHWND>(hOwner));
    m_pVideoWindow->SetWindowPosition(0, 0, m_nWidth, m_nHeight);
    m_pVideoWindow->put_Visible(OATRUE);

    // 22: a capture card's composite input to its decoder.
    RouteCrossbar();

    return SUCCEEDED(hr);
}

bool CCCDCam::FindCaptureDevice(REFCLSID category, int index, IBaseFilter** filter) {
    HRESULT hr = S_OK;
    ICreateDevEnum* pDevEnum = nullptr;
    IEnumMoniker* pEnum = nullptr;
    IMoniker* pMoniker = nullptr;

    *filter = nullptr;
    hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr,
                          CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_ICreateDevEnum,
                          reinterpret_cast<void**>(&pDevEnum));
    if (SUCCEEDED(hr)) {
        hr = pDevEnum->CreateClassEnumerator(category, &pEnum, 0);
    }
    if (SUCCEEDED(hr) && pEnum != nullptr && index >= 0) {
        // Index 1 takes two passes: the first fetches device 0, the second releases it and fetches
        // device 1. Releasing also nulls the pointer, so running past the last device leaves null
        // and ends the loop instead of binding the previous device.
        for (int i = 0; i <= index; i++) {
            SafeRelease(pMoniker);
            hr = pEnum->Next(1, &pMoniker, nullptr);
            if (FAILED(hr) || pMoniker == nullptr) break;
        }
        if (SUCCEEDED(hr) && pMoniker != nullptr) {
            hr = pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                        reinterpret_cast<void**>(filter));
        }
    }
    SafeRelease(pMoniker);
    SafeRelease(pEnum);
    SafeRelease(pDevEnum);
    return hr != S_OK;
}

// Looks for an offered format whose width and height both equal the request, and sets the first
// one found. It must run before RenderStream, which connects the pin with the format chosen here.
// When no size matches, SetFormat is not called.
HRESULT CCCDCam::SetCaptureSize(int width, int height) {
    HRESULT hr = S_OK;
    IPin* pPin = nullptr;
    IAMStreamConfig* pConfig = nullptr;

    if (m_pCaptureFilter == nullptr) return E_POINTER;
    hr = m_pCaptureFilter->FindPin(u"0", &pPin);
    if (FAILED(hr)) return hr;

    if (pPin != nullptr) {
        hr = pPin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig));
    }
    if (SUCCEEDED(hr) && pConfig != nullptr) {
        int nCount = 0;
        int nSize = 0;
        hr = pConfig->GetNumberOfCapabilities(&nCount, &nSize);
        if (SUCCEEDED(hr)) {
            for (int i = 0; i < nCount; i++) {
                AM_MEDIA_TYPE* pmt = nullptr;
                BYTE caps[128];
                hr = pConfig->GetStreamCaps(i, &pmt, caps);
                if (FAILED(hr) || pmt == nullptr) continue;
                // Only a whole VIDEOINFOHEADER block is read for its size.
                if (IsEqualGUID(pmt->formattype, FORMAT_VideoInfo) && pmt->pbFormat != nullptr &&
                    pmt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
                    const VIDEOINFOHEADER* pvih =
                        reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
                    // The comparison is exact and signed: a request for 640 by 480 skips 640 by
                    // -480, the form used for top-down images.
                    if (pvih->bmiHeader.biWidth == width && pvih->bmiHeader.biHeight == height) {
                        pConfig->SetFormat(pmt);
                        DeleteMediaType(pmt);
                        break;
                    }
                }
                // Each format returned by GetStreamCaps belongs to the caller, so it is freed on
                // this path as well as after a match.
                DeleteMediaType(pmt);
            }
        }
    }
    SafeRelease(pPin);
    SafeRelease(pConfig);
    return hr;
}

// Searches for a crossbar through the interleaved stream first, then through the plain video
// stream. Finding none is normal for a device without selectable inputs, and BuildGraph ignores
// the result.
bool CCCDCam::RouteCrossbar() {
    HRESULT hr = S_OK;
    IAMCrossbar* pCrossbar = nullptr;

    if (!IsOpen()) return false;
    hr = m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, m_pCaptureFilter,
                                   IID_IAMCrossbar, reinterpret_cast<void**>(&pCrossbar));
    if (FAILED(hr)) {
        hr = m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, m_pCaptureFilter,
                                       IID_IAMCrossbar, reinterpret_cast<void**>(&pCrossbar));
    }
    if (SUCCEEDED(hr) && pCrossbar != nullptr) {
        LONG nOutputs = 0;
        LONG nInputs = 0;
        hr = pCrossbar->get_PinCounts(&nOutputs, &nInputs);
        if (SUCCEEDED(hr)) {
            // -1 marks a pin not found, since 0 is a valid pin index.
            LONG nInput = -1;
            LONG nOutput = -1;
            LONG nRelated = 0;
            LONG nType = 0;
            for (LONG i = 0; i < nInputs; i++) {
                hr = pCrossbar->get_CrossbarPinInfo(TRUE, i, &nRelated, &nType);
                if (SUCCEEDED(hr) && nType == PhysConn_Video_Composite) {
                    nInput = i;
                    break;
                }
            }
            for (LONG i = 0; i < nOutputs; i++) {
                hr = pCrossbar->get_CrossbarPinInfo(FALSE, i, &nRelated, &nType);
                if (SUCCEEDED(hr) && nType == PhysConn_Video_VideoDecoder) {
                    nOutput = i;
                    break;
                }
            }
            if (nInput >= 0 && nOutput >= 0) {
                // Route takes the output first. With composite at input 1 and the decoder at
                // output 0, the call is Route(0, 1).
                hr = pCrossbar->Route(nOutput, nInput);
            }
        }
    }
    SafeRelease(pCrossbar);
    return hr == S_OK;
}
