// The bare GStreamer preview (bare_preview) in a child process, measuring alongside ccdview.
#pragma once

#include <QProcess>
#include <QString>

namespace bench {

struct BareFigures {
    double frames = 0;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double rssMiB = 0;
};

class BareProcess {
  public:
    // Starts the child; it measures for `seconds` after a warm-up of `warmup` seconds.
    BareProcess(const QString& program, double seconds, double warmup);
    ~BareProcess();
    BareProcess(const BareProcess&) = delete;
    BareProcess& operator=(const BareProcess&) = delete;

    // Runs the event loop until the child says its measuring window has begun. Throws on failure.
    void WaitForStart(int timeoutMs);
    // Runs the event loop until the child has finished, and returns its figures. Throws on failure.
    BareFigures Finish(int timeoutMs);

  private:
    QProcess process_;
};

}  // namespace bench
