// Menu items read and written field by field, and headless pop-up menus:
// the recorded call and the queued choice.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/WinUser.h"

namespace win_user_menus_test {

namespace {

// Filled by RecordingProc and emptied by SetUp. It holds only two kinds of message, so a test can
// compare its exact size without counting those from window creation.
std::vector<MSG> g_seen;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITMENUPOPUP || message == WM_COMMAND)
    g_seen.push_back(MSG{window, message, wParam, lParam, 0, {}});
  return DefWindowProcW(window, message, wParam, lParam);
}

constexpr const char16_t* kClass = u"KestrinMenuTestClass";

// Starts a record with its size set and all other fields zero. The mask decides which fields a
// call reads or writes, and fields outside it are ignored.
MENUITEMINFOW Info(UINT mask) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = mask;
  return info;
}

// Inserts by position, so the new item goes in front of the one now there.
BOOL InsertText(HMENU menu, UINT position, UINT id, const char16_t* text, UINT state = 0) {
  MENUITEMINFOW info = Info(MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE);
  info.wID = id;
  info.fType = MFT_STRING;
  info.fState = state;
  // The same field serves as an output buffer when reading, so it is not const. Inserting only
  // reads the text.
  info.dwTypeData = const_cast<LPWSTR>(text);
  return InsertMenuItemW(menu, position, TRUE, &info);
}

std::u16string TextAt(HMENU menu, UINT position) {
  MENUITEMINFOW info = Info(MIIM_STRING);
  if (!GetMenuItemInfoW(menu, position, TRUE, &info)) return u"<none>";
  std::u16string text(info.cch + 1, u'\0');
  info.dwTypeData = text.data();
  info.cch = static_cast<UINT>(text.size());
  GetMenuItemInfoW(menu, position, TRUE, &info);
  text.resize(info.cch);
  return text;
}

// Each test gets a hidden owner window, whose procedure records menu messages, and an empty pop-up
// menu.
class WinUserMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    g_seen.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    owner = CreateWindowExW(0, kClass, u"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    menu = CreatePopupMenu();
  }
  void TearDown() override {
    // This also destroys sub-menus that are still attached, so a test must destroy only those it
    // has detached.
    DestroyMenu(menu);
    DestroyWindow(owner);
    KestrinHeadlessReset();
  }
  HWND owner = nullptr;
  HMENU menu = nullptr;
};

TEST_F(WinUserMenusTest, ItemsAreInsertedReadAndChangedByPosition) {
  ASSERT_TRUE(InsertText(menu, 0, 10, u"Open"));
  ASSERT_TRUE(InsertText(menu, 99, 12, u"Save\tCtrl+S", MFS_GRAYED));  // past the end appends
  // Only the type is in the mask, so the separator's id stays 0, as the table below expects.
  MENUITEMINFOW separator = Info(MIIM_FTYPE);
  separator.fType = MFT_SEPARATOR;
  ASSERT_TRUE(InsertMenuItemW(menu, 1, TRUE, &separator));
  ASSERT_TRUE(InsertText(menu, 1, 11, u"A&&B", MFS_CHECKED));
  // Each insertion at 1 pushes the later items down: 10,12 becomes 10,separator,12 and then
  // 10,11,separator,12.
  ASSERT_EQ(GetMenuItemCount(menu), 4);

  struct Expected {
    UINT id;
    UINT type;
    UINT state;
    std::u16string text;
  };
  // The states are the plain values of the flags used above: 8 is MFS_CHECKED and 3 is MFS_GRAYED.
  const Expected expected[] = {{10, MFT_STRING, 0, u"Open"},
                               {11, MFT_STRING, 8, u"A&&B"},
                               {0, MFT_SEPARATOR, 0, u""},
                               {12, MFT_STRING, 3, u"Save\tCtrl+S"}};
  for (UINT position = 0; position < 4; ++position) {
    SCOPED_TRACE(position);
    MENUITEMINFOW info = Info(MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU);
    ASSERT_TRUE(GetMenuItemInfoW(menu, position, TRUE, &info));
    EXPECT_EQ(info.wID, expected[position].id);
    EXPECT_EQ(info.fType, expected[position].type);
    EXPECT_EQ(info.fState, expected[position].state);
    EXPECT_EQ(info.hSubMenu, nullptr);
    EXPECT_EQ(TextAt(menu, position), expected[position].text);
  }
  // A short buffer takes what fits, with its NUL.
  char16_t small[4] = {u'x', u'x', u'x', u'x'};
  MENUITEMINFOW info = Info(MIIM_STRING);
  info.dwTypeData = small;
  // The size passed in counts the NUL, so 4 leaves room for three characters. The size handed back
  // does not count it, hence 3.
  info.cch = 4;
  ASSERT_TRUE(GetMenuItemInfoW(menu, 3, TRUE, &info));
  EXPECT_EQ(std::u16string(small), u"Sav");
  EXPECT_EQ(info.cch, 3u);

  // State, text, type and a sub-menu change in place; a pointer survives as
  // item data.
  HMENU sub = CreatePopupMenu();
  // MIIM_ID is left out on purpose of the check further down: the item must keep its id of 10
  // through the change.
  MENUITEMINFOW change = Info(MIIM_STATE | MIIM_STRING | MIIM_SUBMENU | MIIM_DATA);
  change.fState = MFS_GRAYED | MFS_CHECKED;
  change.dwTypeData = const_cast<LPWSTR>(u"&Recent");
  change.hSubMenu = sub;
  // Any pointer-sized value would do here. It is only stored and compared, never followed, so
  // reusing the record below does no harm.
  change.dwItemData = reinterpret_cast<ULONG_PTR>(&change);
  ASSERT_TRUE(SetMenuItemInfoW(menu, 0, TRUE, &change));
  MENUITEMINFOW back = Info(MIIM_STATE | MIIM_SUBMENU | MIIM_DATA | MIIM_ID);
  ASSERT_TRUE(GetMenuItemInfoW(menu, 0, TRUE, &back));
  EXPECT_EQ(back.fState, static_cast<UINT>(MFS_GRAYED | MFS_CHECKED));
  EXPECT_EQ(back.hSubMenu, sub);
  EXPECT_EQ(back.dwItemData, reinterpret_cast<ULONG_PTR>(&change));
  EXPECT_EQ(back.wID, 10u);
  EXPECT_EQ(TextAt(menu, 0), u"&Recent");
  change = Info(MIIM_FTYPE);
  change.fType = MFT_SEPARATOR;
  ASSERT_TRUE(SetMenuItemInfoW(menu, 3, TRUE, &change));
  // The item at 3 was "Save\tCtrl+S"; as a separator it reads back with no text.
  EXPECT_EQ(TextAt(menu, 3), u"");

  // Removing keeps the sub-menu alive, and removes by command too.
  ASSERT_TRUE(RemoveMenu(menu, 0, MF_BYPOSITION));
  // RemoveMenu detaches a sub-menu without destroying it. The handle then belongs to the test,
  // which destroys it at the end.
  EXPECT_TRUE(IsMenu(sub));
  ASSERT_TRUE(RemoveMenu(menu, 11, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(menu), 2);
  EXPECT_TRUE(DestroyMenu(sub));
}

// Every call in the table must return FALSE, set its own error code, and leave both the menu and
// the list of recorded pop-ups as they were.
TEST_F(WinUserMenusTest, BadCallsFailWithTheirErrors) {
  ASSERT_TRUE(InsertText(menu, 0, 10, u"Open"));
  HMENU gone = CreatePopupMenu();
  // The handle is kept after its menu is destroyed, to serve as a stale one in the cases below.
  DestroyMenu(gone);
  MENUITEMINFOW ok = Info(MIIM_STATE);
  MENUITEMINFOW wrongSize = ok;
  wrongSize.cbSize = 12;
  MENUITEMINFOW toGone = Info(MIIM_SUBMENU);
  toGone.hSubMenu = gone;
  MENUITEMINFOW toItself = Info(MIIM_SUBMENU);
  toItself.hSubMenu = menu;
  struct Case {
    const char* name;
    // The call is wrapped so that it runs inside the loop, after the last error has been cleared,
    // and not while the table is being built.
    std::function<BOOL()> call;
    DWORD error;
  };
  // The menu has a single item with id 10, so position 1 is the first invalid one and 77 matches
  // no command.
  const Case cases[] = {
      {"a record of the wrong size", [&] { return GetMenuItemInfoW(menu, 0, TRUE, &wrongSize); },
       ERROR_INVALID_PARAMETER},
      {"a null record", [&] { return SetMenuItemInfoW(menu, 0, TRUE, nullptr); }, ERROR_INVALID_PARAMETER},
      {"a destroyed menu", [&] { return GetMenuItemInfoW(gone, 0, TRUE, &ok); }, ERROR_INVALID_MENU_HANDLE},
      {"no item at the position", [&] { return GetMenuItemInfoW(menu, 1, TRUE, &ok); }, ERROR_MENU_ITEM_NOT_FOUND},
      {"no item with the command", [&] { return RemoveMenu(menu, 77, MF_BYCOMMAND); }, ERROR_MENU_ITEM_NOT_FOUND},
      {"inserting before an absent command", [&] { return InsertMenuItemW(menu, 77, FALSE, &ok); },
       ERROR_MENU_ITEM_NOT_FOUND},
      {"a destroyed sub-menu", [&] { return SetMenuItemInfoW(menu, 0, TRUE, &toGone); }, ERROR_INVALID_MENU_HANDLE},
      {"the menu inside itself", [&] { return SetMenuItemInfoW(menu, 0, TRUE, &toItself); }, ERROR_INVALID_MENU_HANDLE},
      {"a pop-up of a destroyed menu", [&] { return TrackPopupMenu(gone, TPM_RETURNCMD, 0, 0, 0, owner, nullptr); },
       ERROR_INVALID_MENU_HANDLE},
      {"a pop-up without owner", [&] { return TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr); },
       ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the error left by the case before, which could otherwise satisfy the check when two
    // neighbours expect the same code.
    SetLastError(0);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(GetMenuItemCount(menu), 1);  // nothing changed
  // Both refused pop-ups were turned down before being recorded.
  EXPECT_TRUE(KestrinHeadlessTakePopupMenus().empty());
}

TEST_F(WinUserMenusTest, PopUpsAreRecordedAndAnsweredFromTheQueue) {
  HMENU sub = CreatePopupMenu();
  ASSERT_TRUE(InsertText(menu, 0, 10, u"Open"));
  ASSERT_TRUE(InsertText(menu, 1, 11, u"Greyed", MFS_GRAYED));
  // With MF_POPUP the id argument carries the sub-menu's handle. From then on the sub-menu is
  // destroyed together with its parent in TearDown.
  ASSERT_TRUE(AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More"));
  ASSERT_TRUE(AppendMenuW(sub, MF_STRING, 20, u"Deep"));

  struct Case {
    const char* name;
    UINT flags;
    UINT queued;
    // With TPM_RETURNCMD the BOOL carries the chosen command id, or 0 for no choice.
    BOOL result;
  };
  const UINT quiet = TPM_RETURNCMD | TPM_NONOTIFY;
  const Case cases[] = {
      {"a command", quiet | TPM_RIGHTBUTTON | TPM_CENTERALIGN | TPM_BOTTOMALIGN, 10, 10},
      {"a command of a sub-menu", quiet | TPM_RIGHTALIGN | TPM_VCENTERALIGN, 20, 20},
      {"a greyed command is not chosen", quiet, 11, 0},
      {"a command the menu lacks", quiet, 99, 0},
      {"dismissed", quiet, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One answer is queued for one pop-up. It is checked against the menu and its sub-menus: 20 is
    // found in the sub-menu, while the greyed 11 and the absent 99 both end as 0.
    KestrinHeadlessQueuePopupMenuAnswer(c.queued);
    EXPECT_EQ(TrackPopupMenu(menu, c.flags, 40, -7, 0, owner, nullptr), c.result);
    // Taking the records also empties the list, so each round must find exactly one.
    const auto calls = KestrinHeadlessTakePopupMenus();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].menu, menu);
    EXPECT_EQ(calls[0].flags, c.flags);
    EXPECT_EQ(calls[0].x, 40);
    EXPECT_EQ(calls[0].y, -7);
    EXPECT_EQ(calls[0].owner, owner);
  }
  EXPECT_TRUE(g_seen.empty());  // TPM_NONOTIFY

  // Without TPM_RETURNCMD the owner is told, then sent the command.
  KestrinHeadlessQueuePopupMenuAnswer(20);
  // Without TPM_RETURNCMD the result only says whether the call succeeded, and the choice arrives
  // as WM_COMMAND. The loop below dispatches whatever is queued so that the owner's procedure sees
  // it.
  EXPECT_TRUE(TrackPopupMenu(menu, TPM_LEFTALIGN, 1, 2, 0, owner, nullptr));
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].message, static_cast<UINT>(WM_INITMENUPOPUP));
  EXPECT_EQ(g_seen[0].wParam, reinterpret_cast<WPARAM>(menu));
  EXPECT_EQ(g_seen[1].message, static_cast<UINT>(WM_COMMAND));
  // For a menu command the high word of wParam is 0, so the whole value equals the id.
  EXPECT_EQ(g_seen[1].wParam, 20u);
  EXPECT_FALSE(TrackPopupMenu(menu, TPM_LEFTALIGN, 1, 2, 0, owner, nullptr));  // nothing queued

  // Headless no menu loop runs: EndMenu has nothing to end and leaves the
  // queued answer to the next pop-up.
  KestrinHeadlessQueuePopupMenuAnswer(20);
  EXPECT_TRUE(EndMenu());
  // Getting 20 back proves that EndMenu did not use up the queued answer.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 1, 2, 0, owner, nullptr), 20);
}

}  // namespace

}  // namespace win_user_menus_test
