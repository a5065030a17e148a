// The engine's JPEG adapters over the codec: a byte sink into a dng_stream,
// a tile source over a pixel buffer, the one-call JPEG writer, the tile
// sink that stores decoded tiles into an image (optionally as 16-bit linear
// data with two half-size levels), the row-wise front end of the separate
// DCT encoder, and a file writer whose lossy JPEG tiles go through it.
//
// Every adapter shares one error cell (an engine error code, 0 while all is
// well) with its caller: a callback that fails stores the first code and
// answers false, and the caller raises the stored code once the codec is
// done.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "dng/files/dng_image_writer.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_rect.h"
#include "jpeg/NXJPEGClasses.h"
#include "raw/input/wz_jpeg_quality.h"

class dng_abort_sniffer;
class dng_color_space;
class dng_stream;

// JPEG frames are at most this many pixels a side.
inline constexpr uint32 kWZMaxJPEGSide = 65535;

class wz_jpeg_writer : public NXJPEG::Writer {
 public:
  wz_jpeg_writer(dng_stream& stream, int32& errorCell) : fStream(stream), fError(errorCell) {}
  bool Write(const void* buffer, unsigned count, unsigned* countWritten) override;
  void Finish() override {}

 private:
  dng_stream& fStream;
  int32& fError;
};

class wz_SingleTileContentReader : public NXJPEG::TiledContentReader {
 public:
  wz_SingleTileContentReader(const dng_pixel_buffer& buffer, int32& errorCell) : fBuffer(buffer), fError(errorCell) {}
  bool BeginContent(uint16_t, uint16_t) override { return fError == 0; }
  bool GetTileBuffer(NXJPEGRect rect, NXJPEGImageContent* content) override;
  void EndContent() override {}

 private:
  const dng_pixel_buffer& fBuffer;
  int32& fError;
};

// Encodes an 8-bit buffer of 1, 3 or 4 planes as one JPEG at the stream's
// position. Program error (100000) without a quality, for another plane
// count or a side beyond kWZMaxJPEGSide, before any byte is written.
void wz_write_jpeg(dng_stream& stream, const dng_pixel_buffer& buffer, std::optional<int32> quality);

// An 8-bit three-plane image in one memory block whose pixels lie blue,
// green, red, the order OpenCV keeps: a reader handing its pixels on as
// they lie skips a pass that swaps red and blue. Its tiles show the planes
// red, green, blue like every image's (a plane step of -1); the tile sink
// decodes JPEG tiles straight into it.
class wz_bgr_image : public dng_image {
 public:
  // Memory full when a row step would not fit the buffer's 32-bit steps.
  wz_bgr_image(const dng_int_rect& bounds, dng_memory_allocator& allocator);

  // A dng_simple_image of the same pixels.
  std::unique_ptr<dng_image> Clone() const override;

  // Plane 0 (red) at byte 2 of each pixel.
  const dng_pixel_buffer& Buffer() const { return fBuffer; }
  // Blue of the first pixel.
  const uint8* Memory() const { return fMemory->Buffer_T<uint8>(); }

 protected:
  void AcquireTileBuffer(dng_tile_buffer& buffer, const dng_int_rect& area, bool dirty) const override;

 private:
  dng_pixel_buffer fBuffer;
  std::unique_ptr<dng_memory_block> fMemory;
  dng_memory_allocator& fAllocator;
};

class wz_TiledContentWriter : public NXJPEG::TiledContentWriter {
 public:
  wz_TiledContentWriter(dng_image& image, const dng_int_rect& area, uint32 firstPlane, uint32 planeCount,
                        int32& errorCell);
  ~wz_TiledContentWriter() override;

  // Before the decode: tiles are then stored as 16-bit linear data of the
  // destination space, the source's curve undone through a 256-entry table,
  // then a fixed-point matrix (three planes; a fourth passes through the
  // table only). Program error (100000) when no shift keeps the matrix
  // rows within the kernels' range.
  void SetConversion(const dng_color_space& source, const dng_color_space& destination);
  int32 ConversionShift() const { return fShift; }
  const int16* ConversionMatrix() const { return &fMatrix[0][0]; }
  const uint16* ConversionTable() const { return fTable; }

  // Levels 1 and 2: 16-bit images at a half and a quarter of the
  // destination, filled as tiles arrive while every tile lands on the
  // level's grid; a level that misses it is dropped with the ones below.
  void SetLevelImage(uint32 level, std::unique_ptr<dng_image> image);
  std::unique_ptr<dng_image> TakeLevelImage(uint32 level);

  bool PrepareTiles(uint32 maxRows, uint32 maxColumns);
  bool BeginContent(uint16_t rowsPerTile, uint16_t width) override { return PrepareTiles(rowsPerTile, width); }
  bool GetTileBuffer(NXJPEGRect rect, NXJPEGImageContent* content) override;
  bool PutTile(NXJPEGRect rect, NXJPEGImageContent content) override;
  void EndContent() override {}

 private:
  void StoreTile();
  void ConvertPiece(const dng_int_rect& piece);
  void StoreLevels(dng_int_rect rect);
  bool Fail(int32 code);
  const dng_pixel_buffer* InterleavedPixels() const;

  dng_image& fImage;
  dng_int_rect fArea;
  std::vector<uint8> fBlock8;
  uint8* fBuffer8 = nullptr;
  dng_int_rect fTile;
  uint32 fFirstPlane;
  uint32 fPlanes;
  int32& fError;
  bool fConvert = false;
  uint32 fMaxRows = 0;
  uint32 fMaxColumns = 0;
  std::vector<uint8> fBlock16;
  uint16* fBuffer16 = nullptr;
  uint32 fRowStep16 = 0;
  uint16 fTable[256] = {};
  int16 fMatrix[3][3] = {};
  int32 fShift = 0;
  std::unique_ptr<dng_image> fLevel[2];
};

// The row-wise front end of the separate DCT encoder. One encode runs at a
// time in the process: the object holds the engine's JPEG mutex for its
// life. A subclass stores the bytes and hands out the rows.
class RawJPEGEncoder {
 public:
  RawJPEGEncoder();
  virtual ~RawJPEGEncoder();
  RawJPEGEncoder(const RawJPEGEncoder&) = delete;
  RawJPEGEncoder& operator=(const RawJPEGEncoder&) = delete;

  // Stores encoded bytes; may raise an engine error.
  virtual void Write(const void* bytes, uint32 count) = 0;
  // One row of interleaved 8-bit samples (columns x planes bytes).
  virtual const uint8* GetRow(uint32 row) = 0;

  // Quality index 0 (coarsest) to 12 (finest). The frame process (0
  // baseline, 1 extended, 2 progressive) and the Huffman-table optimisation
  // go to the DCT encoder as they stand, but indexes 0 to 5 always make
  // their tables for the image (the built-in ones cannot code every block). Program error (100000) without a
  // quality index, for a side outside 1..kWZMaxJPEGSide or planes outside
  // 1..4; a failed write raises its own code, else 100010.
  void Encode(uint32 rows, uint32 columns, uint32 planes, std::optional<uint32> qualityIndex, int32 process = 0,
              bool optimise = false, dng_abort_sniffer* sniffer = nullptr);

  int32 ErrorCode() const { return fErrorCode; }

 private:
  friend struct wz_raw_jpeg_sink;
  int32 fErrorCode = 0;
};

// Encodes a pixel buffer's 1, 3 or 4 planes (8-bit, or 16-bit saturated to
// 8) into a stream.
class wz_RawJPEGEncoder : public RawJPEGEncoder {
 public:
  wz_RawJPEGEncoder(dng_stream& stream, const dng_pixel_buffer& buffer) : fStream(stream), fBuffer(buffer) {}
  void Write(const void* bytes, uint32 count) override;
  const uint8* GetRow(uint32 row) override;

  void Encode(std::optional<uint32> qualityIndex, dng_abort_sniffer* sniffer = nullptr) {
    RawJPEGEncoder::Encode(fBuffer.fArea.Height(), fBuffer.fArea.Width(), fBuffer.fPlanes, qualityIndex, 0, false,
                           sniffer);
  }

 private:
  dng_stream& fStream;
  const dng_pixel_buffer& fBuffer;
  std::vector<uint8> fRow;
};

// One lossy JPEG tile through the in-house codec at the record's level.
// Program error (100000) for a record without a level, before any byte is
// written; otherwise as wz_write_jpeg.
void WriteLossyJPEGTile(dng_host& host, dng_stream& stream, const dng_pixel_buffer& buffer, wz_jpeg_quality quality);

// A file writer whose lossy JPEG tiles are written at the directory's
// compression quality, 0..12, and at level 10 for any other value.
class wz_image_writer : public dng_image_writer {
 public:
  void EncodeJPEGTile(dng_host& host, dng_stream& stream, const dng_pixel_buffer& buffer, int32 quality) override;
  // At most the image's first three planes through wz_RawJPEGEncoder; a
  // program error for a record without a level or of the real form.
  void EncodeRawJPEG(dng_host& host, dng_stream& stream, const dng_image& image, wz_jpeg_quality quality);
};
