// Which lens something belongs to: identifiers, name and the EXIF lens
// information (minimum and maximum focal length, f-numbers at both).
#pragma once

#include <vector>

#include "dng/foundation/dng_rational.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_types.h"

class dng_stream;
class wz_negative;

namespace wzs {
class wz_params_reader;
class wz_params_writer;
}  // namespace wzs

// The settings keys of a lens info: a profile item's or a stored match key's.
struct wz_lens_info_keys {
  const char* fLensID;
  const char* fLensName;
  const char* fLensInfo;
  const char* fAlternateIDs;
};

inline constexpr wz_lens_info_keys kLensInfoProfileKeys = {"LensID", "Lens", "LensInfo", "AlternateLensIDs"};
inline constexpr wz_lens_info_keys kLensInfoMatchKeyKeys = {"DiduRavaverMatchKeyLensID", "DiduRavaverMatchKeyLensName",
                                                            "DiduRavaverMatchKeyLensInfo",
                                                            "DiduRavaverMatchKeyAltLensID"};

class wz_lens_info {
 public:
  dng_utf8_string fLensID;
  dng_utf8_string fLensName;
  // Minimum and maximum focal length, f-number at each.
  dng_unsigned_rational fLensInfo[4];
  std::vector<dng_utf8_string> fAlternateLensIDs;

  bool HasFocalRange() const { return fLensInfo[0].d != 0 && fLensInfo[1].d != 0; }
  bool SameLensInfo(const wz_lens_info& other) const;
  bool SameFocalRange(const wz_lens_info& other) const;

  // "%u/%u %u/%u %u/%u %u/%u"; nothing changes unless all eight numbers read.
  bool Parse(const char* text);
  dng_utf8_string Format() const;

  // Any of one side's alternates and ID equals any of the other's (two
  // empty IDs are equal).
  bool SharesLensID(const wz_lens_info& other) const;
  bool Matches(const wz_lens_info& other) const;
  // A name made only of a focal range and an aperture ("70-200mm f/2.8"),
  // which says nothing about the lens model; an empty name is one too.
  bool IsGenericName() const;

  // The EXIF lens ID, model and information of the negative.
  void FromNegative(const wz_negative& negative);

  void Read(const wzs::wz_params_reader& reader, const wz_lens_info_keys& keys);
  void Write(wzs::wz_params_writer& writer, const wz_lens_info_keys& keys) const;
  void Fingerprint(dng_stream& stream) const;
};

// Shared by the identity records' fingerprints: a text's bytes, one space for an empty text.
void wz_lens_fingerprint_text(dng_stream& stream, const dng_utf8_string& text);
