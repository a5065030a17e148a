// The framework's colour word 0xAARRGGBB and the 8 x 8 one-bit pattern that
// fill and line tools share.
#pragma once

#include <cstdint>

#include "platform/Windows.h"

namespace Tarvo {

class CColor {
 public:
  // Black and white as literal words keep alpha 0; colours made from
  // components or COLORREFs are opaque, so the two never compare equal.
  static constexpr std::uint32_t kBlack = 0x00000000u;
  static constexpr std::uint32_t kWhite = 0x00FFFFFFu;

  constexpr CColor() = default;
  constexpr explicit CColor(std::uint32_t word) : fWord(word) {}
  constexpr CColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
      : fWord(0xFF000000u | std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue) {}
  static constexpr CColor FromColorRef(COLORREF color) {
    return CColor(static_cast<std::uint8_t>(color & 0xFF), static_cast<std::uint8_t>((color >> 8) & 0xFF),
                  static_cast<std::uint8_t>((color >> 16) & 0xFF));
  }

  constexpr std::uint32_t GetWord() const { return fWord; }
  constexpr std::uint8_t GetAlpha() const { return static_cast<std::uint8_t>(fWord >> 24); }
  constexpr std::uint8_t GetRed() const { return static_cast<std::uint8_t>(fWord >> 16); }
  constexpr std::uint8_t GetGreen() const { return static_cast<std::uint8_t>(fWord >> 8); }
  constexpr std::uint8_t GetBlue() const { return static_cast<std::uint8_t>(fWord); }
  // The palette-relative reference 0x02BBGGRR; alpha is dropped.
  constexpr COLORREF ToColorRef() const {
    return 0x02000000u | std::uint32_t{GetBlue()} << 16 | std::uint32_t{GetGreen()} << 8 | GetRed();
  }

  // Each replaces one byte with the low 8 bits of `value`.
  void SetRed(std::int32_t value) { SetByte(16, value); }
  void SetGreen(std::int32_t value) { SetByte(8, value); }
  void SetBlue(std::int32_t value) { SetByte(0, value); }

  constexpr bool operator==(const CColor& other) const { return fWord == other.fWord; }

 private:
  void SetByte(int shift, std::int32_t value) {
    fWord = (fWord & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(value) & 0xFFu) << shift;
  }

  std::uint32_t fWord = kBlack;
};

// Eight rows of eight pixels: rows 0-3 in the first word and 4-7 in the
// second, each from the most significant byte down; within a row the most
// significant bit is the leftmost pixel. Set bits paint the foreground.
struct CPattern {
  std::uint32_t words[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};

  constexpr CPattern() = default;
  constexpr CPattern(std::uint32_t first, std::uint32_t second) : words{first, second} {}
  constexpr bool IsSolid() const { return words[0] == 0xFFFFFFFFu && words[1] == 0xFFFFFFFFu; }
  constexpr std::uint8_t Row(int row) const { return static_cast<std::uint8_t>(words[row / 4] >> (8 * (3 - row % 4))); }
  constexpr bool operator==(const CPattern& other) const {
    return words[0] == other.words[0] && words[1] == other.words[1];
  }
};

// The monochrome 8 x 8 bitmap of a pattern brush: rows complemented, so that
// set bits take the device context's text colour. Null when GDI refuses.
HBITMAP MakePatternBitmap(const CPattern& pattern);

}  // namespace Tarvo
