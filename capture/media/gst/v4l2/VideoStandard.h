// The analogue video standards of a capture card's input: which inputs carry them, which detected
// standards name one family, and whether to set what the card receives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace media::gst {

using StandardSet = std::uint64_t;  // bits of v4l2_std_id

// Standards that share a line count, a field rate and a colour system: within one family a decoder
// shows the same picture, across families it rolls, loses colour or changes size.
enum class StandardFamily {
    None,     // no standard, or more than one family, or bits of no analogue family
    Ntsc,     // NTSC-M, NTSC-M-JP, NTSC-M-KR: 525 lines, 60 Hz, 3.58 MHz
    Ntsc443,  // 525 lines, 60 Hz, 4.43 MHz
    PalM,     // 525 lines, 60 Hz, PAL at 3.58 MHz
    Pal60,    // 525 lines, 60 Hz, PAL at 4.43 MHz
    Pal,      // PAL-B/B1/G/H/I/D/D1/K: 625 lines, 50 Hz, 4.43 MHz
    PalN,     // PAL-N, PAL-Nc: 625 lines, 50 Hz, PAL at 3.58 MHz
    Secam,    // every SECAM: 625 lines, 50 Hz
};

StandardFamily FamilyOf(StandardSet standards);
const char* FamilyName(StandardFamily family);

// An input that takes analogue standards (VIDIOC_ENUMINPUT: standards listed and S_STD offered,
// not a digital input with DV timings).
bool TakesVideoStandards(StandardSet inputStandards, std::uint32_t inputCapabilities);

// The standard to set before streaming, or none to keep the current one. detected: VIDIOC_QUERYSTD
// (none when it failed); current: VIDIOC_G_STD (none when it failed); supported: the input's
// standards. Set only when what the card receives is one family that the current standard is not.
std::optional<StandardSet> StandardToSet(std::optional<StandardSet> detected,
                                         std::optional<StandardSet> current, StandardSet supported);

// Whether an input status (V4L2_IN_ST_*) says nothing is received: no power, no signal, no
// horizontal lock.
bool ReportsNoSignal(std::uint32_t inputStatus);

}  // namespace media::gst
