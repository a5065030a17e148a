// Linearisation: raw samples through the linearisation table, the black
// pattern and its per-row and per-column deltas taken off, and the white
// level scaled to full scale, cropped to the active area.
#pragma once

#include <memory>

#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_info;
class dng_negative;
class dng_stream;

inline constexpr uint32 kMaxLinearizationMasked = 4;
inline constexpr uint32 kMaxLinearizationBlack = 8;
inline constexpr uint32 kMaxLinearizationPlanes = 4;

// 0 for negative values, 65535 above.
uint16 dng_pin_uint16(int32 x);

class dng_linearization_info {
 public:
  dng_linearization_info();
  virtual ~dng_linearization_info() = default;
  dng_linearization_info(const dng_linearization_info&) = delete;
  dng_linearization_info& operator=(const dng_linearization_info&) = delete;

  // From the main directory; end of file (100011) for tables past the stream.
  virtual void Parse(dng_host& host, dng_stream& stream, dng_info& info);
  // An empty active area becomes the stage-1 bounds.
  virtual void PostParse(dng_host& host, dng_negative& negative);
  virtual void Linearize(dng_host& host, const dng_image& srcImage, dng_image& dstImage);
  // True when Linearize would give the image's own samples back: 16-bit
  // samples whose bounds are the active area at (0, 0), and for every plane
  // no black tables and a value table that maps each value onto itself.
  bool LeavesSamples(dng_host& host, const dng_image& image) const;

  // Every black value rounded to a multiple of 1 / the black denominator,
  // which halves while the largest would not fit a 32-bit rational.
  void RoundBlacks();
  real64 MaxBlackLevel(uint32 plane) const;

  dng_int_rect fActiveArea;
  uint32 fMaskedAreaCount = 0;
  dng_int_rect fMaskedArea[kMaxLinearizationMasked];
  std::unique_ptr<dng_memory_block> fLinearizationTable;
  uint32 fBlackLevelRepeatRows = 1;
  uint32 fBlackLevelRepeatCols = 1;
  real64 fBlackLevel[kMaxLinearizationBlack][kMaxLinearizationBlack][kMaxLinearizationPlanes] = {};
  std::unique_ptr<dng_memory_block> fBlackDeltaH;
  std::unique_ptr<dng_memory_block> fBlackDeltaV;
  real64 fWhiteLevel[kMaxLinearizationPlanes];
  int32 fBlackDenom = 256;

  uint32 TableEntries() const {
    return fLinearizationTable ? static_cast<uint32>(fLinearizationTable->LogicalSize() / 2) : 0;
  }
  uint32 DeltaHCount() const { return fBlackDeltaH ? static_cast<uint32>(fBlackDeltaH->LogicalSize() / 8) : 0; }
  uint32 DeltaVCount() const { return fBlackDeltaV ? static_cast<uint32>(fBlackDeltaV->LogicalSize() / 8) : 0; }
};

// The work of one plane: folded value table and black tables.
class dng_linearize_plane {
 public:
  dng_linearize_plane(dng_host& host, const dng_linearization_info& info, const dng_image& srcImage,
                      dng_image& dstImage, uint32 plane);
  dng_linearize_plane(const dng_linearize_plane&) = delete;
  dng_linearize_plane& operator=(const dng_linearize_plane&) = delete;

  void Process(const dng_int_rect& srcTile);
  // Every sample comes out as it went in.
  bool KeepsSamples() const;

 private:
  const dng_image& fSrcImage;
  dng_image& fDstImage;
  uint32 fPlane;
  dng_int_rect fActiveArea;
  uint32 fSrcPixelType;
  uint32 fDstPixelType;
  bool fReal32 = false;
  real32 fScale = 0.0f;
  std::unique_ptr<dng_memory_block> fScaleTable;
  uint32 fBlack2DRows = 0;
  uint32 fBlack2DCols = 0;
  std::unique_ptr<dng_memory_block> fBlack2DBuffer;
  uint32 fBlack1DRows = 0;
  std::unique_ptr<dng_memory_block> fBlack1DBuffer;
};

class dng_linearize_image : public dng_area_task {
 public:
  dng_linearize_image(dng_host& host, const dng_linearization_info& info, const dng_image& srcImage,
                      dng_image& dstImage);

  dng_int_rect RepeatingTile1() const override;
  dng_int_rect RepeatingTile2() const override;
  void Process(uint32 threadIndex, const dng_int_rect& tile, dng_abort_sniffer* sniffer) override;

 private:
  const dng_image& fSrcImage;
  dng_image& fDstImage;
  dng_int_rect fActiveArea;
  std::unique_ptr<dng_linearize_plane> fPlaneTask[kMaxLinearizationPlanes];
};
