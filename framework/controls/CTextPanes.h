// The text field (the static text has its own pair of files).
#pragma once

#include <cstdint>

#include "framework/controls/CStaticText.h"
#include "framework/controls/CSystemControl.h"
#include "framework/core/text/CString.h"
#include "framework/windows/CPane.h"

namespace Tarvo {

class CFont;
class CLayoutItem;

// The text field: a native "EDIT" behind the pane once it is in a window.
// It decides for every key whether the native field or the window's
// keyboard handling gets it, serves the Edit menu while editing, and tells
// its owners by value messages when editing began (kind 1), the text
// changed (4) and the text was committed and accepted (5), and by its
// command when Return or Enter commits. A field without an identifier
// sends nothing.
class CEditString : public CSystemControlPane {
 public:
  // Text options.
  enum : std::uint32_t {
    kEdit_MultiLine = 1,
    kEdit_AutoGrow = 2,
    kEdit_NoFrame = 4,
    kEdit_ReadOnly = 8,
    kEdit_Password = 16,
    kEdit_CanScroll = 32,
    kEdit_ReturnIsEnter = 64,
    kEdit_IgnoreFKeys = 128,
    kEdit_NoRangeAlert = 256,
  };
  // Value message kinds.
  enum : std::uintptr_t { kEditingBegan = 1, kTextChanged = 4, kTextCommitted = 5 };
  // Asked before a commit; false refuses it and keeps the text.
  using Validator = bool (*)(CEditString* field, std::uintptr_t data, bool interactive);

  // A framed single-line field with one pixel of white space.
  CEditString(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
              const CFont* font);
  CEditString(CView* super, const CRectL& frame, const CRectL& whiteSpace, std::uint32_t options, std::uint32_t binding,
              CObjID id, std::uint32_t textOptions, const CFont* font, std::int32_t textAlign,
              std::int32_t maxCharacters);
  // From "text_font", "white_space*", "text_options" and its booleans,
  // "text_align_x", "max_characters" and the grow keys.
  CEditString(CView* super, const CLayoutItem& item);
  ~CEditString() override;

  // Lines of the font plus the field's margins (2 above and below), plus
  // the border's (1 each side) when asked.
  static std::int32_t GetHeightForLines(const CFont* font, std::int32_t lines, bool withBorder);

  // Text set by code (cut to the most characters) sends no change or
  // commit message; selectAll selects it all, else the caret goes to its
  // end.
  void SetText(const CString& text, bool selectAll);
  CString GetText() const;
  void GetText(CString& text) const { text = GetText(); }
  std::int32_t GetTextLength() const;
  bool IsAllSelected() const;
  void GetSelection(std::int32_t& start, std::int32_t& end) const;
  void SetSelection(std::int32_t start, std::int32_t end);
  void SelectAll() { SetSelection(0, -1); }
  bool HasSelection() const;
  // Whether one more typed character fits within the most characters.
  bool CanInsertCharacter() const;
  std::int32_t GetLineCount() const;

  // Set while the field is the target and active and enabled; leaving it
  // commits.
  bool IsEditing() const { return (fEditFlags & kFlag_Editing) != 0; }
  void SetEditing(bool on);
  // The validator's answer (true without one); an accepted commit sends
  // value message 5.
  virtual bool Commit();
  // The field's command; false when nobody handled it or there is no
  // identifier.
  bool SendCommand();

  void SetValidator(Validator validator, std::uintptr_t data) {
    fValidator = validator;
    fValidatorData = data;
  }
  void ClearValidator() { SetValidator(nullptr, 0); }
  bool IsAutoGrow() const { return (fEditFlags & kFlag_AutoGrow) != 0; }
  void SetAutoGrow(bool on);
  // Anchor: row times 3 plus column (top, middle, bottom; left, centre,
  // right) of the point that stays when the field grows.
  void SetGrowLimits(std::int32_t anchor, std::int32_t minWidth, std::int32_t maxWidth, std::int32_t minLines,
                     std::int32_t maxLines);
  void SetReturnIsEnter(bool on) { SetFlag(kFlag_ReturnIsEnter, on); }
  void SetIgnoreFunctionKeys(bool on) { SetFlag(kFlag_IgnoreFKeys, on); }
  void SetTabToFramework(bool on) { SetFlag(kFlag_TabToFramework, on); }
  void SetEnterToFramework(bool on) { SetFlag(kFlag_EnterToFramework, on); }
  void SetReturnToFramework(bool on) { SetFlag(kFlag_ReturnToFramework, on); }
  void SetEscapeToFramework(bool on) { SetFlag(kFlag_EscapeToFramework, on); }
  void SetHorizontalArrowsToFramework(bool on) { SetFlag(kFlag_HArrowsToFramework, on); }
  void SetVerticalArrowsToFramework(bool on) { SetFlag(kFlag_VArrowsToFramework, on); }
  void SetFilterCharacters(bool on) { SetFlag(kFlag_FilterCharacters, on); }

  // The Edit menu's operations.
  bool IsReadOnly() const { return (fEditFlags & kFlag_ReadOnly) != 0; }
  bool CanUndo() const { return false; }
  bool CanPaste() const;
  void Cut();
  void Copy();
  void Paste();
  void Clear();

  // Characters the field takes; a number field takes fewer.
  virtual bool IsAcceptableKey(const CKeyboardMessage& message) const;

  bool HandleCommandNotification(std::uint32_t code) override;
  bool HandleCommand(const CCommandMessage& message) override;
  bool HandleMenu(const CMenuMessage& message) override;
  // A character that reaches the field through the target chain goes to
  // the native field; Tab, Return and Escape are not text.
  bool HandleKey(const CKeyboardMessage& message) override;
  CPointL GetMinSize() const override;
  CPointL GetDefaultSize() const override;
  void DrawContents(const CViewRegion& region) override;

 protected:
  enum : std::uint32_t {
    kFlag_Editing = 0x1,
    kFlag_MultiLine = 0x2,
    kFlag_AutoGrow = 0x4,
    kFlag_Framed = 0x8,
    kFlag_ReadOnly = 0x10,
    kFlag_Password = 0x20,
    kFlag_CanScroll = 0x40,
    kFlag_ReturnIsEnter = 0x80,
    kFlag_IgnoreFKeys = 0x100,
    kFlag_TabToFramework = 0x200,
    kFlag_EnterToFramework = 0x400,
    kFlag_ReturnToFramework = 0x800,
    kFlag_EscapeToFramework = 0x1000,
    kFlag_HArrowsToFramework = 0x2000,
    kFlag_VArrowsToFramework = 0x4000,
    kFlag_FilterCharacters = 0x8000,
    kFlag_NoChangeMessages = 0x10000,
    kFlag_NoCommitMessages = 0x20000,
    kFlag_NoRangeAlert = 0x80000,
  };

  void OnBecomeTarget() override;
  void OnResignTarget() override;
  void OnTargetTaken() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnViewActivate() override;
  void OnViewDeactivate() override;
  LRESULT OnNativeKey(UINT message, WPARAM wParam, LPARAM lParam) override;
  LPCWSTR GetNativeCursor() const override { return IDC_IBEAM; }
  void NativeCreated() override;
  // Keys the window's keyboard handling takes instead of the field.
  bool IsFrameworkKey(const CKeyboardMessage& message) const;
  // The field's own keys (cut, copy, paste, select all, Enter, Return).
  bool HandleEditKey(const CKeyboardMessage& message, bool& passOn);
  void SendValue(std::uintptr_t kind);
  // The text changed (by typing or by code): value message 4 unless
  // change messages are held back.
  virtual void OnTextChanged();
  void AutoGrow();
  bool IsInteractive() const;

  std::uint32_t fEditFlags = 0;

 private:
  void SetFlag(std::uint32_t flag, bool on) { fEditFlags = on ? fEditFlags | flag : fEditFlags & ~flag; }
  void CreateNativeField();
  // Editing resumes when the field, being the target, is active and enabled.
  void EditIfTarget();

  CRectL fWhiteSpace;
  std::int32_t fTextAlign;
  std::int32_t fMaxCharacters;
  std::int32_t fGrowAnchor = 0;
  std::int32_t fMinGrowWidth = 3;
  std::int32_t fMaxGrowWidth = 128;
  std::int32_t fMinGrowLines = 1;
  std::int32_t fMaxGrowLines = 3;
  Validator fValidator = nullptr;
  std::uintptr_t fValidatorData = 0;
  const CFont* fFont;
  CString fText;  // without a native field
};

}  // namespace Tarvo
