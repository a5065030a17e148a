/*
 * Encodes an image into lossy JPEG tiles held in memory. Encode describes the tiles in a temporary
 * IFD, picks a quality, sizes the tile list and runs an area task. Its threads take tile numbers
 * from a shared counter, have the writer encode each tile into a memory stream and store the bytes
 * in that tile's slot. The list must have its full length before the task starts, because the
 * threads assign to its elements without a lock.
 */
#include <algorithm>

#include "dng/files/dng_ifd.h"
#include "dng/files/dng_image_writer.h"
#include "dng/files/dng_jpeg_image.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_mutex.h"

namespace {

class dng_jpeg_image_encode_task : public dng_area_task {
 public:
  dng_jpeg_image_encode_task(dng_host& host, dng_image_writer& writer, const dng_image& image,
                             dng_jpeg_image& jpegImage, uint32 tileCount, const dng_ifd& ifd)
      : fHost(host), fWriter(writer), fImage(image), fJPEGImage(jpegImage), fTileCount(tileCount), fIFD(ifd) {
    fMaxThreads = 8;
    fMinTaskArea = 256;
    fUnitCell = dng_int_point(16, 16);
    fMaxTileSize = dng_int_point(16, 16);
  }

  void Process(uint32, const dng_int_rect&, dng_abort_sniffer* sniffer) override {
    // Counts samples, not bytes; the allocation multiplies by the image's pixel size. Each call of
    // Process has its own buffers, so threads do not share them, and reuses them for its tiles.
    const uint64 tileBytes = uint64(fIFD.fTileLength) * fIFD.fTileWidth * fIFD.fSamplesPerPixel;
    // The writer fetches the image's own samples into this buffer.
    std::unique_ptr<dng_memory_block> uncompressed = fHost.Allocate(tileBytes * fImage.PixelSize());
    std::unique_ptr<dng_memory_block> temp;
    const uint32 across = fIFD.TilesAcross();
    for (;;) {
      uint32 index;
      {
        dng_scoped_mutex_lock lock(fMutex);
        if (fNextTile == fTileCount) return;
        index = fNextTile++;
      }
      dng_sniff_for_abort(sniffer);
      // Tiles are numbered row by row: with 4 across, index 6 is row 1, column 2.
      const uint32 row = index / across, col = index % across;
      dng_int_rect area;
      area.t = static_cast<int32>(row * fIFD.fTileLength);
      area.b = static_cast<int32>(uint64(area.t) + fIFD.fTileLength);
      // The last strip is cut at the image's end, whereas tiles keep their full size and may reach
      // past the bottom and right edges.
      if (fIFD.fUsesStrips) area.b = std::min(area.b, static_cast<int32>(fIFD.fImageLength));
      area.l = static_cast<int32>(col * fIFD.fTileWidth);
      area.r = static_cast<int32>(uint64(area.l) + fIFD.fTileWidth);
      dng_memory_stream stream(fHost.Allocator(), sniffer, 65536);
      fWriter.WriteData(fHost, fIFD, stream, fImage, area, 1, nullptr, *uncompressed, nullptr, temp);
      stream.Flush();
      stream.SetPositionUnchecked(0);
      (*fJPEGImage.fJPEGData)[index] = stream.CopyToMemoryBlock(fHost.Allocator());
    }
  }

 private:
  dng_host& fHost;
  dng_image_writer& fWriter;
  const dng_image& fImage;
  dng_jpeg_image& fJPEGImage;
  uint32 fTileCount;
  const dng_ifd& fIFD;
  dng_mutex fMutex{"dng_jpeg_image_encode_task"};
  uint32 fNextTile = 0;
};

}  // namespace

void dng_jpeg_image::Encode(dng_host& host, const dng_negative& negative, dng_image_writer& writer,
                            const dng_image& image) {
  const uint32 planes = image.Planes();
  if (planes == 0 || planes > kMaxSamplesPerPixel) dng_throw_program_error();
  // Set here, and fTileSize below, because TileCount works from these two members.
  fImageSize = dng_int_point(static_cast<int32>(image.Height()), static_cast<int32>(image.Width()));

  dng_ifd ifd;
  ifd.fImageWidth = image.Width();
  ifd.fImageLength = image.Height();
  for (uint32 p = 0; p < kMaxSamplesPerPixel; ++p) ifd.fBitsPerSample[p] = 8;
  ifd.fSamplesPerPixel = planes;
  ifd.fPhotometricInterpretation = piLinearRaw;
  ifd.fCompression = ccLossyJPEG;
  // The target is 256 KiB per plane, so 786432 bytes for three planes. The tile length and width
  // are read back from the IFD afterwards.
  ifd.FindTileSize(planes * 256 * 1024);
  fTileSize = dng_int_point(static_cast<int32>(ifd.fTileLength), static_cast<int32>(ifd.fTileWidth));
  fUsesStrips = ifd.fUsesStrips;

  const uint64 pixels = uint64(image.Width()) * image.Height();
  const dng_int_point original = negative.OriginalDefaultFinalSize();
  // An image counts as full size above 5,000,000 pixels or when it matches the negative's original
  // final size. So 3000 x 2000 qualifies by itself, while 2000 x 1500 does so only if that was the
  // original size.
  const bool fullSize = pixels > 5000000 || (original.v == static_cast<int32>(image.Height()) &&
                                             original.h == static_cast<int32>(image.Width()));
  if (negative.ColorimetricReference() == 0) {
    ifd.fCompressionQuality = fullSize ? 11 : 10;
  } else {
    ifd.fCompressionQuality = fullSize ? 10 : 8;
  }

  const uint32 tileCount = TileCount();
  SetTiles(std::make_unique<dng_jpeg_image_tile_list>(tileCount));
  // An image without area ends with an empty list rather than a null one.
  if (tileCount == 0) return;
  dng_jpeg_image_encode_task task(host, writer, image, *this, tileCount, ifd);
  const uint32 threads = std::max<uint32>(1, std::min(host.AreaTaskThreadCount(), tileCount));
  // One 16 x 16 piece per thread; runners split areas by rows.
  host.PerformAreaTask(task, dng_int_rect(0, 0, int32(16 * std::min<uint32>(threads, 8)), 16));
}
