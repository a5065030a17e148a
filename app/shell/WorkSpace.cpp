/*
 * Carries state between the main window's panes and the workspaces stored in a project. After
 * Attach, Apply pushes the stored state to the pane, Collect pulls the pane's state back, and
 * IsModified compares the two without changing either. Image sets are compared node by node with
 * owned copies, while the author's name and email live in globals rather than in the pane.
 */
#include "app/shell/WorkSpace.h"

#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/shell/Setting.h"

namespace kst {

namespace {

// Gives an empty list without a tree. The snapshot is compared by position, so the traversal order
// must be the same at each call.
std::vector<ParentNode*> NodesBelowRoot(const ImageSetTree* tree) {
  std::vector<ParentNode*> nodes;
  if (tree) ParentNode::CollectDescendants(tree->GetRoot(), nodes, true);
  return nodes;
}

}  // namespace

void ImageSetWorkSpace::Attach(ImageSetTree* tree, ImageSetPaneView* imageSets, CustomSetPaneView* customSets) {
  fTree = tree;
  fImageSets = imageSets;
  fCustomSets = customSets;
}

void ImageSetWorkSpace::ClearSnapshot() {
  for (ParentNode* copy : Snapshot) delete copy;
  Snapshot.clear();
}

void ImageSetWorkSpace::Collect() {
  // Returning before the snapshot is cleared keeps the stored one intact when no pane is attached.
  if (!fImageSets) return;
  ClearSnapshot();
  for (const ParentNode* node : NodesBelowRoot(fTree)) {
    // Copies, because a later edit changes the live node in place and would otherwise not show as
    // a difference. The selections below are plain pointers to live nodes.
    auto* copy = new ParentNode();
    copy->CopyFrom(*node);
    Snapshot.push_back(copy);
  }
  ImageSetNode = fImageSets->GetSelectedNode();
  CustomSetNode = fCustomSets ? fCustomSets->GetSelectedNode() : nullptr;
}

bool ImageSetWorkSpace::IsModified() const {
  if (!fImageSets) return false;
  const std::vector<ParentNode*> nodes = NodesBelowRoot(fTree);
  // Must come before the loop, which indexes both lists: with 3 nodes collected and 4 now present,
  // the project is modified and nothing is compared.
  if (nodes.size() != Snapshot.size()) return true;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i]->IsDifferent(*Snapshot[i])) return true;
  if (fImageSets->GetSelectedNode() != ImageSetNode) return true;
  return fCustomSets && fCustomSets->GetSelectedNode() != CustomSetNode;
}

bool ImageSetWorkSpace::IsEmpty() const { return !fImageSets || !fImageSets->ShowsNodes(); }

void ImageSetWorkSpace::Apply() {
  if (!fImageSets || !fTree) return;
  fImageSets->Rebuild(*this, ImageSetNode);
  // The second pane lists the groups of the selected image set, so it needs both nodes.
  if (fCustomSets) fCustomSets->Rebuild(ImageSetNode, CustomSetNode);
}

// Either pointer may be null when nothing is selected; the caller has to allow for that.
void ImageSetWorkSpace::GetNodes(std::vector<ParentNode*>& out) const {
  out.push_back(ImageSetNode);
  out.push_back(CustomSetNode);
}

bool ProfileGeneratorWorkSpace::IsModified() const {
  return fPane && (AuthorEmail != gProfileAuthorEmail || Author != gProfileAuthor);
}

bool ProfileGeneratorWorkSpace::IsEmpty() const {
  return !fPane || (gProfileAuthor.GetLength() == 0 && gProfileAuthorEmail.GetLength() == 0);
}

void ProfileGeneratorWorkSpace::Apply() {
  if (!fPane) return;
  // The globals are set along with the pane because IsModified and Collect read them, not the
  // pane.
  gProfileAuthorEmail = AuthorEmail;
  gProfileAuthor = Author;
  fPane->ShowAuthor(Author, AuthorEmail);
}

void ProfileGeneratorWorkSpace::Collect() {
  if (!fPane) return;
  AuthorEmail = gProfileAuthorEmail;
  Author = gProfileAuthor;
}

bool SettingPaneWorkSpace::IsModified() const {
  return fPane && (fPane->GetShownGroup() != Node || CurrentTab() != TabIndex);
}

bool SettingPaneWorkSpace::IsEmpty() const { return !fPane || (fPane->GetShownGroup() == nullptr && TabIndex == 1); }

void SettingPaneWorkSpace::Apply() {
  if (!fPane) return;
  // Disabled first, so that without a node the pane stays that way.
  fPane->SetPaneEnabled(false);
  if (Node) fPane->SetPaneEnabled(true);
  // The largest index stands for no stored tab and opens tab 1, the initial value of TabIndex.
  fPane->SelectTab(TabIndex == 0xFFFFFFFFu ? 1 : TabIndex);
  // An image shows the group it belongs to.
  ParentNode* group = Node && Node->Kind == ParentNode::kImage ? Node->Parent : Node;
  // Node itself may still be an image here; the next Collect replaces it with what the pane
  // reports.
  fPane->ShowGroup(group);
}

void SettingPaneWorkSpace::Collect() {
  if (!fPane) return;
  Node = fPane->GetShownGroup();
  TabIndex = CurrentTab();
}

bool ThumbnailWorkSpace::IsModified() const {
  return fPane && (fPane->GetSelectedIndex() != SelectedIndex || fPane->GetShownGroup() != Node);
}

bool ThumbnailWorkSpace::IsEmpty() const {
  // A negative index means no thumbnail is selected, as in a new workspace, where it is -1.
  return !fPane || (!fPane->HasThumbnails() && fPane->GetSelectedIndex() < 0 && fPane->GetShownGroup() == nullptr);
}

void ThumbnailWorkSpace::Apply() {
  if (fPane) fPane->ShowGroup(Node, SelectedIndex);
}

void ThumbnailWorkSpace::Collect() {
  if (!fPane) return;
  SelectedIndex = fPane->GetSelectedIndex();
  Node = fPane->GetShownGroup();
}

}  // namespace kst
