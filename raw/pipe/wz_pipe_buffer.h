// The pixel memory a render pipe hands to a stage for one tile: a pixel
// buffer over a slice of a per-thread block, rows padded so that kernels may
// read and write whole 16-byte groups. Binding only sets fields; the blocks
// are allocated once per run.
#pragma once

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_types.h"

class wz_pipe_buffer {
 public:
  wz_pipe_buffer() = default;
  virtual ~wz_pipe_buffer() = default;
  wz_pipe_buffer(const wz_pipe_buffer&) = delete;
  wz_pipe_buffer& operator=(const wz_pipe_buffer&) = delete;

  virtual dng_int_rect Area() const = 0;
  virtual uint32 Planes() const = 0;
  // Shifts the coordinates; samples and data pointer stay.
  virtual void Offset(const dng_int_point& offset) = 0;
  // The data pointer moves to (area.t, area.l, plane 0) of the current
  // layout; samples do not move and the steps stay.
  virtual void SetArea(const dng_int_rect& area, uint32 planes) = 0;

  // Moves the data pointer by less than 16 bytes so that the first sample of
  // the area has the same 16-byte phase as the same pixel of `other`: a
  // stage reading one and writing the other then sees one alignment.
  void AlignPhaseWith(const wz_pipe_buffer& other) { AlignPhaseWithPixelBuffer(other.fBuffer); }
  void AlignPhaseWithPixelBuffer(const dng_pixel_buffer& other);

  dng_pixel_buffer fBuffer;
};

class wz_pipe_buffer_cpu : public wz_pipe_buffer {
 public:
  dng_int_rect Area() const override { return fBuffer.fArea; }
  uint32 Planes() const override { return fBuffer.fPlanes; }
  void Offset(const dng_int_point& offset) override;
  void SetArea(const dng_int_rect& area, uint32 planes) override;

  // True when every sample of the area and planes, with the row padding the
  // kernels may touch, lies inside the bound block.
  bool InsideBlock() const;

 protected:
  // Binds to `block` with rows of `paddedWidth` samples per plane.
  void Bind(const dng_int_rect& area, uint32 planes, dng_memory_block& block, uint32 paddedWidth);

 private:
  dng_memory_block* fBlock = nullptr;
};

class wz_pipe_buffer_16 : public wz_pipe_buffer_cpu {
 public:
  wz_pipe_buffer_16() { fBuffer.fPixelSize = 2; }

  static uint64 BytesNeeded(const dng_int_point& tileSize, uint32 planes);

  // Pixel type 8 (offset form, value + 32768) when isSigned, else 3.
  void Initialize(const dng_int_rect& area, uint32 planes, dng_memory_block& block, bool isSigned);

  bool IsSigned() const { return fBuffer.fPixelType == ttSShort; }

  // Turns unsigned samples into the signed coding of the same values, or back.
  void FlipSignedness();
};

class wz_pipe_buffer_32 : public wz_pipe_buffer_cpu {
 public:
  wz_pipe_buffer_32() {
    fBuffer.fPixelType = ttFloat;
    fBuffer.fPixelSize = 4;
  }

  static uint64 BytesNeeded(const dng_int_point& tileSize, uint32 planes);

  void Initialize(const dng_int_rect& area, uint32 planes, dng_memory_block& block);

  // Samples outside (0, 1] become 1 above 0.5, else 0 (NaN gives 0).
  void PinToRange();
};

// Conversions between the kinds over `area` for `planes` planes, scale 65535;
// the 16-bit side's pixel type chooses the signed or unsigned kernel.
void wz_convert_pipe_buffer(const wz_pipe_buffer_16& src, wz_pipe_buffer_32& dst, const dng_int_rect& area,
                            uint32 planes);
void wz_convert_pipe_buffer(const wz_pipe_buffer_32& src, wz_pipe_buffer_16& dst, const dng_int_rect& area,
                            uint32 planes);
