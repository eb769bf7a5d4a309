// Reads the value of a layout property as the type the property takes.
#pragma once

#include <functional>
#include <string>

#include "vcl/Types.h"
#include "vcl/layout/LayoutParser.h"

namespace vcl::layout {

class ValueReader {
  public:
    using FailureHandler = std::function<void(int line, const std::string& message)>;  // must throw
    ValueReader(const Property& property, FailureHandler fail)
        : property_(property), fail_(std::move(fail)) {}

    int Integer() const;
    std::string String() const;
    bool Boolean() const;            // True, False
    TColor Color() const;            // clXxx, or an integer 0x00BBGGRR
    TFontCharset Charset() const;    // XXX_CHARSET, or an integer
    TFontStyles FontStyles() const;  // [fsBold, ...]
    TBevelCut BevelCut() const;      // bvNone, bvLowered, bvRaised, bvSpace

  private:
    [[noreturn]] void Fail(const std::string& message) const;
    [[noreturn]] void WrongType(const char* expected) const;
    const std::string& Identifier(const char* expected) const;

    const Property& property_;
    FailureHandler fail_;
};

}  // namespace vcl::layout
