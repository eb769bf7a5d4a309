/*
 * Turns one parsed layout property into the type its owner expects. A method first checks the kind
 * of the value, then its range or its name in one of the constant tables. A value that does not
 * fit ends in Fail, which hands the property's line and a message to the caller's handler, so a
 * method returns only once the value is converted. The reader holds a reference to the property,
 * which must outlive it.
 */
#include "vcl/layout/LayoutValues.h"

#include <strings.h>

#include <limits>
#include <utility>

#include "vcl/SysUtils.h"

namespace vcl::layout {
namespace {

// Scans the table in order, ignoring case, so clred finds clRed. Null means no match; otherwise
// the pointer leads into the table itself, which must outlive its use.
template <class T, std::size_t N>
const T* Lookup(const std::pair<const char*, T> (&table)[N], const std::string& name) {
    for (const auto& [key, value] : table)
        if (strcasecmp(key, name.c_str()) == 0) return &value;
    return nullptr;
}

const std::pair<const char*, TColor> kColors[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clWindowText", clWindowText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clBtnHighlight", clBtnHighlight},
    {"clWindow", clWindow},
};

const std::pair<const char*, TFontCharset> kCharsets[] = {
    {"ANSI_CHARSET", ANSI_CHARSET},
    {"DEFAULT_CHARSET", DEFAULT_CHARSET},
    {"HANGEUL_CHARSET", HANGEUL_CHARSET},
};

const std::pair<const char*, TFontStyle> kFontStyles[] = {
    {"fsBold", fsBold},
    {"fsItalic", fsItalic},
    {"fsUnderline", fsUnderline},
    {"fsStrikeOut", fsStrikeOut},
};

const std::pair<const char*, TBevelCut> kBevels[] = {
    {"bvNone", bvNone},
    {"bvLowered", bvLowered},
    {"bvRaised", bvRaised},
    {"bvSpace", bvSpace},
};

}  // namespace

// The throw keeps the [[noreturn]] promise, on which methods that end in Fail or WrongType without
// a return depend.
void ValueReader::Fail(const std::string& message) const {
    fail_(property_.line, message);
    throw EResNotFound(message);  // not reached: fail_ throws
}

void ValueReader::WrongType(const char* expected) const {
    Fail(property_.name + " takes " + expected);
}

// Returns a reference into the property's own text, so it lives as long as the property.
const std::string& ValueReader::Identifier(const char* expected) const {
    if (property_.value.kind != Value::Kind::Identifier) WrongType(expected);
    return property_.value.text;
}

int ValueReader::Integer() const {
    if (property_.value.kind != Value::Kind::Integer) WrongType("an integer");
    const long long v = property_.value.integer;
    // Compared before narrowing: 2147483648 is refused here, while the cast alone would turn it
    // into -2147483648.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        WrongType("an integer in range");
    return static_cast<int>(v);
}

std::string ValueReader::String() const {
    if (property_.value.kind != Value::Kind::String) WrongType("a 'quoted string'");
    return property_.value.text;
}

bool ValueReader::Boolean() const {
    const std::string& word = Identifier("True or False");
    if (strcasecmp(word.c_str(), "True") == 0) return true;
    if (strcasecmp(word.c_str(), "False") == 0) return false;
    WrongType("True or False");
}

TColor ValueReader::Color() const {
    // Does not go through Integer(), whose range check would refuse a colour with the top bit set:
    // 0x80000005 is 2147483653, which the 32-bit cast turns into -2147483643.
    if (property_.value.kind == Value::Kind::Integer)
        return static_cast<TColor>(static_cast<std::int32_t>(property_.value.integer));
    const std::string& name = Identifier("a colour");
    if (const TColor* c = Lookup(kColors, name)) return *c;
    Fail("unknown colour " + name + " for " + property_.name);
}

TFontCharset ValueReader::Charset() const {
    if (property_.value.kind == Value::Kind::Integer) {
        const int v = Integer();
        // Integer() has already refused what an int cannot hold; 255 passes here and 256 fails.
        if (v < 0 || v > 255) WrongType("a character set from 0 to 255");
        return static_cast<TFontCharset>(v);
    }
    const std::string& name = Identifier("a character set");
    if (const TFontCharset* c = Lookup(kCharsets, name)) return *c;
    Fail("unknown character set " + name + " for " + property_.name);
}

TFontStyles ValueReader::FontStyles() const {
    if (property_.value.kind != Value::Kind::Set) WrongType("a set such as [fsBold, fsItalic]");
    // Starts from no styles, so an empty set gives 0; a repeated item changes nothing.
    TFontStyles styles = 0;
    for (const std::string& item : property_.value.items) {
        const TFontStyle* style = Lookup(kFontStyles, item);
        if (style == nullptr) Fail("unknown font style " + item);
        styles |= *style;
    }
    return styles;
}

TBevelCut ValueReader::BevelCut() const {
    // A bevel must be written as a name: an integer already fails in Identifier.
    const std::string& name = Identifier("bvNone, bvLowered, bvRaised or bvSpace");
    if (const TBevelCut* b = Lookup(kBevels, name)) return *b;
    Fail("unknown bevel " + name + " for " + property_.name);
}

}  // namespace vcl::layout
