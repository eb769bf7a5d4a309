// Reads the value of a layout property as the type the property takes.
#pragma once

#include <functional>
#include <string>

#include "vcl/Types.h"
#include "vcl/layout/LayoutParser.h"

namespace vcl::layout {

class ValueReader {
  public:
    using Fail = std::function<void(int line, const std::string& message)>;  // must throw
    ValueReader(const Property& property, Fail fail)
        : property_(property), fail_(std::move(fail)) {}

    int Integer() const;
    std::string String() const;
    bool Boolean() const;            // True, False
    TColor Color() const;            // clXxx, or an integer 0x00BBGGRR
    TFontCharset Charset() const;    // XXX_CHARSET, or an integer
    TFontStyles FontStyles() const;  // [fsBold, ...]
    TBevelCut BevelCut() const;      // bvNone, bvLowered, bvRaised, bvSpace

  private:
    [[noreturn]] void fail(const std::string& message) const;
    [[noreturn]] void wrongType(const char* expected) const;
    const std::string& identifier(const char* expected) const;

    const Property& property_;
    Fail fail_;
};

}  // namespace vcl::layout
