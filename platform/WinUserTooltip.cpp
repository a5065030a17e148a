// The "tooltips_class32" class: tools registered by their owners, shown
// after a delay from the mouse moves the owners relay, popped by buttons,
// the auto-pop delay or TTM_POP. The tip is a topmost popup that answers
// no clicks and never activates, so the owner keeps its focus.
#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/WinCommDlg.h"
#include "platform/detail/Controls.h"

namespace kestrin::controls {

// Named apart: unity builds join the control files.
namespace tooltip {
namespace {

struct Tool {
  UINT flags = 0;
  HWND window = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE instance = nullptr;
  bool callback = false;
  std::u16string text;
  LPARAM param = 0;
};

constexpr UINT kDefaultInitial = 500;
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr int kPad = 3;               // between the border and the text
constexpr int kBelowPointer = 20;     // the tip sits under the cursor's body
constexpr std::size_t kTextCap = 80;  // what TTM_GETTOOLINFOW copies out

struct TipData {
  std::vector<Tool> tools;
  int current = -1;  // the tool under the pointer, or -1
  bool shown = false;
  bool active = true;
  int maxWidth = -1;
  UINT initial = kDefaultInitial;
  UINT autopop = kDefaultInitial * 10;
  UINT reshow = kDefaultInitial / 5;
  std::u16string shownText;
  POINT pointer{};  // in screen coordinates
};

// The record is the layer's own: a caller built for another layout would
// have its pointers read from the wrong offsets.
bool ValidRecord(const TTTOOLINFOW* info) { return info && info->cbSize == sizeof(TTTOOLINFOW); }

bool Same(const Tool& tool, HWND window, UINT_PTR id) { return tool.window == window && tool.id == id; }

int Find(const TipData& data, HWND window, UINT_PTR id) {
  for (std::size_t i = 0; i < data.tools.size(); ++i)
    if (Same(data.tools[i], window, id)) return static_cast<int>(i);
  return -1;
}

void SetText(Tool& tool, LPCWSTR text) {
  tool.callback = text == LPSTR_TEXTCALLBACKW;
  tool.text.clear();
  // String-table ids are not kept: the layer loads no string tables.
  if (tool.callback || !text || IS_INTRESOURCE(text)) return;
  tool.text = text;
}

void CopyOut(const Tool& tool, TTTOOLINFOW& info) {
  info.uFlags = tool.flags;
  info.hwnd = tool.window;
  info.uId = tool.id;
  info.rect = tool.rect;
  info.hinst = tool.instance;
  info.lParam = tool.param;
  if (tool.callback) {
    info.lpszText = LPSTR_TEXTCALLBACKW;
  } else if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKW && !IS_INTRESOURCE(info.lpszText)) {
    // The caller's buffer has no stated size; copy no more than the
    // classic text buffer holds.
    const std::size_t n = std::min(tool.text.size(), kTextCap - 1);
    std::copy_n(tool.text.data(), n, info.lpszText);
    info.lpszText[n] = 0;
  }
}

// The tool under a point of a relayed message's window.
int HitTool(const TipData& data, HWND from, POINT point) {
  for (std::size_t i = 0; i < data.tools.size(); ++i) {
    const Tool& tool = data.tools[i];
    if (tool.flags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(tool.id) == from) return static_cast<int>(i);
      continue;
    }
    if (!tool.window) continue;
    POINT p = point;
    if (from != tool.window) MapWindowPoints(from, tool.window, &p, 1);
    if (p.x >= tool.rect.left && p.x < tool.rect.right && p.y >= tool.rect.top && p.y < tool.rect.bottom)
      return static_cast<int>(i);
  }
  return -1;
}

// The text to show: the tool's own or what its window answers.
std::u16string TextOf(HWND tip, TipData& data, int index) {
  const Tool& asked = data.tools[static_cast<std::size_t>(index)];
  if (!asked.callback) return asked.text;
  NMTTDISPINFOW request{};
  request.hdr.hwndFrom = tip;
  request.hdr.idFrom = asked.id;
  request.hdr.code = TTN_GETDISPINFOW;
  request.lpszText = request.szText;
  request.lParam = asked.param;
  const HWND owner = asked.window;
  const UINT_PTR id = asked.id;
  SendMessageW(owner, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&request));
  // The answer may have destroyed the tip or changed its tools.
  if (!IsWindow(tip) || DataOf<TipData>(tip) != &data || Find(data, owner, id) != index) return {};
  // An answer in the record's own buffer may fill all of it.
  request.szText[std::size(request.szText) - 1] = 0;
  if (!request.lpszText || request.lpszText == LPSTR_TEXTCALLBACKW || IS_INTRESOURCE(request.lpszText)) return {};
  std::u16string text = request.lpszText;
  if (request.uFlags & TTF_DI_SETITEM) {
    Tool& tool = data.tools[static_cast<std::size_t>(index)];
    tool.callback = false;
    tool.text = text;
  }
  return text;
}

UINT TextFormat(HWND tip) {
  UINT format = DT_LEFT;
  if (GetWindowLongW(tip, GWL_STYLE) & TTS_NOPREFIX) format |= DT_NOPREFIX;
  return format;
}

// The tip's size for its text, wrapped at the maximum width when one is set.
SIZE Measure(HWND tip, const TipData& data) {
  MeasureDC measure(nullptr);
  RECT r{0, 0, data.maxWidth > 0 ? data.maxWidth : 0x7fff, 0};
  UINT format = TextFormat(tip) | DT_CALCRECT;
  if (data.maxWidth > 0) format |= DT_WORDBREAK;
  DrawTextW(measure.Get(), data.shownText.c_str(), static_cast<int>(data.shownText.size()), &r, format);
  return SIZE{r.right - r.left + 2 * (kPad + 1), r.bottom - r.top + 2 * (kPad + 1)};
}

// Under the pointer, moved inside the monitor the pointer is on.
POINT Place(const POINT& pointer, const SIZE& size) {
  POINT at{pointer.x, pointer.y + kBelowPointer};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST), &monitor)) return at;
  const RECT& area = monitor.rcMonitor;
  if (at.y + size.cy > area.bottom) at.y = pointer.y - size.cy - 2;  // above, when below does not fit
  at.x = std::clamp<LONG>(at.x, area.left, std::max<LONG>(area.left, area.right - size.cx));
  at.y = std::clamp<LONG>(at.y, area.top, std::max<LONG>(area.top, area.bottom - size.cy));
  return at;
}

void Hide(HWND tip, TipData& data) {
  KillTimer(tip, kPopTimer);
  if (!data.shown) return;
  data.shown = false;
  ShowWindow(tip, SW_HIDE);
}

void Show(HWND tip, TipData& data) {
  KillTimer(tip, kShowTimer);
  if (data.current < 0 || !data.active) return;
  const int index = data.current;
  std::u16string text = TextOf(tip, data, index);
  // The owner's answer may have destroyed the tip.
  if (!IsWindow(tip) || DataOf<TipData>(tip) != &data || data.current != index || text.empty()) return;
  data.shownText = std::move(text);
  SetWindowTextW(tip, data.shownText.c_str());  // what readers of the screen get
  const SIZE size = Measure(tip, data);
  const POINT at = Place(data.pointer, size);
  SetWindowPos(tip, HWND_TOPMOST, at.x, at.y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(tip, nullptr, TRUE);
  data.shown = true;
  if (data.autopop > 0) SetTimer(tip, kPopTimer, data.autopop, nullptr);
}

// A relayed message: moves pick the tool, buttons pop the tip.
void Relay(HWND tip, TipData& data, const MSG& msg) {
  if (msg.message >= WM_LBUTTONDOWN && msg.message <= WM_MOUSELAST) {
    Hide(tip, data);
    KillTimer(tip, kShowTimer);
    data.current = -1;
    return;
  }
  if (msg.message != WM_MOUSEMOVE || !msg.hwnd || !IsWindow(msg.hwnd)) return;
  const POINT local{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
  data.pointer = local;
  ClientToScreen(msg.hwnd, &data.pointer);
  const int hit = data.active ? HitTool(data, msg.hwnd, local) : -1;
  if (hit == data.current) return;
  const bool wasShown = data.shown;
  Hide(tip, data);
  data.current = hit;
  if (hit < 0) {
    KillTimer(tip, kShowTimer);
    return;
  }
  // No delay means now: timers have a floor of their own.
  const UINT delay = wasShown ? data.reshow : data.initial;
  if (delay == 0)
    Show(tip, data);
  else
    SetTimer(tip, kShowTimer, delay, nullptr);
}

void SetDelay(TipData& data, WPARAM which, LPARAM value) {
  const int ms = static_cast<short>(LOWORD(value));
  const UINT base = ms < 0 ? kDefaultInitial : static_cast<UINT>(ms);
  switch (which) {
    case TTDT_AUTOMATIC:
      data.initial = base;
      data.autopop = base * 10;
      data.reshow = base / 5;
      break;
    case TTDT_INITIAL: data.initial = base; break;
    case TTDT_AUTOPOP: data.autopop = ms < 0 ? kDefaultInitial * 10 : base; break;
    case TTDT_RESHOW: data.reshow = ms < 0 ? kDefaultInitial / 5 : base; break;
    default: break;
  }
}

void Paint(HWND tip, const TipData& data) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(tip, &paint);
  RECT client;
  GetClientRect(tip, &client);
  FillSysColor(dc, client, COLOR_INFOBK);
  FrameRect(dc, &client, GetSysColorBrush(COLOR_INFOTEXT));
  RECT text = client;
  Inset(text, kPad + 1);
  HGDIOBJ old = SelectObject(dc, FontOr(nullptr));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  UINT format = TextFormat(tip);
  if (data.maxWidth > 0) format |= DT_WORDBREAK;
  DrawTextW(dc, data.shownText.c_str(), static_cast<int>(data.shownText.size()), &text, format);
  SelectObject(dc, old);
  EndPaint(tip, &paint);
}

}  // namespace

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* data = DataOf<TipData>(window);
  if (!data && message != WM_NCCREATE) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_NCCREATE: {
      auto* fresh = new (std::nothrow) TipData;
      if (!fresh) return FALSE;
      SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(fresh));
      return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, 0, 0);
      delete data;
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_PAINT: Paint(window, *data); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_TIMER:
      if (wParam == kShowTimer) Show(window, *data);
      if (wParam == kPopTimer) Hide(window, *data);
      return 0;
    case TTM_ACTIVATE:
      data->active = wParam != 0;
      if (!data->active) {
        Hide(window, *data);
        KillTimer(window, kShowTimer);
        data->current = -1;
      }
      return 0;
    case TTM_RELAYEVENT:
      if (lParam) Relay(window, *data, *reinterpret_cast<const MSG*>(lParam));
      return 0;
    case TTM_POP: Hide(window, *data); return 0;
    case TTM_SETDELAYTIME: SetDelay(*data, wParam, lParam); return 0;
    case TTM_GETDELAYTIME:
      switch (wParam) {
        case TTDT_INITIAL: return data->initial;
        case TTDT_AUTOPOP: return data->autopop;
        case TTDT_RESHOW: return data->reshow;
        default: return 0;
      }
    case TTM_SETMAXTIPWIDTH: {
      const int previous = data->maxWidth;
      data->maxWidth = static_cast<int>(lParam);
      return previous;
    }
    case TTM_GETMAXTIPWIDTH: return data->maxWidth;
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(data->tools.size());
    case TTM_ADDTOOLW: {
      const auto* info = reinterpret_cast<const TTTOOLINFOW*>(lParam);
      if (!ValidRecord(info)) return FALSE;
      Tool tool;
      tool.flags = info->uFlags;
      tool.window = info->hwnd;
      tool.id = info->uId;
      tool.rect = info->rect;
      tool.instance = info->hinst;
      tool.param = info->lParam;
      SetText(tool, info->lpszText);
      const int existing = Find(*data, tool.window, tool.id);
      if (existing >= 0)
        data->tools[static_cast<std::size_t>(existing)] = std::move(tool);
      else
        data->tools.push_back(std::move(tool));
      return TRUE;
    }
    case TTM_DELTOOLW: {
      const auto* info = reinterpret_cast<const TTTOOLINFOW*>(lParam);
      if (!ValidRecord(info)) return 0;
      const int index = Find(*data, info->hwnd, info->uId);
      if (index < 0) return 0;
      if (index == data->current) {
        Hide(window, *data);
        KillTimer(window, kShowTimer);
        data->current = -1;
      } else if (index < data->current) {
        --data->current;
      }
      data->tools.erase(data->tools.begin() + index);
      return 0;
    }
    case TTM_GETTOOLINFOW: {
      auto* info = reinterpret_cast<TTTOOLINFOW*>(lParam);
      if (!ValidRecord(info)) return FALSE;
      const int index = Find(*data, info->hwnd, info->uId);
      if (index < 0) return FALSE;
      CopyOut(data->tools[static_cast<std::size_t>(index)], *info);
      return TRUE;
    }
    case TTM_ENUMTOOLSW: {
      auto* info = reinterpret_cast<TTTOOLINFOW*>(lParam);
      if (!ValidRecord(info) || wParam >= data->tools.size()) return FALSE;
      CopyOut(data->tools[wParam], *info);
      return TRUE;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace tooltip

LRESULT TooltipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return tooltip::Proc(window, message, wParam, lParam);
}

}  // namespace kestrin::controls
