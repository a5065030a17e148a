/*
 * Turns a Phase One TIFF file into a negative: it finds the header block, looks up the model's
 * fixed geometry and checks the file against it before building anything. The parsed header lives
 * in the shared record, so later steps see what earlier ones stored there. ReadPhaseOneNegative
 * sets metadata, crop and exposure first, then may leave early with a preview, for a host that
 * needs no image or on a cache hit, and decodes the samples last. Opcodes are appended in the
 * order they must run, with the trim after the decoder's own in the first list.
 */
#include "raw/formats/wz_phase_one_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/formats/wz_phase_one_calibration.h"
#include "raw/formats/wz_phase_one_decoder.h"
#include "raw/formats/wz_phase_one_stitch.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_camera_models.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_preview.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"

namespace {

constexpr uint32 kPhaseOneSignature = 0x526177;  // "Raw"
constexpr uint64 kPhaseOneSearch = 32;           // bytes of the file the block may start in
constexpr uint32 kIQ180 = 314;
constexpr uint32 kCredo80 = 124;

// The value of a header entry as a position in the file.
uint64 PhaseOneOffset(uint64 base, uint32 value) { return base + value; }

// A matching mark switches the stream to its byte order, because the signature can only be read in
// that order. The switch stays even when the signature then fails, so the caller must save and
// restore the old order. The signature fills the upper three bytes of the word; the lowest byte
// may hold anything.
bool PhaseOneBlockAt(dng_stream& stream, uint64 at, bool& big) {
  uint8 mark[4];
  stream.SeekForRead(at);
  stream.ReadBytes(mark, 4);
  if (std::memcmp(mark, "IIII", 4) != 0 && std::memcmp(mark, "MMMM", 4) != 0) return false;
  big = mark[0] == 'M';
  stream.SetBigEndian(big);
  return stream.ReadUInt32() >> 8 == kPhaseOneSignature;
}

}  // namespace

bool wz_parse_phaseone_header(dng_stream& stream, wz_shared& shared) {
  const uint64 length = stream.Length();
  const bool saved = stream.IsBigEndian();
  // The block follows the TIFF header, so it never starts at 0.
  uint64 base = 0;
  bool big = false;
  // Tries the positions 4, 8 and so on up to 24. The 12 bytes asked for cover the mark, the
  // signature and the directory offset read below, so none of these reads can pass the end of a
  // short file.
  for (uint64 at = 4; at + 8 <= kPhaseOneSearch && at + 12 <= length && base == 0; at += 4)
    if (PhaseOneBlockAt(stream, at, big)) base = at;
  if (base == 0) {
    stream.SetBigEndian(saved);
    return false;
  }
  stream.SeekForRead(base + 8);
  const uint64 directory = base + stream.ReadUInt32();
  // Testing the position first keeps the unsigned subtraction from wrapping; the 8 bytes are the
  // count and the spare word.
  if (directory > length || length - directory < 8) {
    stream.SetBigEndian(saved);
    return false;
  }
  stream.SeekForRead(directory);
  // Clamps the stated count to the entries that fit whole: a directory at 1000 in a file of 1100
  // bytes has room for (1100 - 1000 - 8) / 16 = 5.
  const uint64 count = std::min<uint64>(stream.ReadUInt32(), (length - directory - 8) / 16);
  // Filled locally and stored only after the last entry, so a failure on the way leaves no
  // half-read header in the shared record. A tag that occurs twice keeps its last value.
  wz_phase_one_header h;
  h.fPresent = true;
  h.fBigEndian = big;
  for (uint64 i = 0; i < count; ++i) {
    const uint64 entry = directory + 8 + 16 * i;
    // Each entry needs its own seek, since the temperature case below can move the stream
    // elsewhere.
    stream.SeekForRead(entry);
    const uint32 tag = stream.ReadUInt32();
    stream.ReadUInt32();  // type
    const uint32 size = stream.ReadUInt32();
    const uint32 value = stream.ReadUInt32();
    switch (tag) {
      case 0x100: h.fRotation = value; break;
      case 0x108: h.fRawWidth = value; break;
      case 0x109: h.fRawHeight = value; break;
      case 0x10E: h.fRawFormat = value; break;
      case 0x10F: h.fRawDataOffset = PhaseOneOffset(base, value); break;
      case 0x110:
        h.fCalibrationOffset = PhaseOneOffset(base, value);
        h.fCalibrationLength = size;
        break;
      // The keys sit in the entry's value field itself. Their position is kept, not the value,
      // because they are read later in the TIFF's byte order, which may differ from the block's.
      case 0x112: h.fKeysOffset = entry + 12; break;
      case 0x20B: h.fReadoutMode = value; break;
      case 0x210: {
        // A 32-bit float in the entry, or a double the entry points at.
        if (size == 8) {
          const uint64 at = PhaseOneOffset(base, value);
          if (at <= length && length - at >= 8) {
            stream.SeekForRead(at);
            const real64 t = stream.ReadReal64();
            h.fSensorTemperature = std::isfinite(t) ? t : 0.0;
          }
        } else {
          real32 f;
          // The word was already read in the block's byte order, so its bits are the float's and
          // only need copying.
          std::memcpy(&f, &value, 4);
          h.fSensorTemperature = std::isfinite(f) ? f : 0.0;
        }
        break;
      }
      case 0x21C: h.fRowOffsetTable = PhaseOneOffset(base, value); break;
      case 0x21D: h.fBlackLevel = value; break;
      case 0x21E: h.fCurveScale = value; break;
      case 0x21F: h.fRowBlackTable = PhaseOneOffset(base, value); break;
      case 0x222: h.fSplitColumn = value; break;
      case 0x223: h.fLeftRightRowBlackTable = PhaseOneOffset(base, value); break;
      case 0x224: h.fSplitRow = value; break;
      case 0x225: h.fColumnBlackTable = PhaseOneOffset(base, value); break;
      case 0x227: h.fSensorMode = value; break;
      default: break;
    }
  }
  stream.SetBigEndian(saved);
  shared.fPhaseOne = h;
  return true;
}

wz_phase_one_model wz_phaseone_model_for(int32 code, uint32 sensorMode) {
  // The trim is top, left, bottom, right in the raw frame, while the row and column seams count
  // from the trimmed corner: in the full mode of group 6, (5490 - 6) / 2 = 2742 is the middle row
  // and (7356 - 36) / 2 = 3660 the middle column.
  struct Row {
    uint32 group;
    bool binned;
    uint32 width, height, maxHeight;
    dng_int_rect trim;
    uint32 phase;
    int32 grow;
    uint32 origin;
    std::vector<int32> rows, columns;
  };
  // Groups 2 to 5 start on red at their trim, as LibRaw and dcraw read
  // those backs' files.
  static const Row kRows[] = {
      {1, false, 4134, 4128, 4128, {21, 26, 4115, 4122}, 3, -8, 4, {}, {}},
      {2, false, 4134, 5488, 5488, {20, 26, 5478, 4124}, 1, -8, 4, {}, {}},
      {3, false, 4984, 3728, 3728, {20, 40, 3718, 4964}, 1, -8, 4, {}, {}},
      {4, false, 6588, 4954, 4954, {22, 40, 4895, 6568}, 1, -8, 4, {}, {}},
      {5, false, 7308, 5494, 5494, {22, 40, 5463, 7288}, 1, -8, 4, {}, {}},
      {6, false, 7372, 5536, 5536, {6, 36, 5490, 7356}, 1, 0, 0, {2742}, {1820, 3660, 5500}},
      {6, true, 3712, 2792, 2792, {6, 36, 2746, 3695}, 1, 0, 0, {}, {}},
      {7, false, 9036, 6760, 6784, {6, 36, 6738, 9020}, 1, 0, 0, {3366}, {2236, 4492, 6748}},
      {7, true, 4544, 3416, 3416, {6, 36, 3370, 4526}, 1, 0, 0, {}, {}},
      {8, false, 10380, 7816, 7816, {8, 36, 7768, 10364}, 1, 0, 0, {3880}, {2572, 5164, 7756}},
      {8, true, 5216, 3932, 3932, {6, 36, 3886, 5200}, 1, -2, 0, {1940}, {1286, 2582, 3878}},
  };
  uint32 group = 0;
  switch (code) {
    case 298:
    case 300:
    case 305: group = 1; break;
    case 299:
    case 302:
    case 307: group = 2; break;
    case 301:
    case 306: group = 3; break;
    case 303:
    case 308: group = 4; break;
    case 304:
    case 310: group = 5; break;
    case 122:
    case 309:
    case 312: group = 6; break;
    case 123:
    case 311:
    case 313: group = 7; break;
    case 124:
    case 314: group = 8; break;
    default: return {};
  }
  // Groups 1 to 5 have no binned row, so the sensor mode is ignored for them; otherwise mode 1
  // would find no row and the model would be lost.
  const bool binned = group >= 6 && sensorMode == 1;
  for (const Row& r : kRows) {
    if (r.group != group || r.binned != binned) continue;
    return {r.group, r.width, r.height, r.maxHeight, r.trim, r.phase, r.grow, r.origin, r.rows, r.columns};
  }
  return {};
}

// An odd top flips bit 1 and an odd left flips bit 0. Group 1 trims at (21, 26), giving 2 ^ 0 ^ 3
// = 1; the other groups trim at even positions with offset 1, so every table row comes to 1. A
// changed trim must keep this parity or change the offset with it.
uint32 wz_phaseone_bayer_phase(const wz_phase_one_model& model) {
  return ((2 * (uint32(model.trim.t) & 1)) ^ (uint32(model.trim.l) & 1)) ^ model.phase;
}

// In group 8 the ramp meets the constant at ISO 100, where 1.06 * 100 / 35 is 3.0286. Groups 1 to
// 5 give 4.0 at ISO 400 and 0 up to ISO 100. A missing ISO, passed as 0, still gives 2.8 in groups
// 6 and 7 and 1.06 in group 8.
real64 wz_phaseone_iso_factor(uint32 group, uint32 iso) {
  if (group == 6 || group == 7) return iso == 50 ? 1.4 : 2.8;
  if (group == 8) {
    if (iso < 50) return 1.06;
    if (iso <= 100) return 1.06 * iso / 35.0;
    return 3.028571428571429;
  }
  return iso > 100 ? iso / 100.0 : 0.0;
}

void wz_read_phaseone_calibration_rgb(dng_stream& stream, const wz_shared& shared, dng_negative& negative) {
  const wz_phase_one_header& h = shared.fPhaseOne;
  const bool saved = stream.IsBigEndian();
  try {
    std::vector<wz_phase_one_calibration_entry> entries;
    wz_phaseone_calibration_directory(stream, h.fCalibrationOffset, h.fCalibrationLength, entries);
    for (const wz_phase_one_calibration_entry& e : entries) {
      if (e.fTag != 1052 || e.fSize != 8 || !e.fInside) continue;
      if (shared.fModelCode != int32(kIQ180)) {
        wz_set_calibration_rgb(negative, 1, 1, 1);
        continue;
      }
      stream.SeekForRead(e.fData);
      const real64 f0 = stream.ReadReal32(), f1 = stream.ReadReal32();
      const real64 r = 1.123 / f0, b = 0.979 / f1;
      // The range test also rejects a zero or NaN float, whose quotient is infinite or NaN. Two
      // floats of 1.0 pass and give (1.123, 1, 0.979); a rejected pair leaves the calibration as
      // it was.
      if (r >= 0.8 && r <= 1.25 && b >= 0.8 && b <= 1.25) wz_set_calibration_rgb(negative, r, 1, b);
    }
  } catch (...) {
    stream.SetBigEndian(saved);
    throw;
  }
  stream.SetBigEndian(saved);
}

std::unique_ptr<wz_negative> ReadPhaseOneNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != 42 || !info.fShared) return nullptr;
  wz_shared& shared = info.Shared();
  if (!shared.fPhaseOne.fPresent && !wz_parse_phaseone_header(stream, shared)) return nullptr;
  const wz_phase_one_header& h = shared.fPhaseOne;
  int32 code = shared.fModelCode;
  if (code == kWZUnknownModel && info.fExif) code = wz_find_model_code(*info.fExif, shared);
  const wz_phase_one_model model = wz_phaseone_model_for(code, h.fSensorMode);
  if (model.group == 0) return nullptr;
  // Only the full mode of group 7 has a real range of heights, 6760 to 6784; elsewhere both limits
  // are equal.
  if (h.fRawWidth != model.width || h.fRawHeight < model.height || h.fRawHeight > model.maxHeight) return nullptr;
  if (h.fRawDataOffset == 0) return nullptr;
  // Formats 1 and 4 are not raw data this reader knows.
  if (h.fRawFormat != 0 && h.fRawFormat != 2 && h.fRawFormat != 3 && h.fRawFormat != 5) return nullptr;
  shared.fModelCode = code;
  const bool binned = model.group >= 6 && h.fSensorMode == 1;

  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  negative->Metadata().SetSourceMIME("image/x-phaseone-raw");
  // Must be read before the next line, which moves the EXIF record out of info and leaves the
  // pointer there null.
  const uint32 exifISO = info.fExif ? info.fExif->fISOSpeedRatings[0] : 0;
  if (info.fExif) negative->Metadata().SetExif(std::move(info.fExif));
  wz_apply_model_defaults(host, *negative, uint32(code));

  const dng_int_rect& T = model.trim;
  negative->SetDefaultCropOrigin(dng_unsigned_rational(model.origin, 1), dng_unsigned_rational(model.origin, 1));
  // The crop lies inside the trimmed image. Group 1 trims to 4096 x 4094; a change of -8 leaves
  // 4088 x 4086, which with origin 4 keeps a border of 4 on each side.
  const int32 cropW = std::max(0, int32(T.Width()) + model.cropGrow);
  const int32 cropH = std::max(0, int32(T.Height()) + model.cropGrow);
  negative->SetDefaultCropSize(dng_unsigned_rational(uint32(cropW), 1), dng_unsigned_rational(uint32(cropH), 1));

  // Binned files are rated at a quarter of their ISO: in group 6 a stated 200 becomes 50 and gets
  // the factor 1.4 instead of 2.8.
  const uint32 iso = binned ? exifISO >> 2 : exifISO;
  const real64 u = wz_phaseone_iso_factor(model.group, iso);
  wz_noise_profile_adjust adjust = negative->NoiseProfileAdjust();
  if (u > 0) {
    // Adds to and scales the values the negative already holds, so the model defaults must be
    // applied before this. A factor of 2.8 adds about 1.49 stops, multiplies the noise by about
    // 1.67 and, rounded to 3, gives a shadow scale of 1/3.
    negative->SetBaselineExposure(negative->BaselineExposure() + std::log2(u));
    negative->SetBaselineNoise(negative->BaselineNoiseR().AsReal64() * std::sqrt(u));
    const uint32 n = uint32(std::max(0.0, std::trunc(u + 0.5)));
    if (n > 0) negative->SetShadowScale(dng_unsigned_rational(1, n));
    if (model.group >= 6) adjust.fNoiseScale = std::sqrt(u);
  }
  if (binned && model.group <= 7) {
    adjust.fMode = 1;
    negative->SetBaselineSharpness(negative->BaselineSharpnessR().AsReal64() * 0.6);
  } else if (binned) {
    adjust.fISOShift = -2.0;
  }
  // The adjustment is a local copy and has no effect until written back. For groups 1 to 5 nothing
  // above has changed it.
  if (model.group >= 6) negative->SetNoiseProfileAdjust(adjust);

  static constexpr uint32 kOrientation[4] = {0, 1, 3, 2};
  negative->SetRawOrientation(h.fRotation < 4 ? kOrientation[h.fRotation] : 0);
  // The header stands where the maker note would: none is carried on.
  shared.fMakerNoteCount = 0;
  shared.fMakerNoteOffset = 0;
  const wz_ifd* first = info.fIFDCount > 0 ? dynamic_cast<const wz_ifd*>(info.fIFD[0].get()) : nullptr;
  if (first && first->fOrientation >= 1 && first->fOrientation <= 8)
    negative->Metadata().SetBaseOrientation(dng_orientation(first->fOrientation));

  wz_host* engine = dynamic_cast<wz_host*>(&host);
  if (engine && engine->UseEmbeddedPreview() && first &&
      wz_read_preview_ifd(*engine, *negative, stream, *first, false, true, false))
    return negative;
  if (!host.NeedsImage()) return negative;

  // Stands before the cache lookup because a hit returns at once, and the negative needs its
  // camera calibration in that case too.
  wz_read_phaseone_calibration_rgb(stream, shared, *negative);
  if (engine && engine->ReadFromNegativeCache(*negative)) return negative;

  // The data, or the compressed rows' offset table, must be in the file
  // before a frame of up to 81 megapixels is allocated for it.
  const uint64 length = stream.Length();
  const bool plain = h.fRawFormat == 0 || h.fRawFormat == 2;
  // Two bytes per sample, or one 4-byte offset per row: a full group 8 frame of 10380 x 7816 needs
  // 162260160 bytes plain, but only 31264 for its row table. The product is formed in 64 bits.
  const uint64 need = plain ? uint64(h.fRawWidth) * h.fRawHeight * 2 : uint64(h.fRawHeight) * 4;
  const uint64 start = plain ? h.fRawDataOffset : h.fRowOffsetTable;
  // A compressed file without a row table passes here and is left to the decoder, which reports it
  // as bad format.
  if ((plain || start != 0) && (start > length || need > length - start)) dng_throw_end_of_file();
  const dng_int_rect bounds(0, 0, int32(h.fRawHeight), int32(h.fRawWidth));
  std::unique_ptr<dng_image> image = host.MakeImage(bounds, 1, ttShort);
  wz_phase_one_raw_layout layout;
  layout.fFormat = h.fRawFormat;
  layout.fDataOffset = h.fRawDataOffset;
  layout.fRowOffsetTable = h.fRowOffsetTable;
  layout.fBlackLevel = h.fBlackLevel;
  layout.fRowBlackTable = h.fRowBlackTable;
  layout.fLeftRightRowBlackTable = h.fLeftRightRowBlackTable;
  layout.fColumnBlackTable = h.fColumnBlackTable;
  layout.fSplitColumn = h.fSplitColumn;
  layout.fSplitRow = h.fSplitRow;
  {
    // The data follow the TIFF's byte order, whatever the header block's.
    TempBigEndian order(stream, info.fBigEndian);
    // The keys too, as the peers read them behind a big-endian header block.
    if (h.fRawFormat == 2 && h.fKeysOffset != 0) {
      stream.SeekForRead(h.fKeysOffset);
      layout.fKeys[0] = stream.ReadUInt16();
      layout.fKeys[1] = stream.ReadUInt16();
    }
    if (plain)
      wz_decode_phaseone_plain(host, layout, stream, *image);
    else
      wz_decode_phaseone_compressed(*image, host, *negative, stream, layout);
  }
  // The compressed decoder may have lowered the level, so the result goes back to the shared
  // record, which h also refers to.
  shared.fPhaseOne.fBlackLevel = layout.fBlackLevel;

  wz_phase_one_calibration_inputs calibration;
  calibration.fOffset = h.fCalibrationOffset;
  calibration.fLength = h.fCalibrationLength;
  calibration.fReadoutMode = h.fReadoutMode;
  calibration.fTemperature = h.fSensorTemperature;
  calibration.fCurveScale = h.fCurveScale;
  calibration.fSplitColumn = h.fSplitColumn;
  calibration.fSplitRow = h.fSplitRow;
  // Gets the full raw bounds and the phase before the trim's parity is applied, unlike the final
  // call below, which needs the phase of the trimmed image.
  wz_apply_phaseone_calibration(host, *negative, stream, calibration, bounds, model.phase);
  wz_add_phaseone_stitch_opcodes(model.columnSplits, *negative, model.group, model.rowSplits);

  negative->SetWhiteLevel(code == int32(kIQ180) || code == int32(kCredo80) ? 64000 : 65535);
  // Appended after the decoder's opcodes, which count rows and columns of the untrimmed frame. The
  // stitch opcodes are in the second list, so they run on the trimmed image, where the seam
  // positions apply.
  if (T.NotEmpty()) negative->OpcodeList1().Append(std::make_unique<dng_opcode_TrimBounds>(T));
  wz_adopt_bayer_raw_image(*negative, image, wz_phaseone_bayer_phase(model));
  return negative;
}
