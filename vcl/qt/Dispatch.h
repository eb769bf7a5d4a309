// Runs an event handler from Qt's event dispatch: an exception that escapes it is shown the
// standard way instead of unwinding through Qt.
#pragma once

#include <functional>

namespace vcl {

void Dispatch(const std::function<void()>& handler);

}  // namespace vcl
