// The label: a pane that draws a line or a wrapped block of text. It may
// name a hotkey target, which its "&" mnemonic takes to (an edit field
// takes the target, a button is pressed), and a scrub target, typically a
// number field, which a horizontal drag on the label scrubs: phase 6 when
// the drag begins, 7 with the pixels moved, 8 when it ends, and value
// message 9 to the target's owners on every idle pass while the mouse
// rests with its button down.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CObjID.h"
#include "framework/core/text/CString.h"
#include "framework/windows/CPane.h"

namespace Tarvo {

class CFont;
class CLayoutItem;

class CStaticText : public CPane {
 public:
  enum : std::uint32_t { kScrubIdle = 9 };

  CStaticText(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
              const CString& text);
  // From "text", "text_font", "text_align_x", "text_align_y", "text_trim",
  // "static_options" (or "static_wrap"), "scrub_id" and "hotkey_id".
  CStaticText(CView* super, const CLayoutItem& item);

  const CString& GetText() const { return fText; }
  // Localised; with a hotkey target the character after the first single
  // "&" becomes the mnemonic.
  void SetText(const CString& text);
  void SetTextFont(const CFont* font) { fFont = font; }
  const CFont* GetTextFont() const { return fFont; }
  // Breaks the text into lines at words to fit the frame's width.
  void SetWrap(bool on) { fWrap = on; }
  bool GetWrap() const { return fWrap; }
  // Left (or default), centre or right; top, centre or bottom.
  void SetAlignment(std::int32_t alignX, std::int32_t alignY);
  // A one-line text too wide for the label loses its start, middle or end
  // to an ellipsis (kTrim_*).
  void SetTrim(std::int32_t trim);
  std::int32_t GetTrim() const { return fTrim; }
  // The labelled pane (not owned) that takes the label's presses.
  void SetLabelled(CPane* pane) { fLabelled = pane; }
  void SetHotkeyID(CObjID id);
  void SetScrubID(CObjID id) { fScrubID = id; }
  CObjID GetHotkeyID() const { return fHotkeyID; }
  CObjID GetScrubID() const { return fScrubID; }
  // The named pane: the nearest enclosing one, else the first in the
  // window; looked up each time, null without one.
  CPane* GetHotkeyTarget() const;
  CPane* GetScrubTarget() const;
  bool CanScrub() const;
  // The text that fits the label's width on one line under the trim rule.
  CString GetDrawnText() const;

  // The frame's width, and the height its text needs on lines broken at
  // that width (at words when it wraps, roughly otherwise).
  CPointL GetDefaultSize() const override;
  void PressPrimary(const CInputSample& sample) override;
  bool HandleKeyEquivalent(const CKeyboardMessage& message) override;
  bool TrackBegin(CViewTracker* tracker) override;
  bool TrackContinue(CViewTracker* tracker, bool moved, bool force) override;
  bool TrackIdle(CViewTracker* tracker, const CTimeStamp& time) override;
  void TrackFinish(CViewTracker* tracker, bool aborted) override;
  void DrawContents(const CViewRegion& region) override;

 private:
  CPane* FindPane(CObjID id) const;
  CPane* ScrubPane() const;

  CString fText;
  const CFont* fFont = nullptr;
  CPane* fLabelled = nullptr;
  CObjID fHotkeyID;
  CObjID fScrubID;
  std::int32_t fAlignX = 0;
  std::int32_t fAlignY = 0;
  std::int32_t fTrim = 0;
  bool fWrap = false;
};

}  // namespace Tarvo
