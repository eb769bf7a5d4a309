#include "vcl/qt/WindowSystem.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "logtext/LogText.h"

namespace vcl {
namespace {

constexpr std::size_t kMaxValueBytes = 60;
constexpr std::size_t kMaxReasonBytes = 200;

std::string Variable(const char* name, const char* value) {
    if (value == nullptr || *value == '\0') return std::string(name) + " unset";
    return std::string(name) + "='" + logtext::LogSafe(value, kMaxValueBytes) + "'";
}

// A message's first line, without trailing blanks.
std::string FirstLine(const QString& text) {
    std::string line = text.toStdString();
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};

std::vector<HeldMessage>& Held() {
    static std::vector<HeldMessage> held;
    return held;
}

QtMessageHandler previousHandler = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Debug output is on only when asked for (QT_DEBUG_PLUGINS, QT_LOGGING_RULES): it goes on.
    if (type == QtDebugMsg) {
        if (previousHandler != nullptr) previousHandler(type, context, text);
        return;
    }
    if (type != QtFatalMsg) {
        Held().push_back({type, context.category != nullptr ? context.category : "", text});
        return;
    }
    // Qt aborts after a fatal message: the program ends here instead, with its one line. Qt's
    // fatal text only says that no platform plugin could be initialised; why is in its warnings
    // before it (one per platform tried), and the information that a plugin did not load only
    // repeats it.
    std::vector<std::string> reasons;
    for (const HeldMessage& m : Held()) {
        if (m.type != QtWarningMsg && m.type != QtCriticalMsg) continue;
        std::string line = FirstLine(m.text);
        if (!line.empty() && std::find(reasons.begin(), reasons.end(), line) == reasons.end())
            reasons.push_back(std::move(line));
    }
    std::string reason;
    for (const std::string& r : reasons) reason += (reason.empty() ? "" : "; ") + r;
    if (reason.empty()) reason = FirstLine(text);
    const std::string line =
        NoDisplayLine(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), reason);
    std::fflush(stdout);
    logtext::LogLine(line);
    std::_Exit(1);
}

QtMessageHandler beforeWatch = nullptr;

// Qt's Wayland platform ends the process (_exit, status 1) when its connection breaks, saying so
// from each of its threads that meets the break: the first of them says the program's one line
// and ends the process; any other waits for that end.
void WatchConnection(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith("The Wayland connection")) {
        static std::mutex first;
        first.lock();  // held to the end
        std::fflush(stdout);
        logtext::LogLine(LostDisplayLine(std::getenv("WAYLAND_DISPLAY"), FirstLine(text)));
        std::_Exit(1);
    }
    if (beforeWatch != nullptr)
        beforeWatch(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

std::string LostDisplayLine(const char* waylandDisplay, std::string_view qtText) {
    // Qt says a closed connection ("The Wayland connection broke. Did the Wayland compositor
    // die?") apart from the other errors ("... experienced a fatal error: <the error>").
    constexpr std::string_view kFatal = "fatal error: ";
    std::string reason = "the compositor closed the connection";
    if (const auto at = qtText.find(kFatal); at != std::string_view::npos)
        reason = "the connection failed: " +
                 logtext::LogSafe(qtText.substr(at + kFatal.size()), kMaxReasonBytes);
    return "lost the display (" + Variable("WAYLAND_DISPLAY", waylandDisplay) + "): " + reason;
}

std::string NoDisplayLine(const char* display, const char* waylandDisplay,
                          std::string_view reason) {
    std::string line = "cannot open a display (" + Variable("DISPLAY", display) + ", " +
                       Variable("WAYLAND_DISPLAY", waylandDisplay) + ")";
    if (!reason.empty()) line += ": " + logtext::LogSafe(reason, kMaxReasonBytes);
    return line;
}

std::unique_ptr<QApplication> OpenWindowSystem(int& argc, char** argv) {
    Held().clear();
    previousHandler = qInstallMessageHandler(HoldMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& m : Held()) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
        qt_message_output(m.type, context, m.text);
    }
    Held().clear();
    if (QGuiApplication::platformName() == "wayland")
        beforeWatch = qInstallMessageHandler(WatchConnection);
    return application;
}

}  // namespace vcl
