// Dropped files: the DROPFILES block behind CF_HDROP and its readers.
//
// A drop handle is a global block: a DROPFILES header, then at pFiles the
// names, each ending in a null and the list in a second null (UTF-16 with
// fWide, else UTF-8). Paths have no length limit here. Readers check every
// offset against the block's size, so a damaged block reads as fewer (or
// no) files, never past its end.
#pragma once

#include <string>
#include <vector>

#include "platform/WinTypes.h"

KESTRIN_DECLARE_HANDLE(HDROP);

struct DROPFILES {
  DWORD pFiles;  // offset of the name list from the start of the block
  POINT pt;      // drop point, in client coordinates unless fNC
  BOOL fNC;
  BOOL fWide;
};
static_assert(sizeof(DROPFILES) == 20);

// file 0xFFFFFFFF: the number of files. Else with a null buffer the
// length of that name in units (no null); with a buffer, the name
// truncated to `count` - 1 units and null-terminated, answering the units
// copied. 0 for a bad handle, a damaged block or a file past the end.
UINT DragQueryFileW(HDROP drop, UINT file, LPWSTR buffer, UINT count);
// The drop point; TRUE when it is in the client area (fNC clear).
BOOL DragQueryPoint(HDROP drop, LPPOINT point);
// Frees the block.
void DragFinish(HDROP drop);

// ------------------------------------------------------ the layer's own
// A wide drop block for `paths` (GMEM_MOVEABLE, null on failure or when a
// path holds a null unit).
HGLOBAL KestrinCreateDropFiles(const std::vector<std::u16string>& paths, POINT point, BOOL nonClient);
// Every name of a drop block, in order (empty for a damaged block).
std::vector<std::u16string> KestrinDropFileNames(HDROP drop);
