// Geometry stages that need no warp transform: resampling along one axis at
// positions that are an affine function of the destination pixel (skew),
// nearest-neighbour scaling (zoom), and the crop's alpha plane. All work on
// signed 16-bit tiles; a skew without a cross factor also on float tiles.
//
// Matrices act on (v, h, 1) in continuous coordinates, where pixel (i, j)
// covers [i, i + 1) x [j, j + 1). Positions and steps are 32.32 fixed point.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_resample.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class wz_pipe;

// x * 2^32 rounded to the nearest integer, halves away from zero; a value
// outside the fixed-point range is a matrix-math error.
int64 wz_fixed_32_32(real64 x);

// The common part of the two skew stages; `Axis` is the column for the
// horizontal one and the row for the vertical one. For a stage built with
// (origin, column step, row step, start, end, planes) the source position of
// destination pixel (v, h) along the axis is origin + (v + 0.5) row step +
// (h + 0.5) column step; the data range is [start, end) and positions
// outside it read its first or last sample.
class wz_stage_skew : public wz_pipe_stage {
 public:
  // Must be called once before the stage is used: the weights of the
  // resampling function (the bicubic chosen for the scale when none is
  // given; a given one is only borrowed).
  void Initialize(dng_host& host, const dng_resample_function* function = nullptr);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_rect DstArea(const dng_int_rect& srcArea) override;
  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  dng_int_point SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) override;

  bool Horizontal() const { return fHorizontal; }
  int64 Origin() const { return fOrigin; }
  int64 ColumnStep() const { return fColumnStep; }
  int64 RowStep() const { return fRowStep; }
  uint32 Radius() const { return fWeights.Radius(); }

 protected:
  wz_stage_skew(bool horizontal, int64 origin, int64 columnStep, int64 rowStep, int32 start, int32 end, uint32 planes);

  int64 AxisStep() const { return fHorizontal ? fColumnStep : fRowStep; }
  int64 CrossStep() const { return fHorizontal ? fRowStep : fColumnStep; }
  // p(v, h) after Initialize, kept within a range the kernels can step in.
  int64 Position(int32 v, int32 h) const;
  // The hold limits for a source buffer starting at `first` along the axis
  // and ending (exclusive) at `end`.
  void Limits(int32 first, int32 end, int64& lo, int64& hi) const;

  bool fHorizontal;
  int64 fOrigin;
  int64 fColumnStep;
  int64 fRowStep;
  int32 fStart;
  int32 fEnd;
  int64 fMinPos = 0;
  int64 fMaxPos = 0;
  bool fInitialized = false;
  dng_resample_weights fWeights;
};

class wz_stage_skew_h : public wz_stage_skew {
 public:
  wz_stage_skew_h(int64 origin, int64 columnStep, int64 rowStep, int32 start, int32 end, uint32 planes);

  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;
};

class wz_stage_skew_v : public wz_stage_skew {
 public:
  wz_stage_skew_v(int64 origin, int64 columnStep, int64 rowStep, int32 start, int32 end, uint32 planes);

  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

 private:
  uint32 fTemp1Bytes = 0;
  uint32 fTemp2Bytes = 0;
};

// Appends what maps the source (within bounds) through the matrix m, which
// takes source continuous coordinates to destination ones: a vertical pass,
// then a horizontal one, each a skew stage, an offset stage for a whole-pixel
// translation, or nothing. A singular matrix, or one whose second row of the
// inverse has no horizontal scale, is a matrix-math error and appends
// nothing; a mirroring matrix is a program error.
void AppendStage_Affine(dng_host& host, wz_pipe& pipe, const dng_matrix& m, const dng_int_rect& bounds, uint32 planes,
                        const dng_resample_function* function = nullptr);

// Nearest-neighbour scaling along one axis (the column for the horizontal
// stage): destination index x reads the source index of (x + 0.5) / scale,
// held to [start, end).
class wz_stage_zoom : public wz_pipe_stage {
 public:
  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_rect DstArea(const dng_int_rect& srcArea) override;
  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  dng_int_point SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) override;

  int64 Step() const { return fStep; }

 protected:
  wz_stage_zoom(bool horizontal, real64 scale, int32 start, int32 end, uint32 planes);

  int64 Pin(int64 x) const { return std::min(std::max(x, fMinPos), fMaxPos); }
  int64 Q(int64 x) const { return fOffset + x * fStep; }

  bool fHorizontal;
  int64 fStep;
  int64 fOffset;
  int64 fMinPos;
  int64 fMaxPos;
};

class wz_stage_zoom_h : public wz_stage_zoom {
 public:
  wz_stage_zoom_h(real64 scale, int32 start, int32 end, uint32 planes);
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
};

class wz_stage_zoom_v : public wz_stage_zoom {
 public:
  wz_stage_zoom_v(real64 scale, int32 start, int32 end, uint32 planes);
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
};

// Scales (vertical, horizontal): a horizontal zoom when that scale is not
// exactly 1, then a vertical one likewise.
void AppendStage_Zoom(wz_pipe& pipe, const dng_point_real64& scales, const dng_int_rect& bounds, uint32 planes);

// Adds an alpha plane after the source's planes: opaque inside the
// quadrilateral the matrix makes of the rectangle, fading over a band one
// pixel wide (widened by the edge's slope) across its left and right sides,
// and -32768 outside, where the colour planes are set to -32768 too. A row
// takes part only when its centre lies strictly inside the quadrilateral's
// vertical extent.
class wz_stage_crop_alpha : public wz_pipe_stage {
 public:
  wz_stage_crop_alpha(const dng_matrix& m, const dng_int_rect& rect, uint32 planes);

  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;

 private:
  struct edge {
    dng_point_real64 p[3];
    real64 slope[2] = {};
  };
  // The side's position and band width on row centre c; the fallback when
  // the row misses it.
  static void Find(const edge& e, real64 c, real64 fallback, real64& x, real64& w);

  edge fLeft;
  edge fRight;
};

void AppendStage_CropAlpha(wz_pipe& pipe, const dng_matrix& m, const dng_int_rect& rect, uint32 planes);
