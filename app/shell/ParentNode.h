// A node of a project's image-set tree: the root "Base", profile nodes (one
// per camera, lens and image format), image sets (one per focal length and
// f-number), focus-distance groups and images, at depths 0 to 4. A node
// owns its children and keeps them ordered; groups carry the calibration
// settings, images their metadata.
#pragma once

#include <boost/serialization/version.hpp>

#include <cstdint>
#include <mutex>
#include <vector>

#include "app/shell/ExifData.h"
#include "app/shell/Setting.h"
#include "calibration/profiles/CalibrationData.h"
#include "framework/core/text/CString.h"

namespace boost::serialization {
class access;
}

namespace kst {

struct ParentNode {
  static constexpr unsigned kClassVersion = 2;
  enum Tick : int32_t { kTicked = 1, kPartlyTicked = 2, kNotTicked = 3 };
  enum NodeKind : int32_t { kGroup = 1, kImage = 2, kUnread = 3 };
  // How AddUniqueChild finds an existing node of the same level.
  enum MatchMode : int32_t { kSameProfile = 1, kSameImageSet = 2, kSameGroupName = 3, kSameImageName = 4 };
  static constexpr int32_t kMaxDepth = 4;

  // The archive library's constructor; Kind stays kUnread until read.
  ParentNode() = default;
  // The image import's: takes the record, and the path from it.
  ParentNode(const Tarvo::CString& name, int32_t kind, const ExifData& exif);
  ~ParentNode();
  ParentNode(const ParentNode&) = delete;
  ParentNode& operator=(const ParentNode&) = delete;

  // Attaches a child (null: nothing): it takes this node's depth + 1 and,
  // below the profile level, this node's profile, camera and lens names;
  // the children are re-sorted and the tick state follows them.
  void AddChild(ParentNode* child);
  // Attaches the candidate unless a child matches it; answers the node that
  // is in the tree (the candidate is deleted when one matched).
  ParentNode* AddUniqueChild(ParentNode* candidate, int32_t mode);
  void SortChildren();
  // "Focus Distance Group - n" with the first n no child bears.
  Tarvo::CString NewGroupName() const;
  // The node's own data, not its links.
  void CopyFrom(const ParentNode& other);
  // Equal names, paths, folded flags, tick states, kinds, depths, metadata,
  // settings (profile name included) and detection marks.
  bool IsSame(const ParentNode& other) const;
  bool IsDifferent(const ParentNode& other) const { return !IsSame(other); }
  // Ticked images: the node itself, or the ticked image children of a group.
  void CollectTickedImages(std::vector<ParentNode*>& out, bool recursive);

  void SetDetectionFailed(bool failed);
  bool IsDetectionFailed() const;

  // The whole subtree takes `state` (unless it is partly ticked); with
  // `propagateUp` every ancestor then follows its children.
  static void SetTickState(ParentNode* node, int32_t state, bool propagateUp);
  static void ToggleTick(ParentNode* node);
  static void UpdateTickFromChildren(ParentNode* node);
  static void RemoveChild(ParentNode* node, ParentNode* child);
  static bool IsDescendantOf(const ParentNode* node, const ParentNode* other);
  static void CollectImages(ParentNode* node, std::vector<ParentNode*>& out, bool recursive);
  static void CollectDescendants(ParentNode* node, std::vector<ParentNode*>& out, bool recursive);
  static void CollectContainers(ParentNode* node, std::vector<ParentNode*>& out, bool recursive);

  Tarvo::CString Name;
  Tarvo::CString Path;
  bool Folded = false;  // the node's row is folded in its list
  int32_t CheckState = kNotTicked;
  std::vector<ParentNode*> Children;
  ParentNode* Parent = nullptr;
  int32_t Kind = kUnread;
  int32_t Depth = 0;
  ExifData Exif;
  kst::Setting Setting;
  // Kept while the program runs, never stored.
  double Zoom = 0.0;
  Tarvo::CString CacheFileName;
  Tarvo::CString CacheFolder;
  int32_t RuntimeValue1 = 0;
  int32_t RuntimeValue2 = 0;
  uint8_t RuntimeFlag = 0;
  bool GridDetectionFailed = false;  // under Lock: the calibration thread writes it
  // Runtime only: what the last calibration found in this image, under the
  // profile-generator pane's status lock (the calibration thread writes it,
  // the preview's overlay reads it).
  CornerSet Corners;
  mutable std::mutex Lock;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);
};

// Whether two nodes belong to one level entry (null matches anything).
struct NodeMatch {
  const ParentNode* key;
  int32_t mode;
  bool operator()(const ParentNode* candidate) const;
};

// The tree's order: profiles by make, model, lens, file type and format;
// image sets by focal length then f-number (0 last); groups by name with the
// default group first; images by name.
struct NodeOrder {
  bool operator()(const ParentNode* a, const ParentNode* b) const;
};

}  // namespace kst

BOOST_CLASS_VERSION(kst::ParentNode, kst::ParentNode::kClassVersion)
