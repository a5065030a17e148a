// Reading a file into the engine's negative: DNG files through the DNG
// reading sequence, other TIFF files and JPEG files as rendered images
// whose decoded pixels are the stage-3 image. Every tag goes through the
// engine's records (wz_shared, wz_ifd, wz_exif).
#pragma once

#include <memory>

#include "dng/files/dng_info.h"
#include "raw/input/wz_negative.h"

class dng_host;
class dng_stream;
class wz_ifd;
class wz_shared;

class wz_info : public dng_info {
 public:
  wz_shared& Shared() const;
  // The first directory: the image of a plain TIFF file.
  wz_ifd& FirstIFD() const;

 protected:
  std::unique_ptr<dng_exif> MakeExif(dng_host& host) override;
  std::unique_ptr<dng_shared> MakeShared(dng_host& host) override;
  std::unique_ptr<dng_ifd> MakeIFD(dng_host& host) override;
};

// How a JPEG file's pixels become the stage-3 image.
enum class wz_jpeg_import {
  kEightBit,    // the decoded samples as they are
  kLinearROMM,  // 16-bit linear ROMM RGB from sRGB (three-plane files)
};

// The file's kind from its first bytes: a DNG, another TIFF or a JPEG.
// Bad format (100006) for anything else or an image that cannot be read,
// end of file (100011) for one cut short; the built-in noise profile is
// assigned after the read.
std::unique_ptr<wz_negative> ReadNegative(dng_host& host, dng_stream& stream,
                                          wz_jpeg_import jpeg = wz_jpeg_import::kEightBit);
// A parsed TIFF file that is not a DNG: 8- or 16-bit grey or RGB (extra
// samples left out), any compression the reader knows.
std::unique_ptr<wz_negative> ReadTIFFNegative(dng_host& host, dng_stream& stream, wz_info& info);
std::unique_ptr<wz_negative> ReadJPEGNegative(dng_host& host, dng_stream& stream,
                                              wz_jpeg_import import = wz_jpeg_import::kEightBit);
