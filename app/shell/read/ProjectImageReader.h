#pragma once

// Whole-image reads for the project: the full-image and preview read tasks
// and the calibration images take the stage-3 image of a file read through
// the raw engine, with the reader the project's image type names.

#include <cstdint>
#include <memory>
#include <string>

class dng_host;
class dng_image;
class dng_stream;
class wz_negative;

namespace kst {

// Project image types.
enum ProjectImageType : int32_t { kImageTypeDNG = 1, kImageTypeJPEG = 2, kImageTypeTIFF = 3, kImageTypeUndefined = 4 };

// The type of the current project's tree; undefined without one.
int32_t CurrentProjectImageType();
// The type a file's extension names (DNG 1, JPG/JPEG/JPE 2, TIF/TIFF 3,
// else 4).
int32_t ImageTypeOfPath(const std::string& path);

// Reads the regular file at `path` whole with the reader of `imageType`:
// a DNG (valid DNG files only) to its demosaiced stage 3, a JPEG or a TIFF
// to its decoded pixels. `image` points into `negative`. False for any
// failure or another type; memory full (100005) and cancels (100003) are
// thrown, so that a caller tells them from unreadable files.
bool ReadImageForProject(const std::string& path, const dng_image*& image, dng_host& host,
                         std::unique_ptr<wz_negative>& negative, int32_t imageType);

// A valid DNG's negative built to stage 3; null for any other file.
std::unique_ptr<wz_negative> ReadDNGForCalibration(dng_host& host, dng_stream& stream);

}  // namespace kst
