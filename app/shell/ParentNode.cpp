/*
 * Keeps a tree of image nodes in which each parent owns its children, orders them and shows a tick
 * state that sums them up. AddChild links a child, sets its depth, sorts, then lets the tick state
 * climb to the root. The depth has to be set before the sort, because NodeOrder chooses its
 * comparison by it. Only the attached child's own depth is set, so a tree is built from the root
 * down. The collecting functions hand out borrowed pointers, good only while the tree keeps those
 * nodes.
 */
#include "app/shell/ParentNode.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/Archive.h"

namespace kst {

namespace {

// Texts that differ: an empty one sorts last.
bool TextBefore(const Tarvo::CString& a, const Tarvo::CString& b) {
  if (a.GetLength() == 0) return false;
  if (b.GetLength() == 0) return true;
  return a < b;
}

// Numbers that differ: 0 (unknown) sorts last.
template <typename T>
bool NumberBefore(T a, T b) {
  if (a == 0) return false;
  if (b == 0) return true;
  return a < b;
}

}  // namespace

ParentNode::ParentNode(const Tarvo::CString& name, int32_t kind, const ExifData& exif)
    : Name(name), Path(exif.FilePath), Kind(kind), Exif(exif) {
  if (kind != kGroup) return;
  // A group's names start from its first image's camera and lens.
  if (Setting.ProfileName.IsEmpty() && !exif.Model.IsEmpty()) {
    // Model "M1" with lens "35mm" gives "M1 - 35mm". A lens without a model leaves the profile
    // name empty, though LensName below still takes it.
    Setting.ProfileName = exif.Model;
    if (!exif.Lens.IsEmpty()) Setting.ProfileName += Tarvo::CString(" - ") + exif.Lens;
  }
  if (Setting.CameraName.IsEmpty() && Setting.LensName.IsEmpty() && (!exif.Model.IsEmpty() || !exif.Lens.IsEmpty())) {
    Setting.CameraName = exif.Model;
    Setting.LensName = exif.Lens;
  }
}

ParentNode::~ParentNode() {
  // Each delete runs this destructor again, so the whole subtree goes. The parent's list is not
  // touched: a node must leave it through RemoveChild before being deleted on its own, or the
  // parent would delete it a second time.
  for (ParentNode* child : Children) delete child;
  // The calibration image's cache file stays: the cache folder's index
  // keeps it for a later project of the same photographs (and a restarted
  // program), within the preferences' size limit, until Purge.
}

bool NodeMatch::operator()(const ParentNode* candidate) const {
  if (!key || !candidate) return true;
  const ExifData& a = key->Exif;
  const ExifData& b = candidate->Exif;
  switch (mode) {
    case ParentNode::kSameProfile:
      return a.Make == b.Make && a.Model == b.Model && a.Lens == b.Lens && a.FileKind == b.FileKind &&
             a.ImageWidth == b.ImageWidth && a.ImageLength == b.ImageLength && a.ColorMode == b.ColorMode &&
             a.BitDepth == b.BitDepth;
    case ParentNode::kSameImageSet: return a.FocalLength == b.FocalLength && a.FNumber == b.FNumber;
    case ParentNode::kSameGroupName:
    case ParentNode::kSameImageName: return key->Name == candidate->Name;
    default: return false;
  }
}

bool NodeOrder::operator()(const ParentNode* a, const ParentNode* b) const {
  if (!a || !b) return false;
  const ExifData& x = a->Exif;
  const ExifData& y = b->Exif;
  // Siblings share one depth, so that of a decides alone. Equal keys must answer false in each
  // case, since std::stable_sort needs a strict weak order.
  switch (a->Depth) {
    case 1: {
      for (auto text : {&ExifData::Make, &ExifData::Model, &ExifData::Lens, &ExifData::FileKind})
        if (x.*text != y.*text) return TextBefore(x.*text, y.*text);
      if (x.ImageWidth != y.ImageWidth) return x.ImageWidth < y.ImageWidth;
      if (x.ImageLength != y.ImageLength) return x.ImageLength < y.ImageLength;
      if (x.ColorMode != y.ColorMode) return NumberBefore(x.ColorMode, y.ColorMode);
      if (x.BitDepth != y.BitDepth) return NumberBefore(x.BitDepth, y.BitDepth);
      return false;
    }
    case 2:
      if (x.FocalLength != y.FocalLength) return NumberBefore(x.FocalLength, y.FocalLength);
      // Known f-numbers rise and 0 comes last: 2.8 sorts before 4, and 4 before 0. With 0 on the
      // left the test fails and the answer is false.
      if (x.FNumber != y.FNumber && x.FNumber != 0) return y.FNumber == 0 || x.FNumber < y.FNumber;
      return false;
    case 3:
      // This test has to come first: without it, two nodes bearing the default group's name would
      // each sort before the other.
      if (a->Name == b->Name) return false;
      if (a->Name == UnsortedGroupName()) return true;
      if (b->Name == UnsortedGroupName()) return false;
      return a->Name < b->Name;
    default: return a->Name.Compare(b->Name, true, true, false) < 0;
  }
}

void ParentNode::AddChild(ParentNode* child) {
  if (!child) return;
  child->Parent = this;
  child->Depth = Depth + 1;
  if (child->Depth > 1) {
    child->Setting.ProfileName = Setting.ProfileName;
    child->Setting.CameraName = Setting.CameraName;
    child->Setting.LensName = Setting.LensName;
  }
  Children.push_back(child);
  SortChildren();
  // An unticked child joining two ticked ones makes this node, and with it the ancestors, partly
  // ticked.
  UpdateTickFromChildren(this);
}

// The candidate either joins the tree or is deleted here, so the caller may go on only with the
// returned pointer.
ParentNode* ParentNode::AddUniqueChild(ParentNode* candidate, int32_t mode) {
  if (!candidate) return nullptr;
  const auto found = std::find_if(Children.begin(), Children.end(), NodeMatch{candidate, mode});
  if (found == Children.end()) {
    AddChild(candidate);
    return candidate;
  }
  delete candidate;
  return *found;
}

// Has to run again after a change to a child's name or metadata; otherwise the order is restored
// only by the next AddChild. Children that compare equal keep their relative order.
void ParentNode::SortChildren() { std::stable_sort(Children.begin(), Children.end(), NodeOrder{}); }

Tarvo::CString ParentNode::NewGroupName() const {
  const Tarvo::CString prefix =
      Tarvo::CString("$$$/Project/ImageSet/FocusDistanceGroup/Message=Focus Distance Group - ").Localize();
  for (int n = 1;; ++n) {
    // The probe only carries the name into NodeMatch. With children numbered 1 and 3 the loop
    // stops at n = 2, so gaps are filled first.
    ParentNode probe;
    probe.Name = prefix + Tarvo::CString::FromUTF8(std::to_string(n));
    if (std::none_of(Children.begin(), Children.end(), NodeMatch{&probe, kSameGroupName})) return probe.Name;
  }
}

// Parent and Children stay as they are, so the copied Depth fits only a target on the source's
// level. Zoom is copied although IsSame does not compare it.
void ParentNode::CopyFrom(const ParentNode& other) {
  if (&other == this) return;
  Name = other.Name;
  Path = other.Path;
  Kind = other.Kind;
  Folded = other.Folded;
  CheckState = other.CheckState;
  Depth = other.Depth;
  Exif = other.Exif;
  Zoom = other.Zoom;
  Setting = other.Setting;
  // The mark is read under the other node's lock, which is released before this node's is taken.
  // Holding both could deadlock two copies running in opposite directions.
  SetDetectionFailed(other.IsDetectionFailed());
}

bool ParentNode::IsSame(const ParentNode& o) const {
  if (this == &o) return true;
  // The profile name counts here although settings equality skips it: a
  // renamed profile is a change the user must be asked to save.
  if (Name != o.Name || Path != o.Path || Folded != o.Folded || CheckState != o.CheckState || Kind != o.Kind ||
      Depth != o.Depth || Exif != o.Exif || Setting != o.Setting || Setting.ProfileName != o.Setting.ProfileName)
    return false;
  return IsDetectionFailed() == o.IsDetectionFailed();
}

// A group's own tick state is not consulted: the walk enters it either way and the images decide.
void ParentNode::CollectTickedImages(std::vector<ParentNode*>& out, bool recursive) {
  if (Kind == kImage) {
    if (CheckState == kTicked) out.push_back(this);
    return;
  }
  for (ParentNode* child : Children) {
    if (child->Kind == kImage) {
      if (child->CheckState == kTicked) out.push_back(child);
    } else if (recursive) {
      child->CollectTickedImages(out, true);
    }
  }
}

void ParentNode::SetDetectionFailed(bool failed) {
  std::lock_guard hold(Lock);
  GridDetectionFailed = failed;
}

bool ParentNode::IsDetectionFailed() const {
  std::lock_guard hold(Lock);
  return GridDetectionFailed;
}

void ParentNode::SetTickState(ParentNode* node, int32_t state, bool propagateUp) {
  if (!node) return;
  node->CheckState = state;
  // Partly ticked only describes a mixture further down; pushing it onto the children would erase
  // their own ticks.
  if (state != kPartlyTicked)
    for (ParentNode* child : node->Children) SetTickState(child, state, false);
  if (!propagateUp) return;
  const int32_t whole = state == kNotTicked ? kNotTicked : kTicked;
  // Goes upwards so that each ancestor reads children already brought up to date. When one of
  // three ticked images is unticked, whole is kNotTicked and two children differ, so the group
  // becomes partly ticked, and so does the level above.
  for (ParentNode* up = node->Parent; up; up = up->Parent) {
    const bool all = std::all_of(up->Children.begin(), up->Children.end(),
                                 [&](const ParentNode* child) { return child->CheckState == whole; });
    up->CheckState = all ? whole : kPartlyTicked;
  }
}

void ParentNode::ToggleTick(ParentNode* node) {
  // A partly ticked node becomes unticked, along with its subtree.
  if (node) SetTickState(node, node->CheckState == kNotTicked ? kTicked : kNotTicked, true);
}

void ParentNode::UpdateTickFromChildren(ParentNode* node) {
  if (!node) return;
  const size_t n = node->Children.size();
  size_t ticked = 0, partly = 0;
  for (const ParentNode* child : node->Children) {
    ticked += child->CheckState == kTicked;
    partly += child->CheckState == kPartlyTicked;
  }
  int32_t state = node->CheckState;
  // With three children and one ticked, 1 differs from n = 3, so the node is partly ticked; a
  // single partly ticked child has the same effect. A node without children keeps its state, so
  // removing a group's last image does not change its tick.
  if (n > 0) state = ticked == n ? kTicked : (ticked > 0 || partly > 0) ? kPartlyTicked : kNotTicked;
  SetTickState(node, state, true);
}

// Unlinks without deleting: the child belongs to the caller afterwards, and its Parent pointer is
// left as it was.
void ParentNode::RemoveChild(ParentNode* node, ParentNode* child) {
  if (!node) return;
  const auto found = std::find(node->Children.begin(), node->Children.end(), child);
  if (found != node->Children.end()) node->Children.erase(found);
  UpdateTickFromChildren(node);
}

// The walk starts at the parent, so a node is not its own descendant. A null on either side gives
// false.
bool ParentNode::IsDescendantOf(const ParentNode* node, const ParentNode* other) {
  for (const ParentNode* up = node ? node->Parent : nullptr; up; up = up->Parent)
    if (up == other) return true;
  return false;
}

// Nodes still marked kUnread are passed over together with whatever lies below them.
void ParentNode::CollectImages(ParentNode* node, std::vector<ParentNode*>& out, bool recursive) {
  if (!node) return;
  if (node->Kind == kImage) {
    out.push_back(node);
    return;
  }
  for (ParentNode* child : node->Children) {
    if (child->Kind == kImage) {
      out.push_back(child);
    } else if (recursive && child->Kind == kGroup) {
      CollectImages(child, out, true);
    }
  }
}

// Each child comes before its own subtree. After a recursive call the collected nodes must not be
// deleted one by one, since deleting a parent already frees those below it.
void ParentNode::CollectDescendants(ParentNode* node, std::vector<ParentNode*>& out, bool recursive) {
  if (!node) return;
  for (ParentNode* child : node->Children) {
    out.push_back(child);
    if (recursive) CollectDescendants(child, out, true);
  }
}

void ParentNode::CollectContainers(ParentNode* node, std::vector<ParentNode*>& out, bool recursive) {
  if (!node) return;
  for (ParentNode* child : node->Children) {
    if (child->Kind != kGroup) continue;
    out.push_back(child);
    if (recursive) CollectContainers(child, out, true);
  }
}

}  // namespace kst
