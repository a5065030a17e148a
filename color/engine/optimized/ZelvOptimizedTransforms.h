// Optimised transforms: a transform between common colour spaces replaced by
// one that converts 8-bit pixels with one kernel, either through the curves
// and matrix the transform hands out or through lookup tables sampled from
// it once. The chooser picks the form.
#pragma once

#include <cstdint>

#include "color/engine/optimized/ZelvScratch.h"
#include "color/engine/transforms/ZelvTransform.h"
#include "color/kernels/ZelvKernelTypes.h"

// Shared number encodings of the table builders.
inline uint32_t ZelvLuminance16(uint32_t r, uint32_t g, uint32_t b) {
  return (4915 * r + 9667 * g + 1802 * b + 8192) >> 14;
}
inline uint8_t ZelvChromaByte(uint32_t v) { return uint8_t((v + 64) >> 7 < 255 ? (v + 64) >> 7 : 255); }
inline uint8_t ZelvValueByte(uint32_t v) { return uint8_t((v * 255 + 0x4000) >> 15); }

// Curves and matrices a matrix-shaper transform hands out (see the kernels
// for the scales).
struct ZelvXYZtoRGBMatrixRecord {
  int16_t matrix[9];  // 4096 = 1.0
  uint8_t curves[3][4097];
  uint8_t pad;
};
struct ZelvRGBtoXYZMatrixRecord {
  uint16_t curves[3][256];  // 16384 = 1.0
  int16_t matrix[9];        // 32768 = 1.0
};
struct ZelvRGBtoRGBMatrixRecord {
  uint16_t curves[3][256];  // 16384 = 1.0
  int16_t matrix[9];        // 16384 = 1.0
  uint8_t out8[3][4097];
  uint8_t pad;
  uint16_t out16[3][4097];
};
static_assert(sizeof(ZelvXYZtoRGBMatrixRecord) == 12310);

// The kernel table's record of each matrix form (the scales carry over).
ZelvMatrixTransformRecord ZelvKernelRecordOf(const ZelvXYZtoRGBMatrixRecord& r);
ZelvMatrixTransformRecord ZelvKernelRecordOf(const ZelvRGBtoXYZMatrixRecord& r);
ZelvMatrixTransformRecord ZelvKernelRecordOf(const ZelvRGBtoRGBMatrixRecord& r);

// An over-range RGB transform as float curves around a float matrix. Curve
// types: 1, 2 power; 3 the ICC types 1 and 2; 4 the ICC types 3 and 4;
// 5 sampled (2048 samples); any other, none.
struct ZelvOverRangeMatrixRecord {
  struct Curves {
    int32_t type[3];
    float parameters[3][8];  // g, a, b, c, d, e, f, twice the value at 0
    float samples[3][2048];
  };
  Curves in;
  float matrix[3][4];
  Curves out;
};

// The common base: kind 0, 8-bit native layouts, no pool.
class ZelvOptimizedTransform : public ZelvTransform {
 public:
  ZelvOptimizedTransform(ZelvGlobals* context, uint32_t sourceSpace, uint32_t destinationSpace, bool sourceFlat,
                         bool destinationFlat)
      : ZelvTransform(context, nullptr, 0, sourceSpace, destinationSpace, sourceFlat, destinationFlat, true) {}

  // GPU shader text of the classes that describe themselves (the others
  // raise 'parm'); written in color/engine/shader.
  void ShaderName(uint32_t dialect, uint32_t index, char* buffer, uint32_t capacity, uint8_t flag1,
                  uint8_t flag2) override;
  uint32_t ShaderKind(uint32_t dialect) override;
  ZelvString* ShaderText(uint32_t dialect, const char* function, ZelvString** out, uint8_t* flag) override;
  uint32_t ShaderResourceCount(uint32_t dialect) override;
  uint32_t ShaderResourceSize(uint32_t dialect, uint32_t index) override;
  void ShaderResource(uint32_t dialect, const char* function, uint32_t index, ZelvShaderResource& record) override;
  // The client's texture abilities ShaderName last kept.
  uint8_t shaderFlag1_ = 0, shaderFlag2_ = 0;
};

// Matrix forms.
class ZelvOptimizedXYZtoMatrixRGB : public ZelvOptimizedTransform {
 public:
  ZelvOptimizedXYZtoMatrixRGB(ZelvGlobals* context, const ZelvXYZtoRGBMatrixRecord& r, bool sourceFlat)
      : ZelvOptimizedTransform(context, ZelvFourCC("XYZ "), ZelvFourCC("RGB "), sourceFlat, false),
        record_(r),
        kernel_(ZelvKernelRecordOf(r)) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  const ZelvXYZtoRGBMatrixRecord& Record() const { return record_; }

 private:
  ZelvXYZtoRGBMatrixRecord record_;
  ZelvMatrixTransformRecord kernel_;
};

class ZelvOptimizedMatrixRGBtoXYZ : public ZelvOptimizedTransform {
 public:
  ZelvOptimizedMatrixRGBtoXYZ(ZelvGlobals* context, const ZelvRGBtoXYZMatrixRecord& r, bool destinationFlat)
      : ZelvOptimizedTransform(context, ZelvFourCC("RGB "), ZelvFourCC("XYZ "), false, destinationFlat),
        record_(r),
        kernel_(ZelvKernelRecordOf(r)) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  const ZelvRGBtoXYZMatrixRecord& Record() const { return record_; }

 private:
  ZelvRGBtoXYZMatrixRecord record_;
  ZelvMatrixTransformRecord kernel_;
};

class ZelvOptimizedMatrixRGBtoRGB : public ZelvOptimizedTransform {
 public:
  ZelvOptimizedMatrixRGBtoRGB(ZelvGlobals* context, const ZelvRGBtoRGBMatrixRecord& r)
      : ZelvOptimizedTransform(context, ZelvFourCC("RGB "), ZelvFourCC("RGB "), false, false),
        record_(r),
        kernel_(ZelvKernelRecordOf(r)) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  const ZelvRGBtoRGBMatrixRecord& Record() const { return record_; }

 private:
  ZelvRGBtoRGBMatrixRecord record_;
  ZelvMatrixTransformRecord kernel_;
};

// Lookup tables: one scratch (two for RGB to RGB) locked block by block
// while the transform is in use.
class ZelvTableTransform : public ZelvOptimizedTransform {
 public:
  using ZelvOptimizedTransform::ZelvOptimizedTransform;
  ~ZelvTableTransform() override;
  void Lock() override;
  void Unlock() override;
  ZelvScratch* Table(int i) const { return scratch_[i]; }

 protected:
  // Makes the tables (the second only with a size): `blocks` blocks each,
  // whose locked addresses go to `pointers` while the transform is in use.
  void MakeTables(uint32_t blocks, uint32_t blockSize0, const uint8_t** pointers0, uint32_t blockSize1 = 0,
                  const uint8_t** pointers1 = nullptr);
  // Runs the kernel-table entry `slot` over the grid record.
  void RunSlot(unsigned slot, const void* source, void* destination, uint32_t count) const;
  // Input tables, slices and output tables as the grid kernels read them.
  ZelvGridTransformRecord grid_{};
  ZelvScratch* scratch_[2] = {nullptr, nullptr};
  uint32_t blocks_ = 0, blockSize_[2] = {0, 0};
  const uint8_t** pointers_[2] = {nullptr, nullptr};
};

class ZelvOptimizedLabToRGB : public ZelvTableTransform {
 public:
  friend struct ZelvShaderAccess;
  ZelvOptimizedLabToRGB(ZelvGlobals* context, bool quality)
      : ZelvTableTransform(context, ZelvFourCC("Lab "), ZelvFourCC("RGB "), false, false), quality_(quality) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);

 protected:
  ZelvOptimizedLabToRGB(ZelvGlobals* context, uint32_t sourceSpace, bool sourceFlat, bool quality)
      : ZelvTableTransform(context, sourceSpace, ZelvFourCC("RGB "), sourceFlat, false), quality_(quality) {}
  bool quality_;
};

class ZelvOptimizedRGBtoLab : public ZelvTableTransform {
 public:
  friend struct ZelvShaderAccess;
  explicit ZelvOptimizedRGBtoLab(ZelvGlobals* context)
      : ZelvTableTransform(context, ZelvFourCC("RGB "), ZelvFourCC("Lab "), false, false) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);

 protected:
  ZelvOptimizedRGBtoLab(ZelvGlobals* context, uint32_t destinationSpace, bool destinationFlat)
      : ZelvTableTransform(context, ZelvFourCC("RGB "), destinationSpace, false, destinationFlat) {}
};

class ZelvOptimizedRGBtoRGB : public ZelvTableTransform {
 public:
  ZelvOptimizedRGBtoRGB(ZelvGlobals* context, bool quality)
      : ZelvTableTransform(context, ZelvFourCC("RGB "), ZelvFourCC("RGB "), false, false), quality_(quality) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);
  const uint16_t* InputCurve(int c) const { return grid_.input[c]; }

 private:
  bool quality_;
  const uint8_t* wideBlocks_[16] = {};  // the nodes as 16-bit values
};

class ZelvOptimizedRGBtoGray : public ZelvTableTransform {
 public:
  friend struct ZelvShaderAccess;
  explicit ZelvOptimizedRGBtoGray(ZelvGlobals* context)
      : ZelvTableTransform(context, ZelvFourCC("RGB "), ZelvFourCC("GRAY"), false, false) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);
};

class ZelvOptimizedLabToLab : public ZelvTableTransform {
 public:
  explicit ZelvOptimizedLabToLab(ZelvGlobals* context)
      : ZelvTableTransform(context, ZelvFourCC("Lab "), ZelvFourCC("Lab "), false, false) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);

 protected:
  ZelvOptimizedLabToLab(ZelvGlobals* context, uint32_t destinationSpace, bool destinationFlat)
      : ZelvTableTransform(context, ZelvFourCC("Lab "), destinationSpace, false, destinationFlat) {}
};

// Over-range RGB: float pixels that keep values outside 0..1.
class ZelvOptimizedRGBtoRGBOverRange : public ZelvTableTransform {
 public:
  ZelvOptimizedRGBtoRGBOverRange(ZelvGlobals* context, bool quality);
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);
  // The input value of table node i.
  static float NodeInput(uint32_t i);

  void Lock() override;
  void Unlock() override;

 private:
  bool quality_;
  const uint8_t* floatBlocks_[32] = {};
};

// In-range pixels through an 8-bit table, the others through the exact
// transform.
class ZelvOptimizedMatrixRGBtoRGBOverRange : public ZelvOptimizedTransform {
 public:
  ZelvOptimizedMatrixRGBtoRGBOverRange(ZelvGlobals* context, const ZelvOverRangeMatrixRecord& record);
  ~ZelvOptimizedMatrixRGBtoRGBOverRange() override { ReleaseParts(); }
  void ReleaseParts() override;
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);
  const ZelvOverRangeMatrixRecord& Record() const { return *record_; }

 private:
  ZelvOverRangeMatrixRecord* record_ = nullptr;
  ZelvTransform* exact_ = nullptr;
  ZelvTransform* inRange_ = nullptr;
};

// An over-range RGB transform followed by an in-range one into 8-bit RGB:
// in-range pixels go through an 8-bit table of the chain, the others
// through the chain of the two parts' optimised forms.
class ZelvOptimizedRGBtoRGBOverRangeConcat : public ZelvOptimizedTransform {
 public:
  explicit ZelvOptimizedRGBtoRGBOverRangeConcat(ZelvGlobals* context);
  ~ZelvOptimizedRGBtoRGBOverRangeConcat() override { ReleaseParts(); }
  void ReleaseParts() override;
  void Lock() override;
  void Unlock() override;
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void ApplyNative(const void* source, void* destination, uint32_t count, uint32_t sourceLayout,
                   uint32_t destinationLayout, ZelvRunState& state) override;
  void Build(ZelvTransform& first, ZelvTransform& second, bool quality);
  ZelvTransform* Concatenation() const { return concatenation_; }
  ZelvTransform* Form() const { return form_; }

 private:
  ZelvTransform* concatenation_ = nullptr;
  ZelvTransform* form_ = nullptr;
};

// The optimised form of the chain `first` (over-range) then `second`
// (in range), both RGB to RGB, with one reference for the caller.
ZelvTransform* ZelvMakeRGBtoRGBOverRangeConcat(ZelvTransform& first, ZelvTransform& second, bool quality);

// CMYK sources: four-dimensional tables.
class ZelvOptimizedCMYKtoLab : public ZelvTableTransform {
 public:
  explicit ZelvOptimizedCMYKtoLab(ZelvGlobals* context)
      : ZelvTableTransform(context, ZelvFourCC("CMYK"), ZelvFourCC("Lab "), false, false) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);
  const uint16_t* InputCurve(int c) const { return grid_.input[c]; }

 protected:
  ZelvOptimizedCMYKtoLab(ZelvGlobals* context, uint32_t destinationSpace, bool destinationFlat)
      : ZelvTableTransform(context, ZelvFourCC("CMYK"), destinationSpace, false, destinationFlat) {}
};

class ZelvOptimizedCMYKtoRGB : public ZelvTableTransform {
 public:
  ZelvOptimizedCMYKtoRGB(ZelvGlobals* context, bool quality)
      : ZelvTableTransform(context, ZelvFourCC("CMYK"), ZelvFourCC("RGB "), false, false), quality_(quality) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);

 private:
  bool quality_;
};

class ZelvOptimizedCMYKtoCMYK : public ZelvTableTransform {
 public:
  explicit ZelvOptimizedCMYKtoCMYK(ZelvGlobals* context)
      : ZelvTableTransform(context, ZelvFourCC("CMYK"), ZelvFourCC("CMYK"), false, false) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);
};

class ZelvOptimizedRGBtoCMYK : public ZelvTableTransform {
 public:
  explicit ZelvOptimizedRGBtoCMYK(ZelvGlobals* context)
      : ZelvTableTransform(context, ZelvFourCC("RGB "), ZelvFourCC("CMYK"), false, false) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);

 protected:
  ZelvOptimizedRGBtoCMYK(ZelvGlobals* context, uint32_t sourceSpace, bool sourceFlat)
      : ZelvTableTransform(context, sourceSpace, ZelvFourCC("CMYK"), sourceFlat, false) {}
};

// Gray sources: all 256 inputs converted once.
class ZelvOptimizedGrayToGray : public ZelvOptimizedTransform {
 public:
  explicit ZelvOptimizedGrayToGray(ZelvGlobals* context)
      : ZelvOptimizedTransform(context, ZelvFourCC("GRAY"), ZelvFourCC("GRAY"), false, false) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);

 private:
  uint8_t table_[256] = {};
};

class ZelvOptimizedGrayTo32 : public ZelvOptimizedTransform {
 public:
  friend struct ZelvShaderAccess;
  ZelvOptimizedGrayTo32(ZelvGlobals* context, uint32_t destinationSpace)
      : ZelvOptimizedTransform(context, ZelvFourCC("GRAY"), destinationSpace, false, false) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);

 private:
  uint32_t table_[256] = {};
};

class ZelvOptimizedGrayToXYZ : public ZelvOptimizedTransform {
 public:
  friend struct ZelvShaderAccess;
  ZelvOptimizedGrayToXYZ(ZelvGlobals* context, bool destinationFlat)
      : ZelvOptimizedTransform(context, ZelvFourCC("GRAY"), ZelvFourCC("XYZ "), false, destinationFlat) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);

 private:
  uint16_t table_[256][4] = {};
};

// XYZ sides: the flat XYZ space (relative to the white) through a Lab
// table, the Lab side sampled behind or before a conversion between the
// built-in Lab and flat XYZ profiles.
class ZelvOptimizedXYZtoRGB : public ZelvOptimizedLabToRGB {
 public:
  ZelvOptimizedXYZtoRGB(ZelvGlobals* context, bool quality)
      : ZelvOptimizedLabToRGB(context, ZelvFourCC("XYZ "), true, quality) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);
};

class ZelvOptimizedRGBtoXYZ : public ZelvOptimizedRGBtoLab {
 public:
  ZelvOptimizedRGBtoXYZ(ZelvGlobals* context, bool quality)
      : ZelvOptimizedRGBtoLab(context, ZelvFourCC("XYZ "), true), quality_(quality) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);

 private:
  bool quality_;
};

class ZelvOptimizedLabToXYZ : public ZelvOptimizedLabToLab {
 public:
  explicit ZelvOptimizedLabToXYZ(ZelvGlobals* context) : ZelvOptimizedLabToLab(context, ZelvFourCC("XYZ "), true) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);
};

class ZelvOptimizedStandardLabToXYZ : public ZelvOptimizedTransform {
 public:
  explicit ZelvOptimizedStandardLabToXYZ(ZelvGlobals* context)
      : ZelvOptimizedTransform(context, ZelvFourCC("Lab "), ZelvFourCC("XYZ "), false, true) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
};
// Whether a Lab-to-XYZ transform agrees with the standard conversion (10
// units of 16-bit XYZ over 4096 sampled colours).
bool ZelvIsStandardLabToXYZ(ZelvTransform& t);

class ZelvOptimizedCMYKtoXYZ : public ZelvOptimizedCMYKtoLab {
 public:
  ZelvOptimizedCMYKtoXYZ(ZelvGlobals* context, bool quality)
      : ZelvOptimizedCMYKtoLab(context, ZelvFourCC("XYZ "), true), quality_(quality) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);

 private:
  bool quality_;
};
// Whether a CMYK-to-XYZ transform puts an ink or a two-ink overprint
// outside the Lab range an 8-bit Lab table holds.
bool ZelvCMYKInksOutsideLabRange(ZelvTransform& t);

class ZelvOptimizedXYZtoCMYK : public ZelvOptimizedRGBtoCMYK {
 public:
  explicit ZelvOptimizedXYZtoCMYK(ZelvGlobals* context) : ZelvOptimizedRGBtoCMYK(context, ZelvFourCC("XYZ "), true) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
  void Build(ZelvTransform& t);
};

// The optimised form of `transform` with one reference for the caller, or
// `transform` itself with one more reference when no form fits.
ZelvTransform* ZelvChooseOptimizedForm(ZelvTransform* transform, bool quality);
bool ZelvHasOptimizedForm(ZelvTransform* transform);
