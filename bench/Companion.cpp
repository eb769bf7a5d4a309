/*
 * Drives one child process over its standard streams. The constructor launches it, WaitForReady
 * reads up to its ready line, Go writes the line that releases it, and Finish waits for its exit
 * and parses what it left on standard output. The calls must come in that order, and a failure in
 * the constructor or either wait is thrown as std::runtime_error under the child's name.
 */
#include "bench/Companion.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

#include "bench/EventLoop.h"

namespace bench {

Companion::Companion(const QString& program, const QStringList& arguments, double seconds,
                     double warmup)
    : name_(QFileInfo(program).fileName() + " " + arguments.join(' ')) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, arguments + QStringList{"--seconds", QString::number(seconds),
                                                    "--warmup", QString::number(warmup), "--wait"});
    if (!process_.waitForStarted(5000))
        throw std::runtime_error("cannot start " + name_.toStdString());
}

Companion::~Companion() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void Companion::WaitForReady(int timeoutMs) {
    bool ready = false;
    RunEventsUntil(
        [&] {
            // Stops reading at the ready line, leaving later output buffered for Finish. Lines are
            // read before the state is tested, so a child that exits right after saying it is
            // ready still counts.
            while (!ready && process_.canReadLine())
                ready = process_.readLine().trimmed() == R"({"event":"ready"})";
            return ready || process_.state() == QProcess::NotRunning;
        },
        timeoutMs);
    if (!ready) throw std::runtime_error(name_.toStdString() + " did not get ready");
}

void Companion::Go() {
    process_.write("go\n");
    process_.waitForBytesWritten(1000);
}

CompanionFigures Companion::Finish(int timeoutMs) {
    if (!RunEventsUntil([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs) ||
        process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0)
        throw std::runtime_error(name_.toStdString() + " failed");
    QJsonObject result;
    while (process_.canReadLine()) {
        const auto document = QJsonDocument::fromJson(process_.readLine());
        // Event lines have no "frames" and are passed over; the last line that has it wins.
        if (document.isObject() && document.object().contains("frames")) result = document.object();
    }
    if (result.isEmpty()) throw std::runtime_error(name_.toStdString() + " reported nothing");
    // A key the child left out reads as 0.
    return {result["frames"].toDouble(), result["cpu_seconds"].toDouble(),
            result["wall_seconds"].toDouble(), result["rss_mib"].toDouble(),
            result["psnr_db"].toDouble()};
}

}  // namespace bench
