// Test support of the settings pane: a shown, active window holding the
// pane built from its layout resource, and a project tree of a profile, an
// image set with two focus-distance groups (one with a sub-group) and an
// image.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/ParentNode.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/SettingPane.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/widgets/InstallWidgets.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"

namespace kst::test {

inline void PumpMessages() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

inline ParentNode* AddNode(ParentNode* parent, const char* name, int32_t kind = ParentNode::kGroup) {
  auto* node = new ParentNode(Tarvo::CString(name), kind, ExifData());
  parent->AddChild(node);
  return node;
}

class SettingPaneWindow : public Tarvo::CWindow {
 public:
  // Framed for the screen, a plain popup headless.
  explicit SettingPaneWindow(bool framed = false) : Tarvo::CWindow(Describe(framed)) { BeginExecution(); }
  // Once the layout is built, so that its views join the active window.
  void ShowActive() {
    Show();
    ActivateView();
    SetForegroundWindow(GetHandle());
    PumpMessages();
  }
  ~SettingPaneWindow() override { EndExecution(); }
  static Tarvo::CWindowDescription Describe(bool framed) {
    Tarvo::CWindowDescription d;
    d.kind = framed ? Tarvo::kWin_Document : Tarvo::kWin_PlainToolPopup;
    d.features = Tarvo::kWin_CanTarget | Tarvo::kWin_CanMove | Tarvo::kWin_CanClose;
    d.placement = Tarvo::CWindowPlacement(Tarvo::kWinState_Normal, Tarvo::CRectL{60, 26, 480, 790});
    return d;
  }
};

class SettingPaneTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("KESTRIN_APP_X11_TEST")) KestrinHeadlessReset();
    Tarvo::SetDesktopHost(&host_);
    Tarvo::InstallWidgets();
    // As the program starts: the application's placeholders must leave the
    // real builders in place.
    RegisterApplicationIdentifiers();
    WorkProjectManager& preferences = WorkProjectManager::Get();
    saved_ = std::make_unique<WorkProjectManager>(preferences);
    preferences.NumberInRow = 27;
    preferences.NumberInColumn = 45;
    preferences.PhysicalDimension = 54.0;
    preferences.PhysicalDimensionDisplayUnit = kUnitPoints;
    preferences.PhysicalDimensionUnit = kUnitPoints;
    window_ = std::make_unique<SettingPaneWindow>();
    ASSERT_NE(
        Tarvo::LoadPaneLayout(Tarvo::CLayoutSource::Text("CPane(view_options: kView_Target) { SettingPane(view_id: "
                                                         "'Project/SettingPane', view_options: kView_Target); }"),
                              window_.get()),
        nullptr);
    pane_ = dynamic_cast<SettingPane*>(window_->FindSubViewByID(Tarvo::CObjID("Project/SettingPane"), true));
    ASSERT_NE(pane_, nullptr);
    pane_->BindControls(nullptr);
    window_->ShowActive();
    BuildTree();
  }
  void TearDown() override {
    window_.reset();
    delete root_;
    WorkProjectManager::Get() = *saved_;
    Tarvo::SetDesktopHost(nullptr);
  }

  void BuildTree() {
    root_ = new ParentNode(Tarvo::CString("Base"), ParentNode::kGroup, ExifData());
    profile_ = AddNode(root_, "profile");
    imageSet_ = AddNode(profile_, "set");
    group_ = AddNode(imageSet_, "group a");
    subGroup_ = AddNode(group_, "group a1");
    sibling_ = AddNode(imageSet_, "group b");
    image_ = AddNode(group_, "image.dng", ParentNode::kImage);
  }

  template <class T>
  T* Find(const char* id) const {
    return dynamic_cast<T*>(pane_->FindSubViewByID(Tarvo::CObjID(id), true));
  }

  Tarvo::CHeadlessDesktopHost host_;
  std::unique_ptr<WorkProjectManager> saved_;
  std::unique_ptr<SettingPaneWindow> window_;
  SettingPane* pane_ = nullptr;
  ParentNode* root_ = nullptr;
  ParentNode* profile_ = nullptr;
  ParentNode* imageSet_ = nullptr;
  ParentNode* group_ = nullptr;
  ParentNode* subGroup_ = nullptr;
  ParentNode* sibling_ = nullptr;
  ParentNode* image_ = nullptr;
};

}  // namespace kst::test
