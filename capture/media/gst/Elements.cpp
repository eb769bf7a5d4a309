/*
 * Builds the GStreamer pieces a capture source is made of, each failure giving a null handle.
 * MakeSourceBin gets its filter through MakeCapsFilter, which uses MakeElement, so a missing
 * factory's message travels up through the shared error string.
 */
#include "capture/media/gst/Elements.h"

namespace media::gst {

GstElementRef MakeElement(const char* factory, std::string& error, const char* name) {
    GstElementRef element = AdoptElement(gst_element_factory_make(factory, name));
    // Written only on failure, so an earlier reason in error survives a later success.
    if (element == nullptr) error = std::string("GStreamer element '") + factory + "' is missing";
    return element;
}

GstElementRef MakeCapsFilter(const GstCaps* caps, std::string& error) {
    GstElementRef filter = MakeElement("capsfilter", error);
    // With null caps the property keeps its default, which lets any format through.
    if (filter != nullptr && caps != nullptr) g_object_set(filter.get(), "caps", caps, nullptr);
    return filter;
}

namespace {
// Pad templates only: the formats are agreed when the stream starts.
bool Link(GstElement* from, GstElement* to) {
    return gst_element_link_pads_full(from, nullptr, to, nullptr, GST_PAD_LINK_CHECK_TEMPLATE_CAPS);
}
}  // namespace

GstElementRef MakeSourceBin(GstElementRef source, const GstCaps* caps, GstElementRef tail,
                            std::string& error, GstElementRef bin) {
    GstElementRef filter = MakeCapsFilter(caps, error);
    // For a null source, error still holds whatever its maker wrote, unless the filter failed too.
    if (source == nullptr || filter == nullptr) return nullptr;
    if (bin == nullptr) bin = AdoptElement(gst_bin_new(nullptr));
    GstElement* last = filter.get();
    // The bin takes a reference of its own on each element.
    gst_bin_add_many(GST_BIN(bin.get()), source.get(), filter.get(), nullptr);
    bool linked = Link(source.get(), filter.get());
    if (tail != nullptr) {
        gst_bin_add(GST_BIN(bin.get()), tail.get());
        linked = linked && Link(filter.get(), tail.get());
        last = tail.get();
    }
    // Returning drops the bin, even one the caller supplied, and the elements it holds.
    if (!linked) {
        error = "cannot link the source element to its format filter";
        return nullptr;
    }
    GstObjectRef<GstPad> pad(gst_element_get_static_pad(last, "src"));
    // Outside elements link to this ghost pad, which stands for the tail's pad, or the filter's
    // without a tail.
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("src", pad.get()));
    return bin;
}

void AddFilterPadTemplates(GstElementClass* element, const char* sinkCaps, const char* srcCaps) {
    const GstCapsRef sink(gst_caps_from_string(sinkCaps));
    const GstCapsRef src(gst_caps_from_string(srcCaps));
    // The templates keep their own caps references, so both handles may release theirs on return.
    gst_element_class_add_pad_template(
        element, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, sink.get()));
    gst_element_class_add_pad_template(
        element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, src.get()));
}

}  // namespace media::gst
