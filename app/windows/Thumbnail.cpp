/*
 * Keeps a row of cells in step with the images below one group and tells listeners which image is
 * current. A request for a group, made directly or arriving in HandleBroadcast, runs SyncItems,
 * SelectCurrent and QueueReads: cells are matched to images, the current index is set and unread
 * cells are queued on the worker. Results return through OnReadDone or OnReadFailed, which look
 * the cell up by path because the cells may have changed since. Selecting a cell comes in through
 * SelectionChanged. These methods call one another with the item lock held, which is why it has to
 * be re-entrant.
 */
#include "app/windows/Thumbnail.h"

#include "app/shell/CommunicationDisabler.h"
#include "app/shell/ParentNode.h"
#include "app/windows/ThumbnailEntry.h"
#include "app/windows/ThumbnailItem.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/windows/CViewBuilder.h"
#include "raw/input/wz_negative.h"

namespace kst {

namespace {

constexpr const char* kThumbnailId = "Project/BrowserWindow/Thumbnail";
// HandleBroadcast listens to this sender only. The strip sends the same message under
// kThumbnailId, so without that check it could answer itself.
constexpr const char* kGroupPaneId = "Project/BrowserWindow/CustomSet";
constexpr const char* kActiveImageChanged = "Project/Messaging/ActiveImageChanged";
// Rebuild sends this one, so a listener can tell a refilled strip from a move within it.
constexpr const char* kActiveImageInitialized = "Project/Messaging/ThumbnailActiveImageInitialized";

const Tarvo::CColor kStripGrey(0x80, 0x80, 0x80);

// A cell's redraw reaches this far past it.
constexpr int32_t kCellFrameGrowth = 3;

Tarvo::CPaneBuilder<Thumbnail, Tarvo::CPaneBuilder<Tarvo::CCellSheet>> gThumbnailBuilder("Thumbnail");

std::vector<ParentNode*> ImagesOf(ParentNode* group) {
  std::vector<ParentNode*> images;
  ParentNode::CollectImages(group, images, true);
  return images;
}

}  // namespace

Thumbnail::Thumbnail(Tarvo::CView* super, const Tarvo::CLayoutItem& item) : CCellSheet(super, item) { SetUpCells(); }

// The zero sizes are only a start: SetUpCells replaces them with sizes taken from the frame.
Thumbnail::Thumbnail(Tarvo::CView* super, const Tarvo::CRectL& frame)
    : CCellSheet(super, frame, Tarvo::kView_Target | Tarvo::kView_Bullseye | Tarvo::kView_ContextClick, 0,
                 Tarvo::CObjID(kThumbnailId), Tarvo::kCellSheet_TrackSelect | Tarvo::kCellSheet_TrackRange,
                 Tarvo::CRectL(0, 0, 0, 0), Tarvo::CPointL{0, 0}, Tarvo::CPointL{0, 0}, 0) {
  SetUpCells();
}

Thumbnail::~Thumbnail() {
  DisableBroadcasting();
  DisableListening();
  // Queued tasks carry `this` as their target, so they are cancelled while the strip is still
  // whole.
  fThread.CancelAll();
}

void Thumbnail::SetUpCells() {
  // Cells as high as the strip was made: one row that grows to the right.
  const Tarvo::CRectL frame = GetFrame();
  const int32_t height = frame.bottom - frame.top;
  // A strip 106 high gets cells 100 high and 78 wide (84.8 less 6, cut to an integer). In a strip
  // 5 high both sides would be negative and become 0.
  const Tarvo::CPointL size{std::max(int32_t(float(height) * 0.8f - 6.0f), 0), std::max(height - 6, 0)};
  SetLayout(0, size, Tarvo::CPointL{6, 0}, Tarvo::CRectL(3, 3, 3, 3), true, false, false, false, false, false, true);
  EnableBroadcasting();
  EnableListening();
}

int32_t Thumbnail::GetItemCount() const {
  std::lock_guard<std::recursive_mutex> lock(fItemLock);
  return GetCellCount();
}

// The lock ends with the call. A caller that goes on using the item needs to hold ItemLock itself,
// as ThumbnailItem::Draw does.
ThumbnailItem* Thumbnail::GetThumbnailItem(int32_t index) const {
  std::lock_guard<std::recursive_mutex> lock(fItemLock);
  return static_cast<ThumbnailItem*>(GetItem(index));
}

ParentNode* Thumbnail::CurrentNode() const {
  ThumbnailItem* item = GetThumbnailItem(fCurrentIndex);
  return item ? item->Entry().GetNode() : nullptr;
}

void Thumbnail::BroadcastNode(const char* message, ParentNode* node) {
  // The node travels as the message's integer value, and HandleBroadcast turns it back the same
  // way. Null stands for no current image.
  CBroadcaster::Broadcast(
      Tarvo::CBroadcast(Tarvo::CObjID(message), Tarvo::CObjID(kThumbnailId), reinterpret_cast<std::intptr_t>(node)));
}

bool Thumbnail::IsSameSubtree(const ParentNode* group) const {
  // With nothing shown yet, or a node that is not a group, the answer is false and ShowGroup
  // rebuilds. With A/B shown, A and A/B/C count as the same subtree, A/D does not.
  if (!fShownGroup || !group || group->Kind != ParentNode::kGroup) return false;
  return group == fShownGroup || ParentNode::IsDescendantOf(group, fShownGroup) ||
         ParentNode::IsDescendantOf(fShownGroup, group);
}

// Takes one of three paths. An unrelated group cancels the reads and rebuilds; a related group
// with an image moves the current cell; a related group alone rebuilds around the image that is
// current now.
void Thumbnail::ShowGroup(ParentNode* group, ParentNode* image) {
  if (!group) return;
  if (!IsSameSubtree(group)) {
    fThread.CancelAll();
    FillBackground();
    Rebuild(group, image);
    fShownGroup = group;
    return;
  }
  // Reads are not cancelled on this path: a kept cell would stay in kReadQueued, and QueueReads
  // would never queue it again.
  if (image) {
    // The wider group wins. With A shown, an image in A/B leaves the strip on A; with A/B shown,
    // one asked for through A widens it to A.
    ParentNode* shown = ParentNode::IsDescendantOf(group, fShownGroup) ? fShownGroup : group;
    std::lock_guard<std::recursive_mutex> lock(fItemLock);
    SyncItems(shown);
    QueueReads();
    const int32_t before = fCurrentIndex;
    SelectCurrent(shown, image);
    // Indexes are compared, so asking for the cell that is already current redraws and broadcasts
    // nothing.
    if (fCurrentIndex != -1 && fCurrentIndex != before) {
      RedrawCell(before, false);
      RedrawCell(fCurrentIndex, false);
      BroadcastNode(kActiveImageChanged, CurrentNode());
    }
    ScrollToCell(fCurrentIndex, true);
    fShownGroup = shown;
    return;
  }
  // The current node is read before Rebuild replaces the cells it is found through.
  Rebuild(group, CurrentNode());
  fShownGroup = group;
}

void Thumbnail::Rebuild(ParentNode* group, ParentNode* image) {
  {
    std::lock_guard<std::recursive_mutex> lock(fItemLock);
    SyncItems(group);
    SelectCurrent(group, image);
    QueueReads();
  }
  // The block above has released its lock, so listeners do not run under Rebuild's hold of it.
  ScrollToCell(fCurrentIndex, true);
  BroadcastNode(kActiveImageInitialized, CurrentNode());
}

// Reuses the cell of every image that stays, so its read state and rendered picture survive. From
// a, b, c to b, c, d, the cells of b and c are kept, d gets a new one and a is removed.
void Thumbnail::SyncItems(ParentNode* group) {
  std::lock_guard<std::recursive_mutex> lock(fItemLock);
  const std::vector<ParentNode*> images = ImagesOf(group);
  // Order counts too: the same images in another order are a change.
  bool same = int32_t(images.size()) == GetCellCount() && fItems.size() == images.size();
  for (size_t i = 0; same && i < images.size(); ++i)
    same = static_cast<ThumbnailItem*>(fItems[i])->Entry().GetNode() == images[i];
  if (same) return;

  // The removal clears every selection, kept cells' too.
  SelectNone(0, false);
  std::vector<Tarvo::CCellSheetItem*> old;
  old.swap(fItems);
  std::vector<Tarvo::CCellSheetItem*> cells;
  cells.reserve(images.size());
  for (ParentNode* image : images) {
    Tarvo::CCellSheetItem* kept = nullptr;
    // A claimed cell is blanked in `old`, so an image listed twice cannot take it twice, and what
    // is left there is what has to go.
    for (Tarvo::CCellSheetItem*& item : old) {
      if (item && static_cast<ThumbnailItem*>(item)->Entry().GetNode() == image) {
        kept = item;
        item = nullptr;
        break;
      }
    }
    cells.push_back(kept ? kept : new ThumbnailItem(this, std::make_unique<ThumbnailEntry>(image)));
  }
  // Only unclaimed cells go back before the removal; the kept ones wait in `cells`, out of its
  // reach.
  for (Tarvo::CCellSheetItem* item : old)
    if (item) fItems.push_back(item);
  RemoveAllCells(false);
  SetItems(std::move(cells));
  SetCellCount(int32_t(fItems.size()), 0, false, true);
}

void Thumbnail::SelectCurrent(ParentNode* group, ParentNode* image) {
  std::lock_guard<std::recursive_mutex> lock(fItemLock);
  if (!image) {
    const std::vector<ParentNode*> images = ImagesOf(group);
    image = images.empty() ? nullptr : images.front();
  }
  const int32_t count = GetCellCount();
  if (count == 0) {
    fCurrentIndex = -1;
    return;
  }
  // An image that has no cell leaves the first one current. Only an empty strip has -1.
  fCurrentIndex = 0;
  for (int32_t i = 0; i < count; ++i) {
    ThumbnailItem* item = GetThumbnailItem(i);
    if (item && item->Entry().GetNode() == image) {
      fCurrentIndex = i;
      break;
    }
  }
}

void Thumbnail::QueueReads() {
  std::lock_guard<std::recursive_mutex> lock(fItemLock);
  for (int32_t i = 0; i < GetCellCount(); ++i) {
    ThumbnailItem* item = GetThumbnailItem(i);
    // The state prevents a second read of the same cell. A failed read is not kNotRead either, so
    // it is not tried again.
    if (!item || item->GetState() != ThumbnailItem::kNotRead) continue;
    ParentNode* node = item->Entry().GetNode();
    fThread.Queue(std::make_shared<ThumbnailReadTask>(node ? node->Path : Tarvo::CString(), this, nullptr), false);
    // OnReadDone needs the lock held here, so a read that finishes at once on the worker cannot
    // have its state overwritten by this line.
    item->SetState(ThumbnailItem::kReadQueued);
  }
}

// Of two cells with the same path the first is found. Without a match `index` comes back as -1.
ThumbnailItem* Thumbnail::FindCell(const Tarvo::CString& path, int32_t& index) const {
  for (index = 0; index < GetCellCount(); ++index) {
    ThumbnailItem* item = GetThumbnailItem(index);
    ParentNode* node = item ? item->Entry().GetNode() : nullptr;
    if (node && node->Path.ToUTF8String() == path.ToUTF8String()) return item;
  }
  index = -1;
  return nullptr;
}

void Thumbnail::OnReadDone(std::shared_ptr<wz_negative> image, const Tarvo::CString& path) {
  if (path.IsEmpty()) return;
  std::lock_guard<std::recursive_mutex> lock(fItemLock);
  int32_t index = -1;
  // Without a matching cell the strip has moved on since the read was queued, and the image is
  // dropped.
  if (ThumbnailItem* item = FindCell(path, index)) {
    item->Entry().SetImage(std::move(image));
    item->SetState(ThumbnailItem::kRead);
    RedrawCell(index, false);
  }
}

void Thumbnail::OnReadFailed(const Tarvo::CString& path) {
  std::lock_guard<std::recursive_mutex> lock(fItemLock);
  int32_t index = -1;
  if (ThumbnailItem* item = FindCell(path, index)) {
    item->SetState(ThumbnailItem::kReadFailed);
    RedrawCell(index, false);
  }
}

void Thumbnail::SelectionChanged(std::uint32_t code, bool now) {
  {
    std::lock_guard<std::recursive_mutex> lock(fItemLock);
    // The lowest selected cell becomes current: with 2 and 5 selected, that is 2. With none
    // selected the current cell stays.
    for (int32_t i = 0; i < GetCellCount(); ++i) {
      ThumbnailItem* item = GetThumbnailItem(i);
      if (!item || !item->IsSelected()) continue;
      const int32_t before = fCurrentIndex;
      fCurrentIndex = i;
      ScrollToCell(i, true);
      RedrawCell(before, false);
      // Sent with the item lock held; a listener on this thread can still call back into the
      // strip, as the lock is re-entrant.
      BroadcastNode(kActiveImageChanged, item->Entry().GetNode());
      break;
    }
  }
  CCellSheet::SelectionChanged(code, now);
}

bool Thumbnail::ResignTarget(bool force) {
  const bool resigned = CCellSheet::ResignTarget(force);
  std::lock_guard<std::recursive_mutex> lock(fItemLock);
  // Only the selection marks go. The current index stays, so that cell keeps its darker ground and
  // thin frame.
  for (int32_t i = 0; i < GetCellCount(); ++i) {
    if (ThumbnailItem* item = GetThumbnailItem(i)) item->SetSelected(false);
    RedrawCell(i, false);
  }
  return resigned;
}

void Thumbnail::Clear() {
  fThread.CancelAll();
  FillBackground();
  {
    std::lock_guard<std::recursive_mutex> lock(fItemLock);
    RemoveAllCells(false);
    fCurrentIndex = -1;
    fShownGroup = nullptr;
  }
  BroadcastNode(kActiveImageChanged, nullptr);
}

void Thumbnail::ApplyWorkSpace(ParentNode* group, int32_t currentIndex) {
  CommunicationDisabler quiet(this, this);
  // Clearing first leaves no shown group, so ShowGroup takes the full rebuild. With a null group
  // it returns at once and the strip stays empty.
  Clear();
  // This has to be the overload taking an image: the one taking an index calls ApplyWorkSpace
  // again and would never end.
  ShowGroup(group, static_cast<ParentNode*>(nullptr));
  {
    // ShowGroup has made the first cell current. With 5 cells a saved 4 replaces it, while 5 or -1
    // gives 0; an empty strip gives -1.
    std::lock_guard<std::recursive_mutex> lock(fItemLock);
    // A saved index past the cells (the project changed) falls back to none.
    fCurrentIndex = currentIndex >= 0 && currentIndex < GetCellCount() ? currentIndex : (GetCellCount() ? 0 : -1);
    for (int32_t i = 0; i < GetCellCount(); ++i) RedrawCell(i, false);
  }
  ScrollToCell(fCurrentIndex, true);
}

void Thumbnail::FillBackground() {
  Tarvo::CSystemPort* port = GetPort();
  if (!port || !IsVisible()) return;
  // Outside a draw the port is still set up for whatever view drew last (a
  // pane at the window's top, say): the fill would land there.
  FocusPort();
  ClipToVisible();
  port->FillRect(GetBounds(), Tarvo::CFillTool(kStripGrey, 0));
}

void Thumbnail::GetCellFrame(Tarvo::CRectL& rect, const Tarvo::CPointL& position) const {
  GetCellRect(rect, position);
  // A cell of 78 by 100 yields a frame of 84 by 106. An empty one is left alone, or it would grow
  // to 6 by 6.
  if (rect.right > rect.left && rect.bottom > rect.top)
    rect = Tarvo::CRectL(rect.left - kCellFrameGrowth, rect.top - kCellFrameGrowth, rect.right + kCellFrameGrowth,
                         rect.bottom + kCellFrameGrowth);
}

// Takes every cell's rectangle out of the region first, so the grey fills the gaps and margins
// without covering what the cells have drawn.
void Thumbnail::DrawBackgroundRegion(const Tarvo::CRegion& region) {
  if (region.GetBounds().IsEmpty()) return;
  Tarvo::CRegion outside(region);
  {
    std::lock_guard<std::recursive_mutex> lock(fItemLock);
    for (int32_t i = 0; i < GetCellCount(); ++i) {
      Tarvo::CPointL position;
      GetCellPosition(position, i);
      Tarvo::CRectL cell;
      GetCellRect(cell, position);
      outside.SubtractInto(outside, Tarvo::CRegion(cell));
    }
  }
  if (Tarvo::CSystemPort* port = GetPort()) port->FillRegion(outside, Tarvo::CFillTool(kStripGrey, 0));
}

void Thumbnail::HandleBroadcast(const Tarvo::CBroadcast& broadcast, Tarvo::CBroadcaster*) {
  if (broadcast.GetWhat() != Tarvo::CObjID(kActiveImageChanged) || broadcast.GetFrom() != Tarvo::CObjID(kGroupPaneId))
    return;
  auto* node = reinterpret_cast<ParentNode*>(broadcast.GetValue());
  if (!node) {
    Clear();
  } else if (node->Kind == ParentNode::kImage) {
    // An image without a parent has no group to show and is ignored.
    if (node->Parent) ShowGroup(node->Parent, node);
  } else {
    ShowGroup(node, nullptr);
  }
}

}  // namespace kst
