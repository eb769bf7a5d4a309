// Running the Qt event loop from the benchmarks' straight-line code.
#pragma once

#include <functional>

namespace bench {

// Runs the event loop for ms milliseconds (one timer; nothing polls).
void RunEventsFor(int ms);
// Runs the event loop until done() returns true or timeoutMs passes; true when it did. done() is
// called after every millisecond or so, which only the waiting costs: figures come from timestamps
// taken where the events happen.
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs);

}  // namespace bench
