#pragma once

// The thumbnail strip: one cell per image below the group the group pane
// shows, read on the strip's own worker and rendered once, the first time
// the cell is drawn after its read. It broadcasts the current image, which
// the preview shows and the group pane follows.
//
// Locks: the item lock (re-entrant) guards the cells, their states and the
// current index; an entry's own lock is taken only inside it, after the
// item lock. Reads are queued under the item lock; they are cancelled
// without it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/shell/WorkSpace.h"
#include "app/windows/BackgroundThread.h"
#include "app/windows/ThumbnailReadTask.h"
#include "framework/controls/CCellSheet.h"
#include "framework/core/messaging/CBroadcaster.h"

namespace kst {

struct ParentNode;
class ThumbnailItem;

class Thumbnail : public Tarvo::CCellSheet,
                  public Tarvo::CBroadcaster,
                  public Tarvo::CListener,
                  public ThumbnailReadTarget,
                  public ThumbnailPaneView {
 public:
  Thumbnail(Tarvo::CView* super, const Tarvo::CLayoutItem& item);
  // A strip of its own in `frame` (tests and tools).
  Thumbnail(Tarvo::CView* super, const Tarvo::CRectL& frame);
  ~Thumbnail() override;
  Thumbnail(const Thumbnail&) = delete;
  Thumbnail& operator=(const Thumbnail&) = delete;

  // Shows the group's images and makes `image` (or the first image)
  // current; a null group changes nothing.
  void ShowGroup(ParentNode* group, ParentNode* image);
  void Clear();
  // The saved strip: its group and its current cell.
  void ApplyWorkSpace(ParentNode* group, int32_t currentIndex);

  // What the project's saved state sees of the strip.
  int32_t GetSelectedIndex() const override { return fCurrentIndex; }
  bool HasThumbnails() const override { return GetItemCount() > 0; }
  void ShowGroup(ParentNode* group, int32_t selectedIndex) override { ApplyWorkSpace(group, selectedIndex); }

  void OnReadDone(std::shared_ptr<wz_negative> image, const Tarvo::CString& path) override;
  void OnReadFailed(const Tarvo::CString& path) override;

  BackgroundThread& GetThread() { return fThread; }
  std::recursive_mutex& ItemLock() const { return fItemLock; }
  int32_t GetItemCount() const;
  int32_t GetCurrentIndex() const { return fCurrentIndex; }
  ParentNode* GetShownGroup() const override { return fShownGroup; }
  ThumbnailItem* GetThumbnailItem(int32_t index) const;

  // Cell sheet, view and messenger overrides.
  void GetCellFrame(Tarvo::CRectL& rect, const Tarvo::CPointL& position) const override;
  void SelectionChanged(std::uint32_t code, bool now) override;
  void DrawBackgroundRegion(const Tarvo::CRegion& region) override;
  bool ResignTarget(bool force) override;
  void HandleBroadcast(const Tarvo::CBroadcast& broadcast, Tarvo::CBroadcaster* from) override;

 private:
  void SetUpCells();
  // Whether `group` lies in the subtree of the shown group, or it in
  // group's.
  bool IsSameSubtree(const ParentNode* group) const;
  void Rebuild(ParentNode* group, ParentNode* image);
  void SyncItems(ParentNode* group);
  void SelectCurrent(ParentNode* group, ParentNode* image);
  void QueueReads();
  void FillBackground();
  ParentNode* CurrentNode() const;
  ThumbnailItem* FindCell(const Tarvo::CString& path, int32_t& index) const;
  void BroadcastNode(const char* message, ParentNode* node);

  int32_t fCurrentIndex = -1;
  ParentNode* fShownGroup = nullptr;
  BackgroundThread fThread;
  mutable std::recursive_mutex fItemLock;
};

}  // namespace kst
