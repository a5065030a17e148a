/*
 * Turns a Hasselblad file's calibration tables, dark rows and seam record into opcodes queued on a
 * negative; no pixel is changed here. The driver, wz_add_hasselblad_opcodes, copies the block into
 * memory, settles the byte order, then lets the table readers append to the first opcode list,
 * followed by the seam and the trim. Order matters: what precedes the trim works in full-image
 * coordinates, the second list's channel gains in trimmed ones. Offsets, flags and the model come
 * from wz_shared, and the raw image must already be read because its size is checked against the
 * block.
 */
#include "raw/formats/wz_hasselblad_calibration.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dng/files/dng_ifd.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_area_spec.h"
#include "dng/foundation/dng_bad_pixels.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_hasselblad_diffusion.h"
#include "raw/formats/wz_hasselblad_special_range.h"
#include "raw/formats/wz_hasselblad_stitch.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/pipe/wz_tile_stitch.h"

namespace {

constexpr uint64 kFlagDarkParity = uint64(1) << 1;
constexpr uint64 kFlagNoDiffusion = uint64(1) << 13;
// Both bits must be set to drop the defective columns: the test compares with the whole mask, so
// bit 14 or bit 29 alone leaves them in.
constexpr uint64 kFlagNoColumns = (uint64(1) << 14) | (uint64(1) << 29);
constexpr uint64 kFlagSpecialRange = uint64(1) << 32;

// The block read into memory: every table is read through this stream, so
// none reaches past the block (end of file).
struct CalibrationBlock {
  std::unique_ptr<dng_memory_block> bytes;
  std::unique_ptr<dng_stream> stream;
  uint32 version = 0;

  // There is one read position per block, so a call to At, U16 or U32 in the middle of a
  // sequential read moves it.
  dng_stream& At(uint64 offset) {
    stream->SeekForRead(offset);
    return *stream;
  }
  uint16 U16(uint64 offset) { return At(offset).ReadUInt16(); }
  uint32 U32(uint64 offset) { return At(offset).ReadUInt32(); }
};

// Builds one 80-byte record per image row. The first pass reads in file order; the second fills in
// what needs the following row or the scaled slopes. The height must not be 0, since height - 1
// would wrap.
void ReadDiffusion(dng_host& host, dng_negative& negative, CalibrationBlock& block, uint32 height, uint32 table) {
  const uint32 v = block.version;
  // Table values are signed 16-bit numbers with a common binary shift: with a shift of 14, 8192
  // reads as 0.5. The mask keeps the shift below 32, where 1u << n is defined.
  const real64 s = 1.0 / real64(1u << (block.At(41).ReadUInt8() & 31));
  real64 p[4];
  // Four gains chosen by parity, p[2 * (r & 1) + (c & 1)], which the second pass copies into h0.
  block.At(200);
  for (real64& x : p) x = int16(block.stream->ReadUInt16()) * s;
  uint64 rows = table;
  if (v >= 30) {
    block.At(table);
    block.stream->Skip(8);
    const uint32 start = block.stream->ReadUInt32(), kind = block.stream->ReadUInt32();
    if (v == 30 && kind != 10) dng_throw_bad_format("diffusion header");
    // The start counts from the head of the table. The 64-bit sum cannot wrap and slip past the
    // length check below.
    rows = uint64(table) + start;
  }
  // Ten 16-bit values make 20 bytes; the older record has 15 slots, five of them skipped, which
  // makes 30.
  const uint32 recordBytes = v >= 20 ? 20 : 30;
  // The whole table must lie in the block before anything is allocated.
  if (rows + uint64(height) * recordBytes > block.bytes->LogicalSize()) dng_throw_end_of_file();
  std::unique_ptr<dng_memory_block> records = host.Allocate(uint64(height) * sizeof(wz_hasselblad_diffusion_row));
  auto* out = records->Buffer_T<wz_hasselblad_diffusion_row>();
  std::memset(out, 0, size_t(height) * sizeof(wz_hasselblad_diffusion_row));
  dng_stream& in = block.At(rows);
  auto next = [&] { return int16(in.ReadUInt16()) * s; };
  std::vector<real64> centreEven, centreOdd;
  for (uint32 r = 0; r < height; ++r) {
    real32* e = out[r].fHalf[0];
    real32* o = out[r].fHalf[1];
    if (v >= 20) {
      e[1] = real32(next());
      e[5] = real32(next());
      o[1] = real32(next());
      o[5] = real32(next());
      e[6] = real32(next());
      o[6] = real32(next());
      e[2] = real32(next());
      o[2] = real32(next());
      e[7] = real32(next());
      o[7] = real32(next());
      // This layout stores one value per pair: west also serves east, and the north slope also
      // serves south. The centre weight is fixed at 1.
      e[4] = e[2];
      o[4] = o[2];
      e[9] = e[6];
      o[9] = o[6];
      e[8] = e[7];
      o[8] = o[7];
      e[3] = o[3] = 1.0f;
    } else {
      e[1] = real32(next());
      in.Skip(2);
      centreEven.push_back(next());
      e[4] = real32(next());
      e[5] = real32(next());
      o[1] = real32(next());
      in.Skip(2);
      // Centre weights are set aside because half of them are averaged with the following row,
      // which has not been read yet.
      centreOdd.push_back(next());
      o[4] = real32(next());
      o[5] = real32(next());
      e[6] = real32(next());
      o[6] = real32(next());
      // No west or east slope is taken from this layout, so h7 and h8 keep the zeros from the
      // memset.
      in.Skip(6);
      e[2] = e[4];
      o[2] = e[4];
      e[9] = e[6];
      o[9] = o[6];
    }
  }
  for (uint32 r = 0; r < height; ++r) {
    real32* e = out[r].fHalf[0];
    real32* o = out[r].fHalf[1];
    if (v < 20) {
      // The centre columns repeat their last row once.
      const uint32 n = std::min(r + 1, height - 1);
      // A row owns the centre weight of the columns that share its parity; the other is a mean
      // with the next row. In row 0, an even centre of 0.98 and an odd centre of 1.00 in row 1
      // give o[3] = 0.99.
      if (r % 2 == 0) {
        e[3] = real32(centreEven[r]);
        o[3] = real32((centreEven[r] + centreOdd[n]) / 2);
      } else {
        o[3] = real32(centreOdd[r]);
        e[3] = real32((centreEven[n] + centreOdd[r]) / 2);
      }
    }
    e[0] = real32(r % 2 == 0 ? p[0] : p[2]);
    o[0] = real32(r % 2 == 0 ? p[1] : p[3]);
    for (uint32 k : {6, 7, 8, 9}) {
      // Slopes are per column and carry a further factor of 2^-17: a stored slope of 0.5 adds
      // 0.015625 at column 4096.
      e[k] = real32(e[k] * (1.0 / 131072.0));
      o[k] = real32(o[k] * (1.0 / 131072.0));
    }
    // Odd columns take their slope from the even column to their left: h1 - h6 + 5 * h6 is h1 + 4
    // * h6 at column 5. This has to follow the scaling, or the unscaled slope would be subtracted.
    o[1] -= o[6];
    o[5] -= o[9];
    o[2] -= o[7];
    o[4] -= o[8];
  }
  negative.OpcodeList1().Append(std::make_unique<dng_opcode_HasselbladDiffusion>(records));
}

// Makes four gain maps, one for each position in the 2 x 2 mosaic cell, from grid points holding
// four samples each. A first word other than 1, a zero step or fewer than two points on a side
// means no maps, not an error.
void ReadGainMaps(dng_host& host, dng_negative& negative, CalibrationBlock& block, uint32 width, uint32 height,
                  uint32 at) {
  if (block.U16(at) != 1) return;
  const uint32 stepH = block.stream->ReadUInt16(), stepV = block.stream->ReadUInt16();
  const uint32 cols = block.stream->ReadUInt16(), rows = block.stream->ReadUInt16();
  if (stepH == 0 || stepV == 0 || cols < 2 || rows < 2) return;
  const uint64 points = uint64(rows) * cols;
  if (uint64(at) + 32 + points * 8 > block.bytes->LogicalSize()) dng_throw_end_of_file();
  const dng_point_real64 spacing(real64(stepV) / height, real64(stepH) / width);
  // Centres the grid on the image in relative units: 9 columns 100 pixels apart on a width of 1000
  // span 0.8, so the origin is 0.1.
  const dng_point_real64 origin((1.0 - (rows - 1) * spacing.v) / 2, (1.0 - (cols - 1) * spacing.h) / 2);
  std::unique_ptr<dng_gain_grid> grids[4];
  for (auto& g : grids)
    g = std::make_unique<dng_gain_grid>(host.Allocator(), dng_int_point(int32(rows), int32(cols)), spacing, origin, 1);
  // Points whose samples say nothing (all 0) keep gain 1.
  std::vector<uint8> empty(points, 0);
  dng_stream& in = block.At(uint64(at) + 32);
  for (uint32 r = 0; r < rows; ++r)
    for (uint32 c = 0; c < cols; ++c) {
      real64 g[4], sum = 0;
      for (real64& x : g) sum += (x = in.ReadUInt16());
      if (sum == 0) empty[uint64(r) * cols + c] = 1;
      // A sample is kept as its share of the point's sum, so overall brightness cancels out: four
      // equal samples give 0.25 each.
      for (uint32 k = 0; k < 4; ++k) grids[k]->Entry(r, c, 0) = real32(sum == 0 ? 0.25 : g[k] / sum);
    }
  for (uint32 k = 0; k < 4; ++k) {
    dng_gain_grid& grid = *grids[k];
    // The reference has to be taken before the loop overwrites shares with gains. With a reference
    // of 0.25, a share of 0.2 becomes a gain of 1.25.
    const real64 ref = grid.Interpolate(0, 0, 0, dng_int_rect(0, 0, 1, 1));
    for (uint32 r = 0; r < rows; ++r)
      for (uint32 c = 0; c < cols; ++c) {
        real32& e = grid.Entry(r, c, 0);
        const real64 gain = ref / e;
        e = empty[uint64(r) * cols + c] || !(e > 0) || !std::isfinite(gain) ? 1.0f : real32(gain);
      }
    // k = 0..3 starts at (0,0), (0,1), (1,0) and (1,1); with a pitch of 2 each map touches only
    // its own mosaic position.
    const dng_int_rect area(int32(k >> 1), int32(k & 1), int32(height), int32(width));
    negative.OpcodeList1().Append(
        std::make_unique<dng_opcode_GainMap>(dng_area_spec(area, 0, 1, 2, 2), std::move(grids[k])));
  }
}

// Queues one bad-pixel opcode per usable record, each covering a single column from the given row
// to the bottom of the image. Records of type 4 or outside the image are passed over without
// ending the loop.
void ReadDefectiveColumns(dng_negative& negative, CalibrationBlock& block, uint32 width, uint32 height, uint32 at) {
  const uint32 count = block.U16(at);
  if (uint64(at) + 2 + uint64(count) * 8 > block.bytes->LogicalSize()) dng_throw_end_of_file();
  for (uint32 i = 0; i < count; ++i) {
    const uint32 column = block.stream->ReadUInt16(), type = block.stream->ReadUInt16();
    const uint32 row = block.stream->ReadUInt16();
    block.stream->Skip(2);
    if (type == 4 || column >= width || row >= height) continue;
    auto set = std::make_unique<dng_bad_pixel_set>();
    set->AddRect(dng_int_rect(int32(row), int32(column), int32(height), int32(column) + 1));
    negative.OpcodeList1().Append(std::make_unique<dng_opcode_FixBadPixelsList>(std::move(set), 1));
  }
}

// The noise of the dark reference rows, or 1 when there are none to use.
real64 DarkSigma(dng_host& host, dng_stream& stream, const wz_shared& shared, uint32 width, uint32 darkStart) {
  const uint32 rows = shared.fHasselbladDarkRows, cols = shared.fHasselbladDarkColumns;
  if (shared.fHasselbladDarkData == 0 || rows < 7 || cols < width) return 1.0;
  // The first four dark rows are skipped. The offset is compared with the length first so that the
  // subtraction cannot wrap.
  const uint64 skip = 4 * uint64(cols) * 2, bytes = uint64(rows - 4) * cols * 2;
  const uint64 at = shared.fHasselbladDarkData;
  if (at > stream.Length() || skip + bytes > stream.Length() - at) dng_throw_end_of_file();
  std::unique_ptr<dng_memory_block> block = host.Allocate(bytes);
  uint16* v = block->Buffer_T<uint16>();
  stream.SeekForRead(at + skip);
  for (uint64 i = 0; i < bytes / 2; ++i) v[i] = stream.ReadUInt16();
  real64 mu[2] = {0, 0};
  if (shared.fHasselbladFlags & kFlagDarkParity) {
    for (uint32 p = 0; p < 2; ++p) {
      real64 sum = 0;
      uint64 n = 0;
      // The last two rows are left out as well: of 10 recorded rows, rows 4 to 7 are averaged.
      for (uint32 r = 0; r + 6 < rows; ++r) {
        const uint16* row = v + uint64(r) * cols;
        // Both callers' darkStart values are even, so p is the column's parity and matches mu[x &
        // 1]. The median over same-parity neighbours keeps a single hot pixel out of the mean.
        for (uint64 x = uint64(darkStart) + 2 + p; x + 2 < cols; x += 2) {
          sum += wz_median3_u16(row[x - 2], row[x], row[x + 2]);
          ++n;
        }
      }
      if (n) mu[p] = sum / real64(n);
    }
  }
  const int64 g = 2 * (int64(shared.fHasselbladDarkWindow[1]) - int64(shared.fHasselbladDarkWindow[0]));
  if (g < 0 || int64(cols) < g + int64(width) || width < 2) return 1.0;
  real64 sum = 0, squares = 0;
  // Only the first loaded row is measured; the test above ensures that g + width columns fit in
  // it.
  for (uint64 x = uint64(g); x < uint64(g) + width; ++x) {
    const real64 d = v[x] - mu[x & 1];
    sum += d;
    squares += d * d;
  }
  const real64 n = width;
  // Deviations 1 and 3 give (2 * 10 - 16) / 2 = 2, hence a sigma of about 1.41. The max stops
  // rounding from putting a negative number under the root.
  return std::sqrt(std::max(0.0, (n * squares - sum * sum) / (n * (n - 1))));
}

real64 RawBlack(const wz_info& info) {
  if (info.fIFDCount < 2 || !info.fIFD[1]) return 0.0;
  const dng_ifd& raw = *info.fIFD[1];
  if (raw.fNewSubFileType != 0 || raw.fBlackLevelRepeatRows == 0 || raw.fBlackLevelRepeatCols == 0) return 0.0;
  return raw.fBlackLevel[0][0][0];
}

// The file's seam correction, or false when it has none.
bool AddRecordedSeam(dng_host& host, dng_negative& negative, dng_stream& stream, const wz_shared& shared,
                     const dng_int_rect& left, const dng_int_rect& right, const dng_int_rect& area) {
  // True means that a record exists, even if its kind or degree is not handled, and that keeps the
  // caller from adding the computed stitch.
  if (shared.fHasselbladSeamRecord == 0) return false;
  const uint32 count = shared.fHasselbladSeamCount;
  stream.SeekForRead(shared.fHasselbladSeamRecord);
  uint32 taken = 0;
  // Values past the record's count read as 0, so a short record has zero trailing coefficients.
  auto next = [&] { return taken++ < count ? stream.ReadTagValueAsReal64(ttSRational) : 0.0; };
  const int64 kind = int64(next());
  dng_opcode_sequence& list = negative.OpcodeList1();
  if (kind == 1) {
    real64 c[4];
    for (real64& x : c) x = next();
    wz_hasselblad_append_phase_offsets(list, left, right, c, false);
  } else if (kind == 2 || kind == 3) {
    const int64 degree = int64(next());
    if (degree < 0 || degree > 2) return true;
    real64 c[3] = {0, 0, 0};
    // A degree of 1 reads two coefficients and leaves c[2] at 0.
    for (int64 i = 0; i <= degree; ++i) c[i] = next();
    if (kind == 2)
      wz_hasselblad_append_level_tables(host, list, left, right, c);
    else
      wz_hasselblad_append_row_deltas(host, list, left, right, area.t, c);
  }
  return true;
}

}  // namespace

// For 5, 9, 7 this is max(5, min(9, 7)) = 7.
uint16 wz_median3_u16(uint16 a, uint16 b, uint16 c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

void wz_add_hasselblad_gain_polynomial(real64 gain, const dng_int_rect& area, dng_negative& negative) {
  // A first-degree polynomial with no constant term multiplies by the gain, at every second row
  // and column from the area's corner.
  const real64 coefficients[2] = {0.0, gain};
  negative.OpcodeList2().Append(
      std::make_unique<dng_opcode_MapPolynomial>(dng_area_spec(area, 0, 1, 2, 2), 1, coefficients));
}

// The rectangles start at 0 or 1 because the trim has already moved the area's corner to the
// origin. The red, green, green, blue layout relies on that corner being on an even row and
// column.
void wz_add_hasselblad_channel_gains(dng_host&, const dng_int_rect& area, const wz_shared& shared,
                                     dng_negative& negative) {
  if (shared.fHasselbladCalibrationVersion < 30 || shared.fHasselbladGains.Count() < 3 || area.IsEmpty()) return;
  const int32 h = int32(area.Height()), w = int32(area.Width());
  const dng_vector& g = shared.fHasselbladGains;
  auto add = [&](real64 gain, int32 top, int32 left) {
    if (gain != 1.0 && gain > 0.0) wz_add_hasselblad_gain_polynomial(gain, dng_int_rect(top, left, h, w), negative);
  };
  add(g[0], 0, 0);
  if (g[1] != 1.0) {
    add(g[1], 0, 1);
    add(g[1], 1, 0);
  }
  add(g[2], 1, 1);
}

std::unique_ptr<wz_stitch_parameters> wz_hasselblad_stitch_settings(int32 model) {
  if (model != 11 && model != 12) return nullptr;
  auto settings = std::make_unique<wz_stitch_parameters>();
  // For model 12 the boundaries are the middle of its fixed trimmed area: (9004 - 40) / 2 = 4482
  // and (6724 - 8) / 2 = 3358. Changing that area means changing these.
  settings->fColBoundaries = {model == 11 ? 4092 : 4482};
  if (model == 12) settings->fRowBoundaries = {3358};
  settings->fDarkLimit = 0.0;
  settings->fBrightLimit = model == 11 ? 0.03125 : 0.125;
  settings->fMismatchThreshold = std::make_unique<wz_stitch_noise_threshold>(3.0);
  settings->fModelThreshold = std::make_unique<wz_stitch_noise_threshold>(2.0);
  return settings;
}

void wz_add_hasselblad_stitch_settings(const wz_shared& shared, dng_negative& negative) {
  std::unique_ptr<dng_opcode> opcode =
      wz_make_tile_stitch_opcode(wz_hasselblad_stitch_settings(shared.fHasselbladModel));
  if (opcode) negative.OpcodeList2().Append(std::move(opcode));
}

void wz_add_hasselblad_opcodes(dng_host& host, dng_negative& negative, dng_stream& stream, wz_info& info,
                               const dng_int_rect& area) {
  const wz_shared* found = dynamic_cast<const wz_shared*>(info.fShared.get());
  if (!found || !negative.Stage1Image()) dng_throw_program_error("Hasselblad calibration without a raw image");
  const wz_shared& shared = *found;
  const uint32 width = negative.Stage1Image()->Width(), height = negative.Stage1Image()->Height();
  dng_opcode_sequence& list1 = negative.OpcodeList1();
  const int32 model = shared.fHasselbladModel;

  if (shared.fHasselbladFlags & kFlagSpecialRange)
    list1.Append(std::make_unique<dng_opcode_HasselbladSignedSpecialRange>());

  const uint64 base = shared.fHasselbladCalibration;
  bool bigEndian = stream.IsBigEndian();
  if (base != 0) {
    const uint64 size = shared.fHasselbladCalibrationSize;
    // The 512-byte minimum covers the fixed header fields read below, the last of which end at
    // byte 208.
    if (base > stream.Length() || size > stream.Length() - base || size < 512) dng_throw_end_of_file();
    CalibrationBlock block;
    block.bytes = host.Allocate(size);
    stream.SeekForRead(base);
    stream.ReadBytes(block.bytes->Buffer(), uint32(size));
    block.stream = std::make_unique<dng_stream>(block.bytes->Buffer(), uint32(size));
    // The signature tells the file's byte order, which the dark rows and the
    // seam record share.
    const uint8* mark = block.bytes->Buffer_T<uint8>();
    // The signature is compared byte by byte because the byte order is not known yet; with neither
    // spelling, the stream's own order stands.
    if (mark[0] == 'N' && mark[1] == 'I' && mark[2] == 'A' && mark[3] == 'G') bigEndian = true;
    if (mark[0] == 'G' && mark[1] == 'A' && mark[2] == 'I' && mark[3] == 'N') bigEndian = false;
    block.stream->SetBigEndian(bigEndian);
    block.version = block.U16(32);
    // Row records and grid spacing are tied to the image size, so a block for another size cannot
    // be applied.
    if (block.U16(44) != width || block.U16(46) != height) dng_throw_bad_format("calibration size");
    const uint32 diffusion = block.U32(96), columns = block.U32(108), gains = block.U32(144);
    if (!(shared.fHasselbladFlags & kFlagNoDiffusion) && diffusion != 0 && height > 0)
      ReadDiffusion(host, negative, block, height, diffusion);
    if (gains != 0) ReadGainMaps(host, negative, block, width, height, gains);
    if ((shared.fHasselbladFlags & kFlagNoColumns) != kFlagNoColumns && columns != 0)
      ReadDefectiveColumns(negative, block, width, height, columns);
  }

  // Holds the order for the dark-row and seam reads below and restores the stream's own when the
  // function ends.
  TempBigEndian order(stream, bigEndian);
  if ((model == 8 || model == 9) && area.NotEmpty()) {
    const int32 seam = model == 8 ? 3271 : 3631;
    // The two halves are matched only if each keeps at least 16 columns of the area.
    if (area.l + 16 <= seam && seam <= area.r - 16) {
      const dng_int_rect left(area.t, area.l, area.b, seam), right(area.t, seam, area.b, area.r);
      // A recorded seam wins; the estimated one also needs a calibration block.
      if (!AddRecordedSeam(host, negative, stream, shared, left, right, area) && base != 0) {
        const real64 sigma = DarkSigma(host, stream, shared, width, model == 8 ? 6626 : 7346);
        list1.Append(std::make_unique<dng_opcode_HasselbladStitch>(left, right, sigma, RawBlack(info), model));
      }
    }
  }
  // The trim goes last on this list because the opcodes before it address untrimmed rows and
  // columns.
  if (area.NotEmpty()) list1.Append(std::make_unique<dng_opcode_TrimBounds>(area));
  wz_add_hasselblad_channel_gains(host, area, shared, negative);
  wz_add_hasselblad_stitch_settings(shared, negative);
}
