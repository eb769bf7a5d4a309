// The fake device classes: the device enumerator and what it hands out for each device.
#pragma once

#include "capture/media/Interfaces.h"
#include "tests/unit/fake/Part.h"

namespace fake {

// A forward declaration is enough because this header only returns a reference to Device; code
// that reads its fields needs Devices.h as well.
struct Device;

class DevEnum : public Object {
  public:
    explicit DevEnum(Platform& platform) : Object(platform) {}
    PartBase& Primary() override { return part_; }
    PartBase* Find(REFIID riid) override;

  private:
    struct DevEnumPart : Part<ICreateDevEnum> {
        using Part::Part;
        HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnum,
                                      DWORD flags) override;
    };
    // The Object base is complete before this initialiser runs, so the part can already reach the
    // platform through *this and register itself there.
    DevEnumPart part_{*this, "DevEnum"};
};

// Hands out one moniker per device, in the order of Platform::devices.
class MonikerEnum : public Object {
  public:
    explicit MonikerEnum(Platform& platform) : Object(platform) {}
    PartBase& Primary() override { return part_; }
    PartBase* Find(REFIID riid) override;

  private:
    struct EnumPart : Part<IEnumMoniker> {
        using Part::Part;
        HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override;
        // Kept per enumerator and starting at 0, so two enumerators made for the same platform do
        // not share a position.
        int position = 0;
    };
    EnumPart part_{*this, "Enum"};
};

// An object standing for device number index; its parts are named "<kind><index>".
class DeviceObject : public Object {
  public:
    // The index is stored as given, with no check against Platform::devices, and has no setter.
    // Besides naming the parts it serves as the key into Platform::chosen, so objects of one
    // device must all carry the same number.
    DeviceObject(Platform& platform, int index) : Object(platform), index_(index) {}
    int Index() const { return index_; }
    Device& Description() const;

  private:
    int index_;
};

class Moniker : public DeviceObject {
  public:
    Moniker(Platform& platform, int index) : DeviceObject(platform, index) {}
    PartBase& Primary() override { return part_; }
    PartBase* Find(REFIID riid) override;

  private:
    struct MonikerPart : Part<IMoniker> {
        using Part::Part;
        HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** ppv) override;
        HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID riid, void** ppv) override;
    };
    // Index() may be called here because the DeviceObject base is built before the members. Index
    // 2 gives "Device2", and both log lines and script keys start with that name.
    MonikerPart part_{*this, "Device" + std::to_string(Index())};
};

// The bag is an object apart from the moniker with a reference count of its own. A bag that was
// not given back is listed by Platform::Live() as "Bag0" even when "Device0" was released.
class PropertyBag : public DeviceObject {
  public:
    PropertyBag(Platform& platform, int index) : DeviceObject(platform, index) {}
    PartBase& Primary() override { return part_; }
    PartBase* Find(REFIID riid) override;

  private:
    struct BagPart : Part<IPropertyBag> {
        using Part::Part;
        HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* errorLog) override;
    };
    BagPart part_{*this, "Bag" + std::to_string(Index())};
};

// Builder::FindInterface and Builder::RenderStream recognise a capture device by casting a part's
// owner to this class, then use Index() to reach its description and chosen format. A filter
// object of another class is not accepted as a device there.
class CaptureFilter : public DeviceObject {
  public:
    CaptureFilter(Platform& platform, int index) : DeviceObject(platform, index) {}
    PartBase& Primary() override { return part_; }
    PartBase* Find(REFIID riid) override;

  private:
    struct FilterPart : Part<IBaseFilter> {
        using Part::Part;
        HRESULT FindPin(LPCWSTR id, IPin** ppPin) override;
    };
    FilterPart part_{*this, "Filter" + std::to_string(Index())};
};

// Pin "0" of a capture filter with its stream configuration.
class CapturePin : public DeviceObject {
  public:
    CapturePin(Platform& platform, int index) : DeviceObject(platform, index) {}
    PartBase& Primary() override { return pin_; }
    PartBase* Find(REFIID riid) override;

  private:
    struct PinPart : Part<IPin> {
        using Part::Part;
    };
    struct ConfigPart : Part<IAMStreamConfig> {
        using Part::Part;
        HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
        HRESULT GetNumberOfCapabilities(int* count, int* size) override;
        HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;
    };
    // The two interfaces count references separately: releasing the pin but not its configuration
    // leaves just "Config0" live. The order of declaration is also the order of registration, so
    // "Pin0" comes before "Config0" in Platform::Live().
    PinPart pin_{*this, "Pin" + std::to_string(Index())};
    ConfigPart config_{*this, "Config" + std::to_string(Index())};
};

// Builder::FindInterface makes a new one for each successful lookup. Two lookups on device 0
// therefore give two objects whose parts are both named "Crossbar0", and their log lines look the
// same.
class CrossbarObject : public DeviceObject {
  public:
    CrossbarObject(Platform& platform, int index) : DeviceObject(platform, index) {}
    PartBase& Primary() override { return part_; }
    PartBase* Find(REFIID riid) override;

  private:
    struct CrossbarPart : Part<IAMCrossbar> {
        using Part::Part;
        HRESULT get_PinCounts(LONG* outputCount, LONG* inputCount) override;
        HRESULT Route(LONG outputIndex, LONG inputIndex) override;
        HRESULT get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* relatedIndex,
                                    LONG* physicalType) override;
    };
    CrossbarPart part_{*this, "Crossbar" + std::to_string(Index())};
};

// The pUnk of every media type the platform hands out, so a type that is never freed shows as a
// live "MediaType" reference.
class MediaTypeToken : public Object {
  public:
    explicit MediaTypeToken(Platform& platform) : Object(platform) {}
    PartBase& Primary() override { return part_; }
    // A query for IUnknown still succeeds, since PartBase::query answers it from Primary() without
    // calling Find. Other interface ids end in E_NOINTERFACE unless a status is scripted, and even
    // then no pointer is handed out.
    PartBase* Find(REFIID) override { return nullptr; }
    IUnknown* HandOut();

  private:
    // A bare Part<IUnknown> is sufficient because the token has no methods beyond reference
    // counting. The name carries no index, so several live tokens show as several equal
    // "MediaType" entries in Platform::Live().
    Part<IUnknown> part_{*this, "MediaType"};
};

// A media type record allocated as the platform hands them out: record, format block and pUnk.
void FillMediaType(Platform& platform, AM_MEDIA_TYPE& type, const GUID& formattype, ULONG cbFormat,
                   LONG width, LONG height);

}  // namespace fake
