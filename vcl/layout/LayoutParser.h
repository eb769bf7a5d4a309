// The text form of stored layouts: nested `object Name: Class ... end` blocks of `Name = value`
// properties (see docs/layout-format.md).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vcl::layout {

struct Value {
    enum class Kind { Integer, String, Identifier, Set };
    Kind kind = Kind::Integer;
    long long integer = 0;
    std::string text;                // a string's characters (UTF-8) or an identifier
    std::vector<std::string> items;  // the identifiers of a set
};

struct Property {
    std::string name;  // dotted, as written: "Font.Name"
    Value value;
    int line = 0;
};

struct Object {
    std::string name;
    std::string className;
    int line = 0;
    std::vector<Property> properties;
    std::vector<Object> children;
};

// Parses a whole layout; throws EResNotFound naming source and line on any syntax error.
Object Parse(std::string_view text, const std::string& source);

// The class of the layout's top object, or empty when the text does not start like a layout.
std::string TopClass(std::string_view text);

}  // namespace vcl::layout
