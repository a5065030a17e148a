// The save-file dialog: proposes a name, preselects the filter that fits
// the type being saved, supplies a default extension and asks before
// replacing a file unless told not to.
#pragma once

#include <cstdint>

#include "framework/core/files/CNavigator.h"
#include "platform/WinCommDlg.h"

namespace Tarvo {

class CSaveFile : public CNavigator {
 public:
  // Called once per run with the dialog window when it has been set up.
  using Callback = void (*)(HWND dialog, std::intptr_t userData);

  CSaveFile(CMessenger* owner, std::uint32_t options, std::uint32_t creator);

  // `name` proposes the file name (it may hold folders) and receives the
  // chosen one; `folder` receives the chosen folder. False (outputs
  // unchanged) when cancelled or when the dialog fails. The fourth
  // argument is not used.
  virtual bool Run(const CFileFilter& type, CDirectory& folder, CString& name, void* unused, Callback callback,
                   std::intptr_t userData);
  // 0; a CDN_INITDONE notification calls the callback first.
  virtual std::int32_t HandleHookMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool wide);

  void SetSuppressReplacePrompt(bool suppress) {
    SetOptions(suppress ? (GetOptions() | kSuppressReplacePrompt) : (GetOptions() & ~kSuppressReplacePrompt));
  }
  std::uint16_t GetTemplate() const { return fTemplate; }

  static UINT_PTR HookProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  // Derived classes embed a dialog template of the program.
  void SetTemplate(std::uint16_t id) { fTemplate = id; }

 private:
  Callback fCallback = nullptr;
  std::intptr_t fUserData = 0;
  std::uint16_t fTemplate = 0;
};

// The filter index (1-based, 0 for none) that the dialog preselects for a
// type: the first filter whose first type and first extension `type`
// accepts.
std::uint32_t PreselectedFilterIndex(const std::vector<CFileFilter>& filters, const CFileFilter& type);

}  // namespace Tarvo
