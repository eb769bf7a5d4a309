// Builds a form from the layout stored for its class.
#pragma once

#include <string>
#include <vector>

class TComponent;
class TControl;
class TForm;
struct TFormMethod;

namespace vcl::layout {

struct Object;
struct Property;

// Finds the resource under :/layouts/ whose top object has className, and builds it into form.
// Throws EResNotFound when there is none or it cannot be built.
void LoadLayout(TForm& form, const std::string& className, const std::vector<TFormMethod>& methods);

// Creates the components of a parsed layout on form (its top object must be of className).
class Builder {
  public:
    Builder(TForm& form, const std::vector<TFormMethod>& methods, std::string source);
    void Build(const Object& top, const std::string& className);

  private:
    void ApplyProperties(TComponent& component, const Object& object);
    void ApplyProperty(TComponent& component, const Property& property);
    bool ApplyControlProperty(TControl& control, const Property& property, const std::string& key);
    bool ApplyFormProperty(const Property& property, const std::string& key);
    void CreateChildren(TControl& parent, const Object& object);
    const TFormMethod& HandlerOf(const Property& property, bool close) const;
    [[noreturn]] void Fail(int line, const std::string& message) const;

    TForm& form_;
    const std::vector<TFormMethod>& methods_;
    std::string source_;
};

}  // namespace vcl::layout
