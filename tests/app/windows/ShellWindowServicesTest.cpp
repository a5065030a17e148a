/*
 * Runs the open and save dialogs with queued answers in place of a user, partly through
 * Application and partly on the service itself. An answer or a cancel has to be queued before the
 * call that runs the dialog; the result is then checked, and in the project test also the
 * arguments the dialog was started with.
 */
#include "app/windows/ShellWindowServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell/Application.h"
#include "app/shell/WorkProjectManager.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/app/windows/DialogTestFolder.h"

namespace kst {
namespace {

class ShellWindowServicesTest : public test::DialogTestFolder {
 protected:
  void SetUp() override {
    DialogTestFolder::SetUp();
    SetWindowServices(&services);
  }
  // Unregisters the service first, while the member it points to still exists: the fixture's
  // members are destroyed only after TearDown.
  void TearDown() override {
    SetWindowServices(nullptr);
    WorkProjectManager::Shutdown();
    DialogTestFolder::TearDown();
  }
  // Every argument of the dialogs run since the last call.
  static std::vector<std::string> Arguments() {
    // Flattens the calls into one list and takes them off the record, so a second call sees only
    // dialogs run in between.
    std::vector<std::string> all;
    for (const auto& call : KestrinTakeDialogCalls()) all.insert(all.end(), call.begin(), call.end());
    return all;
  }
  static bool HasArgument(const std::vector<std::string>& args, const std::string& part) {
    return std::any_of(args.begin(), args.end(),
                       [&](const std::string& a) { return a.find(part) != std::string::npos; });
  }

  kestrin_test::FreshUserFolders user;
  ShellWindowServices services;
};

TEST_F(ShellWindowServicesTest, TheProjectDialogsProposeTheUntitledNameAndAnswerThePath) {
  Application app;
  WorkProjectManager::Get().ProjectSaveFolder = Tarvo::CString::FromUTF8(folder_);
  Answer(folder_ + "/Mine.lcpp");
  EXPECT_EQ(app.SaveProjectDialog().ToUTF8String(), folder_ + "/Mine.lcpp");
  // Kept in a variable because three checks read it and the record is now empty.
  const std::vector<std::string> save = Arguments();
  EXPECT_TRUE(HasArgument(save, folder_ + "/Untitled Project.lcpp")) << testing::PrintToString(save);
  EXPECT_TRUE(HasArgument(save, "Save Project"));
  EXPECT_TRUE(HasArgument(save, "Kelbo Kestrin Projects (*.lcpp)"));

  const std::string project = MakeFile("old.lcpp");
  Answer(project);
  EXPECT_EQ(app.OpenProjectDialog().ToUTF8String(), project);
  EXPECT_TRUE(HasArgument(Arguments(), "Open Project"));
  // A cancelled dialog gives an empty path, for opening and for saving alike.
  Cancel();
  EXPECT_TRUE(app.OpenProjectDialog().IsEmpty());
  Cancel();
  EXPECT_TRUE(app.SaveProjectDialog().IsEmpty());
}

TEST_F(ShellWindowServicesTest, TheImageDialogTakesSeveralFilesAndClaimsNoFilterItCannotKnow) {
  Application app;
  WindowServices::FileDialog dialog;
  dialog.multiple = true;
  dialog.folder = Tarvo::CString::FromUTF8(folder_);
  app.AddImageFilters(dialog.filters);
  dialog.selected = app.GetJPEGFilter();
  const std::string a = MakeFile("a.jpg"), b = MakeFile("b.jpg");
  // Both paths answer a single dialog, and the order given here is the order expected in files.
  KestrinHeadlessQueueDialogAnswers({KestrinNativeToPath(a), KestrinNativeToPath(b)});
  ASSERT_TRUE(services.RunOpenDialog(dialog));
  ASSERT_EQ(dialog.files.size(), 2u);
  EXPECT_EQ(dialog.files[0].ToUTF8String(), a);
  EXPECT_EQ(dialog.files[1].ToUTF8String(), b);
  // zenity does not say which filter was shown: the files' kind decides.
  EXPECT_TRUE(dialog.chosenFilter.GetName().IsEmpty());
  EXPECT_FALSE(dialog.bufferTooSmall);

  // A fresh request, so the empty list is not confused with the two files above.
  WindowServices::FileDialog cancelled;
  Cancel();
  EXPECT_FALSE(services.RunOpenDialog(cancelled));
  EXPECT_TRUE(cancelled.files.empty());
}

}  // namespace
}  // namespace kst
