// Button panes: the push button (a click sends a command with its
// identifier; the window keeps its push buttons and picks the default and
// cancel ones) and the check box (a click flips it and sends its value).
// They are drawn by the framework; no native control lies behind them.
#pragma once

#include <cstdint>

#include "framework/core/text/CString.h"
#include "framework/windows/CPane.h"

namespace Tarvo {

class CFont;

// The check box's value as its value message carries it.
enum class EButtonValue : std::int32_t { kOff = 0, kOn = 1 };

// What the window presses on Return and Escape.
class CButtonControl {
 public:
  virtual ~CButtonControl() = default;
  // Acts as a click; false when the button cannot act (hidden, disabled).
  virtual bool Press() = 0;
  virtual void SetOn(bool on) = 0;
};

// The width of a text in a font, and the font's line height, in pixels.
std::int32_t MeasureTextWidth(const CFont* font, const CString& text);
std::int32_t MeasureLineHeight(const CFont* font);
// The height of the text broken into lines at words to fit `width`.
std::int32_t MeasureWrappedHeight(const CFont* font, const CString& text, std::int32_t width);

class CPushButton : public CPane, public CButtonControl {
 public:
  CPushButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
              const CFont* font, const CString& text, bool isDefault, bool isCancel, bool registers = true);
  ~CPushButton() override;

  static std::int32_t GetHeightForFont(const CFont* font);
  static std::int32_t GetTextPadding() { return 26; }

  bool Press() override;
  void SetOn(bool) override {}

  bool IsDefault() const { return fIsDefault; }
  bool IsCancel() const { return fIsCancel; }
  bool IsDrawnAsDefault() const { return fDrawnAsDefault; }
  void SetDefault(bool on) { fIsDefault = on; }
  void SetCancel(bool on) { fIsCancel = on; }
  void SetDrawnAsDefault(bool on);
  const CString& GetText() const { return fText; }
  void SetText(const CString& text);
  // How often the button acted (a click, Return, Escape or its mnemonic).
  std::int32_t GetPressCount() const { return fPressCount; }

  bool HandleKeyEquivalent(const CKeyboardMessage& message) override;
  void ReleasePrimary(const CInputSample& sample) override;
  void DrawContents(const CViewRegion& region) override;

 private:
  CString fText;
  CWindow* fRegisteredWith = nullptr;
  bool fIsDefault;
  bool fIsCancel;
  bool fDrawnAsDefault = false;
  std::int32_t fPressCount = 0;
};

class CCheckButton : public CPane, public CButtonControl {
 public:
  CCheckButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
               const CFont* font, const CString& text, bool on);

  static std::int32_t GetTextPadding() { return 21; }
  static std::int32_t GetHeight() { return 15; }

  // Flips the box and sends its value.
  bool Press() override;
  // Sets the value without a message.
  void SetOn(bool on) override;
  bool IsOn() const { return fOn; }
  const CString& GetText() const { return fText; }

  bool HandleKeyEquivalent(const CKeyboardMessage& message) override;
  void ReleasePrimary(const CInputSample& sample) override;
  void DrawContents(const CViewRegion& region) override;

 private:
  CString fText;
  bool fOn;
};

}  // namespace Tarvo
