/*
 * Shows the project's tree of profiles and image sets as list rows and keeps one node of it
 * active. Refresh takes the current tree, drops an active node the tree no longer holds, rebuilds
 * the rows and passes the node to SetActive, which makes its row current, updates the settings
 * pane and broadcasts the change. Key presses, workspace restores and removals all end in that
 * same activation path. Nodes are held as plain pointers into the tree, so a change to the tree
 * has to be followed by a Refresh. A context click only marks a second node, which RemoveImageSet
 * prefers while the mode lasts.
 */
#include "app/windows/ImageSet.h"

#include <vector>

#include "app/shell/Application.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/shell/CommunicationDisabler.h"
#include "app/windows/CustomSet.h"
#include "app/windows/ImageMenu.h"
#include "app/windows/ImageSetNode.h"
#include "app/windows/ProjectPanes.h"
#include "framework/controls/CMenu.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CSystemAlert.h"
#include "framework/draw/CDrawTools.h"
#include "framework/windows/CViewBuilder.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"

namespace kst {

namespace {

constexpr const char* kImageSetId = "Project/BrowserWindow/ImageSet";
// Serves twice: GroupSheetOf finds the sheet in the window by it, and HandleBroadcast recognises
// the sheet as a sender by it.
constexpr const char* kGroupSheetId = "Project/BrowserWindow/CustomSet";
constexpr const char* kActiveChanged = "Project/Messaging/ActiveImageChanged";
constexpr const char* kTicksChanged = "Project/Messaging/CheckedNodeStateChanged";

Tarvo::CPaneBuilder<ImageSet, Tarvo::CPaneBuilder<Tarvo::CListSheet>> gImageSetBuilder("ImageSet");

}  // namespace

ImageSet::ImageSet(Tarvo::CView* super, const Tarvo::CLayoutItem& item) : CListSheet(super, item) {}

ImageSet::ImageSet(Tarvo::CView* super, const Tarvo::CRectL& frame)
    : CListSheet(super, frame, Tarvo::kView_Target | Tarvo::kView_Bullseye | Tarvo::kView_ContextClick, 0,
                 Tarvo::CObjID(kImageSetId)) {}

// Messaging goes off here, while the object is still a whole ImageSet; the base class destructors
// run only after this body.
ImageSet::~ImageSet() {
  DisableBroadcasting();
  DisableListening();
}

Tarvo::CListSheetRoot* ImageSet::CreateRoot() { return new ImageSetRoot(this); }

void ImageSet::GetBackground(Tarvo::CFillTool& fill, Tarvo::CPointL* origin) const {
  if (Tarvo::CDrawTools* tools = Tarvo::GetDrawTools()) fill = *tools->GetWhiteFill();
  if (origin) *origin = Tarvo::CPointL{0, 0};
}

bool ImageSet::HandleCommand(const Tarvo::CCommandMessage& message) {
  if (message.GetID() != Tarvo::CObjID("Project/ImageMenu/DeleteImage")) return CListSheet::HandleCommand(message);
  // A refused removal still counts as handled, so the command does not go on to the base class.
  if (!IsGenerating() && fTreeRoot) RemoveImageSet();
  return true;
}

void ImageSet::Refresh(bool keepActive) {
  ImageSetTree* tree = CurrentImageSetTree();
  // Without a project both the root and, just below, the active node become null.
  fTreeRoot = tree ? tree->GetRoot() : nullptr;
  // A node the tree no longer holds (removed after a context click) is not
  // handed to any pane again.
  if (fActive && !(tree && tree->Holds(fActive))) fActive = nullptr;
  // The rows have to exist before SetActive runs, because it looks up the node's row.
  GetRoot()->RebuildChildren();
  if (!keepActive && tree && tree->AddedOnce()) {
    if (ParentNode* largest = tree->LargestImageSet()) {
      SetActive(largest, false);
      // While profiles are being generated the set is activated, but its ticks stay as they are.
      if (!IsGenerating()) ParentNode::SetTickState(largest, ParentNode::kTicked, true);
    }
  } else if (fActive) {
    SetActive(fActive, false);
  }
  UpdateGenerateButton(*this);
  Relayout();
}

namespace {

CustomSet* GroupSheetOf(const Tarvo::CView& view) {
  const Tarvo::CWindow* window = view.GetWindow();
  return window ? dynamic_cast<CustomSet*>(window->FindSubViewByID(Tarvo::CObjID(kGroupSheetId), true)) : nullptr;
}

}  // namespace

// A null node is allowed: it leaves nothing active and the settings pane disabled. The mode
// returns to normal first, so a removal that follows acts on the new active node and not on a
// context row.
void ImageSet::SetActive(ParentNode* node, bool clearGroupSelection) {
  fMode = kNormal;
  fActive = node;
  // A node at depth 2 sits under a folding row. If that parent is folded it is opened first, with
  // the Folded flag and the row changed together so that they keep agreeing.
  if (node && node->Depth == 2)
    if (ImageSetNode* parentRow = FindRow(node->Parent); parentRow && !parentRow->IsExpanded()) {
      node->Parent->Folded = false;
      SetNodeExpanded(parentRow, true, false);
    }
  ImageSetNode* row = FindRow(node);
  MakeCurrent(row, row != nullptr, true, false, true);
  if (SettingPaneView* settings = FindSettingPane(*this)) {
    // The pane needs both an idle program and an active node; ShowGroup is called in either case,
    // with null when nothing is active.
    settings->SetPaneEnabled(IsIdle() && fActive);
    settings->ShowGroup(fActive);
  }
  // HandleKey asks for this; Refresh and Rebuild pass false and so leave the group sheet's
  // selection alone.
  if (clearGroupSelection)
    if (CustomSet* groups = GroupSheetOf(*this)) groups->ClearActive();
  // Sent last, when the active node, the current row and both panes already agree, since listeners
  // may look at them.
  Broadcast(Tarvo::CObjID(kActiveChanged));
}

void ImageSet::ShowRowMenu(ImageSetNode& row, const Tarvo::CInputSample& event) {
  MarkContextRow(row.GetNode());
  RedrawExtent(GetRoot(), false);
  fRowMenu = std::make_unique<ImageMenu>();
  // The mode stays until the next activation or relayout: "Remove" acts on
  // the context row meanwhile.
  if (!fRowMenu->ClosedSince(event.time.GetSeconds())) ShowContextMenu(event, fRowMenu.get(), &row);
}

bool ImageSet::HandleMenu(const Tarvo::CMenuMessage& message) {
  if (message.GetID() != Tarvo::CObjID("Project/ImageMenu/DeleteImage")) return CListSheet::HandleMenu(message);
  message.SetEnabled(IsIdle() && fTreeRoot);
  return true;
}

bool ImageSet::ShowsNodes() const { return fTreeRoot && !fTreeRoot->Children.empty(); }

void ImageSet::Rebuild(ImageSetWorkSpace& workSpace, ParentNode* select) {
  if (!CurrentImageSetTree()) return;
  fWorkSpace = &workSpace;
  // Lives to the end of the method and so covers both activations: the one Refresh may make of the
  // old node and the one of the saved node.
  CommunicationDisabler quiet(this, this);
  Refresh(true);
  SetActive(select, false);
}

void ImageSet::ApplyWorkSpace(ImageSetWorkSpace* workSpace) {
  if (workSpace) Rebuild(*workSpace, workSpace->ImageSetNode);
}

void ImageSet::ToggleTick(ImageSetNode& row) {
  ParentNode* node = row.GetNode();
  if (node && !IsGenerating()) {
    ParentNode::ToggleTick(node);
    // A tick on a depth 1 row matters to the active node if that node is its child; on a deeper
    // row, only if it is the active node itself. With set A active, ticking its profile
    // broadcasts, while ticking its sibling B does not.
    const bool touchesActive = fActive && (row.Depth() == 1 ? fActive->Parent == node : fActive == node);
    if (touchesActive) Broadcast(Tarvo::CObjID(kTicksChanged));
    UpdateGenerateButton(*this);
  }
  RedrawExtent(GetRoot(), false);
}

void ImageSet::RemoveImageSet() {
  // In context mode the clicked node is removed, even if another one is active.
  ParentNode* target = fMode == kNormal ? fActive : fContextNode;
  ImageSetTree* tree = CurrentImageSetTree();
  if (!target || !tree || IsGenerating()) return;
  const Tarvo::CString message(
      Tarvo::CString("$$$/Project/ImageSet/ExcludeImageLeftWarning/Message=Are you sure you want to remove the image "
                     "set from project?")
          .Localize());
  const Tarvo::CString explanation;
  const Tarvo::CObjID answer =
      Tarvo::ShowSystemAlert({2, 2, 0, message, explanation, GetDialogTitle(), Tarvo::AlertYes(), nullptr});
  // The question was modal: check again that nothing started meanwhile.
  if (answer != Tarvo::AlertYes() || IsGenerating() || !tree->Holds(target)) return;
  // Both answers are taken before RemoveSubtree, while the target still has its place and its
  // children in the tree.
  const bool heldActive = fActive && (fActive == target || ParentNode::IsDescendantOf(fActive, target));
  const bool hadChildren = !target->Children.empty();
  ParentNode* parent = tree->RemoveSubtree(target);
  if (!parent) return;
  // Whatever was shown below the removed node goes to its parent.
  if (heldActive) fActive = parent == tree->GetRoot() ? nullptr : parent;
  if (hadChildren) {
    if (CustomSet* groups = GroupSheetOf(*this)) {
      groups->RebuildRows();
      groups->RefreshSheet();
    }
    Broadcast(Tarvo::CObjID(kActiveChanged));
  }
  UpdateGenerateButton(*this);
  // Runs after fActive has moved to a remaining node or null, so the rebuilt rows and the
  // activation never involve the removed one.
  Refresh(false);
}

bool ImageSet::HandleKey(const Tarvo::CKeyboardMessage& message) {
  // Other messages, and keys while the list is disabled or not the target, go to the base class
  // without touching the active node.
  if (!IsEnabled() || !IsTarget() || message.GetNative().message != WM_KEYDOWN) return CListSheet::HandleKey(message);
  const std::uint32_t key = message.GetVirtualKey();
  auto* row = dynamic_cast<ImageSetNode*>(GetSelectedRow());
  bool handled = true;
  if (key == VK_LEFT || key == VK_RIGHT) {
    const bool fold = key == VK_LEFT;
    // Left acts only on an expanded row and Right only on a folded one. Otherwise the key does
    // nothing, yet still counts as handled.
    if (row && row->GetNode() && row->IsExpanded() == fold) {
      row->GetNode()->Folded = fold;
      SetNodeExpanded(row, !fold, true);
    }
  } else if ((key == VK_UP || key == VK_DOWN) && message.GetModifiers().Has(Tarvo::CKeyModifiers::kCommand)) {
    // Ctrl+Down is swallowed; Ctrl+Up climbs, but never to the root row.
    auto* parentRow = row ? dynamic_cast<ImageSetNode*>(row->GetParent()) : nullptr;
    if (key == VK_UP && parentRow) MakeCurrent(parentRow, true, true, false, true);
  } else {
    handled = CListSheet::HandleKey(message);
  }
  // Whichever branch ran, the selected row's node is activated again, so a key that moved nothing
  // also clears the group selection and broadcasts.
  if (auto* current = dynamic_cast<ImageSetNode*>(GetSelectedRow()); current && current->GetNode())
    SetActive(current->GetNode(), true);
  return handled;
}

void ImageSet::Relayout() {
  // Every relayout ends context mode, including the one at the end of Refresh.
  ClearContextRow();
  InvalidateLayout();
  UpdateLayout(false);
  RedrawExtent(GetRoot(), false);
}

// The message carries the active node's pointer as an integer, so a listener must cast it back and
// be ready for none.
void ImageSet::Broadcast(const Tarvo::CObjID& message) {
  CBroadcaster::Broadcast(
      Tarvo::CBroadcast(message, Tarvo::CObjID(kImageSetId), reinterpret_cast<std::intptr_t>(fActive)));
}

namespace {

// Searches depth first, each child before its own children. Rows of another type are skipped
// together with whatever lies below them.
ImageSetNode* FindRowBelow(Tarvo::CListSheetNode* row, const ParentNode* node) {
  for (std::uint32_t i = 0; i < row->CountChildren(); ++i) {
    auto* child = dynamic_cast<ImageSetNode*>(row->GetChild(i));
    if (!child) continue;
    if (child->GetNode() == node) return child;
    if (ImageSetNode* found = FindRowBelow(child, node)) return found;
  }
  return nullptr;
}

}  // namespace

ImageSetNode* ImageSet::FindRow(ParentNode* node) { return node ? FindRowBelow(GetRoot(), node) : nullptr; }

void ImageSet::MarkContextRow(ParentNode* node) {
  if (!node || node == fContextNode) return;
  fMode = kContextMenu;
  fContextNode = node;
}

void ImageSet::ClearContextRow() {
  fMode = kNormal;
  fContextNode = nullptr;
}

// The sender is checked too: the list's own tick messages have the same name but carry its own
// identifier, and cause no relayout.
void ImageSet::HandleBroadcast(const Tarvo::CBroadcast& broadcast, Tarvo::CBroadcaster*) {
  if (broadcast.GetWhat() == Tarvo::CObjID(kTicksChanged) && broadcast.GetFrom() == Tarvo::CObjID(kGroupSheetId))
    Relayout();
}

}  // namespace kst
