// The right-hand pane of the main window: the calibration settings of the
// current focus-distance group. The controls show the pane's working copy;
// each edit goes at once into the shown group and the groups below it,
// while the display names and the lens type are shared by every group of
// the same profile. The chart numbers are also kept as the defaults for new
// groups.
#pragma once

#include <array>
#include <cstdint>

#include "app/shell/Setting.h"
#include "app/shell/WorkSpace.h"
#include "framework/windows/CPane.h"

namespace Tarvo {
class CCheckButton;
class CEditNumber;
class CEditString;
class CRadioButton;
class CScrollBar;
class CTabbedFrame;
}  // namespace Tarvo

namespace kst {

class PhysicalDimensionPane;
class ProfileGenerator;
struct ParentNode;

class SettingPane : public Tarvo::CPane, public SettingPaneView {
 public:
  static constexpr const char* kLayoutName = "SettingPane.ulvo";
  static constexpr const char* kTabbedFrameID = "Project/Control/SettingPanel";

  SettingPane(Tarvo::CView* super, const Tarvo::CLayoutItem& item);

  // Once, after the window's layout is built; the generator's creator and
  // website texts are remembered with every edit (null: none).
  void BindControls(ProfileGenerator* generator);

  // SettingPaneView: a group, an image (its group is shown) or null.
  void ShowGroup(ParentNode* node) override;
  ParentNode* GetShownGroup() const override { return fGroup; }
  std::uint32_t GetCurrentTabIndex() const override;
  void SelectTab(std::uint32_t index) override;
  void SetPaneEnabled(bool enabled) override;

  // A measured square size in image pixels; the field refuses what is out
  // of its range and keeps its number.
  void SetScreenDimension(double value);
  void SaveNumberDefaults();
  void LoadNumberDefaults();
  // A project's saved tab (-1: the first) and shown node.
  void RestoreState(std::int32_t tabIndex, ParentNode* node);

  Tarvo::CEditString* GetCameraNameField() const { return fNames[1]; }
  Tarvo::CEditString* GetLensNameField() const { return fNames[2]; }
  const Setting& GetWorkingSettings() const { return fWorking; }
  PhysicalDimensionPane* GetPhysicalDimensionPane() const { return fDimension; }

  void GetBackground(Tarvo::CFillTool& fill, Tarvo::CPointL* origin) const override;
  bool HandleValue(const Tarvo::CValueMessage& message) override;
  bool HandleCommand(const Tarvo::CCommandMessage& message) override;
  void ResizeSubViews(const Tarvo::CRectL& delta) override;
  bool Wheel(const Tarvo::CInputState& state, std::int32_t axis, std::int32_t amount) override;
  // The content's scroll in a pane shorter than it (0: all shown).
  std::int32_t GetContentOffset() const { return fOffset; }

 private:
  static constexpr const char* kScrollBarID = "Project/SettingPane/ScrollBar";
  static constexpr std::int32_t kScrollBarWidth = 16;
  void TakeContent();
  void FitContent();
  void ClipNativeControls();
  // `keepTyping`: the field the user is typing in keeps its text.
  void UpdateControls(bool keepTyping = false);
  void ApplyToSelection(const Tarvo::CObjID& id);
  void ApplyField(const Tarvo::CObjID& id, Setting& target) const;
  void ShareNamesAndLensType();

  ProfileGenerator* fGenerator = nullptr;
  Tarvo::CView* fContent = nullptr;
  Tarvo::CScrollBar* fScrollBar = nullptr;
  Tarvo::CPointL fContentOrigin{0, 0};
  std::int32_t fNaturalHeight = 0;
  std::int32_t fOffset = 0;
  std::array<Tarvo::CRadioButton*, 5> fLensType{};
  std::array<Tarvo::CCheckButton*, 3> fModels{};  // geometric, chromatic, vignetting
  Tarvo::CEditNumber* fRows = nullptr;
  Tarvo::CEditNumber* fColumns = nullptr;
  PhysicalDimensionPane* fDimension = nullptr;
  Tarvo::CEditNumber* fScreen = nullptr;
  std::array<Tarvo::CEditString*, 3> fNames{};  // profile, camera, lens
  // The rectilinear, fisheye, principal-point, pixel-aspect and vignette
  // radios, in their layout order.
  std::array<std::array<Tarvo::CRadioButton*, 5>, 5> fModelRadios{};
  ParentNode* fGroup = nullptr;
  Setting fWorking;
};

}  // namespace kst
