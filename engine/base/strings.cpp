/*
 * Converts text between UTF-8 and UTF-16 and allocates the counted strings handed to the host.
 * Both converters decode one code point at a time and then encode it. The other allocation
 * functions end in PellumarAllocStringLen, the one place that builds a string's memory block.
 * PellumarFreeString and PellumarStringLen depend on that block's layout, so the three must change
 * together.
 */
#include "engine/base/strings.h"

#include <cstdlib>
#include <limits>

namespace pellumar {

std::size_t u16length(const char16_t* text)
{
    if (!text)
        return 0;
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

std::u16string toUtf16(std::string_view in)
{
    std::u16string out;
    // Enough for the whole result, as no sequence yields more units than it has bytes.
    out.reserve(in.size());
    std::size_t i = 0;
    const std::size_t n = in.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(in[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 || (c & 0xF0) == 0xE0 || (c & 0xF8) == 0xF0) {
            len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
            // The lead byte gives the top bits and each continuation byte six more: E2 82 AC
            // builds 0x2, 0x82, then 0x20AC.
            char32_t v = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
            bool ok = i + len <= n;
            for (std::size_t k = 1; ok && k < len; ++k) {
                const auto cc = static_cast<unsigned char>(in[i + k]);
                if ((cc & 0xC0) != 0x80)
                    ok = false;
                else
                    v = (v << 6) | (cc & 0x3F);
            }
            // The minimum rejects overlong forms such as C0 80. A rejected sequence advances by
            // one byte, so the bytes after it are decoded afresh: E2 82 at the end of the input
            // gives two U+FFFD.
            const char32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
            if (ok && v >= minimum && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                cp = v;
            else
                len = 1;
        }
        i += len;
        if (cp >= 0x10000) {
            // 0x1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string toUtf8(std::u16string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        // A high surrogate and the low one after it form one code point; a surrogate left alone
        // becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

BSTR allocString(std::u16string_view text)
{
    // Checked before the cast to 32 bits, which would cut a huge size down to a small one.
    if (text.size() > std::numeric_limits<std::uint32_t>::max() / 2 - 4)
        return nullptr;
    return PellumarAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
}

BSTR allocStringUtf8(std::string_view utf8)
{
    return allocString(toUtf16(utf8));
}

} // namespace pellumar

using pellumar::BSTR;

extern "C" {

BSTR PellumarAllocString(const char16_t* text)
{
    if (!text)
        return nullptr;
    return pellumar::allocString(std::u16string_view(text));
}

// The block holds a 4-byte length, the characters and a zero: 3 characters take 4 + 6 + 2 = 12
// bytes, with 6 stored as the length. The result points just past the length field. Zeros inside
// the text are copied too.
BSTR PellumarAllocStringLen(const char16_t* text, std::uint32_t length)
{
    if (length > std::numeric_limits<std::uint32_t>::max() / 2 - 4)
        return nullptr;
    const std::size_t bytes = std::size_t(length) * sizeof(char16_t);
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(char16_t)));
    if (!block)
        return nullptr;
    const auto byteLength = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &byteLength, sizeof byteLength);
    auto* chars = reinterpret_cast<char16_t*>(block + sizeof(std::uint32_t));
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[length] = 0;
    return chars;
}

// Steps back 4 bytes to the start of the malloc block, so text must be the exact pointer the
// allocation returned.
void PellumarFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

// Reads the stored length instead of searching for a zero, so embedded zeros count.
std::uint32_t PellumarStringLen(BSTR text)
{
    if (!text)
        return 0;
    std::uint32_t byteLength = 0;
    std::memcpy(&byteLength, reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t), sizeof byteLength);
    return byteLength / sizeof(char16_t);
}

} // extern "C"
