// The UTF-8, UTF-16 and UTF-32 codec under CString. These functions never
// allocate: callers give output space of the worst-case size. They do not
// validate; malformed input gives simple, defined results.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarvo {

// Length of the UTF-8 sequence each lead byte starts; 0 for continuation bytes.
extern const std::uint8_t kUTF8LeadLength[256];

inline std::uint32_t utf8_sequence_length(const std::uint8_t* p) { return kUTF8LeadLength[*p]; }

// Decodes the sequence at p; a continuation byte gives U+FFFD and length 0.
std::uint32_t utf8_decode(const std::uint8_t* p, std::uint32_t* length);
// The same, never reading past `available` bytes: a sequence cut short by
// the end gives U+FFFD and the bytes that remain as its length.
std::uint32_t utf8_decode_bounded(const std::uint8_t* p, std::size_t available, std::uint32_t* length);

std::uint32_t utf8_encode(std::uint32_t cp, std::uint8_t* out);
std::uint32_t utf8_encoded_length(std::uint32_t cp);
void utf8_fill_repeated(const std::uint8_t* sequence, std::uint32_t sequenceLength, std::uint32_t count,
                        std::uint8_t* out);
std::uint32_t utf8_offset_of_char(const std::uint8_t* text, std::uint32_t n);

// Counts characters in `byteCount` bytes. A continuation byte where a lead
// byte belongs stops the count, and so does a sequence that would run past
// the end: such a tail is never decoded by the string's walks.
std::uint32_t utf8_count_chars(const std::uint8_t* text, std::uint32_t byteCount);

void utf8_to_utf32(const std::uint8_t* text, std::uint32_t* out, std::uint32_t n);
std::uint32_t utf8_to_utf16(const std::uint8_t* text, char16_t* out, std::uint32_t n);
std::uint32_t utf8_to_utf16(const std::uint8_t* text, std::uint16_t* out, std::uint32_t n);
std::uint32_t utf32_to_utf8(const std::uint32_t* cps, std::uint8_t* out, std::uint32_t count);
std::uint32_t ascii_to_utf8(const std::uint8_t* text, std::uint8_t* out, std::uint32_t byteCount);

// UTF-16 to UTF-8; `count` enters as the unit count and leaves as the
// number of code points. Returns the bytes written.
std::uint32_t WideToUTF8(const char16_t* units, std::uint8_t* out, std::uint32_t* count);
std::uint32_t WideToUTF8(const std::uint16_t* units, std::uint8_t* out, std::uint32_t* count);

}  // namespace Tarvo
