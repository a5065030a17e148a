// Test support: a written raw file opened as a user opens it, through the
// engine's read with its later stages (opcode lists, demosaic, stage-3
// merges), and rendered at a small size.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_render_image.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"

namespace kestrin_test {

struct RenderedFile {
  std::unique_ptr<wz_negative> negative;  // after the render
  std::unique_ptr<dng_image> image;       // 8-bit output, `side` on its longer edge
};

// `setHost` gives the host its wishes before the read. The render is
// expected to succeed and to show the picture (not one flat value).
template <typename SetHost>
RenderedFile RenderWrittenFile(const std::string& file, uint32 side, SetHost setHost) {
  RenderedFile out;
  wz_host host;
  setHost(host);
  dng_stream stream(file.data(), uint32(file.size()));
  const int32 readError = DngErrorOf([&] { out.negative = ReadNegative(host, stream); });
  EXPECT_EQ(readError, 0);
  if (!out.negative) return out;
  EXPECT_NE(out.negative->Stage3Image(), nullptr);
  EXPECT_FALSE(out.negative->Metadata().SourceMIME().IsEmpty());
  const int32 renderError =
      DngErrorOf([&] { out.image = wz_render_negative_at_size(host, *out.negative, wz_params(), side, 1.0, true); });
  EXPECT_EQ(renderError, 0);
  if (!out.image) return out;
  EXPECT_EQ(std::max(out.image->Width(), out.image->Height()), side);
  const std::string bytes = dng_test::ImageBytes(*out.image);
  uint8 low = 255, high = 0;
  for (const char c : bytes) {
    low = std::min(low, uint8(c));
    high = std::max(high, uint8(c));
  }
  EXPECT_LT(low, high) << "a flat render";
  return out;
}

inline RenderedFile RenderWrittenFile(const std::string& file, uint32 side = 48) {
  return RenderWrittenFile(file, side, [](wz_host&) {});
}

}  // namespace kestrin_test
