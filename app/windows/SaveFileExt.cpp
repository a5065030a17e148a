/*
 * Runs the system's save dialog but makes its own checks of folder, extension, characters and
 * overwriting. Run passes `this` through the dialog's custom data, and FileOkHook gets it back
 * from there each time the user confirms. A refused name keeps the dialog open; an accepted one is
 * left in gHookResult, which Run reads after the dialog has closed. The caller's folder and name
 * change only when Run returns true.
 */
#include "app/windows/SaveFileExt.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell/Application.h"
#include "framework/core/files/NativePath.h"
#include "framework/core/files/PathServices.h"
#include "framework/core/messaging/CSystemAlert.h"

#ifndef OFN_NONETWORKBUTTON
#define OFN_NONETWORKBUTTON 0x00020000
#endif

namespace kst {

namespace {

// Sizes in UTF-16 units. The two buffers are two units larger than what Run tells the dialog: 4096
// for the path, unless the proposed name needs more, and 1024 for the title.
constexpr std::size_t kSaveNameUnits = 4098;
constexpr std::size_t kSaveTitleUnits = 1026;
constexpr std::size_t kHookNameUnits = 4097;

// What the hook accepted, read by Run once the dialog has closed: the
// dialog is modal, so one run at a time shares it.
struct HookResult {
  bool accepted = false;
  Tarvo::CString name;
  Tarvo::CString folder;  // ends with '/'
};
HookResult gHookResult;

Tarvo::CString SaveAsText(const char* text) { return Tarvo::CString(text).Localize(); }

Tarvo::CObjID SaveAsAlert(HWND owner, const Tarvo::CString& message, std::int32_t kind, Tarvo::CObjID defaultButton) {
  // Localized at the first alert and kept for the later ones.
  static const Tarvo::CString title = SaveAsText("$$$/Project/SaveFileExt/SaveAs/Title=Save As");
  const Tarvo::CString none;
  return Tarvo::ShowSystemAlert({kind, 3, 0, message, none, title, defaultButton, owner});
}

void RefuseName(HWND owner, const Tarvo::CString& message) { SaveAsAlert(owner, message, 0, Tarvo::AlertOk()); }

// No is the default button, and any answer but Yes counts as a refusal, so a stray Enter does not
// replace a file.
bool ConfirmName(HWND owner, const Tarvo::CString& message) {
  return SaveAsAlert(owner, message, 2, Tarvo::AlertNo()) == Tarvo::AlertYes();
}

// Copies up to the terminating zero but at most `units` - 1 characters, so 5 units yield no more
// than 4. A null pointer gives an empty text.
std::u16string BoundedText(const char16_t* text, std::size_t units) {
  std::u16string out;
  for (std::size_t i = 0; text && i + 1 < units && text[i]; ++i) out += text[i];
  return out;
}

// The folder part of a path, with its separator: everything up to and
// including the last '/'; empty when there is none.
Tarvo::CString FolderPart(const std::u16string& path) {
  // "/a/b.lcp" gives "/a/", and "/b.lcp" gives "/".
  const std::size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? Tarvo::CString() : Tarvo::CString(path.substr(0, slash + 1));
}

// The extension of the filter the dialog shows, as it is appended to names.
Tarvo::CString ShownExtension(const OPENFILENAMEW& ofn) {
  auto* dialog = reinterpret_cast<SaveFileExt*>(ofn.lCustData);
  if (!dialog || dialog->CountFilters() == 0) return {};
  // The dialog counts its filters from 1, so 2 means GetFilter(1); 0 is taken as the first. An
  // index past the last filter gives an empty extension, and the name then stays as typed.
  const std::uint32_t index = ofn.nFilterIndex == 0 ? 0 : ofn.nFilterIndex - 1;
  if (index >= dialog->CountFilters()) return {};
  Tarvo::CString extension = Tarvo::CodeToText(dialog->GetFilter(index).FirstExtension());
  return extension.ToLower();
}

UINT_PTR RejectName(HWND window) {
  // The dialog stays open only when both are nonzero: the message result stored in the window and
  // the hook's own return value.
  SetWindowLongPtrW(window, DWLP_MSGRESULT, 1);
  return 1;
}

}  // namespace

SaveFileExt::SaveFileExt(Tarvo::CMessenger* owner, std::uint32_t flags, std::uint32_t creator)
    : CSaveFile(owner, flags, creator) {}

SaveFileExt::~SaveFileExt() = default;

bool SaveFileExt::HasInvalidCharacters(const Tarvo::CString& name) {
  const std::u16string text = name.ToU16String();
  // A name that starts with two backslashes may contain slashes of both kinds, while the other
  // characters stay forbidden: "\\srv\x" passes, "\\srv\x?" and "a:b" do not.
  const bool network = text.size() >= 2 && text[0] == u'\\' && text[1] == u'\\';
  return std::any_of(text.begin(), text.end(), [network](char16_t c) {
    if (network && (c == u'/' || c == u'\\')) return false;
    return std::u16string_view(u"/\\:*?\"<>|").find(c) != std::u16string_view::npos;
  });
}

UINT_PTR SaveFileExt::FileOkHook(HWND window, UINT message, WPARAM, LPARAM lParam) {
  // The hook receives the dialog's other messages too; 0 leaves them to the default handling.
  if (message != WM_NOTIFY || !lParam) return 0;
  const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lParam);
  if (notify->hdr.code != CDN_FILEOK || !notify->lpOFN) return 0;
  // Cleared at each confirmation, so that acceptance stands only if this pass gets through all the
  // checks below.
  gHookResult.accepted = false;
  const OPENFILENAMEW& ofn = *notify->lpOFN;
  auto* dialog = reinterpret_cast<SaveFileExt*>(ofn.lCustData);
  const HWND owner = ofn.hwndOwner;

  // A typed absolute path reaches the hook already resolved into the full
  // path, so the folder comes from the path and the name is its last part;
  // '/' paths have no drives and no backslash roots.
  Tarvo::CString name(BoundedText(ofn.lpstrFileTitle, std::min<std::size_t>(kHookNameUnits, ofn.nMaxFileTitle + 1)));
  // Run reports the buffer two units shorter than it is, so reading with one unit more stays
  // inside it.
  const std::u16string full = BoundedText(ofn.lpstrFile, ofn.nMaxFile + 1);
  const Tarvo::CString folder = FolderPart(full);

  if (folder.IsEmpty() || !Tarvo::PathIsDirectory(Tarvo::CPathText(folder))) {
    RefuseName(owner, folder + SaveAsText("$$$/Project/SaveFileExt/PathNotExist/Message=\n Path does not exist. \n "
                                          "Please verify the correct path was given"));
    return RejectName(window);
  }

  // The name ends in ".lcp" (say), not merely in the letters "lcp".
  const Tarvo::CString extension = ShownExtension(ofn);
  // Added before the checks for existing files, so that they test the name with its extension:
  // "report" becomes "report.lcp" and "mylcp" becomes "mylcp.lcp".
  if (extension.IsNotEmpty() && !name.EndsWith(Tarvo::CString(".") + extension, false))
    name += Tarvo::CString(".") + extension;
  const Tarvo::CString path = folder + name;

  const bool invalid = HasInvalidCharacters(name);
  const bool confirmReplace = dialog && dialog->fConfirmReplace;
  const bool allowInvalid = dialog && dialog->fAllowInvalidNames;
  // Asks before a file is replaced. The first branch looks for the name as it stands; the second
  // is for a name with invalid characters, where the file at risk is the one with the converted
  // name.
  if (confirmReplace) {
    if (Tarvo::PathIsFile(Tarvo::CPathText(path))) {
      if (!ConfirmName(owner,
                       name + SaveAsText("$$$/Project/SaveFileExt/ReplaceFile/Message= already exists. \n Do you "
                                         "want to replace it?")))
        return RejectName(window);
    } else if (invalid) {
      // The converted name serves only the check and the question here; `name` keeps its
      // characters and is what the hook reports.
      Tarvo::CString converted = name;
      converted.MakeFileNameSafe();
      if (allowInvalid && Tarvo::PathIsFile(Tarvo::CPathText(folder + converted)) &&
          !ConfirmName(owner, SaveAsText("$$$/Project/SaveFileExt/InvalidChar/Message=The specified file name contains "
                                         "invalid characters and will be convertd to '") +
                                  converted +
                                  SaveAsText("$$$/Project/SaveFileExt/ReplaceTargetFile/Message=', the target file "
                                             "already exists. \n Do you want to replace it?")))
        return RejectName(window);
    }
  }
  // Does not depend on fConfirmReplace: where invalid names are not allowed, such a name is
  // refused even after the user agreed to replace a file.
  if (invalid && !allowInvalid) {
    RefuseName(owner,
               name + SaveAsText("$$$/Project/SaveFileExt/FileNameInvalid/Message=\nThe above file name is invalid."));
    return RejectName(window);
  }
  gHookResult.accepted = true;
  gHookResult.name = name;
  gHookResult.folder = folder;
  return 0;
}

bool SaveFileExt::Run(const Tarvo::CFileFilter& unused, Tarvo::CDirectory& folder, Tarvo::CString& name,
                      void* unused2) {
  const std::u16string proposed = name.ToU16String();
  // Filled with zeros, so the proposed name copied into it is terminated; a long proposal enlarges
  // the buffer.
  std::vector<char16_t> file(std::max(kSaveNameUnits, proposed.size() + 2), 0);
  std::copy(proposed.begin(), proposed.end(), file.begin());
  std::vector<char16_t> fileTitle(kSaveTitleUnits, 0);
  Tarvo::CWideBlock filterString;
  BuildFilterString(filterString);
  const Tarvo::CString* title = GetTitle();
  // The structure below holds bare pointers into this text, the default extension, the filter
  // string and the buffers, so all of them must live until the dialog has closed.
  const std::u16string titleText = title ? title->ToU16String() : std::u16string();
  Tarvo::CPathBlock folderScratch;
  const std::u16string defaultExtension =
      CountFilters() ? Tarvo::CodeToText(GetFilter(0).FirstExtension()).ToLower().ToU16String() : std::u16string();

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(OPENFILENAMEW);
  ofn.hwndOwner = GetOwnerHandle();
  ofn.lpstrFilter = filterString.Elements();
  ofn.nFilterIndex = 0;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size() - 2);
  ofn.lpstrFileTitle = fileTitle.data();
  ofn.nMaxFileTitle = static_cast<DWORD>(kSaveTitleUnits - 2);
  // Without a directory the system chooses the starting folder.
  ofn.lpstrInitialDir = GetDirectory() ? Tarvo::SystemPath(GetDirectory()->GetPathBlock(), folderScratch) : nullptr;
  ofn.lpstrTitle = title ? titleText.c_str() : nullptr;
  // No path-must-exist check and no overwrite prompt of the system dialog:
  // the hook makes both checks with its own messages.
  ofn.Flags = OFN_EXPLORER | OFN_NONETWORKBUTTON | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
  ofn.lpstrDefExt = defaultExtension.empty() ? nullptr : defaultExtension.c_str();
  ofn.lCustData = reinterpret_cast<LPARAM>(this);
  ofn.lpfnHook = FileOkHook;

  // Cancelling does not pass through the hook's confirmation, so the result of an earlier run has
  // to be wiped here.
  gHookResult = HookResult{};
  if (!GetSaveFileNameW(&ofn) || !gHookResult.accepted) return false;
  // A copy, because the nested Run below clears the shared result.
  const HookResult result = gHookResult;
  // The name can be empty only if no extension was appended to it. The dialog then opens again in
  // the chosen folder, still with the caller's proposed name.
  if (result.name.IsEmpty() && Tarvo::PathIsDirectory(Tarvo::CPathText(result.folder))) {
    SetDirectory(Tarvo::CDirectory(Tarvo::CPathText(result.folder)));
    return Run(unused, folder, name, unused2);
  }
  folder = Tarvo::CDirectory(Tarvo::CPathText(result.folder));
  name = result.name;
  return true;
}

}  // namespace kst
