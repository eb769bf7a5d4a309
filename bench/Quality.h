// What the preview's picture is worth beside what it costs: a picture of the preview's size
// against the source frame it shows, decoded and converted whole (jpegdec, videoconvert) and
// area-averaged in floating point to that size, as PSNR over B, G and R.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/CachedFrames.h"

namespace bench {

class PanelReference {
  public:
    // The area averages of each of the cached frames; empty with a reason in error on failure.
    PanelReference(const CachedFrames& frames, std::string& error);

    // PSNR in dB of a kPreviewWidth x kPreviewHeight BGRx picture (rows `stride` bytes apart)
    // against the frame it shows: the closest of the cycle's frames. 0 when there is none.
    double Psnr(const std::uint8_t* bgrx, int stride) const;

  private:
    std::vector<std::vector<double>> averages_;  // B, G, R of each preview pixel, per frame
};

}  // namespace bench
