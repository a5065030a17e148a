#include "app/shell/ImageSetTree.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "app/shell/Application.h"
#include "app/shell/PathUtilities.h"
#include "app/shell/PendingImageList.h"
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

void ImageSetTree::AddImage(const ExifData& record) {
  // The kind goes by the extension's first letter; a maker's raw file (an
  // ".orf", a ".nef") has none and is of the raw files' type.
  if (ImageType == kUndefined) ImageType = TypeOfKind(record.FileKind);
  if (ImageType == kUndefined) ImageType = ImageTypeOfPath(record.FilePath.ToUTF8String());
  ParentNode* profile =
      Root->AddUniqueChild(new ParentNode(CString("Profile"), ParentNode::kGroup, record), ParentNode::kSameProfile);
  ParentNode* imageSet = profile->AddUniqueChild(new ParentNode(CString("ImageSet"), ParentNode::kGroup, record),
                                                 ParentNode::kSameImageSet);
  auto named = GroupNames.find(imageSet);
  if (named == GroupNames.end()) named = GroupNames.emplace(imageSet, imageSet->NewGroupName()).first;
  ParentNode* group =
      imageSet->AddUniqueChild(new ParentNode(named->second, ParentNode::kGroup, record), ParentNode::kSameGroupName);
  group->AddUniqueChild(new ParentNode(record.FileName, ParentNode::kImage, record), ParentNode::kSameImageName);
}

std::vector<std::string> RefuseUnreadableFiles(const std::vector<std::string>& files) {
  std::vector<std::string> readable;
  CString text;
  size_t refused = 0;
  for (const std::string& file : files) {
    const std::string why = ImageFileRefusal(file);
    if (why.empty()) {
      readable.push_back(file);
      continue;
    }
    std::fprintf(stderr, "kestrin: %s was not added: %s\n", file.c_str(), why.c_str());
    if (++refused <= 5) text += CString::FromUTF8("\n'" + FileNameOf(file) + "': " + why);
  }
  if (refused > 5) text += CString::FromUTF8("\n... (" + std::to_string(refused - 5) + " more)");
  if (refused > 0)
    ShowApplicationAlert(
        Localized("$$$/Project/ImageSetTree/FilesNotAdded/Message=These files were not added, for the reasons "
                  "given:") +
            text,
        3);
  return readable;
}

CString ImageSetTree::AddImages(const std::vector<std::string>& requested) {
  GroupNames.clear();
  const std::vector<std::string> files = RefuseUnreadableFiles(requested);
  if (files.empty()) return CString();
  if (!AcceptsFile(files.front())) {
    CString text = Localized(
        "$$$/Project/ImageSetTree/AddImagesFailed/Message=Could not add the images to the image set because of "
        "incompatible image file format. The current image set file format is ");
    text += CString("^0.").ReplaceParam(0, CString(TypeName()));
    ShowApplicationAlert(text, 3);
    return text;
  }
  std::set<std::string> present;
  std::vector<ParentNode*> images;
  ParentNode::CollectImages(Root, images, true);
  for (const ParentNode* image : images) present.insert(image->Path.ToUTF8String());

  bool found = false, badColour = false, noRawData = false;
  std::vector<CString> refused;
  for (const std::string& file : files) {
    if (present.count(file)) {
      found = true;
      continue;
    }
    ExifData record;
    ReadImageMetadata(record, file);
    const bool colourRefused = record.ColorMode != 1 && record.ColorMode != 3;
    if (colourRefused || record.NoRawData) {
      refused.push_back(record.FileName);
      badColour = badColour || colourRefused;
      noRawData = noRawData || record.NoRawData;
      continue;
    }
    found = true;
    present.insert(file);
    AddImage(record);
  }
  if (found) ++AddCount;
  if (refused.empty()) return CString();

  const bool one = refused.size() == 1;
  CString text = Localized(one ? "$$$/Project/ImageSetTree/AddImagesFailedSimpleDone/Message=Could not add the image "
                               : "$$$/Project/ImageSetTree/AddImagesFailedLeft/Message=Could not add some images (");
  for (size_t i = 0; i < refused.size() && i < 5; ++i) text += CString("'") + refused[i] + CString("', ");
  if (refused.size() > 5) text += CString("... , ");
  std::string bytes = text.ToUTF8String();
  bytes.resize(bytes.size() - 2);
  text = CString::FromUTF8(bytes);
  if (one) {
    text += Localized(
        badColour && noRawData
            ? "$$$/Project/ImageSetTree/AddMultipleImagesFailedOneRight/Message= because it has unacceptable color "
              "mode and the converted DNG file has no raw data."
        : noRawData
            ? "$$$/Project/ImageSetTree/AddOneImageFailedDNGRight/Message= because the converted DNG file has no raw "
              "data."
            : "$$$/Project/ImageSetTree/AddOneImageFailedColorModeRight/Message= because it has unacceptable color "
              "mode.");
  } else {
    text += Localized(
        badColour && noRawData
            ? "$$$/Project/ImageSetTree/AddMultipleImagesFailedTwoRight/Message=) because they have unacceptable "
              "color modes and the converted DNG files have no raw data."
        : noRawData
            ? "$$$/Project/ImageSetTree/AddMultipleImageFailedDNGRight/Message=) because the converted DNG files have "
              "no raw data."
            : "$$$/Project/ImageSetTree/AddMultipleImagesFailedColorModeRight/Message=) because they have "
              "unacceptable color modes.");
  }
  ShowApplicationAlert(text, 3);
  return text;
}

void ImageSetTree::AddPendingImages(PendingImageList& list, const KindChooser& choose) {
  if (list.HasSeveralKinds()) {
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
      if (count > most) most = count, best = imageSet;
    }
  return best;
}

ImageSetTree::~ImageSetTree() {
  delete Root;
  for (ParentNode* node : Detached) delete node;
}

bool ImageSetTree::Holds(const ParentNode* node) const {
  if (!node || !Root) return false;
  const ParentNode* top = node;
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
