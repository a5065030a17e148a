#pragma once

// The pixel size of an image file read from its header alone (PNG IHDR,
// JPEG start of frame, the first TIFF directory), so that work on a group
// can be planned before its first image is decoded. A guess for planning
// only: a decoder may still refuse the file, and a TIFF-based raw file's
// first directory may describe a preview instead of the photograph.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace kst {

// Reads up to `size` bytes at `offset` into `out`, returning how many it
// read (fewer at the end of the data).
using HeaderReader = std::function<size_t(uint64_t offset, size_t size, uint8_t* out)>;

struct ImageHeader {
  int width = 0;
  int height = 0;
  // Bits per sample as the header states them (a TIFF's first sample);
  // 0 where the header does not say.
  int bitsPerSample = 0;
  // Samples per pixel of a JPEG frame or a TIFF; 0 where the header does
  // not say.
  int samplesPerPixel = 0;
  // A JPEG whose scans refine the whole frame, which its decoder holds as
  // coefficients until the last scan.
  bool progressive = false;
};

// The image file formats calibration images come in, told by their
// signatures: JPEG, PNG and TIFF (classic or big; DNG files are TIFF).
enum class ImageFileFormat { kNone, kJpeg, kPng, kTiff };
// Needs the first 8 bytes of the file; fewer never name a format.
ImageFileFormat ImageFileFormatOf(const uint8_t* head, size_t size);
ImageFileFormat ImageFileFormatOf(const std::string& path);

bool ImageHeaderFrom(const HeaderReader& read, ImageHeader& header);
bool ImageFileHeader(const std::string& path, ImageHeader& header);

// A photograph's file opened for reading: a regular file only, never
// blocking on the open; `why` receives, in words for the user, why it was
// not opened ("it is a folder, not a file", "permission to read it is
// denied", ...).
class ImageFile {
 public:
  ImageFile(const std::string& path, std::string& why);
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  bool IsOpen() const { return fFd >= 0; }
  uint64_t Size() const { return fSize; }
  // Up to `size` bytes at `offset`, fewer at the end or on a failure.
  size_t Read(uint64_t offset, size_t size, uint8_t* out) const;
  // The open file as a blocking stream of the caller's, which closes it;
  // null when not open. The object holds no file afterwards.
  std::FILE* TakeStream();

 private:
  int fFd = -1;
  uint64_t fSize = 0;
};

// Why the file at `path` is no photograph to read, in words for the user:
// it cannot be opened as a regular file, is empty, or starts as no JPEG,
// PNG or TIFF (DNG) file does. Empty when none of these holds.
std::string ImageFileRefusal(const std::string& path);

// Width and height from a PNG, JPEG or TIFF header; false for other data,
// a broken header, or sides of 0 or beyond 2^18.
bool ImageSizeFromHeader(const HeaderReader& read, int& width, int& height);
bool ImageSizeFromHeader(const uint8_t* data, size_t size, int& width, int& height);
bool ImageFileSize(const std::string& path, int& width, int& height);

}  // namespace kst
