// A tip of a view: its text, the area of the view it covers (empty: the
// whole view), its placement and kind, and the link to the view's next
// tip. Showing tips is the tooltip control's work; this is its record.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"
#include "framework/core/text/CString.h"

struct NMTTDISPINFOW;

namespace Tarvo {

class CView;

class CTip {
 public:
  CTip(CView* view, const CString& text, std::int32_t kind) : fView(view), fText(text), fKind(kind) {}
  CTip(CView* view, const CString& text, const CRectL& rect, std::int32_t kind)
      : fView(view), fText(text), fRect(rect), fKind(kind) {}
  CTip(CView* view, const CString& text, const CRectL& rect, std::int32_t placement, std::int32_t kind)
      : fView(view), fText(text), fRect(rect), fPlacement(placement), fKind(kind) {}
  virtual ~CTip();
  CTip(const CTip&) = delete;
  CTip& operator=(const CTip&) = delete;

  CView* GetView() const { return fView; }
  const CString& GetText() const { return fText; }
  const CRectL& GetRect() const { return fRect; }
  std::int32_t GetPlacement() const { return fPlacement; }
  std::int32_t GetKind() const { return fKind; }
  CTip* GetNext() const { return fNext; }
  void SetNext(CTip* next) { fNext = next; }

  // The shown tip and help text of the process (none while tips are
  // switched off). Showing them is the tooltip's work; these keep what it
  // shows. A deleted tip stops being shown.
  static void SetCurrent(CTip* tip);
  static CTip* GetCurrent();
  static void Update();
  static void SetCurrentHelp(CTip* help);
  static CTip* GetCurrentHelp();
  static void ClearHelp();
  // A tooltip asks for its text: the shown tip's, or none.
  static void AnswerTextRequest(NMTTDISPINFOW& request);
  static void SetTipsEnabled(bool on);
  static bool AreTipsEnabled();

 private:
  CView* fView;
  CString fText;
  CRectL fRect{0, 0, 0, 0};
  std::int32_t fPlacement = 0;
  std::int32_t fKind;
  CTip* fNext = nullptr;
};

}  // namespace Tarvo
