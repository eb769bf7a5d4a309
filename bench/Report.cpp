/*
 * Pools the figures of several benchmark runs, prints them as a table and writes the medians of
 * the headline ones to a JSON file. Report first reads the run files through Pool into one map
 * from figure name to samples, then walks kFigures, whose order is the order of the printed rows.
 * A figure in the run files that has no row in kFigures is pooled but never shown. A missed target
 * appears only as a word in its row; the return value tells just whether the files could be read
 * and written.
 */
#include "bench/Report.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "bench/Measure.h"

namespace bench {
namespace {

// One row of the printed table. A heading uses only its meaning, because Report goes on to the
// next row once it sees a null key.
struct Figure {
    // Compared exactly with the names in the run files, source prefix included, so cpu_ratio and
    // mjpeg_cpu_ratio are separate figures.
    const char* key;  // null: a heading
    const char* meaning;
    char bound;  // '<' at most, '>' at least, 0 no target
    // In the unit of the figure itself, and read only when bound is set; the 0 in rows without a
    // target is a filler.
    double target;
    bool headline;  // written to the json
};

// A new figure needs a row here under the very name the benchmark writes. Targets follow the
// figure's unit: 0.5 for a latency is half a frame interval, and 0.995 for a frame rate allows 5
// frames in 1000 to be missing. A meaning that starts with two spaces is a part of a figure above
// it.
constexpr Figure kFigures[] = {
    {nullptr, "cached source: YUY2 frames drawn once and cycled (the preview's own cost)", 0, 0,
     false},
    {"first_frame_intervals", "StartPreview to first frame painted", '<', 1, true},
    {"first_frame_call_intervals", "  of which the StartPreview call (in OnShow)", 0, 0, false},
    {"switch_intervals", "press of 2/1 to first frame in the other panel", '<', 1, true},
    {"switch_call_intervals", "  of which the Click() call (Close, StartPreview)", 0, 0, false},
    {"latency_p50_intervals", "capture to paint, median", 0, 0, true},
    {"latency_p99_intervals", "capture to paint, 99th percentile", '<', 0.5, true},
    {"latency_max_intervals", "capture to paint, largest", 0, 0, false},
    {"fps_ratio", "frames painted / frames produced", '>', 0.995, true},
    {"damage_frame_ratio", "frames the X server drew (DAMAGE) / frames painted", 0, 0, true},
    {"cpu_ratio", "CPU per frame / best bare pipeline's", '<', 0.45, true},
    {"cpu_ratio_today", "CPU per frame / first bare pipeline's", 0, 0, true},
    {"floor_multiple", "CPU per frame / the floor's (bilinear)", '<', 1.5, true},
    {"floor_nearest_multiple", "CPU per frame / the floor's (nearest)", 0, 0, false},
    {"floor_box_multiple", "CPU per frame / the floor's (box: area average)", '<', 1.2, true},
    {"ccdview_cpu_ms_per_frame", "ccdview CPU ms per painted frame", 0, 0, true},
    {"ccdview_ui_cpu_ms_per_frame", "  of which the user-interface thread", 0, 0, false},
    {"bare_cpu_ms_per_frame", "best bare pipeline (scale, convert) CPU ms/frame", 0, 0, true},
    {"bare_today_cpu_ms_per_frame", "first bare pipeline (convert, scale, convert)", 0, 0, false},
    {"floor_cpu_ms_per_frame", "floor, bilinear, CPU ms per frame", 0, 0, true},
    {"floor_nearest_cpu_ms_per_frame", "floor, nearest, CPU ms per frame", 0, 0, false},
    {"floor_box_cpu_ms_per_frame", "floor, box (area average), CPU ms per frame", 0, 0, true},
    {"psnr_db", "ccdview's panel vs the frame's area average, dB", 0, 0, true},
    {"bare_psnr_db", "best bare pipeline's picture, the same", 0, 0, true},
    {"floor_psnr_db", "floor, bilinear, the same", 0, 0, false},
    {"floor_nearest_psnr_db", "floor, nearest, the same", 0, 0, false},
    {"floor_box_psnr_db", "floor, box, the same", 0, 0, true},
    {"bare_fps_ratio", "best bare pipeline frames / frames produced", 0, 0, false},
    {"floor_fps_ratio", "floor frames / frames produced", 0, 0, false},
    {"rss_mib", "ccdview resident MiB after the steady window", '<', 40, true},
    {"bare_rss_mib", "best bare pipeline resident MiB", 0, 0, true},

    {nullptr, "mjpeg source: JPEG frames encoded once and cycled", 0, 0, false},
    {"mjpeg_cpu_ratio", "CPU per frame / jpegdec pipeline's", '<', 0.75, true},
    {"mjpeg_psnr_db", "ccdview's panel vs the decoded frame's area average, dB", 0, 0, true},
    {"mjpeg_bare_psnr_db", "jpegdec pipeline's picture, the same", 0, 0, true},
    {"mjpeg_floor_psnr_db", "JPEG floor's picture, the same", 0, 0, false},
    {"mjpeg_floor_multiple", "CPU per frame / the JPEG floor's (bilinear)", 0, 0, true},
    {"mjpeg_ccdview_cpu_ms_per_frame", "ccdview CPU ms per painted frame", 0, 0, true},
    {"mjpeg_ccdview_ui_cpu_ms_per_frame", "  of which the user-interface thread", 0, 0, false},
    {"mjpeg_bare_cpu_ms_per_frame", "jpegdec ! videoscale ! videoconvert CPU ms/frame", 0, 0, true},
    {"mjpeg_floor_cpu_ms_per_frame", "floor: decode to I420, scale, convert, put", 0, 0, true},
    {"mjpeg_fps_ratio", "frames painted / frames produced", '>', 0.995, true},
    {"mjpeg_damage_frame_ratio", "frames the X server drew (DAMAGE) / frames painted", 0, 0, true},
    {"mjpeg_bare_fps_ratio", "jpegdec pipeline frames / frames produced", 0, 0, false},
    {"mjpeg_latency_p99_intervals", "capture to paint, 99th percentile", '<', 0.5, true},
    {"mjpeg_rss_mib", "ccdview resident MiB", 0, 0, false},

    {nullptr, "mjpeg720 source: the same at 1280 x 720 (ccdview decodes at half size)", 0, 0,
     false},
    {"mjpeg720_cpu_ratio", "CPU per frame / jpegdec pipeline's", '<', 0.6, true},
    {"mjpeg720_psnr_db", "ccdview's panel vs the decoded frame's area average, dB", 0, 0, true},
    {"mjpeg720_bare_psnr_db", "jpegdec pipeline's picture, the same", 0, 0, true},
    {"mjpeg720_floor_psnr_db", "JPEG floor's picture, the same", 0, 0, false},
    {"mjpeg720_floor_multiple", "CPU per frame / the JPEG floor's (bilinear)", 0, 0, true},
    {"mjpeg720_ccdview_cpu_ms_per_frame", "ccdview CPU ms per painted frame", 0, 0, true},
    {"mjpeg720_ccdview_ui_cpu_ms_per_frame", "  of which the user-interface thread", 0, 0, false},
    {"mjpeg720_bare_cpu_ms_per_frame", "jpegdec ! videoscale ! videoconvert CPU ms/frame", 0, 0,
     true},
    {"mjpeg720_floor_cpu_ms_per_frame", "floor: decode to I420, scale, convert, put", 0, 0, true},
    {"mjpeg720_fps_ratio", "frames painted / frames produced", '>', 0.995, true},
    {"mjpeg720_damage_frame_ratio", "frames the X server drew (DAMAGE) / frames painted", 0, 0,
     true},
    {"mjpeg720_bare_fps_ratio", "jpegdec pipeline frames / frames produced", 0, 0, false},
    {"mjpeg720_latency_p99_intervals", "capture to paint, 99th percentile", '<', 0.5, true},
    {"mjpeg720_rss_mib", "ccdview resident MiB", 0, 0, false},

    {nullptr, "ball source: a videotestsrc ball drawn for every frame (the figures before)", 0, 0,
     false},
    {"ball_cpu_ratio_today", "CPU per frame / first bare pipeline's", 0, 0, true},
    {"ball_cpu_ratio", "CPU per frame / best bare pipeline's", 0, 0, true},
    {"ball_floor_multiple", "CPU per frame / the floor's (bilinear)", 0, 0, false},
    {"ball_ccdview_cpu_ms_per_frame", "ccdview CPU ms per painted frame", 0, 0, true},
    {"ball_bare_today_cpu_ms_per_frame", "first bare pipeline CPU ms per frame", 0, 0, false},
    {"ball_bare_cpu_ms_per_frame", "best bare pipeline CPU ms per frame", 0, 0, false},
    {"ball_fps_ratio", "frames painted / frames produced", 0, 0, false},
    {"ball_damage_frame_ratio", "frames the X server drew (DAMAGE) / frames painted", 0, 0, false},
    {"ball_rss_mib", "ccdview resident MiB", 0, 0, false},
    {"ball_bare_today_rss_mib", "first bare pipeline resident MiB", 0, 0, false},

    {nullptr, "no device", 0, 0, false},
    {"idle_cpu_percent", "ccdview CPU % with no device", '<', 0.5, true},
};

using Samples = std::map<QString, std::vector<double>>;

// Adds one run's figures to what earlier runs left in samples. If one file has 0.4 and 0.6 under a
// name and the next has 0.5, the name ends up with three values and a median of 0.5. A file that
// cannot be opened or does not hold a JSON object gives false and adds nothing.
bool Pool(const QString& path, Samples& samples) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) return false;
    const QJsonObject run = document.object();
    // A value that is not an array reads as an empty one and adds no samples; an array element
    // that is not a number counts as 0.
    for (auto it = run.begin(); it != run.end(); ++it)
        for (const QJsonValue& v : it.value().toArray()) samples[it.key()].push_back(v.toDouble());
    return true;
}

// Judges the median alone, so single samples may lie beyond the target. A median equal to the
// target meets it: with '<' and 0.45, 0.45 is met and 0.451 is missed.
const char* Verdict(const Figure& f, double median) {
    if (f.bound == 0) return "";
    const bool met = f.bound == '<' ? median <= f.target : median >= f.target;
    return met ? "met" : "MISSED";
}

}  // namespace

bool Report(const QStringList& runFiles, const QString& jsonPath) {
    // Filled from all the files before the first row is printed, so an unreadable file leaves
    // neither half a table nor a changed JSON file.
    Samples samples;
    for (const QString& path : runFiles)
        if (!Pool(path, samples)) {
            std::fprintf(stderr, "ccdview_bench: cannot read %s\n", qPrintable(path));
            return false;
        }

    // The widths repeat those of the row formats below and must change together with them, or the
    // columns no longer line up.
    std::printf("%-34s %-50s %4s %9s %9s %9s %9s %s\n", "figure", "meaning", "n", "min", "median",
                "max", "target", "");
    QJsonObject medians;
    for (const Figure& f : kFigures) {
        if (f.key == nullptr) {
            std::printf("\n%s\n", f.meaning);
            continue;
        }
        const auto found = samples.find(f.key);
        // Having no samples is not a failure, since a run may cover only some of the sources. The
        // row shows a count of 0 and dashes, gets no verdict and stays out of the JSON file.
        // Leaving here also means that the smallest and largest value below always exist.
        if (found == samples.end() || found->second.empty()) {
            std::printf("%-34s %-50s %4s %9s %9s %9s\n", f.key, f.meaning, "0", "-", "-", "-");
            continue;
        }
        const std::vector<double>& values = found->second;
        const double median = Median(values);
        // Stays empty for a figure without a target, which leaves the column blank. With '<' and
        // 0.5 it reads "<= 0.5"; a text longer than 15 characters would be cut to fit.
        char target[16] = "";
        if (f.bound)
            std::snprintf(target, sizeof target, "%s %g", f.bound == '<' ? "<=" : ">=", f.target);
        std::printf("%-34s %-50s %4zu %9.3f %9.3f %9.3f %9s %s\n", f.key, f.meaning, values.size(),
                    *std::min_element(values.begin(), values.end()), median,
                    *std::max_element(values.begin(), values.end()), target, Verdict(f, median));
        // Stored as a single number, not as an array of samples, so Pool would find no samples in
        // the file written here.
        if (f.headline) medians[f.key] = median;
    }

    QFile json(jsonPath);
    // Opened after the table is printed, so a path that cannot be written still leaves the figures
    // on the screen. An existing file is replaced, not added to.
    if (!json.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "ccdview_bench: cannot write %s\n", qPrintable(jsonPath));
        return false;
    }
    // QJsonObject keeps its keys sorted, so the file lists the figures by name and not in the
    // order of the table.
    json.write(QJsonDocument(medians).toJson());
    std::printf("\nmedians written to %s\n", qPrintable(jsonPath));
    return true;
}

}  // namespace bench
