// The sample grabber: the stage limited to 24-bit RGB (MEDIASUBTYPE_RGB24, bytes B, G, R:
// GStreamer's BGR) that reports the type connected through it, at the capture size. Its frames
// would be made only for someone who asks for a sample, and nothing can: the preview goes from
// the device's format straight to the window's, and no 24-bit frame is ever made.
#pragma once

#include <mutex>
#include <optional>

#include "capture/media/gst/ComObject.h"
#include "capture/media/gst/graph/GraphInternals.h"

namespace media::gst {

class SampleGrabber final : public ComObject<IBaseFilter, ISampleGrabber, IGrabberStage> {
  public:
    // The factory registered for CLSID_SampleGrabber.
    static HRESULT Create(REFIID riid, void** ppv);

    // IBaseFilter: the grabber's pins are not reachable; the builder links it.
    HRESULT FindPin(LPCWSTR id, IPin** ppPin) override;
    // ISampleGrabber
    HRESULT SetOneShot(BOOL oneShot) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT SetBufferSamples(BOOL bufferThem) override;
    // IGrabberStage
    void SetConnected(const VideoFormat* format) override;

  private:
    SampleGrabber() = default;

    std::mutex mutex_;
    std::optional<VideoFormat> connected_;
};

}  // namespace media::gst
