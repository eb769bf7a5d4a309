/*
 * Measures the CPU share of the window while it sits without a camera: it opens the form, waits
 * for a hook to answer the message box, lets the window settle, then samples process CPU time and
 * wall time around a quiet stretch of the event loop.
 */
#include "bench/IdleBench.h"

#include <QDir>
#include <QJsonArray>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "app/frmMain.h"
#include "bench/EventLoop.h"
#include "bench/Measure.h"
#include "vcl/MessageBoxHook.h"

namespace bench {

QJsonObject RunIdleBench(double seconds) {
    // Device nodes are listed only with QDir::System.
    if (!QDir("/dev").entryList({"video*"}, QDir::System).isEmpty())
        return {{"skipped", "a video device is attached"}};

    // The hook answers the box as a user pressing OK would.
    int messages = 0;
    vcl::SetMessageBoxHook([&](const std::string&, const std::string&, int) {
        ++messages;
        return IDOK;
    });
    TForm1* form = nullptr;
    Application->CreateForm(form);
    form->Show();
    const bool shown =
        RunEventsUntil([&] { return messages > 0 && form->Widget()->isVisible(); }, 15000);
    // Let the window finish mapping and painting before measuring.
    RunEventsFor(1000);

    using Clock = std::chrono::steady_clock;
    const double cpuBefore = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    RunEventsFor(static_cast<int>(seconds * 1000));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ProcessCpuSeconds() - cpuBefore;

    form->Close();
    delete form;
    // The hook refers to the local messages, so it is removed before this function returns or
    // throws below.
    vcl::SetMessageBoxHook({});
    // A second box at any point, the measured stretch included, fails the run.
    if (!shown || messages != 1)
        throw std::runtime_error("with no device the window showed " + std::to_string(messages) +
                                 " message boxes");
    // For example, 0.05 CPU seconds over 10 wall seconds give 0.5; one core kept busy throughout
    // gives 100.
    return {{"idle_cpu_percent", QJsonArray{cpu / wall * 100}}};
}

}  // namespace bench
