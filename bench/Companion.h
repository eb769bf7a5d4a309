// A program measured alongside ccdview (bare_preview, floor_preview) in a child process: it warms
// up, says it is ready, starts its window when told to (all of them and ccdview at once), and
// reports its figures at the end (the protocol of Child.h).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace bench {

struct CompanionFigures {
    double frames = 0;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double rssMiB = 0;
    double psnrDb = 0;  // its last picture against the frame's area average (0: not measured)
};

class Companion {
  public:
    // Starts program with arguments and --seconds, --warmup and --wait.
    Companion(const QString& program, const QStringList& arguments, double seconds, double warmup);
    ~Companion();
    Companion(const Companion&) = delete;
    Companion& operator=(const Companion&) = delete;

    // Runs the event loop until the child is ready to start its window. Throws on failure.
    void WaitForReady(int timeoutMs);
    // Tells the child to start its window now.
    void Go();
    // Runs the event loop until the child has finished, and returns its figures. Throws on failure.
    CompanionFigures Finish(int timeoutMs);

  private:
    QString name_;
    QProcess process_;
};

}  // namespace bench
