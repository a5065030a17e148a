// Tile writing: the predictors and compressors the image writer applies to
// each tile, and the task that compresses tiles on several threads while
// keeping them in index order in the file.
#pragma once

#include <memory>

#include "dng/files/dng_image_writer.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_mutex.h"

// TIFF LZW with the early code-width change, codes most significant bit
// first.
class dng_lzw_encoder {
 public:
  dng_lzw_encoder();

  // Returns the bytes written to output, which must hold 2 x count + 1024.
  uint32 Encode(const uint8* input, uint32 count, uint8* output);

 private:
  static constexpr int32 kClearCode = 256;
  static constexpr int32 kEndCode = 257;
  static constexpr int32 kTableSize = 4096;

  struct entry {
    int16 finalByte;
    int16 evenChild;
    int16 oddChild;
    int16 sibling;
  };

  void Reset();
  void AddEntry(int32 w, int32 k);
  void PutCode(int32 code);
  uint32 Finish();

  std::unique_ptr<entry[]> fTable;
  uint8* fOutput = nullptr;
  uint32 fBytes = 0;
  uint32 fBits = 0;
  uint32 fBitCount = 0;
  int32 fNextCode = 0;
  int32 fCodeSize = 0;
};

void encode_horizontal_delta_8(uint8* data, uint32 rows, uint32 samplesPerRow, uint32 distance, int32 rowStep);
void encode_horizontal_delta_16(uint16* data, uint32 rows, uint32 samplesPerRow, uint32 distance, int32 rowStep);
void encode_horizontal_delta_32(uint32* data, uint32 rows, uint32 samplesPerRow, uint32 distance, int32 rowStep);

// The floating-point predictor on one row of n samples of bytesPerSample
// bytes: byte planes, most significant first, then byte differences over
// stride bytes. temp holds n x bytesPerSample bytes.
void encode_floating_point_row(uint8* row, uint32 n, uint32 bytesPerSample, uint32 stride, uint8* temp);

// Cuts a tile into blocks of blockRows x blockCols pixels and stores them
// block by block; scratch holds the tile.
void reorder_sub_tile_blocks(dng_pixel_buffer& buffer, uint32 blockRows, uint32 blockCols, uint8* scratch);

class dng_write_tiles_task : public dng_area_task {
 public:
  dng_write_tiles_task(dng_image_writer& writer, dng_host& host, const dng_ifd& ifd, dng_basic_tag_set& basic,
                       dng_stream& stream, const dng_image& image, uint32 fakeChannels, uint32 tilesDown,
                       uint32 tilesAcross, uint32 compressedSize, uint32 uncompressedSize);

  void Process(uint32 threadIndex, const dng_int_rect& tile, dng_abort_sniffer* sniffer) override;

 private:
  void ProcessTiles(dng_abort_sniffer* sniffer);

  dng_image_writer& fWriter;
  dng_host& fHost;
  const dng_ifd& fIFD;
  dng_basic_tag_set& fBasic;
  dng_stream& fStream;
  const dng_image& fImage;
  uint32 fFakeChannels;
  uint32 fTilesDown;
  uint32 fTilesAcross;
  uint32 fCompressedSize;
  uint32 fUncompressedSize;

  dng_mutex fMutex1{"dng_write_tiles_task_1"};
  uint32 fNextTileToClaim = 0;

  dng_mutex fMutex2{"dng_write_tiles_task_2"};
  dng_condition_variable fCondition;
  uint32 fNextTileToWrite = 0;
  bool fAbort = false;
};
