/*
 * Pins down how long GDI objects live and how their records read back. Stock and system objects
 * answer TRUE to DeleteObject but stay usable, while created ones are really gone after it.
 * GetObjectW and GetObjectType are then used to check that each handle still reports the kind and
 * values it was made with.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/WinError.h"
#include "platform/WinGdi.h"

namespace {

TEST(WinGdiObjects, StockObjectsSurviveDeletion) {
  for (int index : {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, BLACK_PEN, NULL_PEN, DEFAULT_GUI_FONT, DC_BRUSH}) {
    HGDIOBJ stock = GetStockObject(index);
    ASSERT_NE(stock, nullptr) << index;
    EXPECT_TRUE(DeleteObject(stock));
    EXPECT_EQ(GetStockObject(index), stock);
    EXPECT_NE(GetObjectType(stock), 0u) << index;
  }
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  EXPECT_TRUE(DeleteObject(face));
  LOGBRUSH brush{};
  ASSERT_EQ(GetObjectW(face, sizeof brush, &brush), static_cast<int>(sizeof brush));
  EXPECT_EQ(brush.lbColor, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetStockObject(-1), nullptr);
  // DC_PEN is the highest stock index, so this probes one past the end, as -1 does before the
  // start.
  EXPECT_EQ(GetStockObject(DC_PEN + 1), nullptr);
}

TEST(WinGdiObjects, SystemColourTable) {
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(240, 240, 240));
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(51, 153, 255));
  EXPECT_EQ(GetSysColor(COLOR_3DSHADOW), RGB(160, 160, 160));
  EXPECT_EQ(GetSysColorBrush(99), nullptr);
}

TEST(WinGdiObjects, RecordsReadBackAndTypesAreChecked) {
  HPEN pen = CreatePen(PS_DOT, 3, RGB(1, 2, 3));
  LOGPEN log{};
  // A null buffer asks for the record's size and copies nothing.
  EXPECT_EQ(GetObjectW(pen, 0, nullptr), static_cast<int>(sizeof(LOGPEN)));
  ASSERT_EQ(GetObjectW(pen, sizeof log, &log), static_cast<int>(sizeof log));
  EXPECT_EQ(log.lopnStyle, static_cast<UINT>(PS_DOT));
  EXPECT_EQ(log.lopnWidth.x, 3);
  EXPECT_EQ(log.lopnColor, RGB(1, 2, 3));
  EXPECT_EQ(GetObjectW(pen, 4, &log), 0);  // too small
  EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));

  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(9, 8, 7));
  LOGBRUSH brush{};
  ASSERT_TRUE(GetObjectW(hatch, sizeof brush, &brush));
  EXPECT_EQ(brush.lbStyle, static_cast<UINT>(BS_HATCHED));
  EXPECT_EQ(brush.lbHatch, static_cast<ULONG_PTR>(HS_CROSS));
  EXPECT_EQ(CreateHatchBrush(HS_DIAGCROSS + 1, 0), nullptr);

  HRGN region = CreateRectRgn(0, 0, 1, 1);
  EXPECT_EQ(GetObjectType(region), static_cast<DWORD>(OBJ_REGION));
  // A region has no fixed-size record, so GetObjectW answers 0 even with a large enough buffer.
  EXPECT_EQ(GetObjectW(region, sizeof brush, &brush), 0);

  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(hatch));
  EXPECT_TRUE(DeleteObject(region));
  // Cleared first, so that the code read below can only come from the second DeleteObject.
  SetLastError(0);
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetObjectType(nullptr), 0u);
}

}  // namespace
