// The "msctls_progress32" class: a sunken bar filled from the left in
// proportion to its position, or, with PBS_MARQUEE and the marquee on, a
// block running through it on a timer.
#include <algorithm>
#include <cstdint>

#include "platform/detail/Controls.h"

namespace kestrin::controls {

// Named apart: unity builds join the control files.
namespace progress {
namespace {

constexpr UINT_PTR kMarqueeTimer = 1;
constexpr UINT kDefaultInterval = 30;  // ms between marquee steps
constexpr int kMarqueeStep = 4;        // pixels per step

struct ProgressData {
  int low = 0;
  int high = 100;
  int position = 0;
  bool marquee = false;
  int marqueeOffset = 0;  // the block's left edge within the interior
};

RECT Interior(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  Inset(r, 1);
  return r;
}

void Paint(HWND window, const ProgressData& data) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return;
  RECT client{};
  GetClientRect(window, &client);
  // One pixel of sunken edge around the interior.
  FillSysColor(dc, RECT{client.left, client.top, client.right, client.top + 1}, COLOR_BTNSHADOW);
  FillSysColor(dc, RECT{client.left, client.top, client.left + 1, client.bottom}, COLOR_BTNSHADOW);
  FillSysColor(dc, RECT{client.left, client.bottom - 1, client.right, client.bottom}, COLOR_BTNHIGHLIGHT);
  FillSysColor(dc, RECT{client.right - 1, client.top, client.right, client.bottom}, COLOR_BTNHIGHLIGHT);
  const RECT inside = Interior(window);
  FillSysColor(dc, inside, COLOR_BTNFACE);
  const int width = std::max(0, static_cast<int>(inside.right - inside.left));
  RECT done = inside;
  if (data.marquee && (GetWindowLongW(window, GWL_STYLE) & PBS_MARQUEE)) {
    done.left = inside.left + data.marqueeOffset;
    done.right = std::min<LONG>(inside.right, done.left + std::max(1, width / 4));
  } else {
    const std::int64_t span = std::int64_t{data.high} - data.low;
    const std::int64_t filled = span > 0 ? (std::int64_t{data.position} - data.low) * width / span : 0;
    done.right = inside.left + static_cast<LONG>(std::clamp<std::int64_t>(filled, 0, width));
  }
  if (done.right > done.left) FillSysColor(dc, done, COLOR_HIGHLIGHT);
  EndPaint(window, &ps);
}

int SetPosition(HWND window, ProgressData& data, std::int64_t position) {
  const int previous = data.position;
  data.position = static_cast<int>(std::clamp<std::int64_t>(position, data.low, data.high));
  if (data.position != previous) InvalidateRect(window, nullptr, FALSE);
  return previous;
}

LRESULT SetRange(HWND window, ProgressData& data, int low, int high) {
  const LRESULT previous = MAKELONG(static_cast<WORD>(data.low), static_cast<WORD>(data.high));
  data.low = low;
  data.high = std::max(low, high);
  SetPosition(window, data, data.position);
  InvalidateRect(window, nullptr, FALSE);
  return previous;
}

}  // namespace

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* data = DataOf<ProgressData>(window);
  if (!data && message != WM_NCCREATE) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(new ProgressData));
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_NCDESTROY:
      KillTimer(window, kMarqueeTimer);
      SetWindowLongPtrW(window, 0, 0);
      delete data;
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_PAINT: Paint(window, *data); return 0;
    case WM_SIZE: InvalidateRect(window, nullptr, FALSE); return 0;
    case WM_TIMER: {
      if (wParam != kMarqueeTimer) return 0;
      const RECT inside = Interior(window);
      const int width = std::max(1, static_cast<int>(inside.right - inside.left));
      data->marqueeOffset = (data->marqueeOffset + kMarqueeStep) % width;
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    }
    case PBM_SETRANGE: return SetRange(window, *data, LOWORD(lParam), HIWORD(lParam));
    case PBM_SETRANGE32: return SetRange(window, *data, static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE: {
      if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) *range = PBRANGE{data->low, data->high};
      return wParam ? data->low : data->high;
    }
    case PBM_SETPOS: return SetPosition(window, *data, static_cast<int>(wParam));
    case PBM_DELTAPOS: return SetPosition(window, *data, std::int64_t{data->position} + static_cast<int>(wParam));
    case PBM_GETPOS: return data->position;
    case PBM_SETMARQUEE: {
      const bool on = wParam != 0;
      data->marquee = on;
      KillTimer(window, kMarqueeTimer);
      if (on) SetTimer(window, kMarqueeTimer, lParam > 0 ? static_cast<UINT>(lParam) : kDefaultInterval, nullptr);
      InvalidateRect(window, nullptr, FALSE);
      return TRUE;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace progress

LRESULT ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return progress::Proc(window, message, wParam, lParam);
}

}  // namespace kestrin::controls
