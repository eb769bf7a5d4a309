#include "vcl/qt/WindowSystem.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vcl {
namespace {

// Outside text in the line: control bytes as \xNN, cut after 160 bytes.
std::string Printable(std::string_view text) {
    constexpr std::size_t kLimit = 160;
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < kLimit; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > kLimit) out += "...";
    return out;
}

std::string Variable(const char* name, const char* value) {
    if (value == nullptr || *value == '\0') return std::string(name) + " unset";
    return std::string(name) + "='" + Printable(value) + "'";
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
    if (type != QtFatalMsg) {
        Held().push_back({type, context.category != nullptr ? context.category : "", text});
        return;
    }
    // Qt aborts after a fatal message: the program ends here instead, with its one line.
    const std::string reason =
        Held().empty() ? text.toStdString() : Held().front().text.toStdString();
    const std::string line =
        NoDisplayLine(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), reason);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::_Exit(1);
}

}  // namespace

std::string NoDisplayLine(const char* display, const char* waylandDisplay,
                          std::string_view reason) {
    std::string line = "ccdview: cannot open a display (" + Variable("DISPLAY", display) + ", " +
                       Variable("WAYLAND_DISPLAY", waylandDisplay) + ")";
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\n'))
        reason.remove_suffix(1);
    const std::size_t end = reason.find('\n');
    if (end != std::string_view::npos) reason = reason.substr(0, end);
    if (!reason.empty()) line += ": " + Printable(reason);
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
    return application;
}

}  // namespace vcl
