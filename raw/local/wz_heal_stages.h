// The pipe stages of spot healing and cloning: one plane of an image in and
// out of a float pipe, the spot's mask per tile, the relaxation sweeps that
// fill the masked samples from their surroundings (harmonic, biharmonic, and
// biharmonic over everything), and the blend of a source into the tile
// through a shape's soft weight.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/pipe/wz_pipe_stage.h"

class wz_shape;

class wz_stage_get_image_plane : public wz_pipe_stage {
 public:
  wz_stage_get_image_plane(const dng_image& image, uint32 plane);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  const dng_image& fImage;
  uint32 fPlane;
};

class wz_stage_put_image_plane : public wz_pipe_stage {
 public:
  wz_stage_put_image_plane(dng_image& image, uint32 plane);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  dng_image& fImage;
  uint32 fPlane;
};

// One thread's view of the mask over its current tile: empty when no sample
// of the tile is inside; done once a sweep has copied an empty tile.
struct wz_heal_mask_buffer {
  dng_pixel_buffer fBuffer;
  std::vector<uint8> fStorage;
  bool fEmpty = true;
  bool fDone = false;
};
using wz_heal_mask_buffers = std::vector<wz_heal_mask_buffer>;

// Reads the mask under each tile into the thread's record; the pixels pass
// unchanged.
class wz_stage_heal_get_mask : public wz_pipe_stage {
 public:
  wz_stage_heal_get_mask(const dng_image& mask, std::shared_ptr<wz_heal_mask_buffers> buffers);
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  const dng_image& fMask;
  std::shared_ptr<wz_heal_mask_buffers> fBuffers;
};

// Edge flags: the sides of the working rectangle that lie on the image's
// edge, beyond which the sweeps see copies of the rectangle's outer samples.
struct wz_heal_edges {
  bool top = false, left = false, bottom = false, right = false;
};

// One relaxation sweep over the working rectangle, from the source buffer
// into the destination; samples outside it are copied.
class wz_stage_heal_convolution : public wz_pipe_stage {
 public:
  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_rect DstArea(const dng_int_rect& srcArea) override { return SrcArea(srcArea); }
  dng_int_point SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

 protected:
  wz_stage_heal_convolution(const dng_int_rect& rect, int32 radius, const wz_heal_edges& edges, bool useMask,
                            std::shared_ptr<wz_heal_mask_buffers> buffers);
  // The kind's sweep over area, which lies inside both buffers.
  virtual void Sweep(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area,
                     const wz_heal_mask_buffer* mask) const = 0;

 private:
  void ReplicateEdges(dng_pixel_buffer& src, const dng_int_rect& inner) const;

  dng_int_rect fRect;
  int32 fRadius;
  wz_heal_edges fEdges;
  bool fUseMask;
  std::shared_ptr<wz_heal_mask_buffers> fBuffers;
};

// Four diagonal neighbours where the mask is set (raw slot 118).
class wz_stage_harmonic : public wz_stage_heal_convolution {
 public:
  wz_stage_harmonic(const dng_int_rect& rect, const wz_heal_edges& edges, std::shared_ptr<wz_heal_mask_buffers> b)
      : wz_stage_heal_convolution(rect, 1, edges, true, std::move(b)) {}

 private:
  void Sweep(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area,
             const wz_heal_mask_buffer* mask) const override;
};

// The 13-point biharmonic stencil where the mask is set (slot 119).
class wz_stage_biharmonic : public wz_stage_heal_convolution {
 public:
  wz_stage_biharmonic(const dng_int_rect& rect, const wz_heal_edges& edges, std::shared_ptr<wz_heal_mask_buffers> b)
      : wz_stage_heal_convolution(rect, 2, edges, true, std::move(b)) {}

 private:
  void Sweep(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area,
             const wz_heal_mask_buffer* mask) const override;
};

// The biharmonic stencil over the whole rectangle (slot 117): a smoothing of
// the fill's surroundings.
class wz_stage_biharmonic_no_mask : public wz_stage_heal_convolution {
 public:
  explicit wz_stage_biharmonic_no_mask(const dng_int_rect& rect)
      : wz_stage_heal_convolution(rect, 2, wz_heal_edges(), false, nullptr) {}

 private:
  void Sweep(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area,
             const wz_heal_mask_buffer* mask) const override;
};

// dst += (source - dst) w through the shape's weight and the opacity, for
// the source's planes of the tile's; the float source image is read at the
// tile moved by the offset.
class wz_stage_clone : public wz_pipe_stage {
 public:
  wz_stage_clone(const dng_image& source, const wz_shape& shape, const dng_int_point& offset, real32 opacity,
                 uint32 tilePlanes);
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  const dng_image& fSource;
  const wz_shape& fShape;
  dng_int_point fOffset;
  real32 fOpacity;
  std::vector<std::unique_ptr<dng_memory_block>> fBlocks;
};
