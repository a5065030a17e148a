#include "framework/core/files/IDListPaths.h"

#include <vector>

namespace Tarvo {

HRESULT PathFromIDList(PCIDLIST_ABSOLUTE list, std::u16string& path) {
  path.clear();
  // Any path a list can hold fits: an item is at most 64 KiB.
  std::vector<WCHAR> buffer(32768);
  if (!SHGetPathFromIDListEx(list, buffer.data(), static_cast<DWORD>(buffer.size()), 0) || buffer[0] == 0)
    return E_FAIL;
  path = buffer.data();
  return S_OK;
}

bool DirectoryFromIDList(PCIDLIST_ABSOLUTE list, CDirectory& folder) {
  std::u16string text;
  if (PathFromIDList(list, text) != S_OK) return false;
  CPathBlock path;
  PathFromUnits(text.data(), static_cast<std::uint32_t>(text.size()), path);
  EnsureTrailingBackslash(path);
  folder.SetPathBlock(path);
  return true;
}

}  // namespace Tarvo
