// The Canon maker note. Every tag's bytes are read once, bounded by what
// the tag and the stream hold; a word the tag does not hold is missing,
// and whatever needs it is skipped.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_fields.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_camera_models.h"
#include "raw/input/wz_shared.h"

namespace {

// No Canon tag we read is longer; larger ones are read only this far.
constexpr uint32 kMaxTagBytes = 1u << 16;

// A tag's bytes copied out of the stream, with accessors that assemble 16-bit and 32-bit values in
// the stream's byte order. Reading past the held bytes raises end-of-file, so the parsers compare
// Words(), Longs() or Bytes() with what they need before they read.
class tag_data {
 public:
  tag_data(dng_stream& stream, uint32 type, uint32 count, uint64 offset) : fBigEndian(stream.IsBigEndian()) {
    const uint64 length = stream.Length();
    // The product is formed in 64 bits, so a huge count cannot wrap to a small size. A type whose
    // size comes back as 0 counts as one byte per value.
    const uint64 want = uint64(count) * std::max<uint32>(1, tiff_type_size(type));
    // An offset at or past the end gives 0 here instead of an unsigned underflow; the object is
    // then empty. A SHORT tag claiming 50000 values wants 100000 bytes and is held to 65536 by the
    // next line.
    const uint64 have = offset < length ? length - offset : 0;
    fBytes.resize(static_cast<size_t>(std::min<uint64>({want, have, kMaxTagBytes})));
    stream.SetPositionUnchecked(offset);
    if (!fBytes.empty()) stream.ReadBytes(fBytes.data(), static_cast<uint32>(fBytes.size()));
  }

  uint32 Bytes() const { return static_cast<uint32>(fBytes.size()); }
  // Rounds down: a tag of 7 bytes holds 3 words and 1 long, and the odd byte is reachable only by
  // byte offset.
  uint32 Words() const { return Bytes() / 2; }
  uint32 Longs() const { return Bytes() / 4; }
  bool HasWord(uint32 i) const { return uint64(i) < Words(); }
  uint32 Word(uint32 i) const { return Get16(2 * uint64(i), fBigEndian); }
  // Reinterprets the 16 bits as two's complement, so 0xFFF0 gives -16 and not 65520.
  int32 SignedWord(uint32 i) const { return int16(Word(i)); }
  uint32 Long(uint32 i) const { return LongAt(4 * uint64(i)); }
  // Takes a byte offset with no alignment demand. The bytes 12 34 56 78 (hex) give 0x12345678 in a
  // big-endian stream and 0x78563412 in a little-endian one.
  uint32 LongAt(uint64 byte) const {
    const uint32 a = Get16(byte, fBigEndian), b = Get16(byte + 2, fBigEndian);
    return fBigEndian ? (a << 16 | b) : (b << 16 | a);
  }
  // Ignores the stream's byte order; tag 0x000D reads its words this way.
  uint32 LittleWordAt(uint64 byte) const { return Get16(byte, false); }

 private:
  uint32 Get16(uint64 byte, bool big) const {
    if (byte + 2 > fBytes.size()) dng_throw_end_of_file();
    const uint32 a = fBytes[byte], b = fBytes[byte + 1];
    return big ? (a << 8 | b) : (b << 8 | a);
  }

  std::vector<uint8> fBytes;
  bool fBigEndian;
};

bool In(int32 code, std::initializer_list<int32> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Both ends belong to the range.
bool InRange(int32 code, int32 lo, int32 hi) { return code >= lo && code <= hi; }

// Appends one point per valid entry, with centre and size as fractions of the image size in words
// 6 and 7. The checks come before the first push, so a malformed tag adds nothing; they raise the
// internal-check error, which the caller catches.
void ParseAFPoints(const tag_data& d, std::vector<wz_af_point>& points) {
  auto check = [](bool ok) {
    if (!ok) dng_throw_exception(dng_error_internal_check);
  };
  check(d.Words() >= 8);
  const uint32 n = d.Word(2), v = d.Word(3), w = d.Word(6), h = d.Word(7);
  // w and h are divisors below, and v sizes the arrays, so zeros must be refused here.
  check(n != 0 && v >= 1 && v <= n && w != 0 && h != 0);
  // One bit per point in 16-bit words, rounded up: 45 points need 3 words.
  const uint32 sets = (v + 15) / 16;
  check(d.Words() >= 4 * v + 2 * sets + 8);
  // Four arrays of v words follow the 8-word header, then two bit sets. For v = 9 they start at 8,
  // 17, 26 and 35, the sets at 44 and 45, and the tag must hold 46 words.
  const uint32 widths = 8, heights = widths + v, xs = heights + v, ys = xs + v, set1 = ys + v, set2 = set1 + sets;
  for (uint32 i = 0; i < v; ++i) {
    wz_af_point p;
    const uint32 bit = 1u << (i % 16);
    // The second bit set feeds fFlag1 and the first feeds fFlag2.
    p.fFlag1 = (d.Word(set2 + i / 16) & bit) != 0;
    p.fFlag2 = (d.Word(set1 + i / 16) & bit) != 0;
    // Positions are signed offsets from the image centre, hence the 0.5. With w = 4000, an offset
    // of -1000 becomes 0.25.
    p.fCenterH = real64(d.SignedWord(xs + i)) / w + 0.5;
    // Subtracted because positive offsets point up while the result grows downwards: 500 with h =
    // 2000 becomes 0.25.
    p.fCenterV = 0.5 - real64(d.SignedWord(ys + i)) / h;
    p.fWidth = real64(d.Word(widths + i)) / w;
    p.fHeight = real64(d.Word(heights + i)) / h;
    points.push_back(p);
  }
}

// Custom functions: groups of (identifier, value count, values) entries.
// The walk stops at the tag's end whatever the counts claim.
void ParseCustomFunctions(const tag_data& d, uint32 tagCount, bool& flag0203) {
  // The first long must repeat the tag's size in bytes; otherwise the layout is not the expected
  // one and the flag keeps its value.
  if (d.Longs() < 2 || d.Long(0) != 4 * uint64(tagCount)) return;
  const uint32 groups = d.Long(1);
  const uint64 end = d.Bytes();
  uint64 pos = 8;
  for (uint32 g = 0; g < groups; ++g) {
    // Each group starts with a 12-byte header whose third long is the entry count. As each pass
    // uses up at least these 12 bytes, a false group count cannot keep the loop running beyond the
    // held bytes.
    if (pos + 12 > end) return;
    const uint32 entries = d.LongAt(pos + 8);
    pos += 12;
    for (uint32 e = 0; e < entries; ++e) {
      if (pos + 12 > end) return;
      const uint32 id = d.LongAt(pos), count = d.LongAt(pos + 4), value = d.LongAt(pos + 8);
      // Both 1 and other values are stored, so a later entry with this identifier overrides an
      // earlier one.
      if (id == 0x0203) flag0203 = value == 1;
      // Skips the identifier, the count and the values: 12 bytes for one value, 20 for three. In
      // 64 bits a huge count moves pos past the end, where the next check stops the walk.
      pos += 8 + 4 * uint64(count);
    }
  }
}

// Where a model keeps its white-balance records: base is the word index of record 0, and records
// lie 5 words apart, of which the first four are used. For {63, 4, 3}, record A starts at word 83
// and record B at word 78.
struct ColorLayout {
  uint32 base;
  int32 recordA;  // -1: none
  int32 recordB;
};

// The colour-data layout of a model, or none.
bool ColorLayoutOf(int32 model, ColorLayout& out) {
  if (model == 1)
    out = {24, 3, -1};
  else if (In(model, {2, 9, 16, 23}))
    out = {63, 3, -1};
  else if (In(model, {3, 4, 7, 10, 12, 17, 18, 19, 20, 24, 25, 26, 29, 30}))
    out = {63, 4, 3};
  else if (model == 6)
    out = {34, 1, -1};
  else if (In(model, {8, 11}))
    out = {63, 13, 12};
  else if (In(model, {14, 15, 22}))
    out = {25, 2, -1};
  else if (model == 27)
    out = {63, 8, -1};
  else if (model == 28)
    out = {63, 13, -1};
  else if (In(model, {42, 58}))
    out = {71, -1, -1};
  else if (In(model, {43, 44, 45, 54, 55, 56}))
    out = {71, 10, -1};
  else
    return false;
  return true;
}

// The as-shot record of model 1 follows its white-balance setting.
uint32 AsShotRecord(int32 model, int32 whiteBalance) {
  // Other models keep the as-shot values in record 0, as does model 1 for a setting that is not
  // listed.
  if (model != 1) return 0;
  switch (whiteBalance) {
    case 1: return 3;
    case 2: return 5;
    case 3: return 6;
    case 4: return 7;
    case 5: return 9;
    case 6: return 2;
    case 8: return 4;
    case 9: return 8;
    default: return 0;
  }
}

// The four words of a record, when the tag holds them all and none is 0.
bool Record(const tag_data& d, uint32 words, uint32 at, uint32 out[4]) {
  // Compared in 64 bits so that the sum cannot wrap. On failure out may be partly overwritten, so
  // its contents count only after true.
  if (uint64(at) + 4 > words) return false;
  for (uint32 i = 0; i < 4; ++i) {
    out[i] = d.Word(at + i);
    // The callers divide by these values, so a zero makes the whole record unusable.
    if (out[i] == 0) return false;
  }
  return true;
}

// Fills the neutral, the two reference records and the white and black levels, each from word
// positions chosen by the model code. The model must therefore be known already, and for model 1
// the white-balance setting too.
bool ParseColorData(const tag_data& d, uint32 words, wz_shared& s) {
  ColorLayout layout;
  if (ColorLayoutOf(s.fModelCode, layout)) {
    uint32 w[4];
    // Without a usable as-shot record the levels are not read either. A model without a layout
    // skips this block and still gets its levels.
    if (!Record(d, words, layout.base + 5 * AsShotRecord(s.fModelCode, s.fCanonWhiteBalance), w)) return false;
    s.fMakerNeutral = dng_vector(3);
    // The neutral is the reciprocal of the multipliers, with the two greens averaged: 2048, 1024,
    // 1024, 1536 give 0.5, 1.0 and about 0.667.
    s.fMakerNeutral[0] = 1024.0 / w[0];
    s.fMakerNeutral[1] = 2048.0 / (real64(w[1]) + w[2]);
    s.fMakerNeutral[2] = 1024.0 / w[3];
    if (layout.recordA >= 0 && Record(d, words, layout.base + 5 * uint32(layout.recordA), w)) {
      const real64 g = (real64(w[1]) + w[2]) / 2;
      // Record A is kept as red and blue over green.
      s.fWhiteRecordA[0] = w[0] / g;
      s.fWhiteRecordA[1] = w[3] / g;
    }
    if (layout.recordB >= 0 && Record(d, words, layout.base + 5 * uint32(layout.recordB), w)) {
      const real64 g = (real64(w[1]) + w[2]) / 2;
      // Record B is kept the other way up, as green over red and green over blue; code using both
      // must not mix the two forms.
      s.fWhiteRecordB[0] = g / w[0];
      s.fWhiteRecordB[1] = g / w[3];
    }
  }
  const int32 m = s.fModelCode;
  int32 white = -1;
  if (In(m, {11, 28}))
    white = 509;
  else if (In(m, {19, 20, 30}))
    white = 724;
  else if (m == 26)
    white = 720;
  else if (m == 27)
    white = 484;
  // The positions depend on the model, not on the tag's length, so a shorter tag leaves the level
  // as it was.
  if (white >= 0 && uint32(white) < words) s.fMakerWhiteLevel = d.Word(uint32(white));
  int32 black = -1;
  if (In(m, {4, 10, 12, 18, 19, 20, 25, 26, 30}))
    black = 231;
  else if (In(m, {8, 28}))
    black = 276;
  else if (m == 11)
    black = 504;
  else if (m == 27)
    black = 251;
  else if (InRange(m, 42, 45) || InRange(m, 54, 56) || m == 58)
    black = 264;
  // The four black levels are taken together or not at all.
  if (black >= 0 && uint32(black) + 4 <= words) {
    for (uint32 i = 0; i < 4; ++i) s.fMakerBlackLevel[i] = d.Word(uint32(black) + i);
  }
  return true;
}

void ParseRadialTable(const tag_data& d, wz_shared& s) {
  const uint32 words = d.Words();
  if (words < 4) return;
  auto bad = [] { dng_throw_bad_format(); };
  // The two table versions are told apart by different words: word 2 equal to 1 is tested first,
  // and only then word 3 equal to 2.
  const bool v1 = d.Word(2) == 1;
  const bool v2 = !v1 && d.Word(3) == 2;
  try {
    // The valid flag is set last, after the six pairs have passed. Radii and gains lie in separate
    // runs here, gains from word 13 and radii from word 19.
    if (v1 && words >= 50) {
      s.fVignetteTable1Extra = d.Word(6);
      if (d.Word(11) == 0 || d.Word(12) == 0) bad();
      s.fVignetteScale[0] = d.Word(11);
      s.fVignetteScale[1] = d.Word(12);
      for (uint32 i = 0; i < 6; ++i) {
        const uint32 gain = d.Word(13 + i), radius = d.Word(19 + i);
        // Radii must rise strictly, so equal neighbours are refused too; this also keeps the
        // difference between neighbouring radii from being zero. The first radius has no
        // predecessor to compare with.
        if (gain >= 8192 || radius >= 4096 || (i > 0 && radius <= s.fVignetteTable1[i - 1])) bad();
        s.fVignetteTable1[i] = uint16(radius);
        s.fVignetteTable1[6 + i] = uint16(gain);
      }
      s.fVignetteTable1Valid = true;
    } else if (v2 && words >= 66 && In(s.fModelCode, {45, 54, 55, 56})) {
      if (d.Word(11) == 0 || d.Word(12) == 0) bad();
      s.fVignetteScale[0] = d.Word(11);
      s.fVignetteScale[1] = d.Word(12);
      // Here radius and gain alternate: pair 0 is at words 19 and 20, pair 6 at 31 and 32. The
      // table stores them apart, radii at 0 to 6 and gains at 7 to 13.
      for (uint32 i = 0; i < 7; ++i) {
        const uint32 radius = d.Word(19 + 2 * i), gain = d.Word(20 + 2 * i);
        if (gain == 0 || (i == 0 && (radius != 0 || gain != 8192)) || (i > 0 && radius <= s.fVignetteTable2[i - 1])) {
          bad();
        }
        s.fVignetteTable2[i] = uint16(radius);
        s.fVignetteTable2[7 + i] = uint16(gain);
      }
      s.fVignetteTable2Valid = true;
    }
  } catch (const dng_exception& e) {
    // Only the rejections raised above are absorbed; other errors go on to the caller.
    if (e.ErrorCode() != dng_error_bad_format) throw;
    // Values are stored while they are being checked, so a rejected table has left part of itself
    // behind. The scale and the table of the version being read are cleared together.
    s.fVignetteScale[0] = s.fVignetteScale[1] = 0;
    if (v1) {
      std::fill(std::begin(s.fVignetteTable1), std::end(s.fVignetteTable1), 0);
      s.fVignetteTable1Valid = false;
      s.fVignetteTable1Extra = 0;
    } else {
      std::fill(std::begin(s.fVignetteTable2), std::end(s.fVignetteTable2), 0);
      s.fVignetteTable2Valid = false;
    }
  }
}

void SetSerialNumber(dng_exif& exif, uint32 value) {
  if (exif.fCameraSerialNumber.NotEmpty()) return;
  char text[32];
  if (exif.fModel.Matches("Canon EOS-1D")) {
    // The high half is printed in hex and the low half as five decimal digits: 0x12345678 gives
    // 1234 and 22136, so "123422136".
    std::snprintf(text, sizeof(text), "%X%05u", value >> 16, value & 0xFFFF);
  } else {
    std::snprintf(text, sizeof(text), "%u", value);
  }
  exif.fCameraSerialNumber.Set(text);
}

void SetFirmware(dng_exif& exif, dng_utf8_string text) {
  text.TrimLeadingBlanks();
  // Strips the words in this order, so "Firmware Version 1.0.5" leaves "1.0.5". Text with neither
  // prefix is kept whole.
  if (text.RemovePrefix("Firmware")) text.TrimLeadingBlanks();
  if (text.RemovePrefix("Version")) text.TrimLeadingBlanks();
  if (text.NotEmpty() && exif.fFirmware.IsEmpty()) exif.fFirmware = text;
}

// The ISO of tag 0x0001's word 16.
void SetISOCode(dng_exif& exif, uint32 code) {
  // Must come before the next test: 0x7FFF has bit 0x4000 set too and would otherwise be stored as
  // ISO 16383.
  if (code == 0x7FFF) return;
  // With this bit set the low 14 bits are the ISO itself, so 0x40C8 gives 200; the remaining codes
  // go through the table below.
  if (code & 0x4000) {
    wz_exif::SetISO(exif, code & 0x3FFF);
    return;
  }
  switch (code) {
    case 16: wz_exif::SetISO(exif, 50); break;
    case 17: wz_exif::SetISO(exif, 100); break;
    case 18: wz_exif::SetISO(exif, 200); break;
    case 19: wz_exif::SetISO(exif, 400); break;
    case 20: wz_exif::SetISO(exif, 800); break;
    default: break;
  }
}

}  // namespace

// Handles one tag per call and keeps in the object what other tags need: 0x0010 sets fModelCode
// and 0x0004 sets fCanonWhiteBalance. Tags that test either must be parsed after those two. ISO,
// serial number, firmware and owner name are filled only while unset, so the first tag to supply
// one wins.
bool wz_shared::ParseCanonMakerNoteTag(dng_stream& stream, dng_exif& exif, uint32 tagCode, uint32 tagType,
                                       uint32 tagCount, uint64 tagOffset) {
  const int32 model = fModelCode;
  const bool isShort = tagType == ttShort, isLong = tagType == ttLong;
  // These tags are dealt with before tag_data is built, because it moves the stream's position and
  // the text parsers are given no offset.
  switch (tagCode) {
    case 0x0007:
    case 0x0009: {
      if (tagType != ttAscii) return false;
      dng_utf8_string text;
      dng_parse_string_tag(stream, tagCount, text);
      if (tagCode == 0x0007) {
        SetFirmware(exif, text);
      } else if (text.NotEmpty() && exif.fOwnerName.IsEmpty()) {
        exif.fOwnerName = text;
      }
      return true;
    }
    case 0x0095: return wz_parse_lens_name_tag(stream, exif, kWZParentCanonMakerNote, tagCode, tagType, tagCount);
    default: break;
  }

  const tag_data d(stream, tagType, tagCount, tagOffset);
  const uint32 words = d.Words();
  switch (tagCode) {
    case 0x0001:
      if (!isShort) return false;
      if (words >= 26) {
        wz_exif::SetCanonLensID(exif, d.Word(22));
        const uint32 longest = d.Word(23), shortest = d.Word(24), units = d.Word(25);
        // Focal lengths are stored in units per millimetre, longest first. Zero units, a reversed
        // range or a longest length above 10000 mm is ignored: 70, 24, 1 gives 24/1 to 70/1.
        if (units != 0 && shortest != 0 && longest >= shortest && units * 10000u >= longest &&
            (exif.fLensInfo[0].d == 0 || exif.fLensInfo[1].d == 0)) {
          exif.fLensInfo[0] = dng_unsigned_rational(shortest, units);
          exif.fLensInfo[1] = dng_unsigned_rational(longest, units);
        }
      }
      if (words >= 27 && exif.fMaxApertureValue.d == 0) wz_exif::SetMaxApertureValue(exif, d.SignedWord(26) / 32.0);
      if (words >= 17 && exif.fISOSpeedRatings[0] == 0) SetISOCode(exif, d.Word(16));
      return false;
    case 0x0004:
      if (!isShort) return false;
      if (words >= 8) fCanonWhiteBalance = int32(d.Word(7));
      if (words >= 16 && exif.fExposureBiasValue.d == 0) {
        // The word counts 1/32 stops and is rounded to sixths, which restores thirds and halves:
        // 11 becomes 2/6 and reduces to 1/3, 16 becomes 3/6 and reduces to 1/2.
        dng_signed_rational bias(int32(std::lround(d.SignedWord(15) / 32.0 * 6.0)), 6);
        bias.ReduceByFactor(3);
        bias.ReduceByFactor(2);
        exif.fExposureBiasValue = bias;
      }
      if (words >= 21) SetCanonFocusDistance(exif, d.Word(19), d.Word(20));
      if (words >= 3 && exif.fISOSpeedRatings[0] == 0) {
        // Both words are exponents in 1/32 steps: 0 and 160 give 1 * 32 * 100 / 32 = ISO 100. The
        // range test below drops implausible results.
        const real64 iso = std::round(std::exp2(d.SignedWord(1) / 32.0) * std::exp2(d.SignedWord(2) / 32.0) * 100 / 32);
        if (iso >= 50 && iso <= 102400) wz_exif::SetISO(exif, uint32(iso));
      }
      return false;
    case 0x000C:
      if (!isLong || d.Longs() < 1 || d.Long(0) == 0) return false;
      SetSerialNumber(exif, d.Long(0));
      return true;
    case 0x000D:
      if (tagType != ttUndefined) return false;
      // Three candidate positions are kept side by side, each needing only its own two bytes.
      // Nothing here decides between them.
      if (d.Bytes() >= 15) fCameraInfoLensType[0] = d.LittleWordAt(13) & 0x3FF;
      if (d.Bytes() >= 154) fCameraInfoLensType[1] = d.LittleWordAt(152) & 0x3FF;
      if (d.Bytes() >= 276) fCameraInfoLensType[2] = d.LittleWordAt(274) & 0x3FF;
      return false;
    case 0x0010:
      if (!isLong || tagCount != 1 || d.Longs() < 1) return false;
      fCanonModelID = d.Long(0);
      // Later calls see the new code; the local model above still holds the one from before this
      // tag.
      fModelCode = wz_find_model_code(exif, *this);
      return true;
    case 0x0026:
      if (!isShort || words < 8 || !In(model, {3, 4, 10, 12})) return false;
      try {
        ParseAFPoints(d, fAFPoints);
      } catch (const dng_exception& e) {
        if (e.ErrorCode() != dng_error_internal_check) throw;
        // Empties the list, so points from an earlier tag of this kind go as well.
        fAFPoints.clear();
      }
      return false;
    case 0x0029: {
      if (tagType != ttByte || d.Bytes() < 2048) return false;
      if (model != 41) return true;
      const int32 wb = fCanonWhiteBalance;
      uint32 k = 0;
      if (wb >= 0 && wb <= 4)
        k = uint32(wb);
      else if (wb == 5)
        k = 7;
      else if (wb == 14)
        k = 5;
      else if (wb == 15)
        k = 8;
      else if (wb == 16)
        k = 9;
      else if (wb == 17)
        k = 6;
      // Records are 32 bytes long with the values 8 bytes in: setting 5 selects record 7, at byte
      // 232. The largest k, 9, ends at byte 312, well inside the 2048 bytes required above.
      const uint64 at = 32 * uint64(k) + 8;
      const uint32 a = d.LongAt(at), b = d.LongAt(at + 4), c = d.LongAt(at + 8), e = d.LongAt(at + 12);
      if (a && b && c && e) {
        fMakerNeutral = dng_vector(3);
        // The order here is green, red, blue, green, unlike the colour-data records, which begin
        // with red.
        fMakerNeutral[0] = 1024.0 / b;
        fMakerNeutral[1] = 2048.0 / (real64(a) + e);
        fMakerNeutral[2] = 1024.0 / c;
      }
      return true;
    }
    case 0x0081:
      if (!isLong || d.Longs() < 1) return false;
      fRawDataOffset = d.Long(0);
      return true;
    case 0x0093:
      if (!isShort) return false;
      if (words >= 3 && exif.fImageNumber == kDNGExifUnset) exif.fImageNumber = d.Word(2);
      if (words >= 22) SetCanonFocusDistance(exif, d.Word(20), d.Word(21));
      if ((model == 0 || model == 5) && words >= 5) {
        const int32 t = d.SignedWord(4);
        // Integer division truncates towards zero, so -96..96 becomes -3..3 and anything under 32
        // in size becomes 0.
        if (t >= -96 && t <= 96) fWBShiftTemperature = t / 32;
      }
      if (model == 1 && words >= 14) {
        const int32 t = d.SignedWord(12), g = d.SignedWord(13);
        if (InRange(t, -3, 3) && InRange(g, -3, 3)) {
          // Added, not assigned, because tag 0x00A0 contributes to the same two shifts for this
          // model. Both values must be in range or neither is used.
          fWBShiftTemperature += t;
          fWBShiftTint += g;
        }
      }
      return false;
    case 0x0099:
      if (isLong && In(model, {3, 4, 7, 10, 12, 17, 18, 19, 20, 24, 25, 26, 27})) {
        ParseCustomFunctions(d, tagCount, fCanonFlag0203);
      }
      return false;
    case 0x009A:
      if (!isLong || tagCount != 5 || d.Longs() < 5 || !In(model, {11, 28, 44, 45, 55, 56})) return false;
      for (uint32 i = 0; i < 4; ++i) fAspectCrop[i] = int32(d.Long(1 + i));
      return true;
    case 0x00A0:
      if (!isShort) return false;
      // The temperature counts only when tag 0x0004 and this tag both give setting 9.
      if ((model == 0 || model == 5) && words >= 10 && fCanonWhiteBalance == 9 && d.Word(8) == 9 &&
          InRange(int32(d.Word(9)), 2000, 10000)) {
        fCanonTemperature = d.Word(9);
      }
      if (model == 1 && words >= 14) {
        const int32 t = d.SignedWord(12), g = d.SignedWord(13);
        if (InRange(t, -9, 9) && InRange(g, -9, 9)) {
          fWBShiftTemperature += t;
          fWBShiftTint += g;
        }
      }
      if ((model == 10 || model == 11) && words >= 11 && d.Word(10) == 134) fCanonProcessingFlag = true;
      return false;
    case 0x00A4: {
      if (!isShort || (model != 0 && model != 5) || fCanonWhiteBalance == 9) return false;
      const int32 wb = fCanonWhiteBalance;
      // Settings index records of 24 words, and one outside the list falls back to record 0.
      // Setting 3 reads words 72 to 74, so the tag must hold 75.
      const uint32 k = (InRange(wb, 0, 6) || wb == 8) ? uint32(wb) : 0;
      if (words < 24 * k + 3) return false;
      const uint32 a = d.Word(24 * k), b = d.Word(24 * k + 1), c = d.Word(24 * k + 2);
      if (a == 0 || b == 0 || c == 0) return false;
      fMakerNeutral = dng_vector(3);
      if (k != 6) {
        fMakerNeutral[0] = 512.0 / a;
        fMakerNeutral[1] = 512.0 / b;
        fMakerNeutral[2] = 512.0 / c;
      } else if (b == 512) {
        fMakerNeutral[0] = a / 1000.0;
        fMakerNeutral[1] = 1.0;
        fMakerNeutral[2] = c / 1024.0;
      }
      return false;
    }
    case 0x00E0:
      if (!isShort || words < 9) return false;
      fSensorWidth = d.Word(1);
      fSensorHeight = d.Word(2);
      // The rectangle takes top, left, bottom, right, while words 5 to 8 hold left, top, right,
      // bottom; hence the swapped indexes.
      fSensorArea = dng_int_rect(int32(d.Word(6)), int32(d.Word(5)), int32(d.Word(8)), int32(d.Word(7)));
      return true;
    case 0x4001: {
      if (!isShort && tagType != ttUndefined) return false;
      // An UNDEFINED count is bytes.
      const uint32 count = isShort ? tagCount : tagCount / 2;
      // Tests the count the tag declares; the call below then limits reading to the words actually
      // held. For example, 1000 UNDEFINED bytes count as 500 words.
      if (count < 136) return false;
      return ParseColorData(d, std::min(count, words), *this);
    }
    case 0x4008:
      if (isShort && words >= 3 && model == 10) {
        for (uint32 i = 0; i < 3; ++i) fCanon4008Values[i] = uint16(d.Word(i));
      }
      return false;
    case 0x4015:
      if (!isShort && tagType != ttUndefined) return false;
      ParseRadialTable(d, *this);
      return true;
    case 0x4018:
      // The lighting record (its byte count first): word 3 is highlight
      // tone priority, on when not 0.
      if (isLong && d.Longs() >= 4 && d.Long(0) == 4 * uint64(tagCount)) fHighlightTonePriority = d.Long(3) != 0;
      if (!isLong || d.Longs() < 7 || !In(model, {8, 11, 28})) return false;
      // Only ever raises the flag. These three models are not among those whose custom functions
      // set it through tag 0x0099.
      if (d.Long(3) != 0) fCanonFlag0203 = true;
      return true;
    case 0x4021:
      // The multiple-exposure record (its byte count first): word 1 is the
      // mode, 0 off, 1 on, 2 on for raw.
      if (isLong && d.Longs() >= 2 && d.Long(0) == 4 * uint64(tagCount)) fMultipleExposure = d.Long(1) != 0;
      // The mode above is recorded for any model; this flag is for models 8 and 11 alone and needs
      // a longer tag.
      if (!isLong || d.Longs() < 5 || !In(model, {8, 11})) return false;
      if (d.Long(1) != 0) fCanonFlag4021 = true;
      return true;
    default: return false;
  }
}
