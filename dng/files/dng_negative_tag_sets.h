// The DNG tags of a negative's parts: linearisation (raw IFD), the
// colour-filter array (raw IFD), the colour values of IFD0, and one camera
// profile (IFD0, or an extended profile block). Each set owns its tags and
// values and lives until its directory has been written.
#pragma once

#include <memory>
#include <vector>

#include "dng/files/dng_tag_values.h"
#include "dng/files/dng_tiff_directory.h"
#include "dng/foundation/dng_rational.h"
#include "dng/foundation/dng_types.h"

class dng_camera_profile;
class dng_mosaic_info;
class dng_negative;

class dng_tag_set_storage {
 public:
  dng_tag_set_storage() = default;
  dng_tag_set_storage(const dng_tag_set_storage&) = delete;
  dng_tag_set_storage& operator=(const dng_tag_set_storage&) = delete;

 protected:
  template <typename T, typename... Args>
  const T& Make(Args&&... args) {
    fTags.push_back(std::make_unique<T>(std::forward<Args>(args)...));
    return static_cast<const T&>(*fTags.back());
  }

 private:
  std::vector<std::unique_ptr<tiff_tag>> fTags;
};

class dng_linearization_tag_set : public dng_tag_set_storage {
 public:
  // planes 0: as many as the negative's raw image has.
  dng_linearization_tag_set(dng_tiff_directory& directory, const dng_negative& negative, uint32 planes = 0);

 private:
  uint32 fActiveArea[4] = {};
  uint32 fMaskedAreas[16] = {};
  uint16 fBlackLevelRepeatDim[2] = {};
  dng_unsigned_rational fBlackLevel[8 * 8 * 4];
  std::unique_ptr<dng_signed_rational[]> fBlackDeltaH;
  std::unique_ptr<dng_signed_rational[]> fBlackDeltaV;
  uint16 fWhiteLevel16[4] = {};
  uint32 fWhiteLevel32[4] = {};
};

class dng_mosaic_tag_set : public dng_tag_set_storage {
 public:
  dng_mosaic_tag_set(dng_tiff_directory& directory, const dng_mosaic_info& info);

 private:
  uint16 fCFARepeatPatternDim[2] = {};
  uint8 fCFAPattern[64] = {};
  uint8 fCFAPlaneColor[4] = {};
};

class dng_color_tag_set : public dng_tag_set_storage {
 public:
  dng_color_tag_set(dng_tiff_directory& directory, const dng_negative& negative);

 private:
  dng_unsigned_rational fAnalogBalance[4];
  dng_unsigned_rational fAsShotNeutral[4];
  dng_unsigned_rational fAsShotWhiteXY[2];
};

class dng_camera_profile_tag_set : public dng_tag_set_storage {
 public:
  dng_camera_profile_tag_set(dng_tiff_directory& directory, const dng_camera_profile& profile);

 private:
  uint32 fHueSatMapDims[3] = {};
  uint32 fLookTableDims[3] = {};
  std::vector<real32> fToneCurve;
};
