#include "app/windows/CustomSet.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/Application.h"
#include "app/shell/CommunicationDisabler.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/shell/WorkSpace.h"
#include "app/windows/CustomSetNode.h"
#include "app/windows/GroupMenu.h"
#include "app/windows/ImageMenu.h"
#include "app/windows/ImageSetColumns.h"
#include "app/windows/ProjectPanes.h"
#include "framework/controls/CMenu.h"
#include "framework/controls/CTip.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/core/process/CTimer.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CScreenPort.h"
#include "framework/windows/CDrag.h"
#include "framework/windows/CDrop.h"
#include "framework/windows/CInputEvents.h"
#include "framework/windows/CViewBuilder.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"

namespace kst {

namespace {

using Tarvo::CObjID;
using Tarvo::CPointL;
using Tarvo::CRectL;
using Tarvo::CString;

constexpr const char* kGroupsId = "Project/BrowserWindow/CustomSet";
constexpr const char* kProfilesId = "Project/BrowserWindow/ImageSet";
constexpr const char* kStripId = "Project/BrowserWindow/Thumbnail";
constexpr const char* kGroupsActiveChanged = "Project/Messaging/ActiveImageChanged";
constexpr const char* kGroupsTicksChanged = "Project/Messaging/CheckedNodeStateChanged";
// The sheet's drags: a system drag that may move or copy.
constexpr std::uint32_t kImageDragOptions = Tarvo::kDrag_Ole | Tarvo::kDrag_Move | Tarvo::kDrag_Copy;

Tarvo::CPaneBuilder<CustomSet, Tarvo::CPaneBuilder<Tarvo::CListSheet>> gCustomSetBuilder("CustomSet");

bool IsDefault(const ParentNode* node) { return node && node->Name == UnsortedGroupName(); }

bool InRect(const CRectL& r, const CPointL& p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

std::string GroupNumberText(long value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// One tooltip line: the label and the value, "--" when it is missing.
CString TipLine(const char* label, const CString& value) {
  return CString(label).Localize() + (value.IsEmpty() ? CString("--") : value);
}

void ShowOkAlert(const char* message) {
  const CString text = CString(message).Localize();
  const CString explanation;
  Tarvo::ShowSystemAlert({0, 3, 0, text, explanation, GetDialogTitle(), Tarvo::AlertOk(), nullptr});
}

}  // namespace

CustomSet::CustomSet(Tarvo::CView* super, const Tarvo::CLayoutItem& item) : CListSheet(super, item) {}

CustomSet::CustomSet(Tarvo::CView* super, const CRectL& frame)
    : CListSheet(super, frame, Tarvo::kView_Target | Tarvo::kView_Bullseye | Tarvo::kView_ContextClick, 0,
                 CObjID(kGroupsId)) {}

CustomSet::~CustomSet() {
  HideTip();
  fAutoScrollTimer.reset();
  DisableBroadcasting();
  DisableListening();
}

Tarvo::CListSheetRoot* CustomSet::CreateRoot() { return new CustomSetRoot(this); }

void CustomSet::GetBackground(Tarvo::CFillTool& fill, CPointL* origin) const {
  if (Tarvo::CDrawTools* tools = Tarvo::GetDrawTools()) fill = *tools->GetWhiteFill();
  if (origin) *origin = CPointL{0, 0};
}

void CustomSet::ForgetRow(const Tarvo::CListSheetSlot* row) {
  CListSheet::ForgetRow(row);
  if (row == fDragSource) fDragSource = nullptr;
  if (row == fDropTarget) fDropTarget = nullptr;
  if (row == fEditedRow) fEditedRow = nullptr;
}

void CustomSet::ResizeFrameBy(const CRectL& delta) {
  CListSheet::ResizeFrameBy(delta);
  RefreshSheet();
}

// ------------------------------------------------------------ showing

void CustomSet::SetSource(ParentNode* node) {
  if (node && node->Depth == 2) {
    fSource = node;
    // A selection of another image set, or one the tree no longer holds,
    // is not shown again.
    const ImageSetTree* tree = CurrentImageSetTree();
    if (fSelected && !(ParentNode::IsDescendantOf(fSelected, node) && tree && tree->Holds(fSelected)))
      fSelected = nullptr;
    RebuildRows();
    SelectNode(fSelected, true);
  } else {
    fSource = nullptr;
    fSelected = nullptr;
    RebuildRows();
    CBroadcaster::Broadcast(
        Tarvo::CBroadcast(CObjID(kGroupsActiveChanged), CObjID(kGroupsId), reinterpret_cast<std::intptr_t>(node)));
  }
  RefreshSheet();
}

void CustomSet::SelectNode(ParentNode* node, bool force) {
  fHighlightMode = kNormalHighlight;
  if (node == fSelected && !force) return;
  fSelected = node;
  if (node && node->Depth == 4 && node->Parent && node->Parent->Folded) {
    node->Parent->Folded = false;
    if (CustomSetNode* group = FindRow(node->Parent)) SetNodeExpanded(group, true, false);
  }
  Select(FindRow(node), true);
  NotifySelection();
}

void CustomSet::NotifySelection() {
  ParentNode* shown = fSelected ? fSelected : fSource;
  if (shown)
    if (SettingPaneView* settings = FindSettingPane(*this)) {
      settings->SetPaneEnabled(IsIdle());
      settings->ShowGroup(shown);
    }
  CBroadcaster::Broadcast(
      Tarvo::CBroadcast(CObjID(kGroupsActiveChanged), CObjID(kGroupsId), reinterpret_cast<std::intptr_t>(shown)));
}

void CustomSet::Notify(const CObjID& message) {
  CBroadcaster::Broadcast(Tarvo::CBroadcast(message, CObjID(kGroupsId), reinterpret_cast<std::intptr_t>(fSelected)));
}

void CustomSet::OnSelectionChanged(bool) {
  if (auto* row = dynamic_cast<CustomSetNode*>(GetSelectedRow())) ScrollToRow(row, true);
}

void CustomSet::ResetTransientState() {
  fHighlightMode = kNormalHighlight;
  fContextNode = nullptr;
  fDragSource = nullptr;
  ClearDropTarget();
  fSavedDrop.reset();
}

void CustomSet::RefreshSheet() {
  ResetTransientState();
  InvalidateLayout();
  UpdateLayout(false);
  RefreshAll();
}

void CustomSet::RebuildRows() {
  RebuildNode(GetRoot(), false);
  if (CustomSetNode* row = FindRow(fSelected)) Select(row, false);
}

CustomSetNode* CustomSet::FindRow(const ParentNode* node) {
  if (!node) return nullptr;
  Tarvo::CListSheetRoot* root = GetRoot();
  for (std::uint32_t i = 0; i < root->CountChildren(); ++i)
    if (auto* row = dynamic_cast<CustomSetNode*>(root->GetChild(i)))
      if (CustomSetNode* found = row->FindRow(node)) return found;
  return nullptr;
}

ParentNode* CustomSet::GetSelectedNode() const { return fSelected; }

void CustomSet::Rebuild(ParentNode* imageSet, ParentNode* select) {
  CommunicationDisabler quiet(this, this);
  SetSource(imageSet);
  SelectNode(select, false);
}

void CustomSet::ApplyWorkSpace(ImageSetWorkSpace* workSpace) {
  if (!workSpace || !CurrentImageSetTree()) return;
  fWorkSpace = workSpace;
  Rebuild(workSpace->ImageSetNode, workSpace->CustomSetNode);
}

void CustomSet::SetContextNode(ParentNode* node) {
  fHighlightMode = kContextHighlight;
  if (node) fContextNode = node;
}

ParentNode* CustomSet::GetCommandTarget() const {
  return fHighlightMode == kNormalHighlight ? fSelected : fContextNode;
}

void CustomSet::ShowRowMenu(CustomSetNode& row, const Tarvo::CInputSample& event) {
  SetContextNode(row.GetNode());
  RedrawExtent(GetRoot(), false);
  if (row.GetLevel() == CustomSetNode::kGroupRow)
    fRowMenu = std::make_unique<GroupMenu>();
  else
    fRowMenu = std::make_unique<ImageMenu>();
  // The row may be gone once a command ran: only the sheet is used after.
  if (!fRowMenu->ClosedSince(event.time.GetSeconds())) ShowContextMenu(event, fRowMenu.get(), &row);
  RefreshSheet();
}

void CustomSet::HandleBroadcast(const Tarvo::CBroadcast& broadcast, Tarvo::CBroadcaster*) {
  auto* value = reinterpret_cast<ParentNode*>(broadcast.GetValue());
  if (broadcast.GetWhat() == CObjID(kGroupsActiveChanged) && broadcast.GetFrom() == CObjID(kStripId)) {
    if (!value) return;
    SelectNode(value, false);
    RefreshSheet();
  } else if (broadcast.GetWhat() == CObjID(kGroupsActiveChanged) && broadcast.GetFrom() == CObjID(kProfilesId)) {
    SetSource(value);
    RefreshSheet();
  } else if (broadcast.GetWhat() == CObjID(kGroupsTicksChanged) && broadcast.GetFrom() == CObjID(kProfilesId)) {
    RefreshSheet();
  }
}

void CustomSet::ToggleTick(ParentNode* node) {
  if (!node || !IsIdle()) return;
  ParentNode::ToggleTick(node);
  Notify(CObjID(kGroupsTicksChanged));
  UpdateGenerateButton(*this);
}

// ------------------------------------------------------------ tooltips

void CustomSet::MouseOver(const Tarvo::CInputState& state) {
  CListSheet::MouseOver(state);
  std::int32_t top = 0;
  auto* row = dynamic_cast<CustomSetNode*>(CListSheet::FindRow(state.position, &top));
  if (!row || row->GetLevel() != CustomSetNode::kImageRow || row->GetKind() != ParentNode::kImage) {
    HideTip();
    return;
  }
  fHoverImage = row->GetNode();
  const int32_t left = GetContentRect().left;
  const int32_t bottom = top + row->GetSize().y;
  const CRectL name(left + 63, top, left + 63 + row->NameWidth(), bottom);
  const CRectL failure(name.right + 3, top, name.right + 17, bottom);
  CRectL zone;
  bool onFailure = false;
  if (InRect(name, state.position)) {
    zone = name;
  } else if (fHoverImage->IsDetectionFailed() && InRect(failure, state.position)) {
    zone = failure;
    onFailure = true;
  }
  if (zone.IsEmpty()) {
    HideTip();
    return;
  }
  if (!(zone == fTipZone)) HideTip();
  if (!fTip && (onFailure || fHoverImage->Exif.Status != ExifData::kComplete)) {
    fTipKind = onFailure ? kFailureTip : kMetadataTip;
    fTipZone = zone;
    fTip = std::make_unique<Tarvo::CTip>(this, GetTipText(), zone, 1);
  }
  if (fTip) Tarvo::CTip::SetCurrent(fTip.get());
}

void CustomSet::MouseLeave() {
  CListSheet::MouseLeave();
  HideTip();
}

void CustomSet::HideTip() {
  if (fTip) {
    if (Tarvo::CTip::GetCurrent() == fTip.get()) Tarvo::CTip::SetCurrent(nullptr);
    Tarvo::CTip::ForgetTip(fTip.get());
    fTip.reset();
  }
  fTipZone = CRectL();
}

CString CustomSet::GetTipText() const {
  if (fTipKind == kFailureTip)
    return CString("$$$/Project/CustomSet/GridDetectionFailure/Message=Grid Detection Failure").Localize();
  if (!fHoverImage) return CString();
  const ExifData& e = fHoverImage->Exif;
  const CString dimension =
      e.ImageWidth > 0 && e.ImageLength > 0
          ? CString::FromUTF8(GroupNumberText(e.ImageWidth) + " x " + GroupNumberText(e.ImageLength))
          : CString();
  const CString colour = e.ColorMode == 1 ? CString("Grayscale") : e.ColorMode == 3 ? CString("RGB") : CString();
  const CString depth = e.BitDepth > 0 ? CString::FromUTF8(GroupNumberText(e.BitDepth) + "-Bit") : CString();
  const CString focal = e.FocalLength > 0 ? ImageSetColumns::FocalLengthText(e) : CString();
  const CString aperture = e.FNumber > 0 ? ImageSetColumns::FNumberText(e) : CString();
  const CString lines[] = {
      TipLine("$$$/Project/CustomSet/Maker/Message=Maker: ", e.Make),
      TipLine("$$$/Project/CustomSet/CameraModel/Message=Camera Model: ", e.Model),
      TipLine("$$$/Project/CustomSet/LensModel/Message=Lens Model: ", e.Lens),
      TipLine("$$$/Project/CustomSet/Dimension/Message=Dimension: ", dimension),
      TipLine("$$$/Project/CustomSet/ColorMode/Message=Color Mode: ", colour),
      TipLine("$$$/Project/CustomSet/BitDepth/Message=Bit Depth: ", depth),
      TipLine("$$$/Project/CustomSet/FocalLength/Message=Focal Length: ", focal),
      TipLine("$$$/Project/CustomSet/Aperture/Message=Aperture: ", aperture),
  };
  CString text;
  for (const CString& line : lines) {
    if (!text.IsEmpty()) text += CString("\n");
    text += line;
  }
  return text;
}

// ------------------------------------------------------------ keys

bool CustomSet::HandleKey(const Tarvo::CKeyboardMessage& message) {
  if (!IsEnabled() || !IsViewActive()) return CListSheet::HandleKey(message);
  const MSG& native = message.GetNative();
  if (native.message == WM_CHAR && native.wParam == VK_ESCAPE && IsEditing()) {
    if (Tarvo::CSheetEditField* editor = GetEditor()) editor->ResignTarget(true);
    return CListSheet::HandleKey(message);
  }
  if (native.message != WM_KEYDOWN) return CListSheet::HandleKey(message);
  const std::uint32_t key = message.GetVirtualKey();
  auto* row = dynamic_cast<CustomSetNode*>(GetSelectedRow());
  bool handled = true;
  if ((key == VK_LEFT || key == VK_RIGHT) && !message.GetModifiers().Has(Tarvo::CKeyModifiers::kCommand)) {
    const bool close = key == VK_LEFT;
    if (row && row->GetNode() && row->IsExpanded() == close) {
      row->GetNode()->Folded = close;
      SetNodeExpanded(row, !close, false);
    }
  } else if ((key == VK_UP || key == VK_DOWN) && message.GetModifiers().Has(Tarvo::CKeyModifiers::kCommand)) {
    // Ctrl+Down is swallowed; Ctrl+Up climbs to the group, never to the root.
    auto* parentRow = row ? dynamic_cast<CustomSetNode*>(row->GetParent()) : nullptr;
    if (key == VK_UP && !message.IsAutoRepeat() && parentRow) {
      Select(parentRow, true);
      ScrollToRow(parentRow, true);
    }
  } else {
    handled = CListSheet::HandleKey(message);
  }
  if (handled)
    if (auto* current = dynamic_cast<CustomSetNode*>(GetSelectedRow()); current && current->GetNode())
      SelectNode(current->GetNode(), false);
  return handled;
}

// ------------------------------------------------------------ drags

bool CustomSet::TryStartDrag(const Tarvo::CInputSample& press) {
  ClearDropTarget();
  fDragSource = nullptr;
  fSavedDrop.reset();
  if (IsGenerating()) return false;
  // Only an image row drags; a press elsewhere is a click at once.
  std::int32_t top = 0;
  auto* row = dynamic_cast<CustomSetNode*>(CListSheet::FindRow(press.position, &top));
  if (!row || row->GetLevel() != CustomSetNode::kImageRow || row->GetKind() != ParentNode::kImage) return false;
  if (!WaitMouse(press, CPointL{5, 5})) return false;
  fDragSource = row;
  Tarvo::CDrag drag(this, kImageDragOptions);
  return drag.Drag(press, CPointL{0, 0});
}

Tarvo::CView* CustomSet::FindDropView(Tarvo::CDrop& drop) {
  if (!IsIdle()) return nullptr;
  // Files from another program: the main window adds them to the project.
  if (!drop.GetDrag() && drop.GetData()) {
    Tarvo::CView* main = FindSuperViewByID(CObjID(kMainWindowKey), true);
    return main ? main->FindDropView(drop) : nullptr;
  }
  return this;
}

void CustomSet::DropHook1(Tarvo::CDrop&) { fEdgeFlags = 0; }

void CustomSet::DropHook2(Tarvo::CDrop& drop) {
  CPointL p = drop.GetState().position;
  ScreenToLocal(p);
  UpdateDropTarget(drop);
  if (!fDropTarget) drop.SetEffect(Tarvo::kDropEffect_None);
  const uint32_t flags = EdgeFlags(p);
  if (flags == fEdgeFlags) return;
  if (flags == 0) {
    StopAutoScroll();
    fSavedDrop.reset();
  } else if (fEdgeFlags == 0) {
    fSavedDrop = std::make_unique<Tarvo::CDrop>(drop);
    StartAutoScroll();
  }
  fEdgeFlags = flags;
}

void CustomSet::DropHook4(Tarvo::CDrop&) {
  ClearDropTarget();
  StopAutoScroll();
  fSavedDrop.reset();
}

void CustomSet::DropHook5(Tarvo::CDrop& drop) {
  try {
    drop.SetEffect(Tarvo::kDropEffect_None);
    MoveImage(fDragSource, fDropTarget);
  } catch (...) {
  }
  DropHook4(drop);
}

void CustomSet::ClearDropTarget() {
  if (fDropTarget) fDropTarget->SetDropHighlight(false);
  fDropTarget = nullptr;
}

void CustomSet::UpdateDropTarget(Tarvo::CDrop& drop) {
  ClearDropTarget();
  CPointL p = drop.GetState().position;
  ScreenToLocal(p);
  std::int32_t top = 0;
  auto* row = dynamic_cast<CustomSetNode*>(CListSheet::FindRow(p, &top));
  if (!row) return;
  ParentNode* dragged = fDragSource ? fDragSource->GetNode() : nullptr;
  if (!row->GetNode() || !dragged) {
    drop.SetEffect(Tarvo::kDropEffect_None);
    return;
  }
  CustomSetNode* target = nullptr;
  if (row->GetLevel() == CustomSetNode::kImageRow) {
    if (row->GetNode()->Parent != dragged->Parent) target = FindRow(row->GetNode()->Parent);
  } else if (row->GetLevel() == CustomSetNode::kGroupRow && row->GetNode() != dragged->Parent) {
    target = row;
  }
  if (!target) {
    drop.SetEffect(Tarvo::kDropEffect_None);
    return;
  }
  fDropTarget = target;
  target->SetDropHighlight(true);
}

void CustomSet::MoveImage(CustomSetNode* source, CustomSetNode* target) {
  if (!source || !target) return;
  target->SetDropHighlight(false);
  ParentNode* image = source->GetNode();
  ParentNode* group = target->GetNode();
  if (group && target->GetLevel() == CustomSetNode::kImageRow) group = group->Parent;
  if (!image || !group || group == image->Parent) return;
  // The tree must not change under a generation started meanwhile.
  const ImageSetTree* tree = CurrentImageSetTree();
  if (!IsIdle() || !tree || !tree->Holds(image) || !tree->Holds(group)) return;
  ParentNode* old = image->Parent;
  group->AddChild(image);
  ParentNode::RemoveChild(old, image);
  RebuildRows();
  RefreshSheet();
  NotifySelection();
  Notify(CObjID(kGroupsTicksChanged));
}

uint32_t CustomSet::EdgeFlags(const CPointL& p) const {
  Tarvo::CRegion visible;
  GetVisibleRegion(visible);
  const CRectL b = visible.GetBounds();
  uint32_t flags = 0;
  bool inner = false;
  if (p.y >= b.top && p.y < b.top + 10) {
    flags |= kEdgeTop;
    inner |= b.top + 5 < p.y;
  } else if (p.y >= b.bottom - 10 && p.y < b.bottom) {
    flags |= kEdgeBottom;
    inner |= p.y < b.bottom - 5;
  }
  if (p.x >= b.left && p.x < b.left + 10) {
    flags |= kEdgeLeft;
    inner |= b.left + 5 < p.x;
  } else if (p.x >= b.right - 10 && p.x < b.right) {
    flags |= kEdgeRight;
    inner |= p.x < b.right - 5;
  }
  if (inner) flags |= kEdgeInner;
  return flags;
}

void CustomSet::StartAutoScroll() {
  if (fAutoScrollTimer && fAutoScrollTimer->IsRunning()) return;
  fAutoScrollTimer = std::make_unique<Tarvo::CTimer>(
      Tarvo::CTimeStamp(0.5),
      [](Tarvo::CTimer*, Tarvo::CTimeStamp, Tarvo::CTimeStamp, void* sheet) {
        static_cast<CustomSet*>(sheet)->AutoScrollStep();
      },
      this, GetWindow());
  fAutoScrollTimer->Start();
  fAutoScrollStart = Tarvo::CTimeStamp::Now();
}

void CustomSet::AutoScrollStep() {
  if (!fAutoScrollTimer) return;
  const double t = (Tarvo::CTimeStamp::Now() - fAutoScrollStart).GetSeconds() / 4.0;
  const float t2 = static_cast<float>(t) * static_cast<float>(t);
  const auto step = static_cast<int32_t>(30.0f * t2 * t2 + 5.0f);
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  CPointL p{cursor.x, cursor.y};
  ScreenToLocal(p);
  const uint32_t flags = EdgeFlags(p);
  const CPointL old = GetScrollPosition();
  CPointL position = old;
  if (flags & kEdgeTop) position.y -= step;
  if (flags & kEdgeBottom) position.y += step;
  if (flags & kEdgeLeft) position.x -= step;
  if (flags & kEdgeRight) position.x += step;
  ClampScrollPosition(position);
  if (position.x == old.x && position.y == old.y) {
    // Stopped, not deleted: this runs inside the timer's own call.
    fAutoScrollTimer->Stop();
    return;
  }
  ScrollTo(position, true, false);
  if (fSavedDrop) UpdateDropTarget(*fSavedDrop);
  fAutoScrollTimer->SetInterval(Tarvo::CTimeStamp(flags & kEdgeInner ? 0.1 : 0.025));
}

bool CustomSet::IsAutoScrolling() const { return fAutoScrollTimer && fAutoScrollTimer->IsRunning(); }

void CustomSet::StopAutoScroll() {
  if (fAutoScrollTimer) fAutoScrollTimer->Stop();
}

// ------------------------------------------------------------ commands

bool CustomSet::HandleCommand(const Tarvo::CCommandMessage& message) {
  const CObjID id = message.GetID();
  if (id == CObjID("Project/CustomSetMenu/AddCustomSet")) {
    AddGroup();
  } else if (id == CObjID("Project/CustomSetMenu/RenameCustomSet") || id == CObjID("Project/GroupMenu/RenameGroup")) {
    RenameTarget();
  } else if (id == CObjID("Project/CustomSetMenu/DeleteCustomSet") || id == CObjID("Project/GroupMenu/DeleteGroup")) {
    PromptDeleteGroup();
  } else if (id == CObjID("Project/CustomSetMenu/ExcludeImage") || id == CObjID("Project/ImageMenu/DeleteImage")) {
    RemoveImage();
  } else {
    return CListSheet::HandleCommand(message);
  }
  return true;
}

bool CustomSet::HandleMenu(const Tarvo::CMenuMessage& message) {
  bool answered = false;
  if (IsVisible() && IsViewActive() && IsEnabled()) {
    const CObjID id = message.GetID();
    const bool ready = fSource && IsIdle();
    const bool group = fSelected && fSelected->Kind == ParentNode::kGroup && !IsDefault(fSelected);
    if (id == CObjID("Project/CustomSetMenu/AddCustomSet")) {
      message.SetEnabled(ready);
      answered = true;
    } else if (id == CObjID("Project/CustomSetMenu/RenameCustomSet") ||
               id == CObjID("Project/CustomSetMenu/DeleteCustomSet")) {
      message.SetEnabled(ready && group);
      answered = true;
    } else if (id == CObjID("Project/CustomSetMenu/ExcludeImage")) {
      message.SetEnabled(ready && fSelected && fSelected->Kind == ParentNode::kImage);
      answered = true;
    }
  }
  if (CustomSetNode* row = FindRow(fContextNode)) return row->AnswerCommandStatus(message);
  return answered || CListSheet::HandleMenu(message);
}

// ------------------------------------------------------------ editing

void CustomSet::AddGroup() {
  if (!fSource || !IsIdle()) return;
  if (fRenaming) EndRename();
  const CString name = fSource->NewGroupName();
  auto* group = new ParentNode(name, ParentNode::kGroup, fSource->Exif);
  group->Setting = fSource->Setting;
  fSource->AddChild(group);
  RebuildRows();
  RefreshSheet();
  Notify(CObjID(kGroupsTicksChanged));
  if (CustomSetNode* row = FindRow(group)) ScrollToRow(row, true);
  BeginRename(group);
}

void CustomSet::BeginRename(ParentNode* node) {
  if (!node) return;
  if (fRenaming) {
    fRenaming = false;
    EndEdit();
  }
  fEditedRow = FindRow(node);
  OpenNameEditor(fEditedRow);
}

void CustomSet::OpenNameEditor(CustomSetNode* row) {
  CRectL frame;
  if (!row || !row->GetRowRect(*this, frame)) return;
  const int32_t middle = frame.top + (frame.bottom - frame.top) / 2;
  const CRectL rect(frame.left + 45, middle - 8, frame.right, middle + 8);
  fHighlightMode = kNormalHighlight;
  fNameEditor = BeginEdit(rect, 0, row->GetName().ToU16String(), 0, true);
  if (!fNameEditor) return;
  fNameEditor->SetValidator(&CustomSet::FinishRename, reinterpret_cast<std::uintptr_t>(this));
  fRenaming = true;
}

bool CustomSet::FinishRename(Tarvo::CEditString* field, std::uintptr_t data, bool) {
  auto* sheet = reinterpret_cast<CustomSet*>(data);
  // Closing the editor commits once more: only the first commit counts.
  if (!sheet || !sheet->fEditedRow || !sheet->fRenaming || !field) return true;
  sheet->fRenaming = false;
  ParentNode* node = sheet->fEditedRow->GetNode();
  CString name = field->GetText();
  name.TrimSpaces();
  const bool accepted = sheet->AcceptName(name);
  sheet->EndRename();
  const ImageSetTree* tree = CurrentImageSetTree();
  if (accepted && node && IsIdle() && tree && tree->Holds(node) && !IsDefault(node)) {
    node->Name = name;
    if (node->Parent) node->Parent->SortChildren();
  }
  sheet->RebuildRows();
  sheet->RefreshSheet();
  return accepted;
}

bool CustomSet::AcceptName(const CString& name) {
  if (name.IsEmpty()) {
    ShowOkAlert("$$$/Project/CustomSet/SpecifyGroupName/Message=Please specify the group name.");
    return false;
  }
  const ParentNode* edited = fEditedRow ? fEditedRow->GetNode() : nullptr;
  if (fSource && edited && !(edited->Name == name))
    for (const ParentNode* child : fSource->Children)
      if (child->Name == name) {
        ShowOkAlert(
            "$$$/Project/CustomSet/DuplicateGroupName/Message=This group already exists. Please choose a different "
            "name for the group.");
        return false;
      }
  return true;
}

void CustomSet::EndRename() {
  fRenaming = false;
  EndEdit();
  RefreshSheet();
}

void CustomSet::PromptDeleteGroup() {
  ParentNode* target = GetCommandTarget();
  if (!target || target->Kind != ParentNode::kGroup || IsDefault(target) || !IsIdle()) return;
  const CString message(
      CString("$$$/Project/DeleteGroupPromptDialog/Message=Are you sure you want to delete the focus distance group?")
          .Localize());
  const CString explanation(CString("$$$/Project/CustomSet/DeleteGroupKeepsImages/Message=Its images move to the "
                                    "default group.")
                                .Localize());
  const CObjID answer =
      Tarvo::ShowSystemAlert({2, 2, 0, message, explanation, GetDialogTitle(), Tarvo::AlertYes(), nullptr});
  if (answer == Tarvo::AlertYes()) DeleteGroup(false);
}

ParentNode* CustomSet::DefaultGroup(ParentNode* parent) {
  for (ParentNode* child : parent->Children)
    if (IsDefault(child)) return child;
  auto* group = new ParentNode(UnsortedGroupName(), ParentNode::kGroup, parent->Exif);
  parent->AddChild(group);
  group->Setting = parent->Setting;
  return group;
}

void CustomSet::DeleteGroup(bool removeImages) {
  ParentNode* target = GetCommandTarget();
  ImageSetTree* tree = CurrentImageSetTree();
  if (!target || !target->Parent || !tree || !tree->Holds(target) || !IsIdle()) return;
  if (target->Kind != ParentNode::kGroup || IsDefault(target)) return;
  const bool clearSelection =
      fSelected && (fSelected == target || (removeImages && ParentNode::IsDescendantOf(fSelected, target)));
  std::vector<ParentNode*> images;
  ParentNode::CollectImages(target, images, true);
  ParentNode* parent = target->Parent;
  if (!removeImages && !images.empty()) {
    ParentNode* keeper = DefaultGroup(parent);
    // Out of the deleted group first: it must not own them any more.
    for (ParentNode* image : images) {
      ParentNode::RemoveChild(image->Parent, image);
      keeper->AddChild(image);
    }
  }
  tree->RemoveSubtree(target);
  UpdateGenerateButton(*this);
  RebuildRows();
  RefreshSheet();
  Notify(CObjID(kGroupsTicksChanged));
  if (clearSelection)
    SelectNode(nullptr, true);
  else
    NotifySelection();
}

CString CustomSet::RemoveImageQuestion(const ParentNode& image) {
  CString question =
      CString("$$$/Project/CustomSet/ExcludeImageLeftWarning/Message=Are you sure you want to remove ").Localize();
  question += CString("\"^0\"");
  question += CString("$$$/Project/CustomSet/ExcludeImageRightWarning/Message= from project?").Localize();
  CString leaf = CString::FromUTF8(std::filesystem::path(image.Path.ToUTF8String()).filename().string());
  if (leaf.IsEmpty()) leaf = image.Name;
  Tarvo::CDesktopPort port;
  if (const Tarvo::CFont* font = Tarvo::GetFontByKind(Tarvo::kFont_UI))
    port.TruncateText(leaf, *font, 500, Tarvo::kTrim_Middle, 0);
  question.ReplaceParam(0, leaf);
  return question;
}

void CustomSet::RemoveImage() {
  ParentNode* target = GetCommandTarget();
  ImageSetTree* tree = CurrentImageSetTree();
  if (!target || target->Kind != ParentNode::kImage || !tree || !IsIdle()) return;
  const CString question = RemoveImageQuestion(*target);
  const CString explanation;
  const CObjID answer =
      Tarvo::ShowSystemAlert({2, 2, 0, question, explanation, GetDialogTitle(), Tarvo::AlertOk(), nullptr});
  // The question was modal: check again that nothing started or changed.
  if (answer != Tarvo::AlertYes() || !IsIdle() || !tree->Holds(target)) return;
  const bool wasSelected = target == fSelected;
  tree->RemoveSubtree(target);
  UpdateGenerateButton(*this);
  RebuildRows();
  RefreshSheet();
  Notify(CObjID(kGroupsTicksChanged));
  if (wasSelected)
    SelectNode(nullptr, false);
  else
    NotifySelection();
}

}  // namespace kst
