// ccdview previewing the benchmark's virtual camera, in this process: how soon the first frame
// shows, how soon a switch of panels shows, and, over a steady window measured alongside the bare
// pipeline, latency, frame rate, CPU per frame and memory.
#pragma once

#include <QJsonObject>
#include <QString>

namespace bench {

struct PreviewOptions {
    double seconds = 20;  // the steady window
    int switches = 10;    // presses of "2" and "1", alternating
    QString bareProgram;  // bare_preview
};

// Needs the application initialised and the media classes registered. Returns each figure as an
// array of samples (see Report.h); throws std::runtime_error when the preview fails.
QJsonObject RunPreviewBench(const PreviewOptions& options);

}  // namespace bench
