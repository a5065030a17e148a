// The Profiles list: the profiles and image sets of the current project
// with their tick boxes. The image set or profile it activates is what the
// group sheet and the settings pane show; every change is broadcast.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/controls/CListSheet.h"
#include "app/shell/WorkSpace.h"
#include "framework/core/messaging/CBroadcaster.h"

namespace Tarvo {
class CMenu;
}

namespace kst {

class ImageSetNode;
struct ParentNode;

class ImageSet : public Tarvo::CListSheet,
                 public Tarvo::CBroadcaster,
                 public Tarvo::CListener,
                 public ImageSetPaneView {
 public:
  enum Mode : int32_t { kNormal = 1, kContextMenu = 2 };

  ImageSet(Tarvo::CView* super, const Tarvo::CLayoutItem& item);
  ImageSet(Tarvo::CView* super, const Tarvo::CRectL& frame);
  ~ImageSet() override;
  ImageSet(const ImageSet&) = delete;
  ImageSet& operator=(const ImageSet&) = delete;
  using CListSheet::FindRow;
  using CListSheet::Refresh;
  using CListSheet::Relayout;
  using CListSheet::SetActive;
  using CBroadcaster::Broadcast;

  // Rebuilds the rows from the open project's tree and activates again:
  // after the first import the image set with the most images, ticked.
  void Refresh(bool keepActive);
  void SetActive(ParentNode* node, bool clearGroupSelection);
  ParentNode* GetActiveNode() const { return fActive; }
  ParentNode* GetTreeRoot() const { return fTreeRoot; }
  int32_t GetMode() const { return fMode; }
  ParentNode* GetContextNode() const { return fContextNode; }
  // The "Remove" command: asks, then takes the active (or context-clicked)
  // node out of the project. Refused while profiles are being generated.
  void RemoveImageSet();
  void Relayout();
  void Broadcast(const Tarvo::CObjID& message);
  ImageSetNode* FindRow(ParentNode* node);
  void MarkContextRow(ParentNode* node);
  void ClearContextRow();
  // A click on a row's tick box.
  void ToggleTick(ImageSetNode& row);
  // Marks the row and pops up its "Remove" menu.
  void ShowRowMenu(ImageSetNode& row, const Tarvo::CInputSample& event);
  // With the list's broadcasts off: rebuild, then activate the saved node.
  void ApplyWorkSpace(ImageSetWorkSpace* workSpace);
  // The workspace's view of the list.
  ParentNode* GetSelectedNode() const override { return fActive; }
  bool ShowsNodes() const override;
  void Rebuild(ImageSetWorkSpace& workSpace, ParentNode* select) override;

  Tarvo::CListSheetRoot* CreateRoot() override;
  void GetBackground(Tarvo::CFillTool& fill, Tarvo::CPointL* origin) const override;
  // "Project/ImageMenu/DeleteImage" runs the removal; refused while
  // profiles are being generated or without a project.
  bool HandleCommand(const Tarvo::CCommandMessage& message) override;
  // "Remove" is enabled only with a project and while nothing is generated.
  bool HandleMenu(const Tarvo::CMenuMessage& message) override;
  // Left folds and Right unfolds the current profile row; Ctrl+Up goes to
  // the parent row. The row a key makes current becomes the active node.
  bool HandleKey(const Tarvo::CKeyboardMessage& message) override;
  void HandleBroadcast(const Tarvo::CBroadcast& broadcast, Tarvo::CBroadcaster* from) override;

 private:
  ParentNode* fTreeRoot = nullptr;
  ParentNode* fActive = nullptr;
  int32_t fMode = kNormal;
  ParentNode* fContextNode = nullptr;
  ImageSetWorkSpace* fWorkSpace = nullptr;
  // Made anew for every context click; kept until the next.
  std::unique_ptr<Tarvo::CMenu> fRowMenu;
};

}  // namespace kst
