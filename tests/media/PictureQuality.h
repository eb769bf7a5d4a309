// A scaled picture's quality against the frame it was scaled from: the frame resampled in floating
// point (area-averaged, or bilinear as the preview's scaler once was), PSNR, and the pictures
// blurred, where aliasing shows as moiré.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace picturequality {

// A picture's pixels as BGRx bytes, tightly packed.
struct Pixels {
    int width = 0;
    int height = 0;
    const std::vector<std::uint8_t>* bgrx = nullptr;
};

using Samples = std::vector<double>;  // B, G, R of each pixel

// The picture resampled in floating point to w x h: each output pixel the mean of the source area
// it covers (edge pixels weighted by their part in it), or bilinear (the two source pixels
// around its centre on each axis).
inline Samples Resampled(const Pixels& full, int w, int h, bool area) {
    Samples out(std::size_t(w) * std::size_t(h) * 3);
    const double fx = double(full.width) / w, fy = double(full.height) / h;
    const auto source = [&](int x, int y, int c) {
        return double((*full.bgrx)[(std::size_t(y) * std::size_t(full.width) + std::size_t(x)) * 4 +
                                   std::size_t(c)]);
    };
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            for (int c = 0; c < 3; ++c) {
                double value = 0;
                if (area) {
                    const double x0 = i * fx, x1 = (i + 1) * fx, y0 = j * fy, y1 = (j + 1) * fy;
                    for (int y = int(y0); y < full.height && y < y1; ++y)
                        for (int x = int(x0); x < full.width && x < x1; ++x)
                            value += (std::min(y1, y + 1.0) - std::max(y0, double(y))) *
                                     (std::min(x1, x + 1.0) - std::max(x0, double(x))) *
                                     source(x, y, c);
                    value /= fx * fy;
                } else {
                    const double cx = std::clamp((i + 0.5) * fx - 0.5, 0.0, full.width - 1.0);
                    const double cy = std::clamp((j + 0.5) * fy - 0.5, 0.0, full.height - 1.0);
                    const int x = int(cx), y = int(cy);
                    const int x2 = std::min(x + 1, full.width - 1),
                              y2 = std::min(y + 1, full.height - 1);
                    const double tx = cx - x, ty = cy - y;
                    value = (source(x, y, c) * (1 - tx) + source(x2, y, c) * tx) * (1 - ty) +
                            (source(x, y2, c) * (1 - tx) + source(x2, y2, c) * tx) * ty;
                }
                out[(std::size_t(j) * std::size_t(w) + std::size_t(i)) * 3 + std::size_t(c)] =
                    value;
            }
    return out;
}

inline Samples SamplesOf(const std::vector<std::uint8_t>& bgrx) {
    Samples out;
    for (std::size_t i = 0; i < bgrx.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c) out.push_back(bgrx[i + c]);
    return out;
}

// Each sample the mean of the 5 x 5 around it: what is left is the picture's coarse shape, where
// aliasing shows as moiré (false rings and bands) and fine detail no longer counts.
inline Samples Blurred(const Samples& samples, int w, int h) {
    Samples out(samples.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                int n = 0;
                for (int ny = std::max(0, y - 2); ny <= std::min(h - 1, y + 2); ++ny)
                    for (int nx = std::max(0, x - 2); nx <= std::min(w - 1, x + 2); ++nx, ++n)
                        sum += samples[(std::size_t(ny) * std::size_t(w) + std::size_t(nx)) * 3 +
                                       std::size_t(c)];
                out[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3 + std::size_t(c)] =
                    sum / n;
            }
    return out;
}

inline double Psnr(const Samples& a, const Samples& b) {
    double squares = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        squares += (a[i] - b[i]) * (a[i] - b[i]);
    const double mse = a.empty() || a.size() != b.size() ? 65025.0 : squares / double(a.size());
    return mse == 0 ? 99.0 : 10 * std::log10(65025.0 / mse);
}

// PSNR in dB of the colour alone: of B - G and R - G (grey has none), each halved into 0..255.
inline double ColourPsnr(const Samples& a, const Samples& b) {
    const auto colour = [](const Samples& s) {
        Samples out;
        for (std::size_t i = 0; i + 2 < s.size(); i += 3) {
            out.push_back((s[i] - s[i + 1]) / 2 + 127.5);
            out.push_back((s[i + 2] - s[i + 1]) / 2 + 127.5);
        }
        return out;
    };
    return Psnr(colour(a), colour(b));
}

}  // namespace picturequality
