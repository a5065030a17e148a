// The main window with the panes of this library: every layout class the
// program names has its own builder, except those still being built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/Application.h"
#include "app/shell/BrowserWindow.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/CustomSet.h"
#include "app/windows/CustomSizeBar.h"
#include "app/windows/ImageSet.h"
#include "app/windows/ProfileGenerator.h"
#include "app/windows/ShellWindowServices.h"
#include "tests/app/shell/FreshUserFolders.h"

namespace {

// The one place to tighten as the remaining panes and dialogs land.
const std::vector<std::string> kStillPlaceholders = {"AppendProfileDialog",
                                                     "ChooseImageTypeDialog",
                                                     "DeleteGroupPromptDialog",
                                                     "PreferenceDialog",
                                                     "RulerPromptDialog",
                                                     "SendEmailDialog",
                                                     "ImagePreview",
                                                     "ImagePreviewTool",
                                                     "PhysicalDimensionPane",
                                                     "SettingPane",
                                                     "Thumbnail"};

TEST(MainWindowBuilders, EveryLayoutClassButThoseStillBeingBuiltHasItsOwnBuilder) {
  kst::RegisterApplicationIdentifiers();
  EXPECT_EQ(kst::ApplicationLayoutClassNames().size(), 22u);
  EXPECT_EQ(kst::PlaceholderLayoutClasses(), kStillPlaceholders);
}

TEST(MainWindowBuilders, TheMainWindowFindsThePanesOfTheirOwnClasses) {
  kestrin_test::FreshUserFolders user;
  kst::InstallShellWindowServices();
  {
    kst::Application app;
    app.SetProject(kst::WorkProjectManager::Get().NewProject());
    app.EnsureMainWindow();
    kst::BrowserWindow* window = app.GetBrowserWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(dynamic_cast<kst::ImageSet*>(window->GetImageSet()), nullptr);
    EXPECT_NE(dynamic_cast<kst::CustomSet*>(window->GetCustomSet()), nullptr);
    EXPECT_NE(dynamic_cast<kst::ProfileGenerator*>(window->GetProfileGenerator()), nullptr);
    EXPECT_NE(dynamic_cast<kst::CustomSizeBar*>(
                  window->FindSubViewByID(kst::ObjectId("Project/BrowserWindow/RightTabSizer"), true)),
              nullptr);
    // The generator's background thread comes back through the services.
    EXPECT_EQ(window->HandBackFinishedTasks(), 0u);
  }
  kst::SetWindowServices(nullptr);
}

}  // namespace
