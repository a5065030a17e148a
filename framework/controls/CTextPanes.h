// Text panes: a static text (optionally the label of another pane, which
// then takes the label's presses) and a one-line text field.
#pragma once

#include <cstdint>

#include "framework/core/text/CString.h"
#include "framework/windows/CPane.h"

namespace Tarvo {

class CFont;

class CStaticText : public CPane {
 public:
  CStaticText(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
              const CString& text);

  const CString& GetText() const { return fText; }
  void SetText(const CString& text);
  void SetTextFont(const CFont* font) { fFont = font; }
  const CFont* GetTextFont() const { return fFont; }
  // Breaks the text into lines at words to fit the frame's width.
  void SetWrap(bool on) { fWrap = on; }
  bool GetWrap() const { return fWrap; }
  // The labelled pane (not owned) that takes the label's presses.
  void SetLabelled(CPane* pane) { fLabelled = pane; }
  // The frame's width, and the height its text needs on lines broken at
  // that width (at words when it wraps, roughly otherwise).
  CPointL GetDefaultSize() const override;
  void PressPrimary(const CInputSample& sample) override;
  void DrawContents(const CViewRegion& region) override;

 private:
  CString fText;
  const CFont* fFont = nullptr;
  CPane* fLabelled = nullptr;
  bool fWrap = false;
};

class CEditString : public CPane {
 public:
  CEditString(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
              const CFont* font);

  // Lines of the font plus the field's margins (2 above and below), plus
  // the border's (1 each side) when asked.
  static std::int32_t GetHeightForLines(const CFont* font, std::int32_t lines, bool withBorder);

  void SetText(const CString& text, bool selectAll);
  void GetText(CString& text) const { text = fText; }
  const CString& GetText() const { return fText; }
  bool IsAllSelected() const { return fAllSelected; }
  // Set while the user is typing (until the field's edit pause ends).
  bool IsEditing() const { return fEditing; }
  void SetEditing(bool on) { fEditing = on; }

  // Characters typed while the field is the target replace a full
  // selection or are appended; Backspace removes the last one. Each change
  // sends the field's value message.
  bool HandleKey(const CKeyboardMessage& message) override;
  void DrawContents(const CViewRegion& region) override;

 private:
  void Changed();

  CString fText;
  const CFont* fFont;
  bool fAllSelected = false;
  bool fEditing = false;
};

}  // namespace Tarvo
