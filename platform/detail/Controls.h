// What the layer's native controls share (WinUserControls.cpp): their
// registration, notifications, fonts and frames.
#pragma once

#include <string>

#include "platform/WinGdi.h"
#include "platform/WinUserControls.h"

namespace kestrin::controls {

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT TooltipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_COMMAND with the code to the control's parent.
void NotifyParent(HWND control, WORD code);
// The font a control draws with: its own, else the dialog font.
HFONT FontOr(HFONT font);
// Measuring in a font without a window.
class MeasureDC {
 public:
  explicit MeasureDC(HFONT font);
  ~MeasureDC();
  MeasureDC(const MeasureDC&) = delete;
  MeasureDC& operator=(const MeasureDC&) = delete;
  HDC Get() const { return fDC; }

 private:
  HDC fDC;
  HGDIOBJ fOld = nullptr;
};
inline void Inset(RECT& r, int d) {
  r.left += d;
  r.top += d;
  r.right -= d;
  r.bottom -= d;
}
// The line height of a font (tmHeight).
int LineHeightOf(HDC dc);
// A sunken two-pixel edge just inside a rectangle.
void DrawSunkenEdge(HDC dc, RECT r);
// A raised button edge; pushed draws it sunken.
void DrawButtonEdge(HDC dc, RECT r, bool pushed);
void FillSysColor(HDC dc, const RECT& r, int colorIndex);
// The dotted keyboard-focus rectangle.
void DrawFocusRing(HDC dc, const RECT& r);
// The window's UI state (UISF_HIDEFOCUS, UISF_HIDEACCEL).
WORD UiStateOf(HWND window);

// The per-window record in a control's extra bytes, made at WM_NCCREATE
// and freed at WM_NCDESTROY.
template <typename T>
T* DataOf(HWND window) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(window, 0));
}

}  // namespace kestrin::controls
