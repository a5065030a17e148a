// The main window with the panes of this library: every layout class the
// program names has its own builder, and the window is made of them.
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
#include "app/windows/ImagePreview.h"
#include "app/windows/ImagePreviewTool.h"
#include "app/windows/ImageSet.h"
#include "app/windows/PhysicalDimensionPane.h"
#include "app/windows/PreviewRulerTarget.h"
#include "app/windows/ProfileGenerator.h"
#include "app/windows/SettingPane.h"
#include "app/windows/ShellWindowServices.h"
#include "app/windows/Thumbnail.h"
#include "tests/app/shell/FreshUserFolders.h"

namespace {

// The count is pinned next to the empty placeholder list because that list would prove little if
// no class names were registered. Adding or removing a layout class means changing the 22 too.
TEST(MainWindowBuilders, EveryLayoutClassHasItsOwnBuilder) {
  kst::RegisterApplicationIdentifiers();
  EXPECT_EQ(kst::ApplicationLayoutClassNames().size(), 22u);
  EXPECT_EQ(kst::PlaceholderLayoutClasses(), std::vector<std::string>{});
}

TEST(MainWindowBuilders, TheMainWindowFindsThePanesOfTheirOwnClasses) {
  kestrin_test::FreshUserFolders user;
  // The services go in before the window is built and come out after the inner block has destroyed
  // the application, so they are in place for the window's whole life.
  kst::InstallShellWindowServices();
  {
    kst::Application app;
    app.SetProject(kst::WorkProjectManager::Get().NewProject());
    app.EnsureMainWindow();
    kst::BrowserWindow* window = app.GetBrowserWindow();
    ASSERT_NE(window, nullptr);
    // A null cast means either that the pane is absent or that it has another class, so one check
    // covers both. These are EXPECTs so that one run reports every wrong pane.
    EXPECT_NE(dynamic_cast<kst::ImageSet*>(window->GetImageSet()), nullptr);
    EXPECT_NE(dynamic_cast<kst::CustomSet*>(window->GetCustomSet()), nullptr);
    EXPECT_NE(dynamic_cast<kst::ProfileGenerator*>(window->GetProfileGenerator()), nullptr);
    EXPECT_NE(dynamic_cast<kst::ImagePreview*>(window->GetImagePreview()), nullptr);
    EXPECT_NE(dynamic_cast<kst::ImagePreviewTool*>(window->GetImagePreviewTool()), nullptr);
    EXPECT_NE(dynamic_cast<kst::Thumbnail*>(window->GetThumbnail()), nullptr);
    EXPECT_NE(dynamic_cast<kst::SettingPane*>(window->GetSettingPane()), nullptr);
    EXPECT_NE(dynamic_cast<kst::PhysicalDimensionPane*>(window->FindSubViewByID(
                  kst::ObjectId("Project/View/PhysicalDimensionPane/CheckerboardInfo/PhysicalDimensionPane"), true)),
              nullptr);
    EXPECT_NE(dynamic_cast<kst::CustomSizeBar*>(
                  window->FindSubViewByID(kst::ObjectId("Project/BrowserWindow/RightTabSizer"), true)),
              nullptr);
    // The ruler measures into this window's settings pane.
    auto* preview = dynamic_cast<kst::ImagePreview*>(window->GetImagePreview());
    // From here a null stops the test, as the pointer is dereferenced next.
    ASSERT_NE(preview, nullptr);
    auto* ruler = dynamic_cast<kst::PreviewRulerTarget*>(preview->GetRulerTarget());
    ASSERT_NE(ruler, nullptr);
    // Two nulls would compare equal here; the settings pane check above is what reports that case.
    EXPECT_EQ(ruler->GetSettingPane(), dynamic_cast<kst::SettingPane*>(window->GetSettingPane()));
    // The generator's background thread comes back through the services.
    EXPECT_EQ(window->HandBackFinishedTasks(), 0u);
  }
  kst::SetWindowServices(nullptr);
}

}  // namespace
