#include "framework/draw/CTheme.h"

#include <memory>

#include "framework/core/process/StartUp.h"

namespace Tarvo {

namespace {

template <class Entry>
void Fetch(HMODULE module, const char* name, Entry& entry) {
  entry = KestrinProcAs<Entry>(GetProcAddress(module, name));
}

// The process object keeps no owner window yet, so class themes open for
// no window.
HWND OwnerWindow() { return nullptr; }

}  // namespace

CUxTheme::CUxTheme() {
  module = LoadLibraryW(u"UxTheme.dll");
  if (!module) return;
  Fetch(module, "IsAppThemed", IsAppThemed);
  Fetch(module, "OpenThemeData", OpenThemeData);
  Fetch(module, "CloseThemeData", CloseThemeData);
  Fetch(module, "GetWindowTheme", GetWindowTheme);
  Fetch(module, "DrawThemeBackground", DrawThemeBackground);
  Fetch(module, "GetThemePartSize", GetThemePartSize);
  Fetch(module, "GetThemeBackgroundContentRect", GetThemeBackgroundContentRect);
  Fetch(module, "GetThemeBackgroundExtent", GetThemeBackgroundExtent);
  Fetch(module, "GetThemeColor", GetThemeColor);
}

CUxTheme::~CUxTheme() {
  if (module) FreeLibrary(module);
}

CUxTheme* GetUxTheme() {
  // Visual styles exist from NT 5.1 on.
  static const bool supported = [] {
    const OSVERSIONINFOEXW* version = GetOSVersion();
    return IsWindowsNT() && version &&
           (version->dwMajorVersion > 5 || (version->dwMajorVersion == 5 && version->dwMinorVersion >= 1));
  }();
  if (!supported) return nullptr;
  static CUxTheme table;
  return &table;
}

bool UxThemeIsAppThemed() {
  CUxTheme* table = GetUxTheme();
  return table && table->IsAppThemed && table->IsAppThemed() != 0;
}

void CTheme::Release(CThemeRecord* record) {
  if (!record) return;
  if (record->references <= 1) {
    CUxTheme* table = GetUxTheme();
    if (record->owned && table && table->CloseThemeData) table->CloseThemeData(record->owned);
    delete record;
  } else {
    --record->references;
  }
}

CTheme::CTheme() : fRecord(new CThemeRecord) {}

CTheme::CTheme(HWND window) : fRecord(new CThemeRecord) {
  CUxTheme* table = GetUxTheme();
  if (table && table->GetWindowTheme) fRecord->theme = table->GetWindowTheme(window);
}

CTheme::CTheme(HWND window, const WCHAR* classes) : fRecord(new CThemeRecord) {
  CUxTheme* table = GetUxTheme();
  if (table && table->OpenThemeData) fRecord->theme = fRecord->owned = table->OpenThemeData(window, classes);
}

CTheme::CTheme(const WCHAR* classes) : CTheme(OwnerWindow(), classes) {}

CTheme::CTheme(const CTheme& other) : fRecord(other.fRecord) { ++fRecord->references; }

CTheme& CTheme::operator=(const CTheme& other) {
  if (fRecord != other.fRecord) {
    ++other.fRecord->references;
    CThemeRecord* old = fRecord;
    fRecord = other.fRecord;
    Release(old);
  }
  return *this;
}

CTheme::~CTheme() {
  CThemeRecord* old = fRecord;
  fRecord = nullptr;
  Release(old);
}

void CTheme::DrawBackground(HDC dc, int part, int state, const RECT& rect, const RECT* clip) const {
  CUxTheme* table = GetUxTheme();
  if (table && table->DrawThemeBackground && fRecord->theme)
    table->DrawThemeBackground(fRecord->theme, dc, part, state, &rect, clip);
}

CColor CTheme::GetColor(int part, int state, int property) const {
  CUxTheme* table = GetUxTheme();
  COLORREF color = 0;
  if (!table || !table->GetThemeColor || !fRecord->theme ||
      table->GetThemeColor(fRecord->theme, part, state, property, &color) < 0)
    return CColor(0, 0, 0);
  return CColor::FromColorRef(color);
}

}  // namespace Tarvo
