/*
 * Fills an ExifData record in one pass: the glue reader loads the file's metadata, the negative
 * gives bit depth and model name, and the parsed XMP packet gives the rest. Small helpers turn a
 * property into a string, a text or a float. The record starts out incomplete and is raised to
 * complete only at the end, when nothing threw and the required fields are all there.
 */
#include "app/shell/read/ImageMetadata.h"

#include <cctype>

#include "app/shell/PathUtilities.h"
#include "app/shell/read/WZLibGetDataGlue.h"
#include "dng/files/dng_xmp_toolkit.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_params.h"
#include "xmp/TXMPMeta.hpp"

namespace kst {

namespace {

using Meta = TXMPMeta<std::string>;

// A property that is absent gives an empty string, so callers cannot tell it from one that is
// present but empty.
std::string Property(const Meta& meta, const char* ns, const char* name) {
  std::string value;
  return meta.GetProperty(ns, name, &value) ? value : std::string();
}

Tarvo::CString Text(const Meta& meta, const char* ns, const char* name) {
  return Tarvo::CString::FromUTF8(Property(meta, ns, name));
}

float Rational(const Meta& meta, const char* ns, const char* name) {
  return float(ParseRational(Property(meta, ns, name)));
}

}  // namespace

std::string FileKindOfName(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  // A name that ends in its dot, such as "photo.", has no letter to look at and gives the empty
  // kind.
  if (dot == std::string::npos || dot + 1 >= fileName.size()) return std::string();
  // The cast matters: toupper is undefined for a negative char, which a byte of a UTF-8 name can
  // be.
  switch (std::toupper(static_cast<unsigned char>(fileName[dot + 1]))) {
    case 'D': return "DNG";
    case 'J': return "JPEG";
    case 'T': return "TIFF";
    default: return std::string();
  }
}

void ReadImageMetadata(ExifData& record, const std::string& path) {
  // Starts from a fresh record, so that no value of an earlier file stays behind when this read
  // stops early.
  record = ExifData();
  record.FilePath = Tarvo::CString::FromUTF8(path);
  const std::string folder = FolderOf(path), name = FileNameOf(path);
  record.FileName = Tarvo::CString::FromUTF8(name);
  record.HasXMP = false;
  // Set before the read because the return for a missing packet, below, leaves the function
  // without reaching the final check.
  record.Status = ExifData::kIncomplete;
  record.NoRawData = false;
  const std::string kind = FileKindOfName(name);
  record.FileKind = Tarvo::CString::FromUTF8(kind);
  bool failed = false;
  try {
    // A bare file name has no folder part and is looked up in the current directory. The negative
    // and the XMP block are plain pointers obtained from the reader, so it stays in scope until
    // the last use of them.
    WZLib_GetData_Glue reader(folder.empty() ? std::string("./") : folder, name);
    reader.Read(kRequestMetadata);
    const wz_negative* negative = reader.Negative();
    record.NoRawData = negative && negative->SourceKind() == 1 && negative->ColorimetricReference() != 0;
    const dng_memory_block* block = reader.XMPBlock();
    // Without a packet the record keeps its names, kind and NoRawData, and stays incomplete.
    if (!block || block->LogicalSize() == 0) return;
    record.HasXMP = true;
    Meta meta;
    meta.ParseFromBuffer(static_cast<const char*>(block->Buffer()), XMP_StringLen(block->LogicalSize()), 0);
    // A maker's raw file is a raw file as a DNG is, whatever its letter.
    const bool raw = kind == "DNG" || (negative && negative->SourceKind() == 0);
    // A damaged negative is not asked for its depth; the packet's values below are still taken.
    if (negative && !negative->IsDamaged()) {
      if (raw) {
        // The file's own sample depth: the default develop's output depth
        // (8) would call every 12-, 14- or 16-bit raw an 8-bit image.
        wz_params settings(wz_defaults_raw);
        wz_host host;
        negative->ApplySettingsToImages(host, settings);
        // A maker's raw file states its depth, where at all, in the samples
        // its reader took; one that states none is of no depth known rather
        // than the develop's 8 bits.
        const bool maker = negative->SourceKind() == 0;
        uint32 depth = negative->SourceBitDepth();
        if (depth == 0 && maker) depth = negative->SourceBitsPerSample();
        // A depth that was found wins. With none, a maker's file gets 0, which keeps the record
        // incomplete, and other files get the depth in the settings. So a maker's file with
        // SourceBitDepth 0 and 14 bits per sample gives 14, and with both 0 it gives 0.
        record.BitDepth = depth ? int32_t(depth) : maker ? 0 : settings.fOutput.fBitDepth;
      } else {
        record.BitDepth = int32_t(negative->SourceBitsPerSample());
      }
    }
    record.ColorMode = int32_t(ParseUnsigned(Property(meta, XMP_NS_GRAVENMOR, "ColorMode")));
    record.Make = Text(meta, XMP_NS_TIFF, "Make");
    record.Model = Text(meta, XMP_NS_TIFF, "Model");
    // A DNG names its camera model uniquely (its UniqueCameraModel tag), a
    // maker's raw file by its reader's name for the model: the profiles of
    // its group carry that name.
    if (negative && raw) record.Reserved1 = Tarvo::CString::FromUTF8(negative->ModelName().Get());
    record.SerialNumber = Text(meta, XMP_NS_AUX, "SerialNumber");
    record.Lens = Text(meta, XMP_NS_AUX, "Lens");
    record.LensID = Text(meta, XMP_NS_AUX, "LensID");
    record.LensInfo = Text(meta, XMP_NS_AUX, "LensInfo");
    record.MaxApertureValue = Rational(meta, XMP_NS_EXIF, "MaxApertureValue");
    record.FNumber = Rational(meta, XMP_NS_EXIF, "FNumber");
    record.ApertureValue = Rational(meta, XMP_NS_EXIF, "ApertureValue");
    XMP_Int32 program = 0;
    // The value is stored only when the property exists and reads as an integer; otherwise the
    // record keeps its initial one.
    if (meta.GetProperty_Int(XMP_NS_EXIF, "ExposureProgram", &program)) record.ExposureProgram = uint32_t(program);
    record.ExposureTime = Rational(meta, XMP_NS_EXIF, "ExposureTime");
    record.ShutterSpeedValue = Rational(meta, XMP_NS_EXIF, "ShutterSpeedValue");
    if (meta.CountArrayItems(XMP_NS_EXIF, "ISOSpeedRatings") > 0) {
      std::string iso;
      // XMP arrays count from 1, so this is the first rating; further ones are ignored.
      if (meta.GetArrayItem(XMP_NS_EXIF, "ISOSpeedRatings", 1, &iso))
        record.ISOSpeedRatings = uint32_t(ParseUnsigned(iso));
    }
    record.FocalLength = Rational(meta, XMP_NS_EXIF, "FocalLength");
    record.FocalLengthIn35mmFilm = Rational(meta, XMP_NS_EXIF, "FocalLengthIn35mmFilm");
    const uint64_t planeUnit = ParseUnsigned(Property(meta, XMP_NS_EXIF, "FocalPlaneResolutionUnit"));
    const double planeX = ParseRational(Property(meta, XMP_NS_EXIF, "FocalPlaneXResolution"));
    const double planeY = ParseRational(Property(meta, XMP_NS_EXIF, "FocalPlaneYResolution"));
    record.ImageWidth = int32_t(ParseUnsigned(Property(meta, XMP_NS_TIFF, "ImageWidth")));
    record.ImageLength = int32_t(ParseUnsigned(Property(meta, XMP_NS_TIFF, "ImageLength")));
    // Millimetres per resolution unit: 10 for centimetres, else inches.
    if (planeX > 0 && planeY > 0) {
      // The focal plane resolution is in pixels per unit, so the unit's length divided by it is
      // the size of one pixel. With unit 3 and 2000 pixels per centimetre that is 10 / 2000 =
      // 0.005 mm; 5080 per inch gives 25.4 / 5080, the same pitch.
      const double millimetres = planeUnit == 3 ? 10.0 : 25.4;
      record.PixelPitchX = float(millimetres / planeX);
      record.PixelPitchY = float(millimetres / planeY);
    }
    const uint64_t unit = ParseUnsigned(Property(meta, XMP_NS_TIFF, "ResolutionUnit"));
    // Pixels per centimetre.
    const double perUnit = unit == 3 ? 1.0 : 2.54;
    // A unit other than 3 is taken as inches: 300 pixels per inch become 300 / 2.54, about 118.1
    // per centimetre.
    record.ResolutionX = float(ParseRational(Property(meta, XMP_NS_TIFF, "XResolution")) / perUnit);
    record.ResolutionY = float(ParseRational(Property(meta, XMP_NS_TIFF, "YResolution")) / perUnit);
  } catch (...) {
    // Kept as a flag because a throw late in the block, at the resolution say, can come when the
    // fields tested below are already filled.
    failed = true;
  }
  // Serial number, lens ID, exposure time, ISO and the resolutions are not required, so a record
  // can be complete without them.
  const bool complete = !failed && !record.Make.IsEmpty() && !record.Model.IsEmpty() && !record.Lens.IsEmpty() &&
                        !record.FileKind.IsEmpty() && record.BitDepth > 0 && record.ColorMode > 0 &&
                        record.ImageWidth > 0 && record.ImageLength > 0 && record.FNumber > 0 && record.FocalLength > 0;
  record.Status = complete ? ExifData::kComplete : ExifData::kIncomplete;
}

}  // namespace kst
