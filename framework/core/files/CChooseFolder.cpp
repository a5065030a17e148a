#include "framework/core/files/CChooseFolder.h"

#include "framework/core/files/IDListPaths.h"
#include "framework/core/process/StartUp.h"

namespace Tarvo {

CChooseFolder::CChooseFolder(CMessenger* owner, std::uint32_t options, std::uint32_t creator)
    : CNavigator(owner, options, creator) {}

int CChooseFolder::BrowseCallback(HWND window, UINT message, LPARAM lParam, LPARAM data) {
  if (data) {
    try {
      reinterpret_cast<CChooseFolder*>(data)->HandleBrowseMessage(window, message, lParam);
    } catch (...) {
    }
  }
  return 0;
}

std::int32_t CChooseFolder::HandleBrowseMessage(HWND window, UINT message, LPARAM lParam) {
  switch (message) {
    case BFFM_INITIALIZED: OnInitialized(window, lParam); break;
    case BFFM_SELCHANGED: OnSelectionChanged(window, reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam)); break;
    case BFFM_IUNKNOWN: OnShellInterface(lParam); break;
    default: break;
  }
  return 0;
}

void CChooseFolder::OnInitialized(HWND window, LPARAM) {
  if (!window) return;
  if (const CString* title = GetTitle()) SetWindowTextW(window, title->ToU16String().c_str());
  if (const CString* label = GetActionButtonLabel()) {
    const std::u16string text = label->ToU16String();
    SendMessageW(window, BFFM_SETOKTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  if (const CDirectory* folder = GetDirectory()) {
    CPathBlock scratch;
    SendMessageW(window, BFFM_SETSELECTIONW, 1, reinterpret_cast<LPARAM>(SystemPath(folder->GetPathBlock(), scratch)));
  }
}

void CChooseFolder::OnSelectionChanged(HWND window, PCIDLIST_ABSOLUTE item) {
  CDirectory folder;
  const bool enable = item && DirectoryFromIDList(item, folder) && folder.Exists() && AcceptFolder(folder) &&
                      (!fCallback || fCallback(folder, fUserData));
  SendMessageW(window, BFFM_ENABLEOK, 0, enable ? 1 : 0);
}

bool CChooseFolder::Run(CDirectory& folder) {
  if (!IsWindowsNT()) return false;
  WCHAR displayName[MAX_PATH] = {};
  const CString* message = GetMessage();
  const std::u16string prompt = message ? message->ToU16String() : std::u16string();

  BROWSEINFOW info{};
  info.hwndOwner = GetOwnerHandle();
  info.pidlRoot = nullptr;
  info.pszDisplayName = displayName;
  info.lpszTitle = message ? prompt.c_str() : nullptr;
  info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_BROWSEINCLUDEFILES;
  if (GetOptions() & kNoNewFolderButton) info.ulFlags |= BIF_NONEWFOLDERBUTTON;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(this);
  info.iImage = 0;

  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  if (!list) return false;
  CDirectory chosen;
  const bool ok = DirectoryFromIDList(list, chosen);
  CoTaskMemFree(list);
  if (ok) folder = chosen;
  return ok;
}

}  // namespace Tarvo
