// Properties in the class library's style: `bitmap->Width = 640;` calls the setter,
// `int w = bitmap->Width;` the getter.
#pragma once

namespace vcl {

// Stores only a pointer to its owner; the accessors are template arguments, so each read runs the
// getter and nothing is cached here.
template <class Owner, class T, T (Owner::*Get)() const, void (Owner::*Set)(T)>
class Property {
  public:
    explicit Property(Owner* owner) : owner_(owner) {}
    // With copying deleted, `auto w = bitmap->Width;` does not compile; name the value's type
    // instead.
    Property(const Property&) = delete;

    Property& operator=(T value) {
        (owner_->*Set)(value);
        return *this;
    }
    // Assigns the value: `a->Width = b->Width` calls b's getter, then a's setter. The implicit
    // operator would copy owner_ and rebind the property to b.
    Property& operator=(const Property& other) { return *this = static_cast<T>(other); }
    operator T() const { return (owner_->*Get)(); }
    T operator->() const { return (owner_->*Get)(); }  // for pointer-valued properties

  private:
    Owner* owner_;
};

template <class Owner, class T, T (Owner::*Get)() const>
class ReadOnlyProperty {
  public:
    explicit ReadOnlyProperty(Owner* owner) : owner_(owner) {}
    ReadOnlyProperty(const ReadOnlyProperty&) = delete;
    ReadOnlyProperty& operator=(const ReadOnlyProperty&) = delete;

    operator T() const { return (owner_->*Get)(); }
    T operator->() const { return (owner_->*Get)(); }

  private:
    Owner* owner_;
};

}  // namespace vcl
