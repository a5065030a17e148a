#include "app/windows/PreferenceDialog.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "app/shell/Application.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/shell/WorkProjectManager.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "framework/controls/CButtonControls.h"
#include "framework/controls/CEditNumber.h"
#include "framework/controls/CStaticText.h"
#include "framework/core/files/CChooseFolder.h"
#include "framework/core/files/CDirectory.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/windows/CViewBuilder.h"
#include "framework/windows/CWindowPlacement.h"

namespace kst {
namespace {

constexpr const char* kWarningCheck = "Project/PreferenceDialog/NotShowWarningCheck";
constexpr const char* kSaveProfileCheck = "Project/PreferenceDialog/SaveProfileCheck";
constexpr const char* kRulerCheck = "Project/PreferenceDialog/ShowRulerPromptCheck";
constexpr const char* kProfilePath = "Project/PreferenceDialog/ProfilePathText";
constexpr const char* kCachePath = "Project/PreferenceDialog/CachePathText";
constexpr const char* kSizeField = "Project/PreferenceDialog/SizeLimitEdit";
constexpr const char* kPurgeButton = "Project/PreferenceDialog/PurgeButton";
constexpr std::uint32_t kFolderNavigatorCode = 0x4B737446;  // 'KstF', both choosers

Tarvo::CWindowBuilder<PreferenceDialog> gPreferenceDialogBuilder("PreferenceDialog");

Tarvo::CWindowPlacement DialogPlacement() {
  Tarvo::CWindowPlacement placement(0, Tarvo::CPointL{0, 0}, Tarvo::CPointL{-50, -33});
  placement.state = Tarvo::kWinState_Default;
  return placement;
}

bool IsFolder(const Tarvo::CString& path) {
  std::error_code ignored;
  return !path.IsEmpty() && std::filesystem::is_directory(path.ToUTF8String(), ignored);
}

const Tarvo::CString& CacheFolderOf(WorkProjectManager& preferences) {
  if (preferences.CacheFolder.IsEmpty()) preferences.CacheFolder = WorkProjectManager::DefaultCacheFolder();
  return preferences.CacheFolder;
}

}  // namespace

void PurgeImageCache() {
  PurgeCacheFolder(CacheFolderOf(WorkProjectManager::Get()).ToUTF8String());
  std::error_code ignored;
  Application* application = GetApplication();
  ImageSetTree* tree = application ? application->GetImageSetTree() : nullptr;
  if (!tree || !tree->GetRoot()) return;
  std::vector<ParentNode*> images;
  ParentNode::CollectImages(tree->GetRoot(), images, true);
  for (ParentNode* image : images) {
    if (image->CacheFileName.IsEmpty() || image->CacheFolder.IsEmpty()) continue;
    std::filesystem::remove(
        std::filesystem::path(image->CacheFolder.ToUTF8String()) / image->CacheFileName.ToUTF8String(), ignored);
    image->CacheFileName = Tarvo::CString();
    image->CacheFolder = Tarvo::CString();
  }
}

PreferenceDialog::PreferenceDialog(Tarvo::CMessenger* super)
    : CDialog(super, Tarvo::kWin_CanMove | Tarvo::kWin_CanTarget | Tarvo::kWin_CanBullseye, DialogPlacement(),
              Tarvo::CObjID("Project/Dialog/PreferenceDialog")) {}

PreferenceDialog::PreferenceDialog(Tarvo::CMessenger* super, const Tarvo::CLayoutItem& item) : CDialog(super, item) {}

PreferenceDialog::~PreferenceDialog() = default;

std::unique_ptr<PreferenceDialog> PreferenceDialog::Make(Tarvo::CMessenger* super) {
  auto dialog = std::make_unique<PreferenceDialog>(super);
  Tarvo::CLayoutContext context;
  context.LoadWindow(Tarvo::CLayoutSource::Resource(kLayoutName), *dialog);
  return dialog;
}

void PreferenceDialog::Initialize() {
  CDialog::Initialize();
  LoadControls();
}

void PreferenceDialog::ShowPath(const char* id, const Tarvo::CString& path) {
  if (auto* text = dynamic_cast<Tarvo::CStaticText*>(FindSubViewByID(Tarvo::CObjID(id), true))) text->SetText(path);
}

void PreferenceDialog::LoadControls() {
  WorkProjectManager& preferences = WorkProjectManager::Get();
  const auto check = [this](const char* id) {
    return dynamic_cast<Tarvo::CCheckButton*>(FindSubViewByID(Tarvo::CObjID(id), true));
  };
  Tarvo::CCheckButton* box = check(kSaveProfileCheck);
  if (!box) return;
  box->SetOn(preferences.PromptForProfileLocation);
  if (!(box = check(kWarningCheck))) return;
  box->SetOn(preferences.NotShowWarning);
  if (!(box = check(kRulerCheck))) return;
  box->SetOn(preferences.ShowRulerPrompt);
  if (!FindSubViewByID(Tarvo::CObjID(kProfilePath), true)) return;
  fShownProfileFolder = preferences.GetProfileFolder();
  ShowPath(kProfilePath, fShownProfileFolder);
  auto* size = dynamic_cast<Tarvo::CEditNumber*>(FindSubViewByID(Tarvo::CObjID(kSizeField), true));
  if (!size) return;
  size->SetValue(Tarvo::CNumber(preferences.CacheSizeLimit));
  if (!FindSubViewByID(Tarvo::CObjID(kCachePath), true)) return;
  fShownCacheFolder = CacheFolderOf(preferences);
  ShowPath(kCachePath, fShownCacheFolder);
}

bool PreferenceDialog::Save() {
  WorkProjectManager& preferences = WorkProjectManager::Get();
  const auto check = [this](const char* id) {
    return dynamic_cast<Tarvo::CCheckButton*>(FindSubViewByID(Tarvo::CObjID(id), true));
  };
  Tarvo::CCheckButton* box = check(kSaveProfileCheck);
  if (!box) return false;
  preferences.PromptForProfileLocation = box->IsOn();
  if (!(box = check(kWarningCheck))) return false;
  preferences.NotShowWarning = box->IsOn();
  if (!(box = check(kRulerCheck))) return false;
  preferences.ShowRulerPrompt = box->IsOn();
  // The full paths, not the middle-trimmed texts that show them.
  if (!FindSubViewByID(Tarvo::CObjID(kProfilePath), true)) return false;
  preferences.SetProfileFolder(fShownProfileFolder);
  auto* size = dynamic_cast<Tarvo::CEditNumber*>(FindSubViewByID(Tarvo::CObjID(kSizeField), true));
  if (!size) return false;
  preferences.CacheSizeLimit = size->GetValue().GetDouble();
  if (!FindSubViewByID(Tarvo::CObjID(kCachePath), true)) return false;
  preferences.CacheFolder = fShownCacheFolder;
  WorkProjectManager::Save();
  RequestEnd(true);
  return true;
}

void PreferenceDialog::ChooseFolder(bool profile) {
  Tarvo::CChooseFolder chooser(this, 0, kFolderNavigatorCode);
  chooser.SetTitle(
      Tarvo::CString(profile ? "$$$/Project/PreferenceDialog/ProfileLocation/Picker/Title=Select Profile Folder"
                             : "$$$/Project/PreferenceDialog/CacheLocation/Picker/Title=Select Cache Folder"));
  chooser.SetActionButtonLabel(Tarvo::CString(profile
                                                  ? "$$$/Project/PreferenceDialog/ProfileLocation/Picker/Action=Select"
                                                  : "$$$/Project/PreferenceDialog/CacheLocation/Picker/Action=Select"));
  Tarvo::CString& chosen = profile ? fChosenProfileFolder : fChosenCacheFolder;
  WorkProjectManager& preferences = WorkProjectManager::Get();
  const Tarvo::CString start = IsFolder(chosen) ? chosen
                               : profile        ? preferences.GetProfileFolder()
                                                : CacheFolderOf(preferences);
  try {
    chooser.SetDirectory(Tarvo::CDirectory(Tarvo::CPathText(start)));
  } catch (...) {
    // A folder that is gone: the chooser opens in its own default.
  }
  Tarvo::CDirectory folder;
  if (!chooser.Run(folder)) return;
  chosen = folder.GetPath();
  // Written to the preferences only by OK.
  (profile ? fShownProfileFolder : fShownCacheFolder) = chosen;
  ShowPath(profile ? kProfilePath : kCachePath, chosen);
}

void PreferenceDialog::PurgeCache() {
  if (Tarvo::CView* purge = FindSubViewByID(Tarvo::CObjID(kPurgeButton), true)) purge->Disable();
  PurgeImageCache();
}

void PreferenceDialog::ResetDefaults() {
  Tarvo::CString message(
      "$$$/Project/PreferenceDialog/SettingDefaultWarning/Message=All settings will be set to default.");
  message.Localize();
  if (Tarvo::ShowSystemAlert({2, 2, 0, message, Tarvo::CString(), GetDialogTitle(), Tarvo::AlertYes(), GetHandle()}) !=
      Tarvo::AlertYes())
    return;
  WorkProjectManager& preferences = WorkProjectManager::Get();
  preferences.PromptForProfileLocation = true;
  preferences.ShowRulerPrompt = true;
  preferences.SetProfileFolder(WorkProjectManager::DefaultProfileFolder());
  preferences.CacheSizeLimit = 1.0;
  preferences.CacheFolder = WorkProjectManager::DefaultCacheFolder();
  WorkProjectManager::Save();
  if (IsFolder(preferences.ProfileFolder)) fChosenProfileFolder = preferences.ProfileFolder;
  if (IsFolder(preferences.CacheFolder)) fChosenCacheFolder = preferences.CacheFolder;
  PurgeCache();
  if (Tarvo::CView* purge = FindSubViewByID(Tarvo::CObjID(kPurgeButton), true)) purge->Enable();
  if (IsVisible()) {
    LoadControls();
    Refresh();
  }
}

bool PreferenceDialog::HandleCommand(const Tarvo::CCommandMessage& message) {
  const Tarvo::CObjID id = message.GetID();
  if (id == Tarvo::CObjID("Project/PreferenceDialog/OKButton")) return Save();
  if (id == Tarvo::CObjID("Project/PreferenceDialog/CancelButton")) {
    RequestEnd(true);
    return true;
  }
  if (id == Tarvo::CObjID("Project/PreferenceDialog/ResetButton")) {
    ResetDefaults();
    return true;
  }
  if (id == Tarvo::CObjID("Project/PreferenceDialog/ProfileLocateButton")) {
    ChooseProfileFolder();
    return true;
  }
  if (id == Tarvo::CObjID("Project/PreferenceDialog/CacheLocateButton")) {
    ChooseCacheFolder();
    return true;
  }
  if (id == Tarvo::CObjID(kPurgeButton)) {
    PurgeCache();
    return true;
  }
  return CDialog::HandleCommand(message);
}

bool PreferenceDialog::SwallowsKey(std::uint32_t character) const {
  return (character == 'P' || character == 'p') && IsVisible() && IsEnabled() && IsViewActive();
}

bool PreferenceDialog::TranslateKeyMessage(const Tarvo::CNativeMessage& m, bool force) {
  // Before the focused control sees it: the size field would take the
  // letter into its text.
  const bool character = m.message == WM_CHAR || m.message == WM_SYSCHAR;
  if (character && SwallowsKey(static_cast<std::uint32_t>(m.wParam))) return true;
  return CDialog::TranslateKeyMessage(m, force);
}

bool PreferenceDialog::HandleKey(const Tarvo::CKeyboardMessage& message) {
  if (SwallowsKey(message.GetCharacter())) return true;
  return CDialog::HandleKey(message);
}

}  // namespace kst
