/*
 * Runs one GStreamer V4L2 device provider for the whole process and passes its device-added
 * messages on to subscribers. The provider's sync handler takes each message on the posting thread
 * and queues a call to the thread that owns uiContext_, where DeviceAdded goes through handlers_.
 * That map has no lock, so subscribing, unsubscribing and delivery must all stay on that one
 * thread.
 */
#include "capture/media/gst/v4l2/DeviceWatch.h"

#include <QCoreApplication>
#include <vector>

namespace media::gst {

DeviceWatch& DeviceWatch::Instance() {
    // Never destroyed: the provider's thread may still deliver while the program exits.
    static DeviceWatch* watch = new DeviceWatch();
    return *watch;
}

DeviceWatch::DeviceWatch()
    : provider_(gst_device_provider_factory_get_by_name("v4l2deviceprovider")) {
    if (provider_ == nullptr) return;
    GstObjectRef<GstBus> bus(gst_device_provider_get_bus(provider_.get()));
    // Set before the start, so that no device announced while the provider starts is missed.
    gst_bus_set_sync_handler(bus.get(), &DeviceWatch::OnProviderMessage, this, nullptr);
    if (!gst_device_provider_start(provider_.get())) {
        gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
        // With provider_ null, listing and probing return null; WhenAdded still hands out
        // subscriptions, whose handlers are then never called.
        provider_.reset();
    }
}

GstObjectListRef DeviceWatch::Devices() {
    if (provider_ == nullptr) return nullptr;
    return GstObjectListRef(gst_device_provider_get_devices(provider_.get()));
}

GstObjectRef<GstDevice> DeviceWatch::ProbeNode(const std::string& node) {
    if (provider_ == nullptr) return nullptr;
    // Not started, a provider probes the nodes when asked for its devices.
    const GstObjectRef<GstDeviceProvider> prober(GST_DEVICE_PROVIDER(
        gst_object_ref_sink(g_object_new(G_OBJECT_TYPE(provider_.get()), nullptr))));
    const GstObjectListRef found(gst_device_provider_get_devices(prober.get()));
    for (GList* item = found.get(); item != nullptr; item = item->next) {
        GstDevice* device = GST_DEVICE(item->data);
        const GstStructureRef properties(gst_device_get_properties(device));
        const char* path = properties != nullptr
                               ? gst_structure_get_string(properties.get(), "device.path")
                               : nullptr;
        // The list drops its references on return, so the match leaves with one of its own.
        if (path != nullptr && node == path) return RefObject(device);
    }
    return nullptr;
}

GstBusSyncReply DeviceWatch::OnProviderMessage(GstBus*, GstMessage* message, gpointer self) {
    // Nothing reads the bus's queue: every message is dropped, and is the handler's to unref.
    const GstMessageRef dropped(message);
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_DEVICE_ADDED) return GST_BUS_DROP;
    GstDevice* parsed = nullptr;
    gst_message_parse_device_added(message, &parsed);
    // The parsed device comes with a reference, which the queued call keeps until it has run.
    auto* watch = static_cast<DeviceWatch*>(self);
    // The provider's thread: the handlers run on the user-interface thread.
    const std::shared_ptr<GstDevice> device(parsed, gst_object_unref);
    QMetaObject::invokeMethod(
        watch->uiContext_.get(), [watch, device] { watch->DeviceAdded(device.get()); },
        Qt::QueuedConnection);
    return GST_BUS_DROP;
}

void DeviceWatch::DeviceAdded(GstDevice* device) {
    // A handler may subscribe or unsubscribe others (a graph restarting, a graph going).
    std::vector<unsigned> ids;
    // With handlers 1, 2 and 3, if 1 removes 2 and adds 4, then 2 is skipped and 4 waits for the
    // next device.
    for (const auto& [id, handler] : handlers_) ids.push_back(id);
    for (unsigned id : ids) {
        const auto found = handlers_.find(id);
        if (found == handlers_.end()) continue;
        // A copy, since a handler that ends its own subscription erases the map's function while
        // it runs.
        const AddedHandler handler = found->second;
        handler(device);
    }
}

DeviceWatch::Subscription DeviceWatch::WhenAdded(AddedHandler added) {
    // Ids start at 1, which leaves 0 to mark a subscription that holds nothing.
    const unsigned id = nextId_++;
    handlers_.emplace(id, std::move(added));
    return Subscription(id);
}

DeviceWatch::Subscription::~Subscription() {
    if (id_ != 0) Instance().handlers_.erase(id_);
}

DeviceWatch::Subscription& DeviceWatch::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        // Assigning 5 over 3 erases handler 3, takes 5 and zeroes the source, whose destructor
        // then leaves 5 in place.
        if (id_ != 0) Instance().handlers_.erase(id_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

}  // namespace media::gst
