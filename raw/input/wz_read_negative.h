// Reading a file into the engine's negative: the format readers asked in a
// fixed order, DNG first and the plain TIFF and JPEG readers (rendered
// images whose decoded pixels are the stage-3 image) last. Every tag goes
// through the engine's records (wz_shared, wz_ifd, wz_exif).
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "dng/files/dng_info.h"
#include "raw/input/wz_negative.h"

class dng_host;
class dng_stream;
class wz_ifd;
class wz_shared;

// What a Minolta MRW container (magic 0x40008, "\0MRM") holds besides its
// TIFF block: the sensor's and the image's size, the data and pixel bits,
// the storage method ('Y' unpacked, 'R' packed), the Bayer pattern code
// (1..4), the data's byte order, where the data starts and the four
// white-balance coefficients in the order of the pattern's cells.
struct wz_minolta_raw {
  bool fPresent = false;
  uint32 fRawWidth = 0, fRawHeight = 0;
  uint32 fImageWidth = 0, fImageHeight = 0;
  uint32 fDataBits = 0, fPixelBits = 0;
  uint32 fStorage = 0;
  uint32 fPattern = 0;
  bool fBigEndian = true;
  uint32 fDataOffset = 0;
  uint32 fWhiteBalance[4] = {0, 0, 0, 0};
};

class wz_info : public dng_info {
 public:
  wz_minolta_raw fMinoltaRaw;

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

// One format reader: the negative, or none when the file is not its kind.
// A reader that took the file lets the errors of reading it pass on.
using wz_negative_reader = std::function<std::unique_ptr<wz_negative>(dng_host&, dng_stream&, wz_info&)>;
inline constexpr size_t kWZNegativeReaderCount = 27;
using wz_negative_readers = std::array<wz_negative_reader, kWZNegativeReaderCount>;

// The engine's readers in the order they are asked: DNG, the makers'
// formats (X3F is the seventh), plain TIFF, JPEG. Entries of formats the
// engine has no reader for yet are empty.
wz_negative_readers wz_engine_negative_readers(wz_jpeg_import jpeg = wz_jpeg_import::kEightBit);
// Asks the readers in order until one gives a negative. A file that carries
// a DNG version and that the first reader declines is offered to no other.
std::unique_ptr<wz_negative> wz_read_with_readers(dng_host& host, dng_stream& stream, wz_info& info,
                                                  const wz_negative_readers& readers);

// The file's negative from the first reader that takes it (a TIFF file is
// parsed first, a SONY file's maker data with it; parse errors pass on). When none does: "unsupported raw
// format" (200022) for a source whose name ends in a raw extension other
// than ".TIF", else bad format (100006). A DNG then gets its metadata
// blocks and the built-in camera profiles of its model; a DNG or maker
// negative read with its image gets its later stages (opcode lists, stage-3
// merges) there; a raw negative whose reader set no MIME type gets one by
// its make; a raw negative whose host keeps the original file (and
// knows it) gets the original-raw-file block, and the built-in noise
// profile is assigned.
std::unique_ptr<wz_negative> ReadNegative(dng_host& host, dng_stream& stream,
                                          wz_jpeg_import jpeg = wz_jpeg_import::kEightBit);
// A parsed TIFF file that is not a DNG: 8- or 16-bit grey or RGB (extra
// samples left out), any compression the reader knows; none for another
// kind of image or a file without one.
// What `ReadNegative` does up to the reader that takes the file: the parse
// (a TIFF file's SONY maker data with it, or the Minolta, CIFF or Contax
// container), the readers in order, the failure when none takes it. The
// negative is as its reader made it, without the later stages; `info` is
// the parsed file.
std::unique_ptr<wz_negative> wz_read_reader_negative(dng_host& host, dng_stream& stream, wz_info& info,
                                                     wz_jpeg_import jpeg = wz_jpeg_import::kEightBit);
// The MIME type `ReadNegative` gives a raw or DNG negative whose reader set
// none (by its make; "image/x-raw" for a make it does not know); none for
// rendered JPEG and TIFF images.
const char* wz_fallback_mime(const wz_negative& negative);
std::unique_ptr<wz_negative> ReadTIFFNegative(dng_host& host, dng_stream& stream, wz_info& info);
std::unique_ptr<wz_negative> ReadJPEGNegative(dng_host& host, dng_stream& stream,
                                              wz_jpeg_import import = wz_jpeg_import::kEightBit);
