// A window's menu bar and its items. The bar keeps its items by command
// number so that a menu or accelerator command finds the item it names.
#pragma once

#include <cstdint>
#include <map>

#include "framework/windows/CMenuChoice.h"
#include "platform/WinUser.h"

namespace Tarvo {

class CMenuBar;
class CWindow;

class CMenuItem {
 public:
  explicit CMenuItem(std::uint16_t command) : fCommand(command) {}
  virtual ~CMenuItem();
  CMenuItem(const CMenuItem&) = delete;
  CMenuItem& operator=(const CMenuItem&) = delete;

  std::uint16_t GetCommand() const { return fCommand; }
  CMenuBar* GetMenu() const { return fMenu; }
  // The item was chosen.
  virtual void Chosen(const CMenuChoice& choice);

 private:
  friend class CMenuBar;
  std::uint16_t fCommand;
  CMenuBar* fMenu = nullptr;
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
