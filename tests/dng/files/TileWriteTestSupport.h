// Writing one image as a small TIFF through the image writer's tile
// operations, and the images those tests write.
#pragma once

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "dng/files/dng_ifd.h"
#include "dng/files/dng_image_writer.h"
#include "dng/files/dng_tiff_directory.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"

namespace dng_test {

// Turns an image and a WriteLayout into the bytes of a complete TIFF with one directory. MakeIFD
// translates the layout; WriteTiff reserves room for the header and directory, lets the image
// writer place the tiles behind them and then goes back to fill in the front. StreamBytes flushes
// the finished stream and reads it into a string, passing the length as 32 bits, so streams have
// to stay below 4 GiB. TestImage supplies repeatable pixels.
inline std::string StreamBytes(dng_stream& s) {
  s.Flush();
  std::string out(static_cast<size_t>(s.Length()), '\0');
  s.SeekForRead(0);
  s.ReadBytes(out.data(), static_cast<uint32>(out.size()));
  return out;
}

// The defaults give uncompressed little-endian 16-bit samples in tiles. With tiles off, tileWidth
// is ignored and tileLength is the number of rows per strip.
struct WriteLayout {
  uint32 compression = 1, predictor = 1, bits = 16, format = 1;
  bool tiles = true, big = false;
  uint32 tileWidth = 32, tileLength = 16;  // 0 for FindTileSize / one strip
  int32 quality = -1;
  uint32 interleave = 1, subRows = 1, subCols = 1;
};

inline dng_ifd MakeIFD(const dng_image& image, const WriteLayout& w) {
  dng_ifd ifd;
  ifd.fNewSubFileType = 0;
  ifd.fImageWidth = image.Width();
  ifd.fImageLength = image.Height();
  ifd.fSamplesPerPixel = image.Planes();
  for (uint32 p = 0; p < image.Planes(); ++p) {
    ifd.fBitsPerSample[p] = w.bits;
    ifd.fSampleFormat[p] = w.format;
  }
  // In TIFF 2 is RGB and 1 is grey with black at zero; a two-plane image is marked as grey.
  ifd.fPhotometricInterpretation = image.Planes() >= 3 ? 2 : 1;
  ifd.fCompression = w.compression;
  ifd.fPredictor = w.predictor;
  ifd.fCompressionQuality = w.quality;
  ifd.fRowInterleaveFactor = w.interleave;
  ifd.fSubTileBlockRows = w.subRows;
  ifd.fSubTileBlockCols = w.subCols;
  if (w.tiles) {
    ifd.fUsesTiles = true;
    ifd.fUsesStrips = false;
    ifd.fTileWidth = w.tileWidth;
    ifd.fTileLength = w.tileLength;
    // A zero tileWidth is the trigger. A zero tileLength beside a nonzero width goes into the
    // directory as it is.
    if (w.tileWidth == 0) ifd.FindTileSize();
  } else if (w.tileLength) {
    ifd.fUsesStrips = true;
    ifd.fUsesTiles = false;
    ifd.fTileWidth = ifd.fImageWidth;
    ifd.fTileLength = w.tileLength;
  } else {
    ifd.SetSingleStrip();
  }
  return ifd;
}

struct WrittenTiff {
  std::string bytes;
  std::vector<uint32> offsets, counts;
};

// Header, the directory at 8 and the data behind it.
inline WrittenTiff WriteTiff(dng_host& host, dng_image_writer& writer, const dng_image& image, const WriteLayout& w) {
  const dng_ifd ifd = MakeIFD(image, w);
  dng_tiff_directory dir;
  // Adds its tags to dir, so it has to be built before dir.Size() is used to reserve space.
  dng_basic_tag_set basic(dir, ifd);
  dng_memory_stream stream(host.Allocator());
  stream.SetBigEndian(w.big);
  stream.SetLength(0);
  stream.WriteZeros(8 + dir.Size());
  // Settles the tile offsets and byte counts that basic holds, which is why the directory is put
  // afterwards.
  writer.WriteImage(host, ifd, basic, stream, image, 1);
  stream.Flush();
  stream.SetPositionUnchecked(0);
  // Both bytes of the mark are equal, so it comes out as MM or II whatever the byte order of the
  // stream. The 42 and the directory offset do depend on that order.
  stream.WriteUInt16(w.big ? 0x4D4D : 0x4949);
  stream.WriteUInt16(42);
  stream.WriteUInt32(8);
  dir.Put(stream, dng_tag_offset_absolute);
  WrittenTiff out;
  out.bytes = StreamBytes(stream);
  for (uint32 i = 0; i < basic.TileCount(); ++i) {
    out.offsets.push_back(basic.TileOffset(i));
    out.counts.push_back(basic.TileByteCount(i));
  }
  return out;
}

// Smooth content with noise and a few flat runs, so every coder has
// something to find; floats span several exponents.
inline std::unique_ptr<dng_image> TestImage(uint32 width, uint32 height, uint32 planes, uint32 pixelType,
                                            uint32 seed = 1) {
  auto image = std::make_unique<dng_simple_image>(dng_int_rect(0, 0, int32(height), int32(width)), planes, pixelType,
                                                  gDefaultDNGAllocator);
  // A fixed seed makes mt19937 repeat its sequence, so equal arguments give equal images.
  std::mt19937 rng(seed);
  dng_pixel_buffer buffer;
  buffer.fArea = image->Bounds();
  buffer.fPlanes = planes;
  buffer.fColStep = int32(planes);
  buffer.fRowStep = int32(planes * width);
  buffer.fPixelType = pixelType;
  buffer.fPixelSize = tiff_type_size(pixelType);
  std::vector<uint8> data(size_t(width) * height * planes * buffer.fPixelSize);
  buffer.fData = data.data();
  for (uint32 r = 0; r < height; ++r) {
    for (uint32 c = 0; c < width; ++c) {
      for (uint32 p = 0; p < planes; ++p) {
        const size_t i = (size_t(r) * width + c) * planes + p;
        const double smooth = 0.5 + 0.4 * std::sin(c / 9.0 + p) * std::cos(r / 7.0);
        // Columns 0 to 7, 32 to 39 and 64 to 71 are flat, and rng is not advanced for them.
        const bool flat = (c / 8) % 4 == 0;
        // Stays between 0.1 and about 0.933, so the integer casts below cannot overflow: the
        // largest byte is 237.
        const double v = flat ? 0.25 : smooth + double(rng() % 100) / 3000.0;
        switch (pixelType) {
          case ttByte: data[i] = uint8(v * 255); break;
          case ttShort: reinterpret_cast<uint16*>(data.data())[i] = uint16(v * 65535); break;
          case ttLong: reinterpret_cast<uint32*>(data.data())[i] = uint32(v * 4294967295.0); break;
          default:
            // Subtracting 0.2 gives both signs, and the power runs from 0.001 to 1000 with the
            // column. Values stay between about -100 and 733, which a half float can still hold.
            reinterpret_cast<float*>(data.data())[i] = float((v - 0.2) * std::pow(10.0, double(c % 7) - 3));
            break;
        }
      }
    }
  }
  image->Put(buffer);
  return image;
}

}  // namespace dng_test
