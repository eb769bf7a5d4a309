// A scripted fake of the media graph platform: it is registered in the class registry in place of
// the real classes, records every call with its arguments, returns the statuses a test scripts, and
// counts the references of every interface it hands out.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/unit/fake/Devices.h"
#include "tests/unit/fake/Part.h"

namespace fake {

class Platform {
  public:
    // Registers the fake classes for CLSID_FilterGraph, CLSID_CaptureGraphBuilder2,
    // CLSID_SampleGrabber and CLSID_SystemDeviceEnum.
    Platform();
    // Unregisters them and frees every object.
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    std::vector<Device> devices = {Device{}};
    ConnectedFormat connected;

    // The status a call returns from now on. key is a whole log line ("Graph.AddFilter(Filter0,
    // Caputre Filter)") or a part and method ("Config0.GetStreamCaps"); a whole line wins. A
    // failing status makes the call hand out nothing; a success status makes it act as usual.
    void Script(const std::string& key, HRESULT status) { script_[key] = status; }

    // Every call in order, as "<part>.<method>(<args>)"; releases appear as "<part>.Release()".
    const std::vector<std::string>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }
    int Count(std::string_view line) const;
    bool Has(std::string_view line) const { return Count(line) > 0; }
    // Position of the first occurrence of line in the log, or -1.
    int IndexOf(std::string_view line) const;
    // The lines that start with prefix, in order.
    std::vector<std::string> Lines(std::string_view prefix) const;

    // Names of the interfaces that still hold references, in the order they were made.
    std::vector<std::string> Live() const;
    // Over-releases and calls on released interfaces.
    const std::vector<std::string>& Errors() const { return errors_; }

    // For the fake objects.
    HRESULT Record(const std::string& line, const std::string& method, HRESULT natural);
    void Note(const std::string& line) { log_.push_back(line); }
    void Error(std::string what) { errors_.push_back(std::move(what)); }
    void Register(PartBase* part) { parts_.push_back(part); }
    template <class T, class... Args>
    T& Make(Args&&... args) {
        auto object = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T& ref = *object;
        objects_.push_back(std::move(object));
        return ref;
    }

    // The format set on each device's pin, and the size of the stream rendered last.
    std::map<int, Capability> chosen;
    LONG renderedWidth = 0;
    LONG renderedHeight = 0;
    bool rendered = false;

  private:
    std::map<std::string, HRESULT, std::less<>> script_;
    std::vector<std::string> log_;
    std::vector<std::string> errors_;
    std::vector<PartBase*> parts_;
    std::vector<std::unique_ptr<Object>> objects_;
};

}  // namespace fake
