// Wide text at the engine's interface is UTF-16. Strings the engine hands to
// the host are counted strings from the engine's own allocator: the host frees
// them with PellumarFreeString.
#pragma once

#include "engine/base/com.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pellumar {

// Counted UTF-16 string: a 32-bit byte length sits right before the first
// character and the text is zero-terminated. A null pointer is an empty string.
using BSTR = char16_t*;

// Length in characters of a zero-terminated UTF-16 text (0 for null).
std::size_t u16length(const char16_t* text);

// UTF-8 <-> UTF-16. Invalid input sequences become U+FFFD.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
inline std::string toUtf8(const char16_t* text) { return toUtf8(std::u16string_view(text ? text : u"")); }

// Counted copies of UTF-8 or UTF-16 text, for strings handed to the host.
BSTR allocString(std::u16string_view text);
BSTR allocStringUtf8(std::string_view utf8);

} // namespace pellumar

extern "C" {
// Allocates a counted copy of a zero-terminated text (null in, null out).
PELLUMAR_API pellumar::BSTR PellumarAllocString(const char16_t* text);
// Allocates a counted string of length characters, copied from text when it is not null.
PELLUMAR_API pellumar::BSTR PellumarAllocStringLen(const char16_t* text, std::uint32_t length);
// Frees a string from either allocation function; null is ignored.
PELLUMAR_API void PellumarFreeString(pellumar::BSTR text);
// Length in characters of a counted string (0 for null).
PELLUMAR_API std::uint32_t PellumarStringLen(pellumar::BSTR text);
}
