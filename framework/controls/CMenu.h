// Menus as trees of items mirrored into native pop-up menus. Items ask the
// target chain for their state and text before a menu is used; what no
// handler answers falls back to the item's defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/controls/CMenuBar.h"
#include "framework/core/messaging/CKeyCommand.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/windows/CInputEvents.h"

namespace Tarvo {

class CSubMenuItem;

class CGroupItem : public CMenuItem {
 public:
  explicit CGroupItem(CObjID id) : CMenuItem(id) {}
  CGroupItem(CGroupItem* owner, CObjID id);
  ~CGroupItem() override;

  std::uint32_t GetItemCount() const { return static_cast<std::uint32_t>(fItems.size()); }
  CMenuItem* GetItem(std::uint32_t index) const { return index < fItems.size() ? fItems[index] : nullptr; }
  std::uint32_t GetNativeCount() const override;
  std::uint32_t InstallAt(CMenu* menu, std::uint32_t position) override;
  std::uint32_t UninstallAt(CMenu* menu, std::uint32_t end) override;
  CMenuItem* FindItem(CObjID id) override;
  CMenu* FindMenu(CObjID id) override;
  std::uint32_t ResetToDefaultsAt(CMenu* menu, std::uint32_t position) override;
  std::uint32_t UpdateFromTargetAt(CMessenger* target, CMenu* menu, std::uint32_t position, bool keyCommandsOnly,
                                   bool titlesOnly) override;
  bool HandleKeyCommand(const CKeyboardMessage& message) override;

  // Owned items; an index past the end appends. Removing hands the item
  // back; deleting destroys it.
  void InsertItem(std::uint32_t index, CMenuItem* item);
  void AppendItem(CMenuItem* item) { InsertItem(GetItemCount(), item); }
  void PrependItem(CMenuItem* item) { InsertItem(0, item); }
  CMenuItem* RemoveItem(CMenuItem* item) { return RemoveItemAt(IndexOf(item)); }
  CMenuItem* RemoveItemAt(std::uint32_t index);
  void RemoveAllItems();
  void DeleteItem(CMenuItem* item) { delete RemoveItem(item); }
  void DeleteItemAt(std::uint32_t index) { delete RemoveItemAt(index); }
  void DeleteAllItems();
  // Out of the owner; then the items are handed back (ReleaseAll) or
  // deleted (RemoveAll).
  void ReleaseAll();
  virtual void RemoveAll();
  std::uint32_t IndexOf(const CMenuItem* item) const;
  std::uint32_t NativePositionOf(const CMenuItem* item) const;

 private:
  std::vector<CMenuItem*> fItems;
};

class CMenu : public CGroupItem {
 public:
  enum : std::uint32_t {
    kNeverAsks = 1,
    kKeepsState = 2,
    kEnabled = 4,
    kEnabledByDefault = 8,
    kEnabledSet = 16,
  };
  // Options: 1 never asks, 2 keeps its state, 4 enabled, 16 enabled by
  // default.
  CMenu(CObjID id, std::uint32_t options, const std::u16string& title = {}, CMessenger* target = nullptr);
  // A menu of a bar, appended to it.
  CMenu(CMenuBar* bar, const std::u16string& title, CObjID id, std::uint32_t options);
  ~CMenu() override;

  CMenuBar* GetMenuBar() const { return fMenuBar; }
  void Detach() override;

  HMENU GetNativeMenu() const { return fNativeMenu; }
  CMessenger* GetTarget() const override;
  CMessenger* SetTarget(CMessenger* target);
  CMenu* GetOwningMenu() const override { return const_cast<CMenu*>(this); }
  CMenu* FindMenu(CObjID id) override { return GetID() == id ? this : CGroupItem::FindMenu(id); }
  std::uint32_t GetNativePosition() const override { return 0; }
  bool IsEnabled() const override { return (fState & kEnabled) != 0; }
  void SetEnabled(bool on, CMenu* = nullptr, std::uint32_t = 0) override;
  std::u16string GetText() const override { return fTitle; }
  void SetText(const std::u16string& text, CMenu* = nullptr, std::uint32_t = 0) override;
  std::uint32_t ResetToDefaultsAt(CMenu* menu, std::uint32_t position) override;
  void UpdateFromTarget(bool keyCommandsOnly, bool titlesOnly) override;
  std::uint32_t UpdateFromTargetAt(CMessenger* target, CMenu* menu, std::uint32_t position, bool keyCommandsOnly,
                                   bool titlesOnly) override;

  // The native entry at a position.
  void SetNativeEnabled(std::uint32_t position, bool on);
  void SetNativeChecked(std::uint32_t position, bool on);
  void SetNativeText(std::uint32_t position, const std::u16string& label);

  // Shows the menu at `where`, a position in the owner window's client area
  // (the target's owner window), with the menu's part `horizontal` and
  // `vertical` (0 to 1) at that point, and hands the chosen item its
  // choice. Nothing happens without a target or owner window.
  void Popup(CMessenger* target, const CInputSample& where, double horizontal, double vertical);
  // Whether the last Popup ended at or after `time` (seconds).
  bool ClosedSince(double time) const;

 private:
  friend class CMenuBar;
  friend class CSubMenuItem;
  HMENU fNativeMenu = nullptr;
  CMenuBar* fMenuBar = nullptr;
  CSubMenuItem* fParentItem = nullptr;
  CMessenger* fTarget = nullptr;
  std::uint32_t fState = 0;
  std::u16string fTitle;
  std::uint32_t fClosedTick = 0;
};

// An item that occupies exactly one native entry.
class CSoloItem : public CMenuItem {
 public:
  using CMenuItem::CMenuItem;
  std::uint32_t GetNativeCount() const override { return 1; }
  std::uint32_t UninstallAt(CMenu* menu, std::uint32_t end) override;
  std::uint32_t ResetToDefaultsAt(CMenu*, std::uint32_t position) override { return position + 1; }
  std::uint32_t UpdateFromTargetAt(CMessenger*, CMenu*, std::uint32_t position, bool, bool) override {
    return position + 1;
  }
};

class CTextItem : public CSoloItem {
 public:
  enum : std::uint32_t {
    kNeverAsks = 1,
    kKeepsState = 2,
    kEnabled = 4,
    kChecked = 8,
    kEnabledByDefault = 16,
    kCheckedByDefault = 32,
    kEnabledSet = 64,
    kCheckedSet = 128,
    kTextSet = 256,
    kLiteralAmpersands = 1024,
  };
  // Options set bits 1 to 32 alike; option 64 shows ampersands literally.
  CTextItem(CGroupItem* owner, const std::u16string& text, CKeyCommand key, CObjID id, std::uint32_t options);
  ~CTextItem() override;

  std::uint32_t InstallAt(CMenu* menu, std::uint32_t position) override;
  bool IsEnabled() const override { return (fState & kEnabled) != 0; }
  void SetEnabled(bool on, CMenu* menu = nullptr, std::uint32_t position = 0) override;
  bool IsChecked() const override { return (fState & kChecked) != 0; }
  void SetChecked(bool on, CMenu* menu = nullptr, std::uint32_t position = 0) override;
  std::u16string GetText() const override { return fText; }
  void SetText(const std::u16string& text, CMenu* menu = nullptr, std::uint32_t position = 0) override;
  std::uint32_t ResetToDefaultsAt(CMenu* menu, std::uint32_t position) override;
  std::uint32_t UpdateFromTargetAt(CMessenger* target, CMenu* menu, std::uint32_t position, bool keyCommandsOnly,
                                   bool titlesOnly) override;
  bool HandleKeyCommand(const CKeyboardMessage& message) override;
  const CKeyCommand& GetKeyCommand() const { return fKeyCommand; }
  // The native label: the text, a TAB and the key command's display text.
  std::u16string GetLabel() const;

 private:
  // The item's own location when `menu` is null.
  bool Locate(CMenu*& menu, std::uint32_t& position) const;

  std::uint32_t fState = 0;
  std::u16string fRawText;
  std::u16string fText;
  CKeyCommand fKeyCommand;
};

// Sends its command along the target chain when chosen.
class CCommandItem : public CTextItem {
 public:
  using CTextItem::CTextItem;
  bool Choose(const CMenuChoice& choice) override;
};

// Opens another menu, which it does not own.
class CSubMenuItem : public CTextItem {
 public:
  CSubMenuItem(CGroupItem* owner, const std::u16string& text, CMenu* subMenu, CObjID id, std::uint32_t options);
  ~CSubMenuItem() override;
  std::uint32_t InstallAt(CMenu* menu, std::uint32_t position) override;
  std::uint32_t UninstallAt(CMenu* menu, std::uint32_t end) override;
  CMenuItem* FindItem(CObjID id) override;
  CMenu* FindMenu(CObjID id) override { return fSubMenu ? fSubMenu->FindMenu(id) : nullptr; }
  std::uint32_t UpdateFromTargetAt(CMessenger* target, CMenu* menu, std::uint32_t position, bool keyCommandsOnly,
                                   bool titlesOnly) override;
  bool HandleKeyCommand(const CKeyboardMessage& message) override;
  CMenu* GetSubMenu() const { return fSubMenu; }

 private:
  CMenu* fSubMenu;
};

class CSeparatorItem : public CSoloItem {
 public:
  explicit CSeparatorItem(CGroupItem* owner = nullptr);
  ~CSeparatorItem() override;
  std::uint32_t InstallAt(CMenu* menu, std::uint32_t position) override;
  CMenuItem* FindItem(CObjID) override { return nullptr; }
  bool IsEnabled() const override { return false; }
};

// The command a chosen command item sends.
class CMenuCommand : public CCommandMessage {
 public:
  explicit CMenuCommand(CMenuItem* item) : CCommandMessage(nullptr, item->GetID()), fItem(item) {}
  CMenuCommand(const CMenuCommand&) = default;
  CMenuCommand& operator=(const CMenuCommand&) = default;
  CMessage* Clone() const override { return new CMenuCommand(*this); }
  CMenuItem* GetItem() const { return fItem; }

 private:
  CMenuItem* fItem;
};

}  // namespace Tarvo
