// The camera object: one preview graph for one video capture device, shown inside a window control.
#pragma once

#include <memory>

#include "capture/media/Interfaces.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Graphics.h"

// A device's label: its number in the listing (from 1) and its name. The command line's listing
// labels the devices the same way.
inline constexpr char kDeviceLabelFormat[] = "CAM%d : %s";

class CCCDCam {
  public:
    CCCDCam();
    ~CCCDCam();
    CCCDCam(const CCCDCam&) = delete;
    CCCDCam& operator=(const CCCDCam&) = delete;

    bool IsOpen();
    void InitFrame(TImage* image, TPixelFormat pixelFormat, int width, int height);
    void StartPreview(TImage* image, int deviceIndex, int width, int height, TWinControl* owner);
    void Open(int deviceIndex, int width, int height, TWinControl* owner);
    void OpenDevice(int deviceIndex, TWinControl* owner);
    HRESULT Run();
    void Close();
    bool EnumDevices();

    // The label of the last device listed, "CAM<n> : <name>", or empty.
    const char* DeviceLabel() const { return m_szLabel; }
    // The bitmap header of the type connected into the grabber by the last build (zero when the
    // connected format carried none).
    const BITMAPINFOHEADER& FrameHeader() const { return m_FrameHeader; }
    // The frame bitmap made by the latest InitFrame, or null.
    TBitmap* FrameBitmap() const { return m_pFrameBitmap.get(); }

  private:
    bool BuildGraph(int deviceIndex, TWinControl* owner);
    bool FindCaptureDevice(REFCLSID category, int index, IBaseFilter** filter);
    HRESULT SetCaptureSize(int width, int height);
    bool RouteCrossbar();

    IGraphBuilder* m_pGraph;
    ICaptureGraphBuilder2* m_pBuilder;
    IBaseFilter* m_pCaptureFilter;
    IMediaEventEx* m_pEvent;
    IBaseFilter* m_pGrabberFilter;
    ISampleGrabber* m_pGrabber;
    BITMAPINFOHEADER m_FrameHeader;
    IMediaControl* m_pControl;
    IVideoWindow* m_pVideoWindow;
    TWinControl* m_pOwner;
    int m_nHeight;
    int m_nWidth;
    std::unique_ptr<TBitmap> m_pFrameBitmap;
    char m_szLabel[128];
};
