// Negatives rendered through the capturing stage into pixmaps: an odd
// width keeps its last column, parts of an area render as the whole does,
// and a cancel leaves no pixmap.

#include <gtest/gtest.h>

#include <memory>

#include "app/shell/read/ProjectImageReader.h"
#include "app/shell/read/ReadParams.h"
#include "app/shell/read/RenderNegativeToPixmap.h"
#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_exception.h"
#include "framework/draw/CMemoryPixmap.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/app/shell/read/ReadEnvironment.h"

namespace {

using kestrin_test::ReadEnvironment;

uint8_t Sample(const Tarvo::CMemoryPixmap& pixmap, int plane, int x, int y) {
  return pixmap.GetBaseAddress()[int64_t(plane) * pixmap.GetPlaneBytes() + int64_t(y) * pixmap.GetRowBytes() + x];
}

class Cancelling : public dng_abort_sniffer {
 public:
  void Sniff() override { dng_throw_exception(dng_error_user_cancel); }
};

TEST(RenderNegativePeer, OddWidthsPartsAndCancel) {
  ReadEnvironment env;
  ASSERT_TRUE(env.Made());
  const std::string path = env / "linear.dng";
  wz_host host;
  kst::SetupFullReadHost(host, path);
  std::unique_ptr<wz_negative> negative;
  const dng_image* image = nullptr;
  ASSERT_TRUE(kst::ReadImageForProject(path, image, host, negative, kst::kImageTypeDNG));

  const Tarvo::CRectL whole(0, 0, 33, 20), origin(0, 0, 0, 0);
  const auto full = kst::RenderNegativeToPixmap(*negative, whole, origin, 0, nullptr, 4);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->GetWidth(), 33);
  EXPECT_EQ(full->GetHeight(), 20);
  EXPECT_EQ(full->GetPlaneCount(), 3);
  // The left half is one colour, red above green above blue (the raw
  // defaults' sharpening reaches a few columns from the edge at 16).
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 10; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(Sample(*full, c, x, y), Sample(*full, c, 0, 0)) << x << "," << y;
  EXPECT_GT(Sample(*full, 0, 0, 0), Sample(*full, 2, 0, 0));
  // The last column alone renders as it does in the whole area.
  const auto last = kst::RenderNegativeToPixmap(*negative, Tarvo::CRectL(32, 0, 33, 20), origin, 0, nullptr, 4);
  ASSERT_EQ(last->GetWidth(), 1);
  int differing = 0;
  for (int y = 0; y < 20; ++y)
    for (int c = 0; c < 3; ++c) differing += Sample(*last, c, 0, y) != Sample(*full, c, 32, y);
  EXPECT_EQ(differing, 0);

  Cancelling cancel;
  std::unique_ptr<Tarvo::CMemoryPixmap> none;
  try {
    none = kst::RenderNegativeToPixmap(*negative, whole, origin, 0, &cancel, 4);
    ADD_FAILURE() << "the cancel was not reported";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_user_cancel);
  }
  EXPECT_EQ(none, nullptr);
  // An empty area is refused rather than rendered into nothing.
  EXPECT_THROW(kst::RenderNegativeToPixmap(*negative, Tarvo::CRectL(5, 5, 5, 9), origin, 0, nullptr, 4), dng_exception);
}

}  // namespace
