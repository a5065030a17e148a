#include "raw/local/wz_structured_writer.h"

#include <charconv>
#include <string>

void wz_structured_writer::SetReal(const char* name, real64 value) {
  SetText(name, wz_format_structured_real(value).Get());
}

void wz_structured_writer::SetBoolean(const char* name, bool value) { SetText(name, value ? "true" : "false"); }

dng_utf8_string wz_normalize_settings_text(const dng_utf8_string& text) {
  const char* in = text.Get();
  std::string out;
  for (; *in; ++in) {
    const char c = *in;
    if (c == '\r' || c == '\n') {
      // A pair of different line-ending bytes is one line ending.
      const char next = in[1];
      if ((next == '\r' || next == '\n') && next != c) ++in;
      out.push_back('\n');
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      out.push_back(c);
    }
  }
  return dng_utf8_string(out.c_str());
}

dng_utf8_string wz_format_structured_real(real64 value) {
  // to_chars never looks at the locale; a decimal comma would break the
  // comma-separated texts that carry these numbers.
  char text[400];
  const auto [end, ec] = std::to_chars(text, text + sizeof(text) - 1, value, std::chars_format::fixed, 6);
  *(ec == std::errc() ? end : text) = 0;
  return dng_utf8_string(text);
}
