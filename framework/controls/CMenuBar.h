// A window's menu bar and its items. The bar keeps its items by command
// number so that a menu or accelerator command finds the item it names.
#pragma once

#include <cstdint>
#include <map>
#include <string>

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
  CMenuBar() = default;
  virtual ~CMenuBar();
  CMenuBar(const CMenuBar&) = delete;
  CMenuBar& operator=(const CMenuBar&) = delete;

  // The native menu; null while the bar has none.
  HMENU GetMenuHandle() const { return fMenuHandle; }
  void SetMenuHandle(HMENU menu) { fMenuHandle = menu; }

  // Adds an item (not owned); a later item with the same number wins.
  void AddItem(CMenuItem* item);
  void RemoveItem(CMenuItem* item);
  // The item of a command number, or null.
  virtual CMenuItem* FindItem(std::uint16_t command) const;

  // The window showing the bar, or null.
  virtual void SetWindow(CWindow* window) { fWindow = window; }
  CWindow* GetWindow() const { return fWindow; }
  // Brings the items' states up to date.
  virtual void Update(bool, bool) {}

 private:
  HMENU fMenuHandle = nullptr;
  CWindow* fWindow = nullptr;
  std::map<std::uint16_t, CMenuItem*> fItems;
};

}  // namespace Tarvo
