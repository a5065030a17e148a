/*
 * Builds the application's menu bar in the test process and reads it back: menus, item texts,
 * shortcuts, the recent-projects submenu and the handling of Alt keys. The tests redirect the
 * user's folders with FreshUserFolders and register the identifiers before they create a bar,
 * because its items are settled at construction. MenuOf and Commands turn a menu into one
 * comparable string. The recent list and the hover view outlive a single bar, so the tests that
 * set them also reset them.
 */
#include "app/shell/MenuBar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/OpenRecentMenu.h"
#include "app/shell/WorkProjectManager.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/text/CString.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CScreenPort.h"
#include "framework/windows/CContext.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CView.h"
#include "platform/WinUser.h"
#include "tests/app/shell/FreshUserFolders.h"

namespace {

using Tarvo::CMenu;

CMenu& MenuOf(kst::MenuBar& bar, const char* id) {
  CMenu* menu = bar.FindMenu(kst::MenuId(id));
  EXPECT_NE(menu, nullptr) << id;
  return *menu;
}

// Flattens a menu into one comma-joined string, so a single comparison covers texts, order and
// separators. Separators are recognised by their dynamic type and written as "-": New, separator,
// Exit gives "New,-,Exit".
std::string Commands(const CMenu& menu) {
  std::string out;
  for (std::uint32_t i = 0; i < menu.GetItemCount(); ++i) {
    const Tarvo::CMenuItem* item = menu.GetItem(i);
    if (!out.empty()) out += ',';
    out += dynamic_cast<const Tarvo::CSeparatorItem*>(item) ? std::string("-")
                                                            : Tarvo::CString(item->GetText()).ToUTF8String();
  }
  return out;
}

// The Desktop folder has to exist first, since opening an ofstream creates no folders. The
// temporary stream is closed at the end of its statement, so the marker is on disk when the
// function returns.
void TouchMarker(const kestrin_test::FreshUserFolders& user) {
  std::filesystem::create_directories(user / "home/Desktop");
  std::ofstream(user / "home/Desktop/kelbo_internal_vkst.txt") << "x";
}

TEST(MenuBar, HasFileCalibrationAndHelpWithTheirItemsInOrder) {
  kestrin_test::FreshUserFolders user;
  kst::RegisterApplicationIdentifiers();
  kst::MenuBar bar;
  ASSERT_EQ(bar.GetMenuCount(), 3u);
  EXPECT_EQ(bar.GetMenuAt(0)->GetID(), kst::MenuId("Project/Menu/File"));
  EXPECT_EQ(bar.GetMenuAt(1)->GetID(), kst::MenuId("Project/Menu/Calibration"));
  EXPECT_EQ(bar.GetMenuAt(2)->GetID(), kst::MenuId("Project/Menu/Help"));
  EXPECT_EQ(Tarvo::CString(bar.GetMenuAt(0)->GetText()).ToUTF8String(), "&File");
  EXPECT_EQ(Commands(MenuOf(bar, "Project/Menu/File")),
            "New Project,Add Images to Project...,Open Project...,Open Recent Project,-,Close Project,Save Project,"
            "Save Project As...,-,Send Profiles to Kelbo...,-,Batch Convert Lens Design Data...,-,Exit");
  EXPECT_EQ(Commands(MenuOf(bar, "Project/Menu/Calibration")), "Generate Profiles,-,Preferences...");
  EXPECT_EQ(Commands(MenuOf(bar, "Project/Menu/Help")),
            "Browse Kelbo\xC2\xAE Kestrin Online...,-,About Kelbo Kestrin...");

  // Shortcuts as the user reads them beside the items.
  struct Case {
    const char* command;
    const char* keys;
  };
  const Case cases[] = {{"Project/Command/NewProject", "Ctrl+Alt+N"},
                        {"Project/Command/AppendImages", "Ctrl+N"},
                        {"Project/Command/CloseProject", "Ctrl+Shift+W"},
                        {"Project/Command/SaveAsProject", "Ctrl+Shift+S"},
                        {"Project/Command/Quit", "Ctrl+Q"},
                        {"Project/Command/GenerateProfiles", "Ctrl+G"},
                        {"Project/Command/Preferences", "Ctrl+K"}};
  for (const Case& c : cases) {
    auto* item = dynamic_cast<Tarvo::CTextItem*>(bar.GetMenuAt(0)->FindItem(kst::CommandId(c.command)));
    if (!item) item = dynamic_cast<Tarvo::CTextItem*>(bar.GetMenuAt(1)->FindItem(kst::CommandId(c.command)));
    ASSERT_NE(item, nullptr) << c.command;
    EXPECT_TRUE(item->GetKeyCommand().IsEqual(Tarvo::CKeyCommand(Tarvo::CString(c.keys)))) << c.command;
  }
}

TEST(MenuBar, InternalItemsFollowTheMarkerFileAsFoundAtStart) {
  kestrin_test::FreshUserFolders user;
  kst::RegisterApplicationIdentifiers();
  kst::MenuBar before;
  EXPECT_EQ(MenuOf(before, "Project/Menu/File").GetItemCount(), 14u);
  // Made later: the bar already built keeps its items.
  TouchMarker(user);
  EXPECT_EQ(MenuOf(before, "Project/Menu/File").GetItemCount(), 14u);
  kst::MenuBar after;
  CMenu& file = MenuOf(after, "Project/Menu/File");
  // Four items more than the 14 without the marker; Exit is still last at index 17, so they stand
  // before it.
  EXPECT_EQ(file.GetItemCount(), 18u);
  EXPECT_NE(file.FindItem(kst::CommandId("Project/Command/UpdateLensMetadata")), nullptr);
  EXPECT_NE(file.FindItem(kst::CommandId("Project/Command/ReduceAmountOfVignetteCorrection")), nullptr);
  EXPECT_EQ(Tarvo::CString(file.GetItem(17)->GetText()).ToUTF8String(), "Exit");
}

TEST(MenuBar, AFolderNamedLikeTheMarkerIsNoMarker) {
  kestrin_test::FreshUserFolders user;
  // A folder of exactly the marker's name, which a bare existence check would take for the marker.
  std::filesystem::create_directories(user / "home/Desktop/kelbo_internal_vkst.txt");
  EXPECT_FALSE(kst::InternalMarkerPresent());
  kst::RegisterApplicationIdentifiers();
  kst::MenuBar bar;
  EXPECT_EQ(MenuOf(bar, "Project/Menu/File").GetItemCount(), 14u);
}

TEST(OpenRecentMenu, MirrorsTheRecentListAndCutsLongTextsInTheMiddle) {
  kestrin_test::FreshUserFolders user;
  kst::RegisterApplicationIdentifiers();
  kst::MenuBar bar;
  kst::OpenRecentMenu* recent = bar.GetRecentMenu();
  ASSERT_NE(recent, nullptr);
  recent->Rebuild();
  EXPECT_EQ(recent->GetItemCount(), 0u);

  const std::string head = "/home/ada/Projects/";
  const std::string tail = "/Lens 50mm.lcpp";
  std::string longText = head;
  // 40 times 22 characters between a head of 19 and a tail of 15 make 914 bytes, long enough that
  // the text has to be cut.
  for (int i = 0; i < 40; ++i) longText += "very long folder name/";
  longText += tail;
  kst::WorkProjectManager& prefs = kst::WorkProjectManager::Get();
  prefs.ClearRecentProjects();
  prefs.AddRecentProject(Tarvo::CString::FromUTF8(longText), Tarvo::CString::FromUTF8(longText));
  prefs.AddRecentProject("short.lcpp", "/tmp/short.lcpp");
  recent->Rebuild();
  ASSERT_EQ(recent->GetItemCount(), 4u);
  EXPECT_NE(dynamic_cast<Tarvo::CSeparatorItem*>(recent->GetItem(2)), nullptr);
  EXPECT_EQ(recent->GetItem(3)->GetID(), kst::CommandId("Project/Command/ClearAllProjects"));
  for (std::uint32_t i = 0; i < 2; ++i) {
    const Tarvo::CString text(recent->GetItem(i)->GetText());
    const std::string utf8 = text.ToUTF8String();
    // The short text must come through uncut; skipping it by value also avoids assuming which
    // project is listed first.
    if (utf8 == "short.lcpp") continue;
    EXPECT_LT(utf8.size(), longText.size());
    EXPECT_EQ(utf8.substr(0, 5), head.substr(0, 5));
    EXPECT_EQ(utf8.substr(utf8.size() - 5), tail.substr(tail.size() - 5));
    Tarvo::CDesktopPort port;
    EXPECT_LE(port.GetTextWidth(text, *Tarvo::GetFontByKind(Tarvo::kFont_UI), 0), kst::OpenRecentMenu::kMaxTextWidth);
    // The ID comes from the whole path, not from the shortened text, so cutting the text does not
    // change which project an item stands for.
    EXPECT_EQ(recent->GetItem(i)->GetID(), kst::CommandId(longText.c_str()));
  }

  recent->ClearList();
  EXPECT_EQ(recent->GetItemCount(), 0u);
  std::vector<kst::WorkProjectManager::RecentProject> left;
  prefs.GetRecentProjects(left);
  EXPECT_TRUE(left.empty());
  // The manager is shared by the process; it is shut down while this test's folders still exist,
  // so its state does not carry over to the next test.
  kst::WorkProjectManager::Shutdown();
}

class Root : public Tarvo::CContext {
 public:
  Root() : CContext(nullptr, Tarvo::CRectL{0, 0, 100, 100}, 0, Tarvo::CObjID()) {}
  HWND GetWindowHandle() const override { return nullptr; }
};

// Builds the message Windows sends for a key pressed with Alt held, WM_SYSKEYDOWN, with kOption
// set in every case; extra adds further modifiers, such as kSpace for a held space bar.
Tarvo::CKeyboardMessage AltKey(UINT virtualKey, std::uint32_t extra) {
  MSG msg{};
  msg.message = WM_SYSKEYDOWN;
  msg.wParam = virtualKey;
  return Tarvo::CKeyboardMessage(msg, Tarvo::CKeyModifiers(Tarvo::CKeyModifiers::kOption | extra), false);
}

TEST(MenuBar, AltGesturesOverThePreviewNeverReachTheMenus) {
  kestrin_test::FreshUserFolders user;
  kst::RegisterApplicationIdentifiers();
  kst::MenuBar bar;
  Root root;
  // Both panes have the same bounds and parent and differ in their ID, so the ID decides the
  // outcomes below.
  Tarvo::CPane preview(&root, Tarvo::CRectL{0, 0, 10, 10}, 0, 0, kst::ObjectId("Project/Control/ImagePreview"));
  Tarvo::CPane other(&root, Tarvo::CRectL{0, 0, 10, 10}, 0, 0, kst::ObjectId("Project/BrowserWindow/ImageSet"));
  struct Case {
    Tarvo::CView* hover;
    UINT key;
    std::uint32_t extra;
    bool consumed;
  };
  const Case cases[] = {{&preview, VK_SPACE, Tarvo::CKeyModifiers::kSpace, true}, {&preview, 'I', 0, true},
                        {&preview, 'F', Tarvo::CKeyModifiers::kSpace, true},      {&preview, 'F', 0, false},
                        {&other, VK_SPACE, Tarvo::CKeyModifiers::kSpace, false},  {nullptr, 'I', 0, false}};
  for (const Case& c : cases) {
    Tarvo::CView::SetHoverView(c.hover);
    EXPECT_EQ(bar.HandleKeyCommand(AltKey(c.key, c.extra)), c.consumed) << c.key;
  }
  // The hover view is a static pointer to a pane on this stack frame; it is cleared before the
  // panes are destroyed.
  Tarvo::CView::SetHoverView(nullptr);
}

}  // namespace
