/*
 * Keeps a working copy of one group's settings in step with the controls and the stored groups.
 * ShowGroup loads fWorking from a node and UpdateControls puts it on the controls. Edits return
 * through HandleValue (fields and check boxes) and HandleCommand (radio buttons), change fWorking
 * first and are then written out by ApplyToSelection and ShareNamesAndLensType. The control's
 * identifier travels along, so that ApplyField writes just the edited field. The control pointers
 * are null until BindControls has run. A separate set of methods, centred on FitContent, scrolls
 * the content when the pane is too short for it.
 */
#include "app/windows/SettingPane.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/shell/ParentNode.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/PhysicalDimensionPane.h"
#include "app/windows/ProfileGenerator.h"
#include "framework/controls/CButtonControls.h"
#include "framework/controls/CEditNumber.h"
#include "framework/controls/CScrollBar.h"
#include "framework/controls/CSystemControl.h"
#include "framework/controls/CTextPanes.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CDrawTools.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/widgets/CRadioButton.h"
#include "framework/widgets/CTabbedFrame.h"
#include "framework/windows/CViewBuilder.h"

namespace kst {
namespace {

using Tarvo::CObjID;

constexpr const char* kChromaticID = "Project/Control/CheckButton/CalibrationOptions/ChromaticModel";
constexpr const char* kVignettingID = "Project/Control/CheckButton/CalibrationOptions/VignettingModel";
constexpr const char* kRowsID = "Project/Control/EditNumber/CheckerboardInfo/NumberInRow";
constexpr const char* kColumnsID = "Project/Control/EditNumber/CheckerboardInfo/NumberInColumn";
constexpr const char* kScreenID = "Project/Control/EditNumber/CheckerboardInfo/ImageDimension";
// Entry i fills fModels[i] in BindControls, and UpdateControls relies on the positions 0, 1 and 2.
constexpr const char* kCheckIDs[] = {"Project/Control/CheckButton/CalibrationOptions/GeometricModel", kChromaticID,
                                     kVignettingID};
// The order profile, camera, lens is shared with fNames and with the texts arrays in
// UpdateControls and HandleValue. Reordering one alone would store a name in the wrong setting.
constexpr const char* kNameIDs[] = {"Project/Control/EditString/ProfileName", "Project/Control/EditString/CameraMaker",
                                    "Project/Control/EditString/LensMaker"};
constexpr const char* kDimensionID = "Project/View/PhysicalDimensionPane/CheckerboardInfo/PhysicalDimensionPane";

// A group of radio buttons standing for the codes of one settings field.
struct RadioGroup {
  // Button i stands for codes[i], and only the first count entries are used. The field is a
  // pointer to member, so the same loops serve every group. An index must not be taken for a code:
  // in the pixel aspect group button 1 has code 1, but button 2 has code 0.
  const char* ids[5];
  std::int32_t codes[5];
  int count;
  std::int32_t Setting::*field;
};

// The lens type first, then the model groups in the pane's order.
constexpr RadioGroup kRadioGroups[] = {
    {{"Project/Control/RadioButton/TypeOfLens/PerspectiveLens", "Project/Control/RadioButton/TypeOfLens/FisheyeLens"},
     {0, 1},
     2,
     &Setting::LensType},
    {{"Project/Control/RadioButton/PerspectiveLensModelType/Auto",
      "Project/Control/RadioButton/PerspectiveLensModelType/One-Parameter",
      "Project/Control/RadioButton/PerspectiveLensModelType/Two-Parameter",
      "Project/Control/RadioButton/PerspectiveLensModelType/Three-Parameter",
      "Project/Control/RadioButton/PerspectiveLensModelType/Five-Parameter"},
     {-1, 0, 1, 2, 3},
     5,
     &Setting::PerspectiveLensModelType},
    {{"Project/Control/RadioButton/FisheyeLensModelType/Auto",
      "Project/Control/RadioButton/FisheyeLensModelType/One-Parameter",
      "Project/Control/RadioButton/FisheyeLensModelType/Two-Parameter",
      "Project/Control/RadioButton/FisheyeLensModelType/Three-Parameter"},
     {-1, 0, 1, 2},
     4,
     &Setting::FisheyeLensModelType},
    {{"Project/Control/RadioButton/PrincipalPoint/Auto", "Project/Control/RadioButton/PrincipalPoint/NonFixedCenter",
      "Project/Control/RadioButton/PrincipalPoint/FixedCenter"},
     {-1, 0, 1},
     3,
     &Setting::PrincipalPoint},
    {{"Project/Control/RadioButton/SensorPixelAspectRatio/Auto",
      "Project/Control/RadioButton/SensorPixelAspectRatio/SquarePixel",
      "Project/Control/RadioButton/SensorPixelAspectRatio/NonSquarePixel"},
     {-1, 1, 0},
     3,
     &Setting::SensorPixelAspectRatio},
    {{"Project/Control/RadioButton/VignetteModelType/Auto",
      "Project/Control/RadioButton/VignetteModelType/One-Parameter",
      "Project/Control/RadioButton/VignetteModelType/Two-Parameter",
      "Project/Control/RadioButton/VignetteModelType/Three-Parameter"},
     {-1, 0, 1, 2},
     4,
     &Setting::VignetteModelType},
};
// Positions in kRadioGroups, to be kept in step with its order. Every group after the lens type
// has its buttons in fModelRadios at its own position less one, so the principal point (3) is
// found in fModelRadios[2].
constexpr int kLensGroup = 0, kPrincipalGroup = 3;

// The radio group and button an identifier names; false for other ids.
bool FindRadio(const CObjID& id, int& group, int& button) {
  // The outputs count as indexes only when the result is true. After a failed search group equals
  // the size of the table, so callers test the result before using it.
  for (group = 0; group < static_cast<int>(std::size(kRadioGroups)); ++group)
    for (button = 0; button < kRadioGroups[group].count; ++button)
      if (id == CObjID(kRadioGroups[group].ids[button])) return true;
  return false;
}

// Rounds to the nearest whole number, halves away from zero: 8.5 becomes 9, where a plain cast
// would give 8.
std::int32_t RoundedField(Tarvo::CEditNumber* field) {
  return static_cast<std::int32_t>(std::lround(field->GetValue().GetDouble()));
}

// The field's commit ends its editing: caret at the start, target given up.
void EndEditing(Tarvo::CEditString* field) {
  field->SetSelection(0, 0);
  field->ResignTarget(true);
}

template <class T>
T* FindControl(Tarvo::CView* pane, const char* id) {
  // Null when the control is absent or of another class; the users of the bound pointers therefore
  // test them first.
  return dynamic_cast<T*>(pane->FindSubViewByID(CObjID(id), true));
}

// Builds the pane's own layout into it; an unset size is measured from it.
class SettingPaneBuilder : public Tarvo::CPaneClassBuilder {
 public:
  SettingPaneBuilder() : CPaneClassBuilder("SettingPane") {}
  void AdjustSize(Tarvo::CView* super, Tarvo::CLayoutContext& context) override {
    Tarvo::CLayoutItem& item = context.GetItem();
    // The layout is measured only when a side is unset, and a side that was given keeps its value.
    // The base class runs last, so that it sees the completed item.
    if (item.width == Tarvo::kLayoutUnset || item.height == Tarvo::kLayoutUnset) {
      const Tarvo::CPointL size =
          Tarvo::MeasurePaneLayout(Tarvo::CLayoutSource::Resource(SettingPane::kLayoutName), super);
      if (item.width == Tarvo::kLayoutUnset) item.width = size.x;
      if (item.height == Tarvo::kLayoutUnset) item.height = size.y;
    }
    CPaneClassBuilder::AdjustSize(super, context);
  }
  Tarvo::CPane* Create(Tarvo::CView* super, Tarvo::CLayoutContext& context) override {
    // Owned here while the layout loads, so an exception destroys the half-built pane; release
    // then hands it to the caller.
    std::unique_ptr<SettingPane> pane(new SettingPane(super, context.GetItem()));
    Tarvo::LoadPaneLayout(Tarvo::CLayoutSource::Resource(SettingPane::kLayoutName), pane.get());
    return pane.release();
  }
};
SettingPaneBuilder gSettingPaneBuilder;

}  // namespace

SettingPane::SettingPane(Tarvo::CView* super, const Tarvo::CLayoutItem& item) : CPane(super, item) {}

void SettingPane::BindControls(ProfileGenerator* generator) {
  fGenerator = generator;
  // The content and scroll bar are set up first, then the controls are looked up in the whole view
  // tree below the pane.
  TakeContent();
  for (int i = 0; i < 3; ++i) {
    fModels[std::size_t(i)] = FindControl<Tarvo::CCheckButton>(this, kCheckIDs[i]);
    fNames[std::size_t(i)] = FindControl<Tarvo::CEditString>(this, kNameIDs[i]);
  }
  fRows = FindControl<Tarvo::CEditNumber>(this, kRowsID);
  fColumns = FindControl<Tarvo::CEditNumber>(this, kColumnsID);
  fScreen = FindControl<Tarvo::CEditNumber>(this, kScreenID);
  fDimension = FindControl<PhysicalDimensionPane>(this, kDimensionID);
  for (std::size_t g = 0; g < std::size(kRadioGroups); ++g) {
    auto& buttons = g == kLensGroup ? fLensType : fModelRadios[g - 1];
    for (int b = 0; b < kRadioGroups[g].count; ++b)
      buttons[std::size_t(b)] = FindControl<Tarvo::CRadioButton>(this, kRadioGroups[g].ids[b]);
  }
  if (fDimension) fDimension->BindControls();
  // Until a group is shown this displays the default working copy. With fGroup null, nothing is
  // written to any group.
  UpdateControls();
}

void SettingPane::TakeContent() {
  // The layout's root is expected as the first subview. The test of fScrollBar lets the rest run
  // only once, so a repeated call neither adds a second bar nor records an already scrolled
  // position as the origin.
  fContent = CountSubViews() > 0 ? GetSubView(0) : nullptr;
  if (!fContent || fScrollBar) return;
  const Tarvo::CRectL frame = fContent->GetFrameInSuper();
  fContentOrigin = {frame.left, frame.top};
  // Measured from the layout rather than taken from the current frame, which may already have been
  // fitted to the pane's height.
  fNaturalHeight = Tarvo::MeasurePaneLayout(Tarvo::CLayoutSource::Resource(kLayoutName), GetSuperView()).y;
  const std::int32_t w = GetFrameWidth(), h = GetFrameHeight();
  fScrollBar = new Tarvo::CScrollBar(this, Tarvo::CRectL{w - kScrollBarWidth, 0, w, h}, 0, 0, CObjID(kScrollBarID),
                                     Tarvo::kControlOrient_Vertical, 0, 0, 0, h);
  // Starts hidden; FitContent decides whether it is shown.
  fScrollBar->Hide();
  FitContent();
}

// Brings content frame, scroll bar and native controls into line with fOffset and the pane's size.
// Callers may put any number into fOffset first, because it is limited here.
void SettingPane::FitContent() {
  if (!fContent || !fScrollBar || fNaturalHeight <= 0) return;
  const std::int32_t w = GetFrameWidth(), h = GetFrameHeight();
  // Shorter than its content (a small window), the pane scrolls it beside
  // a bar of its own, so that every control stays within reach.
  const bool scrolls = h > 0 && h < fNaturalHeight;
  // With a natural height of 900 and a pane of 600 the offset is held to 0 to 300, so 350 becomes
  // 300. The clamp is reached only when the pane is shorter, which keeps its upper limit above
  // zero.
  fOffset = scrolls ? std::clamp(fOffset, 0, fNaturalHeight - h) : 0;
  const std::int32_t x = fContentOrigin.x, y = fContentOrigin.y;
  // Scrolling, the content keeps its natural height, moves up by the offset and leaves room for
  // the bar. At offset 300 and origin 0 it spans -300 to 600. Otherwise it fills the pane's
  // height.
  const Tarvo::CRectL wanted =
      scrolls ? Tarvo::CRectL{x, y - fOffset, x + w - kScrollBarWidth, y + fNaturalHeight - fOffset}
              : Tarvo::CRectL{x, y, x + w, y + h};
  if (!(fContent->GetFrameInSuper() == wanted)) fContent->SetFrameInSuper(wanted);
  const Tarvo::CRectL bar{w - kScrollBarWidth, 0, w, h};
  if (!(fScrollBar->GetFrameInSuper() == bar)) fScrollBar->SetFrameInSuper(bar);
  fScrollBar->SetAllWithPage(fOffset, 0, scrolls ? fNaturalHeight - h : 0, h);
  fScrollBar->SetButtonIncrement(20);
  // A page step is 40 pixels less than the pane's height, so part of the previous view stays
  // visible; in very low panes it is at least 20.
  fScrollBar->SetPageIncrement(std::max(20, h - 40));
  fScrollBar->SetShown(scrolls);
  ClipNativeControls();
}

void SettingPane::ClipNativeControls() {
  // The native controls are windows of the main window, which the pane's
  // frame does not clip: one that the scroll puts even partly outside the
  // pane is hidden until it is inside again.
  Tarvo::CRectL pane = GetBounds();
  // Both the pane and each control are brought into port coordinates, as their frames are
  // otherwise relative to different parents and could not be compared.
  LocalToPortRect(pane);
  // Walks the whole tree below the content with a list of its own, since native controls may sit
  // at any depth. Panes without a native handle are passed over, but their children are still
  // visited.
  std::vector<Tarvo::CView*> views{fContent};
  while (!views.empty()) {
    Tarvo::CView* view = views.back();
    views.pop_back();
    if (!view) continue;
    for (std::int32_t i = 0; i < view->CountSubViews(); ++i) views.push_back(view->GetSubView(i));
    auto* control = dynamic_cast<Tarvo::CSystemControlPane*>(view);
    if (!control || !control->GetControlHandle()) continue;
    Tarvo::CRectL frame = control->GetFrameInSuper();
    if (Tarvo::CView* super = control->GetSuperView()) super->LocalToPortRect(frame);
    const bool inside = frame.top >= pane.top && frame.bottom <= pane.bottom;
    // Being inside is not enough: a control whose view is not visible, as on a tab that is not
    // shown, must stay hidden too.
    ShowWindow(control->GetControlHandle(), inside && control->IsVisible() ? SW_SHOW : SW_HIDE);
  }
}

void SettingPane::ResizeSubViews(const Tarvo::CRectL& delta) {
  // The base class resizes first; FitContent then has the last word on the content's frame.
  CPane::ResizeSubViews(delta);
  FitContent();
}

bool SettingPane::Wheel(const Tarvo::CInputState& state, std::int32_t axis, std::int32_t amount) {
  // Without a visible bar, or for axis 1, the wheel goes to the base class. Otherwise each unit
  // moves 20 pixels, the same as the bar's button step, and FitContent stops it at the ends.
  if (!fScrollBar || !fScrollBar->IsVisible() || axis == 1) return CPane::Wheel(state, axis, amount);
  fOffset += amount * 20;
  FitContent();
  return true;
}

void SettingPane::GetBackground(Tarvo::CFillTool& fill, Tarvo::CPointL* origin) const {
  if (Tarvo::CDrawTools* tools = Tarvo::GetDrawTools()) fill = *tools->GetFaceFill();
  if (origin) *origin = Tarvo::CPointL{0, 0};
}

void SettingPane::UpdateControls(bool keepTyping) {
  // True only for the field being edited, and only if the caller asked to keep it. Replacing its
  // text would lose what has been typed and move the caret.
  const auto typing = [keepTyping](const Tarvo::CView* field) { return keepTyping && field->IsTarget(); };
  const auto buttonsOf = [this](std::size_t g) -> std::array<Tarvo::CRadioButton*, 5>& {
    return g == kLensGroup ? fLensType : fModelRadios[g - 1];
  };
  // Exactly one button of a group is on for a code of the table; another
  // code leaves the group as it was.
  for (std::size_t g = 0; g < std::size(kRadioGroups); ++g) {
    const RadioGroup& group = kRadioGroups[g];
    std::int32_t code = fWorking.*group.field;
    // Any lens type other than 0 is shown as fisheye. Only the local code is changed, not the
    // working copy.
    if (g == kLensGroup) code = code == 0 ? 0 : 1;
    // The match is sought before any button is touched, so that an unknown code cannot switch the
    // whole group off.
    int match = -1;
    for (int b = 0; b < group.count; ++b)
      if (group.codes[b] == code) match = b;
    if (match < 0) continue;
    for (int b = 0; b < group.count; ++b)
      if (Tarvo::CRadioButton* button = buttonsOf(g)[std::size_t(b)]) button->SetOn(b == match);
  }
  // The geometric model is always shown as on; it has no member in the working copy here and no
  // branch in HandleValue.
  if (fModels[0]) fModels[0]->SetOn(true);
  if (Tarvo::CCheckButton* chromatic = fModels[1]) {
    if (fGroup && fGroup->Exif.ColorMode == 1) {
      // A grayscale group has no colour fringes to fit.
      chromatic->SetOn(false);
      chromatic->Disable();
      // Unlike the principal point below, this changes the stored choice: false goes into the
      // working copy and, through ApplyToSelection, into the shown group and those below it.
      // Merely showing a grayscale group is enough for that.
      fWorking.ChromaticModel = false;
      ApplyToSelection(CObjID(kChromaticID));
    } else {
      chromatic->SetOn(fWorking.ChromaticModel);
      chromatic->Enable();
    }
  }
  if (fModels[2]) fModels[2]->SetOn(fWorking.VignettingModel);
  if (fRows && !typing(fRows)) fRows->SetValue(Tarvo::CNumber(fWorking.NumberInRow));
  if (fColumns && !typing(fColumns)) fColumns->SetValue(Tarvo::CNumber(fWorking.NumberInColumn));
  if (fScreen && !typing(fScreen)) fScreen->SetValue(Tarvo::CNumber(fWorking.ImageDimension));
  const Tarvo::CString* texts[] = {&fWorking.ProfileName, &fWorking.CameraName, &fWorking.LensName};
  for (std::size_t i = 0; i < 3; ++i)
    if (Tarvo::CEditString* field = fNames[i]; field && !typing(field)) {
      field->SetText(*texts[i], false);
      field->SetSelection(0, 0);
    }
  // Only a rectilinear lens below five parameters estimates the principal
  // point freely; otherwise the best estimate is shown without touching the
  // stored choice.
  const bool principalFree = fWorking.LensType == 0 && fWorking.PerspectiveLensModelType != 3;
  auto& principal = buttonsOf(kPrincipalGroup);
  for (int b = 0; b < kRadioGroups[kPrincipalGroup].count; ++b) {
    Tarvo::CRadioButton* button = principal[std::size_t(b)];
    if (!button) continue;
    if (principalFree) {
      button->Enable();
    } else {
      // Overrides what the group loop above has just set, so it has to come after it. As
      // fWorking.PrincipalPoint is unchanged, the user's own choice reappears once the buttons are
      // enabled again.
      button->SetOn(kRadioGroups[kPrincipalGroup].codes[b] == 0);
      button->Disable();
    }
  }
}

bool SettingPane::HandleValue(const Tarvo::CValueMessage& message) {
  const CObjID id = message.GetID();
  // A tab shown anew shows its controls, the clipped ones too.
  if (id == CObjID(kTabbedFrameID)) {
    // The base class handles the tab change first; clipping before it would be undone by the
    // controls it shows.
    const bool handled = CPane::HandleValue(message);
    if (fScrollBar && fScrollBar->IsVisible()) ClipNativeControls();
    return handled;
  }
  if (id == CObjID(kScrollBarID)) {
    if (const auto* number = dynamic_cast<const Tarvo::CValMsg<Tarvo::CNumber>*>(&message)) {
      // The bar's value is the offset itself, in pixels. FitContent moves the content and writes
      // the limited value back to the bar.
      fOffset = static_cast<std::int32_t>(std::lround(number->GetNew().GetDouble()));
      FitContent();
    }
    return true;
  }
  const std::uintptr_t kind = message.GetValue();
  // 3 is an arrow-key step of a number field; it counts like a typed number.
  const bool numberKind = kind == 3 || kind == 4 || kind == 5;
  // Names take 4 and 5 only. In the branches below both store the value, and 5 also ends the
  // editing.
  const bool textKind = kind == 4 || kind == 5;
  bool handled = true;
  if (id == CObjID(kChromaticID) && fModels[1]) {
    fWorking.ChromaticModel = fModels[1]->IsOn();
  } else if (id == CObjID(kVignettingID) && fModels[2]) {
    fWorking.VignettingModel = fModels[2]->IsOn();
  } else if ((id == CObjID(kRowsID) || id == CObjID(kColumnsID)) && numberKind) {
    const bool rows = id == CObjID(kRowsID);
    Tarvo::CEditNumber* field = rows ? fRows : fColumns;
    if (!field) return CPane::HandleValue(message);
    const std::int32_t value = RoundedField(field);
    (rows ? fWorking.NumberInRow : fWorking.NumberInColumn) = value;
    // Written here as well because ApplyToSelection returns early when no group is shown; the
    // chart counts become defaults even then.
    WorkProjectManager& preferences = WorkProjectManager::Get();
    (rows ? preferences.NumberInRow : preferences.NumberInColumn) = value;
    if (kind == 5) EndEditing(field);
  } else if (id == CObjID(kScreenID) && numberKind && fScreen) {
    fWorking.ImageDimension = RoundedField(fScreen);
    if (kind == 5) EndEditing(fScreen);
  } else {
    // Handled stays false unless a name field matches, so a known field with another kind of
    // message also ends up at the base class.
    handled = false;
    Tarvo::CString* texts[] = {&fWorking.ProfileName, &fWorking.CameraName, &fWorking.LensName};
    for (std::size_t i = 0; i < 3; ++i)
      if (id == CObjID(kNameIDs[i]) && textKind && fNames[i]) {
        Tarvo::CString text = fNames[i]->GetText();
        *texts[i] = text.TrimSpaces();
        if (kind == 5) EndEditing(fNames[i]);
        handled = true;
      }
  }
  // The controls are not refreshed after an edit: UpdateControls would rewrite the field under the
  // user's hands.
  if (!handled) return CPane::HandleValue(message);
  ApplyToSelection(id);
  ShareNamesAndLensType();
  return true;
}

bool SettingPane::HandleCommand(const Tarvo::CCommandMessage& message) {
  int group = 0, button = 0;
  if (!FindRadio(message.GetID(), group, button)) return CPane::HandleCommand(message);
  // The working copy has to change first, since UpdateControls and ApplyToSelection both read it.
  fWorking.*kRadioGroups[group].field = kRadioGroups[group].codes[button];
  // Refreshes all groups, not just the clicked one, because the lens type and perspective model
  // decide whether the principal point can be chosen.
  UpdateControls();
  ApplyToSelection(message.GetID());
  ShareNamesAndLensType();
  return true;
}

// Copies the one setting the identifier names from the working copy, leaving the target's others
// alone, so groups may differ in what was not edited. The names match no branch;
// ShareNamesAndLensType distributes them.
void SettingPane::ApplyField(const CObjID& id, Setting& target) const {
  int group = 0, button = 0;
  if (FindRadio(id, group, button))
    target.*kRadioGroups[group].field = fWorking.*kRadioGroups[group].field;
  else if (id == CObjID(kChromaticID))
    target.ChromaticModel = fWorking.ChromaticModel;
  else if (id == CObjID(kVignettingID))
    target.VignettingModel = fWorking.VignettingModel;
  else if (id == CObjID(kRowsID))
    target.NumberInRow = fWorking.NumberInRow;
  else if (id == CObjID(kColumnsID))
    target.NumberInColumn = fWorking.NumberInColumn;
  else if (id == CObjID(kScreenID))
    target.ImageDimension = fWorking.ImageDimension;
}

void SettingPane::ApplyToSelection(const CObjID& id) {
  if (!fGroup) return;
  std::vector<ParentNode*> targets;
  // An image stands for its parent group. Any other node is a target itself, together with the
  // containers collected below it.
  if (fGroup->Kind == ParentNode::kImage) {
    if (fGroup->Parent) targets.push_back(fGroup->Parent);
  } else {
    targets.push_back(fGroup);
    ParentNode::CollectContainers(fGroup, targets, true);
  }
  // The size pane keeps the print size; the defaults take its numbers, not
  // the ones the working copy held when the group was shown.
  if (fDimension) {
    fWorking.PhysicalDimension = fDimension->GetValue();
    fWorking.PhysicalDimensionDisplayUnit = fDimension->GetDisplayUnit();
    fWorking.PhysicalDimensionUnit = fDimension->GetValueUnit();
  }
  // Each target gets only the edited field, while the defaults take the chart counts and print
  // size whichever control was edited. Without a target, the defaults and the generator's names
  // are not saved.
  for (ParentNode* target : targets) {
    ApplyField(id, target->Setting);
    WorkProjectManager& preferences = WorkProjectManager::Get();
    preferences.NumberInRow = fWorking.NumberInRow;
    preferences.NumberInColumn = fWorking.NumberInColumn;
    preferences.PhysicalDimension = fWorking.PhysicalDimension;
    preferences.PhysicalDimensionDisplayUnit = fWorking.PhysicalDimensionDisplayUnit;
    preferences.PhysicalDimensionUnit = fWorking.PhysicalDimensionUnit;
    if (fGenerator) fGenerator->SaveNames();
  }
}

void SettingPane::ShareNamesAndLensType() {
  if (!fGroup) return;
  // Climbs to the ancestor at depth 1, then covers it and the groups below. From a group at depth
  // 3 that is two steps up, so sibling groups receive the names and lens type too.
  ParentNode* profile = fGroup;
  while (profile->Depth > 1 && profile->Parent) profile = profile->Parent;
  std::vector<ParentNode*> groups{profile};
  ParentNode::CollectContainers(profile, groups, true);
  for (ParentNode* group : groups) group->Setting.CopyNamesAndLensType(fWorking);
}

// Replaces the working copy with the node's settings; null gives default settings. An image is
// exchanged for its parent before the comparison, so choosing another image of the same group
// counts as the same group.
void SettingPane::ShowGroup(ParentNode* node) {
  if (node && node->Kind == ParentNode::kImage) node = node->Parent;
  // The shown group shown again (another of its images chosen, a read come
  // back): what the user is typing stays, to be committed as typed.
  const bool same = node && node == fGroup;
  // Set before UpdateControls, which reads the group's colour mode and may write back into the
  // group.
  fGroup = node;
  fWorking = node ? node->Setting : Setting();
  UpdateControls(same);
  if (fDimension) fDimension->ShowGroup(node, same);
}

std::uint32_t SettingPane::GetCurrentTabIndex() const {
  const auto* tabs = dynamic_cast<const Tarvo::CTabbedFrame*>(FindSubViewByID(CObjID(kTabbedFrameID), true));
  // Without a tabbed frame the answer is 1, the same tab RestoreState takes by default.
  return tabs ? static_cast<std::uint32_t>(tabs->GetCurrentTabIndex()) : 1;
}

void SettingPane::SelectTab(std::uint32_t index) {
  if (auto* tabs = dynamic_cast<Tarvo::CTabbedFrame*>(FindSubViewByID(CObjID(kTabbedFrameID), true)))
    tabs->SelectTab(static_cast<std::int32_t>(index));
}

void SettingPane::SetPaneEnabled(bool enabled) {
  if (enabled)
    Enable();
  else
    Disable();
}

void SettingPane::SetScreenDimension(double value) {
  if (!fScreen) return;
  // The value is read back from the field, so the working copy follows what the field really
  // holds, rounded to a whole number.
  fScreen->SetValue(Tarvo::CNumber(value));
  fWorking.ImageDimension = RoundedField(fScreen);
  ApplyToSelection(CObjID(kScreenID));
}

// Reads the fields rather than the working copy, then stores each number in both the working copy
// and the defaults. The shown group's own settings are not written here.
void SettingPane::SaveNumberDefaults() {
  WorkProjectManager& preferences = WorkProjectManager::Get();
  if (fRows) preferences.NumberInRow = fWorking.NumberInRow = RoundedField(fRows);
  if (fColumns) preferences.NumberInColumn = fWorking.NumberInColumn = RoundedField(fColumns);
  if (fDimension) fDimension->SaveDefaults();
}

// The reverse of SaveNumberDefaults: the counts go into the working copy and the fields, without a
// call to ApplyToSelection.
void SettingPane::LoadNumberDefaults() {
  const WorkProjectManager& preferences = WorkProjectManager::Get();
  fWorking.NumberInRow = preferences.NumberInRow;
  fWorking.NumberInColumn = preferences.NumberInColumn;
  if (fRows) fRows->SetValue(Tarvo::CNumber(fWorking.NumberInRow));
  if (fColumns) fColumns->SetValue(Tarvo::CNumber(fWorking.NumberInColumn));
  if (fDimension) fDimension->LoadDefaults();
}

void SettingPane::RestoreState(std::int32_t tabIndex, ParentNode* node) {
  // Disabled first and enabled again only for a node, so a project without a shown node leaves the
  // pane disabled.
  SetPaneEnabled(false);
  if (node) SetPaneEnabled(true);
  // Tested before the cast, as -1 would otherwise turn into a huge unsigned index.
  SelectTab(tabIndex == -1 ? 1u : static_cast<std::uint32_t>(tabIndex));
  ShowGroup(node);
}

}  // namespace kst
