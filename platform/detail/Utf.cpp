/*
 * Converts text between UTF-8 and UTF-16, one code point at a time. The UTF-8 side reads through
 * DecodeUtf8, which tells the loop how many bytes to step over even when they are malformed; the
 * UTF-16 side pairs surrogates itself and writes through AppendUtf8. Both loops take a strict
 * flag: the strict wrappers turn a failure into an empty optional, while the lenient ones ignore
 * the result, since with the flag off the loops cannot fail.
 */
#include "platform/detail/Utf.h"

namespace kestrin::platform {

// Reads p[0] without looking at n, so at least one byte must be left. E2 82 AC runs through cp =
// 0x2, 0x82 and 0x20AC and leaves length at 3.
long DecodeUtf8(const unsigned char* p, std::size_t n, std::size_t& length, bool allowSurrogates) {
  const unsigned char b0 = p[0];
  length = 1;
  if (b0 < 0x80) return b0;
  int need;
  long cp;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  // C0 and C1 fall through to the invalid case: they could only spell values below 0x80 in two
  // bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;                      // no overlong forms
    if (b0 == 0xED && !allowSurrogates) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i <= need; ++i) {
    // length still counts the bytes accepted so far, so a text ending in E2 82 has one invalid
    // part of length 2, not two of length 1.
    if (static_cast<std::size_t>(i) >= n) return -1;
    const unsigned char b = p[i];
    // The offending byte is not counted in length, so decoding resumes at it: E2 41 gives one
    // U+FFFD and then 'A'.
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return -1;
    cp = (cp << 6) | (b & 0x3F);
    length = static_cast<std::size_t>(i) + 1;
  }
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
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

namespace {

bool Utf8ToUtf16Impl(std::string_view text, std::u16string& out, bool strict) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  const std::size_t n = text.size();
  out.reserve(n);
  while (i < n) {
    std::size_t len;
    const long cp = DecodeUtf8(p + i, n - i, len, !strict);
    i += len;
    if (cp < 0) {
      if (strict) return false;
      out.push_back(u'\xFFFD');
    } else if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction; its top ten bits (0x3D) give D83D and its low
      // ten (0x200) give DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return true;
}

bool Utf16ToUtf8Impl(std::u16string_view text, std::string& out, bool strict) {
  // Three bytes a unit is the worst case; a surrogate pair needs only four for its two units.
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF && strict) {
      return false;  // unpaired; the lenient form writes its three-byte form
    }
    AppendUtf8(out, c);
  }
  return true;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  Utf8ToUtf16Impl(text, out, false);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  Utf16ToUtf8Impl(text, out, false);
  return out;
}

std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view text) {
  std::u16string out;
  if (!Utf8ToUtf16Impl(text, out, true)) return std::nullopt;
  return out;
}

std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text) {
  std::string out;
  if (!Utf16ToUtf8Impl(text, out, true)) return std::nullopt;
  return out;
}

std::size_t WideLength(const char16_t* text) {
  if (!text) return 0;
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}

std::u16string AsciiUpper(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return out;
}

}  // namespace kestrin::platform
