// A seam for tests: while a hook is set, Application->MessageBox calls it instead of showing a box.
#pragma once

#include <functional>
#include <string>

namespace vcl {
using MessageBoxHook =
    std::function<int(const std::string& text, const std::string& caption, int flags)>;
// Sets the hook (an empty one restores the real box) and returns the previous one.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
}  // namespace vcl
