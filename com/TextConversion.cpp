#include "com/TextConversion.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "com/Utf.h"

namespace {

class Converter {
  public:
    explicit Converter(const char* toCharset) : cd_(iconv_open(toCharset, "UTF-32LE")) {}
    ~Converter() {
        if (IsOpen()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsOpen() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Appends the encoding of one code point; false when the character set has none.
    bool Append(char32_t c, std::string& out) {
        char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                      static_cast<char>((c >> 16) & 0xFF), static_cast<char>((c >> 24) & 0xFF)};
        char buf[16];
        char* inPtr = in;
        std::size_t inLeft = sizeof(in);
        char* outPtr = buf;
        std::size_t outLeft = sizeof(buf);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return false;
        // Flush any shift state so each character stands alone.
        iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buf, static_cast<std::size_t>(outPtr - buf));
        return true;
    }

  private:
    iconv_t cd_;
};

}  // namespace

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcLen, char* dst,
                        int dstSize, const char* defaultChar, BOOL* usedDefault) {
    if (usedDefault != nullptr) *usedDefault = FALSE;
    if (src == nullptr || srcLen == 0 || srcLen < -1 || dstSize < 0 || flags != 0) return 0;
    if (dstSize > 0 && dst == nullptr) return 0;
    const char* charset = nullptr;
    if (codePage == CP_ACP)
        charset = nl_langinfo(CODESET);
    else if (codePage == CP_UTF8)
        charset = "UTF-8";
    else
        return 0;

    const std::size_t length = srcLen == -1 ? std::char_traits<char16_t>::length(src) + 1
                                            : static_cast<std::size_t>(srcLen);
    Converter converter(charset);
    if (!converter.IsOpen()) return 0;

    const std::string fallback =
        defaultChar != nullptr ? std::string(defaultChar, 1) : std::string("?");
    std::string out;
    const std::u16string_view text(src, length);
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<char32_t> read = com::NextCodePoint(text, i);
        // UTF-8 writes a lone surrogate as U+FFFD; other character sets take the default
        // character, as they do for characters they cannot represent. A U+FFFD in the text is an
        // ordinary character.
        const bool lone = !read;
        const char32_t c = read.value_or(0xFFFD);
        if ((lone && codePage != CP_UTF8) || !converter.Append(c, out)) {
            out += fallback;
            if (usedDefault != nullptr) *usedDefault = TRUE;
        }
    }
    if (out.size() > static_cast<std::size_t>(INT32_MAX)) return 0;
    const int needed = static_cast<int>(out.size());
    if (dstSize == 0) return needed;
    if (needed > dstSize) return 0;  // does not fit: nothing written
    std::memcpy(dst, out.data(), out.size());
    return needed;
}
