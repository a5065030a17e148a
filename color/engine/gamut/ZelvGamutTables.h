// Gamut tables: a gamut test (how far inside the destination's gamut a
// colour lies, one byte, 128 and above inside) sampled once into a byte
// grid and interpolated at apply time. The context's gamut-mask flag turns
// the graded answer into a hard mask of 255 and 0.
#pragma once

#include <cstdint>

#include "color/engine/optimized/ZelvScratch.h"
#include "color/engine/transforms/ZelvTransform.h"
#include "color/kernels/ZelvKernelTypes.h"

class ZelvProfile;

class ZelvGamutTable : public ZelvTransform {
 public:
  ~ZelvGamutTable() override;
  void Lock() override;
  void Unlock() override;
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;

  void ShaderName(uint32_t dialect, uint32_t index, char* buffer, uint32_t capacity, uint8_t flag1,
                  uint8_t flag2) override;
  uint32_t ShaderKind(uint32_t) override { return kind_; }
  ZelvString* ShaderText(uint32_t dialect, const char* function, ZelvString** out, uint8_t* flag) override;
  uint32_t ShaderResourceCount(uint32_t) override { return 1; }
  uint32_t ShaderResourceSize(uint32_t dialect, uint32_t index) override;
  void ShaderResource(uint32_t dialect, const char* function, uint32_t index, ZelvShaderResource& record) override;

  // Builds from a gamut test (kind 1) whose source space is this table's.
  void Build(ZelvTransform& test);
  // Node byte at grid indices (first channel slowest); for tests and texels.
  uint8_t Node(const uint32_t* index);
  uint32_t Nodes() const { return nodes_; }
  uint32_t Dimensions() const { return dims_; }

 protected:
  struct Shape {
    uint32_t space;
    uint32_t dims, nodes;
    uint32_t slot;
    const char* prefix;
    uint32_t kind;
  };
  ZelvGamutTable(ZelvGlobals* context, const Shape& shape);
  uint32_t BlockSize() const;
  uint32_t NodeValue(uint32_t i) const;
  void MakeScratch();
  ZelvScratch* scratch_ = nullptr;
  ZelvGridTransformRecord record_{};  // `slices` holds the locked blocks

 private:
  uint32_t dims_, nodes_, slot_, kind_;
  const char* prefix_;
};

class ZelvOptimizedLabGamut : public ZelvGamutTable {
 public:
  explicit ZelvOptimizedLabGamut(ZelvGlobals* context);
  // Builds from a Lab-to-Lab loop (Lab to device to Lab): how far each
  // colour moves through it.
  void BuildFromLoop(ZelvTransform& loop);
};

class ZelvOptimizedRGBGamut : public ZelvGamutTable {
 public:
  explicit ZelvOptimizedRGBGamut(ZelvGlobals* context);
};

class ZelvOptimizedCMYKGamut : public ZelvGamutTable {
 public:
  explicit ZelvOptimizedCMYKGamut(ZelvGlobals* context);
};

// A new gamut table from a gamut test with a 'Lab ', 'RGB ' or 'CMYK'
// source; 'parm' for anything else.
ZelvTransform* ZelvMakeGamutTable(ZelvTransform* test);
// A new Lab gamut table from a loop transform (Lab to Lab).
ZelvTransform* ZelvMakeLabGamutFromLoop(ZelvTransform* loop);
// The loop through a profile: the built-in Lab profile to the profile and
// back at an intent, plain legs without black points; a new reference.
ZelvTransform* ZelvMakeGamutLoop(ZelvProfile* profile, int32_t intent);
// The end of every gamut test: the Lab table measured through the loop
// from `lab` to `destination` and back; a new reference.
ZelvTransform* ZelvMakeGamutTestTail(ZelvProfile* lab, ZelvProfile* destination, int32_t intent, uint32_t engine,
                                     uint32_t option);
