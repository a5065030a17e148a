// The preference dialog, headless: what OK stores (the full folder paths,
// not the shown texts), what Reset and the folder choosers do before a
// Cancel, the swallowed "P", and the Purge button with the cache files it
// deletes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/shell/Application.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/PreferenceDialog.h"
#include "framework/controls/CButtonControls.h"
#include "framework/controls/CEditNumber.h"
#include "framework/controls/CStaticText.h"
#include "framework/widgets/InstallWidgets.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/app/windows/DialogTestFolder.h"

namespace kst {
namespace {

// Each test drives a real PreferenceDialog by sending it commands or keys, with control ids built
// from this prefix and a short name. It then compares three places: the WorkProjectManager
// singleton, the preferences file on disk and the dialog's own controls. The fixture gives the
// singleton known values before the dialog is made, since the controls take their state from it,
// and puts a saved copy back afterwards so that nothing leaks into other tests.
constexpr const char* kIds = "Project/PreferenceDialog/";

class PreferenceDialogTest : public test::DialogTestFolder {
 protected:
  void SetUp() override {
    DialogTestFolder::SetUp();
    KestrinHeadlessReset();
    Tarvo::InstallWidgets();
    user_ = std::make_unique<kestrin_test::FreshUserFolders>();
    application_ = std::make_unique<Application>();
    application_->SetProject(WorkProjectManager::Get().NewProject());
    saved_ = std::make_unique<WorkProjectManager>(WorkProjectManager::Get());
    WorkProjectManager& preferences = WorkProjectManager::Get();
    // A long path, so that a test can tell the whole stored path from whatever the path text has
    // room to show.
    preferences.ProfileFolder =
        Tarvo::CString((folder_ + "/a rather long folder name for the profiles of lenses/").c_str());
    preferences.CacheFolder = Tarvo::CString((folder_ + "/cache/").c_str());
    preferences.CacheSizeLimit = 4.5;
    preferences.NotShowWarning = true;
    preferences.PromptForProfileLocation = false;
    preferences.ShowRulerPrompt = false;
    // Made only after the preferences above are set: the first test finds 4.5 already in the size
    // field.
    dialog_ = PreferenceDialog::Make(nullptr);
    dialog_->BeginExecution();
  }
  void TearDown() override {
    // The dialog goes first, while the application and preferences it works on still exist. The
    // singleton outlives the test, so it is restored by assignment, and the user folders go back
    // last of the three.
    dialog_.reset();
    WorkProjectManager::Get() = *saved_;
    application_.reset();
    user_.reset();
    KestrinHeadlessReset();
    DialogTestFolder::TearDown();
  }
  template <class T>
  T* Find(const char* name) const {
    // The cast gives null for a control of another type, so T must match the control's real class.
    return dynamic_cast<T*>(dialog_->FindSubViewByID(Tarvo::CObjID((std::string(kIds) + name).c_str()), true));
  }
  bool Press(const char* name) const {
    // Goes straight to the dialog's command handler with no sender, so the effects are complete on
    // return and no message loop is needed.
    return dialog_->HandleCommand(Tarvo::CCommandMessage(nullptr, Tarvo::CObjID((std::string(kIds) + name).c_str())));
  }
  std::string Shown(const char* name) const { return Find<Tarvo::CStaticText>(name)->GetText().ToUTF8String(); }

  std::unique_ptr<kestrin_test::FreshUserFolders> user_;
  std::unique_ptr<Application> application_;
  // A full copy by value, so later edits of the singleton do not reach it.
  std::unique_ptr<WorkProjectManager> saved_;
  std::unique_ptr<PreferenceDialog> dialog_;
};

TEST_F(PreferenceDialogTest, OkStoresTheControlsAndTheFullPaths) {
  EXPECT_TRUE(Find<Tarvo::CCheckButton>("NotShowWarningCheck")->IsOn());
  EXPECT_FALSE(Find<Tarvo::CCheckButton>("SaveProfileCheck")->IsOn());
  EXPECT_FALSE(Find<Tarvo::CCheckButton>("ShowRulerPromptCheck")->IsOn());
  auto* size = Find<Tarvo::CEditNumber>("SizeLimitEdit");
  EXPECT_EQ(size->GetValue().GetDouble(), 4.5);
  EXPECT_EQ(size->GetMinimum().GetDouble(), 1);
  EXPECT_EQ(size->GetMaximum().GetDouble(), 50);
  Find<Tarvo::CCheckButton>("ShowRulerPromptCheck")->Clicked();
  size->SetValue(Tarvo::CNumber(12.5));
  const std::string profiles = WorkProjectManager::Get().ProfileFolder.ToUTF8String();
  // Changed behind the dialog's back. If OK left the folder alone, "/elsewhere/" would remain;
  // finding the first path again proves that OK writes the one the dialog has kept since it was
  // made.
  WorkProjectManager::Get().ProfileFolder = Tarvo::CString("/elsewhere/");
  EXPECT_TRUE(Press("OKButton"));
  EXPECT_TRUE(dialog_->IsEnding());
  const WorkProjectManager& preferences = WorkProjectManager::Get();
  EXPECT_TRUE(preferences.ShowRulerPrompt);
  EXPECT_EQ(preferences.CacheSizeLimit, 12.5);
  EXPECT_EQ(preferences.ProfileFolder.ToUTF8String(), profiles);
  EXPECT_EQ(preferences.CacheFolder.ToUTF8String(), folder_ + "/cache/");
  // Saved to the preferences file.
  const auto read = WorkProjectManager::Read(WorkProjectManager::PreferencesFile());
  // The file is read back because the singleton alone would look right even if OK had saved
  // nothing.
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->CacheSizeLimit, 12.5);
  EXPECT_EQ(read->ProfileFolder.ToUTF8String(), profiles);
}

TEST_F(PreferenceDialogTest, ResetOrAPickedFolderBeforeCancel) {
  // A picked folder shows, and Cancel forgets it.
  const std::string picked = folder_ + "/picked";
  std::filesystem::create_directories(picked);
  Answer(picked);
  Press("ProfileLocateButton");
  // The chooser's answer has no final slash and the dialog adds one: "/picked" becomes "/picked/".
  EXPECT_EQ(Shown("ProfilePathText"), picked + "/");
  const std::string before = WorkProjectManager::Get().ProfileFolder.ToUTF8String();
  Press("CancelButton");
  EXPECT_TRUE(dialog_->IsEnding());
  EXPECT_EQ(WorkProjectManager::Get().ProfileFolder.ToUTF8String(), before);

  // Reset answered No changes nothing; Yes resets and saves at once, and a
  // Cancel after it keeps the defaults. The warning choice stays.
  KestrinHeadlessQueueMessageBoxAnswer(IDNO);
  // The answer is queued before the press because the message box opens and closes inside it. The
  // dialog is already ending from the Cancel above, yet it still takes commands.
  Press("ResetButton");
  EXPECT_EQ(WorkProjectManager::Get().CacheSizeLimit, 4.5);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"All settings will be set to default."}));
  KestrinHeadlessQueueMessageBoxAnswer(IDYES);
  Press("ResetButton");
  Press("CancelButton");
  const WorkProjectManager& preferences = WorkProjectManager::Get();
  EXPECT_EQ(preferences.CacheSizeLimit, 1.0);
  // SetUp made this and the ruler prompt false, so true can only come from the reset.
  EXPECT_TRUE(preferences.PromptForProfileLocation);
  EXPECT_TRUE(preferences.ShowRulerPrompt);
  EXPECT_TRUE(preferences.NotShowWarning);
  EXPECT_EQ(preferences.ProfileFolder.ToUTF8String(), WorkProjectManager::DefaultProfileFolder().ToUTF8String());
  // The reset also refreshes the open dialog, not just the stored preferences.
  EXPECT_EQ(Shown("ProfilePathText"), WorkProjectManager::DefaultProfileFolder().ToUTF8String());
  const auto read = WorkProjectManager::Read(WorkProjectManager::PreferencesFile());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->CacheSizeLimit, 1.0);
}

TEST_F(PreferenceDialogTest, PurgeDeletesTheCacheFilesAndStaysOffUntilReset) {
  ParentNode* root = application_->GetImageSetTree()->GetRoot();
  auto* group = new ParentNode(Tarvo::CString("group"), ParentNode::kGroup, ExifData());
  // The tree takes the node over, so the test does not delete it; the same holds for the image
  // below.
  root->AddChild(group);
  auto* image = new ParentNode(Tarvo::CString("a.dng"), ParentNode::kImage, ExifData());
  group->AddChild(image);
  const std::string cached = MakeFile("Kstlib-1-abcdef.tmp");
  // The image's own folder and file name lead to the cache file. The folder is folder_ itself, not
  // the "/cache/" folder set in the preferences.
  image->CacheFolder = Tarvo::CString(folder_.c_str());
  image->CacheFileName = Tarvo::CString("Kstlib-1-abcdef.tmp");
  auto* purge = Find<Tarvo::CPushButton>("PurgeButton");
  EXPECT_TRUE(purge->IsEnabledSelf());
  Press("PurgeButton");
  EXPECT_FALSE(std::filesystem::exists(cached));
  // The name is cleared along with the file, so the image does not point to a cache file that is
  // gone.
  EXPECT_TRUE(image->CacheFileName.IsEmpty());
  EXPECT_FALSE(purge->IsEnabledSelf());
  EXPECT_FALSE(dialog_->IsEnding());
  KestrinHeadlessQueueMessageBoxAnswer(IDYES);
  Press("ResetButton");
  // Reset turns the button on again although the only cached file has already been deleted.
  EXPECT_TRUE(purge->IsEnabledSelf());
}

TEST_F(PreferenceDialogTest, ATypedPDoesNothing) {
  dialog_->Show();
  dialog_->ActivateView();
  // Keys travel as window messages here, so the window must be shown and in front, and the field
  // must be the target, before any is sent.
  SetForegroundWindow(dialog_->GetHandle());
  auto* size = Find<Tarvo::CEditNumber>("SizeLimitEdit");
  size->BecomeTarget(true);
  size->SetText(Tarvo::CString("4"), false);
  // The 7 is the control: without it, a missing "P" could just mean that no key arrived at all.
  for (UINT key : {UINT('P'), UINT('7')}) {
    KestrinHeadlessKey(key, TRUE);
    KestrinHeadlessKey(key, FALSE);
  }
  MSG msg{};
  // Runs until the queue is empty rather than once per key, because TranslateMessage posts a
  // further character message for a key press.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The digit reaches the field, the "P" does not.
  EXPECT_EQ(size->GetText().ToUTF8String().find_first_of("Pp"), std::string::npos);
  // Only the presence of the 7 is checked, so it may join the "4" or replace it.
  EXPECT_NE(size->GetText().ToUTF8String().find('7'), std::string::npos);
}

}  // namespace
}  // namespace kst
