// The colour-filter array of a raw image and its demosaicing: the pattern,
// the plane colours and the site layout, the choice between full-size and
// down-scaled output, bilinear kernels built per pattern position, and the
// block-averaging down-scaled path.
#pragma once

#include "dng/foundation/dng_filter_task.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_info;
class dng_negative;
class dng_stream;

inline constexpr uint32 kMaxCFAPatternSize = 8;

// Parse() comes first, then PostParse(), since ChooseDownScale() and OutputSize() read the sizes
// it stores. A subclass can replace single steps, because Interpolate() reaches both paths through
// virtual calls.
class dng_mosaic_info {
 public:
  dng_mosaic_info() = default;
  virtual ~dng_mosaic_info() = default;
  dng_mosaic_info(const dng_mosaic_info&) = default;
  dng_mosaic_info& operator=(const dng_mosaic_info&) = default;

  virtual void Parse(dng_host& host, dng_stream& stream, dng_info& info);
  virtual void PostParse(dng_host& host, dng_negative& negative);
  // False unless the pattern is 2 x 2 with three planes and green on a diagonal; green is taken to
  // be plane 1.
  virtual bool SetFourColorBayer();
  virtual dng_int_point LayoutScale() const;
  // Returns the rows and columns to average into one output pixel; 1 x 1 selects the full-size
  // path. sizeScale divides both sizes, so it must not be zero.
  virtual dng_int_point ChooseDownScale(uint32 minSize, uint32 prefSize, real64 sizeScale);
  // Gives 0 x 0 for factors outside 1 to 64.
  virtual dng_int_point OutputSize(const dng_int_point& downScale) const;
  virtual void InterpolateBilinear(dng_host& host, dng_negative& negative, const dng_image& srcImage,
                                   dng_image& dstImage, uint32 srcPlane);
  virtual void InterpolateDownScaled(dng_host& host, dng_negative& negative, const dng_image& srcImage,
                                     dng_image& dstImage, const dng_int_point& downScale, uint32 srcPlane);
  // Bad format (100006) for a pattern that is not a mosaic of the plane
  // colours; nothing is built from such a pattern.
  virtual void Interpolate(dng_host& host, dng_negative& negative, const dng_image& srcImage, dng_image& dstImage,
                           const dng_int_point& downScale, uint32 srcPlane);
  virtual bool CoversAllColors(const dng_int_point& downScale) const;
  virtual bool DownScaleAllowed(const dng_int_point& downScale, uint32 minSize) const;

  uint32 DownScaledSize(const dng_int_point& downScale) const;
  // Looks at the size alone; IsValidPattern() also checks the entries.
  bool HasCFAPattern() const { return fCFAPatternSize.v != 0 && fCFAPatternSize.h != 0; }
  bool IsColorFilterArray() const { return HasCFAPattern(); }
  // Pattern of 1..8 x 1..8 sites whose every entry is a plane colour and in
  // which every plane colour occurs, 1..4 planes and a layout of 1..9.
  bool IsValidPattern() const;

  dng_int_point fCFAPatternSize;
  // Colour codes in the numbering of fCFAPlaneColor, not plane indices; the two can differ.
  uint8 fCFAPattern[kMaxCFAPatternSize][kMaxCFAPatternSize] = {};
  uint32 fColorPlanes = 0;
  // Colour code of each plane; just the first fColorPlanes entries count.
  uint8 fCFAPlaneColor[kMaxColorPlanes] = {};
  uint32 fCFALayout = 1;
  uint32 fBayerGreenSplit = 0;
  dng_int_point fSrcSize;
  dng_int_point fCroppedSize;
  real64 fAspectRatio = 1.0;
};

// The weighted samples that make up one output value. Deltas start in grid units and end in source
// rows and columns; fOffset and fWeight16 hold nothing useful until Finalize() has run.
struct dng_demosaic_kernel {
  // Enough for the widest case in Build(): two searches, each with two lines of two sites.
  static constexpr uint32 kMaxTaps = 8;
  uint32 fCount = 0;
  dng_int_point fDelta[kMaxTaps];
  real32 fWeight32[kMaxTaps] = {};
  uint16 fWeight16[kMaxTaps] = {};
  int32 fOffset[kMaxTaps] = {};

  void AddTap(const dng_int_point& delta, real32 weight);
  void Finalize(const dng_int_point& scale, uint32 patRow, uint32 patCol, int32 srcRowStep, int32 srcColStep);
};

class dng_demosaic_pattern {
 public:
  static constexpr uint32 kMaxGrid = 16;
  dng_demosaic_pattern() = default;
  // The pointer tables below lead into this object's own fKernel, so a copied object would point
  // into the one it came from.
  dng_demosaic_pattern(const dng_demosaic_pattern&) = delete;
  dng_demosaic_pattern& operator=(const dng_demosaic_pattern&) = delete;

  void Build(const dng_mosaic_info& info, uint32 plane, int32 srcRowStep, int32 srcColStep);

  uint32 PatRows() const { return fPatRows; }
  uint32 PatCols() const { return fPatCols; }
  const dng_demosaic_kernel& Kernel(uint32 row, uint32 col) const { return fKernel[row][col]; }

  dng_int_point fScale{1, 1};
  uint32 fPatRows = 0;
  uint32 fPatCols = 0;
  dng_demosaic_kernel fKernel[kMaxGrid][kMaxGrid];
  // These tables mirror fKernel by position, so that a whole pattern row of counts, offsets and
  // weights can be handed to a row kernel as plain arrays.
  uint32 fCounts[kMaxGrid][kMaxGrid] = {};
  const int32* fOffsets[kMaxGrid][kMaxGrid] = {};
  const uint16* fWeights16[kMaxGrid][kMaxGrid] = {};
  const real32* fWeights32[kMaxGrid][kMaxGrid] = {};
};

// Holds one pattern per plane. Nothing changes after construction, so threads can share one object
// as long as each brings its own destination buffer.
class dng_demosaic_interpolator {
 public:
  dng_demosaic_interpolator(const dng_mosaic_info& info, int32 srcRowStep, int32 srcColStep);
  void InterpolateTile(const dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) const;

 private:
  const dng_mosaic_info& fInfo;
  dng_demosaic_pattern fPattern[kMaxColorPlanes];
};

class dng_fast_interpolator : public dng_filter_task {
 public:
  dng_fast_interpolator(const dng_mosaic_info& info, const dng_image& srcImage, dng_image& dstImage,
                        const dng_int_point& downScale, uint32 srcPlane);
  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void ProcessArea(uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) override;

 private:
  const dng_mosaic_info& fInfo;
  dng_int_point fDownScale;
  // Plane index for each pattern site, worked out once so that the averaging loop needs no colour
  // search.
  uint32 fFilterColor[kMaxCFAPatternSize][kMaxCFAPatternSize] = {};
};
