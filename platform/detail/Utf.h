// UTF-8 and UTF-16 helpers shared by the layer's own code. An unpaired
// surrogate passes through as its three-byte form (ED A0 80 for U+D800) and
// comes back as the same unit, so any UTF-16 text survives a round trip, as
// the framework's own codec does it. Every other maximal invalid subpart of
// UTF-8 becomes U+FFFD. The strict forms fail on both instead.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin::platform {

// Decodes one code point at `p` (of `n` bytes left). Returns the code point
// and sets `length` to the bytes used; an invalid subpart gives -1 and its
// length (at least 1). Encoded surrogates are invalid unless allowed.
long DecodeUtf8(const unsigned char* p, std::size_t n, std::size_t& length, bool allowSurrogates = false);

// Appends the UTF-8 form of a code point up to U+10FFFF (a surrogate value
// takes its three-byte form).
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
