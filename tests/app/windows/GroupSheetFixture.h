// A headless main window part for the group sheet's tests: the Generate
// Profiles button, the Profiles list, a stand-in settings pane that records what it was
// handed, the group pane with its sheet, over a real project whose image
// set holds groups of images.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/Application.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "app/shell/WorkSpace.h"
#include "app/windows/CustomSet.h"
#include "app/windows/CustomSetNode.h"
#include "app/windows/CustomSetPane.h"
#include "app/windows/ImageSet.h"
#include "app/windows/ImageSetPane.h"
#include "app/windows/ProfileGenerator.h"
#include "framework/controls/CButtonControls.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/StartUp.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/windows/CInputEvents.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CWindow.h"
#include "platform/WinKernel.h"
#include "platform/WinUser.h"
#include "tests/app/windows/DialogTestFolder.h"

namespace kst::test {

// Builds a browser window over a real project and lets tests press rows of the group sheet, then
// look at what the sheet broadcast or showed. SetUp makes the application and its project first,
// loads the panes from a layout text, connects list and sheet in both directions, and fills the
// tree with groups and images. Tests name tree nodes; the press helpers turn a node into its row
// and a point in the sheet. TearDown drops the window before the application, since the settings
// stub in it holds plain pointers to tree nodes.
class GroupSheetHost : public Tarvo::CWindow {
 public:
  GroupSheetHost() : CWindow(Describe()) { BeginExecution(); }
  ~GroupSheetHost() override { EndExecution(); }
  // Static because it runs in the constructor's initialiser list, before the CWindow base exists.
  static Tarvo::CWindowDescription Describe() {
    Tarvo::CWindowDescription d;
    d.kind = Tarvo::kWin_Document;
    d.features = Tarvo::kWin_CanTarget;
    d.placement = Tarvo::CWindowPlacement(Tarvo::kWinState_Normal, Tarvo::CRectL{40, 40, 360, 400});
    return d;
  }
};

// What the settings pane was handed, in order.
class SettingsStub : public Tarvo::CPane, public SettingPaneView {
 public:
  explicit SettingsStub(Tarvo::CView* super)
      : CPane(super, Tarvo::CRectL{0, 0, 10, 10}, 0, 0, Tarvo::CObjID(kSettingPaneKey)) {}
  // Null before the first ShowGroup call and also when the last call handed over null, since nulls
  // are recorded too; shown.size() tells the two apart.
  ParentNode* GetShownGroup() const override { return shown.empty() ? nullptr : shown.back(); }
  uint32_t GetCurrentTabIndex() const override { return 1; }
  void SelectTab(uint32_t) override {}
  void SetPaneEnabled(bool on) override { enabled = on; }
  void ShowGroup(ParentNode* group) override { shown.push_back(group); }
  std::vector<ParentNode*> shown;
  // Starts false, so a test that finds it true knows SetPaneEnabled(true) was called.
  bool enabled = false;
};

struct HeardBroadcast {
  std::string what;
  ParentNode* value;
};

struct BroadcastLog : Tarvo::CListener {
  std::vector<HeardBroadcast> heard;
  // Casts the value of whatever broadcast arrives, so it is a node only for messages that carry
  // one. Check the name before following the pointer.
  void HandleBroadcast(const Tarvo::CBroadcast& b, Tarvo::CBroadcaster*) override {
    heard.push_back({b.GetWhat().GetName().ToUTF8String(), reinterpret_cast<ParentNode*>(b.GetValue())});
  }
  // Keeps order and repeats, so a test can compare a whole sequence of broadcasts in one check.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const HeardBroadcast& h : heard) names.push_back(h.what);
    return names;
  }
};

inline Tarvo::CInputSample PressAt(std::int32_t x, std::int32_t y, Tarvo::CObjID button = Tarvo::PrimaryButtonID()) {
  return Tarvo::CInputSample(Tarvo::CPointL{x, y}, {}, Tarvo::CTimeStamp::Now(), button, Tarvo::MouseDownID());
}

class GroupSheetTest : public DialogTestFolder {
 protected:
  void SetUp() override {
    DialogTestFolder::SetUp();
    KestrinHeadlessReset();
    Tarvo::SetDesktopHost(&Tarvo::GetPlatformDesktopHost());
    RegisterApplicationIdentifiers();
    // As the program's start-up does: its pictures are found on its module.
    Tarvo::SetModuleInstance(GetModuleHandleW(nullptr));
    application_ = std::make_unique<Application>();
    application_->SetProject(WorkProjectManager::Get().NewProject());
    host_ = std::make_unique<GroupSheetHost>();
    // The types and view_id strings must agree with the lookups below, which search by ID and
    // cast: a wrong ID or type ends as a null pointer and a failed assertion.
    const char* layout =
        "CPane(view_id: 'Project/Window/BrowserWindow', placement: place_column, margin: 0, spacing: 0,\n"
        "      view_target: true) {\n"
        "  ProfileGenerator(view_id: 'Project/GenerateProfilePane', placement: place_row) {\n"
        "    CStaticText(view_id: 'Project/ProgressBarPrompt', width: 100, height: 18);\n"
        "    CProgressBar(view_id: 'Project/ProgressBar', width: 60, height: 15);\n"
        "    CPushButton(view_id: 'Project/Control/PushButton/GenerateProfiles', width: 140, height: 30,\n"
        "                button_label: 'Generate Profiles');\n"
        "  }\n"
        "  ImageSetPane(view_id: 'Project/BrowserWindow/ImageSetPane', placement: place_column) {\n"
        "    ImageSet(view_id: 'Project/BrowserWindow/ImageSet', width: 280, height: 100, view_target: true,\n"
        "             view_bullseye: true, view_context_click: true);\n"
        "  }\n"
        "  CustomSetPane(view_id: 'Project/BrowserWindow/CustomSetPane', placement: place_column, margin: 0,\n"
        "                spacing: 0) {\n"
        "    CStaticText(text: 'Images', height: 30, width: 280);\n"
        "    CustomSet(view_id: 'Project/BrowserWindow/CustomSet', width: 280, height: 120, view_target: true,\n"
        "              view_bullseye: true, view_context_click: true);\n"
        "  }\n"
        "}\n";
    main_ = Tarvo::LoadPaneLayout(Tarvo::CLayoutSource::Text(layout), host_.get());
    // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown, so
    // later members may be null there.
    ASSERT_NE(main_, nullptr);
    settings_ = new SettingsStub(main_);
    pane_ = dynamic_cast<CustomSetPane*>(
        main_->FindSubViewByID(Tarvo::CObjID("Project/BrowserWindow/CustomSetPane"), true));
    ASSERT_NE(pane_, nullptr);
    sheet_ = pane_->GetSheet();
    ASSERT_NE(sheet_, nullptr);
    auto* generator =
        dynamic_cast<ProfileGenerator*>(main_->FindSubViewByID(Tarvo::CObjID("Project/GenerateProfilePane"), true));
    ASSERT_NE(generator, nullptr);
    generate_ = generator->GetGenerateButton();
    ASSERT_NE(generate_, nullptr);
    // Listening starts before the tree is filled, so broadcasts sent during the rest of SetUp land
    // in the log too. Clear log_.heard first when only a test's own broadcasts matter.
    sheet_->AddListener(&log_);
    list_ = dynamic_cast<ImageSet*>(main_->FindSubViewByID(Tarvo::CObjID("Project/BrowserWindow/ImageSet"), true));
    ASSERT_NE(list_, nullptr);
    // As the main window connects them.
    list_->AddListener(sheet_);
    sheet_->AddListener(list_);
    // An image set of three groups: 1 with two images, 2 with one, 3 empty.
    profile_ = Add(Tree().GetRoot(), "Profile", 1);
    set_ = Add(profile_, "ImageSet", 2);
    for (int g = 1; g <= 3; ++g) Add(set_, GroupName(g).c_str(), 3);
    Image(Group(1), "Ilsa_a.dng");
    Image(Group(1), "Ilsa_b.dng");
    Image(Group(2), "Ilsa_c.dng");
  }
  void TearDown() override {
    // The window goes while log_ is still alive. Left to member destruction, log_ would go first,
    // as it is declared after host_, while the sheet still had it as a listener.
    host_.reset();
    application_.reset();
    KestrinHeadlessTakeMessageBoxes();
    KestrinHeadlessTakePopupMenus();
    KestrinHeadlessReset();
    DialogTestFolder::TearDown();
  }

  static std::string GroupName(int n) { return "Focus Distance Group - " + std::to_string(n); }
  ImageSetTree& Tree() { return *application_->GetImageSetTree(); }
  // Hands the new node to the parent and returns a borrowed pointer. The camera data is the same
  // for each node, so tests tell nodes apart by name, kind and place.
  ParentNode* Add(ParentNode* parent, const char* name, int depth, int32_t kind = ParentNode::kGroup) {
    ExifData e;
    e.Make = Tarvo::CString("Tolvek");
    e.Model = Tarvo::CString("Marren 5");
    e.FocalLength = 35;
    e.FNumber = 8;
    e.Status = ExifData::kComplete;
    auto* node = new ParentNode(Tarvo::CString(name), kind, e);
    parent->AddChild(node);
    // Read after AddChild because the depth depends on the parent: a child of the root is 1, an
    // image 4. EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_EQ(node->Depth, depth);
    return node;
  }
  ParentNode* Image(ParentNode* group, const char* name) {
    ParentNode* image = Add(group, name, 4, ParentNode::kImage);
    image->Path = Tarvo::CString::FromUTF8(folder_ + "/" + name);
    return image;
  }
  // The group named "... - n" (or any name) of the image set.
  ParentNode* Group(int n) { return Named(GroupName(n)); }
  // Returns the first child with that name, or null. With two equal names the later one cannot be
  // reached this way.
  ParentNode* Named(const std::string& name) {
    for (ParentNode* g : set_->Children)
      if (g->Name.ToUTF8String() == name) return g;
    return nullptr;
  }
  std::vector<std::string> GroupNames() const {
    std::vector<std::string> names;
    for (const ParentNode* g : set_->Children) names.push_back(g->Name.ToUTF8String());
    return names;
  }
  // Clicks at a point of the row showing `node`, row-relative.
  void PressRow(const ParentNode* node, std::int32_t x, std::int32_t y,
                Tarvo::CObjID button = Tarvo::PrimaryButtonID()) {
    CustomSetNode* row = sheet_->FindRow(node);
    // A failed ASSERT leaves only this helper; the calling test goes on unless it checks
    // HasFatalFailure().
    ASSERT_NE(row, nullptr);
    // Turns the row-relative y into the sheet's: with a row top of 48 and a y of 5 the press lands
    // at 53. x needs no shift.
    std::int32_t top = 0;
    ASSERT_TRUE(row->GetTop(&top));
    if (button == Tarvo::PrimaryButtonID())
      sheet_->PressPrimary(PressAt(x, top + y, button));
    else
      sheet_->PressContext(PressAt(x, top + y, button));
  }
  void PressTick(const ParentNode* node) {
    CustomSetNode* row = sheet_->FindRow(node);
    ASSERT_NE(row, nullptr);
    // The box is taken as row-relative, since PressRow adds the row's top. The point lies 3 units
    // inside its top left corner, clear of the edge.
    const Tarvo::CRectL box = row->TickBox(24);
    PressRow(node, box.left + 3, box.top + 3);
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const KestrinMessageBoxCall& call : KestrinHeadlessTakeMessageBoxes())
      texts.push_back(Tarvo::CString(call.text).ToUTF8String());
    return texts;
  }

  std::unique_ptr<Application> application_;
  std::unique_ptr<GroupSheetHost> host_;
  // Borrowed pointers into the window's view tree; they dangle once host_ is reset.
  Tarvo::CPane* main_ = nullptr;
  SettingsStub* settings_ = nullptr;
  CustomSetPane* pane_ = nullptr;
  CustomSet* sheet_ = nullptr;
  ImageSet* list_ = nullptr;
  Tarvo::CPushButton* generate_ = nullptr;
  BroadcastLog log_;
  ParentNode* profile_ = nullptr;
  ParentNode* set_ = nullptr;
};

}  // namespace kst::test
