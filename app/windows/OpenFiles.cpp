/*
 * Shows the Windows open dialog and turns its answer into file entries. Run fills the dialog's
 * structure from the filters, title and folder held by the base class, preselects the remembered
 * filter, and after a choice remembers the new one and has AppendChosenFiles split the answer
 * buffer. The last error is shared by all instances, so it has to be asked for before another
 * dialog runs.
 */
#include "app/windows/OpenFiles.h"

#include <atomic>
#include <string>

#include "framework/core/files/CVolEntry.h"
#include "framework/core/files/NativePath.h"
#include "framework/core/process/StartUp.h"
#include "platform/WinCommDlg.h"

namespace kst {

namespace {

// Two units more than the dialog is told of, so a full answer is still followed by the zeros that
// end the list.
constexpr std::size_t kNameBufferUnits = 8194;
constexpr DWORD kMaxNameUnits = 8192;

// Overwritten by every run; dialogs are modal, one at a time.
std::atomic<DWORD> gLastDialogError{0};

// Stops at a zero or at the buffer's end; an offset beyond the buffer gives an empty text.
std::u16string StringAt(const char16_t* buffer, std::size_t units, std::size_t offset) {
  std::u16string text;
  for (std::size_t i = offset; i < units && buffer[i]; ++i) text += buffer[i];
  return text;
}

// The entry of a chosen path, without looking at the file: it may be gone
// already, which its reader reports.
Tarvo::CFile FileAt(const std::u16string& path) {
  Tarvo::CPathBlock block;
  Tarvo::PathFromText(Tarvo::CPathText(Tarvo::CString(path)), block);
  Tarvo::CFile file;
  file.SetPathBlock(block);
  return file;
}

}  // namespace

OpenFiles::OpenFiles(Tarvo::CMessenger* owner, std::uint32_t flags, std::uint32_t creator)
    : COpenFile(owner, flags, creator) {}

OpenFiles::~OpenFiles() = default;

void OpenFiles::SetFileFilter(const Tarvo::CFileFilter& filter) {
  fRemembered = filter;
  fRemembered.MakeUnique();
}

Tarvo::CFileFilter OpenFiles::GetFileFilter() const {
  Tarvo::CFileFilter copy = fRemembered;
  copy.MakeUnique();
  return copy;
}

bool OpenFiles::LastErrorWasBufferTooSmall() { return gLastDialogError.load() == FNERR_BUFFERTOOSMALL; }

void AppendChosenFiles(const char16_t* buffer, std::size_t units, std::size_t nameOffset, bool multiple,
                       std::vector<Tarvo::CFile>& files) {
  const std::u16string first = StringAt(buffer, units, 0);
  if (multiple && nameOffset < units) {
    const std::u16string name = StringAt(buffer, units, nameOffset);
    const std::size_t next = nameOffset + name.size() + 1;
    // With multiple selection on, a single choice still arrives as one full path. In
    // "C:\pics\a.dng" the name offset is 8, next is 8 + 5 + 1 = 14, and a zero there means one
    // file. In "C:\pics", "a.dng", "b.dng" the same index holds the "b", so the first string is a
    // folder.
    if (!name.empty() && next < units && buffer[next]) {
      std::u16string folder = first;
      if (folder.empty() || folder.back() != u'/') folder += u'/';
      for (std::size_t at = nameOffset; at < units && buffer[at];) {
        const std::u16string one = StringAt(buffer, units, at);
        files.push_back(FileAt(folder + one));
        at += one.size() + 1;
      }
      return;
    }
  }
  if (!first.empty()) files.push_back(FileAt(first));
}

bool OpenFiles::Run(std::vector<Tarvo::CFile>& files) {
  if (!Tarvo::IsWindowsNT()) return false;
  std::vector<char16_t> names(kNameBufferUnits, 0);
  // The filter block, title text and folder scratch are locals of Run because the structure only
  // points into them during the call.
  Tarvo::CWideBlock filterString;
  BuildFilterString(filterString);
  const Tarvo::CString* title = GetTitle();
  const std::u16string titleText = title ? title->ToU16String() : std::u16string();
  Tarvo::CPathBlock folderScratch;

  // The dialog counts filters from 1: a match at i = 2 gives 3, and no match leaves the first
  // filter chosen.
  DWORD filterIndex = 1;
  for (std::uint32_t i = 0; i < CountFilters(); ++i) {
    if (GetFilter(i).Matches(fRemembered.FirstType(), fRemembered.FirstCreator(), fRemembered.FirstExtension())) {
      filterIndex = i + 1;
      break;
    }
  }

  const bool multiple = (GetOptions() & kMultipleSelection) != 0;
  OPENFILENAMEW ofn{};
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  ofn.hwndOwner = GetOwnerHandle();
  ofn.lpstrFilter = filterString.Elements();
  ofn.nFilterIndex = filterIndex;
  ofn.lpstrFile = names.data();
  ofn.nMaxFile = kMaxNameUnits;
  ofn.lpstrInitialDir = GetDirectory() ? Tarvo::SystemPath(GetDirectory()->GetPathBlock(), folderScratch) : nullptr;
  ofn.lpstrTitle = title ? titleText.c_str() : nullptr;
  // Only the path must exist, so a typed name may come back for a file that does not.
  ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | (multiple ? OFN_ALLOWMULTISELECT : 0);

  if (!GetOpenFileNameW(&ofn)) {
    // The call returns zero for a cancel as well as for a failure; only a cancel leaves the
    // extended error at 0.
    gLastDialogError = CommDlgExtendedError();
    return gLastDialogError.load() == 0;
  }
  if (ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= CountFilters()) {
    SetFileFilter(GetFilter(ofn.nFilterIndex - 1));
  } else {
    fRemembered = Tarvo::CFileFilter();
  }
  AppendChosenFiles(names.data(), names.size(), ofn.nFileOffset, multiple, files);
  gLastDialogError = 0;
  return true;
}

}  // namespace kst
