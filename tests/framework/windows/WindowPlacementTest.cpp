// The placement record: the content rectangle computed from sizes and
// positions, the layout keys, and the stream form.
#include <gtest/gtest.h>

#include "framework/core/data/CContainer.h"
#include "framework/core/messaging/CException.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CWindowPlacement.h"

namespace Tarvo {
namespace window_placement_test {
namespace {

// A work area of 1000 x 800 at (100, 50) and a frame with a 30-pixel
// caption and 4-pixel borders.
const CRectL kWork{100, 50, 1100, 850};
const CRectL kOutsets{-4, -30, 4, 4};

TEST(WindowPlacementTest, ComputesTheContentRectangle) {
  struct Case {
    const char* name;
    CPointL size, position, slop;
    CRectL expected;
  };
  const Case cases[] = {
      // The inset area is (102, 52)..(1098, 848); the frame fills it exactly.
      {"the whole work area", {-100, -100}, {0, 0}, {2, 2}, CRectL{106, 82, 1094, 844}},
      {"content size at a pixel offset", {400, 300}, {10, 20}, {2, 2}, CRectL{116, 102, 516, 402}},
      {"an unset size is one pixel", {0, 0}, {0, 0}, {2, 2}, CRectL{106, 82, 107, 83}},
      // Free space 996 - 408 = 588 across, 796 - 334 = 462 down (a third: 152.46).
      {"centred across, a third down", {400, 300}, {-50, -33}, {2, 2}, CRectL{400, 234, 800, 534}},
      {"against the right and bottom edges", {400, 300}, {-100, -100}, {0, 0}, CRectL{696, 546, 1096, 846}},
      // A frame wider than the area sticks out equally on both sides:
      // 1208 across in 996, so 106 on each.
      {"wider than the area", {1200, 100}, {-50, 0}, {2, 2}, CRectL{0, 82, 1200, 182}},
      // Half of 996 is 498 (frame); halves of odd widths round away from zero.
      {"half the area", {-50, -25}, {0, 0}, {2, 2}, CRectL{106, 82, 596, 247}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CWindowPlacement p(0, c.size, c.position, c.slop);
    EXPECT_EQ(p.ComputeContentRect(kWork, kOutsets), c.expected);
  }
}

TEST(WindowPlacementTest, ConstructorsAndSetters) {
  const CWindowPlacement defaults;
  EXPECT_EQ(defaults.state, kWinState_Default);
  EXPECT_EQ(defaults.size, (CPointL{-100, -100}));
  EXPECT_EQ(defaults.slopX, 2);
  const CRectL r{1, 2, 3, 4}, u{5, 6, 7, 8};
  CWindowPlacement p(kWinState_Normal, r);
  EXPECT_EQ(p.last, r);
  EXPECT_EQ(p.user, r);
  p.Set(kWinState_FullScreen, r, u);
  CRectL out;
  p.GetUserRect(out);
  EXPECT_EQ(out, u);
  p.SetSizing(3, CPointL{364, 118}, CPointL{-50, -33}, CPointL{9, 9});
  p.SetSizing(3, CPointL{364, 118}, CPointL{-50, -33});
  EXPECT_EQ(p.state, kWinState_Default);
  EXPECT_EQ(p.slopY, 2);
  EXPECT_EQ(p.last, r);  // the rectangles stay
  const auto& sameP = p;
  p = sameP;
  EXPECT_EQ(p.monitor, 3);
  p.FillUnsetSize(CPointL{10, 20});
  EXPECT_EQ(p.size, (CPointL{364, 118}));
  CWindowPlacement unset(0, CPointL{0, 50}, CPointL{0, 0});
  unset.FillUnsetSize(CPointL{10, 20});
  EXPECT_EQ(unset.size, (CPointL{10, 50}));
}

TEST(WindowPlacementTest, ReadsTheLayoutKeys) {
  CLayoutItem item("CWindow");
  item.width = 320;
  item.Set("window_state", 3)
      .Set("window_monitor", 1)
      .Set("window_size_y", -40)
      .Set("window_position_x", -50)
      .Set("window_slop_x", 70000)
      .Set("window_last_left", 10)
      .Set("window_last_bottom", 90)
      .Set("window_user_right", 44);
  const CWindowPlacement p(item);
  EXPECT_EQ(p.state, 3);
  EXPECT_EQ(p.monitor, 1);
  EXPECT_EQ(p.size, (CPointL{320, -40}));  // the width from the item, the height from its key
  EXPECT_EQ(p.position, (CPointL{-50, 0}));
  EXPECT_EQ(p.slopX, std::int16_t(70000 & 0xFFFF));
  EXPECT_EQ(p.slopY, 2);
  EXPECT_EQ(p.last, (CRectL{10, 0, 0, 90}));
  EXPECT_EQ(p.user, (CRectL{0, 0, 44, 0}));
  // An item without size leaves the size unset.
  EXPECT_EQ(CWindowPlacement(CLayoutItem("CWindow")).size, (CPointL{0, 0}));
}

TEST(WindowPlacementTest, StreamFormRoundTripsAndSkipsOtherVersions) {
  CWindowPlacement p(kWinState_Maximized, CRectL{-10, 20, 300, 400}, CRectL{1, 2, 3, 4});
  p.monitor = 2;
  p.size = CPointL{640, -80};
  p.position = CPointL{-50, 7};
  p.slopX = -3;
  p.slopY = 12;
  CMemoryContainer stream;
  p.WriteToStream(stream);
  ASSERT_EQ(stream.GetSize(), 68u);
  stream.SetReadPosition(0);
  EXPECT_EQ(stream.Read<std::int32_t>(), 1);
  EXPECT_EQ(stream.Read<std::int32_t>(), 60);
  stream.SetReadPosition(0);
  CWindowPlacement back;
  back.ReadFromStream(stream);
  EXPECT_EQ(back, p);

  // Version 2 with a longer body: defaults, and the stream after the body.
  CMemoryContainer other;
  other.Write(std::int32_t(2)).Write(std::int32_t(8)).Write(std::int32_t(3)).Write(std::int32_t(4));
  other.Write(std::int32_t(99));
  other.SetReadPosition(0);
  CWindowPlacement kept(kWinState_Normal, CRectL{1, 1, 5, 5});
  kept.ReadFromStream(other);
  EXPECT_EQ(kept, CWindowPlacement());
  EXPECT_EQ(other.Read<std::int32_t>(), 99);

  // A damaged version 1 body is an error, not a record of garbage.
  CMemoryContainer damaged;
  damaged.Write(std::int32_t(1)).Write(std::int32_t(8)).Write(std::int64_t(0));
  damaged.SetReadPosition(0);
  EXPECT_THROW(back.ReadFromStream(damaged), CError);
  // A truncated body raises the stream's end-of-data error.
  CMemoryContainer truncated;
  truncated.Write(std::int32_t(1)).Write(std::int32_t(60)).Write(std::int32_t(3));
  truncated.SetReadPosition(0);
  CWindowPlacement untouched(kWinState_Normal, CRectL{1, 1, 5, 5});
  EXPECT_ANY_THROW(untouched.ReadFromStream(truncated));
  EXPECT_EQ(untouched.last, (CRectL{1, 1, 5, 5}));
}

}  // namespace
}  // namespace window_placement_test
}  // namespace Tarvo
