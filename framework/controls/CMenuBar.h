// A window's menu bar and its items. The bar keeps its items by command
// number so that a menu or accelerator command finds the item it names.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/core/messaging/CObjID.h"
#include "framework/windows/CMenuChoice.h"
#include "platform/WinUser.h"

namespace Tarvo {

class CGroupItem;
class CKeyboardMessage;
class CMenu;
class CMenuBar;
class CMessenger;
class CWindow;

// An item of a menu tree (CMenu.h) and of a bar. In a tree an item sits in
// a group and occupies native entries of the menu the group leads to; the
// native entry's command is the item's identifier, which must therefore fit
// the 16 bits of WM_COMMAND.
class CMenuItem {
 public:
  explicit CMenuItem(std::uint16_t command) : fCommand(command), fID(CObjID::FromNumber(command)) {}
  explicit CMenuItem(CObjID id) : fCommand(static_cast<std::uint16_t>(id.GetNumber())), fID(id) {}
  virtual ~CMenuItem();
  CMenuItem(const CMenuItem&) = delete;
  CMenuItem& operator=(const CMenuItem&) = delete;

  std::uint16_t GetCommand() const { return fCommand; }
  CObjID GetID() const { return fID; }
  CMenuBar* GetMenu() const { return fMenu; }
  // The item was chosen: the tree's Choose.
  virtual void Chosen(const CMenuChoice& choice);

  // The tree.
  CGroupItem* GetOwner() const { return fOwner; }
  virtual void SetOwner(CGroupItem* owner) { fOwner = owner; }
  virtual CMessenger* GetTarget() const;
  virtual CMenu* GetOwningMenu() const;
  virtual std::uint32_t GetNativePosition() const;
  bool GetNativeLocation(CMenu*& menu, std::uint32_t& position) const;
  virtual std::uint32_t GetNativeCount() const { return 0; }
  void Install();
  virtual std::uint32_t InstallAt(CMenu*, std::uint32_t position) { return position; }
  void Uninstall();
  virtual std::uint32_t UninstallAt(CMenu*, std::uint32_t end) { return end; }
  virtual void Detach();
  virtual CMenuItem* FindItem(CObjID id) { return fID == id ? this : nullptr; }
  virtual CMenu* FindMenu(CObjID) { return nullptr; }
  virtual bool IsEnabled() const { return true; }
  virtual void SetEnabled(bool, CMenu* = nullptr, std::uint32_t = 0) {}
  virtual bool IsChecked() const { return false; }
  virtual void SetChecked(bool, CMenu* = nullptr, std::uint32_t = 0) {}
  virtual std::u16string GetText() const { return {}; }
  virtual void SetText(const std::u16string&, CMenu* = nullptr, std::uint32_t = 0) {}
  void ResetToDefaults();
  virtual std::uint32_t ResetToDefaultsAt(CMenu*, std::uint32_t position) { return position; }
  virtual void UpdateFromTarget(bool keyCommandsOnly, bool titlesOnly);
  virtual std::uint32_t UpdateFromTargetAt(CMessenger*, CMenu*, std::uint32_t position, bool, bool) { return position; }
  virtual bool HandleKeyCommand(const CKeyboardMessage&) { return false; }
  virtual bool Choose(const CMenuChoice&) { return false; }

 private:
  friend class CMenuBar;
  std::uint16_t fCommand;
  CObjID fID;
  CMenuBar* fMenu = nullptr;
  CGroupItem* fOwner = nullptr;
};

class CMenuBar {
 public:
  CMenuBar() { InstallProcessHooks(); }
  explicit CMenuBar(CMessenger* target) : fTarget(target) { InstallProcessHooks(); }
  // Deletes the menus still listed.
  virtual ~CMenuBar();
  CMenuBar(const CMenuBar&) = delete;
  CMenuBar& operator=(const CMenuBar&) = delete;

  // The native menu; null while the bar has none. A bar given menus makes
  // its own when it has none.
  HMENU GetMenuHandle() const { return fMenuHandle; }
  void SetMenuHandle(HMENU menu) { fMenuHandle = menu; }

  // Adds an item (not owned); a later item with the same number wins.
  void AddItem(CMenuItem* item);
  void RemoveItem(CMenuItem* item);
  // The item of a command number (added items first, then the menus'), or
  // null.
  virtual CMenuItem* FindItem(std::uint16_t command) const;

  // The window showing the bar, or null.
  virtual void SetWindow(CWindow* window) { fWindow = window; }
  CWindow* GetWindow() const { return fWindow; }
  // Brings the items' states up to date.
  virtual void Update(bool keyCommandsOnly, bool titlesOnly) { UpdateFromTarget(keyCommandsOnly, titlesOnly); }

  // Menus whose titles are the bar's entries, in order. A title entry's
  // command is the menu's identifier, so it must fit 16 bits (a larger one
  // is a program error: std::logic_error, nothing changed).
  CMessenger* GetTarget() const;
  CMessenger* SetTarget(CMessenger* target);
  void InsertMenuAt(std::uint32_t index, CMenu* menu);
  void AppendMenu(CMenu* menu) { InsertMenuAt(GetMenuCount(), menu); }
  CMenu* RemoveMenu(CMenu* menu) { return RemoveMenuAt(IndexOf(menu)); }
  CMenu* RemoveMenuAt(std::uint32_t index);
  CMenu* RemoveMenuByID(CObjID id) { return RemoveMenuAt(IndexOfMenuWithID(id)); }
  void RemoveAllMenus();
  void DeleteAllMenus();
  // The window lets go of the bar; then the menus are handed back or
  // deleted.
  void DetachWindow();
  void ReleaseAll();
  void DeleteAll();
  CMenu* FindMenu(CObjID id) const;
  std::uint32_t IndexOfMenuWithID(CObjID id) const;
  std::uint32_t GetMenuCount() const { return static_cast<std::uint32_t>(fMenus.size()); }
  CMenu* GetMenuAt(std::uint32_t index) const { return index < fMenus.size() ? fMenus[index] : nullptr; }
  std::uint32_t IndexOf(const CMenu* menu) const;
  virtual void MenuTextChanged(CMenu* menu);
  virtual void MenuEnabledChanged(CMenu* menu);
  virtual void UpdateFromTarget(bool keyCommandsOnly, bool titlesOnly);
  virtual bool HandleKeyCommand(const CKeyboardMessage& message);

 private:
  void Redraw();
  // Lets the process delete its bar and offer it key commands.
  static void InstallProcessHooks();

  HMENU fMenuHandle = nullptr;
  bool fOwnsHandle = false;
  CWindow* fWindow = nullptr;
  CMessenger* fTarget = nullptr;
  std::map<std::uint16_t, CMenuItem*> fItems;
  std::vector<CMenu*> fMenus;
};

}  // namespace Tarvo
