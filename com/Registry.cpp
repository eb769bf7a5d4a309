/*
 * Keeps one process-wide map from class identifier to factory, which CoCreateInstance consults to
 * make objects. A single mutex guards each access to the map, and the factory itself runs after
 * the lock is released. The per-thread initialisation count stands apart: creating an object does
 * not look at it.
 */
#include "com/Registry.h"

#include <map>
#include <mutex>

namespace {

// Orders by raw bytes, in step with IsEqualGUID: two identifiers share an entry exactly when all
// 16 bytes match.
struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const {
        return std::memcmp(&a, &b, sizeof(GUID)) < 0;
    }
};

struct Registry {
    std::mutex mutex;
    std::map<CLSID, ClassFactory, GuidLess> factories;
};

Registry& ClassRegistry() {
    static Registry instance;
    return instance;
}

thread_local int initCount = 0;

}  // namespace

namespace com {

void RegisterClass(REFCLSID clsid, ClassFactory factory) {
    auto& r = ClassRegistry();
    std::lock_guard lock(r.mutex);
    r.factories[clsid] = std::move(factory);
}

void UnregisterClass(REFCLSID clsid) {
    auto& r = ClassRegistry();
    std::lock_guard lock(r.mutex);
    r.factories.erase(clsid);
}

void UnregisterAllClasses() {
    auto& r = ClassRegistry();
    std::lock_guard lock(r.mutex);
    r.factories.clear();
}

}  // namespace com

HRESULT CoInitialize(void*) {
    // Calls answered S_FALSE count too: after two calls, one CoUninitialize leaves 1 and the next
    // call still gives S_FALSE.
    return initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (initCount > 0) --initCount;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if ((context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0) return REGDB_E_CLASSNOTREG;
    ClassFactory factory;
    {
        auto& r = ClassRegistry();
        std::lock_guard lock(r.mutex);
        auto it = r.factories.find(clsid);
        if (it == r.factories.end()) return REGDB_E_CLASSNOTREG;
        factory = it->second;  // called outside the lock: a factory may create other classes
    }
    HRESULT hr = factory(riid, ppv);
    // Drops whatever a failing factory left in *ppv.
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}
