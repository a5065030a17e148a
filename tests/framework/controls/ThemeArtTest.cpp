// The generated theme pictures as the program's module carries them: every
// state the drawn scroll bars and the zoom panel ask for, in the sizes
// their geometry assumes, and the module's arrow cursor.
#include <gtest/gtest.h>

#include "framework/draw/CPicture.h"
#include "framework/draw/CStateImage.h"
#include "platform/WinGdi.h"
#include "platform/WinKernel.h"
#include "platform/WinUser.h"

namespace Tarvo {
namespace {

TEST(ThemeArt, PicturesOfTheScrollBarsAndZoomPanelHaveTheirSizes) {
  const struct {
    const char* name;
    int width, height;
    bool states;  // pressed and pointer-over pictures of its own
  } cases[] = {
      {"TSB1V_Track.png", 15, 16, false},    {"TSB1V_BtnUp.png", 15, 14, true},    {"TSB1V_ThumbTop.png", 15, 3, true},
      {"TSB1V_ThumbMid.png", 15, 8, true},   {"TSB1V_Grip.png", 5, 7, true},       {"TSB1H_BtnRight.png", 14, 15, true},
      {"TSB1H_ThumbRight.png", 3, 15, true}, {"SBV_Background.png", 9, 16, false}, {"SBH_BtnLeft.png", 8, 9, true},
      {"ZoomBack.png", 38, 18, false},       {"ZoomMinus.png", 17, 18, true},      {"ZoomPlus.png", 17, 18, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CStateImage image(c.name);
    EXPECT_EQ(image.GetWidth(), c.width);
    EXPECT_EQ(image.GetHeight(), c.height);
    CPicture pressed, over;
    EXPECT_EQ(pressed.Load("PICp", c.name), c.states);
    EXPECT_EQ(over.Load("PICr", c.name), c.states);
  }
  EXPECT_NE(LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(25000)), nullptr);
}

}  // namespace
}  // namespace Tarvo
