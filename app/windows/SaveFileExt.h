// The application's Save As dialog: it checks the chosen name itself when
// the user confirms — the extension of the shown filter is appended, a
// missing folder and names with characters files may not carry are
// refused, and an existing file is replaced only after asking — and the
// dialog stays open on a refusal.
#pragma once

#include <cstdint>

#include "framework/core/files/CSaveFile.h"
#include "platform/WinCommDlg.h"

namespace kst {

class SaveFileExt : public Tarvo::CSaveFile {
 public:
  SaveFileExt(Tarvo::CMessenger* owner, std::uint32_t flags, std::uint32_t creator);
  ~SaveFileExt() override;

  void SetConfirmReplace(bool confirm) { fConfirmReplace = confirm; }
  void SetAllowInvalidNames(bool allow) { fAllowInvalidNames = allow; }
  bool GetConfirmReplace() const { return fConfirmReplace; }
  bool GetAllowInvalidNames() const { return fAllowInvalidNames; }

  // `name` proposes the file name and receives the chosen one, `folder`
  // the chosen folder (ending in '/'); the caller joins them. False, with
  // both untouched, when the user cancelled or the dialog failed. The
  // filter and the last argument are not used.
  using Tarvo::CSaveFile::Run;
  virtual bool Run(const Tarvo::CFileFilter& unused, Tarvo::CDirectory& folder, Tarvo::CString& name, void* unused2);

  // The hook of the system dialog: 1 (with the dialog result 1) keeps the
  // dialog open, 0 lets it close.
  static UINT_PTR FileOkHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static bool HasInvalidCharacters(const Tarvo::CString& name);

 private:
  bool fConfirmReplace = true;
  bool fAllowInvalidNames = false;
};

}  // namespace kst
