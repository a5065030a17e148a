/*
 * Shows the batch commands' dialogs through the application's framework. Each choosing method
 * builds its dialog, runs it and writes the caller's output string only after the user has
 * accepted, so a cancel leaves that string as it was. The progress methods share fProgress, which
 * is null unless a dialog is open; while it is null, updates do nothing. BeginProgress comes first
 * and EndProgress last, with IsCancelled called in between to process the dialog's events.
 */
#include "app/windows/BatchDialogs.h"

#include <memory>
#include <vector>

#include "app/shell/Application.h"
#include "app/shell/Setting.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/OpenFiles.h"
#include "app/windows/SaveFileExt.h"
#include "framework/controls/CProgressDialog.h"
#include "framework/core/files/CChooseFolder.h"
#include "framework/core/messaging/CSystemAlert.h"

namespace kst {

namespace {

constexpr std::uint32_t kDialogTag = 0x4D614F46;  // 'MaOF'

Tarvo::CFileFilter ProfileFilter() {
  return Tarvo::CFileFilter(Tarvo::CString("Camera Lens Profiles (*.lcp)"), Tarvo::CFileFilter::kAnyType,
                            Tarvo::CFileFilter::kAnyCreator, Tarvo::TextToCode(Tarvo::CString("lcp ")));
}

void OpenIn(Tarvo::CNavigator& dialog, const std::string& folder) {
  if (folder.empty()) return;
  try {
    dialog.SetDirectory(Tarvo::CDirectory(Tarvo::CPathText(Tarvo::CString(folder.c_str()))));
  } catch (...) {
    // A folder that no longer exists: the dialog opens in its own default.
  }
}

}  // namespace

// Defined here so that the header needs no progress-dialog include; EndProgress deletes it where
// the type is complete.
struct AppBatchDialogs::Progress {
  std::unique_ptr<Tarvo::CProgressDialog> dialog;
};

AppBatchDialogs::AppBatchDialogs() = default;

AppBatchDialogs::~AppBatchDialogs() { EndProgress(); }

bool AppBatchDialogs::ChooseFolder(const Tarvo::CString& prompt, std::string& folder) {
  Tarvo::CChooseFolder dialog(GetApplication(), 8, kDialogTag);
  dialog.SetMessage(prompt);
  Tarvo::CDirectory chosen;
  if (!dialog.Run(chosen)) return false;
  folder = chosen.GetPath().ToUTF8String();
  return true;
}

bool AppBatchDialogs::OpenOneFile(const Tarvo::CString& title, const std::string& folder, bool profiles,
                                  std::string& path) {
  OpenFiles dialog(GetApplication(), 0, kDialogTag);
  dialog.SetTitle(title);
  OpenIn(dialog, folder);
  if (profiles) {
    dialog.AddFilter(ProfileFilter());
  } else if (Application* application = GetApplication()) {
    dialog.AddFilter(application->GetRememberedImageFilter());
  }
  std::vector<Tarvo::CFile> files;
  // Accepting with no file counts as a cancel, which also keeps front() off an empty vector.
  if (!dialog.Run(files) || files.empty()) return false;
  path = files.front().GetPath().ToUTF8String();
  return true;
}

bool AppBatchDialogs::ChooseSaveFile(const std::string& name, std::string& path) {
  SaveFileExt dialog(GetApplication(), 0, kDialogTag);
  dialog.AddFilter(ProfileFilter());
  dialog.SetTitle(Tarvo::CString("$$$/Project/ZururFacade/SaveFileExt/Title=Save Profile").Localize());
  OpenIn(dialog, ProfileFolder());
  dialog.SetConfirmReplace(false);
  dialog.SetAllowInvalidNames(false);
  Tarvo::CDirectory folder;
  // Goes in as the proposed name and comes back as the one the user chose.
  Tarvo::CString chosen(name.c_str());
  if (!dialog.Run(Tarvo::CFileFilter(), folder, chosen, nullptr)) return false;
  path = folder.GetPath().ToUTF8String();
  // Adds a separator only where one is lacking: "C:/Profiles" and "a.lcp" give
  // "C:/Profiles/a.lcp", while "C:/" gives "C:/a.lcp".
  if (!path.empty() && path.back() != '/') path += '/';
  path += chosen.ToUTF8String();
  return true;
}

void AppBatchDialogs::Alert(const Tarvo::CString& text) { ShowApplicationAlert(text, 3); }

void AppBatchDialogs::BeginProgress(const Tarvo::CString& title, const Tarvo::CString& message) {
  // Closes a dialog left open by an earlier run, whose pointer would be lost on the next line.
  EndProgress();
  fProgress = new Progress;
  fProgress->dialog = std::make_unique<Tarvo::CProgressDialog>(GetApplication(), title, message, 0.5, true, true);
  fProgress->dialog->BeginProgress();
}

void AppBatchDialogs::SetProgressMessage(const Tarvo::CString& message) {
  if (fProgress) fProgress->dialog->SetMessage(message, true);
}

void AppBatchDialogs::SetProgress(double done, double total) {
  if (fProgress) fProgress->dialog->SetProgress(done, total);
}

// A false from ProcessEvents means Cancel, hence the negation. With no dialog open the answer is
// false and the work goes on.
bool AppBatchDialogs::IsCancelled() { return fProgress && !fProgress->dialog->ProcessEvents(0); }

void AppBatchDialogs::EndProgress() {
  if (!fProgress) return;
  fProgress->dialog->EndProgress();
  delete fProgress;
  // Cleared so that a second call, such as the destructor's, returns at once instead of deleting
  // twice.
  fProgress = nullptr;
}

std::string AppBatchDialogs::ProfileFolder() { return WorkProjectManager::Get().GetProfileFolder().ToUTF8String(); }

std::string AppBatchDialogs::Creator() { return gProfileAuthor.ToUTF8String(); }

std::string AppBatchDialogs::Website() { return gProfileAuthorEmail.ToUTF8String(); }

}  // namespace kst
