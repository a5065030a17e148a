// The metadata of one project image: camera, lens, exposure, size and
// resolution as the image import read them, and how complete the read was.
#pragma once

#include <boost/serialization/version.hpp>

#include <cstdint>

#include "framework/core/text/CString.h"

namespace boost::serialization {
class access;
}

namespace kst {

struct ExifData {
  static constexpr unsigned kClassVersion = 2;
  enum ReadStatus : int32_t { kConstructed = 1, kIncomplete = 2, kComplete = 3 };

  Tarvo::CString Make;
  Tarvo::CString Model;
  Tarvo::CString SerialNumber;
  Tarvo::CString Lens;
  Tarvo::CString LensInfo;
  Tarvo::CString LensID;
  // The first holds the unique camera model of a DNG read for calibration.
  Tarvo::CString Reserved1;
  Tarvo::CString Reserved2;
  Tarvo::CString Reserved3;
  float MaxApertureValue = 0;
  uint32_t ExposureProgram = 0;
  float ExposureTime = 0;
  float ShutterSpeedValue = 0;
  float FNumber = 0;
  float ApertureValue = 0;
  uint32_t ISOSpeedRatings = 0;
  float FocalLength = 0;
  float FocalLengthIn35mmFilm = 0;
  float PixelPitchX = 0;
  float PixelPitchY = 0;
  int32_t ImageWidth = 0;
  int32_t ImageLength = 0;
  float ResolutionX = 0;
  float ResolutionY = 0;
  float ReservedNumber = 0;
  Tarvo::CString FileName;
  Tarvo::CString FilePath;
  Tarvo::CString FileKind;
  int32_t BitDepth = 0;
  int32_t ColorMode = 0;
  bool HasXMP = false;
  int32_t Status = kConstructed;
  bool NoRawData = false;

  // Every field but the first reserved string.
  bool operator==(const ExifData& other) const;
  bool operator!=(const ExifData& other) const { return !(*this == other); }

  template <class Archive>
  void serialize(Archive& archive, unsigned version);
};

}  // namespace kst

BOOST_CLASS_VERSION(kst::ExifData, kst::ExifData::kClassVersion)
