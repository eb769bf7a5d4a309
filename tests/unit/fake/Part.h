// The fake platform's COM objects. Every interface of an object is a part with a reference count of
// its own, so a test can tell which interface was not given back, or given back twice. Parts are
// never freed while the platform lives: a Release below zero or a call on a released interface is
// recorded as an error instead of touching freed memory.
#pragma once

#include <string>

#include "com/Unknown.h"

namespace fake {

class Object;
class Platform;

class PartBase {
  public:
    PartBase(Object& object, std::string name);
    virtual ~PartBase() = default;
    PartBase(const PartBase&) = delete;
    PartBase& operator=(const PartBase&) = delete;

    const std::string& Name() const { return name_; }
    ULONG Refs() const { return refs_; }
    Object& Owner() const { return object_; }
    Platform& platform() const;
    // This part as the interface it implements.
    virtual void* Interface() = 0;

    // Takes one reference and stores the interface in *ppv: how the platform hands out a part.
    void HandOut(void** ppv);

  protected:
    // Logs "<name>.<method>(<args>)" and returns the status the test scripted for it, or natural.
    HRESULT Call(const std::string& method, const std::string& args, HRESULT natural);
    HRESULT query(REFIID riid, void** ppv);
    ULONG addRef();
    ULONG release();

  private:
    Object& object_;
    std::string name_;
    ULONG refs_ = 0;
};

template <class I>
class Part : public I, public PartBase {
  public:
    Part(Object& object, std::string name) : PartBase(object, std::move(name)) {}
    void* Interface() override { return static_cast<I*>(this); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return query(riid, ppv); }
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }
};

// An object: a set of parts that answer QueryInterface for each other.
class Object {
  public:
    explicit Object(Platform& platform) : platform_(platform) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Platform& platform() const { return platform_; }
    // The part that answers for IUnknown.
    virtual PartBase& Primary() = 0;
    // The part implementing riid, or null.
    virtual PartBase* Find(REFIID riid) = 0;

  private:
    Platform& platform_;
};

// The name of the fake part behind an interface pointer, or "null" / "foreign".
std::string PartName(IUnknown* unknown);

}  // namespace fake
