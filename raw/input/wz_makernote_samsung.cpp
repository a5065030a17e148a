// The Samsung maker note as far as the Samsung reader needs it: a bare TIFF
// directory (the make starts "Samsung") whose offsets count from the note's
// start. The white-balance levels, blacks and lens data are stored under
// the key of 0xA020 (the key's words, from a salt of the tag's, added to
// the values); without a key they are taken as stored. The white-balance
// levels 0xA021 less the blacks 0xA028 give the as-shot neutral. Tags of a type or
// count the camera does not write are left alone.
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_shared.h"

namespace {

bool SamsungInteger(uint32 type) { return type == ttShort || type == ttLong || type == ttSLong; }

// The stored values deciphered: the key's words from `salt` on taken off
// (sign -1) or added (+1), modulo the value's width.
uint32 SamsungKeyed(const std::vector<uint32>& key, uint32 value, uint32 i, uint32 salt, int32 sign) {
  if (key.empty()) return value;
  return value + uint32(sign) * key[(salt + i) % key.size()];
}

void SamsungDecipher(wz_shared& shared) {
  const wz_shared::samsung_stored& s = shared.fSamsungStored;
  const std::vector<uint32>& key = s.key;
  if (s.hasWB) {
    real64 v[4];
    for (uint32 i = 0; i < 4; ++i) v[i] = SamsungKeyed(key, s.wb[i], i, 0, -1);
    if (v[1] + v[2] > 0) {
      shared.fSamsungWBRatios[0] = v[0] * 2 / (v[1] + v[2]);
      shared.fSamsungWBRatios[1] = v[3] * 2 / (v[1] + v[2]);
    }
  }
  if (s.hasBlack)
    for (uint32 i = 0; i < 4; ++i) shared.fMakerBlackLevel[i] = int32(SamsungKeyed(key, s.black[i], i, 0, -1));
  if (s.hasWB) {
    // The levels count from the blacks: the camera's gains are the levels
    // above them.
    real64 v[4];
    for (uint32 i = 0; i < 4; ++i)
      v[i] = real64(SamsungKeyed(key, s.wb[i], i, 0, -1)) - (s.hasBlack ? shared.fMakerBlackLevel[i] : 0);
    shared.SetMakerNeutralFromLevels(v);
  }
  if (s.hasDistortion)
    for (uint32 i = 0; i < 8; ++i)
      shared.fSamsungLens.fDistortion[i] = int32(SamsungKeyed(key, s.distortion[i], i, 0, 1));
  wz_samsung_lens_data& lens = shared.fSamsungLens;
  lens.fCARadius.clear();
  lens.fCARed.clear();
  lens.fCABlue.clear();
  if (s.aberration.size() > 1) {
    // Three arrays of the first value's length, each with its own salt.
    const uint32 count = s.aberration[0];
    if (count > 0 && uint64(count) * 3 + 1 <= s.aberration.size()) {
      std::vector<uint16>* arrays[3] = {&lens.fCARadius, &lens.fCARed, &lens.fCABlue};
      const uint32 salts[3] = {0, 7, 3};
      for (uint32 a = 0; a < 3; ++a)
        for (uint32 i = 0; i < count; ++i)
          arrays[a]->push_back(uint16(SamsungKeyed(key, s.aberration[1 + a * count + i], i, salts[a], -1)));
    }
  }
}

}  // namespace

bool wz_shared::ParseSamsungMakerNoteTag(dng_stream& stream, dng_exif&, uint32 tagCode, uint32 tagType, uint32 tagCount,
                                         uint64) {
  auto u32 = [&] { return stream.ReadTagValueAsUInt32(tagType); };
  // The stored bits of an enciphered value (a signed one may be negative
  // as stored or as meant).
  auto bits = [&]() -> uint32 { return tagType == ttShort ? stream.ReadUInt16() : stream.ReadUInt32(); };
  switch (tagCode) {
    case 0xA010: {
      if (!SamsungInteger(tagType) || tagCount < 4) return false;
      const int32 left = int32(u32()), top = int32(u32()), right = int32(u32()), bottom = int32(u32());
      fMakerCropRect = dng_int_rect(top, left, bottom, right);
      return true;
    }
    case 0xA012:
      if (!SamsungInteger(tagType) || tagCount != 1) return false;
      fSamsungExposureFlag = u32() != 0 ? 1 : 0;
      return true;
    case 0xA020: {
      if (!SamsungInteger(tagType) || tagCount == 0 || tagCount > 64) return false;
      fSamsungStored.key.clear();
      for (uint32 i = 0; i < tagCount; ++i) fSamsungStored.key.push_back(bits());
      SamsungDecipher(*this);
      return true;
    }
    case 0xA021:
      if (!SamsungInteger(tagType) || tagCount < 4) return false;
      for (uint32& v : fSamsungStored.wb) v = bits();
      fSamsungStored.hasWB = true;
      SamsungDecipher(*this);
      return true;
    case 0xA028:
      if (!SamsungInteger(tagType) || tagCount < 4) return false;
      for (uint32& v : fSamsungStored.black) v = bits();
      fSamsungStored.hasBlack = true;
      SamsungDecipher(*this);
      return true;
    case 0xA050:
      if (!SamsungInteger(tagType) || tagCount < 8) return false;
      for (uint32& v : fSamsungStored.distortion) v = bits();
      fSamsungStored.hasDistortion = true;
      SamsungDecipher(*this);
      return true;
    case 0xA051: {
      if (tagType != ttShort || tagCount < 4 || tagCount > 1024) return false;
      fSamsungStored.aberration.clear();
      for (uint32 i = 0; i < tagCount; ++i) fSamsungStored.aberration.push_back(uint16(bits()));
      SamsungDecipher(*this);
      return true;
    }
    default: return false;
  }
}
