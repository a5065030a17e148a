#include "framework/core/files/COpenFile.h"

#include <vector>

namespace Tarvo {

namespace {

COpenFile* gRunningOpenDialog = nullptr;

}  // namespace

COpenFile::COpenFile(CMessenger* owner, std::uint32_t options, std::uint32_t creator)
    : CNavigator(owner, options, creator) {}

UINT_PTR COpenFile::HookProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!gRunningOpenDialog) return 0;
  return static_cast<UINT_PTR>(gRunningOpenDialog->HandleHookMessage(window, message, wParam, lParam, true));
}

std::int32_t COpenFile::HandleHookMessage(HWND, UINT message, WPARAM, LPARAM lParam, bool) {
  if (message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INCLUDEITEM) return 1;
  return 0;
}

bool COpenFile::Run(CDirectory& folder, CString& name) {
  struct Running {
    COpenFile* saved = gRunningOpenDialog;
    explicit Running(COpenFile* dialog) { gRunningOpenDialog = dialog; }
    ~Running() { gRunningOpenDialog = saved; }
  } running(this);

  std::vector<WCHAR> file(4098, 0);
  CWideBlock filter;
  BuildFilterString(filter);
  CPathBlock initialScratch;
  const CString* title = GetTitle();
  const std::u16string titleText = title ? title->ToU16String() : std::u16string();

  OPENFILENAMEW ofn{};
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  ofn.hwndOwner = GetOwnerHandle();
  ofn.lpstrFilter = filter.Elements();
  ofn.nFilterIndex = 0;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = 4096;
  ofn.lpstrInitialDir = GetDirectory() ? SystemPath(GetDirectory()->GetPathBlock(), initialScratch) : nullptr;
  ofn.lpstrTitle = title ? titleText.c_str() : nullptr;
  ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLEHOOK | OFN_EXPLORER |
              OFN_ENABLEINCLUDENOTIFY;
  ofn.lpfnHook = HookProcedure;
  if (!GetOpenFileNameW(&ofn)) return false;

  const CVolEntry entry{CPathText(CString(file.data()))};
  folder = entry.GetParent();
  entry.GetName(name);
  return true;
}

bool COpenFile::ChooseFile(CFile& file) {
  CDirectory folder;
  CString name;
  if (!Run(folder, name)) return false;
  file = CFile(folder, CPathText(name), false);
  return true;
}

}  // namespace Tarvo
