// A tip of a view: its text, the area of the view it covers (empty: the
// view's tip rectangle), its placement and kind, and the link to the
// view's next tip. The process keeps one current tip, shown in a native
// tooltip window that follows the relayed mouse moves, and one current
// help text.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"
#include "framework/core/text/CString.h"
#include "platform/WinUser.h"

struct NMTTDISPINFOW;

namespace Tarvo {

class CView;

class CTip {
 public:
  CTip() = default;
  CTip(CView* view, const CString& text, std::int32_t kind) : fKind(kind), fView(view), fText(text) {}
  CTip(CView* view, const CString& text, const CRectL& rect, std::int32_t kind)
      : fKind(kind), fView(view), fText(text), fRect(rect) {}
  CTip(CView* view, const CString& text, const CRectL& rect, std::int32_t placement, std::int32_t kind)
      : fKind(kind), fView(view), fText(text), fRect(rect), fPlacement(placement) {}
  virtual ~CTip();
  CTip(const CTip&) = delete;
  CTip& operator=(const CTip&) = delete;

  // Makes the tooltip window for this tip; quick skips its initial delay.
  virtual void Show(bool quick);
  virtual void Hide();
  // A key or button: hides a showing tip, else stops this one being current.
  virtual void Dismiss();
  // Hands the process's own mouse moves to the tooltip window.
  virtual void RelayEvent(const MSG& message);
  bool IsShown() const;

  CView* GetView() const { return fView; }
  const CString& GetText() const { return fText; }
  const CRectL& GetRect() const { return fRect; }
  std::int32_t GetPlacement() const { return fPlacement; }
  std::int32_t GetKind() const { return fKind; }
  CTip* GetNext() const { return fNext; }
  void SetNext(CTip* next) { fNext = next; }
  HWND GetTipWindow() const { return fWindow; }

  // The current tip (none while tips are switched off). Switching within
  // a second of hiding a shown tip shows the next one without delay.
  static void SetCurrent(CTip* tip);
  static CTip* GetCurrent();
  static void HideTip() { SetCurrent(nullptr); }
  static void ForgetTip(const CTip* tip);
  static void Update();
  // The current help text goes to the help display of the window showing
  // its view (the process's ShowTipText); clearing it sends an empty text
  // that reaches no window.
  static void SetCurrentHelp(CTip* help);
  static CTip* GetCurrentHelp();
  static void ClearHelp();
  static void ForgetHelp(const CTip* help);
  // Every message the pump takes: moves are relayed, keys and buttons
  // dismiss the tip.
  static void FilterMessage(const MSG& message);
  // A tooltip asks for its text: the current tip's, or an empty one.
  static void HandleGetDispInfo(NMTTDISPINFOW& request);
  static void SetTipsEnabled(bool on);
  static bool AreTipsEnabled();

 private:
  CTip* fNext = nullptr;
  std::int32_t fKind = 1;
  CView* fView = nullptr;
  CString fText;
  CRectL fRect{0, 0, 0, 0};
  std::int32_t fPlacement = 0;
  HWND fWindow = nullptr;
};

}  // namespace Tarvo
