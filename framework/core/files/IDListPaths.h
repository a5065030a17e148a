// Paths of the shell's item identifier lists (the folder browser's answer).
#pragma once

#include "framework/core/files/CDirectory.h"
#include "platform/WinCommDlg.h"

namespace Tarvo {

// S_OK with the item's path in `path` (cleared first), E_FAIL for a null
// list or an item without a path. Links are followed by the system.
HRESULT PathFromIDList(PCIDLIST_ABSOLUTE list, std::u16string& path);
// The item as a folder path (ending with the separator); false when it has
// no path.
bool DirectoryFromIDList(PCIDLIST_ABSOLUTE list, CDirectory& folder);

}  // namespace Tarvo
