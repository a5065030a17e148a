/*
 * Gathers the steps that makers' readers share around a negative: setting crops, calibration,
 * blacks and mosaic phase, unpacking 12-bit rows, choosing an embedded preview and packing the
 * source file into a compressed block. A reader looks up the model code first, then makes the
 * negative, which takes the EXIF record out of the parsed info, so whatever needs that record has
 * to run earlier. Crop and size come before the preview shortcut, which measures candidates
 * against the negative's final size. The setters leave the negative as it was when their input
 * does not fit.
 */
#include "raw/formats/wz_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_ifd.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/input/wz_camera_models.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_preview.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"

namespace {

// The extensions the engine knows as raw files, in the order it tries them.
constexpr std::array<const char*, 27> kRawExtensions = {"TIF", "CRW", "NEF", "RAF", "ORF", "MRW", "DCR", "MOS", "RAW",
                                                        "PEF", "SRF", "DNG", "X3F", "CR2", "ERF", "SR2", "KDC", "MFW",
                                                        "MEF", "ARW", "NRW", "RW2", "RWL", "IIQ", "3FR", "FFF", "SRW"};

// The length test comes first because stepping back by more than the text holds would leave the
// string. Letters are folded by hand for a to z alone, so the answer does not depend on the
// locale.
bool EndsWithNoCase(const std::string& text, const std::string& end) {
  if (end.size() > text.size()) return false;
  return std::equal(end.begin(), end.end(), text.end() - int64(end.size()), [](char a, char b) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    return upper(a) == upper(b);
  });
}

// The input is compressed in pieces of this size, and it is also the block size of the memory
// stream that collects the result.
constexpr uint32 kForkBlockSize = 65536;
// zlib's bound for a 64 KiB block stays below this.
constexpr uint32 kForkOutputSize = 66560;

// Writes one file's data fork and the words that close it. It relies on wz_write_compressed_fork
// leaving the output just past the last packed block.
void WriteForks(dng_host& host, dng_stream& input, dng_stream& output) {
  wz_write_compressed_fork(host, input, output);
  output.WriteZeros(12);  // an empty resource fork and two empty type codes
}

}  // namespace

std::span<const char* const> wz_raw_file_extensions() { return kRawExtensions; }

int32 wz_unread_file_error(const std::string& path) {
  // ".TIF" is also in the extension list, so without this earlier test the loop would report an
  // ordinary TIFF as an unsupported raw file.
  if (EndsWithNoCase(path, ".TIF")) return dng_error_bad_format;
  for (const char* extension : kRawExtensions) {
    if (EndsWithNoCase(path, std::string(".") + extension)) return wz_error_unsupported_raw;
  }
  return dng_error_bad_format;
}

void wz_center_default_crop(dng_negative& negative, const dng_int_point& size) {
  // A rational that is zero, infinite or undefined becomes 0, so the integer conversion never sees
  // a value it cannot hold for those reasons. 5472.4 becomes 5472 and 5472.5 becomes 5473.
  const auto rounded = [](const dng_unsigned_rational& r) {
    const real64 v = r.AsReal64() + 0.5;
    return v > 0 && std::isfinite(v) ? int64(v) : int64(0);
  };
  int64 cropH = rounded(negative.DefaultCropSizeH()), cropV = rounded(negative.DefaultCropSizeV());
  const int64 width = std::max<int64>(size.h, 0), height = std::max<int64>(size.v, 0);
  // A crop larger than the image would put the origin before it.
  if (cropH > width) {
    // The stored crop is rewritten when it has to be clipped and not otherwise, so a fractional
    // size that fits keeps its fraction although the origin is worked out from the rounded one.
    cropH = width;
    negative.SetDefaultCropSize(dng_unsigned_rational(uint32(cropH), 1), negative.DefaultCropSizeV());
  }
  if (cropV > height) {
    cropV = height;
    // The horizontal size is read back from the negative, so a clip made just above is kept.
    negative.SetDefaultCropSize(negative.DefaultCropSizeH(), dng_unsigned_rational(uint32(cropV), 1));
  }
  // An odd remainder is cut down: a width of 6001 with a crop of 5472 leaves 529 and gives the
  // origin 264.
  negative.SetDefaultCropOrigin(dng_unsigned_rational(uint32((width - cropH) / 2), 1),
                                dng_unsigned_rational(uint32((height - cropV) / 2), 1));
}

void wz_fit_default_crop(dng_negative& negative, const dng_int_point& size) {
  // Each side in the crop size's own denominator, so a crop in parts of a
  // pixel stays one.
  const auto fit = [](dng_unsigned_rational& origin, dng_unsigned_rational& crop, int32 side) {
    const real64 length = std::max(side, 0);
    // A crop that already fits, or one with a zero denominator, is left alone. With side 80,
    // origin 10 and crop 100, the crop becomes 70; with origin 90 the origin drops to 0 and the
    // crop becomes 80.
    if (crop.d == 0 || origin.AsReal64() + crop.AsReal64() <= length) return false;
    if (origin.AsReal64() >= length) origin = dng_unsigned_rational(0, 1);
    // Rounding down in the crop's own units keeps origin plus crop within the side. A crop of
    // 201/2 from origin 0 on a side of 80 becomes 160/2.
    crop = dng_unsigned_rational(uint32(std::floor((length - origin.AsReal64()) * crop.d)), crop.d);
    return true;
  };
  dng_unsigned_rational originH = negative.DefaultCropOriginH(), originV = negative.DefaultCropOriginV();
  dng_unsigned_rational cropH = negative.DefaultCropSizeH(), cropV = negative.DefaultCropSizeV();
  // Both axes are worked out before the test below, so a cut on one does not skip the other.
  const bool cutH = fit(originH, cropH, size.h), cutV = fit(originV, cropV, size.v);
  if (!cutH && !cutV) return;
  negative.SetDefaultCropOrigin(originH, originV);
  negative.SetDefaultCropSize(cropH, cropV);
}

void wz_set_calibration_matrices(dng_negative& negative, const dng_matrix& matrix) {
  const uint32 channels = negative.ColorChannels();
  // The channel count has to be settled on the negative before this call. On a mismatch not even
  // the signature is written, so matrices and signature stay in step.
  if (matrix.Rows() != channels || matrix.Cols() != channels || channels == 0) return;
  dng_matrix rounded(matrix);
  for (uint32 r = 0; r < channels; ++r) {
    for (uint32 c = 0; c < channels; ++c) rounded[r][c] = std::round(matrix[r][c] * 10000.0) / 10000.0;
  }
  negative.SetCameraCalibrationSignature("com.kelbo");
  // The same matrix goes into both slots, so the calibration does not change with the illuminant a
  // converter interpolates for.
  negative.SetCameraCalibration1(rounded);
  negative.SetCameraCalibration2(rounded);
}

void wz_set_calibration_diagonal(dng_negative& negative, const dng_vector& diagonal) {
  wz_set_calibration_matrices(negative, diagonal.AsDiagonal());
}

// Three values make a 3 x 3 matrix, so on a negative with another channel count this sets nothing.
void wz_set_calibration_rgb(dng_negative& negative, real64 r, real64 g, real64 b) {
  wz_set_calibration_diagonal(negative, dng_vector_3(r, g, b));
}

void wz_adopt_bayer_raw_image(dng_negative& negative, std::unique_ptr<dng_image>& image, uint32 phase) {
  negative.SetStage1Image(std::move(image));
  negative.SetBayerMosaic(phase);
}

void wz_adopt_quad_raw_image(dng_negative& negative, std::unique_ptr<dng_image>& image, uint32 pattern) {
  negative.SetStage1Image(std::move(image));
  negative.SetQuadMosaic(pattern);
}

// Compares the shifted pattern with each phase in turn. The offsets count by their parity alone:
// red, green / green, blue seen from top 1, left 0 reads green, blue / red, green, which is phase
// 3.
uint32 wz_bayer_phase_of(const uint8 (&cells)[2][2], uint32 top, uint32 left, uint32 fallback) {
  // The four phases' red and blue cells; the other two are green.
  static const uint8 kPhases[4][2][2] = {{{1, 0}, {2, 1}}, {{0, 1}, {1, 2}}, {{2, 1}, {1, 0}}, {{1, 2}, {0, 1}}};
  for (uint32 p = 0; p < 4; ++p) {
    bool same = true;
    for (uint32 r = 0; r < 2; ++r)
      for (uint32 c = 0; c < 2; ++c) same = same && kPhases[p][r][c] == cells[(r + top) & 1][(c + left) & 1];
    if (same) return p;
  }
  return fallback;
}

uint32 wz_ifd_bayer_phase(const dng_ifd& ifd, uint32 top, uint32 left, uint32 fallback) {
  // Checked before the cells are read, because the four entries taken below describe the whole
  // pattern only when it repeats every two rows and columns.
  if (ifd.fCFARepeatPatternRows != 2 || ifd.fCFARepeatPatternCols != 2) return fallback;
  const uint8 cells[2][2] = {{ifd.fCFAPattern[0][0], ifd.fCFAPattern[0][1]},
                             {ifd.fCFAPattern[1][0], ifd.fCFAPattern[1][1]}};
  return wz_bayer_phase_of(cells, top, left, fallback);
}

uint32 wz_exif_bayer_phase(const dng_exif* exif, uint32 fallback) {
  if (!exif || exif->fCFARepeatPatternRows != 2 || exif->fCFARepeatPatternCols != 2) return fallback;
  // The indices are swapped against those in wz_ifd_bayer_phase, since here the first index is the
  // column. Reading them the other way would swap phases 0 and 3 and leave 1 and 2 as they are.
  const uint8 cells[2][2] = {{exif->fCFAPattern[0][0], exif->fCFAPattern[1][0]},
                             {exif->fCFAPattern[0][1], exif->fCFAPattern[1][1]}};
  return wz_bayer_phase_of(cells, 0, 0, fallback);
}

void wz_set_colour_blacks(dng_negative& negative, const real64 (&rggb)[4], uint32 phase) {
  // Phase 1 is red, green / green, blue; the others move the red cell.
  const uint32 redRow = phase == 1 || phase == 0 ? 0 : 1, redCol = phase == 1 || phase == 3 ? 0 : 1;
  real64 cells[4];
  for (uint32 r = 0; r < 2; ++r)
    for (uint32 c = 0; c < 2; ++c) {
      const bool onRedRow = r == redRow, onRedCol = c == redCol;
      // Picks the colour from the cell's place relative to red: same row and column is red, same
      // row is the first green, same column the second green, neither is blue. In phase 0 the
      // blacks 128, 129, 130, 131 land on the cells as 129, 128, 131, 130.
      cells[r * 2 + c] = rggb[onRedRow ? (onRedCol ? 0 : 1) : (onRedCol ? 2 : 3)];
    }
  negative.SetQuadBlacks(cells[0], cells[1], cells[2], cells[3]);
}

void wz_set_maker_neutral(dng_negative& negative, const wz_shared& shared) {
  const dng_vector& neutral = shared.fMakerNeutral;
  // One zero or negative level would make the neutral useless, so the negative then keeps the
  // neutral it has.
  if (neutral.Count() == 3 && neutral.MinEntry() > 0) negative.SetCameraNeutral(neutral);
}

const wz_ifd* wz_info_ifd(const wz_info& info, uint32 index) {
  // The count is tested before the array is touched. An empty slot or a directory of another class
  // also gives a null pointer, so callers test just the result.
  return index < info.fIFDCount ? dynamic_cast<const wz_ifd*>(info.fIFD[index].get()) : nullptr;
}

int32 wz_maker_model_code(wz_info& info) {
  wz_shared& shared = info.Shared();
  // The lookup needs the EXIF record, so this has to run before wz_make_maker_negative moves that
  // record away. The code found is returned, not stored here.
  if (shared.fModelCode == kWZUnknownModel && info.fExif) return wz_find_model_code(*info.fExif, shared);
  return shared.fModelCode;
}

std::unique_ptr<wz_negative> wz_make_maker_negative(dng_host& host, wz_info& info, int32 code, const char* mime) {
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  if (mime) negative->Metadata().SetSourceMIME(mime);
  // From here on the parsed info has no EXIF record. A reader that may still decline the file has
  // to do so before this call, or the readers tried next would lack it.
  if (info.fExif) negative->Metadata().SetExif(std::move(info.fExif));
  wz_apply_model_defaults(host, *negative, uint32(code));
  return negative;
}

void wz_ifd0_base_orientation(dng_negative& negative, const wz_info& info) {
  const wz_ifd* first = wz_info_ifd(info, 0);
  // The range is checked before the conversion, so a missing or damaged tag leaves the base
  // orientation unchanged.
  if (first && first->fOrientation >= 1 && first->fOrientation <= 8)
    negative.Metadata().SetBaseOrientation(dng_orientation(first->fOrientation));
}

bool wz_from_negative_cache(dng_host& host, wz_negative& negative) {
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  return engine && engine->ReadFromNegativeCache(negative);
}

void wz_put_sample_rows(dng_image& image, uint32 top, uint32 rows, uint32 columns, const uint16* samples) {
  const dng_int_rect& bounds = image.Bounds();
  dng_pixel_buffer buffer;
  // The bottom edge is exclusive: top 16 with 16 rows covers rows 16 to 31 below the image's own
  // top.
  buffer.fArea = dng_int_rect(bounds.t + int32(top), bounds.l, bounds.t + int32(top + rows), bounds.l + int32(columns));
  buffer.fPlane = 0;
  buffer.fPlanes = 1;
  buffer.fColStep = 1;
  // Steps count samples, not bytes, and the rows lie end to end, so a row step equals the column
  // count passed in, padding samples included.
  buffer.fRowStep = int32(columns);
  buffer.fPlaneStep = 1;
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  // The buffer type holds a plain pointer, but Put copies out of the buffer and does not write to
  // it.
  buffer.fData = const_cast<uint16*>(samples);
  image.Put(buffer);
}

void wz_read_packed12_padded(dng_host& host, dng_stream& stream, dng_image& image, bool lowNibbleFirst) {
  const dng_int_rect& bounds = image.Bounds();
  const uint64 width = bounds.Width(), height = bounds.Height();
  // Rounded up to whole groups: a width of 4592 takes 460 groups, which is 7360 bytes and 4600
  // samples a row, the last 8 of them clipped when the row is put.
  const uint64 groups = (width + 9) / 10;
  const uint64 rowBytes = groups * 16;
  const uint64 length = stream.Length();
  const uint64 position = stream.Position();
  // The position is compared first because the unsigned subtraction would wrap to a huge remainder
  // for a position past the end.
  if (position > length || rowBytes * height > length - position) dng_throw_end_of_file();
  if (width == 0 || height == 0) return;
  constexpr uint32 kBand = 16;
  const uint64 columns = groups * 10;
  // Sized by the padded column count, not the image's width, because the inner loop writes all ten
  // samples of the last group too.
  std::unique_ptr<dng_memory_block> band = host.Allocate(columns * std::min<uint64>(height, kBand) * 2);
  std::vector<uint8> row(rowBytes);
  for (uint64 top = 0; top < height; top += kBand) {
    host.SniffForAbort();
    const uint64 rows = std::min<uint64>(kBand, height - top);
    uint16* out = band->Buffer_T<uint16>();
    for (uint64 r = 0; r < rows; ++r) {
      stream.ReadBytes(row.data(), uint32(rowBytes));
      uint16* samples = out + r * columns;
      for (uint64 g = 0; g < groups; ++g) {
        // Each group starts from its own multiple of 16. The five pairs use up 15 bytes, and the
        // padding byte is passed by not being read.
        const uint8* b = row.data() + g * 16;
        for (uint32 pair = 0; pair < 5; ++pair, b += 3) {
          // The bytes 12 34 56 (hexadecimal) give the samples 412 and 563 with the low nibble
          // first, and 123 and 456 otherwise.
          if (lowNibbleFirst) {
            *samples++ = uint16(b[0] | (b[1] & 0x0F) << 8);
            *samples++ = uint16(b[1] >> 4 | b[2] << 4);
          } else {
            *samples++ = uint16(b[0] << 4 | b[1] >> 4);
            *samples++ = uint16((b[1] & 0x0F) << 8 | b[2]);
          }
        }
      }
    }
    wz_put_sample_rows(image, uint32(top), uint32(rows), uint32(columns), band->Buffer_T<uint16>());
  }
}

// Packs the whole input from its first byte, whatever its position, and puts the position back
// afterwards. The output must allow a position past its present end, since each block is written
// before its table entry. Numbers are written in the output's byte order.
void wz_write_compressed_fork(dng_host& host, dng_stream& input, dng_stream& output) {
  const uint64 saved = input.Position();
  struct restore {
    dng_stream& s;
    uint64 at;
    // Runs on every way out, exceptions included, so the caller's stream stands where it stood.
    ~restore() { s.SetPositionUnchecked(at); }
  } restoreInput{input, saved};
  const uint64 length = input.Length();
  if (length > 0xFFFFFFFFu) dng_throw_program_error("fork of 4 GiB or more");
  const uint64 start = output.Position();
  output.WriteUInt32(uint32(length));
  // An empty input is just the zero length word, with no offset table.
  if (length == 0) return;
  const uint64 blocks = (length + kForkBlockSize - 1) / kForkBlockSize;
  std::unique_ptr<dng_memory_block> in = host.Allocate(kForkBlockSize);
  std::unique_ptr<dng_memory_block> out = host.Allocate(kForkOutputSize);
  // Offsets count from the start of the fork. The table has one entry more than there are blocks,
  // so each block ends where the next entry says. 100000 bytes make 2 blocks, a table at bytes 4,
  // 8 and 12, and a first block at 16.
  uint64 offset = 8 + 4 * blocks;
  output.WriteUInt32(uint32(offset));
  input.SetPositionUnchecked(0);
  for (uint64 k = 0; k < blocks; ++k) {
    host.SniffForAbort();
    const uint32 count = uint32(std::min<uint64>(length - k * kForkBlockSize, kForkBlockSize));
    input.ReadBytes(in->Buffer(), count);
    uLongf packed = kForkOutputSize;
    // The output buffer is large enough for any block, which leaves lack of memory as the failure
    // to expect here.
    if (compress(out->Buffer_T<Bytef>(), &packed, in->Buffer_T<Bytef>(), count) != Z_OK) dng_throw_memory_full();
    output.SetPositionUnchecked(start + offset);
    output.WriteBytes(out->Buffer(), uint32(packed));
    offset += packed;
    // The end of block k is known once it is packed, and it goes into entry k + 1. If the first of
    // two blocks packs to 40000 bytes, the entry at byte 8 becomes 40016.
    output.SetPositionUnchecked(start + 8 + 4 * k);
    output.WriteUInt32(uint32(offset));
  }
  // The last step wrote into the table, so the position has to go back behind the data for
  // whatever follows the fork.
  output.SetPositionUnchecked(start + offset);
}

std::unique_ptr<dng_memory_block> wz_make_original_raw_file_data(wz_host& host, dng_stream& stream) {
  if (!host.SourceDirectory() || host.SourcePath().empty()) dng_throw_program_error("no source file");
  // The block stores 32-bit lengths: a larger file would come back cut.
  if (stream.Length() > 0xFFFFFFFFu) return nullptr;
  dng_memory_stream block(host.Allocator(), host.Sniffer(), kForkBlockSize);
  // Set before the first word is written, as the lengths and offsets in this block are stored
  // big-endian.
  block.SetBigEndian();
  WriteForks(host, stream, block);
  bool companion = false;
  std::unique_ptr<dng_memory_block> thumbnail;
  try {
    thumbnail = host.ReadThumbnailFile();
  } catch (const dng_exception& e) {
    // Errors the host counts as transient go on to the caller, as a later try may succeed. Any
    // other failure is treated as a missing companion.
    if (host.IsTransientError(e.ErrorCode())) throw;
  }
  if (thumbnail) {
    dng_stream thm(thumbnail->Buffer(), uint32(thumbnail->LogicalSize()));
    WriteForks(host, thm, block);
    companion = true;
  }
  // These are the same 16 bytes WriteForks gives for an empty input: a zero length and the 12
  // bytes after it.
  if (!companion) block.WriteZeros(16);
  block.Flush();
  return block.CopyToMemoryBlock(host.Allocator());
}

bool wz_read_preview_shortcut(wz_host& host, dng_stream& stream, wz_negative& negative,
                              std::initializer_list<wz_preview_candidate> candidates, bool companion) {
  if (!host.UseEmbeddedPreview()) return false;
  // The longer final side is read from the negative here, so a reader has to set its crop before
  // it calls.
  wz_preview_chooser chooser(host, std::max(negative.FinalWidth(), negative.FinalHeight()));
  uint32 index = 0;
  for (const wz_preview_candidate& c : candidates) {
    // Absent directories are counted too, so an index less one is still the place in the list.
    // With the first of two left out, the second keeps index 2.
    ++index;
    if (c.ifd) {
      chooser.AddCandidate(
          index, wz_probe_preview_ifd(host, negative, stream, *c.ifd, c.adoptJPEG, c.cropToAspect, c.lenient));
    }
  }
  // Filled while the companion is probed and kept until the choice is made, so a winning companion
  // is read from this same stream.
  std::unique_ptr<dng_stream> companionStream;
  const uint32 companionIndex = index + 1;
  if (companion) chooser.AddCandidate(companionIndex, wz_read_companion_preview(host, negative, companionStream));
  const uint32 best = chooser.BestIndex();
  if (best == kWZNoPreview) return false;
  if (best == companionIndex) return companionStream && wz_read_preview_stream(host, negative, *companionStream);
  const wz_preview_candidate& c = *(candidates.begin() + (best - 1));
  // The flags are those used for the probe, so the frame that is read is the one that was
  // measured.
  return wz_read_preview_ifd(host, negative, stream, *c.ifd, c.adoptJPEG, c.cropToAspect, c.lenient);
}
