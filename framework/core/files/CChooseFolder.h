// The folder chooser: the user picks an existing folder; a caller's test
// can refuse folders one by one.
#pragma once

#include "framework/core/files/CNavigator.h"
#include "platform/WinCommDlg.h"

namespace Tarvo {

class CChooseFolder : public CNavigator {
 public:
  using Callback = bool (*)(const CDirectory& folder, void* userData);

  CChooseFolder(CMessenger* owner, std::uint32_t options, std::uint32_t creator);

  virtual void SetCallback(Callback callback, void* userData) {
    fCallback = callback;
    fUserData = userData;
  }
  // False (folder unchanged) when cancelled or when the choice has no path.
  virtual bool Run(CDirectory& folder);
  virtual bool AcceptFolder(const CDirectory&) { return true; }
  // Title, confirming-button text and first selection.
  virtual void OnInitialized(HWND window, LPARAM lParam);
  // Enables the confirming button only for an existing folder that
  // AcceptFolder and the callback accept.
  virtual void OnSelectionChanged(HWND window, PCIDLIST_ABSOLUTE item);
  virtual void OnShellInterface(LPARAM) {}
  virtual std::int32_t HandleBrowseMessage(HWND window, UINT message, LPARAM lParam);

  // The browser's callback: `data` is the dialog. Whatever the dialog
  // throws is dropped; the browser carries on.
  static int BrowseCallback(HWND window, UINT message, LPARAM lParam, LPARAM data);

 private:
  Callback fCallback = nullptr;
  void* fUserData = nullptr;
};

}  // namespace Tarvo
