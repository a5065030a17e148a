// Test support: a written raw file read by one maker reader through the
// engine's parse, as the engine's read does it, and the samples of the
// image it gives.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dng/files/dng_mosaic_info.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"

namespace kestrin_test {

struct RawReaderRun {
  std::unique_ptr<wz_negative> negative;
  int32 error = 0;
};

// `reader` is one of the engine's readers (host, stream, parsed file);
// `setHost` gives the host its wishes (a preview read, say) before the parse.
template <typename Reader, typename SetHost>
RawReaderRun RunRawReaderFor(Reader reader, const std::string& file, SetHost setHost) {
  RawReaderRun out;
  out.error = DngErrorOf([&] {
    wz_host host;
    setHost(host);
    dng_stream stream(file.data(), uint32(file.size()));
    wz_info info;
    info.Parse(host, stream);
    info.PostParse(host);
    out.negative = reader(host, stream, info);
  });
  return out;
}

// A host that wants the embedded preview nearest `size` pixels, kept as
// its JPEG bytes, as a thumbnail read does.
inline void WantEmbeddedPreview(wz_host& host, uint32 size = 96) {
  host.SetForPreview(true);
  host.SetMinimumSize(16);
  host.SetPreferredSize(size);
  host.SetKeepCompressedYCbCrPreview(true);
  host.SetUseEmbeddedPreview(true);
}

// The JPEG bytes a preview read kept in the negative; empty for none.
inline std::string KeptPreview(const wz_negative& negative) {
  const dng_memory_block* block = negative.AuxObjectA();
  return block ? std::string(block->Buffer_T<char>(), block->LogicalSize()) : std::string();
}

// `image` is the host's needs-image flag.
template <typename Reader>
RawReaderRun RunRawReader(Reader reader, const std::string& file, bool image = true) {
  return RunRawReaderFor(reader, file, [image](wz_host& host) { host.SetNeedsImage(image); });
}

// The negative the engine's read takes from its reader, before the later
// stages: what a test of the decoded samples looks at.
inline std::unique_ptr<wz_negative> ReadRawNegative(dng_host& host, dng_stream& stream) {
  wz_info info;
  return wz_read_reader_negative(host, stream, info);
}

// A written file parsed as the engine's read parses it, for tests of what
// the parsers put into the shared record.
inline std::unique_ptr<wz_info> ParseFile(dng_host& host, const std::string& file) {
  dng_stream stream(file.data(), uint32(file.size()));
  auto info = std::make_unique<wz_info>();
  info->Parse(host, stream);
  info->PostParse(host);
  return info;
}

inline std::vector<uint16> ImageSamples(const dng_image& image) {
  const std::string bytes = dng_test::ImageBytes(image);
  std::vector<uint16> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), bytes.size());
  return samples;
}

// The colours of the first 2 x 2 cells of a negative's Bayer mosaic, row by
// row ("RGGB"); empty without a mosaic.
inline std::string BayerCells(const wz_negative& negative) {
  const dng_mosaic_info* mosaic = negative.GetMosaicInfo();
  if (!mosaic || mosaic->fCFAPatternSize != dng_int_point(2, 2)) return "";
  std::string out;
  for (uint32 k = 0; k < 4; ++k) {
    const uint8 colour = mosaic->fCFAPattern[k / 2][k % 2];
    out += colour == mosaic->fCFAPlaneColor[0] ? 'R' : colour == mosaic->fCFAPlaneColor[2] ? 'B' : 'G';
  }
  return out;
}

// Files `write(cfa)` makes with each CFAPattern tag (colour codes row by
// row), read by `reader`, a body whose table gives `table`: the file's
// own pattern wins; one of a wrong count or with colours that are no Bayer
// pattern is passed over for the table's.
template <typename Reader, typename Write>
void ExpectTheFilesOwnPatternFirst(Reader reader, Write write, const std::string& table = "BGGR") {
  const std::pair<std::string, std::string> cases[] = {
      {std::string("\0\1\1\2", 4), "RGGB"}, {std::string("\1\0\2\1", 4), "GRBG"}, {"", table},
      {std::string("\0\1\1", 3), table},    {std::string("\0\0\0\0", 4), table},  {std::string("\0\1\1\7", 4), table},
  };
  for (const auto& [cfa, cells] : cases) {
    SCOPED_TRACE(testing::PrintToString(cfa));
    const RawReaderRun got = RunRawReader(reader, write(cfa));
    ASSERT_TRUE(got.negative) << got.error;
    EXPECT_EQ(BayerCells(*got.negative), cells);
  }
}

}  // namespace kestrin_test
