/*
 * Shifts printable characters around a ring of 96 codes by an amount that depends on their
 * position, so a string has to be turned back from its first character, not from a slice.
 */
#include "raw/formats/wz_scramble.h"

#include <cstring>

namespace {

// Changing these changes the stored form of every scrambled name.
constexpr int32 kShifts[8] = {17, -5, 42, 3, -29, 61, 11, -38};
constexpr int32 kSpan = 96;

char Rotate(char c, size_t position, bool backward) {
  const int32 v = static_cast<signed char>(c);
  if (v < 32 || v > 127) return c;
  // At position 1 the shift is -5: 'A' (33 above 32) becomes 28, '<'; backward adds 101, and 129 %
  // 96 is 33 again.
  const int32 k = backward ? kSpan - kShifts[position % 8] : kShifts[position % 8];
  return char((((v - 32 + k) % kSpan) + kSpan) % kSpan + 32);
}

}  // namespace

char* wz_scramble_text(const char* source, char* destination, uint8 backward) {
  const size_t n = std::strlen(source);
  if (destination != source) std::memmove(destination, source, n + 1);
  for (size_t i = 0; i < n; ++i) destination[i] = Rotate(destination[i], i, backward != 0);
  return destination;
}

std::string wz_scrambled(std::string_view text, bool backward) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) out[i] = Rotate(out[i], i, backward);
  return out;
}
