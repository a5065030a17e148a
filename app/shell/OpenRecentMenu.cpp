/*
 * Fills a menu from the preferences' recent projects, one command item per project, and empties
 * both on request. Rebuild starts from an empty menu each time, so repeated calls do not double
 * the items. The shown text is only a label; the command id is made from the project's path.
 */
#include "app/shell/OpenRecentMenu.h"

#include <vector>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/WorkProjectManager.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CScreenPort.h"

namespace kst {

namespace {

constexpr std::uint32_t kRecentItemOptions = Tarvo::CTextItem::kEnabledByDefault;

}  // namespace

OpenRecentMenu::OpenRecentMenu() : CMenu(MenuId("Project/Menu/OpenRecentProjects"), 0) {}

OpenRecentMenu::~OpenRecentMenu() { DeleteAllItems(); }

void OpenRecentMenu::Rebuild() {
  DeleteAllItems();
  std::vector<WorkProjectManager::RecentProject> recent;
  WorkProjectManager::Get().GetRecentProjects(recent);
  if (recent.empty()) return;
  try {
    Tarvo::CDesktopPort port;
    const Tarvo::CFont* font = Tarvo::GetFontByKind(Tarvo::kFont_UI);
    for (const auto& [menuText, path] : recent) {
      Tarvo::CString text = menuText;
      // Only the local copy is cut; the command id below still comes from the full path. Without a
      // font the text stays whole.
      if (font) port.TruncateText(text, *font, kMaxTextWidth, Tarvo::kTrim_Middle, 0);
      // Literal ampersands: a folder named "R&D" is not a mnemonic.
      new Tarvo::CCommandItem(this, text.ToU16String(), Tarvo::CKeyCommand(), CommandId(path.ToUTF8String().c_str()),
                              kRecentItemOptions | 64);
    }
    new Tarvo::CSeparatorItem(this);
    new Tarvo::CCommandItem(
        this, Tarvo::CString("$$$/Project/OpenRecentMenu/Clear Recent=Clear Recent").Localize().ToU16String(),
        Tarvo::CKeyCommand(), CommandId("Project/Command/ClearAllProjects"), kRecentItemOptions);
  } catch (...) {
    // A half-filled menu is emptied before the exception goes on, so items of a broken rebuild are
    // not left behind.
    DeleteAllItems();
    throw;
  }
}

void OpenRecentMenu::ClearList() {
  WorkProjectManager::Get().ClearRecentProjects();
  DeleteAllItems();
}

}  // namespace kst
