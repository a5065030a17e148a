// The automatic lateral chromatic-aberration correction: a warp that moves
// each colour plane but the reference (plane 1, green) by a displacement
// field measured on the negative's own stage-3 image, on a grid of tiles of
// about 200 pixels, cleaned and normalised to the crop area. A negative
// measures it once; a process-wide cache keeps it by raw-data identity.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_rect.h"
#include "raw/stages/wz_warp_transform.h"

class dng_host;
class dng_image;
class wz_negative;

// Boundaries of about 200-pixel tiles across [start, end): 1 tile up to 3
// pixels, 2 up to 15, else floor(n / 200) (at least 2); the remainder goes
// a pixel at a time to the first, the last, the second, the second-to-last
// tile and so on. count + 1 values from start to end.
std::vector<int32> SplitIntoTiles(int32 start, int32 end);

// Tiles that are less than 95 % unclipped move their means towards the
// coverage-weighted mean of their neighbours, the more the less they cover.
std::vector<dng_vector> FillLowCoverageMeans(uint32 rows, uint32 cols, uint32 planes,
                                             const std::vector<real64>& coverage, const std::vector<dng_vector>& means);

// A 3 x 3 weighted mean of every delta without the neighbourhood's smallest
// and largest (edges repeated).
void SmoothDeltaGrid(uint32 rows, std::vector<real32>& deltas, const std::vector<real32>& weights, uint32 cols);

class wz_auto_lateral_ca_warp : public wz_warp_transform {
 public:
  // Measures the image's planes over the crop area (program errors for a
  // crop beyond the image, other than 3 or 4 planes, fewer than 2 tiles a
  // side; the pipes' cancel and memory errors pass through).
  wz_auto_lateral_ca_warp(dng_host& host, const dng_image& image, const dng_int_rect& cropArea, real64 aspect,
                          real64 levelScale, real64 logOffset);
  // An already measured grid (tests and tools): rects normalised to the crop
  // area, displacements in crop widths and heights per plane slot.
  wz_auto_lateral_ca_warp(real64 aspect, uint32 tileRows, uint32 tileCols, uint32 planes,
                          std::vector<dng_real_rect> tileRects, const std::vector<real32> hDelta[4],
                          const std::vector<real32> vDelta[4]);
  wz_auto_lateral_ca_warp(const wz_auto_lateral_ca_warp&) = default;

  std::unique_ptr<wz_warp_transform> Clone() const override;
  bool IsEqual(const wz_warp_transform& other) const override;
  // No tag: the grid size, the reference rectangle, the tiles and every
  // plane slot's displacements.
  void PutFingerprintData(dng_stream& stream) const override;
  bool IsPlaneDependent() const override { return true; }
  bool MayUncoverBorder() const override { return true; }
  void Initialize(dng_host& host, const dng_int_rect& clamp, const dng_int_rect& outer, const dng_int_rect& edge,
                  const dng_int_rect& edge2, const dng_int_rect& src, const dng_int_rect& dst, bool measure) override;
  real64 ExtraMargin() const override { return fExtraMargin; }
  // The reference plane, and plane -1, stay as they are; other planes move
  // by the bilinearly interpolated displacement, pinned into the clamp area.
  void MapBuffer(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep, int32 plane) const override;

  uint32 TileRows() const { return fTileRows; }
  uint32 TileCols() const { return fTileCols; }
  uint32 Planes() const { return fPlanes; }
  const std::vector<dng_real_rect>& TileRects() const { return fTileRects; }
  const std::vector<real32>& HDelta(uint32 plane) const { return fHDelta[plane]; }
  const std::vector<real32>& VDelta(uint32 plane) const { return fVDelta[plane]; }

 private:
  void Build(dng_host& host, const dng_image& image, const dng_int_rect& cropArea, real64 levelScale, real64 logOffset);

  uint32 fTileRows = 0;
  uint32 fTileCols = 0;
  uint32 fRefPlane = 1;
  uint32 fPlanes = 0;
  std::vector<dng_real_rect> fTileRects;
  std::vector<real32> fHDelta[4];
  std::vector<real32> fVDelta[4];
  dng_int_rect fRefRect;
  std::vector<real32> fHDeltaPixels[4];
  std::vector<real32> fVDeltaPixels[4];
  real64 fExtraMargin = 0.0;
  dng_int_rect fClampArea;
};

// None for images under 32 pixels a side.
std::unique_ptr<wz_auto_lateral_ca_warp> NewAutoLateralCAWarp(const dng_image& image, dng_host& host,
                                                              const dng_int_rect& cropArea, real64 aspect,
                                                              real64 levelScale, real64 logOffset);

// The negative's warp: from the lens corrections' cache when it holds one
// for the raw data, else measured on its stage-3 image and added to the
// cache. None for negatives of other than 3 or 4 colour planes or without a
// stage-3 image. Errors of the measurement reach the caller.
std::unique_ptr<wz_warp_transform> MakeAutoLateralCAWarp(dng_host& host, wz_negative& negative);
