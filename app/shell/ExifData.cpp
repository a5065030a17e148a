/*
 * Compares two metadata records and moves them through the project's text archives. One serialize
 * template does both the writing and the reading, so the two directions cannot drift apart in
 * field order. Its body is visible in this source alone, and the instantiations at the end supply
 * the archive types that other sources link against.
 */
#include "app/shell/ExifData.h"

#include <boost/archive/text_oarchive.hpp>

#include "app/shell/Archive.h"

namespace kst {

bool ExifData::operator==(const ExifData& o) const {
  // Beyond saving work, the identity test makes a record equal to itself even if a float holds
  // NaN, which would make a field by field comparison fail.
  if (this == &o) return true;
  return Make == o.Make && Model == o.Model && SerialNumber == o.SerialNumber && Lens == o.Lens && LensID == o.LensID &&
         LensInfo == o.LensInfo && Reserved2 == o.Reserved2 && Reserved3 == o.Reserved3 &&
         MaxApertureValue == o.MaxApertureValue && ExposureProgram == o.ExposureProgram &&
         ExposureTime == o.ExposureTime && ShutterSpeedValue == o.ShutterSpeedValue && FNumber == o.FNumber &&
         ApertureValue == o.ApertureValue && ISOSpeedRatings == o.ISOSpeedRatings && FocalLength == o.FocalLength &&
         FocalLengthIn35mmFilm == o.FocalLengthIn35mmFilm && PixelPitchX == o.PixelPitchX &&
         PixelPitchY == o.PixelPitchY && ImageWidth == o.ImageWidth && ImageLength == o.ImageLength &&
         ResolutionX == o.ResolutionX && ResolutionY == o.ResolutionY && ReservedNumber == o.ReservedNumber &&
         FileName == o.FileName && FilePath == o.FilePath && FileKind == o.FileKind && BitDepth == o.BitDepth &&
         ColorMode == o.ColorMode && HasXMP == o.HasXMP && NoRawData == o.NoRawData && Status == o.Status;
}

template <class Archive>
void ExifData::serialize(Archive& archive, unsigned) {
  // A text archive stores these values one after another without names, so the order is the
  // format: swapping two lines would load old projects into the wrong fields. The version argument
  // is unnamed and unused, so the same sequence is expected whatever class version an archive
  // carries.
  archive& Make;
  archive& Model;
  archive& SerialNumber;
  archive& Lens;
  archive& LensInfo;
  archive& LensID;
  // Stored although equality leaves it out, so two records that compare equal can still write
  // different archives.
  archive& Reserved1;
  archive& Reserved2;
  archive& Reserved3;
  archive& MaxApertureValue;
  archive& ExposureProgram;
  archive& ExposureTime;
  archive& ShutterSpeedValue;
  archive& FNumber;
  archive& ApertureValue;
  archive& ISOSpeedRatings;
  archive& FocalLength;
  archive& FocalLengthIn35mmFilm;
  archive& PixelPitchX;
  archive& PixelPitchY;
  archive& ImageWidth;
  archive& ImageLength;
  archive& ResolutionX;
  archive& ResolutionY;
  archive& ReservedNumber;
  archive& FileName;
  archive& FilePath;
  archive& FileKind;
  archive& BitDepth;
  archive& ColorMode;
  archive& HasXMP;
  archive& Status;
  archive& NoRawData;
}

// A further archive type needs its own line here, or its callers fail to link.
template void ExifData::serialize(boost::archive::text_oarchive&, unsigned);
template void ExifData::serialize(BoundedTextIArchive&, unsigned);
// The archive library's own text reader, which the project archive's class
// exports name.
template void ExifData::serialize(boost::archive::text_iarchive&, unsigned);

}  // namespace kst
