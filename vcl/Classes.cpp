#include "vcl/Classes.h"

#include <strings.h>

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    if (owner_ != nullptr) owner_->AddOwnedComponent(this);
}

TComponent::~TComponent() {
    // Newest first; each one takes itself off the list as it goes.
    while (!components_.empty()) delete components_.back();
    if (owner_ != nullptr) owner_->RemoveOwnedComponent(this);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    if (name.empty()) return nullptr;
    // Component names compare without regard to case, as identifiers of the layout do.
    auto it = std::find_if(components_.begin(), components_.end(), [&](const TComponent* c) {
        return strcasecmp(c->name_.c_str(), name.c_str()) == 0;
    });
    return it == components_.end() ? nullptr : *it;
}

void TComponent::RemoveOwnedComponent(TComponent* c) {
    auto it = std::find(components_.rbegin(), components_.rend(), c);
    if (it != components_.rend()) components_.erase(std::next(it).base());
}
