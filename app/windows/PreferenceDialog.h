// The preferences: warning messages, the save-profile prompt, the profile
// folder, the image cache's size limit and folder (with Purge), and the
// ruler prompt. OK writes the controls back and saves the preferences file;
// Reset puts most of them back to their defaults at once.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/text/CString.h"
#include "framework/windows/CDialogs.h"

namespace Tarvo {
class CKeyboardMessage;
}

namespace kst {

class PreferenceDialog : public Tarvo::CDialog {
 public:
  static constexpr const char* kLayoutName = "PreferenceDialog.ulvo";

  // The application's form: placed centred a third of the way down, then
  // the layout is loaded into it.
  explicit PreferenceDialog(Tarvo::CMessenger* super);
  PreferenceDialog(Tarvo::CMessenger* super, const Tarvo::CLayoutItem& item);
  ~PreferenceDialog() override;
  // The dialog as Calibration > Preferences… opens it: the form above with
  // its layout loaded, owned by `super`.
  static std::unique_ptr<PreferenceDialog> Make(Tarvo::CMessenger* super);

  void Initialize() override;
  bool HandleCommand(const Tarvo::CCommandMessage& message) override;
  bool HandleKey(const Tarvo::CKeyboardMessage& message) override;
  bool TranslateKeyMessage(const Tarvo::CNativeMessage& m, bool force) override;

  void LoadControls();
  // False (the dialog stays) when a control is missing.
  bool Save();
  void ChooseProfileFolder() { ChooseFolder(true); }
  void ChooseCacheFolder() { ChooseFolder(false); }
  void PurgeCache();
  void ResetDefaults();

 private:
  // "P" and "p" while the dialog is shown, enabled and active.
  bool SwallowsKey(std::uint32_t character) const;
  void ChooseFolder(bool profile);
  void ShowPath(const char* id, const Tarvo::CString& path);

  // Where each chooser starts; empty until a folder is picked or Reset.
  Tarvo::CString fChosenProfileFolder;
  Tarvo::CString fChosenCacheFolder;
  // The full paths the middle-trimmed texts show.
  Tarvo::CString fShownProfileFolder;
  Tarvo::CString fShownCacheFolder;
};

// Deletes the cached image files of the current project's images.
void PurgeImageCache();

}  // namespace kst
