/*
 * Runs a measuring program as a child and reads its standard output line by line: a start line,
 * then a JSON object with the figures. WaitForStart reads up to the start line and leaves the rest
 * for Finish; both keep this process's events running meanwhile.
 */
#include "bench/BareProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

#include "bench/EventLoop.h"

namespace bench {

BareProcess::BareProcess(const QString& program, double seconds, double warmup) {
    // The child's error output goes straight to this process's own, so only standard output is
    // read for results.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program,
                   {"--seconds", QString::number(seconds), "--warmup", QString::number(warmup)});
    if (!process_.waitForStarted(5000))
        throw std::runtime_error("cannot start " + program.toStdString());
}

// A child still running, as after an exception in the caller, is killed and waited for.
BareProcess::~BareProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void BareProcess::WaitForStart(int timeoutMs) {
    bool started = false;
    RunEventsUntil(
        [&] {
            while (!started && process_.canReadLine())
                started = process_.readLine().trimmed() == R"({"event":"start"})";
            // A child that has ended also stops the wait, so an early exit is reported without
            // sitting out the timeout.
            return started || process_.state() == QProcess::NotRunning;
        },
        timeoutMs);
    if (!started) throw std::runtime_error("the bare pipeline did not start measuring");
}

BareFigures BareProcess::Finish(int timeoutMs) {
    if (!RunEventsUntil([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs) ||
        process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0)
        throw std::runtime_error("the bare pipeline failed");
    QJsonObject result;
    while (process_.canReadLine()) {
        const auto document = QJsonDocument::fromJson(process_.readLine());
        // Other lines are passed over; if several objects have "frames", the last one counts.
        if (document.isObject() && document.object().contains("frames")) result = document.object();
    }
    if (result.isEmpty()) throw std::runtime_error("the bare pipeline reported nothing");
    // A key that is absent reads as 0.
    return {result["frames"].toDouble(), result["cpu_seconds"].toDouble(),
            result["wall_seconds"].toDouble(), result["rss_mib"].toDouble()};
}

}  // namespace bench
