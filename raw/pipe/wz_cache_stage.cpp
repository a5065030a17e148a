/*
 * Computes image areas cell by cell on demand and keeps the pixels, so that later requests copy
 * them. wz_cache_stage does this inside a pipe and wz_cache_image behind the image interface; both
 * run a pipe of their own whose last stage writes into a backing image. A request is widened to
 * whole cells, a guard tells for each cell whether it is done, missing ones are computed, and the
 * result is read from the backing image. With a cache entry, the set of tiles in progress is
 * shared through the global cache, and the destructors give the entry back.
 */
#include "raw/pipe/wz_cache_stage.h"

#include <algorithm>
#include <atomic>

#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_image.h"

namespace {

// The entry's cell layout counts once it has an image; before that, or without an entry, the cells
// follow the image's own tiling.
dng_int_rect CellAlignedAreaOf(const wz_stage_result_cache_entry* entry, const dng_image& image,
                               const dng_int_rect& area) {
  if (entry && entry->Image()) return entry->CellAlignedArea(area);
  return wz_cell_aligned_area(image, area, 1, 1);
}

dng_int_rect CellRectOf(const wz_stage_result_cache_entry* entry, const dng_image& image) {
  if (entry && entry->Image()) return entry->CellRect();
  return image.RepeatingTile();
}

uint32 PixelsOf(const dng_int_rect& cell) { return static_cast<uint32>(uint64(cell.Height()) * cell.Width()); }

}  // namespace

// The counter is atomic, so concurrent callers get different numbers, starting at 1. They depend
// on the order of the calls and mean nothing beyond the running process.
uint32 wz_cache_kind_identifier() {
  static std::atomic<uint32> last{0};
  return ++last;
}

// Begins a key with the kind, the area and the raw data's identity, so different kinds of result
// for the same pixels do not collide. The identity is computed before it is read. The printer is
// returned unfinished for the caller to add its own parameters.
dng_md5_printer wz_cache_key_start(uint32 kind, dng_host& host, wz_negative& negative, const dng_int_rect& area) {
  dng_md5_printer md5;
  md5.Process(&kind, sizeof kind);
  const int32 edges[4] = {area.t, area.l, area.b, area.r};
  md5.Process(edges, sizeof edges);
  negative.ComputeRawDataUniqueID(host);
  md5.Process(negative.RawDataUniqueID().data, 16);
  return md5;
}

wz_cache_stage::wz_cache_stage(dng_memory_allocator& allocator, int32 level, std::unique_ptr<wz_pipe> subPipe,
                               const dng_int_rect& area, uint32 pixelType, uint32 planes, int32 mutexLevel,
                               uint32 minimumCellBytes)
    : fHost(&allocator),
      fPipeMutex("wz_cache_stage::fPipeMutex", mutexLevel),
      fSubPipe(std::move(subPipe)),
      fArea(area),
      fRecord{level, area, pixelType, planes, &allocator, minimumCellBytes} {
  if (!fSubPipe) dng_throw_program_error("cache stage without a pipe");
  // One mutex for each possible slot of the sub-pipe, used when outer threads have to share slots.
  for (uint32 t = 0; t < kMaxMPThreads; ++t) {
    fPipeThreadMutex.push_back(std::make_unique<dng_mutex>("wz_cache_stage::fPipeThreadMutex", mutexLevel));
  }
  fSupports16 = pixelType != ttFloat;
  fSupports32 = pixelType == ttFloat;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = planes;
}

wz_cache_stage::~wz_cache_stage() {
  try {
    // Finish matches the Start in PrepareSubPipe, which may never have run. Exceptions are
    // swallowed because one leaving a destructor would end the program.
    if (fPrepared) fSubPipe->Finish(fSubPipe->MaxThreads());
  } catch (...) {
  }
  if (wz_stage_result_cache* cache = wz_stage_result_cache_get(); cache && fEntry) {
    // The use goes back before the entry, and pruning comes last, when this stage no longer holds
    // either.
    cache->ReleaseUse(*fEntry, true);
    cache->ReleaseEntry(fEntry);
    cache->Prune();
  }
}

wz_tiles_being_computed_set* wz_cache_stage::TilesBeingComputed() {
  wz_stage_result_cache* cache = wz_stage_result_cache_get();
  return fEntry && cache ? &cache->TilesBeingComputed() : &fPrivateSet;
}

dng_int_rect wz_cache_stage::CellAlignedArea(const dng_int_rect& area) const {
  return CellAlignedAreaOf(fEntry, *fImage, area);
}

dng_int_rect wz_cache_stage::CellRect() const { return CellRectOf(fEntry, *fImage); }

void wz_cache_stage::Prepare(wz_pipe& /*pipe*/, uint32 threadCount, uint32 /*bufferKind*/,
                             const dng_int_point& /*tileSize*/, const dng_int_rect& /*area*/,
                             dng_memory_allocator& allocator, dng_abort_sniffer* /*sniffer*/) {
  // Runs on the first Prepare only; later ones keep the image and the cells already computed. A
  // valid fingerprint leads to an image shared through the cache, otherwise the stage makes a
  // private one.
  if (!fImage) {
    dng_digest16 fingerprint;
    Fingerprint(fingerprint);
    wz_stage_result_cache* cache = wz_stage_result_cache_get();
    if (fingerprint.IsValid() && cache) {
      fEntry = cache->FindOrCreate(fingerprint);
      fImage = cache->GetImage(*fEntry, fRecord, false);
    } else {
      fPrivateImage = fHost.MakeImage(fArea, fRecord.fPlanes, fRecord.fPixelType);
      fImage = fPrivateImage.get();
    }
  }
  // The sink needs fImage, so it cannot be appended in the constructor, and a second Prepare must
  // not append it again.
  if (!fSinkAppended) {
    fSubPipe->AppendStage(new wz_stage_put_image(fImage, false), true);
    fSinkAppended = true;
  }
  fCellAlignedArea = CellAlignedArea(fArea);
  const dng_int_rect cell = CellRect();
  const uint32 side = std::max(cell.Height(), cell.Width());
  // Rounds the longer cell side down to a multiple of 8 and keeps it within 32 to 512: 300 gives
  // 296, 20 gives 32 and 1000 gives 512.
  fSubPipe->SetFixedTileSize(std::clamp<uint32>(side / 8 * 8, 32, 512));
  fAllocator = &allocator;
  fOuterThreads = std::max<uint32>(threadCount, 1);
}

// Called for each missing cell, so a stage whose cells are all cached never sets up its sub-pipe.
// The flag is tested under the lock: one thread does the work while the others wait, and they then
// see the finished tile size. Prepare must have run before, as it supplies the allocator and the
// aligned area.
void wz_cache_stage::PrepareSubPipe() {
  dng_scoped_mutex_lock lock(fPipeMutex);
  if (fPrepared) return;
  fSubPipe->Prepare(fHost, fCellAlignedArea, fRecord.fPixelType == ttFloat ? wz_buffer_32 : wz_buffer_16,
                    wz_buffer_none);
  fSubTileSize = fSubPipe->FindTileSize(fArea);
  fSubPipe->Start(fSubPipe->MaxThreads(), fSubTileSize, fAllocator, nullptr);
  fPrepared = true;
}

void wz_cache_stage::Process(uint32 threadIndex, wz_pipe_buffer& buffer) {
  const dng_int_rect wanted = dng_int_rect_intersection(buffer.Area(), fArea);
  if (wanted.NotEmpty()) {
    wz_stage_result_cache* cache = wz_stage_result_cache_get();
    // Whole cells are computed even for a small request, since completion is tracked per cell.
    const dng_int_rect cells = dng_int_rect_intersection(CellAlignedArea(wanted), fArea);
    dng_tile_walker walker(CellRect(), cells);
    dng_int_rect cell;
    while (walker.NextTile(cell)) {
      dng_digest16 fingerprint;
      if (fEntry) Fingerprint(fingerprint);
      wz_tile_computing_guard guard(TilesBeingComputed(), fRecord.fLevel, *fImage, cell, fingerprint);
      if (guard.Done()) continue;
      PrepareSubPipe();
      const uint32 slots = std::max<uint32>(std::min(fSubPipe->MaxThreads(), kMaxMPThreads), 1);
      // A sub-pipe slot serves one thread at a time. With 8 outer threads and 4 slots, threads 1
      // and 5 both map to slot 1 and take turns on its mutex. With enough slots each thread uses
      // its own index and needs no lock.
      if (slots < fOuterThreads) {
        const uint32 slot = threadIndex % slots;
        dng_scoped_mutex_lock lock(*fPipeThreadMutex[slot]);
        fSubPipe->ProcessOnThread(slot, cell, fSubTileSize, nullptr);
      } else {
        fSubPipe->ProcessOnThread(threadIndex, cell, fSubTileSize, nullptr);
      }
      if (fEntry && cache) cache->AddComputed(*fEntry, PixelsOf(cell));
    }
  }
  // Fills the whole buffer, also where it reaches beyond fArea; there the edge pixels are
  // repeated. This runs after all the cells the buffer touches are done.
  fImage->Get(buffer.fBuffer, dng_edge_repeat, 1, 1);
}

void wz_cache_stage::Process_16(wz_pipe& /*pipe*/, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                const dng_int_rect& /*dstArea*/) {
  Process(threadIndex, buffer);
}

void wz_cache_stage::Process_32(wz_pipe& /*pipe*/, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                const dng_int_rect& /*dstArea*/) {
  Process(threadIndex, buffer);
}

// Expects a pipe that already ends in the sink for this backing image and has been prepared, as
// wz_make_cache_image does. The backing image is referenced, not owned.
wz_cache_image::wz_cache_image(dng_memory_allocator& allocator, dng_image& backing, std::unique_ptr<wz_pipe> pipe,
                               wz_stage_result_cache_entry* entry, int32 level, int32 mutexLevel)
    : wz_image(backing.Bounds(), backing.Planes(), backing.PixelType(), allocator),
      fHost(&allocator),
      fBacking(&backing),
      fPipeMutex("wz_cache_image::fPipeMutex", mutexLevel),
      fPipe(std::move(pipe)),
      fEntry(entry),
      fLevel(level) {}

wz_cache_image::~wz_cache_image() {
  if (wz_stage_result_cache* cache = wz_stage_result_cache_get(); cache && fEntry) {
    cache->ReleaseUse(*fEntry, true);
    cache->ReleaseEntry(fEntry);
    cache->Prune();
  }
}

void wz_cache_image::Compute(const dng_int_rect& area) const {
  if (!fPipe) dng_throw_program_error("Request for  tile in wz_cache_image with NULL backing pipe");
  wz_stage_result_cache* cache = wz_stage_result_cache_get();
  const dng_int_rect cells = dng_int_rect_intersection(CellAlignedAreaOf(fEntry, *fBacking, area), fBacking->Bounds());
  const dng_digest16 fingerprint = fEntry ? fEntry->Fingerprint() : dng_digest16();
  wz_tiles_being_computed_set* set = fEntry && cache ? &cache->TilesBeingComputed() : &fPrivateSet;
  dng_tile_walker walker(CellRectOf(fEntry, *fBacking), cells);
  dng_int_rect cell;
  while (walker.NextTile(cell)) {
    wz_tile_computing_guard guard(set, fLevel, *fBacking, cell, fingerprint);
    if (guard.Done()) continue;
    // There is a single pipe, so missing cells are computed one after another, whichever threads
    // ask for them. Finished cells skip the lock.
    dng_scoped_mutex_lock lock(fPipeMutex);
    // Tiles are asked for from the workers of outer area tasks: the cell is
    // computed right here rather than through another area task, which
    // would want the same workers.
    dng_area_task::Perform(*fPipe, cell, &fHost.Allocator(), nullptr);
    if (fEntry && cache) cache->AddComputed(*fEntry, PixelsOf(cell));
  }
}

void wz_cache_image::AcquireTileBuffer(dng_tile_buffer& buffer, const dng_int_rect& area, bool dirty) const {
  // The pixels are results of the pipe, so writing access is refused.
  if (dirty) dng_throw_program_error("Request for dirty tile in wz_cache_image");
  Compute(area);
  // The cast is unchecked: the backing image has to be a wz_image.
  static_cast<const wz_image*>(fBacking)->AcquireTileBuffer(buffer, area, dirty);
}

void wz_cache_image::ReleaseTileBuffer(dng_tile_buffer& buffer) const {
  static_cast<const wz_image*>(fBacking)->ReleaseTileBuffer(buffer);
}

void wz_cache_image::DoGet(dng_pixel_buffer& buffer) const {
  Compute(buffer.fArea);
  fBacking->Get(buffer);
}

std::unique_ptr<wz_cache_image> wz_make_cache_image(dng_host& host, std::unique_ptr<wz_pipe> pipe,
                                                    const dng_int_rect& area, uint32 pixelType, uint32 planes,
                                                    const dng_digest16& fingerprint, int32 level, int32 mutexLevel,
                                                    uint32 minimumCellBytes) {
  wz_stage_result_cache* cache = wz_stage_result_cache_get();
  if (!cache) dng_throw_program_error("stage result cache not started");
  if (!pipe) dng_throw_program_error("cache image without a pipe");
  wz_stage_result_cache_entry* entry = cache->FindOrCreate(fingerprint);
  dng_image* image = nullptr;
  // If GetImage fails, only the entry is given back; once it has succeeded, the later handler
  // gives back the use as well.
  try {
    const wz_cache_creation_record record{level, area, pixelType, planes, &host.Allocator(), minimumCellBytes};
    image = cache->GetImage(*entry, record, false);
  } catch (...) {
    cache->ReleaseEntry(entry);
    throw;
  }
  std::unique_ptr<wz_cache_image> result;
  try {
    // The sink has to be in place before Prepare, which sets up the complete chain of stages. On
    // success the new image takes over both the use and the entry, and its destructor releases
    // them.
    pipe->AppendStage(new wz_stage_put_image(image, false), true);
    pipe->Prepare(host, area, pixelType == ttFloat ? wz_buffer_32 : wz_buffer_16, wz_buffer_none);
    result = std::make_unique<wz_cache_image>(host.Allocator(), *image, std::move(pipe), entry, level, mutexLevel);
  } catch (...) {
    cache->ReleaseUse(*entry, false);
    cache->ReleaseEntry(entry);
    throw;
  }
  return result;
}
