/*
 * Counts the tiles of a stored JPEG image and hashes them into one digest. FindDigest sizes an
 * array with a slot per tile, plus one for the tables if present, and lets several threads fill it
 * through an area task. It then hashes the slots in order, so the result does not depend on which
 * thread finished first.
 */
#include "dng/files/dng_jpeg_image.h"

#include <algorithm>

#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_mutex.h"

namespace {

class dng_jpeg_image_find_digest_task : public dng_area_task {
 public:
  dng_jpeg_image_find_digest_task(const dng_jpeg_image& image, uint32 tileCount, dng_digest16* digests)
      : fImage(image), fTileCount(tileCount), fDigests(digests) {
    fMaxThreads = 8;
    fMinTaskArea = 256;
    fUnitCell = dng_int_point(16, 16);
    fMaxTileSize = dng_int_point(16, 16);
  }

  // Ignores the area it is given: each call takes tile numbers from the shared counter until none
  // is left. The lock covers only the counter, since each index goes to one thread, which alone
  // writes that digest slot.
  void Process(uint32, const dng_int_rect&, dng_abort_sniffer* sniffer) override {
    for (;;) {
      uint32 index;
      {
        dng_scoped_mutex_lock lock(fMutex);
        if (fNextTile == fTileCount) return;
        index = fNextTile++;
      }
      dng_sniff_for_abort(sniffer);
      dng_md5_printer printer;
      const dng_memory_block* block =
          fImage.fJPEGData && index < fImage.fJPEGData->size() ? (*fImage.fJPEGData)[index].get() : nullptr;
      if (block) printer.Process(block->Buffer(), block->LogicalSize());
      fDigests[index] = printer.Result();
    }
  }

 private:
  const dng_jpeg_image& fImage;
  uint32 fTileCount;
  dng_digest16* fDigests;
  dng_mutex fMutex{"dng_jpeg_image_find_digest_task"};
  uint32 fNextTile = 0;
};

// Rounds up, so a partial tile counts as one: 1000 over 256 gives 1255 / 256 = 4. A size of zero
// or less gives 0 rather than a division by zero, and the 64-bit sum cannot overflow.
uint32 CeilDivide(int32 a, int32 b) { return b <= 0 || a <= 0 ? 0 : uint32((int64(a) + b - 1) / b); }

}  // namespace

uint32 dng_jpeg_image::TilesAcross() const { return CeilDivide(fImageSize.h, fTileSize.h); }

uint32 dng_jpeg_image::TilesDown() const { return CeilDivide(fImageSize.v, fTileSize.v); }

dng_digest16 dng_jpeg_image::FindDigest(dng_host& host) const {
  const uint32 tileCount = TileCount();
  const uint32 entries = tileCount + (fJPEGTables ? 1 : 0);
  std::vector<dng_digest16> digests(entries);
  if (tileCount) {
    dng_jpeg_image_find_digest_task task(*this, tileCount, digests.data());
    const uint32 threads = std::max<uint32>(1, std::min(host.AreaTaskThreadCount(), tileCount));
    // One 16 x 16 piece per thread; runners split areas by rows.
    host.PerformAreaTask(task, dng_int_rect(0, 0, int32(16 * std::min<uint32>(threads, 8)), 16));
  }
  if (fJPEGTables) {
    dng_md5_printer printer;
    printer.Process(fJPEGTables->Buffer(), fJPEGTables->LogicalSize());
    // The slot after the last tile, which exists only when there are tables.
    digests[tileCount] = printer.Result();
  }
  dng_md5_printer all;
  for (const dng_digest16& d : digests) all.Process(d.data, 16);
  return all.Result();
}
