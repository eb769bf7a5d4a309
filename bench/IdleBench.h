// ccdview with no capture device: its CPU use once the message box has been dismissed.
#pragma once

#include <QJsonObject>

namespace bench {

// Needs the application initialised and the media classes registered. Returns
// {"idle_cpu_percent": [sample]}, or {"skipped": reason} when a real camera is attached; throws
// std::runtime_error when the window does not behave as with no device.
QJsonObject RunIdleBench(double seconds);

}  // namespace bench
