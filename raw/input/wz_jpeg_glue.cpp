/*
 * Joins two JPEG codecs to the engine's images and streams. NXJPEG encodes from a pixel buffer and
 * decodes into an image through tile callbacks, while the DCT encoder is fed row by row and hands
 * its bytes back through a small output record. The NXJPEG callbacks report failure by returning
 * false and leave the first engine error code in a cell shared with their caller, which raises it
 * once the codec is done. The decoding sink expects PrepareTiles first, then GetTileBuffer and
 * PutTile in turn for each tile. Depending on the image and the conversion, a tile is decoded in
 * place, copied as bytes, or converted to 16 bits and also reduced into smaller level images.
 */
#include "raw/input/wz_jpeg_glue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "jpeg/dct/dct_encode.h"
#include "raw/local/wz_read_image.h"
#include "raw/pipe/wz_area_task_thread.h"
#include "raw/pipe/wz_engine_locks.h"

namespace {

// Rounds up to a multiple of 16: 16 stays 16 and 17 becomes 32. Values above 0xFFFFFFF0 would
// wrap.
uint32 Round16(uint32 n) { return (n + 15u) & ~15u; }

// The first 16-byte boundary inside a block with 16 spare bytes.
template <typename T>
T* Aligned(std::vector<uint8>& block) {
  // Moving up costs at most 15 bytes, which the 16 spare ones cover; an address ending in 9 moves
  // on by 7.
  const uintptr_t p = reinterpret_cast<uintptr_t>(block.data());
  return reinterpret_cast<T*>((p + 15) & ~uintptr_t(15));
}

// An error met inside a codec call: the cell's code when one is stored,
// else the codec's result as an engine code; engine errors pass as they are.
[[noreturn]] void RaiseCodecFailure(int32 cell, int32 otherwise) {
  // The bare throw raises the exception in flight again so that it can be sorted by type, so this
  // may be called only from inside a catch block.
  try {
    throw;
  } catch (const NXJPEG::Exception& e) {
    dng_throw_exception(cell ? cell : nxjpeg_result_to_dng_error(e.Code()));
  } catch (const dng_exception&) {
    throw;
  } catch (const std::bad_alloc&) {
    dng_throw_exception(cell ? cell : dng_error_memory_full);
  } catch (...) {
    dng_throw_exception(cell ? cell : otherwise);
  }
}

// Zero means no error yet. Keeping the first code preserves the cause when later failures merely
// follow from it.
void StoreFirst(int32& cell, int32 code) {
  if (cell == 0) cell = code;
}

// A planar buffer: one sample a column, rows and planes apart as given.
dng_pixel_buffer PlanarBuffer(const dng_int_rect& area, uint32 plane, uint32 planes, uint32 rowStep, uint64 planeStep,
                              uint32 pixelType, void* data) {
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fPlane = plane;
  buffer.fPlanes = planes;
  buffer.fColStep = 1;
  // Steps count samples, not bytes, so the same row step serves 8-bit and 16-bit data. Any type
  // but ttShort is given a size of one byte.
  buffer.fRowStep = static_cast<int32>(rowStep);
  buffer.fPlaneStep = static_cast<int32>(planeStep);
  buffer.fPixelType = pixelType;
  buffer.fPixelSize = pixelType == ttShort ? 2 : 1;
  buffer.fData = data;
  return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------
// Encoder adapters

bool wz_jpeg_writer::Write(const void* buffer, unsigned count, unsigned* countWritten) {
  // After one failure nothing more is written to the stream, even if the codec calls again.
  if (fError) return false;
  try {
    fStream.WriteBytes(buffer, count);
    if (countWritten) *countWritten = count;
    return true;
  } catch (...) {
    // The exception ends here and the codec sees only false; wz_write_jpeg raises the stored code
    // again.
    StoreFirst(fError, wz_current_error_code(dng_error_program));
    return false;
  }
}

bool wz_SingleTileContentReader::GetTileBuffer(NXJPEGRect rect, NXJPEGImageContent* content) {
  if (fError) return false;
  *content = {};
  // The codec counts rows and columns from the corner of the picture, while the buffer's area may
  // start elsewhere, so its origin is added.
  const int32 row = fBuffer.fArea.t + rect.firstRow, col = fBuffer.fArea.l + rect.firstColumn;
  for (uint32 p = 0; p < fBuffer.fPlanes; ++p) {
    // The codec gets pointers into the caller's own pixels with no copy made, so the buffer must
    // stay alive and unchanged while encoding runs.
    content->planes[p] = static_cast<uint8*>(const_cast<void*>(fBuffer.ConstPixel(row, col, fBuffer.fPlane + p)));
  }
  content->columnStep = fBuffer.fColStep;
  content->rowStep = fBuffer.fRowStep;
  content->planeCount = static_cast<uint8_t>(fBuffer.fPlanes);
  return true;
}

void wz_write_jpeg(dng_stream& stream, const dng_pixel_buffer& buffer, std::optional<int32> quality) {
  if (!quality) dng_throw_program_error("JPEG quality");
  const uint32 width = buffer.fArea.Width(), height = buffer.fArea.Height();
  if (width == 0 || height == 0 || width > kWZMaxJPEGSide || height > kWZMaxJPEGSide) {
    dng_throw_program_error("JPEG size");
  }
  if (buffer.fPixelType != ttByte) dng_throw_program_error("JPEG samples");
  int32 colorCode = 0;
  switch (buffer.fPlanes) {
    case 1: colorCode = kNXJPEGColorGray; break;
    case 3: colorCode = kNXJPEGColorRGB; break;
    case 4: colorCode = kNXJPEGColorCMYK; break;
    default: dng_throw_program_error("JPEG planes");
  }
  nxjpeg_ensure_lib_init();
  // One cell serves both source and sink, so whichever fails first decides the error that is
  // reported.
  int32 cell = 0;
  wz_SingleTileContentReader source(buffer, cell);
  wz_jpeg_writer sink(stream, cell);
  NXJPEGEncodeOptions options;
  NXJPEGEncodeOptionsInitDefault(&options);
  options.quality = *quality;
  NXJPEGHeader header = {};
  header.width = static_cast<uint16_t>(width);
  header.height = static_cast<uint16_t>(height);
  header.componentCount = static_cast<uint8_t>(buffer.fPlanes);
  header.colorSpace = colorCode;
  try {
    NXJPEG::Encoder encoder(sink, options);
    encoder.WriteTiledContent(header, source);
  } catch (...) {
    RaiseCodecFailure(cell, dng_error_program);
  }
  // Covers an encoder that returns normally although a callback has failed.
  if (cell) dng_throw_exception(cell);
}

// ---------------------------------------------------------------------------
// Pixels blue first

wz_bgr_image::wz_bgr_image(const dng_int_rect& bounds, dng_memory_allocator& allocator)
    : dng_image(bounds, 3, ttByte), fAllocator(allocator) {
  const uint64 rowBytes = dng_checked_multiply(bounds.Width(), 3);
  // The row step is stored as an int32, so a row of more bytes than that holds is refused before
  // anything is allocated.
  if (rowBytes > uint64(std::numeric_limits<int32>::max())) dng_throw_memory_full();
  fMemory = allocator.Allocate(dng_checked_multiply(rowBytes, bounds.Height()));
  fBuffer.fArea = bounds;
  fBuffer.fPlane = 0;
  fBuffer.fPlanes = 3;
  fBuffer.fRowStep = static_cast<int32>(rowBytes);
  fBuffer.fColStep = 3;
  fBuffer.fPlaneStep = -1;
  fBuffer.fPixelType = ttByte;
  fBuffer.fPixelSize = 1;
  // Plane 0 sits at byte 2 of each pixel and the plane step of -1 walks back to bytes 1 and 0,
  // which puts plane 2 first in memory. Plane 0 of the second pixel is thus at byte 2 + 3 = 5.
  fBuffer.fData = fMemory->Buffer_T<uint8>() + 2;
  fBuffer.fDirty = true;
}

std::unique_ptr<dng_image> wz_bgr_image::Clone() const {
  // The copy is a dng_simple_image, not another wz_bgr_image. Get writes through the copied buffer
  // description into the new image's own memory.
  auto copy = std::make_unique<dng_simple_image>(fBounds, fPlanes, fPixelType, fAllocator);
  dng_pixel_buffer into = copy->Buffer();
  Get(into);
  return copy;
}

void wz_bgr_image::AcquireTileBuffer(dng_tile_buffer& buffer, const dng_int_rect& area, bool dirty) const {
  // The tile is a view of the image's memory: steps and type are taken over and only the area and
  // the start address move, so writes through it change the image directly.
  static_cast<dng_pixel_buffer&>(buffer) = fBuffer;
  buffer.fArea = area;
  buffer.fData = fBuffer.PixelAddress(area.t, area.l, 0);
  buffer.fDirty = dirty;
}

// ---------------------------------------------------------------------------
// The tile sink

wz_TiledContentWriter::wz_TiledContentWriter(dng_image& image, const dng_int_rect& area, uint32 firstPlane,
                                             uint32 planeCount, int32& errorCell)
    : fImage(image), fArea(area), fFirstPlane(firstPlane), fPlanes(planeCount), fError(errorCell) {
  if (planeCount < 1 || planeCount > 4 || firstPlane + planeCount > image.Planes()) dng_throw_program_error();
}

wz_TiledContentWriter::~wz_TiledContentWriter() = default;

bool wz_TiledContentWriter::Fail(int32 code) {
  StoreFirst(fError, code);
  return false;
}

void wz_TiledContentWriter::SetConversion(const dng_color_space& source, const dng_color_space& destination) {
  const dng_1d_function& curve = source.GammaFunction();
  // Tabulates the source curve's inverse for each byte value, giving linear light on a 0 to 65535
  // scale. A linear value of 0.5 is stored as 32768.
  for (uint32 i = 0; i < 256; ++i) {
    const real64 v = std::clamp(curve.EvaluateInverse(i / 255.0), 0.0, 1.0);
    fTable[i] = static_cast<uint16>(std::lround(v * 65535.0));
  }
  const uint32 n = fPlanes == 3 ? 3 : 1;
  dng_matrix m(n, n);
  if (n == 3) {
    // The right-hand matrix acts first: source to the connection space, then on to the
    // destination.
    m = dng_matrix_multiply(destination.MatrixFromPCS(), source.MatrixToPCS());
  } else {
    m[0][0] = 1.0;
  }
  // Each row's positive and negative parts stay within 30000: the range
  // the engine's 16-bit fixed-point colour kernels take.
  for (int32 shift = 14; shift > 0; --shift) {
    dng_matrix scaled = m;
    scaled.Scale(std::ldexp(1.0, shift));
    scaled.RoundEntries(1.0);
    bool fits = true;
    for (uint32 r = 0; r < n && fits; ++r) {
      real64 positive = 0, negative = 0;
      for (uint32 c = 0; c < n; ++c) (scaled[r][c] > 0 ? positive : negative) += scaled[r][c];
      fits = positive <= 30000 && -negative <= 30000;
    }
    if (!fits) continue;
    // Cells outside a one-by-one matrix are set to zero, so the 3 by 3 field holds no leftovers.
    for (uint32 r = 0; r < 3; ++r)
      for (uint32 c = 0; c < 3; ++c) fMatrix[r][c] = r < n && c < n ? static_cast<int16>(scaled[r][c]) : 0;
    fShift = shift;
    fConvert = true;
    return;
  }
  dng_throw_program_error("Conversion matrix out of range");
}

void wz_TiledContentWriter::SetLevelImage(uint32 level, std::unique_ptr<dng_image> image) {
  if (level < 1 || level > 2) dng_throw_program_error();
  // Level images take the 16-bit converted samples and must reach the same planes as the main
  // image. A null image is accepted and switches the level off.
  if (image && (image->PixelType() != ttShort || image->Planes() < fFirstPlane + fPlanes)) dng_throw_program_error();
  fLevel[level - 1] = std::move(image);
}

std::unique_ptr<dng_image> wz_TiledContentWriter::TakeLevelImage(uint32 level) {
  if (level < 1 || level > 2) return nullptr;
  // Gives up ownership. Null also comes back when StoreLevels dropped the level during the decode,
  // so callers must test for it.
  return std::move(fLevel[level - 1]);
}

bool wz_TiledContentWriter::PrepareTiles(uint32 maxRows, uint32 maxColumns) {
  if (fError) return false;
  try {
    // Each row is padded to 16 samples. For 16 rows of 17 columns a plane takes 16 * 32 = 512
    // bytes, and three planes with the alignment reserve take 1552.
    const uint64 plane = uint64(maxRows) * Round16(maxColumns);
    fBlock8.assign(plane * fPlanes + 16, 0);
    fBuffer8 = Aligned<uint8>(fBlock8);
    // The 16-bit buffer is made only if the conversion is already set, so SetConversion has to
    // come before this call.
    if (fConvert) {
      fMaxRows = maxRows;
      fMaxColumns = maxColumns;
      fRowStep16 = Round16(maxColumns);
      fBlock16.assign(2 * plane * fPlanes + 16, 0);
      fBuffer16 = Aligned<uint16>(fBlock16);
    }
    // An empty tile marks that nothing is waiting, which lets PutTile return without storing.
    fTile = dng_int_rect();
    return true;
  } catch (...) {
    return Fail(wz_current_error_code(dng_error_memory_full));
  }
}

bool wz_TiledContentWriter::GetTileBuffer(NXJPEGRect rect, NXJPEGImageContent* content) {
  if (fError) return false;
  const dng_int_rect tile(fArea.t + rect.firstRow, fArea.l + rect.firstColumn, fArea.t + rect.firstRow + rect.rowCount,
                          fArea.l + rect.firstColumn + rect.columnCount);
  // A tile outside the area or larger than announced would write past the
  // image or the buffer.
  const uint64 rowStep = Round16(rect.columnCount);
  if (!fBuffer8 || !(dng_int_rect_intersection(tile, fArea) == tile) ||
      rowStep * rect.rowCount * fPlanes + 16 > fBlock8.size()) {
    return Fail(dng_error_bad_format);
  }
  fTile = tile;
  *content = {};
  if (const dng_pixel_buffer* pixels = InterleavedPixels()) {
    // Straight into the image's own pixels, in their own order: nothing to
    // copy when the tile is stored.
    for (uint32 p = 0; p < 3; ++p) content->planes[p] = static_cast<uint8*>(pixels->PixelAddress(tile.t, tile.l, p));
    content->columnStep = 3;
    content->rowStep = pixels->fRowStep;
  } else {
    // Planes lie one after another in the aligned buffer, each of rowStep * rowCount bytes.
    for (uint32 p = 0; p < fPlanes; ++p) content->planes[p] = fBuffer8 + p * rowStep * rect.rowCount;
    content->columnStep = 1;
    content->rowStep = static_cast<int32_t>(rowStep);
  }
  content->planeCount = static_cast<uint8_t>(fPlanes);
  return true;
}

bool wz_TiledContentWriter::PutTile(NXJPEGRect, NXJPEGImageContent) {
  if (fError) return false;
  // Both arguments are ignored: what gets stored is the tile remembered by the last GetTileBuffer
  // call.
  if (fTile.IsEmpty()) return true;
  try {
    StoreTile();
    fTile = dng_int_rect();
    return true;
  } catch (...) {
    return Fail(wz_current_error_code(dng_error_program));
  }
}

// An interleaved 8-bit colour image, red or blue first, takes colour tiles
// in place: the colour conversion writes whole pixels where they stay.
const dng_pixel_buffer* wz_TiledContentWriter::InterleavedPixels() const {
  // GetTileBuffer and StoreTile both ask this and must get the same answer for a tile, or pixels
  // would be decoded to one place and stored from another. Conversion rules it out because its
  // output is 16-bit.
  if (fConvert || fPlanes != 3 || fFirstPlane != 0) return nullptr;
  const dng_pixel_buffer* b = nullptr;
  if (const auto* simple = dynamic_cast<const dng_simple_image*>(&fImage))
    b = &simple->Buffer();
  else if (const auto* bgr = dynamic_cast<const wz_bgr_image*>(&fImage))
    b = &bgr->Buffer();
  // The whole area must lie inside the buffer, since the codec writes through raw pointers. Either
  // plane step of 1 or -1 will do because each plane's address is worked out separately.
  const bool ok = b && b->fPixelType == ttByte && b->fPlanes == 3 && b->fColStep == 3 &&
                  (b->fPlaneStep == 1 || b->fPlaneStep == -1) && b->fRowStep > 0 &&
                  dng_int_rect_intersection(fArea, b->fArea) == fArea;
  return ok ? b : nullptr;
}

void wz_TiledContentWriter::StoreTile() {
  const uint32 rowStep = Round16(fTile.Width());
  if (InterleavedPixels()) return;
  if (!fConvert) {
    const dng_pixel_buffer buffer =
        PlanarBuffer(fTile, fFirstPlane, fPlanes, rowStep, uint64(rowStep) * fTile.Height(), ttByte, fBuffer8);
    fImage.Put(buffer);
    return;
  }
  // The size check in GetTileBuffer limits bytes, not sides, so a tile may be wider or taller than
  // announced. With 16 by 16 prepared, a tile of 8 rows by 32 columns passes and is converted here
  // as two pieces of 16 columns, each of which fits fBuffer16.
  for (int32 top = fTile.t; top < fTile.b; top += int32(fMaxRows)) {
    for (int32 left = fTile.l; left < fTile.r; left += int32(fMaxColumns)) {
      const dng_int_rect piece(top, left, std::min(fTile.b, top + int32(fMaxRows)),
                               std::min(fTile.r, left + int32(fMaxColumns)));
      // ConvertPiece has to run first: it stores the full-size samples and leaves them in
      // fBuffer16, which StoreLevels then shrinks in place.
      ConvertPiece(piece);
      StoreLevels(piece);
    }
  }
}

void wz_TiledContentWriter::ConvertPiece(const dng_int_rect& piece) {
  const uint32 rowStep8 = Round16(fTile.Width());
  const uint64 planeStep8 = uint64(rowStep8) * fTile.Height();
  const uint64 planeStep16 = uint64(fRowStep16) * fMaxRows;
  const uint32 n = fPlanes == 3 ? 3 : 1;
  // Half of the divisor, added before the shift so that the result rounds to nearest. At shift 14
  // this is 8192.
  const int64 round = int64(1) << (fShift - 1);
  for (int32 r = 0; r < int32(piece.Height()); ++r) {
    // Input is placed relative to the whole tile, while output starts at the head of fBuffer16 for
    // each piece.
    const uint64 in = uint64(piece.t - fTile.t + r) * rowStep8 + uint64(piece.l - fTile.l);
    uint16* out = fBuffer16 + uint64(r) * fRowStep16;
    for (uint32 c = 0; c < piece.Width(); ++c) {
      // All planes are read into linear before any is written, since each output plane may need
      // every input plane.
      int64 linear[4];
      for (uint32 p = 0; p < fPlanes; ++p) linear[p] = fTable[fBuffer8[p * planeStep8 + in + c]];
      for (uint32 p = 0; p < fPlanes; ++p) {
        int64 sum;
        if (p < n) {
          sum = round;
          for (uint32 j = 0; j < n; ++j) sum += int64(fMatrix[p][j]) * linear[j];
          sum >>= fShift;
        } else {
          sum = linear[p];  // a plane beyond the matrix passes through its curve only
        }
        // Negative matrix entries can push a sum below zero and gains can push it past 65535;
        // clamping keeps the cast from wrapping.
        out[p * planeStep16 + c] = static_cast<uint16>(std::clamp<int64>(sum, 0, 65535));
      }
    }
  }
  fImage.Put(PlanarBuffer(piece, fFirstPlane, fPlanes, fRowStep16, planeStep16, ttShort, fBuffer16));
}

void wz_TiledContentWriter::StoreLevels(dng_int_rect rect) {
  const uint64 planeStep = uint64(fRowStep16) * fMaxRows;
  // rect and edge always describe the step above the one being made: the full image first, then
  // the level 1 image. That is why rect is taken by value and replaced at the end of each pass.
  dng_int_rect edge = fImage.Bounds();
  for (uint32 level = 1; level <= 2; ++level) {
    std::unique_ptr<dng_image>& image = fLevel[level - 1];
    // Level 2 is made from level 1's samples, so without a level 1 image neither is filled.
    if (!image) return;
    const int32 grid = 1 << level;
    // Pairs of rows and columns must not straddle two pieces, except at the image's far edge. A
    // piece starting at row 4 passes for level 1, but its halved start of 2 is no multiple of 4,
    // so level 2 is dropped.
    const bool onGrid = rect.t % grid == 0 && rect.l % grid == 0 && (rect.b % grid == 0 || rect.b == edge.b) &&
                        (rect.r % grid == 0 || rect.r == edge.r);
    if (!onGrid) {
      // This level and the ones below it are dropped for the rest of the decode.
      for (uint32 l = level; l <= 2; ++l) fLevel[l - 1].reset();
      return;
    }
    const dng_int_rect& own = image->Bounds();
    // At the far edge the level image's own bounds are used, so odd sizes round up: the last row
    // of a 5-row image, 4 to 5, becomes 2 to 3.
    const dng_int_rect half(rect.t / 2, rect.l / 2, rect.b == edge.b ? own.b : rect.b / 2,
                            rect.r == edge.r ? own.r : rect.r / 2);
    const uint32 rows = rect.Height(), cols = rect.Width();
    const uint32 outRows = half.Height(), outCols = half.Width();
    // Guards against a level image whose size is not half, rounded up, of the one above it; the
    // averages would not line up with it.
    if (outRows == 0 || outCols == 0 || outRows != (rows + 1) / 2 || outCols != (cols + 1) / 2) {
      for (uint32 l = level; l <= 2; ++l) fLevel[l - 1].reset();
      return;
    }
    for (uint32 p = 0; p < fPlanes; ++p) {
      uint16* plane = fBuffer16 + p * planeStep;
      // Reducing in place works because output row y and column x never lie beyond their sources
      // at 2y and 2x. The ascending order is needed: a sample is overwritten only after it has
      // been read.
      for (uint32 y = 0; y < outRows; ++y) {
        const uint16* a = plane + uint64(2 * y) * fRowStep16;
        // With an odd number of rows the last one is paired with itself.
        const uint16* b = plane + uint64(std::min(2 * y + 1, rows - 1)) * fRowStep16;
        uint16* out = plane + uint64(y) * fRowStep16;
        for (uint32 x = 0; x < outCols; ++x) {
          const uint32 c0 = 2 * x, c1 = 2 * x + 1;
          // Averages four samples with rounding: 10, 11, 12 and 14 sum to 47, and (47 + 2) >> 2
          // gives 12. An odd last column averages just its two rows.
          out[x] = c1 < cols ? uint16((uint32(a[c0]) + a[c1] + b[c0] + b[c1] + 2) >> 2)
                             : uint16((uint32(a[c0]) + b[c0] + 1) >> 1);
        }
      }
    }
    image->Put(PlanarBuffer(half, fFirstPlane, fPlanes, fRowStep16, planeStep, ttShort, fBuffer16));
    // fBuffer16 now holds the halved samples with unchanged steps, ready as input for the next
    // level.
    rect = half;
    edge = own;
  }
}

// ---------------------------------------------------------------------------
// The engine reader's lossy JPEG tiles

void wz_read_image::DecodeLossyJPEG(dng_host&, dng_image& image, const dng_int_rect& tileArea, uint32 plane,
                                    uint32 planes, uint32 photometricInterpretation, uint32 jpegDataSize,
                                    const uint8* jpegDataInMemory) {
  int32 colorCode = 0;
  switch (planes) {
    case 1: colorCode = kNXJPEGColorGray; break;
    case 3:
      // Lab samples are asked for unconverted, because the codec's change to RGB would spoil them.
      colorCode =
          photometricInterpretation == 8 || photometricInterpretation == 9 ? kNXJPEGColorUnconverted : kNXJPEGColorRGB;
      break;
    case 4: colorCode = kNXJPEGColorCMYK; break;
    default: dng_throw_bad_format();
  }
  if (!jpegDataInMemory || jpegDataSize == 0) dng_throw_bad_format();
  nxjpeg_ensure_lib_init();
  int32 cell = 0;
  try {
    NXJPEGDecodeOptions options;
    NXJPEGDecodeOptionsInitDefault(&options);
    NXJPEG::Decoder decoder(jpegDataInMemory, jpegDataSize, options, false);
    NXJPEGHeader header;
    decoder.ReadHeader(header);
    // The frame must match the tile exactly, as the writer places pixels by the tile's area. The
    // engine error thrown here passes through RaiseCodecFailure unchanged.
    if (header.width != tileArea.Width() || header.height != tileArea.Height() || header.componentCount != planes) {
      dng_throw_bad_format();
    }
    wz_TiledContentWriter writer(image, tileArea, plane, planes, cell);
    decoder.ReadTiledContent(colorCode, writer);
  } catch (...) {
    RaiseCodecFailure(cell, dng_error_bad_format);
  }
  if (cell) dng_throw_exception(cell);
}

// ---------------------------------------------------------------------------
// The DCT encoder's front end

namespace {

// scale becomes the encoder's quality value; chroma switches both subsample and blend.
struct QualityStep {
  real64 scale;
  uint8 chroma;
};

// Coarsest to finest. The chroma flag turns off at index 7, whose scale is
// larger than index 6's.
constexpr QualityStep kQuality[13] = {{3.0, 1},  {2.4, 1}, {1.5, 1},  {1.3, 1},  {1.0, 1},   {0.76, 1}, {0.5, 1},
                                      {0.65, 0}, {0.4, 0}, {0.25, 0}, {0.15, 0}, {0.075, 0}, {0.025, 0}};

constexpr int32 kSinkCapacity = 8192;

// Scales from this one up may meet coefficients the built-in tables lack.
constexpr real64 kBuiltInTablesFinestScale = 0.75;

}  // namespace

// The output record handed to the DCT encoder: bytes gather in one 8192-byte
// buffer and reach Write a block at a time.
struct wz_raw_jpeg_sink {
  // Must stay the first member: the encoder passes back only a dct_stream pointer, and Put casts
  // it to the whole sink.
  dct_stream s = {};
  RawJPEGEncoder* owner = nullptr;
  std::vector<uint8> buffer;

  // Writes out what the buffer holds; false after a failed write.
  bool Drain() {
    // The byte count is taken before the pointers are reset. Resetting comes before the write, so
    // the buffer counts as empty even if the write fails.
    const uint32 n = static_cast<uint32>(s.next - s.base);
    s.next = s.base;
    s.count = s.size;
    if (n == 0 || s.error) return !s.error;
    try {
      owner->Write(s.base, n);
      return true;
    } catch (...) {
      // Exceptions stop here and do not pass through the codec's frames; the error flag and the
      // owner's stored code carry the failure to Encode.
      StoreFirst(owner->fErrorCode, wz_current_error_code(dng_error_write_failure));
      s.error = 1;
      return false;
    }
  }

  // The flush callback: empties the buffer, then stores the byte handed in. It ignores Drain's
  // result, since a failure shows in the error flag that Encode tests.
  static int Put(int value, dct_stream* stream) {
    auto* self = reinterpret_cast<wz_raw_jpeg_sink*>(stream);
    if (stream->end || stream->error) return -1;
    self->Drain();
    // The end signal has all 16 low bits set, as -1 does, so an ordinary data byte of 0xFF is not
    // mistaken for it.
    if ((value & 0xFFFF) == 0xFFFF) {
      stream->end = 1;
      stream->count = 0;
      return value;
    }
    *stream->next++ = uint8(value);
    --stream->count;
    return value;
  }

  // Installed as the fill callback. The sink only takes output, so a request for input is marked
  // as an error.
  static int Error(dct_stream* stream) {
    stream->error = 1;
    stream->count = 0;
    return -1;
  }
};

// The lock is held for the object's whole life, not just during Encode, so encoders exist one at a
// time and should be short-lived. The destructor releases it, also when Encode throws.
RawJPEGEncoder::RawJPEGEncoder() { gJPEGMutex.Lock(); }

RawJPEGEncoder::~RawJPEGEncoder() { gJPEGMutex.Unlock(); }

void RawJPEGEncoder::Encode(uint32 rows, uint32 columns, uint32 planes, std::optional<uint32> qualityIndex,
                            int32 process, bool optimise, dng_abort_sniffer* sniffer) {
  // Index 12 is the last of the 13 entries in kQuality; a missing index is refused rather than
  // given a default.
  if (!qualityIndex || *qualityIndex > 12) dng_throw_program_error("JPEG quality index");
  if (rows < 1 || columns < 1 || rows > kWZMaxJPEGSide || columns > kWZMaxJPEGSide) {
    dng_throw_program_error("JPEG size");
  }
  if (planes < 1 || planes > 4) dng_throw_program_error("JPEG planes");
  fErrorCode = 0;
  const QualityStep& q = kQuality[*qualityIndex];
  dct_encode_params params = {};
  params.quality = q.scale;
  params.subsample = q.chroma;
  params.blend = q.chroma;
  params.reserved = 0;
  params.color_transform = 1;
  params.columns = static_cast<int32_t>(columns);
  params.rows = static_cast<int32_t>(rows);
  params.colors = static_cast<int16_t>(planes);
  params.color_choice = planes == 3 ? 0 : 2;
  params.process = process;
  // The DCT encoder's built-in Huffman tables stop short of the largest
  // coefficients that coarse scales leave in extreme detail (a pixel
  // checkerboard): there the tables are always made for the image.
  params.optimise = optimise || q.scale >= kBuiltInTablesFinestScale ? 1 : 0;
  params.progressive_script = 1;

  wz_raw_jpeg_sink sink;
  try {
    sink.buffer.assign(kSinkCapacity + 2, 0);
  } catch (const std::bad_alloc&) {
    dng_throw_memory_full();
  }
  sink.owner = this;
  sink.s.base = sink.s.next = sink.buffer.data();
  sink.s.count = sink.s.size = kSinkCapacity;
  sink.s.flush = wz_raw_jpeg_sink::Put;
  sink.s.fill = wz_raw_jpeg_sink::Error;

  dct_stream* handle = dct_encode_open(&sink.s, &params);
  if (!handle) dng_throw_memory_full();
  // Closes the encoder on every way out, including a throw from GetRow or an abort. Being declared
  // after sink, it is destroyed first, while the sink that the encoder refers to still exists.
  struct Closer {
    dct_stream* h;
    ~Closer() { dct_encode_close(h); }
  } closer{handle};
  // Prefers the code of the exception caught in Drain over the general write failure.
  auto raiseFailure = [&] { dng_throw_exception(fErrorCode ? fErrorCode : dng_error_write_failure); };

  const size_t rowBytes = size_t(columns) * planes;
  for (uint32 row = 0; row < rows; ++row) {
    const uint8* data = GetRow(row);
    dct_encode_write(data, 1, rowBytes, handle);
    // The encoder's handle and the sink have separate error flags, so both are tested after each
    // row, before more data is prepared.
    if (handle->error || sink.s.error) raiseFailure();
    dng_sniff_for_abort(sniffer);
  }
  dct_encode_finish(handle);
  if (handle->error || sink.s.error) raiseFailure();
  // Output short of a full buffer may still be waiting after the finish call, and without this the
  // end of the JPEG would be lost.
  if (!sink.Drain()) dng_throw_exception(fErrorCode ? fErrorCode : dng_error_write_failure);
}

void wz_RawJPEGEncoder::Write(const void* bytes, uint32 count) { fStream.WriteBytes(bytes, count); }

const uint8* wz_RawJPEGEncoder::GetRow(uint32 row) {
  const dng_pixel_buffer& b = fBuffer;
  const int32 r = b.fArea.t + int32(row);
  const uint32 planes = b.fPlanes, cols = b.fArea.Width();
  // Rows already stored as packed 8-bit pixels are handed over without a copy. A single plane
  // needs no particular plane step.
  if (b.fPixelType == ttByte && b.fColStep == int32(planes) && (planes == 1 || b.fPlaneStep == 1)) {
    return b.ConstPixel_T<uint8>(r, b.fArea.l, b.fPlane);
  }
  if (b.fPixelType != ttByte && b.fPixelType != ttShort) dng_throw_program_error("JPEG samples");
  // The row buffer is reused, so a returned pointer holds good only until the next call.
  fRow.resize(size_t(cols) * planes);
  for (uint32 c = 0; c < cols; ++c) {
    for (uint32 p = 0; p < planes; ++p) {
      const int32 col = b.fArea.l + int32(c);
      // 16-bit samples are clipped, not scaled: 200 stays 200 and 300 becomes 255. They are
      // therefore expected to hold values in the 8-bit range already.
      const uint32 v = b.fPixelType == ttByte ? *b.ConstPixel_T<uint8>(r, col, b.fPlane + p)
                                              : std::min<uint32>(*b.ConstPixel_T<uint16>(r, col, b.fPlane + p), 255);
      fRow[size_t(c) * planes + p] = uint8(v);
    }
  }
  return fRow.data();
}

void WriteLossyJPEGTile(dng_host&, dng_stream& stream, const dng_pixel_buffer& buffer, wz_jpeg_quality quality) {
  wz_write_jpeg(stream, buffer, int32(quality.Level()));
}

void wz_image_writer::EncodeJPEGTile(dng_host& host, dng_stream& stream, const dng_pixel_buffer& buffer,
                                     int32 quality) {
  WriteLossyJPEGTile(host, stream, buffer, wz_jpeg_quality::ForDirectory(quality));
}

void wz_image_writer::EncodeRawJPEG(dng_host& host, dng_stream& stream, const dng_image& image,
                                    wz_jpeg_quality quality) {
  // The encoder takes an index into its table of 13 steps, which a quality of the real form does
  // not supply.
  if (quality.IsRealForm()) dng_throw_program_error("JPEG quality of the real form");
  const uint32 level = quality.Level();
  const dng_int_rect area = image.Bounds();
  if (area.IsEmpty()) dng_throw_program_error("JPEG size");
  // Planes after the third are left out of the JPEG.
  const uint32 planes = std::min<uint32>(image.Planes(), 3);
  const uint32 sampleSize = image.PixelSize();
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fPlane = 0;
  buffer.fPlanes = planes;
  buffer.fPixelType = image.PixelType();
  buffer.fPixelSize = sampleSize;
  // Packed interleaved layout, chosen to match GetRow's direct path, so 8-bit images are encoded
  // without a second copy.
  buffer.fColStep = int32(planes);
  buffer.fPlaneStep = 1;
  buffer.fRowStep = int32(area.Width() * planes);
  // Holds the whole image at once. The block must outlive the encoder, which reads rows from it
  // through buffer.
  std::unique_ptr<dng_memory_block> block(host.Allocate(uint64(area.Width()) * area.Height() * planes * sampleSize));
  buffer.fData = block->Buffer();
  image.Get(buffer);
  // Built only after the pixels have been fetched, so the global JPEG lock is not held during
  // image.Get.
  wz_RawJPEGEncoder encoder(stream, buffer);
  encoder.Encode(level, host.Sniffer());
}
