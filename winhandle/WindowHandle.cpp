/*
 * Gives widgets numeric handles and resolves them back through one shared table, whose mutex both
 * functions hold while they use it.
 */
#include "winhandle/WindowHandle.h"

#include <QPointer>
#include <QWidget>
#include <mutex>
#include <unordered_map>

namespace winhandle {
namespace {

struct HandleTable {
    std::mutex mutex;
    HWND next = 0x1000;
    std::unordered_map<HWND, QPointer<QWidget>> widgets;
};

HandleTable& Handles() {
    static HandleTable instance;
    return instance;
}

}  // namespace

HWND AllocateWindowHandle(QWidget* widget) {
    auto& t = Handles();
    std::lock_guard lock(t.mutex);
    // Forget handles whose widgets are gone, so the table does not grow without bound.
    std::erase_if(t.widgets, [](const auto& entry) { return entry.second.isNull(); });
    const HWND handle = t.next;
    // Only ever grows, giving 0x1000, then 0x1004, so a forgotten handle does not come back for
    // another widget.
    t.next += 4;
    t.widgets.emplace(handle, widget);
    return handle;
}

QWidget* WidgetFromHandle(HWND handle) {
    auto& t = Handles();
    std::lock_guard lock(t.mutex);
    auto it = t.widgets.find(handle);
    // QPointer turns null when its widget is destroyed, so a dead entry gives null even before it
    // is swept.
    return it == t.widgets.end() ? nullptr : it->second.data();
}

}  // namespace winhandle
