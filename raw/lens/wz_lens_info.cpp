/*
 * Gathers a lens's identity from a negative or from stored settings, compares it with another's,
 * and puts it out as settings, text or fingerprint bytes. FromNegative and Read fill a fresh
 * object and assign it last, so nothing of a former lens survives in fields the source lacks.
 * Format makes the text that Write stores and that Read later hands to Parse. The ID comparison
 * takes in the alternates of both sides, and Matches adds name and lens values to it.
 */
#include "raw/lens/wz_lens_info.h"

#include <charconv>
#include <cstring>
#include <string>

#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_string_list.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_params_reader.h"
#include "raw/lens/wz_params_writer.h"

namespace {

bool IsLensTextBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One unsigned decimal after optional blanks; no sign, no overflow.
bool ParseLensNumber(const char*& p, const char* end, uint32& value) {
  while (p < end && IsLensTextBlank(*p)) ++p;
  // On failure from_chars reports an error instead of wrapping: "4294967296" is out of range for
  // uint32, and "-1" is no number here.
  const auto [next, ec] = std::from_chars(p, end, value);
  if (ec != std::errc()) return false;
  p = next;
  return true;
}

// The pointers refer into `info`, so it must outlive the list unchanged. Its own ID is added even
// when empty, which means the list has at least one element.
std::vector<const dng_utf8_string*> AllLensIDs(const wz_lens_info& info) {
  std::vector<const dng_utf8_string*> ids;
  for (const dng_utf8_string& id : info.fAlternateLensIDs) ids.push_back(&id);
  ids.push_back(&info.fLensID);
  return ids;
}

}  // namespace

void wz_lens_fingerprint_text(dng_stream& stream, const dng_utf8_string& text) {
  // The space keeps an empty text visible in the byte sequence: "A" then empty gives "A ", empty
  // then "A" gives " A".
  if (text.IsEmpty()) {
    stream.WriteBytes(" ", 1);
  } else {
    stream.WriteBytes(text.Get(), text.Length());
  }
}

bool wz_lens_info::SameLensInfo(const wz_lens_info& other) const {
  for (int i = 0; i < 4; ++i) {
    // Compared as quotients and not as stored pairs, so 28/10 equals 14/5.
    if (fLensInfo[i].AsReal64() != other.fLensInfo[i].AsReal64()) return false;
  }
  return true;
}

bool wz_lens_info::SameFocalRange(const wz_lens_info& other) const {
  return fLensInfo[0].AsReal64() == other.fLensInfo[0].AsReal64() &&
         fLensInfo[1].AsReal64() == other.fLensInfo[1].AsReal64();
}

bool wz_lens_info::Parse(const char* text) {
  if (text == nullptr) return false;
  const char* p = text;
  const char* end = text + std::strlen(text);
  uint32 v[8];
  for (int i = 0; i < 8; ++i) {
    if (!ParseLensNumber(p, end, v[i])) return false;
    // Even positions are numerators and need their slash directly behind: "24/ 1" reads, "24 /1"
    // does not. "24/1 70/1 28/10 28/10" fills v with 24, 1, 70, 1, 28, 10, 28, 10. Text after the
    // eighth number is ignored.
    if (i % 2 == 0) {
      if (p == end || *p != '/') return false;
      ++p;
    }
  }
  for (int i = 0; i < 4; ++i) fLensInfo[i] = dng_unsigned_rational(v[2 * i], v[2 * i + 1]);
  return true;
}

dng_utf8_string wz_lens_info::Format() const {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    if (i) s += ' ';
    s += std::to_string(fLensInfo[i].n) + "/" + std::to_string(fLensInfo[i].d);
  }
  return dng_utf8_string(s.c_str());
}

bool wz_lens_info::SharesLensID(const wz_lens_info& other) const {
  for (const dng_utf8_string* a : AllLensIDs(*this)) {
    for (const dng_utf8_string* b : AllLensIDs(other)) {
      if (*a == *b) return true;
    }
  }
  return false;
}

bool wz_lens_info::Matches(const wz_lens_info& other) const {
  // A shared ID alone is weak, since two lenses without any ID share the empty one; name and all
  // four values must agree as well.
  return SharesLensID(other) && fLensName == other.fLensName && SameLensInfo(other);
}

bool wz_lens_info::IsGenericName() const {
  static const char kGeneric[] = " \t\r\n0123456789.,fF/:-mM";
  for (const char* p = fLensName.Get(); *p; ++p) {
    // "50mm f/1.8" passes throughout, while "EF 50mm" fails at its first letter.
    if (std::strchr(kGeneric, *p) == nullptr) return false;
  }
  return true;
}

void wz_lens_info::FromNegative(const wz_negative& negative) {
  wz_lens_info info;
  if (negative.HasExifLensID()) info.fLensID = negative.ExifLensID();
  if (negative.HasExifLensName()) info.fLensName = negative.ExifLensName();
  const dng_unsigned_rational* lens = negative.ExifLensInfo();
  // One usable denominator is enough to take all four values, so a known focal range is kept even
  // when the f-numbers are 0/0.
  if (lens[0].d != 0 || lens[1].d != 0 || lens[2].d != 0 || lens[3].d != 0) {
    for (int i = 0; i < 4; ++i) info.fLensInfo[i] = lens[i];
  }
  *this = info;
}

void wz_lens_info::Read(const wzs::wz_params_reader& reader, const wz_lens_info_keys& keys) {
  wz_lens_info info;
  reader.GetString(keys.fLensID, info.fLensID);
  reader.GetString(keys.fLensName, info.fLensName);
  dng_utf8_string text;
  // A text that does not parse leaves the default values in place, and the other fields are still
  // read.
  if (reader.GetString(keys.fLensInfo, text)) info.Parse(text.Get());
  dng_string_list ids;
  if (reader.GetStringList(keys.fAlternateIDs, ids)) {
    for (uint32 i = 0; i < ids.Count(); ++i) {
      // An empty alternate would equal the empty ID of any lens without one in SharesLensID.
      if (ids[i].NotEmpty()) info.fAlternateLensIDs.push_back(ids[i]);
    }
  }
  *this = info;
}

void wz_lens_info::Write(wzs::wz_params_writer& writer, const wz_lens_info_keys& keys) const {
  auto text = [&](const char* key, const dng_utf8_string& value) {
    if (value.NotEmpty()) {
      writer.SetString(key, value);
    } else {
      // Removing the key keeps a value written for an earlier lens from being read back as this
      // one's.
      writer.Remove(key);
    }
  };
  text(keys.fLensID, fLensID);
  text(keys.fLensName, fLensName);
  // Both focal lengths need a denominator; f-numbers alone are not stored.
  if (HasFocalRange()) {
    writer.SetString(keys.fLensInfo, Format());
  } else {
    writer.Remove(keys.fLensInfo);
  }
  if (fAlternateLensIDs.empty()) {
    writer.Remove(keys.fAlternateIDs);
  } else {
    dng_string_list list;
    for (const dng_utf8_string& id : fAlternateLensIDs) list.Append(id);
    writer.SetStringList(keys.fAlternateIDs, list);
  }
}

void wz_lens_info::Fingerprint(dng_stream& stream) const {
  stream.WriteBytes("wz_lens_info", 12);
  wz_lens_fingerprint_text(stream, fLensID);
  wz_lens_fingerprint_text(stream, fLensName);
  for (int i = 0; i < 4; ++i) {
    // The quotient is written, so values equal in SameLensInfo give equal bytes here too.
    if (fLensInfo[i].d != 0) {
      stream.WriteReal64(fLensInfo[i].AsReal64());
    } else {
      stream.WriteBytes(" ", 1);
    }
  }
  // The order of the alternates changes the fingerprint, though it makes no difference to
  // SharesLensID.
  for (const dng_utf8_string& id : fAlternateLensIDs) wz_lens_fingerprint_text(stream, id);
}
