// What each pane of the main window shows, kept in the project: the state
// is collected from the pane, applied back to it, and compared with it to
// tell whether the project changed. The panes implement the small views
// below; a workspace without its pane does nothing and reports no change.
#pragma once

#include <boost/serialization/version.hpp>

#include <cstdint>
#include <vector>

#include "framework/core/text/CString.h"

namespace kst {

struct ParentNode;
class ImageSetTree;
class ImageSetWorkSpace;

// What the workspaces need of their panes.
class ImageSetPaneView {
 public:
  virtual ~ImageSetPaneView() = default;
  virtual ParentNode* GetSelectedNode() const = 0;
  virtual bool ShowsNodes() const = 0;
  // With its notifications off: remember the workspace, rebuild, select.
  virtual void Rebuild(ImageSetWorkSpace& workSpace, ParentNode* select) = 0;
};

class CustomSetPaneView {
 public:
  virtual ~CustomSetPaneView() = default;
  virtual ParentNode* GetSelectedNode() const = 0;
  // With its notifications off: the groups of `imageSet`, `select` selected.
  virtual void Rebuild(ParentNode* imageSet, ParentNode* select) = 0;
};

class PreviewPaneView {
 public:
  virtual ~PreviewPaneView() = default;
  virtual ParentNode* GetShownImage() const = 0;
  // With its notifications off: clear, show the image, refresh.
  virtual void ShowImage(ParentNode* image) = 0;
};

class ProfileGeneratorPaneView {
 public:
  virtual ~ProfileGeneratorPaneView() = default;
  virtual void ShowAuthor(const Tarvo::CString& author, const Tarvo::CString& email) = 0;
};

class SettingPaneView {
 public:
  virtual ~SettingPaneView() = default;
  virtual ParentNode* GetShownGroup() const = 0;
  // The open tab of the pane's tabbed frame, 1 when it has none.
  virtual uint32_t GetCurrentTabIndex() const = 0;
  virtual void SelectTab(uint32_t index) = 0;
  virtual void SetPaneEnabled(bool enabled) = 0;
  // Shows the group with a working copy of its settings.
  virtual void ShowGroup(ParentNode* group) = 0;
};

class ThumbnailPaneView {
 public:
  virtual ~ThumbnailPaneView() = default;
  virtual int32_t GetSelectedIndex() const = 0;
  virtual ParentNode* GetShownGroup() const = 0;
  virtual bool HasThumbnails() const = 0;
  // With its notifications off: clear, show the group's thumbnails, select.
  virtual void ShowGroup(ParentNode* group, int32_t selectedIndex) = 0;
};

class MainWindowView {
 public:
  virtual ~MainWindowView() = default;
};

class WorkSpace {
 public:
  static constexpr unsigned kClassVersion = 2;
  WorkSpace() = default;
  virtual ~WorkSpace() = default;
  WorkSpace(const WorkSpace&) = delete;
  WorkSpace& operator=(const WorkSpace&) = delete;

  virtual bool IsModified() const { return false; }
  virtual bool IsEmpty() const { return true; }
  virtual void Apply() {}
  virtual void Collect() {}
  virtual bool IsAttached() const { return false; }
  // The tree nodes the workspace points at (for checks after loading).
  virtual void GetNodes(std::vector<ParentNode*>&) const {}
  virtual void ForgetNodes() {}

  template <class Archive>
  void serialize(Archive&, unsigned) {}
};

class BrowserWndWorkSpace : public WorkSpace {
 public:
  void Attach(MainWindowView* window) { fWindow = window; }
  bool IsAttached() const override { return fWindow != nullptr; }

  template <class Archive>
  void serialize(Archive& archive, unsigned version);

 private:
  MainWindowView* fWindow = nullptr;
};

class ImageSetWorkSpace : public WorkSpace {
 public:
  ~ImageSetWorkSpace() override { ClearSnapshot(); }
  // The tree whose nodes are compared: the current project's.
  void Attach(ImageSetTree* tree, ImageSetPaneView* imageSets, CustomSetPaneView* customSets);
  bool IsModified() const override;
  bool IsEmpty() const override;
  void Apply() override;
  void Collect() override;
  bool IsAttached() const override { return fImageSets != nullptr; }
  void GetNodes(std::vector<ParentNode*>& out) const override;
  void ForgetNodes() override { ImageSetNode = CustomSetNode = nullptr; }

  // Owned copies of every node below the root at the last collection.
  std::vector<ParentNode*> Snapshot;
  ParentNode* ImageSetNode = nullptr;
  ParentNode* CustomSetNode = nullptr;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);

 private:
  void ClearSnapshot();
  ImageSetTree* fTree = nullptr;
  ImageSetPaneView* fImageSets = nullptr;
  CustomSetPaneView* fCustomSets = nullptr;
};

class PreviewWorkSpace : public WorkSpace {
 public:
  void Attach(PreviewPaneView* pane) { fPane = pane; }
  bool IsModified() const override { return fPane && fPane->GetShownImage() != Node; }
  bool IsEmpty() const override { return !fPane || fPane->GetShownImage() == nullptr; }
  void Apply() override {
    if (fPane) fPane->ShowImage(Node);
  }
  void Collect() override {
    if (fPane) Node = fPane->GetShownImage();
  }
  bool IsAttached() const override { return fPane != nullptr; }
  void GetNodes(std::vector<ParentNode*>& out) const override { out.push_back(Node); }
  void ForgetNodes() override { Node = nullptr; }

  ParentNode* Node = nullptr;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);

 private:
  PreviewPaneView* fPane = nullptr;
};

class ProfileGeneratorWorkSpace : public WorkSpace {
 public:
  void Attach(ProfileGeneratorPaneView* pane) { fPane = pane; }
  bool IsModified() const override;
  bool IsEmpty() const override;
  void Apply() override;
  void Collect() override;
  bool IsAttached() const override { return fPane != nullptr; }

  Tarvo::CString AuthorEmail;
  Tarvo::CString Author;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);

 private:
  ProfileGeneratorPaneView* fPane = nullptr;
};

class SettingPaneWorkSpace : public WorkSpace {
 public:
  void Attach(SettingPaneView* pane) { fPane = pane; }
  bool IsModified() const override;
  bool IsEmpty() const override;
  void Apply() override;
  void Collect() override;
  bool IsAttached() const override { return fPane != nullptr; }
  void GetNodes(std::vector<ParentNode*>& out) const override { out.push_back(Node); }
  void ForgetNodes() override { Node = nullptr; }

  uint32_t TabIndex = 1;
  ParentNode* Node = nullptr;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);

 private:
  uint32_t CurrentTab() const { return fPane ? fPane->GetCurrentTabIndex() : 1; }
  SettingPaneView* fPane = nullptr;
};

class ThumbnailWorkSpace : public WorkSpace {
 public:
  void Attach(ThumbnailPaneView* pane) { fPane = pane; }
  bool IsModified() const override;
  bool IsEmpty() const override;
  void Apply() override;
  void Collect() override;
  bool IsAttached() const override { return fPane != nullptr; }
  void GetNodes(std::vector<ParentNode*>& out) const override { out.push_back(Node); }
  void ForgetNodes() override { Node = nullptr; }

  ParentNode* Node = nullptr;
  int32_t SelectedIndex = -1;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);

 private:
  ThumbnailPaneView* fPane = nullptr;
};

// The map keys, one per pane, in the order the manager attaches them.
inline constexpr const char* kMainWindowKey = "Project/Window/BrowserWindow";
inline constexpr const char* kImageSetKey = "Project/BrowserWindow/ImageSet";
inline constexpr const char* kThumbnailKey = "Project/BrowserWindow/Thumbnail";
inline constexpr const char* kPreviewKey = "Project/Control/ImagePreview";
inline constexpr const char* kSettingPaneKey = "Project/SettingPane";
inline constexpr const char* kProfileGeneratorKey = "Project/GenerateProfilePane";

}  // namespace kst

BOOST_CLASS_VERSION(kst::WorkSpace, kst::WorkSpace::kClassVersion)
BOOST_CLASS_VERSION(kst::BrowserWndWorkSpace, kst::WorkSpace::kClassVersion)
BOOST_CLASS_VERSION(kst::ImageSetWorkSpace, kst::WorkSpace::kClassVersion)
BOOST_CLASS_VERSION(kst::PreviewWorkSpace, kst::WorkSpace::kClassVersion)
BOOST_CLASS_VERSION(kst::ProfileGeneratorWorkSpace, kst::WorkSpace::kClassVersion)
BOOST_CLASS_VERSION(kst::SettingPaneWorkSpace, kst::WorkSpace::kClassVersion)
BOOST_CLASS_VERSION(kst::ThumbnailWorkSpace, kst::WorkSpace::kClassVersion)
