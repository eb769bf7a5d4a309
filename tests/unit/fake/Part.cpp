/*
 * Holds the reference counting, interface lookup and call logging common to the fake interfaces.
 * Part<I> forwards the three IUnknown methods here, and the other fake methods report through
 * Call. A query goes through the owning object to the target part, and the new reference is
 * counted on that target. A count that reaches zero frees nothing, so later misuse can still be
 * recorded.
 */
#include "tests/unit/fake/Part.h"

#include "tests/unit/fake/Names.h"
#include "tests/unit/fake/Platform.h"

namespace fake {

// The platform keeps this raw pointer and nothing here withdraws it, so a part must live as long
// as the platform reads its list.
PartBase::PartBase(Object& object, std::string name) : object_(object), name_(std::move(name)) {
    object_.platform().Register(this);
}

Platform& PartBase::platform() const {
    return object_.platform();
}

void PartBase::HandOut(void** ppv) {
    ++refs_;
    *ppv = Interface();
}

HRESULT PartBase::Call(const std::string& method, const std::string& args, HRESULT natural) {
    // The error does not stop the call: it is still logged and returns its status as usual.
    if (refs_ == 0) platform().Error(name_ + "." + method + " called with no reference held");
    return platform().Record(name_ + "." + method + "(" + args + ")", name_ + "." + method,
                             natural);
}

HRESULT PartBase::query(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    PartBase* target = IsEqualGUID(riid, IID_IUnknown) ? &object_.Primary() : object_.Find(riid);
    const HRESULT hr =
        Call("QueryInterface", GuidName(riid), target != nullptr ? S_OK : E_NOINTERFACE);
    if (SUCCEEDED(hr) && target != nullptr) target->HandOut(ppv);
    return hr;
}

ULONG PartBase::addRef() {
    return ++refs_;
}

ULONG PartBase::release() {
    // Logged before the check, so an excess release appears in the log too. Note does not consult
    // the script, so a release cannot be given a status.
    platform().Note(name_ + ".Release()");
    if (refs_ == 0) {
        platform().Error(name_ + " released with no reference held");
        // Returns without decrementing, since the unsigned count would wrap round and make the
        // part look live.
        return 0;
    }
    return --refs_;
}

std::string PartName(IUnknown* unknown) {
    if (unknown == nullptr) return "null";
    auto* part = dynamic_cast<PartBase*>(unknown);
    return part != nullptr ? part->Name() : "foreign";
}

}  // namespace fake
