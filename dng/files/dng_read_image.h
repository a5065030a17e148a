// Reading one directory's pixels into an image: strips or tiles, every
// supported compression and predictor, row interleave, sub-tile blocks and
// several threads for compressed tiles.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "dng/files/dng_lossless_jpeg.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_mutex.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_ifd;
class dng_jpeg_image;
class dng_stream;

using dng_block_holder = std::unique_ptr<dng_memory_block>;

// Compression codes read here beyond the ones dng_ifd.h names.
enum : uint32 {
  ccLZW = 5,
  ccOldDeflate = 32946,
  ccPackBits = 32773,
};

// Predictor codes: TIFF's and the DNG variants that difference every second
// or fourth pixel.
enum : uint32 {
  cpNullPredictor = 1,
  cpHorizontalDifference = 2,
  cpFloatingPoint = 3,
  cpHorizontalDifferenceX2 = 34892,
  cpHorizontalDifferenceX4 = 34893,
  cpFloatingPointX2 = 34894,
  cpFloatingPointX4 = 34895,
};

class dng_read_image {
 public:
  dng_read_image() = default;
  virtual ~dng_read_image() = default;
  dng_read_image(const dng_read_image&) = delete;
  dng_read_image& operator=(const dng_read_image&) = delete;

  virtual bool CanRead(const dng_ifd& ifd);

  virtual void Read(dng_host& host, const dng_ifd& ifd, dng_stream& stream, dng_image& image,
                    dng_jpeg_image* jpegImage = nullptr, dng_digest16* jpegDigest = nullptr);

  // True when some lossless JPEG data ended early and were completed with
  // zero bits: the image holds samples the file does not.
  bool DataWasTruncated() const { return fTruncated.load(); }

  // Decodes one tile or band; the stream is positioned at its data.
  virtual void ReadTile(dng_host& host, const dng_ifd& ifd, dng_stream& stream, dng_image& image,
                        const dng_int_rect& tileArea, uint32 plane, uint32 planes, uint32 tileByteCount,
                        const dng_memory_block* storedBytes, dng_block_holder& uncompressedBuffer,
                        dng_block_holder& subTileBlockBuffer);

 protected:
  virtual bool ReadUncompressed(dng_host& host, const dng_ifd& ifd, dng_stream& stream, dng_image& image,
                                const dng_int_rect& tileArea, uint32 plane, uint32 planes,
                                dng_block_holder& uncompressedBuffer, dng_block_holder& subTileBlockBuffer);

  // The raw engine decodes lossy JPEG tiles; here there is no decoder.
  virtual void DecodeLossyJPEG(dng_host& host, dng_image& image, const dng_int_rect& tileArea, uint32 plane,
                               uint32 planes, uint32 photometricInterpretation, uint32 jpegDataSize,
                               const uint8* jpegDataInMemory);

  virtual bool ReadBaselineJPEG(dng_host& host, const dng_ifd& ifd, dng_stream& stream, dng_image& image,
                                const dng_int_rect& tileArea, uint32 plane, uint32 planes, uint32 tileByteCount,
                                const uint8* jpegDataInMemory);

  virtual bool ReadLosslessJPEG(dng_host& host, const dng_ifd& ifd, dng_stream& stream, dng_image& image,
                                const dng_int_rect& tileArea, uint32 plane, uint32 planes, uint32 tileByteCount,
                                dng_block_holder& uncompressedBuffer, dng_block_holder& subTileBlockBuffer);

  virtual bool CanReadTile(const dng_ifd& ifd);
  virtual bool NeedsCompressedBuffer(const dng_ifd& ifd);
  virtual void byte_swap_tile_buffer(dng_host& host, dng_pixel_buffer& buffer);
  virtual void DecodePredictor(dng_host& host, const dng_ifd& ifd, dng_pixel_buffer& buffer);

  std::unique_ptr<dng_memory_block> fJPEGTables;

 private:
  friend class dng_read_tiles_task;

  bool DecompressTile(dng_host& host, const dng_ifd& ifd, const dng_memory_block& stored, uint32 storedCount,
                      bool bigEndian, dng_image& image, const dng_int_rect& tileArea, uint32 plane, uint32 planes,
                      dng_block_holder& buffer);

  std::atomic<bool> fTruncated{false};
};

// Collects decoded lossless JPEG rows into bands and stores them.
class dng_image_spooler : public dng_spooler {
 public:
  dng_image_spooler(const dng_int_rect& tileArea, dng_host& host, const dng_ifd& ifd, dng_image& image, uint32 plane,
                    uint32 planes, dng_memory_block& block, dng_block_holder& subTileBlockBuffer);

  // Refuses bytes past the tile.
  void Spool(const void* data, uint32 count) override;

 private:
  dng_host& fHost;
  const dng_ifd& fIFD;
  dng_image& fImage;
  dng_int_rect fTileArea;
  uint32 fPlane;
  uint32 fPlanes;
  dng_memory_block& fBlock;
  dng_block_holder& fSubTileBlockBuffer;
  dng_int_rect fArea;
  uint64 fBandBytes = 0;
  uint64 fFilled = 0;
};

// Shows an image whose rows are stored phase by phase (rows 0, F, 2F, ...,
// then 1, F + 1, ...) as plain rows.
class dng_row_interleaved_image : public dng_image {
 public:
  dng_row_interleaved_image(dng_image& image, uint32 factor);

  // The image row of stored row s.
  int32 MapRow(int32 row) const;

 protected:
  void DoGet(dng_pixel_buffer& buffer) const override;
  void DoPut(const dng_pixel_buffer& buffer) override;

 private:
  dng_image& fImage;
  uint32 fFactor;
};

// Rearranges a band stored as sub-tile blocks (blockRows x blockCols, all
// planes of a pixel together) into raster order. Bad format when the blocks
// do not divide the band.
void dng_unshuffle_subtile_blocks(dng_host& host, dng_pixel_buffer& buffer, uint32 blockRows, uint32 blockCols,
                                  dng_block_holder& scratch);

// Builds a tile's complete JPEG stream: the tables without their end marker,
// then the tile's bytes without their start marker; without tables, the
// tile's bytes as they are.
std::unique_ptr<dng_memory_block> dng_build_jpeg_tile_stream(dng_host& host, const dng_memory_block* tables,
                                                             dng_stream& stream, uint64 offset, uint32 count,
                                                             bool patchFirstByte);

class dng_read_tiles_task : public dng_area_task {
 public:
  dng_read_tiles_task(dng_read_image& reader, dng_host& host, const dng_ifd& ifd, dng_stream& stream, dng_image& image,
                      dng_jpeg_image* jpegImage, dng_digest16* tileDigests, uint32 tilePlanes, uint32 planesPerTile,
                      uint32 tilesDown, uint32 tilesAcross, const uint64* tileOffsets, const uint32* tileByteCounts,
                      uint32 compressedSize, uint32 uncompressedSize);

  void Process(uint32 threadIndex, const dng_int_rect& tile, dng_abort_sniffer* sniffer) override;

 private:
  dng_read_image& fReader;
  dng_host& fHost;
  const dng_ifd& fIFD;
  dng_stream& fStream;
  dng_image& fImage;
  dng_jpeg_image* fJPEGImage;
  dng_digest16* fTileDigests;
  uint32 fTilePlanes;
  uint32 fPlanesPerTile;
  uint32 fTilesDown;
  uint32 fTilesAcross;
  const uint64* fTileOffsets;
  const uint32* fTileByteCounts;
  uint32 fCompressedSize;
  uint32 fUncompressedSize;
  dng_mutex fMutex{"dng_read_tiles_task"};
  uint32 fNextTile = 0;
};
