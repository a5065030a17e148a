#pragma once

// An image's record from its metadata: the raw engine reads the file's
// metadata, its XMP packet is parsed and the camera, lens, exposure, size
// and resolution values are taken from the standard TIFF, EXIF, auxiliary
// EXIF and image-editor properties.

#include <string>

#include "app/shell/ExifData.h"

namespace kst {

// Kind by the extension's first letter (ignoring case): "DNG" for D, "JPEG"
// for J, "TIFF" for T, else empty.
std::string FileKindOfName(const std::string& fileName);

// Never throws: a file that cannot be read (or whose packet is broken)
// gives a record with Status 2 and what was read up to the failure.
void ReadImageMetadata(ExifData& record, const std::string& path);
inline void ReadImageMetadata(ExifData& record, const Tarvo::CString& path) {
  ReadImageMetadata(record, path.ToUTF8String());
}

}  // namespace kst
