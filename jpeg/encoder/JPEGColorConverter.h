// Input converters of the encoder: caller pixels to level-shifted component
// samples (8 fraction bits), down-sampled and stored block by block.
#pragma once

#include <cstdint>

#include "jpeg/NXJPEG.h"
#include "jpeg/decoder/JPEGAllocator.h"

namespace NXJPEG::Impl {

// Rows of RGB samples (0…255) to level-shifted Y, Cb and Cr with 8 fraction
// bits; `count` is a multiple of 8 and the outputs are in block layout, group
// i of eight samples at out + 64·i. Cb and Cr may be null together.
void YCCRow(const uint16_t* r, const uint16_t* g, const uint16_t* b, int count, int16_t* y, int16_t* cb, int16_t* cr);
// One sample through the JFIF product tables: the form YCCRow matches.
void YCCReference(int r, int g, int b, int16_t& y, int16_t& cb, int16_t& cr);

struct ConverterTarget {
  int16_t* planes[4];
  int32_t rowLength[4];  // samples in one row of the plane
  int32_t firstMcuOut;   // MCU column of the plane that receives the first converted one
};

class ColorConverter : public JPEGAllocator {
 public:
  ColorConverter(uint16_t height, uint16_t width) : fHeight(height), fWidth(width) {}

  void SetLayout(int components, const uint8_t h[4], const uint8_t v[4], int hmax, int vmax);
  int Components() const { return fComponents; }

  // Converts `rows` source rows of one band (the content points at its first
  // row) for `mcuCount` MCU columns from `firstMcu`. Rows below the band and
  // columns right of the image repeat the last ones.
  virtual void Convert(const NXJPEGImageContent& content, int rows, int firstMcu, int mcuCount,
                       const ConverterTarget& target) const = 0;

 protected:
  struct Source {
    const NXJPEGImageContent* content;
    int rows;
    int width;
    const uint8_t* At(int k, int y, int x) const {
      if (y >= rows) y = rows - 1;
      if (x >= width) x = width - 1;
      return content->planes[k] + std::ptrdiff_t(y) * content->rowStep + std::ptrdiff_t(x) * content->columnStep;
    }
  };
  static int16_t* Sample(const ConverterTarget& t, int k, int r, int c) {
    return t.planes[k] + std::ptrdiff_t(r >> 3) * 8 * t.rowLength[k] + (c >> 3) * 64 + (r & 7) * 8 + (c & 7);
  }
  bool AllFull() const;
  bool FirstFullOthersHalf(bool fourthFull) const;
  // Box sum of channel k over the source pixels of component sample (r, c).
  int BoxSum(const Source& s, int k, int comp, int r, int c) const;

  uint16_t fHeight, fWidth;
  int fComponents = 0;
  int fHMax = 1, fVMax = 1;
  uint8_t fH[4] = {1, 1, 1, 1}, fV[4] = {1, 1, 1, 1};
  uint8_t fDownH[4] = {1, 1, 1, 1}, fDownV[4] = {1, 1, 1, 1};
};

class ColorConverterGrey final : public ColorConverter {
 public:
  using ColorConverter::ColorConverter;
  void Convert(const NXJPEGImageContent&, int, int, int, const ConverterTarget&) const override;
};

class ColorConverterRGB final : public ColorConverter {
 public:
  using ColorConverter::ColorConverter;
  void Convert(const NXJPEGImageContent&, int, int, int, const ConverterTarget&) const override;
};

class ColorConverterCMYK final : public ColorConverter {
 public:
  using ColorConverter::ColorConverter;
  void Convert(const NXJPEGImageContent&, int, int, int, const ConverterTarget&) const override;
};

class ColorConverterNative final : public ColorConverter {
 public:
  using ColorConverter::ColorConverter;
  // Whether a kernel exists for the layout set.
  bool Supported() const;
  void Convert(const NXJPEGImageContent&, int, int, int, const ConverterTarget&) const override;
};

}  // namespace NXJPEG::Impl
