#include "vcl/layout/LayoutParser.h"

#include <strings.h>

#include <cctype>
#include <optional>

#include "vcl/SysUtils.h"

namespace vcl::layout {
namespace {

// String text is stored with its quotes removed and doubled quotes resolved. A default token is
// End, which is what Next() relies on when the text runs out.
struct Token {
    enum class Kind { Identifier, Integer, String, Symbol, End };
    Kind kind = Kind::End;
    std::string text;  // identifier, string contents, or the symbol character
    long long integer = 0;
    int line = 0;
};

bool IsIdentifierStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool SameWord(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

class Lexer {
  public:
    // The text is only viewed and must outlive the lexer. The source name is copied, so TopClass
    // may pass a temporary.
    Lexer(std::string_view text, const std::string& source) : text_(text), source_(source) {}

    Token Next() {
        SkipBlanksAndComments();
        Token t;
        t.line = line_;
        if (pos_ >= text_.size()) return t;
        const char c = text_[pos_];
        if (IsIdentifierStart(c)) {
            t.kind = Token::Kind::Identifier;
            while (pos_ < text_.size() && IsIdentifierChar(text_[pos_])) t.text += text_[pos_++];
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '$') {
            t.kind = Token::Kind::Integer;
            t.integer = ReadInteger();
        } else if (c == '\'') {
            t.kind = Token::Kind::String;
            t.text = ReadString();
        } else if (c == ':' || c == '=' || c == '[' || c == ']' || c == ',' || c == '.') {
            t.kind = Token::Kind::Symbol;
            t.text = std::string(1, c);
            ++pos_;
        } else {
            Fail(line_, std::string("unexpected character '") + c + "'");
        }
        return t;
    }

    [[noreturn]] void Fail(int line, const std::string& message) const {
        throw EResNotFound("layout " + source_ + ", line " + std::to_string(line) + ": " + message);
    }

  private:
    void SkipBlanksAndComments() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    long long ReadInteger() {
        bool negative = false;
        if (text_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        const bool hex = pos_ < text_.size() && text_[pos_] == '$';
        if (hex) ++pos_;
        const int base = hex ? 16 : 10;
        long long value = 0;
        std::size_t digits = 0;
        while (pos_ < text_.size()) {
            const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[pos_])));
            int digit;
            if (d >= '0' && d <= '9')
                digit = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                digit = d - 'a' + 10;
            else
                break;
            value = value * base + digit;
            if (value > 0xFFFFFFFFLL) Fail(line_, "number out of range");
            ++digits;
            ++pos_;
        }
        if (digits == 0) Fail(line_, "expected digits");
        if (pos_ < text_.size() && IsIdentifierChar(text_[pos_])) Fail(line_, "malformed number");
        return negative ? -value : value;
    }

    std::string ReadString() {
        const int start = line_;
        std::string value;
        ++pos_;  // the opening quote
        for (;;) {
            if (pos_ >= text_.size() || text_[pos_] == '\n') Fail(start, "unterminated string");
            const char c = text_[pos_++];
            if (c != '\'') {
                value += c;
            } else if (pos_ < text_.size() && text_[pos_] == '\'') {
                value += '\'';  // '' stands for one quote
                ++pos_;
            } else {
                return value;
            }
        }
    }

    std::string_view text_;
    std::string source_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

class Parser {
  public:
    Parser(std::string_view text, const std::string& source) : lexer_(text, source) { Advance(); }

    Object Document() {
        Object top = ParseObject();
        if (current_.kind != Token::Kind::End) Fail("text after the final 'end'");
        return top;
    }

  private:
    void Advance() { current_ = lexer_.Next(); }

    [[noreturn]] void Fail(const std::string& message) const {
        // The line is that of the token in hand, which is where the parser noticed the error.
        lexer_.Fail(current_.line, message);
    }

    std::string DescribeCurrent() const {
        switch (current_.kind) {
            case Token::Kind::End:
                return "the end of the text";
            case Token::Kind::String:
                return "'" + current_.text + "'";
            case Token::Kind::Integer:
                return std::to_string(current_.integer);
            default:
                return current_.text;
        }
    }

    std::string ExpectIdentifier(const char* what) {
        if (current_.kind != Token::Kind::Identifier)
            Fail(std::string("expected ") + what + ", found " + DescribeCurrent());
        std::string name = current_.text;
        Advance();
        return name;
    }

    void ExpectSymbol(char c, const std::string& context) {
        if (current_.kind != Token::Kind::Symbol || current_.text[0] != c)
            Fail(std::string("expected '") + c + "' " + context + ", found " + DescribeCurrent());
        Advance();
    }

    bool AtWord(const char* word) const {
        return current_.kind == Token::Kind::Identifier && SameWord(current_.text, word);
    }

    Object ParseObject() {
        Object o;
        o.line = current_.line;
        if (!AtWord("object")) Fail("expected 'object', found " + DescribeCurrent());
        Advance();
        o.name = ExpectIdentifier("a component name");
        ExpectSymbol(':', "after " + o.name);
        o.className = ExpectIdentifier("a class name");
        for (;;) {
            if (AtWord("end")) {
                Advance();
                return o;
            }
            if (AtWord("object")) {
                o.children.push_back(ParseObject());
                continue;
            }
            if (current_.kind == Token::Kind::End)
                lexer_.Fail(o.line, "object " + o.name + " has no 'end'");
            o.properties.push_back(ParseProperty());
        }
    }

    Property ParseProperty() {
        Property p;
        p.line = current_.line;
        p.name = ExpectIdentifier("a property name, 'object' or 'end'");
        while (current_.kind == Token::Kind::Symbol && current_.text == ".") {
            Advance();
            p.name += '.';
            p.name += ExpectIdentifier("a property name after '.'");
        }
        ExpectSymbol('=', "after " + p.name);
        p.value = ParseValue(p.name);
        return p;
    }

    Value ParseValue(const std::string& property) {
        Value v;
        switch (current_.kind) {
            case Token::Kind::Integer:
                v.kind = Value::Kind::Integer;
                v.integer = current_.integer;
                break;
            case Token::Kind::String:
                v.kind = Value::Kind::String;
                v.text = current_.text;
                break;
            case Token::Kind::Identifier:
                v.kind = Value::Kind::Identifier;
                v.text = current_.text;
                break;
            case Token::Kind::Symbol:
                if (current_.text == "[") {
                    Advance();
                    v.kind = Value::Kind::Set;
                    while (!(current_.kind == Token::Kind::Symbol && current_.text == "]")) {
                        if (!v.items.empty()) ExpectSymbol(',', "between the members of a set");
                        v.items.push_back(ExpectIdentifier("a set member"));
                    }
                    break;
                }
                [[fallthrough]];
            default:
                Fail("expected a value for " + property + ", found " + DescribeCurrent());
        }
        Advance();
        return v;
    }

    Lexer lexer_;
    Token current_;
};

}  // namespace

Object Parse(std::string_view text, const std::string& source) {
    return Parser(text, source).Document();
}

// Looks at four tokens only: object, a name, a colon and the class. A layout that is broken
// further down is still recognised, so its error can be reported by Parse.
std::string TopClass(std::string_view text) {
    try {
        Lexer lexer(text, std::string());
        Token t = lexer.Next();
        if (t.kind != Token::Kind::Identifier || !SameWord(t.text, "object")) return {};
        if (lexer.Next().kind != Token::Kind::Identifier) return {};
        t = lexer.Next();
        if (t.kind != Token::Kind::Symbol || t.text != ":") return {};
        t = lexer.Next();
        return t.kind == Token::Kind::Identifier ? t.text : std::string();
    } catch (const EResNotFound&) {
        // The lexer throws on characters it does not know, which is to be expected when the text
        // is not a layout at all.
        return {};
    }
}

}  // namespace vcl::layout
