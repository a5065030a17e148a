#include "framework/core/files/CSaveFile.h"

#include <algorithm>
#include <vector>

#include "framework/core/process/StartUp.h"

namespace Tarvo {

namespace {

CSaveFile* gRunningSaveDialog = nullptr;

}  // namespace

CSaveFile::CSaveFile(CMessenger* owner, std::uint32_t options, std::uint32_t creator)
    : CNavigator(owner, options, creator) {}

UINT_PTR CSaveFile::HookProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!gRunningSaveDialog) return 0;
  return static_cast<UINT_PTR>(gRunningSaveDialog->HandleHookMessage(window, message, wParam, lParam, true));
}

std::int32_t CSaveFile::HandleHookMessage(HWND window, UINT message, WPARAM, LPARAM lParam, bool) {
  if (message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE && fCallback) {
    // Nothing may cross the system dialog: a failing callback leaves the
    // dialog as it is.
    try {
      fCallback(window, fUserData);
    } catch (...) {
    }
  }
  return 0;
}

std::uint32_t PreselectedFilterIndex(const std::vector<CFileFilter>& filters, const CFileFilter& type) {
  for (std::size_t i = 0; i < filters.size(); ++i) {
    if (type.MatchesType(filters[i].FirstType()) && type.MatchesExtension(filters[i].FirstExtension()))
      return static_cast<std::uint32_t>(i + 1);
  }
  return 0;
}

bool CSaveFile::Run(const CFileFilter& type, CDirectory& folder, CString& name, void*, Callback callback,
                    std::intptr_t userData) {
  struct Running {
    CSaveFile* saved = gRunningSaveDialog;
    explicit Running(CSaveFile* dialog) { gRunningSaveDialog = dialog; }
    ~Running() { gRunningSaveDialog = saved; }
  } running(this);
  fCallback = callback;
  fUserData = userData;

  CString base;
  CString extension;
  name.SplitExtension(base, extension);

  std::uint32_t defaultExtension = 0;
  if (!extension.IsEmpty()) {
    defaultExtension = TextToCode(extension);
  } else if (!fFilters.empty()) {
    defaultExtension = fFilters.front().FirstExtension();
  }
  const std::u16string defaultText = defaultExtension ? CodeToText(defaultExtension).ToU16String() : std::u16string();

  // A proposed name longer than the usual buffer gets a buffer that holds it.
  const std::u16string proposed = name.ToU16String();
  std::vector<WCHAR> file(std::max<std::size_t>(4098, proposed.size() + 2), 0);
  std::copy(proposed.begin(), proposed.end(), file.begin());
  std::vector<WCHAR> fileTitle(1026, 0);
  CWideBlock filter;
  BuildFilterString(filter);
  CPathBlock initialScratch;
  const CString* title = GetTitle();
  const std::u16string titleText = title ? title->ToU16String() : std::u16string();

  OPENFILENAMEW ofn{};
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  ofn.hwndOwner = GetOwnerHandle();
  ofn.lpstrFilter = filter.Elements();
  ofn.nFilterIndex = PreselectedFilterIndex(fFilters, type);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size() - 2);
  ofn.lpstrFileTitle = fileTitle.data();
  ofn.nMaxFileTitle = 1024;
  ofn.lpstrInitialDir = GetDirectory() ? SystemPath(GetDirectory()->GetPathBlock(), initialScratch) : nullptr;
  ofn.lpstrTitle = title ? titleText.c_str() : nullptr;
  ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN | OFN_ENABLESIZING;
  if (!(GetOptions() & kSuppressReplacePrompt)) ofn.Flags |= OFN_OVERWRITEPROMPT;
  ofn.lpstrDefExt = defaultExtension ? defaultText.c_str() : nullptr;
  if (callback && fTemplate != 0) {
    ofn.hInstance = GetInstanceHandle();
    ofn.lpfnHook = HookProcedure;
    ofn.lpTemplateName = MAKEINTRESOURCEW(fTemplate);
    ofn.Flags |= OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
  }
  if (!GetSaveFileNameW(&ofn) || ofn.nFileOffset == 0) return false;

  CPathBlock path;
  PathFromUnits(file.data(), ofn.nFileOffset, path);
  EnsureTrailingBackslash(path);
  folder.SetPathBlock(path);
  if (fileTitle[0]) {
    name = CString(fileTitle.data());
  } else {
    name.Clear();
  }
  return true;
}

}  // namespace Tarvo
