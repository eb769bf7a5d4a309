/*
 * Connects the fakes to the class registry and keeps the record that tests read. Creating a
 * registered class runs a factory that makes an object owned by the platform and hands out one of
 * its parts. Calls on the parts come back to Record, which logs them and picks their status. The
 * constructor and destructor register and unregister the same four classes, so only one Platform
 * should be in use at a time.
 */
#include "tests/unit/fake/Platform.h"

#include <algorithm>

#include "capture/media/Guids.h"
#include "com/Registry.h"
#include "tests/unit/fake/DeviceObjects.h"
#include "tests/unit/fake/GraphObjects.h"
#include "tests/unit/fake/Names.h"

namespace fake {

namespace {

// A class factory that makes a T and hands out its interface riid; the call is logged as
// "<className>.Create(<interface>)" and may be scripted like any other.
template <class T>
ClassFactory FactoryOf(Platform& platform, std::string className) {
    // The platform is captured by reference, so the factory must not be called after the platform
    // is gone; the name is copied because the parameter ends with FactoryOf.
    return [&platform, className](REFIID riid, void** ppv) -> HRESULT {
        *ppv = nullptr;
        // Made before the status is known, so a scripted failure still leaves an object behind.
        // Its parts hold no references and do not show in Live().
        T& object = platform.Make<T>();
        PartBase* part = object.Find(riid);
        const HRESULT hr =
            platform.Record(className + ".Create(" + GuidName(riid) + ")", className + ".Create",
                            part != nullptr ? S_OK : E_NOINTERFACE);
        if (SUCCEEDED(hr) && part != nullptr) part->HandOut(ppv);
        return hr;
    };
}

}  // namespace

Platform::Platform() {
    com::RegisterClass(CLSID_FilterGraph, FactoryOf<Graph>(*this, "FilterGraph"));
    com::RegisterClass(CLSID_CaptureGraphBuilder2,
                       FactoryOf<Builder>(*this, "CaptureGraphBuilder2"));
    com::RegisterClass(CLSID_SampleGrabber, FactoryOf<Grabber>(*this, "SampleGrabber"));
    com::RegisterClass(CLSID_SystemDeviceEnum, FactoryOf<DevEnum>(*this, "SystemDeviceEnum"));
}

// The factories leave the registry before the members are destroyed, so none can be reached there
// while the objects are being freed.
Platform::~Platform() {
    com::UnregisterClass(CLSID_FilterGraph);
    com::UnregisterClass(CLSID_CaptureGraphBuilder2);
    com::UnregisterClass(CLSID_SampleGrabber);
    com::UnregisterClass(CLSID_SystemDeviceEnum);
}

// Logs first, so a scripted failure is recorded like any other call. With "Graph.AddFilter"
// scripted to fail and "Graph.AddFilter(Filter0,Cam)" to succeed, only that exact call succeeds.
HRESULT Platform::Record(const std::string& line, const std::string& method, HRESULT natural) {
    log_.push_back(line);
    if (auto it = script_.find(line); it != script_.end()) return it->second;
    if (auto it = script_.find(method); it != script_.end()) return it->second;
    return natural;
}

int Platform::Count(std::string_view line) const {
    // Compares whole lines, arguments included; use Lines to match on the start of a line.
    return static_cast<int>(std::count(log_.begin(), log_.end(), line));
}

int Platform::IndexOf(std::string_view line) const {
    auto it = std::find(log_.begin(), log_.end(), line);
    return it == log_.end() ? -1 : static_cast<int>(it - log_.begin());
}

std::vector<std::string> Platform::Lines(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : log_) {
        if (line.starts_with(prefix)) out.push_back(line);
    }
    return out;
}

std::vector<std::string> Platform::Live() const {
    std::vector<std::string> out;
    for (const PartBase* part : parts_) {
        // A part is listed once however many references it holds, so three missing releases on
        // "Graph" still give a single entry.
        if (part->Refs() > 0) out.push_back(part->Name());
    }
    return out;
}

}  // namespace fake
