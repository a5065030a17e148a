// The focus-distance group sheet: the groups of the active image set and
// their images, with tick boxes, image counts, metadata tooltips, marks of
// failed grid detection, drags of images between groups (scrolling by
// itself near its edges), and the group commands: add, rename, delete, and
// remove an image from the project.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/controls/CListSheet.h"
#include "framework/core/messaging/CBroadcaster.h"
#include "framework/core/messaging/CTimeStamp.h"
#include "app/shell/WorkSpace.h"

namespace Tarvo {
class CDrop;
class CEditString;
class CMenu;
class CTimer;
class CTip;
}  // namespace Tarvo

namespace kst {

class CustomSetNode;
class ImageSetWorkSpace;
struct ParentNode;

class CustomSet : public Tarvo::CListSheet,
                  public Tarvo::CBroadcaster,
                  public Tarvo::CListener,
                  public CustomSetPaneView {
 public:
  enum Highlight : int32_t { kNormalHighlight = 1, kContextHighlight = 2, kBeforeRefresh = 3 };
  enum Edge : uint32_t { kEdgeTop = 1, kEdgeBottom = 2, kEdgeLeft = 4, kEdgeRight = 8, kEdgeInner = 16 };
  enum TipKind : int32_t { kMetadataTip = 1, kFailureTip = 2 };

  CustomSet(Tarvo::CView* super, const Tarvo::CLayoutItem& item);
  CustomSet(Tarvo::CView* super, const Tarvo::CRectL& frame);
  ~CustomSet() override;
  CustomSet(const CustomSet&) = delete;
  CustomSet& operator=(const CustomSet&) = delete;
  using CListSheet::FindRow;
  using CBroadcaster::Broadcast;

  // An image set (depth 2) shows its groups; anything else empties the sheet.
  void SetSource(ParentNode* node);
  void SelectNode(ParentNode* node, bool force);
  // Forgets the selection without a redraw or a broadcast.
  void ClearActive() { fSelected = nullptr; }
  void NotifySelection();
  void Notify(const Tarvo::CObjID& message);
  // Forgets the context row and any drag, relays out and redraws.
  void RefreshSheet();
  // Every row made again from the tree (the widths measured again).
  void RebuildRows();
  CustomSetNode* FindRow(const ParentNode* node);
  void ApplyWorkSpace(ImageSetWorkSpace* workSpace);
  // The workspace's view of the sheet.
  ParentNode* GetSelectedNode() const override;
  void Rebuild(ParentNode* imageSet, ParentNode* select) override;

  ParentNode* GetSource() const { return fSource; }
  ParentNode* GetSelected() const { return fSelected; }
  ParentNode* GetContextNode() const { return fContextNode; }
  CustomSetNode* GetEditedRow() const { return fEditedRow; }
  int32_t GetHighlightMode() const { return fHighlightMode; }
  void SetContextNode(ParentNode* node);
  // The node the group commands act on: the selection, or the
  // context-clicked row's node while its menu is open.
  ParentNode* GetCommandTarget() const;
  // Pops up a row's context menu: "Rename"/"Delete" for a group, "Remove"
  // for an image.
  void ShowRowMenu(CustomSetNode& row, const Tarvo::CInputSample& event);

  // A click on a tick box: refused while profiles are being generated.
  void ToggleTick(ParentNode* node);
  // Drags.
  bool TryStartDrag(const Tarvo::CInputSample& press);
  void MoveImage(CustomSetNode* source, CustomSetNode* target);
  uint32_t EdgeFlags(const Tarvo::CPointL& point) const;
  void StartAutoScroll();
  void AutoScrollStep();
  void StopAutoScroll();
  bool IsAutoScrolling() const;
  Tarvo::CTimer* GetAutoScrollTimer() const { return fAutoScrollTimer.get(); }
  CustomSetNode* GetDropTarget() const { return fDropTarget; }
  void SetDragSource(CustomSetNode* row) { fDragSource = row; }
  // Tooltips.
  void HideTip();
  Tarvo::CTip* GetTip() const { return fTip.get(); }
  int32_t GetTipKind() const { return fTipKind; }
  Tarvo::CString GetTipText() const;

  // Group editing.
  void AddGroup();
  void RenameTarget() { BeginRename(GetCommandTarget()); }
  void BeginRename(ParentNode* node);
  void EndRename();
  bool IsRenaming() const { return fRenaming; }
  // Asks, then deletes the command target's group.
  void PromptDeleteGroup();
  // Its images go to the default group, or leave the project with it.
  void DeleteGroup(bool removeImages);
  void RemoveImage();
  // "Are you sure you want to remove "name" from project?", the file name
  // shortened in the middle to 500 pixels.
  static Tarvo::CString RemoveImageQuestion(const ParentNode& image);

  // Framework hooks.
  Tarvo::CListSheetRoot* CreateRoot() override;
  void GetBackground(Tarvo::CFillTool& fill, Tarvo::CPointL* origin) const override;
  void ForgetRow(const Tarvo::CListSheetSlot* row) override;
  void ResizeFrameBy(const Tarvo::CRectL& delta) override;
  void MouseOver(const Tarvo::CInputState& state) override;
  void MouseLeave() override;
  void OnSelectionChanged(bool now) override;
  Tarvo::CView* FindDropView(Tarvo::CDrop& drop) override;
  void DropHook1(Tarvo::CDrop& drop) override;
  void DropHook2(Tarvo::CDrop& drop) override;
  void DropHook4(Tarvo::CDrop& drop) override;
  void DropHook5(Tarvo::CDrop& drop) override;
  bool HandleKey(const Tarvo::CKeyboardMessage& message) override;
  bool HandleCommand(const Tarvo::CCommandMessage& message) override;
  bool HandleMenu(const Tarvo::CMenuMessage& message) override;
  void HandleBroadcast(const Tarvo::CBroadcast& broadcast, Tarvo::CBroadcaster* from) override;

 private:
  void ResetTransientState();
  void UpdateDropTarget(Tarvo::CDrop& drop);
  void ClearDropTarget();
  void OpenNameEditor(CustomSetNode* row);
  static bool FinishRename(Tarvo::CEditString* field, std::uintptr_t sheet, bool interactive);
  bool AcceptName(const Tarvo::CString& name);
  // The parent's default group, made with the parent's settings if missing.
  ParentNode* DefaultGroup(ParentNode* parent);

  ImageSetWorkSpace* fWorkSpace = nullptr;
  ParentNode* fSource = nullptr;
  ParentNode* fSelected = nullptr;
  ParentNode* fContextNode = nullptr;
  CustomSetNode* fDragSource = nullptr;
  CustomSetNode* fDropTarget = nullptr;
  int32_t fHighlightMode = kBeforeRefresh;
  ParentNode* fHoverImage = nullptr;
  std::unique_ptr<Tarvo::CTip> fTip;
  Tarvo::CRectL fTipZone;
  int32_t fTipKind = kMetadataTip;
  std::unique_ptr<Tarvo::CTimer> fAutoScrollTimer;
  Tarvo::CTimeStamp fAutoScrollStart;
  uint32_t fEdgeFlags = 0;
  std::unique_ptr<Tarvo::CDrop> fSavedDrop;
  bool fRenaming = false;
  CustomSetNode* fEditedRow = nullptr;
  Tarvo::CEditString* fNameEditor = nullptr;
  // Made anew for every context click; kept until the next.
  std::unique_ptr<Tarvo::CMenu> fRowMenu;
};

}  // namespace kst
