/*
 * Builds the three menus from constant tables of rows and filters key presses ahead of the base
 * menu bar. The MenuBar constructor looks for the marker file and makes each menu, whose
 * constructor runs AppendRows inside Build so that a failure empties it before the exception goes
 * on. File is put together in the order shown: head, recent-projects sub-menu, middle, internal
 * rows if wanted, tail. Rows name their commands, and CommandId turns the names into identifiers.
 * FileMenu also owns the recent-projects menu and deletes it after its items.
 */
#include "app/shell/MenuBar.h"

#include <iterator>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/OpenRecentMenu.h"
#include "framework/core/files/CDirectory.h"
#include "framework/core/files/PathServices.h"
#include "framework/core/messaging/CKeyCommand.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/text/CString.h"
#include "framework/windows/CView.h"

namespace kst {

namespace {

// A null text alone makes the separator; command and keys are then not read. The text is handed on
// with its "$$$" key, unlike most menu titles, which Title localizes first.
struct ItemRow {
  const char* text;     // null: a separator
  const char* command;  // the command identifier's name
  const char* keys;     // null: no shortcut
};

// Items 1-3 of the File menu come before the recent-projects sub-menu.
constexpr ItemRow kFileHead[] = {
    {"$$$/Project/FileMenu/New Project=New Project", "Project/Command/NewProject", "Ctrl+Alt+N"},
    {"$$$/Project/FileMenu/Append Images=Add Images to Project...", "Project/Command/AppendImages", "Ctrl+N"},
    {"$$$/Project/FileMenu/Open Project=Open Project...", "Project/Command/OpenProject", "Ctrl+O"},
};
constexpr ItemRow kFileMiddle[] = {
    {nullptr, nullptr, nullptr},
    {"$$$/Project/FileMenu/Close Project=Close Project", "Project/Command/CloseProject", "Ctrl+Shift+W"},
    {"$$$/Project/FileMenu/Save=Save Project", "Project/Command/SaveProject", "Ctrl+S"},
    {"$$$/Project/FileMenu/Save As=Save Project As...", "Project/Command/SaveAsProject", "Ctrl+Shift+S"},
    {nullptr, nullptr, nullptr},
    {"$$$/Project/FileMenu/Send Profiles=Send Profiles to Kelbo...", "Project/Command/SendProfiles", "Ctrl+Alt+S"},
    {nullptr, nullptr, nullptr},
    {"$$$/Project/FileMenu/Convert Lens Design Data=Batch Convert Lens Design Data...",
     "Project/Command/ConvertLensDesignData", "Ctrl+Alt+D"},
};
// Opens with its own separator, as the tail does, so the table can be left out without two
// separators meeting: Convert, separator, Exit without it; Convert, separator, three items,
// separator, Exit with it.
constexpr ItemRow kFileInternal[] = {
    {nullptr, nullptr, nullptr},
    {"$$$/Project/FileMenu/Merge Lens Metadata=Update Profiles Lens Info...", "Project/Command/UpdateLensMetadata",
     "Ctrl+Alt+U"},
    {"$$$/Project/FileMenu/Batch Update Profile Names=Batch Update Profile Names...",
     "Project/Command/UpdateProfileNames", "Ctrl+Alt+P"},
    {"$$$/Project/FileMenu/Reduce Vignette Correction=Reduce Vignette Correction...",
     "Project/Command/ReduceAmountOfVignetteCorrection", "Ctrl+Alt+V"},
};
constexpr ItemRow kFileTail[] = {
    {nullptr, nullptr, nullptr},
    {"$$$/Project/FileMenu/Exit=Exit", "Project/Command/Quit", "Ctrl+Q"},
};
constexpr ItemRow kCalibrationItems[] = {
    {"$$$/Project/CalibrationMenu/Generate Profiles=Generate Profiles", "Project/Command/GenerateProfiles", "Ctrl+G"},
    {nullptr, nullptr, nullptr},
    {"$$$/Project/CalibrationMenu/Preferences=Preferences...", "Project/Command/Preferences", "Ctrl+K"},
};
constexpr ItemRow kHelpItems[] = {
    // UTF-8, so that the registered sign shows.
    {"$$$/Project/HelpMenu/BrowserProfileOnline=Browse Kelbo\xC2\xAE Kestrin Online...",
     "Project/HelpMenu/BrowserProfileOnline", nullptr},
    {nullptr, nullptr, nullptr},
    {"$$$/Project/HelpMenu/About=About Kelbo Kestrin...", "Project/Command/About", nullptr},
};

template <size_t N>
void AppendRows(Tarvo::CMenu& menu, const ItemRow (&rows)[N]) {
  for (const ItemRow& row : rows) {
    if (!row.text) {
      // The pointer is not kept, here or for the command items: each item is given its menu, and
      // the menu's DeleteAllItems clears them.
      new Tarvo::CSeparatorItem(&menu);
      continue;
    }
    const Tarvo::CKeyCommand keys = row.keys ? Tarvo::CKeyCommand(Tarvo::CString(row.keys)) : Tarvo::CKeyCommand();
    new Tarvo::CCommandItem(&menu, Tarvo::CString::FromUTF8(row.text).ToU16String(), keys, CommandId(row.command), 0);
  }
}

std::u16string Title(const char* text) { return Tarvo::CString(text).Localize().ToU16String(); }

// A menu that fails half-way leaves nothing behind.
template <class Fill>
void Build(Tarvo::CMenu& menu, Fill fill) {
  try {
    fill();
  } catch (...) {
    // When a constructor throws, that class's own destructor does not run, so the items have to go
    // here.
    menu.DeleteAllItems();
    throw;
  }
}

}  // namespace

bool InternalMarkerPresent() {
  return Tarvo::FileExists(Tarvo::CDirectory(Tarvo::kDirectory_Desktop), MenuBar::kMarkerFileName);
}

FileMenu::FileMenu(Tarvo::CMenuBar* bar, bool internalItems)
    : CMenu(bar, Title("$$$/Project/FileMenu/Title=&File"), MenuId("Project/Menu/File"), 0) {
  Build(*this, [&] {
    AppendRows(*this, kFileHead);
    fRecent = new OpenRecentMenu();
    new Tarvo::CSubMenuItem(this, u"$$$/Project/FileMenu/Open Recnet Project=Open Recent Project", fRecent,
                            CommandId("Project/Command/OpenRecentProjects"), 0);
    AppendRows(*this, kFileMiddle);
    if (internalItems) AppendRows(*this, kFileInternal);
    AppendRows(*this, kFileTail);
  });
}

FileMenu::~FileMenu() { FileMenu::RemoveAll(); }

void FileMenu::RemoveAll() {
  // The items go first, since one of them shows fRecent. Clearing the pointer lets the destructor
  // run this again after an earlier RemoveAll, as deleting null does nothing.
  CMenu::RemoveAll();
  delete fRecent;
  fRecent = nullptr;
}

CalibrationMenu::CalibrationMenu(Tarvo::CMenuBar* bar)
    : CMenu(bar, Title("$$$/Project/CalibrationMenu/Title=&Calibration"), MenuId("Project/Menu/Calibration"), 0) {
  Build(*this, [&] { AppendRows(*this, kCalibrationItems); });
}

CalibrationMenu::~CalibrationMenu() { DeleteAllItems(); }

HelpMenu::HelpMenu(Tarvo::CMenuBar* bar)
    : CMenu(bar, Title("$$$/Project/HelpMenu/Title=&Help"), MenuId("Project/Menu/Help"), 0) {
  Build(*this, [&] { AppendRows(*this, kHelpItems); });
}

HelpMenu::~HelpMenu() { DeleteAllItems(); }

MenuBar::MenuBar() {
  try {
    new FileMenu(this, InternalMarkerPresent());
    new CalibrationMenu(this);
    new HelpMenu(this);
  } catch (...) {
    // The destructor does not run for a bar whose constructor threw, so menus already made, say
    // File when Calibration fails, are deleted here.
    DeleteAllMenus();
    throw;
  }
}

MenuBar::~MenuBar() { DeleteAllMenus(); }

OpenRecentMenu* MenuBar::GetRecentMenu() const {
  // The cast answers null both when no menu is found and when the one found is of another class,
  // so callers have one case to test.
  return dynamic_cast<OpenRecentMenu*>(FindMenu(MenuId("Project/Menu/OpenRecentProjects")));
}

bool MenuBar::HandleKeyCommand(const Tarvo::CKeyboardMessage& message) {
  const Tarvo::CView* hover = Tarvo::CView::GetHoverView();
  if (hover && hover->GetID() == ObjectId("Project/Control/ImagePreview")) {
    const Tarvo::CKeyModifiers modifiers = message.GetModifiers();
    const bool alt = (modifiers.GetBits() & Tarvo::CKeyModifiers::kOption) != 0;
    const bool space = (modifiers.GetBits() & Tarvo::CKeyModifiers::kSpace) != 0;
    static const std::int32_t kKeyI = Tarvo::CKeyCommand(Tarvo::CString("I")).GetKey();
    if (alt && (space || message.IsKeyDown(kKeyI))) return true;
  }
  return CMenuBar::HandleKeyCommand(message);
}

}  // namespace kst
