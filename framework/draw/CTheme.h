// Visual-styles theme data through a table of the theme library's entries,
// loaded by name: where the library or an entry is missing every theme is
// closed and drawing takes its plain path.
#pragma once

#include <cstdint>

#include "framework/draw/CColor.h"
#include "platform/Windows.h"

namespace Tarvo {

using HTHEME = void*;

struct CUxTheme {
  BOOL (*IsAppThemed)() = nullptr;
  HTHEME (*OpenThemeData)(HWND window, const WCHAR* classes) = nullptr;
  HRESULT (*CloseThemeData)(HTHEME theme) = nullptr;
  HTHEME (*GetWindowTheme)(HWND window) = nullptr;
  HRESULT(*DrawThemeBackground)
  (HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip) = nullptr;
  HRESULT(*GetThemePartSize)
  (HTHEME theme, HDC dc, int part, int state, const RECT* rect, int kind, SIZE* size) = nullptr;
  HRESULT(*GetThemeBackgroundContentRect)
  (HTHEME theme, HDC dc, int part, int state, const RECT* bounds, RECT* content) = nullptr;
  HRESULT(*GetThemeBackgroundExtent)
  (HTHEME theme, HDC dc, int part, int state, const RECT* content, RECT* extent) = nullptr;
  HRESULT (*GetThemeColor)(HTHEME theme, int part, int state, int property, COLORREF* color) = nullptr;
  HMODULE module = nullptr;

  CUxTheme();
  ~CUxTheme();
  CUxTheme(const CUxTheme&) = delete;
  CUxTheme& operator=(const CUxTheme&) = delete;
};

// The table, made once per process; null on systems without visual styles.
CUxTheme* GetUxTheme();
bool UxThemeIsAppThemed();

struct CThemeRecord {
  std::uint32_t references = 1;
  HTHEME theme = nullptr;  // in use
  HTHEME owned = nullptr;  // opened here and closed with the last handle
};

class CTheme {
 public:
  CTheme();
  // The window's own theme; not closed here.
  explicit CTheme(HWND window);
  CTheme(HWND window, const WCHAR* classes);
  // For the process's owner window, or none.
  explicit CTheme(const WCHAR* classes);
  CTheme(const CTheme& other);
  CTheme& operator=(const CTheme& other);
  ~CTheme();

  bool IsOpen() const { return fRecord->theme != nullptr; }
  void DrawBackground(HDC dc, int part, int state, const RECT& rect, const RECT* clip) const;
  // Black when anything is missing or the call fails.
  CColor GetColor(int part, int state, int property) const;

 private:
  static void Release(CThemeRecord* record);

  CThemeRecord* fRecord;
};

}  // namespace Tarvo
