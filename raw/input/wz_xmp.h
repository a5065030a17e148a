// The development settings in an XMP packet (a sidecar file or a file's
// own packet), in the raw converter's settings schema "wzs". Numbers are
// written and read the same way whatever the process's locale; what a file
// holds is checked on the way in: non-finite numbers are refused and every
// value is brought into its range.
#pragma once

#include <cstdint>
#include <string>

#include "dng/files/dng_xmp.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_crop_params.h"

class wz_lens_profile;
class wz_lens_profile_info;

class wz_xmp : public dng_xmp {
 public:
  static constexpr int32_t kNoRating = -999999;

  explicit wz_xmp(dng_memory_allocator& allocator) : dng_xmp(allocator) {}

  // Unset values are left out unless `allValues`, which writes their
  // defaults of the kind instead.
  void WriteAdjustParams(const wz_adjust_params& params, bool allValues = false,
                         int32_t defaultsKind = wz_defaults_raw);
  // Fills what the packet holds and leaves the rest; true when anything was read.
  bool ReadAdjustParams(wz_adjust_params& params) const;

  void WriteCrop(const wz_crop_params& crop);
  // False, leaving the crop alone, when the packet holds no usable crop.
  bool ReadCrop(wz_crop_params& crop) const;

  void SetAlreadyApplied(bool applied);
  bool AlreadyApplied(bool defaultValue) const;
  bool HasSettings() const;

  // kNoRating when absent, else within -1..5.
  int32_t Rating() const;
  void SetRating(int32_t rating);
  std::string Label() const;

  // Lens profiles (raw/lens/wz_xmp_diduravaver.cpp): one CameraProfiles item
  // per node, each with the profile's identification and the node's model.
  void WriteDiduRavaver(const wz_lens_profile& profile);
  bool ReadDiduRavaver(wz_lens_profile& profile, const dng_utf8_string& fileName) const;
  // The identification of the first item.
  bool ReadDiduRavaverInfo(wz_lens_profile_info& info) const;
};

// The settings file beside an image: its name with the extension ".xmp".
std::string wz_sidecar_name(const std::string& imagePath);

// The settings' number forms, independent of the locale. Parsing takes an
// optional sign and surrounding blanks and refuses anything else, "nan" and
// "inf" among them.
bool wz_parse_settings_number(const char* text, double& value);
std::string wz_format_settings_value(int32_t value, int32_t decimals, bool plusSign);
std::string wz_format_settings_real(double value);
