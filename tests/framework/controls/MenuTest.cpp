// Menu trees mirrored into native menus, read back as the native layer
// keeps them; refreshes from the target chain; pop-ups and their choice;
// the process's menu bar in the event pump and in an MDI frame.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/controls/CMenu.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CMessenger.h"
#include "framework/core/process/CProcess.h"
#include "framework/windows/CMDI.h"

namespace Tarvo {
namespace {

// One native menu entry cut down to the fields compared here. The defaulted equality lets a test
// compare whole menus as vectors, so a wrong position fails like a wrong text does.
struct Entry {
  UINT id;
  UINT type;
  UINT state;
  std::u16string text;
  bool operator==(const Entry&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails. Each UTF-16 unit is
// narrowed to one char, so labels outside ASCII would print wrongly.
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.id << ", type " << e.type << ", state " << e.state << ", \""
      << std::string(e.text.begin(), e.text.end()) << "\"}";
}

// The native menu as GetMenuItemInfoW reports it.
std::vector<Entry> Native(const CMenu& menu) {
  std::vector<Entry> entries;
  for (int i = 0; i < GetMenuItemCount(menu.GetNativeMenu()); ++i) {
    // Zeroed afresh for each entry, so a separator, which has no string, yields an empty text
    // instead of the label before it.
    char16_t text[64] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
    info.dwTypeData = text;
    // The call reads cch as the buffer size and writes the text length back, so it has to be set
    // again for each entry.
    info.cch = 64;
    // TRUE asks by position. Separators have identifier 0 here, so a lookup by identifier could
    // not tell them apart.
    GetMenuItemInfoW(menu.GetNativeMenu(), static_cast<UINT>(i), TRUE, &info);
    entries.push_back(Entry{info.wID, info.fType, info.fState, text});
  }
  return entries;
}

// Answers menu messages from a table (absent: no answer) and records the
// commands and questions it receives.
class Target : public CMessenger {
 public:
  struct Answer {
    bool enabled;
    bool checked;
  };
  HWND owner = nullptr;
  std::map<std::uint32_t, Answer> answers;
  std::vector<std::uint32_t> asked;
  std::vector<std::uint32_t> commands;

  HWND GetOwnerHandle() const override { return owner; }
  bool HandleMenu(const CMenuMessage& m) override {
    // Recorded before the table is searched, so questions that get no answer show up in the order
    // checks too.
    asked.push_back(m.GetID().GetNumber());
    auto found = answers.find(m.GetID().GetNumber());
    // False means nobody answered, which is what sends an item back to its default state; a table
    // entry of {false, false} is a real answer and disables it.
    if (found == answers.end()) return false;
    m.SetEnabled(found->second.enabled);
    m.SetChecked(found->second.checked);
    return true;
  }
  bool HandleCommand(const CCommandMessage& m) override {
    commands.push_back(m.GetID().GetNumber());
    return true;
  }
};

CObjID Id(std::uint32_t n) { return CObjID::FromNumber(n); }

constexpr UINT kText = MFT_STRING;
constexpr UINT kLine = MFT_SEPARATOR;

TEST(MenuTest, ItemsTakeTheirNativePositionsAndLeaveInOrder) {
  CMenu menu(Id(16001), 0);
  // Naming the menu as owner adds the item at once; items made with nullptr wait for AppendItem or
  // InsertItem.
  new CCommandItem(&menu, u"One", {}, Id(0x8001), 0);
  new CCommandItem(&menu, u"Two", {}, Id(0x8002), 0);
  new CSeparatorItem(&menu);
  auto* group = new CGroupItem(Id(0x8100));
  group->AppendItem(new CCommandItem(nullptr, u"G1", {}, Id(0x8101), 0));
  group->AppendItem(new CCommandItem(nullptr, u"G2", {}, Id(0x8102), 0));
  // The index counts items, not native entries: the group is one item but fills native positions 1
  // and 2, which moves Two from 1 to 3.
  menu.InsertItem(1, group);  // its two entries come after One
  // An index past the end appends. The menu holds four items at this point, so 99 puts Last after
  // the separator.
  menu.InsertItem(99, new CCommandItem(nullptr, u"Last", {}, Id(0x8003), 0));
  // State 3 is MFS_GRAYED: no refresh has run yet, and these items start out disabled.
  const std::vector<Entry> all = {{0x8001, kText, 3, u"One"}, {0x8101, kText, 3, u"G1"}, {0x8102, kText, 3, u"G2"},
                                  {0x8002, kText, 3, u"Two"}, {0, kLine, 0, u""},        {0x8003, kText, 3, u"Last"}};
  EXPECT_EQ(Native(menu), all);
  EXPECT_EQ(menu.FindItem(Id(0x8102)), group->GetItem(1));

  // Both entries of the group must go and Two must move back to position 1, so later positions
  // have to be worked out from what remains.
  menu.DeleteItem(group);
  EXPECT_EQ(Native(menu), (std::vector<Entry>{all[0], all[3], all[4], all[5]}));
  delete menu.GetItem(0);  // an item destroyed on its own takes its entry too
  EXPECT_EQ(Native(menu), (std::vector<Entry>{all[3], all[4], all[5]}));
}

TEST(MenuTest, LabelsCarryKeyCommandsAndLiteralAmpersands) {
  CMenu menu(Id(16001), 0);
  auto* save = new CCommandItem(&menu, u"Save", CKeyCommand(CString("Ctrl+S")), Id(0x8001), 0);
  new CCommandItem(&menu, u"A&B", {}, Id(0x8002), 64);
  new CCommandItem(&menu, u"&Open", {}, Id(0x8003), 0);
  CString keys;
  ASSERT_TRUE(save->GetKeyCommand().GetText(keys));
  const auto native = Native(menu);
  ASSERT_EQ(native.size(), 3u);
  EXPECT_EQ(native[0].text, u"Save\t" + keys.ToU16String());
  // The item made with 64 has its ampersand doubled, which Windows draws as one literal character.
  // The item made with 0 keeps its single ampersand, which marks the access key.
  EXPECT_EQ(native[1].text, u"A&&B");
  EXPECT_EQ(native[2].text, u"&Open");
  save->SetText(u"Save As");
  // A new label must not lose the key command: the native text is put together again from the
  // label, a tab and the key text.
  EXPECT_EQ(Native(menu)[0].text, u"Save As\t" + keys.ToU16String());
}

TEST(MenuTest, RefreshesAskTheTargetAndFallBackToDefaults) {
  Target target;
  // The target is given to the top menu alone; the sub-menu gets its questions to the same target
  // through the item that opens it.
  CMenu menu(Id(16001), 16, u"", &target);
  auto* plain = new CCommandItem(&menu, u"Plain", {}, Id(0x8001), 0);
  auto* keeps = new CCommandItem(&menu, u"Keeps", {}, Id(0x8002), 2);
  // The options decide what happens without an answer: 2 keeps the last state, 16 | 32 falls back
  // to enabled and checked, and 0 falls back to disabled.
  auto* byDefault = new CCommandItem(&menu, u"Default", {}, Id(0x8003), 16 | 32);
  auto* keyed = new CCommandItem(&menu, u"Keyed", CKeyCommand(CString("Ctrl+K")), Id(0x8004), 0);
  auto* sub = new CMenu(Id(16002), 16);
  new CCommandItem(sub, u"Deep", {}, Id(0x8005), 0);
  new CSubMenuItem(&menu, u"More", sub, Id(0x8006), 16);

  target.answers = {{0x8001, {true, true}}, {0x8002, {true, false}}, {0x8003, {false, false}}, {0x8005, {true, false}}};
  menu.UpdateFromTarget(false, false);
  EXPECT_TRUE(plain->IsEnabled() && plain->IsChecked());
  EXPECT_FALSE(byDefault->IsEnabled());  // an explicit no beats the default
  // Enabled is the absence of the grey bits, so an enabled and checked entry shows MFS_CHECKED and
  // nothing else.
  EXPECT_EQ(Native(menu)[0].state, static_cast<UINT>(MFS_CHECKED));
  EXPECT_EQ(Native(menu)[2].state, static_cast<UINT>(MFS_GRAYED));
  EXPECT_EQ(Native(*sub)[0].state, 0u);  // the sub-menu was asked through its item
  // The walk goes depth first: a menu asks about itself, then about its items in order, and a
  // sub-menu follows directly after its opener 0x8006.
  EXPECT_EQ(target.asked, (std::vector<std::uint32_t>{16001, 0x8001, 0x8002, 0x8003, 0x8004, 0x8006, 16002, 0x8005}));

  // No answers: back to the defaults, except the item that keeps its state.
  target.answers.clear();
  menu.UpdateFromTarget(false, false);
  EXPECT_FALSE(plain->IsEnabled());
  EXPECT_EQ(Native(menu)[0].state, static_cast<UINT>(MFS_GRAYED));
  EXPECT_TRUE(keeps->IsEnabled());
  EXPECT_TRUE(byDefault->IsEnabled() && byDefault->IsChecked());
  EXPECT_EQ(Native(menu)[2].state, static_cast<UINT>(MFS_CHECKED));

  struct Case {
    const char* name;
    bool keyCommandsOnly;
    bool titlesOnly;
    std::vector<std::uint32_t> asked;
  };
  // With key commands only, each menu is still asked about itself, but among the items just
  // 0x8004, which has a key, is asked; the opener is skipped although its sub-menu is visited.
  // With titles only, the walk stops at the top menu.
  const Case cases[] = {{"key commands only", true, false, {16001, 0x8004, 16002}},
                        {"titles only", false, true, {16001}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target.asked.clear();
    menu.UpdateFromTarget(c.keyCommandsOnly, c.titlesOnly);
    EXPECT_EQ(target.asked, c.asked);
  }
  (void)keyed;
  // The opener goes first because it points to the sub-menu. Deleting it leaves the sub-menu
  // alive, so that needs its own delete afterwards.
  menu.DeleteAllItems();
  delete sub;
}

TEST(MenuTest, BarsAndGroupsFindReleaseAndDeleteWhatTheyHold) {
  CMenuBar bar;
  auto* file = new CMenu(&bar, u"File", Id(16001), 0);
  auto* help = new CMenu(&bar, u"Help", Id(16002), 0);
  CMenu recent(Id(16003), 16);
  auto* opener = new CSubMenuItem(file, u"Recent", &recent, Id(0x8006), 0);
  auto* quit = new CCommandItem(file, u"Quit", {}, Id(0x8007), 0);
  file->PrependItem(new CSeparatorItem());
  EXPECT_EQ(Native(*file)[0].type, static_cast<UINT>(MFT_SEPARATOR));
  EXPECT_EQ(bar.FindMenu(Id(16003)), &recent);  // through the sub-menu item
  // An empty identifier must match nothing, not the first menu that happens to come along.
  EXPECT_EQ(bar.FindMenu(CObjID()), nullptr);
  // The prepended separator took index 0 and moved Recent to 1 and Quit to 2. The bar looks inside
  // its menus to find the item.
  EXPECT_EQ(bar.FindItem(0x8007), file->GetItem(2));

  file->DeleteItemAt(0);
  EXPECT_EQ(Native(*file).size(), 2u);
  // Removing hands the menu back with its link to the bar cleared, so the caller has to delete it.
  EXPECT_EQ(bar.RemoveMenuByID(Id(16002)), help);
  EXPECT_EQ(help->GetMenuBar(), nullptr);
  EXPECT_EQ(GetMenuItemCount(bar.GetMenuHandle()), 1);
  delete help;

  bar.ReleaseAll();  // handed back, not deleted
  EXPECT_EQ(bar.GetMenuCount(), 0u);
  EXPECT_EQ(file->GetMenuBar(), nullptr);
  file->ReleaseAll();
  EXPECT_EQ(file->GetItemCount(), 0u);
  EXPECT_EQ(GetMenuItemCount(file->GetNativeMenu()), 0);
  EXPECT_EQ(quit->GetOwner(), nullptr);
  // After the two releases nothing owns these three objects, so each is deleted here exactly once.
  delete file;
  delete quit;
  delete opener;
  // Windows destroys attached sub-menus together with their parent, so this holds only if the
  // native link to the sub-menu was cut before the File menu went.
  EXPECT_TRUE(IsMenu(recent.GetNativeMenu()));
}

TEST(MenuTest, DeletingASubMenuItemKeepsTheSubMenu) {
  CMenu menu(Id(16001), 0);
  CMenu sub(Id(16002), 0);
  new CCommandItem(&sub, u"Deep", {}, Id(0x8005), 0);
  auto* opener = new CSubMenuItem(&menu, u"More", &sub, Id(0x8006), 0);
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_SUBMENU;
  // Position 0 is the opener's entry; its hSubMenu must be the very handle the sub-menu object
  // holds, not a copy of the menu.
  ASSERT_TRUE(GetMenuItemInfoW(menu.GetNativeMenu(), 0, TRUE, &info));
  EXPECT_EQ(info.hSubMenu, sub.GetNativeMenu());
  EXPECT_EQ(menu.FindItem(Id(0x8005)), sub.GetItem(0));
  // The entry has to be detached as RemoveMenu does it, since DeleteMenu would destroy the
  // attached native menu along with the entry.
  delete opener;
  EXPECT_EQ(GetMenuItemCount(menu.GetNativeMenu()), 0);
  EXPECT_TRUE(IsMenu(sub.GetNativeMenu()));
  EXPECT_EQ(sub.GetTarget(), CMessenger::GetCurrentTarget());  // no parent item left
}

TEST(MenuTest, AnIdentifierBeyondSixteenBitsIsRefusedAtInstall) {
  CMenu menu(Id(16001), 0);
  CCommandItem* wide = new CCommandItem(nullptr, u"Wide", {}, Id(CObjID::kGeneralFirst), 0);
  // WM_COMMAND carries a menu identifier in 16 bits, so a wider one would come back cut short and
  // name another command. The refusal is an exception, and no native entry may be left behind.
  EXPECT_THROW(menu.AppendItem(wide), std::logic_error);
  delete menu.RemoveItem(wide);
  EXPECT_EQ(GetMenuItemCount(menu.GetNativeMenu()), 0);
}

// A key message as the pump makes it.
CKeyboardMessage KeyDown(UINT virtualKey, CKeyModifiers modifiers, bool repeat) {
  MSG msg{};
  msg.message = WM_KEYDOWN;
  msg.wParam = virtualKey;
  // Bit 30 of a key-down's lParam says the key was already down, which marks an auto-repeat; the
  // low word is the repeat count, 1 in both cases.
  msg.lParam = repeat ? (1 << 30) | 1 : 1;
  return CKeyboardMessage(msg, modifiers, repeat);
}

TEST(MenuTest, KeyCommandsChooseOnlyEnabledItemsAndNotRepeats) {
  Target target;
  CMenuBar bar(&target);
  auto* edit = new CMenu(&bar, u"Edit", Id(16001), 16);
  auto* save = new CCommandItem(edit, u"Save", CKeyCommand(CString("Ctrl+S")), Id(0x8001), 0);
  const CKeyModifiers control(CKeyModifiers::kControl);
  struct Case {
    const char* name;
    bool enabled;
    CKeyboardMessage message;
    bool handled;
  };
  const Case cases[] = {
      {"disabled", false, KeyDown('S', control, false), false},
      {"enabled", true, KeyDown('S', control, false), true},
      {"an auto-repeat", true, KeyDown('S', control, true), false},
      {"another modifier", true, KeyDown('S', CKeyModifiers(CKeyModifiers::kShift), false), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target.commands.clear();
    target.answers = {{0x8001, {c.enabled, false}}};
    // HandleKeyCommand goes by the state the items already have, so the refresh must come first.
    // The key-commands-only form is enough, because Save has a key.
    bar.UpdateFromTarget(true, false);
    EXPECT_EQ(save->IsEnabled(), c.enabled);
    EXPECT_EQ(bar.HandleKeyCommand(c.message), c.handled);
    EXPECT_EQ(target.commands.size(), c.handled ? 1u : 0u);
  }
}

// Gives the pop-up tests a real owner window and a menu of two items. The target answers for
// 0x8001 alone, so the refresh before a pop-up enables Open and leaves Greyed disabled.
class MenuPopupTest : public ::testing::Test {
 protected:
  static LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }
  void SetUp() override {
    KestrinHeadlessReset();
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"KestrinMenuPopupTest";
    RegisterClassW(&wc);
    // The window stands away from the screen's origin, so a conversion from client to screen
    // coordinates that is left out or done twice changes the result.
    target.owner = CreateWindowExW(0, wc.lpszClassName, u"", WS_OVERLAPPEDWINDOW, 100, 50, 400, 300, nullptr, nullptr,
                                   nullptr, nullptr);
    target.answers = {{0x8001, {true, false}}};
    new CCommandItem(&menu, u"Open", {}, Id(0x8001), 0);
    new CCommandItem(&menu, u"Greyed", {}, Id(0x8002), 0);
  }
  void TearDown() override {
    DestroyWindow(target.owner);
    KestrinHeadlessReset();
  }
  Target target;
  CMenu menu{Id(16001), 16};
};

TEST_F(MenuPopupTest, AlignmentAndButtonBecomeFlags) {
  struct Case {
    double horizontal;
    double vertical;
    bool context;
    UINT flags;
  };
  // TPM_RETURNCMD makes the call return the chosen identifier, and TPM_NONOTIFY keeps the owner
  // from being notified. Left and top alignment are zero flags, so the start position adds nothing
  // to these two.
  const UINT base = TPM_RETURNCMD | TPM_NONOTIFY;
  // Each fraction falls into one of three bands: up to a third is the start, up to two thirds the
  // centre, above that the end. So 0.7 gives TPM_RIGHTALIGN and 1.0 gives TPM_BOTTOMALIGN, while a
  // context click adds TPM_RIGHTBUTTON whatever the alignment.
  const Case cases[] = {
      {0.0, 0.0, false, base},
      {1.0 / 3.0, 1.0 / 3.0, false, base},  // exactly a third keeps the start
      {0.5, 0.5, true, base | TPM_CENTERALIGN | TPM_VCENTERALIGN | TPM_RIGHTBUTTON},
      {2.0 / 3.0, 2.0 / 3.0, false, base | TPM_CENTERALIGN | TPM_VCENTERALIGN},  // exactly two thirds centres
      {0.7, 1.0, false, base | TPM_RIGHTALIGN | TPM_BOTTOMALIGN},
  };
  POINT client{0, 0};
  ClientToScreen(target.owner, &client);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.horizontal);
    CInputSample where(CPointL{10, 20}, {}, CTimeStamp::Now(), c.context ? ContextButtonID() : PrimaryButtonID(),
                       MouseDownID());
    menu.Popup(&target, where, c.horizontal, c.vertical);
    // Taking the calls also empties the record, so each round must find exactly one.
    const auto calls = KestrinHeadlessTakePopupMenus();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].flags, c.flags);
    // Client coordinates reach the screen once, a pixel higher.
    EXPECT_EQ(calls[0].x, client.x + 10);
    // The click is at y 20 and the pop-up opens one pixel above it, hence 19.
    EXPECT_EQ(calls[0].y, client.y + 19);
    EXPECT_EQ(calls[0].owner, target.owner);
  }
}

TEST_F(MenuPopupTest, TheChosenCommandReachesTheTarget) {
  CInputSample where(CPointL{5, 5}, {}, CTimeStamp::Now(), ContextButtonID(), MouseDownID());
  // The answer is queued before Popup because the headless call takes it while the menu is up and
  // returns without waiting for input.
  KestrinHeadlessQueuePopupMenuAnswer(0x8002);  // greyed: nothing chosen
  menu.Popup(&target, where, 0, 0);
  EXPECT_TRUE(target.commands.empty());
  KestrinHeadlessQueuePopupMenuAnswer(0x8001);
  menu.Popup(&target, where, 0, 0);
  EXPECT_EQ(target.commands, (std::vector<std::uint32_t>{0x8001}));
  EXPECT_EQ(menu.GetTarget(), CMessenger::GetCurrentTarget());  // the popup's target was temporary
  // The time is in seconds on the GetTickCount64 clock: a closing just now lies after one second
  // ago, and not after ten seconds from now.
  EXPECT_TRUE(menu.ClosedSince(GetTickCount64() / 1000.0 - 1.0));
  EXPECT_FALSE(menu.ClosedSince(GetTickCount64() / 1000.0 + 10.0));

  // Without an owner window nothing is shown and nothing closes.
  CMenu other(Id(16003), 16);
  target.owner = nullptr;
  other.Popup(&target, where, 0, 0);
  // Both records belong to the first menu's pop-ups; the ownerless one must not add a third.
  EXPECT_TRUE(KestrinHeadlessTakePopupMenus().size() == 2u);
  EXPECT_FALSE(other.ClosedSince(0.001));
}

}  // namespace
}  // namespace Tarvo

namespace Tarvo {
namespace {

// Global because a window procedure is a plain function with no access to the fixture; SetUp
// clears it so that keys from an earlier test do not count.
std::vector<WPARAM> gKeysDown;  // key downs that reached the window

LRESULT KeyWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_KEYDOWN) gKeysDown.push_back(wp);
  return DefWindowProcW(w, m, wp, lp);
}

// A process whose menu bar has File with Save (Ctrl+S).
class MenuProcess : public CProcess {
 public:
  explicit MenuProcess(Target* target) : fTarget(target) {}
  // Returns a new bar at each call and counts the calls, so a test can tell whether the process
  // keeps the first bar or asks again.
  CMenuBar* CreateMenuBar() override {
    ++made;
    auto* bar = new CMenuBar(fTarget);
    auto* file = new CMenu(bar, u"File", Id(16001), 16);
    new CCommandItem(file, u"Save", CKeyCommand(CString("Ctrl+S")), Id(0x8001), 0);
    return bar;
  }
  int made = 0;

 private:
  Target* fTarget;
};

// Records the keys offered to the floating windows' key equivalents.
class KeyHost : public CHeadlessDesktopHost {
 public:
  bool HandleKeyEquivalentInThread(const CKeyboardMessage& message) override {
    // Noted whether or not the key is taken, so a refused offer is still seen.
    offered.push_back(message.GetVirtualKey());
    return takes;
  }
  std::vector<std::uint32_t> offered;
  bool takes = false;
};

class MenuProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    WNDCLASSW wc{};
    wc.lpfnWndProc = KeyWindowProc;
    wc.lpszClassName = u"KestrinMenuProcessTest";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, wc.lpszClassName, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
    SetForegroundWindow(window);
    // Keyboard messages go to the window with the focus; without it the procedure would record no
    // keys.
    SetFocus(window);
    gKeysDown.clear();
  }
  void TearDown() override {
    DestroyWindow(window);
    KestrinHeadlessReset();
  }
  void PumpAll() {
    // A false result ends the loop once there is nothing left to do, and the limit of 100 keeps a
    // pump that stays busy from hanging the test.
    for (int i = 0; i < 100 && process.Pump(CProcess::kNeverBlock | CProcess::kNoMouseTracking); ++i) {
    }
  }
  Target target;
  // Declared after the target it points to, so it is destroyed first and its bar never outlives
  // that target.
  MenuProcess process{&target};
  HWND window = nullptr;
};

TEST_F(MenuProcessTest, TheBarsKeyCommandFiresOnceInThePumpWhileItsKeyRepeats) {
  struct Case {
    const char* name;
    bool enabled;
    std::size_t commands;
    std::vector<WPARAM> reached;  // what the window received
  };
  const Case cases[] = {
      // The first press is the command's; the repeat is an ordinary key.
      {"enabled", true, 1, {VK_CONTROL, 'S'}},
      {"disabled", false, 0, {VK_CONTROL, 'S', 'S'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The test does not refresh the bar itself, so the pump has to ask the target before it tries
    // the key command.
    target.answers = {{0x8001, {c.enabled, false}}};
    target.commands.clear();
    gKeysDown.clear();
    KestrinHeadlessKey(VK_CONTROL, TRUE);
    KestrinHeadlessKey('S', TRUE);
    KestrinHeadlessKey('S', TRUE);  // the system's repeat
    KestrinHeadlessKey('S', FALSE);
    KestrinHeadlessKey(VK_CONTROL, FALSE);
    PumpAll();
    EXPECT_EQ(target.commands.size(), c.commands);
    // Releases are not recorded, so five inputs give at most three entries. When Save is enabled
    // the first S becomes the command and is missing here; when it is disabled both presses
    // arrive.
    EXPECT_EQ(gKeysDown, c.reached);
  }
  EXPECT_EQ(process.made, 1);  // made once, kept
  EXPECT_EQ(process.GetMenuBar(), process.GetMenuBar());
}

TEST_F(MenuProcessTest, KeysNoWindowTookAreOfferedToTheFloatingWindows) {
  KeyHost host;
  SetDesktopHost(&host);
  for (bool takes : {false, true}) {
    host.takes = takes;
    const CKeyboardMessage key(WM_KEYDOWN, 'K', 1, false);
    // Calls the process directly, as for a key that no window handled; its result must be the
    // host's own answer, both ways.
    EXPECT_EQ(process.HandleKey(key), takes);
  }
  // The host is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  SetDesktopHost(nullptr);
  EXPECT_EQ(host.offered, (std::vector<std::uint32_t>{'K', 'K'}));
}

TEST_F(MenuProcessTest, AnMdiFrameShowsTheProcesssMenuBar) {
  CMDIFrame frame(nullptr, kWin_CanTarget | kWin_CanClose,
                  CWindowPlacement(kWinState_Normal, CRectL{100, 100, 500, 400}), CObjID("t/frame"), CObjID("t/mdi"),
                  false);
  ASSERT_NE(process.GetMenuBar(), nullptr);
  EXPECT_EQ(frame.GetMenuBar(), process.GetMenuBar());
  frame.BeginExecution();
  // The native check waits until execution has begun, as it reads the menu from the frame's actual
  // window; before that, just the object link can be compared.
  EXPECT_EQ(GetMenu(frame.GetHandle()), process.GetMenuBar()->GetMenuHandle());
  // DestroyWindow also destroys a menu still attached to the window, which matters here because
  // the bar belongs to the process and not to the frame.
  frame.EndExecution();
}

}  // namespace
}  // namespace Tarvo
