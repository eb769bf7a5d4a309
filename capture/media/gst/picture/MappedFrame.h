// A BGRx frame of a sample, mapped for reading while this object lives: QImage::Format_RGB32 is
// 0xffRRGGBB in native (little-endian) order, which is B, G, R, x in memory.
#pragma once

#include <QImage>

#include "capture/media/gst/Gst.h"

namespace media::gst {

class MappedFrame {
  public:
    explicit MappedFrame(GstSample* sample) {
        if (sample == nullptr) return;
        GstCaps* caps = gst_sample_get_caps(sample);
        GstVideoInfo info;
        if (caps == nullptr || !gst_video_info_from_caps(&info, caps)) return;
        Map(gst_sample_get_buffer(sample), info);
    }
    // A buffer of caps already read into info (once for many frames).
    MappedFrame(GstBuffer* buffer, const GstVideoInfo& info) { Map(buffer, info); }
    ~MappedFrame() {
        if (mapped_) gst_video_frame_unmap(&frame_);
    }
    MappedFrame(const MappedFrame&) = delete;
    MappedFrame& operator=(const MappedFrame&) = delete;

    bool Mapped() const { return mapped_; }
    int Width() const { return GST_VIDEO_FRAME_WIDTH(&frame_); }
    int Height() const { return GST_VIDEO_FRAME_HEIGHT(&frame_); }
    int Stride() const { return GST_VIDEO_FRAME_PLANE_STRIDE(&frame_, 0); }
    const std::uint8_t* Pixels() const {
        return static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame_, 0));
    }

    // An image over the mapped pixels, valid while this object lives; null when unmapped.
    QImage Image() const {
        if (!mapped_) return {};
        return QImage(Pixels(), Width(), Height(), Stride(), QImage::Format_RGB32);
    }

  private:
    void Map(GstBuffer* buffer, const GstVideoInfo& info) {
        if (buffer == nullptr || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx) return;
        info_ = info;
        mapped_ = gst_video_frame_map(&frame_, &info_, buffer, GST_MAP_READ);
    }

    GstVideoInfo info_{};
    GstVideoFrame frame_{};
    bool mapped_ = false;
};

}  // namespace media::gst
