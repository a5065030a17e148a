// Access windows over memory and virtual pixmaps: served in place inside
// one tile, copied otherwise, with the parts past the pixmap filled, and
// only the inside written back.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "framework/core/messaging/CException.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/StartUp.h"
#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/CVirtualPixmap.h"
#include "framework/widgets/CPixmapAccess.h"
#include "tests/framework/widgets/PeakResident.h"

namespace Tarvo {
namespace {

// Sample (x, y) of plane p of a memory pixmap at the origin.
std::uint8_t& At(CMemoryPixmap& pixmap, std::int32_t x, std::int32_t y, std::int32_t p) {
  return pixmap.GetBaseAddress()[(std::int64_t{p} * pixmap.GetHeight() + y) * pixmap.GetRowBytes() + x];
}

// 8 x 8, two 8-bit planes, sample 100 p + 10 y + x.
CMemoryPixmap Source() {
  CMemoryPixmap pixmap(8, 8, 8, 2, 4, 0);
  for (std::int32_t p = 0; p < 2; ++p)
    for (std::int32_t y = 0; y < 8; ++y)
      for (std::int32_t x = 0; x < 8; ++x) At(pixmap, x, y, p) = static_cast<std::uint8_t>(100 * p + 10 * y + x);
  return pixmap;
}

// Sample (x, y), in the source's coordinates, of plane i of an 8-bit buffer.
std::uint8_t Sample(const CPixelBuffer& buffer, std::int32_t x, std::int32_t y, std::int32_t i) {
  CRectL bounds;
  buffer.GetBounds(bounds);
  return buffer.GetPlane(i)[std::int64_t{y - bounds.top} * buffer.RowBytes() + (x - bounds.left)];
}

std::uint32_t Sample32(const CPixelBuffer& buffer, std::int32_t x, std::int32_t y, std::int32_t i) {
  CRectL bounds;
  buffer.GetBounds(bounds);
  std::uint32_t value = 0;
  std::memcpy(&value, buffer.GetPlane(i) + std::int64_t{y - bounds.top} * buffer.RowBytes() + 4 * (x - bounds.left), 4);
  return value;
}

void FillBuffer(CPixelBuffer& buffer, std::uint8_t value) {
  CRectL bounds;
  buffer.GetBounds(bounds);
  for (std::int32_t i = 0; i < buffer.PlaneCount(); ++i)
    for (std::int32_t y = 0; y < bounds.bottom - bounds.top; ++y)
      std::memset(buffer.GetPlane(i) + std::int64_t{y} * buffer.RowBytes(), value,
                  static_cast<std::size_t>(bounds.right - bounds.left));
}

TEST(PixmapAccessTest, InsideOneTileIsServedInPlace) {
  CMemoryPixmap source = Source();
  CPixmapAccess access(source, CRectL(2, 3, 6, 7), 1, 1, 1, false);
  ASSERT_TRUE(access.IsDirect());
  EXPECT_EQ(access.GetFirstPlane(), 1);
  EXPECT_EQ(access.GetPlaneCount(), 1);
  EXPECT_EQ(access.GetBuffer().GetPlane(0), &At(source, 2, 3, 1));
  EXPECT_EQ(access.GetLocalPixmap().GetStorageLength(), 0u);

  // The same rectangle, always copied: nothing to fill.
  access.SetAlwaysBuffer(true);
  access.SetRect(CRectL(2, 3, 6, 7));
  EXPECT_TRUE(access.IsDirect()) << "the same rectangle again does nothing";
  access.SetRect(CRectL(2, 3, 6, 7), true);
  ASSERT_TRUE(access.IsBuffered());
  EXPECT_NE(access.GetBuffer().GetPlane(0), &At(source, 2, 3, 1));
  for (std::int32_t y = 3; y < 7; ++y)
    for (std::int32_t x = 2; x < 6; ++x) EXPECT_EQ(Sample(access.GetBuffer(), x, y, 0), 100 + 10 * y + x);

  // Release keeps the option and the fill mode; an empty rectangle empties.
  access.Release();
  EXPECT_EQ(access.GetFlags(), std::uint32_t{CPixmapAccess::kAlwaysBuffer});
  EXPECT_EQ(access.GetFillMode(), 1);
  access.SetRect(CRectL(0, 0, 2, 2));
  EXPECT_TRUE(access.IsBuffered());
  access.SetRect(CRectL(4, 0, 4, 5));
  EXPECT_EQ(access.GetFlags(), std::uint32_t{CPixmapAccess::kAlwaysBuffer});
  EXPECT_EQ(access.GetRect(), CRectL());
  access.MarkModified();
  EXPECT_FALSE(access.IsModified());

  // Rectangles too large to copy fail cleanly and leave the access empty.
  for (const CRectL& huge : {CRectL(INT32_MIN, 0, INT32_MAX, 4), CRectL(0, 0, 70000, 70000)}) {
    access.SetRect(CRectL(0, 0, 2, 2));
    EXPECT_THROW(access.SetRect(huge), CException);
    EXPECT_EQ(access.GetFlags(), std::uint32_t{CPixmapAccess::kAlwaysBuffer});
  }

  // A negative count takes every plane from the first; the first is clamped.
  const CPixmapAccess all(source, 7, -1, 0, false);
  EXPECT_EQ(all.GetFirstPlane(), 1);
  EXPECT_EQ(all.GetPlaneCount(), 1);
}

TEST(PixmapAccessTest, PartsPastThePixmapAreFilledByMode) {
  CMemoryPixmap source = Source();
  // Two columns past the left edge and one row past the top.
  const CRectL rect(-2, -1, 3, 2);
  for (std::int32_t mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    CPixmapAccess access(source, rect, 0, 2, mode, false);
    ASSERT_TRUE(access.IsBuffered());
    for (std::int32_t p = 0; p < 2; ++p)
      for (std::int32_t y = -1; y < 2; ++y)
        for (std::int32_t x = -2; x < 3; ++x) {
          const bool inside = x >= 0 && y >= 0;
          const std::int32_t nearest = 100 * p + 10 * std::max(y, 0) + std::max(x, 0);
          const std::int32_t expected = inside ? 100 * p + 10 * y + x : mode == 1 ? 0 : nearest;
          EXPECT_EQ(Sample(access.GetBuffer(), x, y, p), expected) << x << "," << y << " plane " << p;
        }
  }
  // Given values fill per plane.
  const CPixmapAccess valued(source, rect, {7, 9}, 0, 2, false);
  EXPECT_EQ(Sample(valued.GetBuffer(), -2, 0, 0), 7);
  EXPECT_EQ(Sample(valued.GetBuffer(), -1, -1, 1), 9);
  EXPECT_EQ(Sample(valued.GetBuffer(), 1, 1, 1), 111);

  // Wholly outside, every mode but 0 takes the fill values.
  const CPixmapAccess away(source, CRectL(20, 20, 23, 22), 0, 2, 2, false);
  const CPixmapAccess awayValued(source, CRectL(-9, 0, -5, 3), {5, 6}, 0, 2, false);
  for (std::int32_t p = 0; p < 2; ++p) {
    EXPECT_EQ(Sample(away.GetBuffer(), 22, 21, p), 0);
    EXPECT_EQ(Sample(awayValued.GetBuffer(), -6, 2, p), 5 + p);
  }
}

TEST(PixmapAccessTest, OnlyAMarkedCopyIsWrittenBackAndOnlyInside) {
  CMemoryPixmap source = Source();
  {
    CPixmapAccess access(source, CRectL(-2, -2, 3, 3), 0, 2, 1, false);
    FillBuffer(access.GetBuffer(), 0xEE);
    // The same rectangle again keeps the unmarked change in the copy.
    access.SetRect(CRectL(-2, -2, 3, 3));
    EXPECT_EQ(Sample(access.GetBuffer(), 0, 0, 0), 0xEE);
    // Forced, the rectangle is read again.
    access.SetRect(CRectL(-2, -2, 3, 3), true);
    EXPECT_EQ(Sample(access.GetBuffer(), 0, 0, 0), 0);
    EXPECT_EQ(Sample(access.GetBuffer(), -1, -1, 0), 0);
    FillBuffer(access.GetBuffer(), 0xEE);
    access.MarkPlaneModified(1);  // the whole copy goes back
    EXPECT_TRUE(access.IsModified());
  }
  for (std::int32_t p = 0; p < 2; ++p)
    for (std::int32_t y = 0; y < 8; ++y)
      for (std::int32_t x = 0; x < 8; ++x)
        EXPECT_EQ(At(source, x, y, p), x < 3 && y < 3 ? 0xEE : 100 * p + 10 * y + x) << x << "," << y;

  // A forced SetRect writes a marked copy back before reading again.
  CPixmapAccess access(source, CRectL(6, 6, 9, 9), 1, 1, 0, false);
  FillBuffer(access.GetBuffer(), 0x11);
  access.MarkModified();
  access.SetRect(CRectL(6, 6, 9, 9), true);
  EXPECT_FALSE(access.IsModified());
  EXPECT_EQ(At(source, 7, 7, 1), 0x11);
  EXPECT_EQ(At(source, 7, 7, 0), 77);
  EXPECT_EQ(Sample(access.GetBuffer(), 6, 6, 0), 0x11);
}

TEST(PixmapAccessTest, OtherDepthsGetAClearedCopyAndWriteNothing) {
  CMemoryPixmap source(4, 8, 8, 1, 4, 0);
  std::memset(source.GetBaseAddress(), 0xFF, source.GetStorageLength());
  {
    CPixmapAccess access(source, CRectL(0, 0, 8, 8), 0, 1, 1, true);
    ASSERT_TRUE(access.IsBuffered());
    const CMemoryPixmap& local = access.GetLocalPixmap();
    for (std::uint32_t i = 0; i < local.GetStorageLength(); ++i) ASSERT_EQ(local.GetBaseAddress()[i], 0) << i;
    std::memset(local.GetBaseAddress(), 0x12, local.GetStorageLength());
    access.MarkModified();
    access.WriteBack();
    EXPECT_FALSE(access.IsModified());
    // The direct state serves any depth.
    access.SetAlwaysBuffer(false);
    access.SetRect(CRectL(0, 0, 4, 4));
    EXPECT_TRUE(access.IsDirect());
    EXPECT_EQ(access.GetBuffer().GetPlane(0), source.GetBaseAddress());
  }
  for (std::uint32_t i = 0; i < source.GetStorageLength(); ++i) ASSERT_EQ(source.GetBaseAddress()[i], 0xFF) << i;
}

// A memory pixmap whose geometry queries fail while armed: any copy into or
// out of it fails as a tile that cannot be read would.
class FailingPixmap : public CMemoryPixmap {
 public:
  FailingPixmap() : CMemoryPixmap(8, 16, 16, 1, 4, 0) { std::memset(GetBaseAddress(), 1, GetStorageLength()); }
  std::int32_t GetTileWidth() const override {
    if (fArmed) throw std::runtime_error("injected");
    return CMemoryPixmap::GetTileWidth();
  }
  bool fArmed = false;
};

class PixmapAccessLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestrin-access-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fState = pattern;
    setenv("XDG_STATE_HOME", fState.c_str(), 1);
    InitializeFramework();
  }
  void TearDown() override { std::filesystem::remove_all(fState); }
  std::string Log() const {
    std::ifstream in(fState + "/Kestrin/DebugLog.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string fState;
};

TEST_F(PixmapAccessLogTest, AFailedWriteBackKeepsTheChangeForARetry) {
  CProcess process;
  FailingPixmap source;
  {
    CPixmapAccess access(source, CRectL(-1, -1, 4, 4), 0, 1, 1, false);
    FillBuffer(access.GetBuffer(), 9);
    access.MarkModified();
    source.fArmed = true;
    EXPECT_THROW(access.WriteBack(), std::runtime_error);
    EXPECT_TRUE(access.IsModified());
    // The write-back before a new rectangle fails too: the old one stays.
    EXPECT_THROW(access.SetRect(CRectL(5, 5, 9, 9)), std::runtime_error);
    EXPECT_EQ(access.GetRect(), CRectL(-1, -1, 4, 4));
    EXPECT_TRUE(access.IsBuffered());
    EXPECT_EQ(source.GetBaseAddress()[0], 1);
    source.fArmed = false;
    access.WriteBack();
    EXPECT_FALSE(access.IsModified());
    EXPECT_EQ(source.GetBaseAddress()[0], 9);
    EXPECT_EQ(source.GetBaseAddress()[3 * source.GetRowBytes() + 2], 9);
    EXPECT_EQ(source.GetBaseAddress()[4], 1);

    // The destructor's write-back failure is logged, never thrown.
    FillBuffer(access.GetBuffer(), 5);
    access.MarkModified();
    source.fArmed = true;
  }
  source.fArmed = false;
  EXPECT_EQ(source.GetBaseAddress()[0], 9);
  EXPECT_NE(Log().find("Pixmap access: the write-back failed: injected"), std::string::npos) << Log();
}

// Writes 32-bit samples x + 65536 y + 1000000 p through windows that span
// tiles, then reads them back through other windows. A step that divides
// the size keeps every window one size, so no copy is reallocated.
void WriteAndReadBack(CVirtualPixmap& pixmap, std::int32_t step) {
  const std::int32_t w = pixmap.GetWidth(), h = pixmap.GetHeight(), planes = pixmap.GetPlaneCount();
  auto value = [](std::int32_t x, std::int32_t y, std::int32_t p) {
    return static_cast<std::uint32_t>(x + 65536 * y + 1000000 * p);
  };
  {
    CPixmapAccess access(pixmap, 0, -1, 1, false);
    for (std::int32_t top = 0; top < h; top += step)
      for (std::int32_t left = 0; left < w; left += step) {
        const CRectL rect(left, top, std::min(left + step, w), std::min(top + step, h));
        access.SetRect(rect);
        const CPixelBuffer& b = access.GetBuffer();
        for (std::int32_t p = 0; p < planes; ++p)
          for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(b.GetPlane(p) + std::int64_t{y - rect.top} * b.RowBytes());
            for (std::int32_t x = rect.left; x < rect.right; ++x) row[x - rect.left] = value(x, y, p);
          }
        access.MarkModified();
      }
  }
  // Read windows straddle the write windows and the far edges.
  const std::int32_t shift = step / 3;
  CPixmapAccess access(pixmap, 0, -1, 1, false);
  std::int64_t wrong = 0;
  for (std::int32_t top = -shift; top < h; top += step)
    for (std::int32_t left = -shift; left < w; left += step) {
      const CRectL rect(left, top, left + step, top + step);
      access.SetRect(rect);
      const CPixelBuffer& b = access.GetBuffer();
      for (std::int32_t p = 0; p < planes; ++p)
        for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
          const auto* row =
              reinterpret_cast<const std::uint32_t*>(b.GetPlane(p) + std::int64_t{y - rect.top} * b.RowBytes());
          for (std::int32_t x = rect.left; x < rect.right; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < w && y < h;
            wrong += row[x - rect.left] != (inside ? value(x, y, p) : 0u);
          }
        }
    }
  EXPECT_EQ(wrong, 0);
}

// The scaler reads and writes through access windows once the widgets
// serve them: a tiled source halved gives the pixels a single-block copy
// of it gives in place, and a tiled destination gets them written back.
TEST(PixmapAccessTest, TheScalerWorksOnTiledPixmapsThroughAccessWindows) {
  CPixWindowServer* const before = GetPixWindowServer();
  CVirtualPixmap tiled(3, 300, 300, 1, 6, false, false);  // 8-bit, 128 x 128 tiles
  ASSERT_EQ(tiled.GetTileWidth(), 128);
  CMemoryPixmap plain(8, 300, 300, 1, 4, 0);
  for (std::int32_t y = 0; y < 300; ++y)
    for (std::int32_t x = 0; x < 300; ++x) At(plain, x, y, 0) = static_cast<std::uint8_t>((x * 7) ^ (y * 3));
  {
    CPixmapAccess whole(tiled, tiled.GetBounds(), 0, -1, 1, false);
    for (std::int32_t y = 0; y < 300; ++y)
      std::memcpy(whole.GetBuffer().GetPlane(0) + std::int64_t{y} * whole.GetBuffer().RowBytes(),
                  plain.GetBaseAddress() + std::int64_t{y} * plain.GetRowBytes(), 300);
    whole.MarkModified();
  }
  CMemoryPixmap expected(8, 150, 150, 1, 4, 0), fromTiles(8, 150, 150, 1, 4, 0);
  std::memset(expected.GetBaseAddress(), 0, expected.GetStorageLength());
  std::memset(fromTiles.GetBaseAddress(), 0, fromTiles.GetStorageLength());
  SetPixWindowServer(nullptr);
  PixmapScaleArea(expected, plain, expected.GetBounds(), plain.GetBounds(), CPixScaler::kSamples8, 0, -1, 0, -1);
  SetPixWindowServer(&GetPixmapAccessWindows());
  PixmapScaleArea(fromTiles, tiled, fromTiles.GetBounds(), tiled.GetBounds(), CPixScaler::kSamples8, 0, -1, 0, -1);
  EXPECT_EQ(std::memcmp(expected.GetBaseAddress(), fromTiles.GetBaseAddress(), expected.GetStorageLength()), 0);

  CVirtualPixmap tiledResult(3, 150, 150, 1, 6, false, false);
  PixmapScaleArea(tiledResult, tiled, tiledResult.GetBounds(), tiled.GetBounds(), CPixScaler::kSamples8, 0, -1, 0, -1);
  CPixmapAccess read(tiledResult, tiledResult.GetBounds(), 0, -1, 1, false);
  std::int64_t wrong = 0;
  for (std::int32_t y = 0; y < 150; ++y)
    for (std::int32_t x = 0; x < 150; ++x) wrong += Sample(read.GetBuffer(), x, y, 0) != At(expected, x, y, 0);
  EXPECT_EQ(wrong, 0);
  SetPixWindowServer(before);
}

TEST(PixmapAccessTest, AVirtualPixmapLargerThanTheBudgetReadsBackExactly) {
  CVirtualTileHeap& heap = *CVirtualTileHeap::Get(true);
  const std::uint64_t budget = heap.GetBudget();
  heap.SetBudget(CVirtualTileHeap::kMinimumBudget);
  const std::uint64_t before = test::PeakResident();
  // 200 MiB in 64 KiB tiles of 128 x 128 samples, over 12 times the budget.
  CVirtualPixmap pixmap(5, 2560, 5120, 4, 8, false, false);
  ASSERT_EQ(pixmap.GetTileWidth(), 128);
  {
    // Inside one tile: in place, and the tile stays locked meanwhile.
    CPixmapAccess access(pixmap, CRectL(130, 260, 200, 300), 1, 2, 0, false);
    EXPECT_TRUE(access.IsDirect());
    EXPECT_EQ(pixmap.GetTile(1, 2, 1)->GetLockCount(), 1);
    EXPECT_EQ(pixmap.GetTile(1, 2, 2)->GetLockCount(), 1);
    access.SetRect(CRectL(120, 260, 200, 300));
    EXPECT_TRUE(access.IsBuffered());
    EXPECT_EQ(pixmap.GetTile(1, 2, 1)->GetLockCount(), 0);
  }
  WriteAndReadBack(pixmap, 320);
  EXPECT_LE(heap.GetAllocatedBytes(), heap.GetBudget());

  // A change made in place survives its tile's trip through the swap file.
  const CRectL tile(256, 384, 384, 512);
  {
    CPixmapAccess direct(pixmap, tile, 3, 1, 0, false);
    ASSERT_TRUE(direct.IsDirect());
    const CPixelBuffer& b = direct.GetBuffer();
    for (std::int32_t y = 0; y < 128; ++y) std::memset(b.GetPlane(0) + std::int64_t{y} * b.RowBytes(), 0x5A, 512);
    direct.MarkModified();
  }
  heap.Purge(std::size_t{64} << 20);
  EXPECT_FALSE(pixmap.GetTile(2, 3, 3)->IsResident());
  CPixmapAccess copy(pixmap, CRectL(250, 380, 390, 520), 2, 2, 1, true);
  EXPECT_EQ(Sample32(copy.GetBuffer(), 300, 400, 1), 0x5A5A5A5Au);
  EXPECT_EQ(Sample32(copy.GetBuffer(), 383, 511, 1), 0x5A5A5A5Au);
  EXPECT_EQ(Sample32(copy.GetBuffer(), 300, 400, 0), 300u + 65536 * 400 + 2000000);
  EXPECT_EQ(Sample32(copy.GetBuffer(), 384, 400, 1), 384u + 65536 * 400 + 3000000);
  // Tiles past the budget live in the swap files: the peak grows by the
  // budget, the windows' copies and the sanitizer's shadow and quarantine.
  constexpr std::uint64_t kSlack = 24u << 20;
  EXPECT_LE(test::PeakResident() - before, heap.GetBudget() + kSlack)
      << (test::PeakResident() - before) / 1024 << " KiB";
  heap.SetBudget(budget);
}

}  // namespace
}  // namespace Tarvo
