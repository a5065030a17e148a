// The open-file dialog: one existing file, returned as its folder and name.
#pragma once

#include "framework/core/files/CNavigator.h"
#include "framework/core/files/CVolEntry.h"
#include "platform/WinCommDlg.h"

namespace Tarvo {

class COpenFile : public CNavigator {
 public:
  COpenFile(CMessenger* owner, std::uint32_t options, std::uint32_t creator);

  // Stored for derived classes; the dialog itself does not call it.
  virtual void SetCallback(void* callback, void* userData) {
    fCallback = callback;
    fUserData = userData;
  }
  // False (outputs unchanged) when cancelled; throws CSystemError 2 when
  // the chosen file is gone by the time the dialog closes.
  virtual bool Run(CDirectory& folder, CString& name);
  virtual bool ChooseFile(CFile& file);
  virtual bool AcceptEntry(const CVolEntry&) { return true; }
  // 1 for every CDN_INCLUDEITEM, so that every item is shown; else 0.
  virtual std::int32_t HandleHookMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool wide);

  void* GetCallback() const { return fCallback; }
  void* GetUserData() const { return fUserData; }

  // The hook the system dialog calls: the running open dialog's
  // HandleHookMessage, 0 when none runs.
  static UINT_PTR HookProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void* fCallback = nullptr;
  void* fUserData = nullptr;
};

}  // namespace Tarvo
