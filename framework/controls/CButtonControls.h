// Button panes: the push button (a click sends a command with its
// identifier; the window keeps its push buttons and picks the default and
// cancel ones) and the check box (a click flips it and sends its value).
// A native "BUTTON" lies behind each once the pane is in a window; before
// that the framework draws it.
#pragma once

#include <cstdint>

#include "framework/controls/CSystemControl.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/text/CString.h"

namespace Tarvo {

class CFont;
class CLayoutItem;

// A button's value: a three-state box may show neither on nor off.
enum class EButtonValue : std::int32_t { kOff = 0, kOn = 1, kNeutral = 2 };

// What a click of a button tells: the new value, the one before and the
// one when the interaction began; the plain value is the change kind (2).
template <>
class CValMsg<EButtonValue> : public CValueMessage {
 public:
  static constexpr std::uintptr_t kClickKind = 2;
  CValMsg(CMessenger* sender, CObjID id, EButtonValue value, EButtonValue previous)
      : CValueMessage(sender, id, kClickKind), fTyped(value), fPrevious(previous), fStart(previous) {}
  CValMsg(const CValMsg&) = default;
  CValMsg& operator=(const CValMsg&) = default;
  CMessage* Clone() const override { return new CValMsg(*this); }
  EButtonValue GetTyped() const { return fTyped; }
  EButtonValue GetPrevious() const { return fPrevious; }
  EButtonValue GetStart() const { return fStart; }

 private:
  EButtonValue fTyped;
  EButtonValue fPrevious;
  EButtonValue fStart;
};

// What windows, dialogs and radio groups know of any button.
class CButtonControl {
 public:
  enum EKind : std::int32_t { kPushButton = 0, kCheckButton = 1, kRadioButton = 2 };

  explicit CButtonControl(EKind kind) : fKind(kind) {}
  virtual ~CButtonControl() = default;
  // Acts as a click; false when the button cannot act (hidden, disabled).
  virtual bool Press() = 0;
  virtual bool IsTriState() const { return false; }
  virtual bool IsExcludedFromSelection() const { return false; }
  virtual EButtonValue GetValue() const = 0;
  virtual void SetValue(EButtonValue value) = 0;

  EKind GetKind() const { return fKind; }
  bool IsPushButton() const { return fKind == kPushButton; }
  bool IsCheckButton() const { return fKind == kCheckButton; }
  bool IsRadioButton() const { return fKind == kRadioButton; }
  bool IsOn() const { return GetValue() == EButtonValue::kOn; }
  bool IsOff() const { return GetValue() == EButtonValue::kOff; }
  bool IsNeutral() const { return GetValue() == EButtonValue::kNeutral; }
  void SetOn(bool on) { SetValue(on ? EButtonValue::kOn : EButtonValue::kOff); }
  void TurnOn() { SetValue(EButtonValue::kOn); }
  void TurnOff() { SetValue(EButtonValue::kOff); }
  void SetNeutral() { SetValue(EButtonValue::kNeutral); }
  // Off and neutral turn on, on turns off, anything else off.
  void Toggle() { SetValue(Toggled(GetValue())); }
  static EButtonValue Toggled(EButtonValue value) {
    return value == EButtonValue::kOff || value == EButtonValue::kNeutral ? EButtonValue::kOn : EButtonValue::kOff;
  }

 private:
  EKind fKind;
};

// The width of a text in a font, and the font's line height, in pixels.
std::int32_t MeasureTextWidth(const CFont* font, const CString& text);
std::int32_t MeasureLineHeight(const CFont* font);
// The width of a label as it shows: "&" marks the next character and is
// not drawn.
std::int32_t MeasureLabelWidth(const CFont* font, const CString& label);
// The widest character of the font.
std::int32_t MeasureMaxCharWidth(const CFont* font);
// The height of the text broken into lines at words to fit `width`.
std::int32_t MeasureWrappedHeight(const CFont* font, const CString& text, std::int32_t width);
// The character after the first single "&" (a doubled one is a plain
// ampersand), lower-cased; 0 when there is none.
std::uint32_t MnemonicOf(const CString& label);

// A native button pane: a click of the native button (mouse, Space) is
// its Clicked; a press from the window (Return, Escape, mnemonic) clicks
// it the same way when it is usable and may take the target.
class CSystemButton : public CSystemControlPane, public CButtonControl {
 public:
  CSystemButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id, EKind kind);

  bool Press() override;
  // A click with the modifiers and time of the event being handled.
  virtual void Clicked() = 0;
  // The label: "&" marks the mnemonic.
  virtual void SetText(const CString& text);
  const CString& GetText() const { return fText; }

  bool HandleCommandNotification(std::uint32_t code) override;
  bool HandleKeyEquivalent(const CKeyboardMessage& message) override;
  bool IsTabStop() const override;
  void ReleasePrimary(const CInputSample& sample) override;

 protected:
  void CreateNativeButton(const CFont* font, DWORD style);
  void NativeCreated() override;
  LRESULT HandleNativeMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnNativeKey(UINT message, WPARAM wParam, LPARAM lParam) override;

  CString fText;
};

class CPushButton : public CSystemButton {
 public:
  CPushButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
              const CFont* font, const CString& text, bool isDefault, bool isCancel, bool registers = true);
  // From "push_button_font", "button_label", "default_button" (else
  // "ok_button") and "cancel_button".
  CPushButton(CView* super, const CLayoutItem& item);
  ~CPushButton() override;

  static std::int32_t GetHeightForFont(const CFont* font);
  static std::int32_t GetTextPadding() { return 26; }

  void Clicked() override;
  EButtonValue GetValue() const override { return EButtonValue::kOff; }
  void SetValue(EButtonValue) override {}

  bool IsDefault() const { return fIsDefault; }
  bool IsCancel() const { return fIsCancel; }
  bool IsDrawnAsDefault() const { return fDrawnAsDefault; }
  void SetDefault(bool on) { fIsDefault = on; }
  void SetCancel(bool on) { fIsCancel = on; }
  // The default button's look (BS_DEFPUSHBUTTON on the native button).
  void SetDrawnAsDefault(bool on);
  // How often the button acted (a click, Return, Escape or its mnemonic).
  std::int32_t GetPressCount() const { return fPressCount; }

  void DrawContents(const CViewRegion& region) override;

 protected:
  void NativeCreated() override;

 private:
  CWindow* fRegisteredWith = nullptr;
  bool fIsDefault;
  bool fIsCancel;
  bool fDrawnAsDefault = false;
  std::int32_t fPressCount = 0;
};

class CCheckButton : public CSystemButton {
 public:
  CCheckButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
               const CFont* font, const CString& text, bool on, bool triState = false);
  // From "control_font", "button_label", "tri_state" and "button_value".
  CCheckButton(CView* super, const CLayoutItem& item);

  static std::int32_t GetTextPadding() { return 21; }
  static std::int32_t GetHeight() { return 15; }

  // Flips the box and sends its value.
  void Clicked() override;
  bool IsTriState() const override { return fTriState; }
  // The native box's state while there is one.
  EButtonValue GetValue() const override;
  // Sets the value without a message.
  void SetValue(EButtonValue value) override;

  void DrawContents(const CViewRegion& region) override;

 protected:
  void NativeCreated() override;
  LRESULT OnNativeKey(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  EButtonValue fValue;  // without a native box
  bool fTriState;
};

}  // namespace Tarvo
