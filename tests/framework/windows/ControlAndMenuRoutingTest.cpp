// Commands, owner-drawn items and notifications reach the control, menu
// item or tip behind them; everything else takes the default way.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/controls/CMenu.h"
#include "framework/controls/CMenuBar.h"
#include "framework/controls/CRadioPopup.h"
#include "framework/core/messaging/CMessenger.h"
#include "framework/core/process/CTimer.h"
#include "framework/controls/CSystemControl.h"
#include "framework/controls/CTip.h"
#include "framework/windows/CWindow.h"
#include "platform/WinCommDlg.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace {

using test::HeadlessTest;
using test::TestWindow;
using RoutingTest = HeadlessTest;

// A window that records which messages fell through to the default way.
class RecordingWindow : public TestWindow {
 public:
  // The fixed place and size only give the window something to be made with; no check here depends
  // on them.
  RecordingWindow() : TestWindow(0, 0, 60, 40) {}
  // Logs the message number first and then forwards, so the base class's default handling and its
  // result stay as they would be without the recording.
  LRESULT DefaultProc(const CNativeMessage& m) override {
    defaulted.push_back(m.message);
    return TestWindow::DefaultProc(m);
  }
  // A linear search that answers whether the message came at least once since `defaulted` was last
  // cleared. Tests that send the same message several times clear the list in between or check in
  // order.
  bool Defaulted(UINT message) const {
    for (UINT seen : defaulted)
      if (seen == message) return true;
    return false;
  }
  std::vector<UINT> defaulted;
};

// The answer is fixed at construction and the code is stored before it is given. A test can thus
// tell a control that was reached but declined from one that was never reached.
class RecordingControl : public CSystemControl {
 public:
  explicit RecordingControl(bool handles) : fHandles(handles) {}
  bool HandleCommandNotification(std::uint32_t code) override {
    codes.push_back(code);
    return fHandles;
  }
  std::vector<std::uint32_t> codes;

 private:
  bool fHandles;
};

// Keeps the number of the last item it was asked to draw. Item numbers start at 0, so -1 stands
// for "never asked".
class RecordingPopup : public CRadioPopup {
 public:
  explicit RecordingPopup(CView* super) : CRadioPopup(super, CRectL{0, 0, 80, 20}, 0, 0, CObjID(), nullptr) {}
  LRESULT DrawItem(const DRAWITEMSTRUCT& item) override {
    drawnItem = static_cast<int>(item.itemID);
    return TRUE;
  }
  int drawnItem = -1;
};

// Keeps whole choices rather than a count, so a test can check both that an item was chosen
// exactly once and what came with the choice.
class RecordingItem : public CMenuItem {
 public:
  using CMenuItem::CMenuItem;
  void Chosen(const CMenuChoice& choice) override { choices.push_back(choice); }
  std::vector<CMenuChoice> choices;
};

constexpr char16_t kChildClass[] = u"RoutingTestChild";

// Registering the class again on a later call fails, which is ignored because the class is then
// already there for CreateWindowExW. For a WS_CHILD window the menu argument carries the child's
// identifier, here 7. The result is null if creation fails, so callers that depend on it assert.
// The child is destroyed along with its parent.
HWND MakeChild(HWND parent) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kChildClass;
  RegisterClassW(&wc);
  return CreateWindowExW(0, kChildClass, u"", WS_CHILD, 0, 0, 10, 10, parent, reinterpret_cast<HMENU>(7), nullptr,
                         nullptr);
}

LPARAM AsParam(HWND window) { return reinterpret_cast<LPARAM>(window); }

// The tag decides whether a command finds a control at all; the control's answer then decides
// whether the message also goes the default way. The declining case is therefore both reached and
// defaulted.
TEST_F(RoutingTest, ControlCommandsReachTheTaggedControl) {
  struct Case {
    const char* name;
    int tag;  // 0: the child is left untagged
    bool handles;
    bool reaches;
    bool defaulted;
  };
  const Case cases[] = {
      {"control that handles", kWinTag_Control, true, true, false},
      {"control that declines", kWinTag_Control, false, true, true},
      {"popup tag", kWinTag_Popup, true, true, false},
      {"combo-box tag", kWinTag_ComboBox, true, true, false},
      {"untagged child", 0, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Window and control are made anew for each case, so both records start empty.
    RecordingWindow window;
    window.CreateNative();
    const HWND child = MakeChild(window.GetHandle());
    ASSERT_NE(child, nullptr);
    RecordingControl control(c.handles);
    // Tag 0 skips the attachment, so the child has no link to the control and `codes` must stay
    // empty.
    if (c.tag) control.AttachNative(child, c.tag);
    // Notification code 5 in the high word, the child's number below.
    const WPARAM wParam = (WPARAM(5) << 16) | 7;
    // The result is 0 in all the cases and cannot tell them apart; the two records below do.
    // wParam is 0x50007, of which the control is to see only the high word, 5.
    EXPECT_EQ(SendMessageW(window.GetHandle(), WM_COMMAND, wParam, AsParam(child)), 0);
    EXPECT_EQ(control.codes, c.reaches ? std::vector<std::uint32_t>{5} : std::vector<std::uint32_t>{});
    EXPECT_EQ(window.Defaulted(WM_COMMAND), c.defaulted);
    control.DetachNative();
    window.DestroyNative();
  }
}

// Follows one child through its states: bare, attached, left behind by its control, tagged as an
// MDI view, attached again and destroyed. The steps build on each other, so their order matters.
TEST_F(RoutingTest, ControlLookupFollowsTheTags) {
  RecordingWindow window;
  window.CreateNative();
  const HWND child = MakeChild(window.GetHandle());
  EXPECT_EQ(CSystemControl::FromHandle(nullptr), nullptr);
  EXPECT_EQ(CSystemControl::FromHandle(child), nullptr);
  EXPECT_EQ(CSystemControl::FromHandle(window.GetHandle()), nullptr);  // a top-level, not a control
  {
    // The inner scope destroys the control while the child lives on. There is no DetachNative
    // call, so the destructor alone has to undo the link.
    RecordingControl control(true);
    control.AttachNative(child);
    EXPECT_EQ(CSystemControl::FromHandle(child), &control);
    // The child was created with identifier 7; attaching replaces it with the tag value. This also
    // shows that kWinTag_Control is the tag used when none is given.
    EXPECT_EQ(static_cast<std::uint32_t>(GetWindowLongPtrW(child, GWLP_ID)), GetWindowTag(kWinTag_Control));
    EXPECT_FALSE(CSystemControl::IsMDIView(child));
  }
  // A control that goes takes its tags along: the child leads nowhere.
  EXPECT_EQ(CSystemControl::FromHandle(child), nullptr);
  EXPECT_EQ(GetWindowLongPtrW(child, GWLP_USERDATA), 0);
  RecordingControl late(true);
  // `late` is not attached yet, so a command from the child, with notification code 1, must not
  // reach it.
  SendMessageW(window.GetHandle(), WM_COMMAND, WPARAM(1) << 16, AsParam(child));
  EXPECT_TRUE(late.codes.empty());
  // The MDI view tag marks no control.
  SetWindowLongPtrW(child, GWLP_ID, static_cast<LONG_PTR>(GetWindowTag(kWinTag_MDIView)));
  EXPECT_TRUE(CSystemControl::IsMDIView(child));
  EXPECT_EQ(CSystemControl::FromHandle(child), nullptr);
  // A destroyed child is no control, whatever it carried.
  late.AttachNative(child);
  // The child goes while `late` is still attached, so the DetachNative below runs on a handle that
  // no longer names a window.
  DestroyWindow(child);
  EXPECT_EQ(CSystemControl::FromHandle(child), nullptr);
  late.DetachNative();
  window.DestroyNative();
}

TEST_F(RoutingTest, MenuCommandsReachTheirItems) {
  RecordingWindow window;
  window.CreateNative();
  CMenuBar bar;
  // The items are declared after the bar and so are destroyed before it, which means they have to
  // leave it by themselves.
  RecordingItem open(100), save(101);
  bar.AddItem(&open);
  bar.AddItem(&save);
  struct Case {
    const char* name;
    bool withBar;
    // The low word is the item's number. The high word is 0 for a menu and 1 for an accelerator,
    // so 0x10065 still has to find item 101.
    WPARAM wParam;
    RecordingItem* reached;
  };
  const Case cases[] = {
      {"menu command", true, 100, &open},
      {"accelerator command", true, (WPARAM(1) << 16) | 101, &save},
      {"unlisted number", true, 999, nullptr},
      {"no menu bar", false, 100, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.SetMenuBar(c.withBar ? &bar : nullptr);
    // Bar, items and window outlive the cases, so what an earlier case recorded has to be dropped
    // first.
    open.choices.clear();
    save.choices.clear();
    window.defaulted.clear();
    // A zero lParam marks the command as coming from a menu or accelerator; a control would send
    // its window handle there.
    EXPECT_EQ(SendMessageW(window.GetHandle(), WM_COMMAND, c.wParam, 0), 0);
    // Both items are checked in each case, so a command that reaches the wrong item fails as well.
    // With `reached` null, neither may hold a choice.
    for (RecordingItem* item : {&open, &save}) {
      if (item != c.reached) {
        EXPECT_TRUE(item->choices.empty());
        continue;
      }
      ASSERT_EQ(item->choices.size(), 1u);
      const CMenuChoice& choice = item->choices[0];
      EXPECT_EQ(choice.item, item);
      EXPECT_EQ(choice.menu, &bar);
      EXPECT_EQ(choice.flags, 0u);
      // An empty choice has time 0.0, so a greater value shows that the choice was stamped.
      EXPECT_GT(choice.time.GetSeconds(), 0.0);
    }
    EXPECT_EQ(window.Defaulted(WM_COMMAND), c.reached == nullptr);
  }
  window.DestroyNative();
}

// Answers every menu message with enabled and records the commands.
class CommandTarget : public CMessenger {
 public:
  // Answers alike for any identifier, so a menu or item that is still disabled after a refresh was
  // not asked about.
  bool HandleMenu(const CMenuMessage& m) override {
    m.SetEnabled(true);
    return true;
  }
  bool HandleCommand(const CCommandMessage& m) override {
    commands.push_back(m.GetID().GetNumber());
    return true;
  }
  std::vector<std::uint32_t> commands;
};

TEST_F(RoutingTest, TheBarsMenusShowInTheWindowAndTheirCommandsReachTheTarget) {
  RecordingWindow window;
  window.CreateNative();
  CommandTarget target;
  CMenuBar bar(&target);
  // Giving the bar as the parent also adds the menu to it; the deletion further down takes it out
  // again.
  auto* file = new CMenu(&bar, u"&File", CObjID::FromNumber(16001), 0);
  auto* open = new CCommandItem(file, u"&Open", {}, CObjID::FromNumber(0x8001), 0);
  window.SetMenuBar(&bar);
  ASSERT_NE(bar.GetMenuHandle(), nullptr);
  EXPECT_EQ(GetMenu(window.GetHandle()), bar.GetMenuHandle());
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
  // TRUE asks by position, so 0 means the first title whatever its identifier is.
  ASSERT_TRUE(GetMenuItemInfoW(bar.GetMenuHandle(), 0, TRUE, &info));
  EXPECT_EQ(info.fState, static_cast<UINT>(MFS_GRAYED));  // greyed until the target answers
  EXPECT_EQ(info.wID, 16001u);
  EXPECT_EQ(info.hSubMenu, file->GetNativeMenu());

  // Opening the bar refreshes it from the target.
  SendMessageW(window.GetHandle(), WM_INITMENU, reinterpret_cast<WPARAM>(bar.GetMenuHandle()), 0);
  EXPECT_TRUE(file->IsEnabled() && open->IsEnabled());
  ASSERT_TRUE(GetMenuItemInfoW(bar.GetMenuHandle(), 0, TRUE, &info));
  // A state of 0 is enabled and unchecked, so the refresh has reached the native menu and not just
  // the objects.
  EXPECT_EQ(info.fState, 0u);

  window.defaulted.clear();
  EXPECT_EQ(SendMessageW(window.GetHandle(), WM_COMMAND, 0x8001, 0), 0);
  EXPECT_EQ(target.commands, (std::vector<std::uint32_t>{0x8001}));
  EXPECT_FALSE(window.Defaulted(WM_COMMAND));
  SendMessageW(window.GetHandle(), WM_COMMAND, 0x8002, 0);  // no such item
  EXPECT_TRUE(window.Defaulted(WM_COMMAND));
  EXPECT_EQ(target.commands.size(), 1u);

  // A title whose identifier does not fit a command is refused.
  CMenu wide(CObjID::FromNumber(CObjID::kGeneralFirst), 0);
  EXPECT_THROW(bar.AppendMenu(&wide), std::logic_error);
  // The refusal has to leave both sides as they were: the bar still holds one menu and `wide`
  // belongs to no bar.
  EXPECT_EQ(bar.GetMenuCount(), 1u);
  EXPECT_EQ(wide.GetMenuBar(), nullptr);

  delete file;  // leaves the bar
  EXPECT_EQ(bar.GetMenuCount(), 0u);
  EXPECT_EQ(GetMenuItemCount(bar.GetMenuHandle()), 0);
  // The bar is declared after the window and is destroyed first, so it is taken off while both
  // exist.
  window.SetMenuBar(nullptr);
  window.DestroyNative();
}

// Enables its commands only once it is idle, as the program's are after a
// run; a timer without a window makes it so.
class IdleTarget : public CMessenger {
 public:
  // The title 16001 stays enabled throughout, so only the item inside it shows whether `idle` was
  // seen.
  bool HandleMenu(const CMenuMessage& m) override {
    m.SetEnabled(m.GetID() == CObjID::FromNumber(16001) || idle);
    return true;
  }
  bool idle = false;
};

// While a menu's loop runs, the window's timers without a window fire from
// its idle moments and the bar follows what they changed; each menu that
// opens is refreshed too.
TEST_F(RoutingTest, TheMenuLoopsIdleMomentsFireTheTimersAndUpdateTheBar) {
  RecordingWindow window;
  window.CreateNative();
  IdleTarget target;
  CMenuBar bar(&target);
  auto* file = new CMenu(&bar, u"&File", CObjID::FromNumber(16001), 0);
  auto* open = new CCommandItem(file, u"&Open", {}, CObjID::FromNumber(0x8001), 0);
  window.SetMenuBar(&bar);
  const HWND handle = window.GetHandle();
  SendMessageW(handle, WM_INITMENU, reinterpret_cast<WPARAM>(bar.GetMenuHandle()), 0);
  EXPECT_FALSE(open->IsEnabled());

  // The target's address comes back to the callback as `t`, so the target has to outlive the
  // timer; it is declared earlier for that.
  CTimer run(
      CTimeStamp(0.0), [](CTimer*, CTimeStamp, CTimeStamp, void* t) { static_cast<IdleTarget*>(t)->idle = true; },
      &target);
  run.Start();
  EXPECT_FALSE(CWindow::IsInMenuLoop());
  // FALSE means the loop belongs to the menu bar and not to a shortcut menu.
  SendMessageW(handle, WM_ENTERMENULOOP, FALSE, 0);
  EXPECT_TRUE(CWindow::IsInMenuLoop());
  SendMessageW(handle, WM_ENTERIDLE, 0, 0);  // another loop's idle (a dialog's): not the menu's
  EXPECT_FALSE(target.idle);
  // One idle message has to do both things in order: fire the timer, then refresh the bar. If the
  // refresh came first, `open` would still be disabled below.
  SendMessageW(handle, WM_ENTERIDLE, MSGF_MENU, 0);
  EXPECT_TRUE(target.idle);
  EXPECT_TRUE(open->IsEnabled());
  SendMessageW(handle, WM_EXITMENULOOP, FALSE, 0);
  EXPECT_FALSE(CWindow::IsInMenuLoop());
  // Stopped before `idle` is reset, since another firing would set it again.
  run.Stop();

  target.idle = false;
  // `open` was left enabled and `idle` is now false, so only a fresh question to the target can
  // disable it.
  SendMessageW(handle, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->GetNativeMenu()), 0);
  EXPECT_FALSE(open->IsEnabled());
  window.SetMenuBar(nullptr);
  delete file;
  window.DestroyNative();
}

TEST_F(RoutingTest, TheMenuBarKnowsItsWindow) {
  CMenuBar first, second;
  {
    RecordingWindow window;
    // The link between window and bar is made without a native window; CreateNative is not called
    // in this test.
    window.SetMenuBar(&first);
    EXPECT_EQ(first.GetWindow(), &window);
    window.SetMenuBar(&second);
    EXPECT_EQ(first.GetWindow(), nullptr);
    EXPECT_EQ(second.GetWindow(), &window);
    EXPECT_EQ(window.GetMenuBar(), &second);
  }
  // A window that goes leaves no bar pointing at it.
  EXPECT_EQ(second.GetWindow(), nullptr);
  // Items leave the bar's lookup when they go, and a later item of the
  // same number takes the place of the first.
  auto* item = new RecordingItem(5);
  first.AddItem(item);
  EXPECT_EQ(first.FindItem(5), item);
  RecordingItem replacement(5);
  first.AddItem(&replacement);
  EXPECT_EQ(first.FindItem(5), &replacement);
  // The displaced item is unlinked but not deleted, so its maker still has to delete it.
  EXPECT_EQ(item->GetMenu(), nullptr);
  delete item;
  // Number 5 now belongs to the replacement. Deleting the old item must not remove that entry
  // merely because the numbers match.
  EXPECT_EQ(first.FindItem(5), &replacement);
}

// Each unequal choice differs from `base` in one compared field. The first one differs only in
// time, 9.0 against 1.0, and is still equal.
TEST_F(RoutingTest, MenuChoicesCompareItemModifiersAndFlags) {
  RecordingItem a(1), b(2);
  const CMenuChoice base(&a, CKeyModifiers(CKeyModifiers::kShift), CTimeStamp(1.0), 0);
  EXPECT_EQ(base, CMenuChoice(&a, CKeyModifiers(CKeyModifiers::kShift), CTimeStamp(9.0), 0));
  EXPECT_FALSE(base == CMenuChoice(&b, CKeyModifiers(CKeyModifiers::kShift), CTimeStamp(1.0), 0));
  EXPECT_FALSE(base == CMenuChoice(&a, CKeyModifiers(), CTimeStamp(1.0), 0));
  EXPECT_FALSE(base ==
               CMenuChoice(&a, CKeyModifiers(CKeyModifiers::kShift), CTimeStamp(1.0), CMenuChoice::kChoice_ByKey));
  const CMenuChoice empty;
  EXPECT_EQ(empty.item, nullptr);
  EXPECT_EQ(empty.menu, nullptr);
  EXPECT_EQ(empty.time.GetSeconds(), 0.0);
}

// Three things have to agree before an item is drawn: the tag in wParam, the item type and the
// class of the control behind the handle. Each failing case breaks just one of them.
TEST_F(RoutingTest, OwnerDrawnPopupItemsReachThePopup) {
  const std::uint32_t popupTag = GetWindowTag(kWinTag_Popup);
  struct Case {
    const char* name;
    bool radioPopup;  // else a control of another class under the popup tag
    WPARAM wParam;
    UINT type;
    bool drawn;
  };
  const Case cases[] = {
      {"radio popup", true, popupTag, ODT_COMBOBOX, true},
      {"other class", false, popupTag, ODT_COMBOBOX, false},
      {"other tag", true, 7, ODT_COMBOBOX, false},
      {"other item type", true, popupTag, ODT_BUTTON, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWindow window;
    window.CreateNative();
    // Made in each case, even when the message names the other control, so that `drawnItem` can
    // show the popup was left alone.
    auto* popup = new RecordingPopup(&window);  // the window's to delete
    RecordingControl plain(true);
    const HWND child = c.radioPopup ? popup->GetControlHandle() : MakeChild(window.GetHandle());
    ASSERT_NE(child, nullptr);
    if (!c.radioPopup) plain.AttachNative(child, kWinTag_Popup);
    DRAWITEMSTRUCT item{};
    item.CtlType = c.type;
    // Stays the popup tag even in the "other tag" case, where only wParam says 7.
    item.CtlID = popupTag;
    item.itemID = 3;
    item.hwndItem = child;
    const LRESULT answer = SendMessageW(window.GetHandle(), WM_DRAWITEM, c.wParam, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(answer, c.drawn ? TRUE : FALSE);
    EXPECT_EQ(popup->drawnItem, c.drawn ? 3 : -1);
    EXPECT_EQ(window.Defaulted(WM_DRAWITEM), !c.drawn);
    // Called in each case, including those where `plain` was never attached.
    plain.DetachNative();
    window.DestroyNative();
  }
  // A message without its record is left to the default way.
  RecordingWindow window;
  window.CreateNative();
  EXPECT_EQ(SendMessageW(window.GetHandle(), WM_DRAWITEM, popupTag, 0), 0);
  EXPECT_TRUE(window.Defaulted(WM_DRAWITEM));
  window.DestroyNative();
}

TEST_F(RoutingTest, TooltipsAskForTheShownTipsText) {
  RecordingWindow window;
  window.CreateNative();
  CTip tip(&window, CString("Zoom in"), 0);
  CTip::SetCurrent(&tip);
  NMTTDISPINFOW request{};
  // The header is the record's first member, so the pointer sent below can be read as a plain
  // NMHDR to find the code.
  request.hdr.code = TTN_GETDISPINFOW;
  EXPECT_EQ(SendMessageW(window.GetHandle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request)), 0);
  ASSERT_NE(request.lpszText, nullptr);
  EXPECT_EQ(std::u16string(request.lpszText), u"Zoom in");
  EXPECT_FALSE(window.Defaulted(WM_NOTIFY));
  // No tip shown: an empty text, never a stale one.
  CTip::SetCurrent(nullptr);
  // The same record is sent again and still points at the earlier text, so an empty result shows
  // that the pointer or the text was replaced.
  SendMessageW(window.GetHandle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request));
  EXPECT_EQ(std::u16string(request.lpszText), u"");
  // Other notifications take the default way.
  NMHDR other{};
  other.code = 12345;
  // No WM_NOTIFY is known to have been defaulted before the tip was cleared, as checked above;
  // this code is one the tooltip branch does not answer.
  SendMessageW(window.GetHandle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&other));
  EXPECT_TRUE(window.Defaulted(WM_NOTIFY));
  window.DestroyNative();
}

}  // namespace
}  // namespace Tarvo
