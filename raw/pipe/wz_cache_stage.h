// A pipe stage whose result comes from a cached image that its own
// sub-pipe fills cell by cell on demand, and an image that computes its
// tiles the same way. With a fingerprint the cached image is shared through
// the stage result cache by every stage and image computing the same thing.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_mutex.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_result_cache.h"

class wz_negative;

// A new identifier for one kind of cached result, unique in the process:
// each kind's keys start with its own, so keys of two kinds never meet.
uint32 wz_cache_kind_identifier();
// The start every key of the negative's cached results shares: the kind's
// identifier, the area and the negative's raw data (its id computed first
// when missing).
dng_md5_printer wz_cache_key_start(uint32 kind, dng_host& host, wz_negative& negative, const dng_int_rect& area);

class wz_cache_stage : public wz_pipe_stage {
 public:
  // The sub-pipe computes the stage's result over the area; level tells
  // computations of one fingerprint at different sizes apart.
  wz_cache_stage(dng_memory_allocator& allocator, int32 level, std::unique_ptr<wz_pipe> subPipe,
                 const dng_int_rect& area, uint32 pixelType, uint32 planes, int32 mutexLevel, uint32 minimumCellBytes);
  ~wz_cache_stage() override;

  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

  virtual wz_tiles_being_computed_set* TilesBeingComputed();
  // All zero: the result is not to be shared (a private image holds it).
  virtual void Fingerprint(dng_digest16& fingerprint) = 0;

  const dng_image* ImageInUse() const { return fImage; }
  const wz_stage_result_cache_entry* Entry() const { return fEntry; }

 private:
  void Process(uint32 threadIndex, wz_pipe_buffer& buffer);
  void PrepareSubPipe();
  dng_int_rect CellAlignedArea(const dng_int_rect& area) const;
  dng_int_rect CellRect() const;

  wz_host fHost;
  dng_mutex fPipeMutex;
  std::vector<std::unique_ptr<dng_mutex>> fPipeThreadMutex;
  std::unique_ptr<wz_pipe> fSubPipe;
  bool fPrepared = false;
  uint32 fOuterThreads = 1;
  dng_int_point fSubTileSize;
  dng_int_rect fArea;
  wz_cache_creation_record fRecord;
  std::unique_ptr<dng_image> fPrivateImage;
  dng_image* fImage = nullptr;
  wz_stage_result_cache_entry* fEntry = nullptr;
  dng_memory_allocator* fAllocator = nullptr;
  dng_int_rect fCellAlignedArea;
  bool fSinkAppended = false;
  // A private image's cells are still computed by one thread each.
  wz_tiles_being_computed_set fPrivateSet;
};

// A read-only image whose tiles are computed on demand by its pipe, cell by
// cell, on the thread that asks (never through nested area tasks).
class wz_cache_image : public wz_image {
 public:
  wz_cache_image(dng_memory_allocator& allocator, dng_image& backing, std::unique_ptr<wz_pipe> pipe,
                 wz_stage_result_cache_entry* entry, int32 level, int32 mutexLevel);
  ~wz_cache_image() override;

  const dng_image& Backing() const { return *fBacking; }

 protected:
  void AcquireTileBuffer(dng_tile_buffer& buffer, const dng_int_rect& area, bool dirty) const override;
  void ReleaseTileBuffer(dng_tile_buffer& buffer) const override;
  void DoGet(dng_pixel_buffer& buffer) const override;

 private:
  void Compute(const dng_int_rect& area) const;

  mutable wz_host fHost;
  dng_image* fBacking;
  mutable dng_mutex fPipeMutex;
  std::unique_ptr<wz_pipe> fPipe;
  wz_stage_result_cache_entry* fEntry;
  int32 fLevel;
  mutable wz_tiles_being_computed_set fPrivateSet;
};

// The pipe computes the area; it gets a sink into the cached image of the
// fingerprint (made when needed) and is prepared on the host. Needs a
// started stage result cache (program error otherwise).
std::unique_ptr<wz_cache_image> wz_make_cache_image(dng_host& host, std::unique_ptr<wz_pipe> pipe,
                                                    const dng_int_rect& area, uint32 pixelType, uint32 planes,
                                                    const dng_digest16& fingerprint, int32 level, int32 mutexLevel,
                                                    uint32 minimumCellBytes);
