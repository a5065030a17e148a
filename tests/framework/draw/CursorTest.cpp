// Cursors by framework id and the busy cursor.
#include <gtest/gtest.h>

#include "framework/core/messaging/CException.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/draw/CWaitCursor.h"

namespace Tarvo {
namespace {

TEST(CursorTest, GettersShareOneCursorPerId) {
  CSystemCursor& wait = GetSystemCursor(25012);
  EXPECT_EQ(&GetSystemCursor(25012), &wait);
  EXPECT_EQ(wait.GetHandle(), LoadCursorW(nullptr, IDC_WAIT));
  EXPECT_EQ(GetArrowCursor().GetHandle(), LoadCursorW(nullptr, IDC_ARROW));
  GetArrowCursor().Set();
  EXPECT_EQ(::GetCursor(), LoadCursorW(nullptr, IDC_ARROW));

  // Outside the table, or a module cursor the program does not have: the
  // system's error, and a later call tries again.
  for (std::uint32_t id : {24999u, 25072u, 25001u}) {
    try {
      GetSystemCursor(id);
      ADD_FAILURE() << id;
    } catch (const CSystemError& e) {
      EXPECT_NE(e.GetCode(), 0) << id;
    }
  }
  EXPECT_THROW(CSystemCursor(25001), CSystemError);
}

TEST(CursorTest, TheBusyCursorCountsEightFramesOfTheWaitCursor) {
  CWaitCursor cursor;
  cursor.Set();
  EXPECT_EQ(cursor.GetFrame(), 0);
  EXPECT_EQ(::GetCursor(), GetSystemCursor(25012).GetHandle());
  cursor.Start();
  cursor.Set();
  EXPECT_EQ(cursor.GetFrame(), 1);
  for (int i = 0; i < 7; ++i) cursor.Set();
  EXPECT_EQ(cursor.GetFrame(), 0);
  EXPECT_EQ(&GetWaitCursor(), &GetWaitCursor());
  SetCursor(nullptr);
  GetWaitCursor().Start();
  EXPECT_EQ(::GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
}

}  // namespace
}  // namespace Tarvo
