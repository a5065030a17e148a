#pragma once

// Whole-image reads for the project: the full-image and preview read tasks
// and the calibration images take the stage-3 image of a file read through
// the raw engine, with the reader the project's image type names.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class dng_host;
class dng_image;
class dng_stream;
class wz_negative;

namespace kst {

// Project image types.
enum ProjectImageType : int32_t { kImageTypeDNG = 1, kImageTypeJPEG = 2, kImageTypeTIFF = 3, kImageTypeUndefined = 4 };

// The type of the current project's tree; undefined without one.
int32_t CurrentProjectImageType();
// Where CurrentProjectImageType asks: the application names its project's
// type through this, so that the readers do not bring the application into
// a program without one (the calibration command). Null: no project.
void SetProjectImageTypeSource(int32_t (*source)());
// The type a file's extension names (DNG 1, JPG/JPEG/JPE 2, TIF/TIFF 3,
// else 4). Type 1 is the raw files: DNG and the makers' raw files the
// engine's readers know (NEF, ORF, CR2, ...), read alike into a negative.
int32_t ImageTypeOfPath(const std::string& path);
// The extensions of a type, upper case without the dot, as ImageTypeOfPath
// takes them (DNG first among the raw files); none for another type. The
// one list the file choosers' filters and the refusals name.
const std::vector<std::string>& ImageTypeExtensions(int32_t imageType);
// Whether the name is a maker's raw file's: of type 1, not a DNG.
bool IsMakerRawPath(const std::string& path);
// Every extension read, lower case with the dot, for a message:
// ".jpg, .jpeg, ..., .dng, ... and .srw".
std::string ReadExtensionsText();

// Reads the regular file at `path` whole with the reader of `imageType`:
// a raw file (a DNG or a maker's raw file, never a rendered JPEG or TIFF)
// to its demosaiced stage 3, a JPEG or a TIFF
// to its decoded pixels. `image` points into `negative`. False for any
// failure or another type; memory full (100005) and cancels (100003) are
// thrown, so that a caller tells them from unreadable files.
bool ReadImageForProject(const std::string& path, const dng_image*& image, dng_host& host,
                         std::unique_ptr<wz_negative>& negative, int32_t imageType);

// A raw file's negative (a DNG or a maker's raw file) built to stage 3;
// null for any other file.
std::unique_ptr<wz_negative> ReadDNGForCalibration(dng_host& host, dng_stream& stream);

}  // namespace kst
