// The framework's combo box: a native "COMBOBOX" whose items are framework
// objects. Its value is the 1-based position of the chosen item (0: none);
// disabled items and separators are never chosen. A choice reaches the
// super messenger as a posted CValMsg<unsigned long> (kind 2, 7 while
// tracking). With kCombo_CustomItems the rows are drawn by the items
// (icon, indent, disabled look, separators).
//
// The editable kind has the native edit child as its text field. Editing
// is on while the combo box is the target of an activated window; the text
// field then reports its life as plain value messages carrying their kind:
// 1 editing began, 2 the text changed, 5 the text was committed (Return,
// or the field losing the target). The program's own SetText reports
// nothing. Typed text that names a selectable item makes it current.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/controls/CRadioPopup.h"
#include "framework/controls/CSystemControl.h"
#include "framework/core/text/CString.h"
#include "framework/draw/CStateImage.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CCellSheet;
class CComboBox;
class CFillTool;
class CLayoutItem;
class CViewRegion;

enum : std::uint32_t {
  kCombo_NoOptions = 0,
  kCombo_Editable = 1,
  kCombo_CustomItems = 2,
  kCombo_Editing = 4,
  kCombo_TabToWindow = 8,
  kCombo_EnterToWindow = 16,
  kCombo_ReturnToWindow = 32,
  kCombo_EscapeToWindow = 64,
  kCombo_LeftRightToWindow = 128,
  kCombo_UpDownToWindow = 256,
  kCombo_NonTypingToWindow = 512,
  kCombo_QuietChange = 1024,
  kCombo_QuietCommit = 2048,
};

// An owner-draw request's port: the context stays the request's.
using CComboPort = CRadioPort;

class CComboItem {
 public:
  enum : std::uint32_t { kDisabled = 1, kSeparator = 2 };

  // A separator is always disabled. Texts are localised.
  CComboItem(CComboBox* owner, std::uint32_t flags, std::uint32_t value);
  CComboItem(CComboBox* owner, const CString& text, std::uint32_t flags, std::int32_t indent, std::uint32_t value);
  // An icon advance below 1 becomes the width of the icon's normal picture.
  CComboItem(CComboBox* owner, const CString& text, const CStateImage& icon, std::uint32_t flags, std::int32_t indent,
             std::int32_t iconAdvance, std::uint32_t value);
  virtual ~CComboItem();
  CComboItem(const CComboItem&) = delete;
  CComboItem& operator=(const CComboItem&) = delete;

  bool IsEnabled() const { return !(fFlags & kDisabled); }
  bool IsSeparator() const { return (fFlags & kSeparator) != 0; }
  bool IsSelectable() const { return IsEnabled() && !IsSeparator(); }
  const CString& GetText() const { return fText; }
  std::uint32_t GetValue() const { return fValue; }
  std::int32_t GetIndent() const { return fIndent; }
  std::int32_t GetIconAdvance() const { return fIconAdvance; }
  const CStateImage* GetIcon() const { return fIcon.get(); }

  // Each updates the item's row in its combo box (the field too).
  virtual void SetText(const CString& text, bool redraw);
  virtual void SetEnabled(bool enabled, bool redraw);
  virtual void SetIcon(const CStateImage& icon, bool redraw);
  virtual void SetIconAdvance(std::int32_t pixels, bool redraw);
  virtual void SetIndent(std::int32_t pixels, bool redraw);
  virtual void SetValue(std::uint32_t value) { fValue = value; }
  // A row of a framework-drawn list: no focus ring, the indent always, the
  // given fill behind a row that is not hilited.
  virtual void DrawInList(CSystemPort& port, const CRectL& rect, const CFillTool& background, const CCellSheet& sheet,
                          bool current);
  // A row of the native list, or the field (row -1).
  virtual void DrawRow(const DRAWITEMSTRUCT& request);

 private:
  void Changed(bool redraw);
  struct RowLook {
    bool enabled, lit, hilited, indent;
  };
  void DrawLook(CSystemPort& port, const CRectL& rect, const RowLook& look, const CFillTool& background);

  CComboBox* fOwner;
  std::uint32_t fFlags;
  CString fText;
  std::unique_ptr<CStateImage> fIcon;
  std::int32_t fIndent = 0;
  std::int32_t fIconAdvance = 0;
  std::uint32_t fValue;
};

class CComboBox : public CSystemControlPane {
 public:
  static constexpr std::int32_t kDefaultMaxItems = 32;
  static constexpr std::int32_t kArrowWidth = 19;
  // The kinds of the text field's messages.
  enum : std::uint32_t { kText_EditBegan = 1, kText_Changed = 2, kText_Committed = 5 };

  // From "control_font", "view_id", "view_binding", "view_options", the
  // frame, "max_items", "max_characters", "combo_options" and the booleans
  // "combo_editable" and "combo_custom_items".
  CComboBox(CView* super, const CLayoutItem& item);
  CComboBox(CView* super, const CRectL& frame, std::uint32_t viewOptions, std::uint32_t binding, CObjID id,
            const CFont* font, std::int32_t maxItems, std::int32_t maxCharacters, std::uint32_t comboOptions);
  ~CComboBox() override;

  // ---- the text field (answers nothing in a list-only combo box)
  virtual bool IsEditing() const;
  virtual void SetEditing(bool on);
  virtual CString GetText() const;
  virtual void SetText(const CString& text, bool localize, bool redraw);
  virtual std::int32_t GetTextLength() const;
  // Whether one more character fits under the character limit.
  virtual bool CanTypeCharacter() const;
  virtual void GetTextSelection(std::int32_t& start, std::int32_t& end) const;
  virtual void SetTextSelection(std::int32_t start, std::int32_t end);
  virtual void SelectAllText();

  // ---- value and items
  virtual std::uint32_t GetValue() const { return fValue; }
  // Beyond the count chooses the last item; no message is sent.
  virtual void SetValue(std::uint32_t position, bool redraw);
  virtual CComboItem* GetCurrentItem() const { return GetItem(fValue); }
  // The current position becomes the item the text names; whether it changed.
  virtual bool MatchTextToItem();
  virtual CString GetItemOrFieldText(std::uint32_t position) const;
  // A selectable item's position: the first of the same text in the same
  // case, else the first in any case; 0 when none.
  virtual std::uint32_t FindItem(const CString& text) const;
  virtual std::uint32_t CountItems() const { return static_cast<std::uint32_t>(fItems.size()); }
  virtual CComboItem* GetItemAt(std::uint32_t index) const;
  virtual CComboItem* GetItem(std::uint32_t position) const;
  // 0-based (0 also when absent) / 1-based (0 when absent).
  virtual std::uint32_t GetItemIndex(const CComboItem* item) const;
  virtual std::uint32_t GetItemPosition(const CComboItem* item) const;
  virtual bool IsItemEnabled(std::uint32_t position) const;
  virtual bool IsItemSeparator(std::uint32_t position) const;
  virtual bool IsItemSelectable(std::uint32_t position) const;
  virtual CString GetItemText(std::uint32_t position) const;
  virtual std::uint32_t GetItemValue(std::uint32_t position) const;
  virtual void SetItemText(std::uint32_t position, const CString& text, bool redraw);
  virtual void SetItemEnabled(std::uint32_t position, bool enabled, bool redraw);
  virtual void SetItemValue(std::uint32_t position, std::uint32_t value);
  // From the position (clamped into the list) onwards or backwards to a
  // selectable item; false when there is none, the position left where
  // the search stopped.
  virtual bool FindSelectableItem(std::uint32_t& position, bool backward) const;
  // The combo box owns what it is given, also when the native list refuses
  // it (CSystemError): the item is then deleted.
  virtual void AppendItem(CComboItem* item, bool update, bool redraw);
  virtual void PrependItem(CComboItem* item, bool update, bool redraw);
  virtual void InsertItem(CComboItem* item, std::uint32_t position, bool update, bool redraw);
  virtual void RemoveItem(std::uint32_t position, bool update, bool redraw);
  virtual void RemoveAllItems(bool update, bool redraw);
  virtual void ShowValue(bool redraw);
  virtual void UpdateItemRow(std::uint32_t position, bool redraw);
  virtual CRectL GetFieldRect() const;
  virtual CRectL GetTextRect() const;
  virtual CRectL GetArrowRect() const;

  // ---- the text field's clipboard
  virtual bool CanPaste() const;
  virtual void Cut();
  virtual void Copy();
  virtual void Paste();
  virtual void Clear();

  // An owner-draw request (row -1: the field); whether it was handled.
  virtual bool DrawItem(const DRAWITEMSTRUCT& request);

  virtual void OnEditBegin();
  virtual void OnEditEnd();
  virtual void OnTextChanged();
  virtual bool OnTextCommitted();
  // A command with the combo box's identifier; whether it was handled.
  virtual bool SendReturnCommand();
  // Sends (deferred: posts) the value message, unless nobody is to hear it.
  virtual void ValueChanged(std::uint32_t start, std::uint32_t previous, std::uint32_t value, bool tracking,
                            bool deferred);

  // ---- the text field's keys
  // Whether a key in the text field belongs to the window.
  virtual bool IsWindowKey(const CKeyboardMessage& key) const;
  virtual bool IsTypingKey(const CKeyboardMessage& key) const;
  // The clipboard shortcuts and Return/Escape; true when consumed, with
  // `passOn` set when the key is to reach the window.
  virtual bool HandleEditShortcut(const CKeyboardMessage& key, bool& passOn);
  virtual LRESULT OnEditKey(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT CallEditProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT EditWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  void AppendText(const CString& text, bool update, bool redraw);
  void PrependText(const CString& text, bool update, bool redraw);
  void InsertText(const CString& text, std::uint32_t position, bool update, bool redraw);
  void AppendSeparator(bool update, bool redraw);
  void PrependSeparator(bool update, bool redraw);
  void InsertSeparator(std::uint32_t position, bool update, bool redraw);

  bool IsEditable() const { return (fOptions & kCombo_Editable) != 0; }
  bool IsDroppedDown() const;
  std::uint32_t GetOptions() const { return fOptions; }
  std::int32_t GetMaxItems() const { return fMaxItems; }
  std::int32_t GetMaxCharacters() const { return fMaxCharacters; }
  HWND GetEditHandle() const { return fEditHandle; }
  const CFont* GetControlFont() const { return fControlFont; }
  // The native list's selection, 1-based (0: none).
  std::uint32_t GetListSelection() const;

  // (22 + the width of "00" / "To Do", the font's line + 6 editable, + 8 list).
  CPointL GetMinSize() const override;
  CPointL GetDefaultSize() const override;
  void ResizeFrameBy(const CRectL& delta) override;
  void DrawContents(const CViewRegion& region) override;
  void Dispose() override;
  bool HandleCommandNotification(std::uint32_t code) override;
  bool DrawOwnerItem(const DRAWITEMSTRUCT& request) override { return DrawItem(request); }
  bool HandleCommand(const CCommandMessage& message) override;
  bool HandleMenu(const CMenuMessage& message) override;
  // The text field takes the keyboard focus of an editable combo box.
  HWND GetFocusHandle() const override;
  void OnBecomeTarget() override;
  void OnResignTarget() override;

 protected:
  void NativeCreated() override;
  std::int32_t NativeHeight(std::int32_t paneHeight) const override;
  LRESULT OnNativeKey(UINT message, WPARAM wParam, LPARAM lParam) override;
  LPCWSTR GetNativeCursor() const override;
  void OnViewActivate() override;
  void OnViewDeactivate() override;

 private:
  void CreateControl(const CFont* font);
  void ReleaseEdit();
  void SelectRow(std::uint32_t position, bool redraw);
  // The selectable item reached going from `from` over `to` onwards.
  std::uint32_t Step(std::uint32_t from, std::uint32_t to) const;
  void SendTextMessage(std::uint32_t kind);
  std::int32_t FieldHeight() const;
  static LRESULT EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::vector<std::unique_ptr<CComboItem>> fItems;
  std::uint32_t fOptions = 0;
  std::uint32_t fValue = 0;
  std::int32_t fMaxItems = kDefaultMaxItems;
  std::int32_t fMaxCharacters = 0;
  HWND fEditHandle = nullptr;
  WNDPROC fEditProcedure = nullptr;
  bool fDroppedAtKeyDown = false;
  const CFont* fControlFont = nullptr;
};

// Unset sizes: width 22 + "pad_width" + 32, height the control font's line
// + 6 (editable) or + 8 (list) + "pad_height".
template <>
class CPaneBuilder<CComboBox> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CComboBox") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override;
};

}  // namespace Tarvo
