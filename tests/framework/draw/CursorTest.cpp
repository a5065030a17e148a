// Cursors by framework id and the busy cursor.
#include <gtest/gtest.h>

#include "framework/core/messaging/CException.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/draw/CWaitCursor.h"
#include "framework/core/process/StartUp.h"
#include "platform/WinIcon.h"
#include "tests/framework/draw/DrawTestSupport.h"

namespace Tarvo {
namespace {

// Checks cursors looked up by numeric id: the getter hands back one shared object per id, system
// shapes carry a theme name, and module cursors carry mask pixels. The getter serves ids 25000 to
// 25071, and its neighbours on both sides must throw. The busy cursor is then stepped through its
// frames. The current cursor is state shared by the whole thread, so each check on it directly
// follows the call that should have set it.
TEST(CursorTest, GettersShareOneCursorPerId) {
  CSystemCursor& wait = GetSystemCursor(25012);
  EXPECT_EQ(&GetSystemCursor(25012), &wait);
  EXPECT_EQ(wait.GetHandle(), LoadCursorW(nullptr, IDC_WAIT));
  EXPECT_EQ(GetArrowCursor().GetHandle(), LoadCursorW(nullptr, IDC_ARROW));
  GetArrowCursor().Set();
  EXPECT_EQ(::GetCursor(), LoadCursorW(nullptr, IDC_ARROW));

  // Outside the table: the system's error, and a later call tries again.
  for (std::uint32_t id : {24999u, 25072u}) {
    // 24999 and 25072 lie one below and one above the served range. ADD_FAILURE runs only if
    // nothing was thrown, and it does not end the loop, so the other id is still tried.
    try {
      GetSystemCursor(id);
      ADD_FAILURE() << id;
    } catch (const CSystemError& e) {
      EXPECT_NE(e.GetCode(), 0) << id;
    }
  }
  // A module cursor the program does not have.
  try {
    CSystemCursor missing(25080);
    ADD_FAILURE();
  } catch (const CSystemError& e) {
    EXPECT_EQ(e.GetCode(), ERROR_RESOURCE_NAME_NOT_FOUND);
  }
}

TEST(CursorTest, SystemCursorsNameTheirThemeShapes) {
  const struct {
    std::uint32_t id;
    const char* theme;
  } cases[] = {{25000, "left_ptr"},
               {25002, "xterm"},
               {25004, "crosshair"},
               {25012, "watch"},
               {25013, "left_ptr_watch"},
               {25014, "not-allowed"},
               {25015, "sb_up_arrow"},
               {25016, "fleur"},
               {25017, "sb_v_double_arrow"},
               {25018, "sb_h_double_arrow"},
               {25019, "bottom_right_corner"},
               {25020, "bottom_left_corner"}};
  for (const auto& c : cases) {
    const char* name = KestrinCursorThemeName(GetSystemCursor(c.id).GetHandle());
    ASSERT_NE(name, nullptr) << c.id;
    EXPECT_STREQ(name, c.theme) << c.id;
  }
  // 25005 is a module cursor, so it has no theme name. The sheet test below relies on the same
  // null to decide what it can draw.
  EXPECT_EQ(KestrinCursorThemeName(GetSystemCursor(25005).GetHandle()), nullptr);
}

TEST(CursorTest, ModuleCursorsDecodeFromResourcesOnce) {
  const struct {
    std::uint32_t id;
    DWORD x, y;
  } cases[] = {{25001, 9, 9},   {25003, 15, 18}, {25005, 16, 16}, {25006, 16, 17}, {25007, 9, 6},   {25008, 14, 14},
               {25011, 1, 15},  {25021, 15, 15}, {25029, 9, 9},   {25032, 15, 15}, {25046, 9, 9},   {25052, 16, 14},
               {25053, 14, 15}, {25054, 9, 22},  {25055, 11, 9},  {25056, 16, 13}, {25059, 18, 15}, {25063, 18, 17},
               {25064, 9, 21},  {25066, 15, 8},  {25067, 20, 20}, {25069, 11, 10}, {25071, 9, 10}};
  for (const auto& c : cases) {
    CSystemCursor& cursor = GetSystemCursor(c.id);
    EXPECT_EQ(&GetSystemCursor(c.id), &cursor);
    // Loaded once: the module's shared cursor.
    EXPECT_EQ(LoadCursorW(GetModuleInstance(), MAKEINTRESOURCEW(c.id)), cursor.GetHandle()) << c.id;
    ICONINFO info{};
    // GetIconInfo creates new bitmaps that the caller owns, hence the DeleteObject at the end of
    // each pass.
    ASSERT_TRUE(GetIconInfo(cursor.GetHandle(), &info)) << c.id;
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, c.x) << c.id;
    EXPECT_EQ(info.yHotspot, c.y) << c.id;
    // No colour bitmap means a monochrome cursor, whose mask stacks two halves: 32 rows each, 64
    // together. It also leaves the mask as the only bitmap to delete.
    EXPECT_EQ(info.hbmColor, nullptr);
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof mask, &mask);
    EXPECT_EQ(mask.bmWidth, 32);
    EXPECT_EQ(mask.bmHeight, 64);  // AND rows, then XOR rows
    DeleteObject(info.hbmMask);
  }
  // Destroying a shared cursor leaves it usable.
  EXPECT_TRUE(DestroyCursor(GetSystemCursor(25008).GetHandle()));
  ICONINFO again{};
  EXPECT_TRUE(GetIconInfo(GetSystemCursor(25008).GetHandle(), &again));
  DeleteObject(again.hbmMask);
}

// Every framework cursor drawn on one sheet for a person to look at.
TEST(CursorTest, SheetOfEveryCursorIsKeptAsAnArtifact) {
  // Twelve columns by six rows give 72 cells, one per id. A 36-pixel cell leaves a 2-pixel margin
  // around a 32-pixel cursor.
  kestrin::test::Canvas sheet(12 * 36, 6 * 36);
  sheet.image.FillRect(CRectL(0, 0, sheet.width, sheet.height), CFillTool(CColor(176, 196, 222), 0));
  HDC dc = sheet.image.GetSystemContext();
  for (std::uint32_t id = 25000; id <= 25071; ++id) {
    const int i = static_cast<int>(id - 25000);
    HCURSOR cursor = GetSystemCursor(id).GetHandle();
    // System shapes live in the X theme; only module cursors have pixels.
    if (KestrinCursorThemeName(cursor)) continue;
    // Cells fill row by row: id 25029 gives i = 29, column 5 and row 2, so it is drawn at (182,
    // 74).
    EXPECT_TRUE(DrawIconEx(dc, 2 + (i % 12) * 36, 2 + (i / 12) * 36, cursor, 32, 32, 0, nullptr, DI_NORMAL)) << id;
  }
  kestrin::test::WritePng(sheet, kestrin::test::ArtifactPath("cursors"));
  // 0xB0C4DE is the fill colour 176, 196, 222. Ink returns a box with right 0 when no pixel
  // differs from it, so this proves something was drawn.
  EXPECT_NE(sheet.Ink(0xB0C4DE).right, 0);
}

TEST(CursorTest, TheBusyCursorCountsEightFramesOfTheWaitCursor) {
  CWaitCursor cursor;
  // Before Start, Set shows the wait cursor but leaves the frame at 0.
  cursor.Set();
  EXPECT_EQ(cursor.GetFrame(), 0);
  EXPECT_EQ(::GetCursor(), GetSystemCursor(25012).GetHandle());
  cursor.Start();
  cursor.Set();
  EXPECT_EQ(cursor.GetFrame(), 1);
  // With the one Set above, this makes eight steps, and the frame wraps from 7 to 0.
  for (int i = 0; i < 7; ++i) cursor.Set();
  EXPECT_EQ(cursor.GetFrame(), 0);
  EXPECT_EQ(&GetWaitCursor(), &GetWaitCursor());
  // Earlier calls left the wait cursor showing. Clearing it makes the last check prove that Start
  // itself shows it.
  SetCursor(nullptr);
  GetWaitCursor().Start();
  EXPECT_EQ(::GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
}

}  // namespace
}  // namespace Tarvo
