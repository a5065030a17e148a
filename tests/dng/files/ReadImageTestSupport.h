// Building small TIFF files around given strips or tiles and reading them
// back through the image reader, on one thread or several.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DngFilesTestSupport.h"
#include "dng/files/dng_ifd.h"
#include "dng/files/dng_jpeg_image.h"
#include "dng/files/dng_read_image.h"
#include "dng/files/dng_tag_codes.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_image.h"
#include "tests/support/ThreadedDngHost.h"

namespace dng_test {

using ThreadedHost = kestrin_test::ThreadedDngHost;

// Describes a file for MakeTiff, which writes the fields as given and does not check that they
// agree. Tests rely on this to make layouts that contradict themselves.
struct TiffLayout {
  bool big = false;
  uint32 width = 0, height = 0, spp = 1, bits = 16, format = 1, compression = 1, predictor = 1, planar = 1;
  bool tiles = false;
  uint32 tileWidth = 0, tileLength = 0;  // for strips only tileLength (rows per strip) counts
  std::vector<std::string> chunks;       // stored bytes of every strip or tile, in tile-index order
  // These entries are added to the standard ones and do not replace them.
  std::vector<Entry> extra;
  // When false, the byte count tag is left out of the directory altogether.
  bool byteCounts = true;
};

// Returns the header and directory without the chunk data. The offsets written into it assume that
// the first chunk starts at dataAt and the others follow without gaps: from 200, chunks of 10 and
// 20 bytes get offsets 200 and 210.
inline std::string BuildTiff(const TiffLayout& s, uint64 dataAt) {
  std::vector<Entry> e;
  e.push_back(Long(tcImageWidth, {s.width}));
  e.push_back(Long(tcImageLength, {s.height}));
  e.push_back(Short(tcBitsPerSample, std::vector<uint64>(s.spp, s.bits)));
  e.push_back(Short(tcCompression, {s.compression}));
  e.push_back(Short(tcPhotometricInterpretation, {s.spp == 3 ? 2u : 1u}));
  e.push_back(Short(tcSamplesPerPixel, {s.spp}));
  e.push_back(Short(tcPlanarConfiguration, {s.planar}));
  if (s.predictor != 1) e.push_back(Short(tcPredictor, {s.predictor}));
  e.push_back(Short(tcSampleFormat, std::vector<uint64>(s.spp, s.format)));
  std::vector<uint64> offsets, counts;
  uint64 at = dataAt;
  for (const std::string& c : s.chunks) {
    offsets.push_back(at);
    counts.push_back(c.size());
    at += c.size();
  }
  if (s.tiles) {
    e.push_back(Long(tcTileWidth, {s.tileWidth}));
    e.push_back(Long(tcTileLength, {s.tileLength}));
    e.push_back(Long(tcTileOffsets, offsets));
    if (s.byteCounts) e.push_back(Long(tcTileByteCounts, counts));
  } else {
    // A tileLength of 0 means one strip over the full height.
    e.push_back(Long(tcRowsPerStrip, {s.tileLength ? s.tileLength : s.height}));
    e.push_back(Long(tcStripOffsets, offsets));
    if (s.byteCounts) e.push_back(Long(tcStripByteCounts, counts));
  }
  for (const Entry& x : s.extra) e.push_back(x);
  // TIFF requires directory entries in ascending tag order, and the extra ones were appended at
  // the end. The stable sort keeps entries with equal tags in the order they were added.
  std::stable_sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  return TiffBuilder(s.big).Build({Dir{e, -1}});
}

// The directory and data after it; offsets are fixed by a first layout.
inline std::string MakeTiff(const TiffLayout& s) {
  // The offsets take the same space whatever their values, so a first build with dataAt 0 has the
  // final length, and that length is where the data begins.
  const uint64 size = BuildTiff(s, 0).size();
  std::string file = BuildTiff(s, size);
  for (const std::string& c : s.chunks) file += c;
  return file;
}

// After an error the image may be null, if parsing or creating it failed, or may be only partly
// filled, so check error before using it.
struct ReadResult {
  int32 error = 0;
  std::unique_ptr<dng_image> image;
  dng_digest16 digest;
  bool truncated = false;
};

// With setOrder false the image is read from a fresh stream whose byte order
// nobody set.
inline ReadResult ReadTiff(const std::string& file, dng_host& host, uint32 pixelType, dng_read_image* reader = nullptr,
                           dng_jpeg_image* jpeg = nullptr, bool setOrder = true) {
  ReadResult r;
  dng_read_image plain;
  dng_read_image& rd = reader ? *reader : plain;
  Parsed p = ParseBytes(file);
  if (p.error) {
    r.error = p.error;
    return r;
  }
  // The directory is owned by p, which lives until the function returns and so outlasts the read.
  const dng_ifd& ifd = *p.info->fIFD[0];
  dng_stream stream(file.data(), uint32(file.size()));
  if (setOrder) stream.SetBigEndian(p.info->fBigEndian);
  // Creating the image happens inside the wrapper too, so a failure there is returned as an error
  // code just like a failed read.
  r.error = DngErrorOf([&] {
    r.image = host.MakeImage(dng_int_rect(0, 0, int32(ifd.fImageLength), int32(ifd.fImageWidth)), ifd.fSamplesPerPixel,
                             pixelType);
    // Clearing first gives pixels the reader leaves untouched a known value of 0, so comparisons
    // do not depend on old memory contents.
    r.image->SetZero(r.image->Bounds());
    rd.Read(host, ifd, stream, *r.image, jpeg, &r.digest);
  });
  // The flag belongs to the reader and is fetched even when the read failed.
  r.truncated = rd.DataWasTruncated();
  return r;
}

// All samples, interleaved, as bytes of the image's pixel type.
inline std::string ImageBytes(const dng_image& image) {
  dng_pixel_buffer b;
  b.fArea = image.Bounds();
  b.fPlanes = image.Planes();
  // Steps count samples, not bytes. For 3 planes and width 5, the next plane is 1 away, the next
  // column 3 and the next row 15.
  b.fColStep = int32(image.Planes());
  b.fRowStep = int32(image.Planes() * image.Width());
  b.fPlaneStep = 1;
  b.fPixelType = image.PixelType();
  b.fPixelSize = image.PixelSize();
  // The first factor is widened to 64 bits so that the whole product is computed without 32-bit
  // overflow.
  std::string bytes(uint64(image.Width()) * image.Height() * image.Planes() * image.PixelSize(), '\0');
  // The buffer points into the string, so the string must not be resized before Get has filled it.
  b.fData = bytes.data();
  image.Get(b);
  return bytes;
}

// All samples of a 16-bit image, interleaved.
inline std::vector<uint16> ImageSamples16(const dng_image& image) {
  // The image must have 16-bit pixels; a different pixel size would be cut into wrong samples
  // without an error.
  const std::string bytes = ImageBytes(image);
  std::vector<uint16> samples(bytes.size() / 2);
  std::copy_n(reinterpret_cast<const uint16*>(bytes.data()), samples.size(), samples.data());
  return samples;
}

// Equal byte strings, or where they first differ.
inline testing::AssertionResult SameBytes(const std::string& a, const std::string& b) {
  if (a == b) return testing::AssertionSuccess();
  // The scan stops at the end of the shorter string, so when one is a prefix of the other the
  // reported position is the shorter length.
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at byte "
                                     << i;
}

// Copies the elements as they lie in memory, in the machine's byte order, which matches what
// ImageBytes returns. It suits plain number types.
template <typename T>
std::string AsBytes(const std::vector<T>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

inline std::string Deflate(const std::string& raw) {
  // compressBound gives the worst-case size, so the output has room even for data that does not
  // shrink. compress2 reads size as the capacity and replaces it with the real length, to which
  // the string is then cut.
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
  out.resize(size);
  return out;
}

}  // namespace dng_test
