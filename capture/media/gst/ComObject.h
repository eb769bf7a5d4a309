// Base for the media layer's COM objects: reference counting, interface lookup and live-object
// counting.
#pragma once

#include <atomic>
#include <tuple>
#include <type_traits>

#include "capture/media/Interfaces.h"
#include "capture/media/gst/InterfaceId.h"
#include "capture/media/gst/LiveObjects.h"

// The public media interfaces; the layer's own declare theirs beside their identifiers.
CCDVIEW_INTERFACE_ID(IPin);
CCDVIEW_INTERFACE_ID(IBaseFilter);
CCDVIEW_INTERFACE_ID(IGraphBuilder);
CCDVIEW_INTERFACE_ID(ICaptureGraphBuilder2);
CCDVIEW_INTERFACE_ID(ISampleGrabber);
CCDVIEW_INTERFACE_ID(IMediaControl);
CCDVIEW_INTERFACE_ID(IMediaEventEx);
CCDVIEW_INTERFACE_ID(IVideoWindow);
CCDVIEW_INTERFACE_ID(IAMStreamConfig);
CCDVIEW_INTERFACE_ID(IAMCrossbar);
CCDVIEW_INTERFACE_ID(ICreateDevEnum);
CCDVIEW_INTERFACE_ID(IEnumMoniker);
CCDVIEW_INTERFACE_ID(IMoniker);
CCDVIEW_INTERFACE_ID(IPropertyBag);

namespace media::gst {

// Implements IUnknown for a class that implements the interfaces Is. The object deletes itself when
// its last reference is released; it starts with one reference, owned by its creator.
// A class may offer further interfaces conditionally by overriding QueryExtra.
template <class... Is>
class ComObject : public Is... {
  public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            ((IsEqualGUID(riid, InterfaceId<Is>::value) && *ppv == nullptr
                  ? (*ppv = static_cast<Is*>(this), true)
                  : false),
             ...);
        }
        if (*ppv == nullptr) *ppv = QueryExtra(riid);
        if (*ppv == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

  protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    // Further interfaces this object offers now (not AddRef'd), or null.
    virtual void* QueryExtra(REFIID) { return nullptr; }

  private:
    using First = std::tuple_element_t<0, std::tuple<Is...>>;
    std::atomic<ULONG> refs_{1};
    LiveObject live_;
};

// Hands a new object's reference out as interface riid, consuming the creator's reference.
template <class T>
HRESULT HandOut(T* object, REFIID riid, void** ppv) {
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

}  // namespace media::gst
