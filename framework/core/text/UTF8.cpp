/*
 * Converts between UTF-8, UTF-16 and UTF-32 one character at a time, with the lead byte table
 * deciding how far a decoder steps. Both UTF-16 directions are templates, so the char16_t and
 * uint16_t overloads share one body. Decoding accepts the old five- and six-byte forms as well,
 * and the encoder can write them. Most loops run on a character or unit count and trust it, so the
 * caller must make sure that the input really holds that many.
 */
#include "framework/core/text/UTF8.h"

#include <cstring>

namespace Tarvo {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

// For each sequence length, the sum that the marker bits of the lead and continuation bytes add to
// the accumulated value. For two bytes this is 0xC0 * 64 + 0x80 = 0x3080. Sums for six bytes wrap
// at 32 bits, in this table and in the decoder alike, so the difference is still right.
constexpr std::uint32_t kDecodeOffset[7] = {0, 0, 0x3080, 0xE2080, 0x3C82080, 0xFA082080, 0x82082080};

template <class Unit>
std::uint32_t ToUTF16(const std::uint8_t* text, Unit* out, std::uint32_t n) {
  std::uint32_t written = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t len = 0;
    std::uint32_t cp = utf8_decode(text, &len);
    // A stray continuation byte decodes with length 0; stepping one byte keeps the loop moving
    // past it.
    text += len ? len : 1;
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      out[written++] = static_cast<Unit>(0xD800 + ((cp - 0x10000) >> 10));
      // No subtraction is needed here, since 0x10000 has its low ten bits clear. U+1F600 gives
      // 0xD83D and 0xDE00. One character can thus take two output units.
      out[written++] = static_cast<Unit>(0xDC00 + (cp & 0x3FF));
    } else if (cp > 0x10FFFF) {
      out[written++] = static_cast<Unit>(kReplacement);
    } else {
      out[written++] = static_cast<Unit>(cp);
    }
  }
  return written;
}

template <class Unit>
std::uint32_t FromUTF16(const Unit* units, std::uint8_t* out, std::uint32_t* count) {
  const std::uint32_t n = *count;
  std::uint32_t points = n;
  std::uint32_t written = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t cp = static_cast<std::uint16_t>(units[i]);
    // Only a high surrogate followed by a low one is joined: 0xD83D 0xDE00 becomes U+1F600 and
    // counts as one point. An unpaired surrogate is encoded as it stands in three bytes, so output
    // space must allow three bytes per unit.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n) {
      const std::uint32_t low = static_cast<std::uint16_t>(units[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
        --points;
      }
    }
    written += utf8_encode(cp, out + written);
  }
  *count = points;
  return written;
}

}  // namespace

const std::uint8_t kUTF8LeadLength[256] = {
#define R16(v) v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v
    R16(1), R16(1), R16(1), R16(1), R16(1), R16(1), R16(1), R16(1),                         // 0x00-0x7F
    R16(0), R16(0), R16(0), R16(0),                                                         // 0x80-0xBF
    R16(2), R16(2),                                                                         // 0xC0-0xDF
    R16(3),                                                                                 // 0xE0-0xEF
    4,      4,      4,      4,      4,      4,      4,      4,      5, 5, 5, 5, 6, 6, 6, 6  // 0xF0-0xFF
#undef R16
};

std::uint32_t utf8_decode(const std::uint8_t* p, std::uint32_t* length) {
  const std::uint32_t L = kUTF8LeadLength[*p];
  if (L == 0) {
    *length = 0;
    return kReplacement;
  }
  std::uint32_t value = 0;
  // Marker bits are left in while accumulating and removed in one subtraction. For C3 A9 the sum
  // is 0x3169, less 0x3080 is 0xE9. All L bytes are read without a check, so they must be
  // readable.
  for (std::uint32_t i = 0; i < L; ++i) value = value * 64 + p[i];
  *length = L;
  return value - kDecodeOffset[L];
}

std::uint32_t utf8_decode_bounded(const std::uint8_t* p, std::size_t available, std::uint32_t* length) {
  // Comes first because the table lookup below reads a byte. A continuation byte still yields
  // length 0 through utf8_decode, so callers must step past it themselves.
  if (available == 0) {
    *length = 0;
    return kReplacement;
  }
  const std::uint32_t L = kUTF8LeadLength[*p];
  if (L > available) {
    *length = static_cast<std::uint32_t>(available);
    return kReplacement;
  }
  return utf8_decode(p, length);
}

std::uint32_t utf8_encoded_length(std::uint32_t cp) {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  if (cp <= 0xFFFF) return 3;
  if (cp < 0x200000) return 4;
  if (cp < 0x4000000) return 5;
  if (cp < 0x7FFFFFFF) return 6;
  // The length of U+FFFD, which utf8_encode writes for these values; the two functions must agree.
  return 3;
}

std::uint32_t utf8_encode(std::uint32_t cp, std::uint8_t* out) {
  static constexpr std::uint8_t kLeadMark[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  if (cp < 0x80) {
    out[0] = static_cast<std::uint8_t>(cp);
    return 1;
  }
  if (cp >= 0x7FFFFFFF) {
    out[0] = 0xEF;
    out[1] = 0xBF;
    out[2] = 0xBD;
    return 3;
  }
  const std::uint32_t L = utf8_encoded_length(cp);
  // The lead byte takes the bits above the 6 * (L - 1) that the continuation bytes carry. U+20AC
  // has L = 3 and becomes E2 82 AC.
  out[0] = static_cast<std::uint8_t>(kLeadMark[L] | (cp >> (6 * (L - 1))));
  for (std::uint32_t i = 1; i < L; ++i) {
    out[i] = static_cast<std::uint8_t>(0x80 | ((cp >> (6 * (L - 1 - i))) & 0x3F));
  }
  return L;
}

void utf8_fill_repeated(const std::uint8_t* sequence, std::uint32_t sequenceLength, std::uint32_t count,
                        std::uint8_t* out) {
  for (std::uint32_t i = 0; i < count; ++i) {
    std::memcpy(out, sequence, sequenceLength);
    out += sequenceLength;
  }
}

std::uint32_t utf8_offset_of_char(const std::uint8_t* text, std::uint32_t n) {
  std::uint32_t offset = 0;
  // There is no byte limit, so the text must hold n characters. Malformed bytes count as one
  // character each, unlike in utf8_count_chars, which stops there.
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t L = kUTF8LeadLength[text[offset]];
    offset += L ? L : 1;
  }
  return offset;
}

std::uint32_t utf8_count_chars(const std::uint8_t* text, std::uint32_t byteCount) {
  std::uint32_t offset = 0;
  std::uint32_t count = 0;
  while (offset < byteCount) {
    const std::uint32_t L = kUTF8LeadLength[text[offset]];
    // Comparing with the bytes left avoids a sum that could wrap; the loop condition keeps the
    // subtraction from going below zero.
    if (L == 0 || L > byteCount - offset) break;
    offset += L;
    ++count;
  }
  return count;
}

void utf8_to_utf32(const std::uint8_t* text, std::uint32_t* out, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t len = 0;
    out[i] = utf8_decode(text, &len);
    text += len ? len : 1;
  }
}

std::uint32_t utf8_to_utf16(const std::uint8_t* text, char16_t* out, std::uint32_t n) { return ToUTF16(text, out, n); }

std::uint32_t utf8_to_utf16(const std::uint8_t* text, std::uint16_t* out, std::uint32_t n) {
  return ToUTF16(text, out, n);
}

std::uint32_t utf32_to_utf8(const std::uint32_t* cps, std::uint8_t* out, std::uint32_t count) {
  std::uint32_t written = 0;
  for (std::uint32_t i = 0; i < count; ++i) written += utf8_encode(cps[i], out + written);
  return written;
}

std::uint32_t ascii_to_utf8(const std::uint8_t* text, std::uint8_t* out, std::uint32_t byteCount) {
  // Last to first, so that the output may be the input itself.
  for (std::uint32_t i = byteCount; i-- > 0;) out[i] = text[i] >= 0x80 ? '?' : text[i];
  return byteCount;
}

std::uint32_t WideToUTF8(const char16_t* units, std::uint8_t* out, std::uint32_t* count) {
  return FromUTF16(units, out, count);
}

std::uint32_t WideToUTF8(const std::uint16_t* units, std::uint8_t* out, std::uint32_t* count) {
  return FromUTF16(units, out, count);
}

}  // namespace Tarvo
