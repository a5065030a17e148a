// Small uncompressed DNG files built around given 16-bit samples, with the
// linearisation, mosaic, crop and digest tags a test asks for, and reading
// them into a negative stage by stage.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DngFilesTestSupport.h"
#include "dng/files/dng_negative.h"
#include "dng/files/dng_tag_codes.h"
#include "dng/foundation/dng_simple_image.h"

namespace dng_test {

// Describes one file by its raw tag values. The defaults give a 16 x 12 mosaic image, but samples
// starts empty and has to be filled to match the dimensions, since nothing here checks it.
// Optional tags are written only when their field is not empty.
struct DngRecipe {
  uint32 width = 16, height = 12;
  uint32 spp = 1;                                // 1: CFA, 3: linear RGB
  // The length is explicit because the pattern starts with a zero byte, which would otherwise
  // yield an empty string.
  std::string cfa = std::string("\0\1\1\2", 4);  // RGGB, row by row
  std::vector<uint16> samples;                   // width x height x spp, interleaved
  std::vector<uint64> activeArea;                // t, l, b, r; empty for the whole image
  std::vector<double> black;                     // repeat rows x cols x spp values
  uint32 blackRows = 1, blackCols = 1;
  std::vector<double> deltaH, deltaV;
  std::vector<uint64> white;
  std::vector<uint64> linearization;
  std::vector<uint64> cropOrigin, cropSize;  // rationals as n, d pairs
  std::string rawDigest, newRawDigest;       // 16 bytes each when set
  bool big = false;
  // Appended to the built-in entries without replacing them, so a tag that BuildDng already writes
  // would appear twice.
  std::vector<Entry> extra;
};

// Collects the directory entries, turns the samples into bytes and places them behind the
// directory as a single strip. The directory is built twice, because the strip offset depends on
// its own size.
inline std::string BuildDng(const DngRecipe& s) {
  std::vector<Entry> e;
  e.push_back(Long(tcNewSubFileType, {0}));
  e.push_back(Long(tcImageWidth, {s.width}));
  e.push_back(Long(tcImageLength, {s.height}));
  e.push_back(Short(tcBitsPerSample, std::vector<uint64>(s.spp, 16)));
  e.push_back(Short(tcCompression, {1}));
  // 32803 marks colour filter array data and 34892 linear raw data, so the sample count alone
  // decides whether the mosaic tags below are written.
  e.push_back(Short(tcPhotometricInterpretation, {s.spp == 1 ? 32803u : 34892u}));
  e.push_back(Ascii(tcMake, "Kestrin"));
  e.push_back(Ascii(tcModel, "Test Camera"));
  e.push_back(Short(tcSamplesPerPixel, {s.spp}));
  e.push_back(Long(tcRowsPerStrip, {s.height}));
  e.push_back(Short(tcPlanarConfiguration, {1}));
  if (s.spp == 1) {
    // The pattern always has two rows and the width follows from the string: 4 bytes give 2 x 2,
    // 12 bytes give 2 x 6.
    const uint32 rows = 2, cols = uint32(s.cfa.size() / 2);
    e.push_back(Short(tcCFARepeatPatternDim, {rows, cols}));
    e.push_back(Bytes(tcCFAPattern, ttByte, s.cfa));
    e.push_back(Bytes(tcCFAPlaneColor, ttByte, std::string("\0\1\2", 3)));
    e.push_back(Short(tcCFALayout, {1}));
  }
  e.push_back(Bytes(tcDNGVersion, ttByte, std::string("\1\4\0\0", 4)));
  e.push_back(Ascii(tcUniqueCameraModel, "Kestrin Test Camera"));
  if (!s.linearization.empty()) e.push_back(Short(tcLinearizationTable, s.linearization));
  if (!s.black.empty()) {
    e.push_back(Short(tcBlackLevelRepeatDim, {s.blackRows, s.blackCols}));
    std::vector<uint64> r;
    for (double b : s.black) {
      // Stored in hundredths, so 128.25 becomes 12825/100. The rational is unsigned, so black
      // levels must not be negative.
      r.push_back(uint64(b * 100 + 0.5));
      r.push_back(100);
    }
    e.push_back(Rational(tcBlackLevel, r));
  }
  auto srational = [](const std::vector<double>& v) {
    std::vector<int64> r;
    for (double d : v) {
      // Thousandths, with the half added on the side of the sign because the cast truncates
      // towards zero: 0.25 gives 250.5 and then 250, -2.0 gives -2000.5 and then -2000.
      r.push_back(int64(d * 1000 + (d < 0 ? -0.5 : 0.5)));
      r.push_back(1000);
    }
    return r;
  };
  if (!s.deltaH.empty()) e.push_back(SRational(tcBlackLevelDeltaH, srational(s.deltaH)));
  if (!s.deltaV.empty()) e.push_back(SRational(tcBlackLevelDeltaV, srational(s.deltaV)));
  if (!s.white.empty()) e.push_back(Long(tcWhiteLevel, s.white));
  if (!s.cropOrigin.empty()) e.push_back(Rational(tcDefaultCropOrigin, s.cropOrigin));
  if (!s.cropSize.empty()) e.push_back(Rational(tcDefaultCropSize, s.cropSize));
  e.push_back(SRational(tcColorMatrix1, {8000, 10000, -2000, 10000, -1000, 10000, -3000, 10000, 11000, 10000, 2000,
                                         10000, 0, 10000, 2000, 10000, 7000, 10000}));
  e.push_back(Short(tcCalibrationIlluminant1, {21}));
  // Numerator and denominator pairs: the neutral is 1/2, 1, 2/3.
  e.push_back(Rational(tcAsShotNeutral, {1, 2, 1, 1, 2, 3}));
  if (!s.rawDigest.empty()) e.push_back(Bytes(tcRawImageDigest, ttByte, s.rawDigest));
  if (!s.activeArea.empty()) e.push_back(Long(tcActiveArea, s.activeArea));
  if (!s.newRawDigest.empty()) e.push_back(Bytes(tcNewRawImageDigest, ttByte, s.newRawDigest));

  for (const Entry& x : s.extra) e.push_back(x);
  std::string data;
  for (uint16 v : s.samples) {
    // Sample bytes must follow the byte order of the TIFF header, which is chosen by the same flag
    // in the builder below.
    if (s.big) {
      data += char(v >> 8);
      data += char(v & 0xFF);
    } else {
      data += char(v & 0xFF);
      data += char(v >> 8);
    }
  }
  // Works on a copy of the entries, so the second call does not inherit the strip tags of the
  // first.
  auto build = [&](uint64 at) {
    std::vector<Entry> all = e;
    all.push_back(Long(tcStripOffsets, {at}));
    all.push_back(Long(tcStripByteCounts, {data.size()}));
    // TIFF requires ascending tag order. The stable sort keeps entries with equal tags in the
    // order they were added.
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    return TiffBuilder(s.big).Build({Dir{all, -1}});
  };
  // The first pass uses offset 0 just to measure. A LONG takes four bytes whatever its value, so
  // the second pass has the same length and the samples begin exactly at the offset written into
  // it.
  const uint64 size = build(0).size();
  return build(size) + data;
}

// Parses, post-parses and checks the file; the negative is filled by the
// first steps of the reading sequence (to stage 1).
struct OpenedDng {
  // Declared first and therefore destroyed last, after the stream that was created over this
  // buffer.
  std::string bytes;
  std::unique_ptr<dng_stream> stream;
  std::unique_ptr<dng_info> info;
  std::unique_ptr<dng_negative> negative;
};

// Each step needs the results of those before it, and digest validation comes last because it
// needs the stage 1 samples. Settings on the host must be made before the call. An invalid file
// throws before any negative is created.
inline OpenedDng OpenToStage1(const std::string& bytes, dng_host& host) {
  OpenedDng o;
  o.bytes = bytes;
  o.stream = std::make_unique<dng_stream>(o.bytes.data(), uint32(o.bytes.size()));
  o.info = std::make_unique<dng_info>();
  o.info->Parse(host, *o.stream);
  o.info->PostParse(host);
  if (!o.info->IsValidDNG()) dng_throw_bad_format("not a valid DNG");
  o.negative = dng_negative::Make(host);
  o.negative->Parse(host, *o.stream, *o.info);
  o.negative->ReadMetadataBlocks(host, *o.stream, *o.info);
  o.negative->ReadStage1Image(host, *o.stream, *o.info);
  o.negative->ValidateRawImageDigest(host);
  return o;
}

// Samples of one plane as doubles, row by row, in the image's own type.
inline std::vector<double> PlaneValues(const dng_image& image, uint32 plane) {
  // Describes a tightly packed single-plane buffer: neighbouring columns are one sample apart and
  // rows one image width apart. The type and size come from the image, so no conversion is
  // requested.
  dng_pixel_buffer b;
  b.fArea = image.Bounds();
  b.fPlane = plane;
  b.fPlanes = 1;
  b.fColStep = 1;
  b.fRowStep = int32(image.Width());
  b.fPlaneStep = 1;
  b.fPixelType = image.PixelType();
  b.fPixelSize = image.PixelSize();
  const uint64 n = uint64(image.Width()) * image.Height();
  std::vector<uint8> raw(n * b.fPixelSize);
  b.fData = raw.data();
  image.Get(b);
  std::vector<double> out(n);
  // Wider samples are copied out with memcpy because raw is a byte array and must not be read
  // through another pointer type. The last branch takes one byte per sample, so only one-byte
  // types may reach it.
  for (uint64 i = 0; i < n; ++i) {
    if (b.fPixelType == ttFloat) {
      float f;
      std::memcpy(&f, &raw[i * 4], 4);
      out[i] = f;
    } else if (b.fPixelType == ttShort) {
      uint16 v;
      std::memcpy(&v, &raw[i * 2], 2);
      out[i] = v;
    } else {
      out[i] = raw[i];
    }
  }
  return out;
}

}  // namespace dng_test
