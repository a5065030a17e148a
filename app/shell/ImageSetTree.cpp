/*
 * Fills, searches and prunes a project's image tree, whose levels run root, profile, image set,
 * group and image. AddPendingImages reduces a list to one kind and passes its paths to AddImages,
 * which refuses each file with a reason or reads its metadata and gives the record to AddImage to
 * place. Those two share GroupNames for one operation, so AddImages clears it first. The first
 * image placed can fix ImageType, which later files are measured against. RemoveSubtree moves
 * nodes to Detached, and the destructor frees them.
 */
#include "app/shell/ImageSetTree.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "app/shell/Application.h"
#include "app/shell/PathUtilities.h"
#include "app/shell/PendingImageList.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "app/shell/cache/ImageFileSize.h"
#include "app/shell/read/ImageMetadata.h"
#include "app/shell/read/ProjectImageReader.h"

namespace kst {

namespace {

using Tarvo::CString;

CString Localized(const char* text) { return CString(text).Localize(); }

int32_t TypeOfKind(const CString& kind) {
  if (kind == CString("DNG")) return ImageSetTree::kDNG;
  if (kind == CString("JPEG")) return ImageSetTree::kJPEG;
  if (kind == CString("TIFF")) return ImageSetTree::kTIFF;
  return ImageSetTree::kUndefined;
}

// Adds to count without resetting it, so the caller starts it at 0. Images are found at any depth.
void CountImages(const ParentNode* node, size_t& count) {
  for (const ParentNode* child : node->Children) {
    if (child->Kind == ParentNode::kImage)
      ++count;
    else
      CountImages(child, count);
  }
}

bool AnyChecked(const ParentNode* node) {
  for (const ParentNode* child : node->Children)
    if ((child->Kind == ParentNode::kImage && child->CheckState == ParentNode::kTicked) || AnyChecked(child))
      return true;
  return false;
}

}  // namespace

bool ImageSetTree::AcceptsFile(const std::string& path) const {
  return ImageType == kUndefined || ImageTypeOfPath(path) == ImageType;
}

void ImageSetTree::AddImage(const ExifData& record, bool intoLastGroup) {
  // The kind goes by the extension's first letter; a maker's raw file (an
  // ".orf", a ".nef") has none and is of the raw files' type.
  if (ImageType == kUndefined) ImageType = TypeOfKind(record.FileKind);
  if (ImageType == kUndefined) ImageType = ImageTypeOfPath(record.FilePath.ToUTF8String());
  ParentNode* profile =
      Root->AddUniqueChild(new ParentNode(CString("Profile"), ParentNode::kGroup, record), ParentNode::kSameProfile);
  ParentNode* imageSet = profile->AddUniqueChild(new ParentNode(CString("ImageSet"), ParentNode::kGroup, record),
                                                 ParentNode::kSameImageSet);
  // The group name is settled once for each image set in an operation. With three images of one
  // set, the first stores the name, and the second and third find it and go into the same group.
  auto named = GroupNames.find(imageSet);
  if (named == GroupNames.end()) {
    // back() needs a child to exist, so an image set still without groups gets a new name even
    // with intoLastGroup.
    const bool join = intoLastGroup && !imageSet->Children.empty();
    named = GroupNames.emplace(imageSet, join ? imageSet->Children.back()->Name : imageSet->NewGroupName()).first;
  }
  ParentNode* group =
      imageSet->AddUniqueChild(new ParentNode(named->second, ParentNode::kGroup, record), ParentNode::kSameGroupName);
  // A photograph joining a ticked group is calibrated with it.
  const bool ticked = !group->Children.empty() && group->CheckState == ParentNode::kTicked;
  // The tick was read before this call, because afterwards a group just made would no longer be
  // empty and its own CheckState would decide.
  ParentNode* image =
      group->AddUniqueChild(new ParentNode(record.FileName, ParentNode::kImage, record), ParentNode::kSameImageName);
  if (ticked) ParentNode::SetTickState(image, ParentNode::kTicked, true);
}

namespace {

// "a TIFF photograph" for a type.
std::string KindWords(int32_t type) {
  switch (type) {
    case ImageSetTree::kDNG: return "a DNG or raw photograph";
    case ImageSetTree::kJPEG: return "a JPEG photograph";
    case ImageSetTree::kTIFF: return "a TIFF photograph";
    default: return "a file of another kind";
  }
}

// Why the metadata read leaves a file out, in the calibration command's
// words where it has them; empty when the file is taken.
std::string MetadataRefusal(const ExifData& record) {
  if (record.NoRawData) return "it is a converted DNG without raw data";
  if (record.ColorMode == 1 || record.ColorMode == 3) return std::string();
  if (record.ColorMode == 4) return kCMYKRefusal;
  if (record.ColorMode == 0) return kUndecodedRefusal;
  return "its colour mode is neither grey nor RGB: calibration reads grey, RGB or raw samples";
}

}  // namespace

CString TellFilesNotAdded(const std::vector<std::pair<std::string, std::string>>& refused) {
  if (refused.empty()) return CString();
  CString text =
      Localized("$$$/Project/ImageSetTree/FilesNotAdded/Message=These files were not added, for the reasons given:");
  for (size_t i = 0; i < refused.size(); ++i) {
    const auto& [file, why] = refused[i];
    std::fprintf(stderr, "kestrin: %s was not added: %s\n", file.c_str(), why.c_str());
    if (i < 5) text += CString::FromUTF8("\n'" + FileNameOf(file) + "': " + why);
  }
  // With seven refused files the alert lists five and ends in "(2 more)", while standard error
  // gets all seven.
  if (refused.size() > 5) text += CString::FromUTF8("\n... (" + std::to_string(refused.size() - 5) + " more)");
  ShowApplicationAlert(text, 3);
  return text;
}

CString ImageSetTree::AddImages(const std::vector<std::string>& files, bool intoLastGroups) {
  // Names left from an earlier operation would send new images into that operation's groups.
  GroupNames.clear();
  std::set<std::string> present;
  std::vector<ParentNode*> images;
  ParentNode::CollectImages(Root, images, true);
  for (const ParentNode* image : images) present.insert(image->Path.ToUTF8String());

  // Every file left out is named with why, all in one alert at the end.
  bool found = false;
  std::vector<std::pair<std::string, std::string>> refused;
  for (const std::string& file : files) {
    // A path already in the project is passed over without a message, yet sets found, so an
    // operation made of duplicates still raises AddCount.
    if (present.count(file)) {
      found = true;
      continue;
    }
    // Each test below runs while why is still empty: the first reason met is the one told, and a
    // file refused by then has no metadata read.
    std::string why = CalibrationImageRefusal(file);
    // The project's kind picks the reader there: a name of no kind is told
    // as the command tells it.
    if (why.empty() && ImageTypeOfPath(file) == kUndefined) why = "its name ends in none of " + ReadExtensionsText();
    if (why.empty() && !AcceptsFile(file))
      why = "it is " + KindWords(ImageTypeOfPath(file)) + ", and this project holds " + TypeName() +
            " photographs (a project takes one kind)";
    // The metadata read decodes a JPEG or TIFF whole: a header's sizes must
    // buy no more there than in a run's reads, nor hold the window up.
    if (why.empty()) why = HeaderReadBoundRefusal(file, SingleImageReadBound(kDefaultImageMemory), std::string());
    ExifData record;
    if (why.empty()) {
      ReadImageMetadata(record, file);
      why = MetadataRefusal(record);
    }
    if (!why.empty()) {
      refused.emplace_back(file, why);
      continue;
    }
    found = true;
    // A path listed twice is thus added once. The AddImage call below may fix ImageType, so in a
    // project of undefined type an accepted JPEG makes a TIFF later in the same list refused.
    present.insert(file);
    AddImage(record, intoLastGroups);
  }
  if (found) ++AddCount;
  return TellFilesNotAdded(refused);
}

void ImageSetTree::AddPendingImages(PendingImageList& list, const KindChooser& choose) {
  if (list.HasSeveralKinds()) {
    // No chooser, or an answer that is not exactly one of the three kinds, empties the list;
    // AddImages then gets no files and leaves AddCount alone.
    const uint32_t kind = choose ? choose(list.Kinds()) : 0;
    if (kind == PendingImageList::kDNG || kind == PendingImageList::kJPEG || kind == PendingImageList::kTIFF)
      list.KeepKind(kind);
    else
      list.Clear();
  }
  std::vector<std::string> files;
  list.CopyTo(files);
  AddImages(files);
  list.Clear();
}

bool ImageSetTree::HasCheckedImage() const { return Root && AnyChecked(Root); }

ParentNode* ImageSetTree::LargestImageSet() const {
  ParentNode* best = nullptr;
  size_t most = 0;
  if (!Root) return nullptr;
  for (ParentNode* profile : Root->Children)
    for (ParentNode* imageSet : profile->Children) {
      size_t count = 0;
      CountImages(imageSet, count);
      // The strict comparison keeps the first of equals and passes over empty sets: counts of 4, 7
      // and 7 give the second set.
      if (count > most) most = count, best = imageSet;
    }
  return best;
}

ImageSetTree::~ImageSetTree() {
  delete Root;
  // RemoveSubtree takes each of these off its parent before listing it, so deleting Root does not
  // reach them and they need a delete of their own.
  for (ParentNode* node : Detached) delete node;
}

bool ImageSetTree::Holds(const ParentNode* node) const {
  if (!node || !Root) return false;
  const ParentNode* top = node;
  // Parent alone does not settle it: every node on the way up must also be among its parent's
  // Children. The root itself skips the loop and counts as held.
  while (top->Parent && top != Root) {
    const ParentNode* up = top->Parent;
    if (std::find(up->Children.begin(), up->Children.end(), top) == up->Children.end()) return false;
    top = up;
  }
  return top == Root;
}

ParentNode* ImageSetTree::RemoveSubtree(ParentNode* target) {
  if (!target || target == Root || !Holds(target)) return nullptr;
  ParentNode* parent = target->Parent;
  std::vector<ParentNode*> below;
  ParentNode::CollectDescendants(target, below, true);
  // Room is made before the tree is touched, so a failed allocation here leaves it whole, and the
  // push_back calls below cannot reallocate. Images counted in below make the room larger than
  // needed, never smaller.
  Detached.reserve(Detached.size() + below.size() + 1);
  for (ParentNode* node : below)
    if (node->Kind != ParentNode::kImage) {
      ParentNode::RemoveChild(node->Parent, node);
      Detached.push_back(node);
    }
  ParentNode::RemoveChild(parent, target);
  Detached.push_back(target);
  return parent;
}

}  // namespace kst
