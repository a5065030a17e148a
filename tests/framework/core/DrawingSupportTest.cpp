/*
 * Covers the helpers beneath the drawing code: rectangle conversion, pixel buffers, the blend
 * table, colour and font helpers, saved device-context state and bitmap ownership. The pixel
 * buffer tests do arithmetic on plane addresses without reading pixels through them, so a small
 * array is enough. The GDI tests compare handles and settings before and after each operation to
 * show which object owns a handle and which merely describes one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/data/CContainer.h"
#include "framework/core/drawing/CBitmap.h"
#include "framework/core/drawing/CBlendTable.h"
#include "framework/core/drawing/CPixelBuffer.h"
#include "framework/core/drawing/CRect.h"
#include "framework/core/drawing/CToolState.h"
#include "framework/core/drawing/DrawingSupport.h"
#include "framework/core/messaging/CException.h"

namespace Tarvo {
namespace {

TEST(RectConversions, CoordinatesConvertByType) {
  // 32 to 16 bits keeps the low bits; floats truncate toward zero.
  EXPECT_EQ(CRectS(CRectL(70000, -70000, 32768, -1)), CRectS(4464, -4464, -32768, -1));
  EXPECT_EQ(CRectL(CRectD(-1.7, 1.7, -0.2, 2147483647.0)), CRectL(-1, 1, 0, 2147483647));
  // Two steps: 70000.9 is cut to 70000, and its low 16 bits are 70000 - 65536 = 4464.
  EXPECT_EQ(CRectS(CRectD(70000.9, -1.5, 0, 0)), CRectS(4464, -1, 0, 0));
  EXPECT_EQ(CRectF(CRectS(-5, 0, 1, 2)), CRectF(-5.0f, 0.0f, 1.0f, 2.0f));
  // The lowest 32-bit value is written as a difference because 2147483648 alone does not fit an
  // int.
  EXPECT_EQ(CRectD(CRectL(-2147483647 - 1, 0, 0, 0)), CRectD(-2147483648.0, 0, 0, 0));
  // 16777217 is 2^24 + 1, one more than a float's 24-bit significand can hold exactly.
  EXPECT_EQ(CRectF(CRectL(16777217, 0, 0, 0)).left, 16777216.0f);  // nearest float
  EXPECT_EQ(CRectL(CRectS(-5, 0, 0, 0)).left, -5);
  // The rounding function applies only from floating to integer types.
  auto round = [](double v) { return std::floor(v + 0.5); };
  // Here -1.5 becomes floor(-1.0) = -1, where truncation gives the same; 1.5 becomes 2, where
  // truncation would give 1.
  EXPECT_EQ(CRectL(CRectD(1.5, -1.5, 2.4, 0), round), CRectL(2, -1, 2, 0));
  EXPECT_EQ(CRectD(CRectF(1.5f, 0, 0, 0), round).left, 1.5);
  // Values beyond 32 bits saturate rather than being undefined.
  EXPECT_EQ(CRectL(CRectD(1e20, -1e20, NAN, 0)), CRectL(2147483647, -2147483647 - 1, 0, 0));
  EXPECT_EQ(CRectD(3.0), CRectD(3, 3, 3, 3));
  CRectF r;
  EXPECT_EQ(r.Set(1, 2, 3, 4), CRectF(1, 2, 3, 4));
}

TEST(PixelBuffer, MovingTheBoundsMovesThePlanes) {
  // The planes start well inside the array, so a shift either way stays within it.
  std::vector<std::uint8_t> pixels(1024);
  struct Case {
    std::int32_t pixelBits, bitOffset;
    CRectL to;
    std::int32_t offset, bytes;  // expected bit offset and address change
  };
  // From (10, 10, 20, 20) with 64 bytes a row.
  const std::vector<Case> cases = {
      {1, 3, {5, 10, 15, 20}, 6, -1},   // 1-bit, 5 px left
      {1, 3, {15, 10, 25, 20}, 0, 1},   // 1-bit, 5 px right
      {4, 0, {9, 10, 19, 20}, 4, -1},   // 4-bit, one pixel left
      {32, 0, {8, 11, 18, 21}, 0, 56},  // 32-bit, 2 left and a row down
      {8, 0, {10, 10, 30, 40}, 0, 0},   // only the size changes
  };
  for (const Case& c : cases) {
    CPixelBuffer buffer;
    buffer.SetPlanes(0, 2);
    buffer.SetPlane(0, pixels.data() + 512);
    buffer.SetPlane(1, pixels.data() + 600);
    buffer.SetPixelBits(c.pixelBits);
    buffer.SetRowBytes(64);
    buffer.SetBitOffset(c.bitOffset);
    // Sets the rectangle without touching the planes; SetBounds below is the call that shifts
    // them.
    buffer.SetBoundsOnly(CRectL(10, 10, 20, 20));
    // The left edge moves by whole pixels, the result is split into bytes and a bit offset of 0 to
    // 7, and the byte part is rounded down. One bit per pixel, offset 3, five to the left: 3 - 5 =
    // -2 bits, which is byte -1 and bit 6. At 32 bits, two left and one row down: -8 + 64 = 56
    // bytes.
    buffer.SetBounds(c.to);
    EXPECT_EQ(buffer.BitOffset(), c.offset) << c.pixelBits;
    EXPECT_EQ(buffer.GetPlane(0), pixels.data() + 512 + c.bytes) << c.pixelBits;
    EXPECT_EQ(buffer.GetPlane(1), pixels.data() + 600 + c.bytes) << c.pixelBits;
    CRectL bounds;
    buffer.GetBounds(bounds);
    EXPECT_EQ(bounds, c.to);
  }
}

TEST(PixelBuffer, PlanesAndCopiesStandAlone) {
  // Eight bytes, so that the address four bytes on, used further down, still lies inside the
  // array.
  std::uint8_t store[8] = {};
  std::uint8_t& byte = store[0];
  CPixelBuffer buffer;
  buffer.SetPlanes(2, 3);
  buffer.SetPlane(1, &byte);
  buffer.SetPlanes(4, 3);  // same count: the array stays, emptied
  EXPECT_EQ(buffer.GetPlane(1), nullptr);
  EXPECT_EQ(buffer.FirstPlane(), 4);
  // A negative count means no planes at all.
  buffer.SetPlanes(0, -4);
  EXPECT_FALSE(buffer.HasPlanes());
  EXPECT_EQ(buffer.PlaneCount(), 0);
  buffer.SetPlane(0, &byte);  // nothing to write into
  EXPECT_EQ(buffer.GetPlane(0), nullptr);

  buffer.SetPlanes(0, 5);
  buffer.SetPlane(4, &byte);
  buffer.SetRowBits(100);
  // 100 bits are 12.5 bytes; the half byte is dropped.
  EXPECT_EQ(buffer.RowBytes(), 12);
  buffer.SetPixelBytes(4);
  EXPECT_EQ(buffer.PixelBits(), 32);
  {
    // The copy has its own array of plane pointers, while the pointers lead to the same pixels.
    CPixelBuffer copy(buffer);
    EXPECT_EQ(copy.GetPlane(4), &byte);
    copy.SetPlane(4, nullptr);
    EXPECT_EQ(buffer.GetPlane(4), &byte);
    CPixelBuffer moved(buffer, CRectL(1, 0, 2, 1));
    // One pixel to the right at 32 bits is four bytes, and the source buffer stays where it was.
    EXPECT_EQ(moved.GetPlane(4), &byte + 4);
    EXPECT_EQ(buffer.GetPlane(4), &byte);
  }
  CPixelBuffer assigned;
  assigned = buffer;
  const CPixelBuffer& same = assigned;
  assigned = same;
  EXPECT_EQ(assigned.GetPlane(4), &byte);
  assigned.Reset();
  EXPECT_FALSE(assigned.HasPlanes());
  EXPECT_EQ(buffer.GetPlane(4), &byte);

  std::uint32_t words[4] = {1, 2, 3, 4}, out[4] = {};
  CPixelBuffer::CopyWords(words, out, 3);
  EXPECT_EQ(out[2], 3u);
  // The count is in words, so the fourth is left alone.
  EXPECT_EQ(out[3], 0u);
}

TEST(BlendTable, RowsScaleAndMirror) {
  CBlendTable* table = GetBlendTableService().Get(true);
  ASSERT_NE(table, nullptr);
  // Both calls hand out the same table.
  EXPECT_EQ(GetBlendTableService().Get(false), table);
  for (int v = 0; v < 256; ++v) {
    const auto value = static_cast<std::uint8_t>(v);
    EXPECT_EQ(table->Scale(255, value), v);
    EXPECT_EQ(table->Scale(0, value), 0);
    // A weight and its mirror must add up to the exact value, so blending a colour with itself
    // does not change it. Weights below 128 cover every pair once.
    for (int w = 0; w < 128; ++w)
      ASSERT_EQ(
          table->Scale(static_cast<std::uint8_t>(w), value) + table->Scale(static_cast<std::uint8_t>(255 - w), value),
          v)
          << w << "," << v;
    // Within one of the exact product everywhere.
    for (int w = 0; w < 256; ++w)
      ASSERT_LE(std::abs(table->Scale(static_cast<std::uint8_t>(w), value) - w * v / 255.0), 1.0);
  }
  EXPECT_EQ(table->Scale(128, 255), 128);
  // Adding 127 before dividing rounds to nearest: 38200 / 255 is about 149.8, and 38327 / 255
  // gives 150.
  EXPECT_EQ(table->Scale(191, 200), (191 * 200 + 127) / 255);
}

TEST(DrawingSupport, ColoursAndModes) {
  // A COLORREF keeps red in its lowest byte, so the order is reversed and a full alpha is put on
  // top.
  EXPECT_EQ(color_from_colorref(RGB(0x12, 0x34, 0x56)), 0xFF123456u);
  // The alpha 0x80 is dropped; the top byte 0x02 is the mark of a palette-relative COLORREF.
  EXPECT_EQ(color_to_palette_colorref(0x80123456u), 0x02563412u);
  // Each component is cut to its low byte, so 0x112 counts as 0x12.
  EXPECT_EQ(PaletteRGB(0x112, 0x34, 0x56), 0x02563412u);
  struct Mode {
    std::int32_t mode, rop;
  };
  for (const Mode& m :
       std::vector<Mode>{{1, 15}, {7, 15}, {2, 10}, {3, 12}, {5, 12}, {4, 4}, {6, 7}, {0, 13}, {8, 13}}) {
    // Both start at 0, a value that none of the expectations below accepts, so an output left
    // unset would show.
    std::int32_t rop = 0, background = 0;
    GetRasterOperation(m.mode, rop, background);
    EXPECT_EQ(rop, m.rop) << m.mode;
    EXPECT_EQ(background, OPAQUE);
  }
  EXPECT_EQ(GetBackgroundMode(1), OPAQUE);
  EXPECT_EQ(GetBackgroundMode(0), TRANSPARENT);
  EXPECT_EQ(UsesFrameworkUIFont(), 0);  // no process
}

TEST(DrawingSupport, ColourValuesTravelAsOne32BitValue) {
  for (bool swap : {false, true}) {
    CMemoryContainer stream;
    stream.SetSwap(swap);
    WriteColor(stream, 0x80123456u);
    ASSERT_EQ(stream.GetSize(), 4u);
    // The value goes out as one 32-bit number, not as four separate components. On a little-endian
    // machine the low byte 0x56 comes first, and swapping brings 0x80 to the front.
    EXPECT_EQ(stream.GetMemory()[0], swap ? 0x80 : 0x56);
    stream.SetReadPosition(0);
    std::uint32_t back = 0;
    ReadColor(stream, back);
    EXPECT_EQ(back, 0x80123456u);
  }
}

TEST(DrawingSupport, DuplicateFontCopiesTheRecord) {
  LOGFONTW log{};
  log.lfHeight = -15;
  log.lfWeight = FW_BOLD;
  // copy() adds no terminator; the zeroed record supplies it, and also makes the byte-wise
  // comparison below meaningful.
  std::u16string(u"Tahoma").copy(log.lfFaceName, 6);
  HFONT font = CreateFontIndirectW(&log);
  HFONT copy = DuplicateFont(font);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, font);
  LOGFONTW back{};
  GetObjectW(copy, sizeof back, &back);
  EXPECT_EQ(std::memcmp(&back, &log, sizeof log), 0);
  DeleteObject(copy);
  DeleteObject(font);
  try {
    // A handle that no longer names a font is reported as an exception carrying the system's error
    // code, not as a null result.
    DuplicateFont(font);
    FAIL() << "a deleted font was duplicated";
  } catch (const CSystemError& error) {
    EXPECT_EQ(error.GetCode(), ERROR_INVALID_HANDLE);
  }
}

// A memory DC whose tools the cases change.
struct ToolDc {
  HDC dc = CreateCompatibleDC(nullptr);
  ~ToolDc() { DeleteDC(dc); }
};

TEST(ToolState, RestoresTheDcWhileItsCopyDoesNot) {
  const CToolState defaults;
  EXPECT_EQ(defaults.Port(), nullptr);
  ToolDc tools;
  HDC dc = tools.dc;
  // Brush, text colour, drawing mode and brush origin are moved off their defaults, so a restore
  // that merely reset the context would be noticed.
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  SelectObject(dc, brush);
  SetTextColor(dc, RGB(9, 8, 7));
  SetROP2(dc, R2_XORPEN);
  SetBrushOrgEx(dc, 3, 4, nullptr);
  const CToolState saved(dc, true);
  const CToolState copy(saved);
  // Copying drops the restore flag, which leaves a single object responsible for putting the
  // context back.
  EXPECT_EQ(copy.Flags() & CToolState::kRestore, 0u);

  auto scramble = [&] {
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(ANSI_FIXED_FONT));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    SetROP2(dc, R2_COPYPEN);
    SetBrushOrgEx(dc, 0, 0, nullptr);
  };
  scramble();
  // Without the flag this does nothing, so the scrambled brush and mode are still in place.
  copy.RestoreIfSaved();
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  saved.RestoreIfSaved();
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
  // The test selected no font before saving; this is the one a new device context starts with.
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(GetTextColor(dc), RGB(9, 8, 7));
  EXPECT_EQ(GetROP2(dc), R2_XORPEN);
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  POINT origin{};
  GetBrushOrgEx(dc, &origin);
  EXPECT_EQ(origin.x, 3);
  EXPECT_EQ(origin.y, 4);
  // Assignment clears the flag too.
  CToolState assigned;
  assigned = saved;
  scramble();
  assigned.RestoreIfSaved();
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  // A brush should not be deleted while it is selected into a device context, so a stock brush
  // takes its place first.
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
}

}  // namespace
}  // namespace Tarvo

namespace Tarvo {
namespace {

TEST(DrawingSupport, BitmapHoldersOwnTheirHandles) {
  // The typed argument selects the constructor that takes a number; no bitmap is found under this
  // one, which leaves a null handle and a width of 0.
  CBitmap missing(std::uint16_t{4321});
  EXPECT_EQ(missing.GetHandle(), nullptr);
  EXPECT_EQ(missing.GetWidth(), 0);
  CBitmap held(CreateBitmap(5, 3, 1, 32, nullptr));
  EXPECT_EQ(held.GetWidth(), 5);
  EXPECT_EQ(held.GetHeight(), 3);
  CBitmap copy(held);
  // Each holder has a bitmap of its own, so that no handle is deleted twice.
  EXPECT_NE(copy.GetHandle(), held.GetHandle());
  EXPECT_EQ(copy.GetHeight(), 3);
  CBitmap assigned;
  assigned = copy;
  const CBitmap& same = assigned;
  // Assigning a holder to itself must not release the bitmap before it is duplicated.
  assigned = same;
  EXPECT_NE(assigned.GetHandle(), copy.GetHandle());
  // Kept aside because Clear forgets the handle; GetObjectType then returns 0, showing that the
  // bitmap was really deleted.
  HBITMAP handle = assigned.GetHandle();
  assigned.Clear();
  EXPECT_EQ(assigned.GetWidth(), 0);
  EXPECT_EQ(GetObjectType(handle), 0u);
  EXPECT_EQ(CBitmap::Duplicate(nullptr), nullptr);
}

}  // namespace
}  // namespace Tarvo
