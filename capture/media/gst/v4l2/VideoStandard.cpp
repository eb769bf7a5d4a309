#include "capture/media/gst/v4l2/VideoStandard.h"

#include <linux/videodev2.h>

namespace media::gst {
namespace {

struct Family {
    StandardFamily family;
    StandardSet standards;
    const char* name;
};

// PAL-M and PAL-60 are 525-line systems, PAL-N and PAL-Nc carry PAL on NTSC's subcarrier, and
// NTSC-4.43 is NTSC on PAL's: none of them shares a picture with the family its name suggests.
constexpr Family kFamilies[] = {
    {StandardFamily::Ntsc, V4L2_STD_NTSC, "NTSC"},
    {StandardFamily::Ntsc443, V4L2_STD_NTSC_443, "NTSC-4.43"},
    {StandardFamily::PalM, V4L2_STD_PAL_M, "PAL-M"},
    {StandardFamily::Pal60, V4L2_STD_PAL_60, "PAL-60"},
    {StandardFamily::Pal, V4L2_STD_PAL, "PAL"},
    {StandardFamily::PalN, V4L2_STD_PAL_N | V4L2_STD_PAL_Nc, "PAL-N"},
    {StandardFamily::Secam, V4L2_STD_SECAM, "SECAM"},
};

constexpr std::uint32_t kNoSignalStatus =
    V4L2_IN_ST_NO_POWER | V4L2_IN_ST_NO_SIGNAL | V4L2_IN_ST_NO_H_LOCK;

}  // namespace

StandardFamily FamilyOf(StandardSet standards) {
    for (const Family& f : kFamilies)
        if (standards != 0 && (standards & ~f.standards) == 0) return f.family;
    return StandardFamily::None;
}

const char* FamilyName(StandardFamily family) {
    for (const Family& f : kFamilies)
        if (f.family == family) return f.name;
    return "no standard";
}

bool TakesVideoStandards(StandardSet inputStandards, std::uint32_t inputCapabilities) {
    return inputStandards != 0 && (inputCapabilities & V4L2_IN_CAP_STD) != 0 &&
           (inputCapabilities & V4L2_IN_CAP_DV_TIMINGS) == 0;
}

std::optional<StandardSet> StandardToSet(std::optional<StandardSet> detected,
                                         std::optional<StandardSet> current,
                                         StandardSet supported) {
    if (!detected) return std::nullopt;
    // A driver that cannot tell answers with every standard of the input: more than one family.
    const StandardSet received = *detected & supported;
    const StandardFamily family = FamilyOf(received);
    if (family == StandardFamily::None) return std::nullopt;
    if (current && FamilyOf(*current) == family) return std::nullopt;
    return received;
}

bool ReportsNoSignal(std::uint32_t inputStatus) {
    return (inputStatus & kNoSignalStatus) != 0;
}

}  // namespace media::gst
