// ccdview previewing one of the benchmark's sources (Source.h) as a virtual camera, in this
// process: how soon the first frame shows, how soon a switch of panels shows, and, over a steady
// window measured alongside the bare pipelines and the floor on the same source, latency, frame
// rate, CPU per frame and memory.
#pragma once

#include <QJsonObject>
#include <QString>

#include "bench/Source.h"

namespace bench {

struct PreviewOptions {
    const SourceInfo* source = &kSources[0];
    double seconds = 20;  // the steady window
    int switches = 10;    // presses of "2" and "1", alternating
    QString programs;     // the folder of bare_preview and floor_preview
};

// Needs the application initialised and the media classes registered. Returns each figure as an
// array of samples (see Report.h), named with the source's prefix ("" for the cached source,
// "mjpeg_", "ball_"); throws std::runtime_error when the preview fails.
QJsonObject RunPreviewBench(const PreviewOptions& options);

}  // namespace bench
