// The machine's V4L2 capture devices, watched for the program's life: one started GStreamer V4L2
// device provider (its own thread, fed by udev) serves every listing without probing the nodes
// again, and tells the user-interface thread when a device appears, so that a camera plugged back
// resumes its preview with nothing polling meanwhile.
//
// The V4L2 provider alone, also where PipeWire runs: the program needs the V4L2 node (inputs and
// their crossbar, analogue standards, DV timings), which PipeWire's provider would hide behind a
// pipewiresrc; and only what is listed is started.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "capture/media/gst/GstRef.h"

namespace media::gst {

class DeviceWatch {
  public:
    // The one watch, started on first use (on the user-interface thread, where its calls run).
    static DeviceWatch& Instance();

    // The devices the provider knows now (each a new reference), in its order; empty when the
    // V4L2 provider is missing.
    GstObjectListRef Devices();

    // The device of node as a provider of its own finds it now, probing every node: the started
    // one lists a node only if it could open it when it appeared, and a change of the node's
    // permissions since tells it nothing. Null when none is found. Slow: for a node the started
    // provider does not list.
    GstObjectRef<GstDevice> ProbeNode(const std::string& node);

    // Calls added with each device that appears from now on, on the user-interface thread, until
    // the returned subscription goes.
    using AddedHandler = std::function<void(GstDevice* device)>;
    class Subscription {
      public:
        Subscription() = default;
        ~Subscription();
        Subscription(Subscription&& other) noexcept : id_(other.id_) { other.id_ = 0; }
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        explicit operator bool() const { return id_ != 0; }

      private:
        friend class DeviceWatch;
        explicit Subscription(unsigned id) : id_(id) {}
        unsigned id_ = 0;
    };
    Subscription WhenAdded(AddedHandler added);

  private:
    DeviceWatch();
    static GstBusSyncReply OnProviderMessage(GstBus* bus, GstMessage* message, gpointer self);
    void DeviceAdded(GstDevice* device);

    GstObjectRef<GstDeviceProvider> provider_;
    std::unique_ptr<QObject> uiContext_ = std::make_unique<QObject>();
    std::map<unsigned, AddedHandler> handlers_;
    unsigned nextId_ = 1;
};

}  // namespace media::gst
