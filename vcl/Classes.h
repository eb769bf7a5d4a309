// The object and component roots and the event types.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vcl/Property.h"
#include "vcl/Types.h"

class TObject {
  public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// A named object that owns the components created with it as owner and frees them, newest first,
// when it is freed.
class TComponent : public TObject {
  public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    TComponent* GetOwner() const { return owner_; }

    // The owned component of that name, or null.
    TComponent* FindComponent(const std::string& name) const;
    int GetComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* GetComponent(int index) const {
        return components_.at(static_cast<std::size_t>(index));
    }

    vcl::Property<TComponent, std::string, &TComponent::GetName, &TComponent::SetName> Name{this};
    vcl::ReadOnlyProperty<TComponent, TComponent*, &TComponent::GetOwner> Owner{this};

  private:
    // The list of owned components only; a component's Owner is fixed by its constructor.
    void AddOwnedComponent(TComponent* c) { components_.push_back(c); }
    void RemoveOwnedComponent(TComponent* c);

    std::string name_;
    TComponent* owner_;
    std::vector<TComponent*> components_;
};
