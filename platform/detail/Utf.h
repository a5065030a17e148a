// UTF-8 and UTF-16 helpers shared by the layer's own code. Both directions
// follow Unicode's recommended practice for bad input: every maximal
// invalid subpart of UTF-8, and every unpaired surrogate, becomes U+FFFD
// (or makes the strict forms fail).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin::platform {

// Decodes one code point at `p` (of `n` bytes left). Returns the code point
// and sets `length` to the bytes used; an invalid subpart gives -1 and its
// length (at least 1).
long DecodeUtf8(const unsigned char* p, std::size_t n, std::size_t& length);

// Appends the UTF-8 form of a scalar value (not a surrogate).
void AppendUtf8(std::string& out, char32_t cp);

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// Strict forms: nothing when the input is not well formed.
std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view text);
std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text);

// Length of a NUL-terminated UTF-16 text (0 for null).
std::size_t WideLength(const char16_t* text);

// Upper-cases ASCII letters only (names that must match as Windows matches
// resource and module names).
std::u16string AsciiUpper(std::u16string_view text);

}  // namespace kestrin::platform
