#include "framework/controls/CMenu.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "framework/core/messaging/CException.h"
#include "framework/core/messaging/CMessenger.h"
#include "framework/core/text/CString.h"
#include "platform/WinError.h"
#include "platform/WinKernel.h"

namespace Tarvo {

namespace {

std::u16string Localized(const std::u16string& text) {
  CString copy(text);
  copy.Localize();
  return copy.ToU16String();
}

MENUITEMINFOW Info(UINT mask) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = mask;
  return info;
}

void SetNativeState(HMENU menu, std::uint32_t position, UINT bits, bool on) {
  MENUITEMINFOW info = Info(MIIM_STATE);
  GetMenuItemInfoW(menu, position, TRUE, &info);
  info.fState = on ? (info.fState | bits) : (info.fState & ~bits);
  SetMenuItemInfoW(menu, position, TRUE, &info);
}

}  // namespace

// ------------------------------------------------------------- CMenuItem

CMessenger* CMenuItem::GetTarget() const { return fOwner ? fOwner->GetTarget() : nullptr; }

CMenu* CMenuItem::GetOwningMenu() const { return fOwner ? fOwner->GetOwningMenu() : nullptr; }

std::uint32_t CMenuItem::GetNativePosition() const { return fOwner ? fOwner->NativePositionOf(this) : 0; }

bool CMenuItem::GetNativeLocation(CMenu*& menu, std::uint32_t& position) const {
  menu = GetOwningMenu();
  position = menu ? GetNativePosition() : 0;
  return menu != nullptr;
}

void CMenuItem::Install() {
  CMenu* menu = nullptr;
  std::uint32_t position = 0;
  if (GetNativeLocation(menu, position)) InstallAt(menu, position);
}

void CMenuItem::Uninstall() {
  CMenu* menu = nullptr;
  std::uint32_t position = 0;
  if (GetNativeLocation(menu, position)) UninstallAt(menu, position + GetNativeCount());
}

void CMenuItem::Detach() {
  if (!fOwner) return;
  fOwner->RemoveItem(this);
  fOwner = nullptr;
}

void CMenuItem::ResetToDefaults() {
  CMenu* menu = nullptr;
  std::uint32_t position = 0;
  if (GetNativeLocation(menu, position)) ResetToDefaultsAt(menu, position);
}

void CMenuItem::UpdateFromTarget(bool keyCommandsOnly, bool titlesOnly) {
  CMessenger* target = GetTarget();
  CMenu* menu = nullptr;
  std::uint32_t position = 0;
  if (!GetNativeLocation(menu, position)) return;
  if (target)
    UpdateFromTargetAt(target, menu, position, keyCommandsOnly, titlesOnly);
  else
    ResetToDefaultsAt(menu, position);
}

// ------------------------------------------------------------ CGroupItem

CGroupItem::CGroupItem(CGroupItem* owner, CObjID id) : CMenuItem(id) {
  if (owner) owner->AppendItem(this);
}

CGroupItem::~CGroupItem() { CGroupItem::RemoveAll(); }

std::uint32_t CGroupItem::GetNativeCount() const {
  std::uint32_t count = 0;
  for (const CMenuItem* item : fItems) count += item->GetNativeCount();
  return count;
}

std::uint32_t CGroupItem::InstallAt(CMenu* menu, std::uint32_t position) {
  for (CMenuItem* item : fItems) position = item->InstallAt(menu, position);
  return position;
}

std::uint32_t CGroupItem::UninstallAt(CMenu* menu, std::uint32_t end) {
  // Backwards from the end, so that entries still to go keep their places.
  for (auto it = fItems.rbegin(); it != fItems.rend(); ++it) end = (*it)->UninstallAt(menu, end);
  return end;
}

CMenuItem* CGroupItem::FindItem(CObjID id) {
  if (id == CObjID()) return nullptr;
  if (GetID() == id) return this;
  for (CMenuItem* item : fItems)
    if (CMenuItem* found = item->FindItem(id)) return found;
  return nullptr;
}

std::uint32_t CGroupItem::ResetToDefaultsAt(CMenu* menu, std::uint32_t position) {
  for (CMenuItem* item : fItems) position = item->ResetToDefaultsAt(menu, position);
  return position;
}

std::uint32_t CGroupItem::UpdateFromTargetAt(CMessenger* target, CMenu* menu, std::uint32_t position,
                                             bool keyCommandsOnly, bool titlesOnly) {
  if (titlesOnly) return position + GetNativeCount();
  for (CMenuItem* item : fItems) position = item->UpdateFromTargetAt(target, menu, position, keyCommandsOnly, false);
  return position;
}

bool CGroupItem::HandleKeyCommand(const CKeyboardMessage& message) {
  for (CMenuItem* item : fItems)
    if (item->HandleKeyCommand(message)) return true;
  return false;
}

void CGroupItem::InsertItem(std::uint32_t index, CMenuItem* item) {
  if (!item) return;
  index = std::min(index, GetItemCount());
  fItems.insert(fItems.begin() + index, item);
  item->SetOwner(this);
  item->Install();
}

CMenuItem* CGroupItem::RemoveItemAt(std::uint32_t index) {
  if (index >= fItems.size()) return nullptr;
  CMenuItem* item = fItems[index];
  item->Uninstall();
  item->SetOwner(nullptr);
  fItems.erase(fItems.begin() + index);
  return item;
}

CMenu* CGroupItem::FindMenu(CObjID id) {
  for (CMenuItem* item : fItems)
    if (CMenu* found = item->FindMenu(id)) return found;
  return nullptr;
}

void CGroupItem::RemoveAllItems() {
  while (!fItems.empty()) RemoveItemAt(GetItemCount() - 1);
}

void CGroupItem::ReleaseAll() {
  Detach();
  RemoveAllItems();
}

void CGroupItem::RemoveAll() {
  Detach();
  DeleteAllItems();
}

void CGroupItem::DeleteAllItems() {
  while (!fItems.empty()) delete RemoveItemAt(GetItemCount() - 1);
}

std::uint32_t CGroupItem::IndexOf(const CMenuItem* item) const {
  auto found = std::find(fItems.begin(), fItems.end(), item);
  return static_cast<std::uint32_t>(found - fItems.begin());
}

std::uint32_t CGroupItem::NativePositionOf(const CMenuItem* item) const {
  std::uint32_t offset = 0;
  for (const CMenuItem* entry : fItems) {
    if (entry == item) break;
    offset += entry->GetNativeCount();
  }
  return GetNativePosition() + offset;
}

// ----------------------------------------------------------------- CMenu

CMenu::CMenu(CObjID id, std::uint32_t options, const std::u16string& title, CMessenger* target)
    : CGroupItem(id), fTarget(target), fTitle(Localized(title)) {
  fState = (options & (kNeverAsks | kKeepsState | kEnabled)) | ((options & 16) ? std::uint32_t{kEnabledByDefault} : 0u);
  fNativeMenu = CreatePopupMenu();
  if (!fNativeMenu) throw CSystemError(ERROR_OUTOFMEMORY);
}

CMenu::CMenu(CMenuBar* bar, const std::u16string& title, CObjID id, std::uint32_t options) : CMenu(id, options, title) {
  if (bar) bar->AppendMenu(this);
}

void CMenu::Detach() {
  if (fMenuBar) fMenuBar->RemoveMenu(this);
  fMenuBar = nullptr;
  CGroupItem::Detach();
}

CMenu::~CMenu() {
  CMenu::Detach();
  DeleteAllItems();
  // The sub-menus' native menus were taken out above and stay theirs.
  DestroyMenu(fNativeMenu);
}

CMessenger* CMenu::GetTarget() const {
  if (fTarget) return fTarget;
  if (fMenuBar) return fMenuBar->GetTarget();
  if (fParentItem) return fParentItem->GetTarget();
  return CMessenger::GetCurrentTarget();
}

CMessenger* CMenu::SetTarget(CMessenger* target) { return std::exchange(fTarget, target); }

void CMenu::SetEnabled(bool on, CMenu*, std::uint32_t) {
  if (on != IsEnabled()) {
    fState = on ? (fState | kEnabled) : (fState & ~kEnabled);
    // A sub-menu without its own identifier greys its opening entry with it.
    if (fMenuBar)
      fMenuBar->MenuEnabledChanged(this);
    else if (fParentItem && fParentItem->GetID() == CObjID())
      fParentItem->SetEnabled(on);
  }
  fState |= kEnabledSet;
}

void CMenu::SetText(const std::u16string& text, CMenu*, std::uint32_t) {
  const std::u16string localized = Localized(text);
  if (localized == fTitle) return;
  fTitle = localized;
  if (fMenuBar) fMenuBar->MenuTextChanged(this);
}

std::uint32_t CMenu::ResetToDefaultsAt(CMenu* menu, std::uint32_t position) {
  if (!(fState & kKeepsState)) SetEnabled((fState & kEnabledByDefault) != 0);
  return CGroupItem::ResetToDefaultsAt(menu, position);
}

void CMenu::UpdateFromTarget(bool keyCommandsOnly, bool titlesOnly) {
  CMessenger* target = GetTarget();
  if (!target) {
    ResetToDefaultsAt(this, 0);
    return;
  }
  UpdateFromTargetAt(target, this, 0, keyCommandsOnly, titlesOnly);
}

std::uint32_t CMenu::UpdateFromTargetAt(CMessenger* target, CMenu* menu, std::uint32_t position, bool keyCommandsOnly,
                                        bool titlesOnly) {
  if (!(fState & kNeverAsks)) {
    fState &= ~kEnabledSet;
    target->DispatchMenu(CMenuMessage(GetID(), this, menu, static_cast<std::int32_t>(position), keyCommandsOnly));
    if (!(fState & kKeepsState) && !(fState & kEnabledSet)) SetEnabled((fState & kEnabledByDefault) != 0);
  }
  return CGroupItem::UpdateFromTargetAt(target, this, 0, keyCommandsOnly, titlesOnly);
}

void CMenu::SetNativeEnabled(std::uint32_t position, bool on) {
  SetNativeState(fNativeMenu, position, MFS_GRAYED, !on);
}

void CMenu::SetNativeChecked(std::uint32_t position, bool on) {
  SetNativeState(fNativeMenu, position, MFS_CHECKED, on);
}

void CMenu::SetNativeText(std::uint32_t position, const std::u16string& label) {
  MENUITEMINFOW info = Info(MIIM_FTYPE | MIIM_STRING);
  info.fType = MFT_STRING;
  info.dwTypeData = const_cast<LPWSTR>(label.c_str());
  SetMenuItemInfoW(fNativeMenu, position, TRUE, &info);
}

void CMenu::Popup(CMessenger* target, const CInputSample& where, double horizontal, double vertical) {
  if (!target) target = CMessenger::GetCurrentTarget();
  HWND owner = target ? target->GetOwnerHandle() : nullptr;
  if (!owner) return;
  UINT flags = TPM_RETURNCMD | TPM_NONOTIFY;
  if (where.button == ContextButtonID() || where.message == ContextButtonID()) flags |= TPM_RIGHTBUTTON;
  // Strict thresholds: exactly 2/3 still centres, exactly 1/3 stays at the
  // start.
  if (horizontal > 2.0 / 3.0)
    flags |= TPM_RIGHTALIGN;
  else if (horizontal > 1.0 / 3.0)
    flags |= TPM_CENTERALIGN;
  if (vertical > 2.0 / 3.0)
    flags |= TPM_BOTTOMALIGN;
  else if (vertical > 1.0 / 3.0)
    flags |= TPM_VCENTERALIGN;
  // The sample is in the owner's client coordinates; the pop-up wants the
  // screen's. Converted here, and only here.
  POINT at{where.position.x, where.position.y - 1};
  ClientToScreen(owner, &at);

  CMessenger* previous = SetTarget(target);
  try {
    UpdateFromTarget(false, false);
    const UINT command = static_cast<UINT>(TrackPopupMenu(fNativeMenu, flags, at.x, at.y, 0, owner, nullptr));
    if (command != 0 && command != 0xFFFFFFFFu) {
      if (CMenuItem* item = FindItem(CObjID::FromNumber(command)))
        item->Choose(CMenuChoice(item, where.modifiers, where.time, 0));
    }
  } catch (...) {
    SetTarget(previous);
    throw;
  }
  SetTarget(previous);
  fClosedTick = static_cast<std::uint32_t>(GetTickCount64());
}

bool CMenu::ClosedSince(double time) const { return fClosedTick / 1000.0 >= time; }

// -------------------------------------------------------------- CSoloItem

std::uint32_t CSoloItem::UninstallAt(CMenu* menu, std::uint32_t end) {
  RemoveMenu(menu->GetNativeMenu(), end - 1, MF_BYPOSITION);
  return end - 1;
}

// -------------------------------------------------------------- CTextItem

CTextItem::CTextItem(CGroupItem* owner, const std::u16string& text, CKeyCommand key, CObjID id, std::uint32_t options)
    : CSoloItem(id), fRawText(Localized(text)), fText(fRawText), fKeyCommand(key) {
  fState = (options & 63) | ((options & 64) ? std::uint32_t{kLiteralAmpersands} : 0u);
  if (owner) owner->AppendItem(this);
}

CTextItem::~CTextItem() { Detach(); }

std::u16string CTextItem::GetLabel() const {
  std::u16string label = fText;
  CString keys;
  // Appended in two steps: gcc's -O3 flags the temporary of u"\t" + text
  // with a false overlap warning.
  if (fKeyCommand.GetKey() != 0 && fKeyCommand.GetText(keys)) {
    label += u'\t';
    label += keys.ToU16String();
  }
  if (fState & kLiteralAmpersands) {
    std::u16string doubled;
    for (char16_t c : label) {
      doubled += c;
      if (c == u'&') doubled += c;
    }
    label = std::move(doubled);
  }
  return label;
}

std::uint32_t CTextItem::InstallAt(CMenu* menu, std::uint32_t position) {
  // WM_COMMAND carries 16 bits: a larger identifier would choose some other
  // item or none.
  if (GetID().GetNumber() > 0xFFFF)
    throw std::logic_error("a menu item's identifier must fit the 16 bits of a menu command");
  const std::u16string label = GetLabel();
  MENUITEMINFOW info = Info(MIIM_FTYPE | MIIM_STRING | MIIM_STATE | MIIM_ID);
  info.fType = MFT_STRING;
  info.fState = (IsEnabled() ? 0 : MFS_GRAYED) | (IsChecked() ? MFS_CHECKED : 0);
  info.wID = GetID().GetNumber();
  info.dwTypeData = const_cast<LPWSTR>(label.c_str());
  InsertMenuItemW(menu->GetNativeMenu(), position, TRUE, &info);
  return position + 1;
}

bool CTextItem::Locate(CMenu*& menu, std::uint32_t& position) const {
  if (menu) return true;
  return GetNativeLocation(menu, position);
}

void CTextItem::SetEnabled(bool on, CMenu* menu, std::uint32_t position) {
  if (on != IsEnabled()) {
    fState = on ? (fState | kEnabled) : (fState & ~kEnabled);
    if (Locate(menu, position)) menu->SetNativeEnabled(position, on);
  }
  fState |= kEnabledSet;
}

void CTextItem::SetChecked(bool on, CMenu* menu, std::uint32_t position) {
  if (on != IsChecked()) {
    fState = on ? (fState | kChecked) : (fState & ~kChecked);
    if (Locate(menu, position)) menu->SetNativeChecked(position, on);
  }
  fState |= kCheckedSet;
}

void CTextItem::SetText(const std::u16string& text, CMenu* menu, std::uint32_t position) {
  const std::u16string localized = Localized(text);
  if (localized != fText) {
    fText = localized;
    if (Locate(menu, position)) menu->SetNativeText(position, GetLabel());
  }
  fState |= kTextSet;
}

std::uint32_t CTextItem::ResetToDefaultsAt(CMenu* menu, std::uint32_t position) {
  if (!(fState & kKeepsState)) {
    SetEnabled((fState & kEnabledByDefault) != 0, menu, position);
    SetChecked((fState & kCheckedByDefault) != 0, menu, position);
    SetText(fRawText, menu, position);
  }
  return position + 1;
}

std::uint32_t CTextItem::UpdateFromTargetAt(CMessenger* target, CMenu* menu, std::uint32_t position,
                                            bool keyCommandsOnly, bool titlesOnly) {
  if (titlesOnly || (fState & kNeverAsks) || (keyCommandsOnly && fKeyCommand.GetKey() == 0)) return position + 1;
  fState &= ~(kEnabledSet | kCheckedSet | kTextSet);
  target->DispatchMenu(CMenuMessage(GetID(), this, menu, static_cast<std::int32_t>(position), keyCommandsOnly));
  if (!(fState & kKeepsState)) {
    if (!(fState & kEnabledSet)) SetEnabled((fState & kEnabledByDefault) != 0, menu, position);
    if (!(fState & kCheckedSet)) SetChecked((fState & kCheckedByDefault) != 0, menu, position);
    if (!(fState & kTextSet)) SetText(fRawText, menu, position);
  }
  return position + 1;
}

bool CTextItem::HandleKeyCommand(const CKeyboardMessage& message) {
  if (!IsEnabled() || fKeyCommand.GetKey() == 0 ||
      !message.IsKeyCommand(fKeyCommand.GetKey(), fKeyCommand.GetModifiers(), false))
    return false;
  Choose(CMenuChoice(
      this, message.GetModifiers(), message.GetTime(),
      CMenuChoice::kChoice_ByKey | (message.IsAutoRepeat() ? std::uint32_t{CMenuChoice::kChoice_Repeated} : 0u)));
  return true;
}

bool CCommandItem::Choose(const CMenuChoice&) {
  CMessenger* target = GetTarget();
  return target ? target->DispatchCommand(CMenuCommand(this)) : false;
}

// ----------------------------------------------------------- CSubMenuItem

CSubMenuItem::CSubMenuItem(CGroupItem* owner, const std::u16string& text, CMenu* subMenu, CObjID id,
                           std::uint32_t options)
    : CTextItem(nullptr, text, CKeyCommand(), id, options), fSubMenu(subMenu) {
  if (owner) owner->AppendItem(this);
}

CSubMenuItem::~CSubMenuItem() { Detach(); }

std::uint32_t CSubMenuItem::InstallAt(CMenu* menu, std::uint32_t position) {
  const std::uint32_t next = CTextItem::InstallAt(menu, position);
  if (fSubMenu) {
    fSubMenu->fParentItem = this;
    MENUITEMINFOW info = Info(MIIM_SUBMENU);
    info.hSubMenu = fSubMenu->GetNativeMenu();
    SetMenuItemInfoW(menu->GetNativeMenu(), position, TRUE, &info);
  }
  return next;
}

std::uint32_t CSubMenuItem::UninstallAt(CMenu* menu, std::uint32_t end) {
  const std::uint32_t start = CSoloItem::UninstallAt(menu, end);
  if (fSubMenu && fSubMenu->fParentItem == this) fSubMenu->fParentItem = nullptr;
  return start;
}

CMenuItem* CSubMenuItem::FindItem(CObjID id) {
  if (GetID() == id && id != CObjID()) return this;
  return fSubMenu ? fSubMenu->FindItem(id) : nullptr;
}

std::uint32_t CSubMenuItem::UpdateFromTargetAt(CMessenger* target, CMenu* menu, std::uint32_t position,
                                               bool keyCommandsOnly, bool titlesOnly) {
  const std::uint32_t next = CTextItem::UpdateFromTargetAt(target, menu, position, keyCommandsOnly, titlesOnly);
  if (fSubMenu && !titlesOnly) fSubMenu->UpdateFromTarget(keyCommandsOnly, false);
  return next;
}

bool CSubMenuItem::HandleKeyCommand(const CKeyboardMessage& message) {
  return fSubMenu ? fSubMenu->HandleKeyCommand(message) : false;
}

// --------------------------------------------------------- CSeparatorItem

CSeparatorItem::CSeparatorItem(CGroupItem* owner) : CSoloItem(CObjID()) {
  if (owner) owner->AppendItem(this);
}

CSeparatorItem::~CSeparatorItem() { Detach(); }

std::uint32_t CSeparatorItem::InstallAt(CMenu* menu, std::uint32_t position) {
  MENUITEMINFOW info = Info(MIIM_FTYPE);
  info.fType = MFT_SEPARATOR;
  InsertMenuItemW(menu->GetNativeMenu(), position, TRUE, &info);
  return position + 1;
}

// ------------------------------------------------------------ CMenuMessage

bool CMenuMessage::IsEnabled() const { return fItem && fItem->IsEnabled(); }
void CMenuMessage::SetEnabled(bool on) const {
  if (fItem) fItem->SetEnabled(on, fMenu, static_cast<std::uint32_t>(fPosition));
}
bool CMenuMessage::IsChecked() const { return fItem && fItem->IsChecked(); }
void CMenuMessage::SetChecked(bool on) const {
  if (fItem) fItem->SetChecked(on, fMenu, static_cast<std::uint32_t>(fPosition));
}
std::u16string CMenuMessage::GetText() const { return fItem ? fItem->GetText() : std::u16string(); }
void CMenuMessage::SetText(const std::u16string& text) const {
  if (fItem) fItem->SetText(text, fMenu, static_cast<std::uint32_t>(fPosition));
}

}  // namespace Tarvo
