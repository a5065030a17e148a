// The region a retouch spot or a red-eye area acts on: how large it is, which
// pixels belong to it (a hard 0/255 mask for healing and the source search)
// and how strongly a cloned source pixel replaces the destination (a soft
// weight). Coordinates are pixels of the image being edited, rows first; the
// pixel at (r, c) has its centre at (r + 0.5, c + 0.5). Shapes are immutable,
// so several pipe threads may render one for different areas at once.
#pragma once

#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_image;

class wz_shape {
 public:
  virtual ~wz_shape() = default;

  // No shape of this system answers anything but 0.
  virtual uint32 Query() const { return 0; }
  // The program error in this base: every shape has its own.
  virtual dng_real_rect Bounds() const;
  // 255 inside, 0 outside, for every byte of rows x cols pixels from (top,
  // left); dst is that pixel's byte and rowStep counts bytes.
  virtual void RenderMaskBinary8(uint8* dst, int32 top, int32 left, uint32 rows, uint32 cols, int32 rowStep) const;
  // For every pixel of the area with weight w > 0 and every plane,
  // dst += (src - dst) w; src and dst point at plane 0 of pixel (top, left)
  // and the steps count floats.
  virtual void RetouchClone32(const real32* src, int32 srcRowStep, int32 srcPlaneStep, real32* dst, int32 dstRowStep,
                              int32 dstPlaneStep, uint32 planes, int32 top, int32 left, uint32 rows, uint32 cols,
                              real32 opacity) const;

  // Bounds widened to whole pixels (floor of top and left, ceiling of bottom
  // and right), each edge saturated to the 32-bit range (NaN gives 0).
  dng_int_rect IntBounds() const;
};

// Fills an 8-bit, one-plane image with the shape's binary mask, tile by tile.
void RenderShapeMaskToImage(dng_image& image, const wz_shape& shape);
