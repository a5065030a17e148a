// Input records, the modifier set and the mouse functions.
#include <gtest/gtest.h>

#include "framework/windows/CInputEvents.h"

namespace Tarvo {
namespace {

// Checks how input records compare, then injects mouse and key input and reads it back through the
// query functions. The fixture calls KestrinHeadlessReset on both sides of each test because
// injected input lives outside the test object. Queries that take a bool are read both ways: false
// shows an injected change at once, true only after its message has been taken from the queue.
class InputEventsTest : public ::testing::Test {
 protected:
  void SetUp() override { KestrinHeadlessReset(); }
  void TearDown() override { KestrinHeadlessReset(); }
};

TEST_F(InputEventsTest, StatesIgnoreTimeAndSamplesCompareIt) {
  EXPECT_EQ(CKeyModifiers().GetBits(), 0u);
  EXPECT_EQ(CKeyModifiers(12), CKeyModifiers(12));
  const CInputState early(CPointL{3, 4}, CKeyModifiers(8), CTimeStamp(1.0));
  const CInputState late(CPointL{3, 4}, CKeyModifiers(8), CTimeStamp(2.5));
  EXPECT_EQ(early, late);
  // Each of these two differs from early in one field with the time equal, so position and
  // modifiers are each shown to count on their own.
  EXPECT_NE(early, CInputState(CPointL{3, 5}, CKeyModifiers(8), CTimeStamp(1.0)));
  EXPECT_NE(early, CInputState(CPointL{3, 4}, CKeyModifiers(0), CTimeStamp(1.0)));
  const CInputSample a(early, PrimaryButtonID(), MouseDownID());
  const CInputSample b(late, PrimaryButtonID(), MouseDownID());
  // Built from the two states that compared equal above; only the times, 1.0 and 2.5, tell the
  // samples apart.
  EXPECT_NE(a, b);
  EXPECT_EQ(a, CInputSample(CPointL{3, 4}, CKeyModifiers(8), CTimeStamp(1.0), PrimaryButtonID(), MouseDownID()));
  EXPECT_NE(a, CInputSample(early, ContextButtonID(), MouseDownID()));
  const CInputSample none;
  EXPECT_EQ(none.position, (CPointL{0, 0}));
  EXPECT_EQ(none.time.GetSeconds(), 0.0);
  EXPECT_FALSE(none.button == PrimaryButtonID());
}

TEST_F(InputEventsTest, ButtonsFollowSwappingAndKeyState) {
  struct Case {
    bool swapped;
    std::uint32_t primary;
    std::uint32_t context;
  };
  for (const Case& c : {Case{false, VK_LBUTTON, VK_RBUTTON}, Case{true, VK_RBUTTON, VK_LBUTTON}}) {
    KestrinHeadlessSetSwapButtons(c.swapped);
    EXPECT_EQ(PrimaryButtonKey(), c.primary);
    EXPECT_EQ(ContextButtonKey(), c.context);
    // The logical button ID stays the same while its key follows the swap: VK_LBUTTON normally,
    // VK_RBUTTON when swapped.
    EXPECT_EQ(ButtonKeyOf(PrimaryButtonID()), c.primary);
  }
  // The loop ends with the buttons swapped, and the VK_LBUTTON press below has to count as the
  // primary button.
  KestrinHeadlessSetSwapButtons(FALSE);
  EXPECT_EQ(TertiaryButtonKey(), static_cast<std::uint32_t>(VK_MBUTTON));
  EXPECT_EQ(BackwardButtonKey(), static_cast<std::uint32_t>(VK_XBUTTON1));
  EXPECT_EQ(ForwardButtonKey(), static_cast<std::uint32_t>(VK_XBUTTON2));
  // An ID that names an event rather than a button maps to key 0.
  EXPECT_EQ(ButtonKeyOf(MouseDownID()), 0u);

  KestrinHeadlessMouseMove(40, 50);
  EXPECT_EQ(GetCursorPoint(), (CPointL{40, 50}));
  EXPECT_FALSE(IsMouseDown());
  KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
  EXPECT_TRUE(IsMouseDown());
  EXPECT_TRUE(IsPrimaryButtonDown(false));
  EXPECT_FALSE(IsPrimaryButtonDown(true));  // no message taken yet
  EXPECT_FALSE(IsContextButtonDown(false));
  KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
}

TEST_F(InputEventsTest, ModifiersFromKeys) {
  // The queued key state changes only as messages are removed, so a visible window is made to
  // receive them.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"KestrinInputEventsTest";
  RegisterClassW(&wc);
  HWND h = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_TRUE(h);
  // The bits are compared exactly, so Control has to set both of its flags and the other keys just
  // one.
  struct Case {
    UINT key;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {VK_CONTROL, CKeyModifiers::kCtrlKey | CKeyModifiers::kCommand},
      {VK_MENU, CKeyModifiers::kOption},
      {VK_SHIFT, CKeyModifiers::kShift},
      {VK_SPACE, CKeyModifiers::kSpace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    KestrinHeadlessKey(c.key, TRUE);
    EXPECT_EQ(CKeyModifiers::Current(false).GetBits(), c.bits);
    EXPECT_EQ(CKeyModifiers::Current(true).GetBits(), 0u);  // not yet taken from the queue
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(CKeyModifiers::Current(true).GetBits(), c.bits);
    // The release is injected and pumped before the next case; a key still held would add its bit
    // to that case and break the exact match.
    KestrinHeadlessKey(c.key, FALSE);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(CKeyModifiers::Current(false).GetBits(), 0u);
  }
  if (h) DestroyWindow(h);
}

}  // namespace
}  // namespace Tarvo
