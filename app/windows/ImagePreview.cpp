/*
 * Shows the selected image in a zoomable pane with corner marks and a ruler line on top. Selecting
 * a node queues a quick preview read at once and a full read after a delay; each paint then takes
 * a snapshot of the image, node and state under the preview lock and hands it to the draw thread.
 * The lock is a plain mutex, so no method that takes it may be called while it is held, and reads
 * are cancelled before it is taken. Painting also sets fImageRect, on which the overlays, the
 * ruler and the rectangle zoom depend.
 */
#include "app/windows/ImagePreview.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>

#include "app/shell/CommunicationDisabler.h"
#include "app/shell/ParentNode.h"
#include "app/shell/PathUtilities.h"
#include "app/windows/DrawThread.h"
#include "app/windows/ImagePreviewTool.h"
#include "app/windows/ThumbnailItem.h"
#include "framework/core/process/CTimer.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CDrawTool.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFont.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/CPicture.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/draw/CSystemPort.h"
#include "framework/draw/CViewRegion.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CInputEvents.h"
#include "framework/windows/CTool.h"
#include "framework/windows/CViewBuilder.h"
#include "raw/input/wz_negative.h"

namespace kst {

namespace {

constexpr const char* kImagePreviewId = "Project/Control/ImagePreview";
constexpr const char* kPreviewSender = "Project/BrowserWindow/Thumbnail";
constexpr const char* kPreviewShowImage = "Project/Messaging/ActiveImageChanged";
constexpr const char* kPreviewFirstImage = "Project/Messaging/ThumbnailActiveImageInitialized";
constexpr const char* kZoomToolId = "Project/Tool/Zoom";
constexpr const char* kHandToolId = "Project/Tool/Hand";

const Tarvo::CColor kSurroundGrey(0x80, 0x80, 0x80);

// Must stay in ascending order: the step functions below take the first entry past the current
// scale, one searching from the front and the other from the back.
constexpr double kZoomLadder[] = {0.005, 0.01,      0.025, 0.0625, 0.125, 0.25, 1.0 / 3.0,
                                  0.5,   2.0 / 3.0, 1.0,   2.0,    3.0,   4.0};

// False for an empty path, a missing file or a directory; a symbolic link counts as what it points
// to, since stat follows it.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The layout's own zoom keys give way to the preview's range.
Tarvo::CLayoutItem WithPreviewZoom(const Tarvo::CLayoutItem& item) {
  // The caller's item is const and stays as it was; only this copy, passed to the base class,
  // carries the changed keys.
  Tarvo::CLayoutItem copy(item);
  copy.Set("zoom", std::string("1"));
  copy.Set("zoom_min", std::string("0.005"));
  copy.Set("zoom_max", std::string("4"));
  return copy;
}

Tarvo::CPaneBuilder<ImagePreview, Tarvo::CPaneBuilder<Tarvo::CZoomPane>> gImagePreviewBuilder("ImagePreview");

int32_t Width(const Tarvo::CRectL& r) { return r.right - r.left; }
int32_t Height(const Tarvo::CRectL& r) { return r.bottom - r.top; }

Tarvo::CRectL Overlap(const Tarvo::CRectL& a, const Tarvo::CRectL& b) {
  Tarvo::CRectL r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom));
  // Rectangles that do not meet would give a negative size: spans 0 to 10 and 20 to 30 yield left
  // 20 and right 10. The zero rectangle keeps Width and Height at 0 for callers that compare or
  // divide.
  if (r.IsEmpty()) r = Tarvo::CRectL(0, 0, 0, 0);
  return r;
}

}  // namespace

// The preview lock, remembering its owner so that painting can tell it is
// not held.
class ImagePreview::Lock {
 public:
  // The const_cast lets const getters lock too. The owner is stored in the body, after the member
  // fGuard has acquired the mutex, so the id is that of the real holder.
  explicit Lock(const ImagePreview& preview) : fPreview(const_cast<ImagePreview&>(preview)), fGuard(fPreview.fLock) {
    fPreview.fLockOwner.store(std::this_thread::get_id());
  }
  // The body runs before fGuard is destroyed, so the owner is cleared while the mutex is still
  // held. Cleared after the release, it could wipe out the id of the next holder.
  ~Lock() { fPreview.fLockOwner.store(std::thread::id()); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  ImagePreview& fPreview;
  std::lock_guard<std::mutex> fGuard;
};

// A layout names no content size: without one every zoom limit is 1.
ImagePreview::ImagePreview(Tarvo::CView* super, const Tarvo::CLayoutItem& item)
    : CZoomPane(super, WithPreviewZoom(item), item.width == Tarvo::kLayoutUnset ? 1 : item.width,
                item.height == Tarvo::kLayoutUnset ? 1 : item.height) {
  SetUp();
}

ImagePreview::ImagePreview(Tarvo::CView* super, const Tarvo::CRectL& frame)
    : CZoomPane(super, frame, Tarvo::kBind_XScrollable | Tarvo::kBind_YScrollable,
                Tarvo::kView_Target | Tarvo::kView_Bullseye | Tarvo::kView_ContextClick, frame.right - frame.left,
                frame.bottom - frame.top, Tarvo::CObjID(kImagePreviewId), 1.0, kMinScale, kMaxScale) {
  SetUp();
}

void ImagePreview::SetUp() {
  // The callback is a static function, so the view passes itself as the user data that
  // FullReadTimerFired casts back.
  fFullReadTimer = std::make_unique<Tarvo::CTimer>(Tarvo::CTimeStamp(kFullReadDelay), &FullReadTimerFired, this);
  EnableBroadcasting();
  EnableListening();
}

ImagePreview::~ImagePreview() {
  DisableBroadcasting();
  DisableListening();
  // The timer goes before the reads are cancelled: a late firing would queue another read holding
  // a pointer to this view.
  if (fFullReadTimer) fFullReadTimer->Stop();
  fFullReadTimer.reset();
  fToolSet = nullptr;
  fThread.CancelAll();
  // Draws still waiting would paint into this view.
  if (DrawThread* draws = GetDrawThread()) draws->CancelAll();
}

// ------------------------------------------------------------ the image

void ImagePreview::SetImage(ParentNode* node) {
  if (!node) {
    ClearImage();
    return;
  }
  // Nodes of another kind leave the current image on show; only a null node clears it.
  if (node->Kind != ParentNode::kImage) return;
  {
    Lock lock(*this);
    // Selecting the shown image again costs nothing, but a node whose data was dropped passes this
    // test and is read anew.
    if (node == fImageNode && fImageData) return;
  }
  fToolBarEnabled = false;
  ShowToolBarState();
  // Without the lock: the read being cancelled may be handing its image over.
  fThread.CancelAll();
  // The path is copied out here, so the file check, the read task and the file name below all work
  // from the same string.
  const std::string path = node->Path.ToUTF8String();
  {
    Lock lock(*this);
    if (DrawThread* draws = GetDrawThread()) draws->CancelAll();
    fImageData.reset();
    fImagePath.clear();
    ResetRulerPoints();
    fImageNode = node;
    const bool correctionsRemoved = node->RuntimeFlag != 0;
    if (IsRegularFile(path)) {
      // Stopping and restarting the timer makes the delay count from the latest selection. Someone
      // stepping quickly through images queues only preview reads, and the costlier full read
      // waits until one image has stayed selected for kFullReadDelay.
      fFullReadTimer->Stop();
      fState = kReadStatePending;
      fThread.Queue(std::make_shared<PreviewReadTask>(this, path, nullptr, correctionsRemoved), false);
      ++fPreviewReadsQueued;
      // QueueFullRead takes its node from here when the timer fires, not from the task queued
      // above.
      fPendingReadNode = node;
      fFullReadTimer->Start();
    } else {
      // Nothing is queued for a path that is no regular file; the paint then shows the picture for
      // its file type.
      fState = kReadStateFailed;
    }
    fShownFileName = FileNameOf(path);
  }
  ShowToolBarState();
  RefreshAll();
}

void ImagePreview::FullReadTimerFired(Tarvo::CTimer*, Tarvo::CTimeStamp, Tarvo::CTimeStamp, void* self) {
  static_cast<ImagePreview*>(self)->QueueFullRead();
}

void ImagePreview::QueueFullRead() {
  {
    Lock lock(*this);
    ParentNode* node = fPendingReadNode;
    const std::string path = node ? node->Path.ToUTF8String() : std::string();
    // The file is checked again because it may have gone during the delay. In that case the state
    // stays as the preview read left it.
    if (node && node->Kind == ParentNode::kImage && IsRegularFile(path)) {
      fState = kReadStatePending;
      const bool correctionsRemoved = fImageNode && fImageNode->RuntimeFlag != 0;
      fThread.Queue(std::make_shared<FullReadTask>(this, path, nullptr, correctionsRemoved), false);
      ++fFullReadsQueued;
    }
  }
  // Stopped whether or not a read was queued, so that one start of the timer leads to at most one
  // full read.
  fFullReadTimer->Stop();
}

bool ImagePreview::IsFullReadTimerRunning() const { return fFullReadTimer && fFullReadTimer->IsRunning(); }

void ImagePreview::ClearImage() {
  fToolBarEnabled = false;
  fShownFileName.clear();
  // Comes before the lock for the same reason as in SetImage: a read handing over its image calls
  // SetImageData, which needs the lock.
  fThread.CancelAll();
  {
    Lock lock(*this);
    if (DrawThread* draws = GetDrawThread()) draws->CancelAll();
    fImageData.reset();
    fImagePath.clear();
    fState = kReadStateNone;
    fFullReadTimer->Stop();
    fImageNode = nullptr;
    // With no pending node, a timer callback that still gets through finds nothing to read.
    fPendingReadNode = nullptr;
  }
  ShowToolBarState();
  RefreshAll();
}

void ImagePreview::ApplyWorkSpace(ParentNode* node) {
  fThread.CancelAll();
  // Lasts to the end of the method, so it covers the clearing, the new selection and the zoom
  // change together.
  CommunicationDisabler quiet(this, this);
  // Clearing first also forces a fresh read when the node is the one already shown: SetImage would
  // otherwise return early for it.
  ClearImage();
  SetImage(node);
  SetFitInView(true, nullptr);
}

// Takes the lock itself, so the caller must not hold it. Queued draws are cancelled before the
// swap because they were made for the previous image.
void ImagePreview::SetImageData(std::shared_ptr<wz_negative> image, const std::string& path) {
  std::shared_ptr<wz_negative> old;
  {
    Lock lock(*this);
    if (DrawThread* draws = GetDrawThread()) draws->CancelAll();
    old = std::move(fImageData);
    fImageData = std::move(image);
    fImagePath = path;
  }
  // The old image goes outside the lock (a draw may still hold it).
}

void ImagePreview::ReadFinished(int32_t state) {
  ++fReadsFinished;
  // The state is set before the repaint, since DrawContents decides from it whether the image can
  // be drawn. Draws queued under the earlier state are dropped in between.
  SetState(state);
  if (DrawThread* draws = GetDrawThread()) draws->CancelAll();
  RefreshAll();
}

void ImagePreview::SetState(int32_t state) {
  Lock lock(*this);
  fState = state;
}

int32_t ImagePreview::GetState() const {
  Lock lock(*this);
  return fState;
}

std::shared_ptr<wz_negative> ImagePreview::GetImageData() const {
  Lock lock(*this);
  return fImageData;
}

std::string ImagePreview::GetImagePath() const {
  Lock lock(*this);
  return fImagePath;
}

// Releases the pixels but keeps the node and the state. The next paint finds nothing drawable and
// disables the tools, and selecting the same node again reads the file anew.
void ImagePreview::DropImageData() {
  std::shared_ptr<wz_negative> old;
  {
    Lock lock(*this);
    if (DrawThread* draws = GetDrawThread()) draws->CancelAll();
    old = std::move(fImageData);
    fImagePath.clear();
  }
}

ParentNode* ImagePreview::GetImageNode() const {
  Lock lock(*this);
  return fImageNode;
}

void ImagePreview::HandleBroadcast(const Tarvo::CBroadcast& broadcast, Tarvo::CBroadcaster*) {
  const Tarvo::CObjID what = broadcast.GetWhat();
  if (broadcast.GetFrom() != Tarvo::CObjID(kPreviewSender)) return;
  if (what != Tarvo::CObjID(kPreviewShowImage) && what != Tarvo::CObjID(kPreviewFirstImage)) return;
  // The broadcast's value carries the node pointer itself, so the node must still exist when the
  // message arrives; a null value clears the preview.
  SetImage(reinterpret_cast<ParentNode*>(broadcast.GetValue()));
}

// ------------------------------------------------------------ zoom

double ImagePreview::NextZoomInStep(double scale) {
  // The result is strictly above the given scale, which need not be on the ladder: 0.3 goes to 1/3
  // and 1.0 to 2.0. At the upper limit the scale comes back unchanged.
  if (scale >= kMaxScale) return scale;
  for (double step : kZoomLadder)
    if (step > scale) return step;
  return scale;
}

double ImagePreview::NextZoomOutStep(double scale) {
  // The mirror of NextZoomInStep: 0.3 goes to 0.25 and 1.0 to 2/3, and a scale at the lower limit
  // stays.
  if (scale <= kMinScale) return scale;
  for (auto it = std::rbegin(kZoomLadder); it != std::rend(kZoomLadder); ++it)
    if (*it < scale) return *it;
  return scale;
}

void ImagePreview::SetZoom(double scale, const Tarvo::CPointL* anchor, bool remember) {
  // Has to come before the clamp, which would let a NaN through and turn zero or a negative scale
  // into the minimum.
  if (!std::isfinite(scale) || scale <= 0) return;
  scale = std::clamp(scale, kMinScale, kMaxScale);
  // The clamped value is remembered. UpdateScale returns to it at each paint of an image unless
  // the view is fitted, so a scale that is not remembered does not outlast the next paint.
  if (remember) fUserZoom = scale;
  if (!anchor) {
    CZoomPane::SetZoom(scale, nullptr);
    return;
  }
  // The anchor keeps its place in the view (the zoom pane centres it).
  const auto floorOf = static_cast<double (*)(double)>(&std::floor);
  const Tarvo::CPointL before = ContentToView(*anchor, floorOf);
  const Tarvo::CRectL frameBefore = GetFrame();
  CZoomPane::SetZoom(scale, anchor);
  const Tarvo::CPointL after = ContentToView(*anchor, floorOf);
  const Tarvo::CRectL frameAfter = GetFrame();
  // Positions are taken relative to the frame, which may itself move with the zoom. If the anchor
  // was 100 pixels from the frame's left edge and is now at 130, dx is 30, and scrolling on by 30
  // brings it back to 100.
  const int32_t dx = (after.x - frameAfter.left) - (before.x - frameBefore.left);
  const int32_t dy = (after.y - frameAfter.top) - (before.y - frameBefore.top);
  if (dx || dy) {
    const Tarvo::CPointL scroll = GetScrollPosition();
    ScrollTo(Tarvo::CPointL{scroll.x + dx, scroll.y + dy}, true, false);
  }
}

void ImagePreview::ZoomTo(double scale, const Tarvo::CPointL* anchor, bool remember) {
  SetZoom(scale, anchor, remember);
  // Without this the next paint would fit the image again and undo the chosen scale.
  fFitInView = false;
}

void ImagePreview::ZoomIn(const Tarvo::CPointL* anchor, bool remember) {
  ZoomTo(NextZoomInStep(GetScale()), anchor, remember);
}

void ImagePreview::ZoomOut(const Tarvo::CPointL* anchor, bool remember) {
  ZoomTo(NextZoomOutStep(GetScale()), anchor, remember);
}

void ImagePreview::SetFitInView(bool on, const Tarvo::CPointL* anchor) {
  fFitInView = on;
  // Goes straight to the base class, so fUserZoom keeps the last scale chosen by hand. Switching
  // the fit off changes only the flag and ignores the anchor.
  if (on) CZoomPane::SetZoom(std::clamp(GetFitZoom(), kMinScale, kMaxScale), anchor);
}

void ImagePreview::ZoomToRect(const Tarvo::CRectL& rect) {
  const Tarvo::CRectL frame = GetFrame();
  const Tarvo::CRectL visible = GetVisibleImageRect();
  // These checks also protect the divisions below: a visible part that is not empty implies a
  // frame with a width and a height.
  if (rect.IsEmpty() || visible.IsEmpty() || fImageRect.IsEmpty()) return;
  const double rx = double(Width(visible)) / Width(rect), ry = double(Height(visible)) / Height(rect);
  // The share of the frame the image covers, at most 1. An image smaller than the view can grow
  // into the free space as well: in an 800 x 600 frame, a 400 x 300 image has shares of 0.5. A
  // selection of 100 x 100 gives ratios 4 and 3, so the factor is 3 / 0.5 = 6, and the selection
  // becomes 600 high, the full height of the frame.
  const double fx = std::min(double(Width(fImageRect)) / Width(frame), 1.0);
  const double fy = std::min(double(Height(fImageRect)) / Height(frame), 1.0);
  const double factor = std::min(rx, ry) / std::max(fx, fy);
  const double scale = std::clamp(factor * GetScale(), kMinScale, kMaxScale);
  // Zero for an image that fills the frame, otherwise the negative free space. Half of it takes
  // back the centring shift that ComputeDrawArea gave the image: 400 in an 800 wide frame gives
  // -400, so the centre moves left by 200.
  const int32_t ox = std::min(Width(fImageRect) - Width(frame), 0),
                oy = std::min(Height(fImageRect) - Height(frame), 0);
  const Tarvo::CPointL centre{int32_t((double(rect.left) + rect.right) * 0.5) + ox / 2,
                              int32_t((double(rect.top) + rect.bottom) * 0.5) + oy / 2};
  const Tarvo::CPointL anchor = ViewToContent(centre, &std::floor);
  SetZoom(scale, &anchor, true);
  // Only ends the fit, so that UpdateScale keeps the scale just remembered; the anchor has no
  // effect here.
  SetFitInView(false, &anchor);
}

void ImagePreview::UpdateScale() {
  if (!GetImageNode()) return;
  double scale = fUserZoom;
  // The fit is used when it is switched on and also as long as no scale has been remembered.
  if (scale <= 0 || fFitInView) scale = std::max(std::min(GetFitZoom(), kMaxScale), kMinScale);
  // While this is set, OnZoomChanged updates the tool bar but does not write to the node, so a
  // scale that painting sets is not stored as the node's own zoom.
  fQuietScale = true;
  CZoomPane::SetZoom(scale, nullptr);
  fQuietScale = false;
}

void ImagePreview::OnZoomChanged() {
  if (fToolBar) fToolBar->ShowScale(GetScale());
  if (fQuietScale) return;
  if (ParentNode* node = GetImageNode()) node->Zoom = GetScale();
}

void ImagePreview::ShowToolBarState() {
  if (!fToolBar) return;
  fToolBar->SetFileName(fShownFileName);
  fToolBar->SetToolsEnabled(fToolBarEnabled);
}

// ------------------------------------------------------------ drawing

void ImagePreview::GetBackground(Tarvo::CFillTool& fill, Tarvo::CPointL* origin) const {
  fill = Tarvo::CFillTool(kSurroundGrey, 0);
  if (origin) *origin = Tarvo::CPointL{0, 0};
}

Tarvo::CRectL ImagePreview::GetVisibleImageRect() const { return Overlap(fImageRect, GetFrame()); }

// Moves fImageRect as well as working out the area, because the overlays and ZoomToRect need the
// place where the image is really shown. A 400 wide image at 0 in an 800 wide frame moves by 400 -
// 200 = 200 and then spans 200 to 600.
PreviewDrawArea ImagePreview::ComputeDrawArea(const Tarvo::CRectL& update) {
  const Tarvo::CRectL frame = GetFrame();
  Tarvo::CRectL visible = Overlap(fImageRect, frame);
  int32_t dx = 0, dy = 0;
  // An image smaller than the view is centred in it.
  if (Width(fImageRect) < Width(frame)) dx = (frame.left + frame.right) / 2 - (visible.left + visible.right) / 2;
  if (Height(fImageRect) < Height(frame)) dy = (frame.top + frame.bottom) / 2 - (visible.top + visible.bottom) / 2;
  visible.Offset(dx, dy);
  fImageRect.Offset(dx, dy);
  PreviewDrawArea area;
  const Tarvo::CRectL part = Overlap(visible, update);
  area.visible = !part.IsEmpty();
  // When the update misses the image, the area falls back to the whole visible part and is marked
  // as not visible.
  const Tarvo::CRectL drawn = area.visible ? part : visible;
  area.destination = drawn;
  area.size = Tarvo::CRectL(0, 0, Width(drawn), Height(drawn));
  // In the scaled image's own pixels.
  area.source = drawn;
  // Scrolled so that the image's left edge is at -300, a part drawn from 0 in the view starts at
  // 300 in the scaled image.
  area.source.Offset(-fImageRect.left, -fImageRect.top);
  return area;
}

void ImagePreview::PaintOutsideImage(const Tarvo::CRectL& drawn) {
  const Tarvo::CRectL frame = GetFrame();
  Tarvo::CSystemPort* port = GetPort();
  if (!port || drawn == frame) return;
  // The strips below assume that the drawn part lies inside the frame; beyond it some would have
  // their edges reversed.
  if (drawn.left < frame.left || drawn.top < frame.top || drawn.right > frame.right || drawn.bottom > frame.bottom)
    return;
  const Tarvo::CFillTool grey(kSurroundGrey, 0);
  // The top and bottom strips span the full width and the side strips only the height of the drawn
  // part, so the four do not overlap.
  port->FillRect(Tarvo::CRectL(frame.left, frame.top, frame.right, drawn.top), grey);
  port->FillRect(Tarvo::CRectL(frame.left, drawn.top, drawn.left, drawn.bottom), grey);
  port->FillRect(Tarvo::CRectL(drawn.right, drawn.top, frame.right, drawn.bottom), grey);
  port->FillRect(Tarvo::CRectL(frame.left, drawn.bottom, frame.right, frame.bottom), grey);
}

void ImagePreview::PaintPixmap(Tarvo::CMemoryPixmap& pixmap, const Tarvo::CRectL& size,
                               const Tarvo::CRectL& destination) {
  if (Tarvo::CSystemPort* port = GetPort()) port->DrawPixmap(pixmap, size, destination);
}

void ImagePreview::PaintOverlays(const Tarvo::CRectL& drawn) {
  // The overlays take the status lock, which comes before the preview's.
  if (fLockOwner.load() == std::this_thread::get_id()) ++fOverlaysUnderLock;
  // The count is never reset here, so one overlay pass under the lock makes each later one fail
  // too in builds with asserts; other builds only count.
  assert(fOverlaysUnderLock.load() == 0 && "overlays painted under the preview lock");
  // The order matters: the grey surround covers corner marks that reach past the drawn part, and
  // the ruler, moved to the current zoom first, ends up on top of both.
  DrawCornerOverlay();
  PaintOutsideImage(drawn);
  RemapRulerLine();
  DrawRuler();
}

void ImagePreview::DrawContents(const Tarvo::CViewRegion& region) {
  std::shared_ptr<wz_negative> image;
  ParentNode* node = nullptr;
  int32_t state = kReadStateNone;
  bool drawable = false;
  {
    Lock lock(*this);
    image = fImageData;
    node = fImageNode;
    state = fState;
    // While a read is pending, whatever image has arrived may be shown, such as the preview before
    // the full read. Once reading is done, its path must match the node's, so that one image does
    // not appear under another's node.
    drawable = image && node &&
               (state == kReadStatePending || (state == kReadStateDone && fImagePath == node->Path.ToUTF8String()));
  }
  // The tools follow what can be drawn, and the tool bar is told only when that changes, not on
  // every paint.
  if (drawable != fToolBarEnabled) {
    fToolBarEnabled = drawable;
    ShowToolBarState();
  }
  Tarvo::CSystemPort* port = GetPort();
  if (!port) return;
  if (state == kReadStateNone || state == kReadStateFailed)
    port->FillRegion(region.GetRegion(), Tarvo::CFillTool(kSurroundGrey, 0));
  if (drawable) {
    int32_t width = node->Exif.ImageWidth, height = node->Exif.ImageLength;
    // Metadata without a usable size falls back to the crop size of the image itself at full
    // scale.
    if (width <= 0 || height <= 0) {
      width = int32_t(image->CropWidthScaled(1.0));
      height = int32_t(image->CropHeightScaled(1.0));
    }
    const Tarvo::CRectL content(0, 0, width, height);
    const Tarvo::CScalePair resolution{72.0, 72.0};
    // The content size is set before UpdateScale, whose fit depends on it, and the bounds are read
    // only after both, since they follow the scale. The two resolutions are equal, so they add no
    // scaling of their own.
    SetScale(&content, nullptr, &resolution, &resolution, nullptr, 0.5, 0.5, nullptr);
    UpdateScale();
    fImageRect = GetBounds();
    const PreviewDrawArea area = ComputeDrawArea(region.GetBounds());
    // Only the size of fImageRect is used, so the shift ComputeDrawArea has just made does not
    // matter here.
    const Tarvo::CRectL scaled(0, 0, Width(fImageRect), Height(fImageRect));
    // Everything the draw needs goes with it; the lock is not held while
    // the draw thread works or its result is painted.
    if (DrawThread* draws = GetDrawThread())
      draws->Queue(std::make_unique<DrawPreviewTask>(this, image, area, scaled, GetScale()));
    else
      PaintOverlays(area.destination);
  } else if (state == kReadStateFailed && node) {
    DrawFileTypePicture(node->Path.ToUTF8String());
  }
}

void ImagePreview::DrawFileTypePicture(const std::string& path) {
  const std::string name = ThumbnailItem::FileTypePictureName(path);
  // A type without a picture, or a picture that fails to load, leaves just the grey surround.
  if (name.empty()) return;
  Tarvo::CPicture picture;
  try {
    picture.Load(name.c_str());
  } catch (...) {
    return;
  }
  if (picture.IsEmpty()) return;
  const Tarvo::CRectL frame = GetFrame();
  const int32_t cx = frame.left + Width(frame) / 2, cy = frame.top + Height(frame) / 2;
  const int32_t w = picture.GetWidth(), h = picture.GetHeight();
  // Adding w to the left edge keeps the exact size for odd widths: 101 runs from cx - 50 to cx +
  // 51, where cx + w / 2 would lose a pixel.
  const Tarvo::CRectL box(cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h);
  Tarvo::CSystemPort* port = GetPort();
  port->DrawPicture(picture, box);
  // Drawn over the type picture in the same box; if it cannot be loaded, the type picture stands
  // alone.
  Tarvo::CPicture error;
  try {
    error.Load("FileTypeError.png");
  } catch (...) {
    return;
  }
  if (!error.IsEmpty() && !box.IsEmpty()) port->DrawPicture(error, box);
}

// ------------------------------------------------------------ tools

Tarvo::CTool* ImagePreview::ToolForEvent(Tarvo::CKeyModifiers& modifiers) {
  // May return null, here or when the set has no such tool, so callers test the result. It changes
  // the modifiers it is given, which is why they pass a copy of their event.
  if (!fToolSet) return nullptr;
  const bool space = modifiers.Has(Tarvo::CKeyModifiers::kSpace);
  const bool ctrl = modifiers.Has(Tarvo::CKeyModifiers::kControl | Tarvo::CKeyModifiers::kCtrlKey);
  const bool alt = modifiers.Has(Tarvo::CKeyModifiers::kOption);
  if (space && ctrl) {
    // The Ctrl that picked the tool is removed, while Alt in the next case stays set, so the zoom
    // tool can tell the two combinations apart.
    modifiers.SetControl(false);
    modifiers.SetCtrlKey(false);
    return fToolSet->FindToolByID(Tarvo::CObjID(kZoomToolId));
  }
  if (space && alt) return fToolSet->FindToolByID(Tarvo::CObjID(kZoomToolId));
  if (space) {
    // Reached only without Ctrl or Alt. The view takes the keyboard target and hides the space
    // from the hand tool, which then sees a plain event.
    BecomeTarget(false);
    modifiers.SetSpace(false);
    return fToolSet->FindToolByID(Tarvo::CObjID(kHandToolId));
  }
  return fToolSet->GetCurrentTool();
}

void ImagePreview::AdjustCursor(const Tarvo::CInputState& state) {
  Tarvo::CInputState event(state);
  Tarvo::CTool* tool = fToolBarEnabled ? ToolForEvent(event.modifiers) : nullptr;
  if (tool)
    tool->ToolAdjustCursor(this, event);
  else
    Tarvo::GetArrowCursor().Set();
}

void ImagePreview::PressPrimary(const Tarvo::CInputSample& sample) {
  if (!fToolBarEnabled) return;
  Tarvo::CInputSample event(sample);
  if (Tarvo::CTool* tool = ToolForEvent(event.modifiers)) tool->ToolPressPrimary(this, event);
}

bool ImagePreview::MultiClickPrimary(const Tarvo::CInputSample& sample, std::uint32_t count) {
  // The click counts as handled even when the tools are off or none is found.
  if (!fToolBarEnabled) return true;
  Tarvo::CInputSample event(sample);
  if (Tarvo::CTool* tool = ToolForEvent(event.modifiers)) tool->ToolMultiClickPrimary(this, event, count);
  return true;
}

bool ImagePreview::HandleKey(const Tarvo::CKeyboardMessage& message) {
  // Space with Ctrl or Alt picks a zoom tool; the keys go no further (Alt
  // would open the window menu).
  const Tarvo::CKeyModifiers m = message.GetModifiers();
  if (m.Has(Tarvo::CKeyModifiers::kSpace) &&
      (m.Has(Tarvo::CKeyModifiers::kControl | Tarvo::CKeyModifiers::kCtrlKey) || m.Has(Tarvo::CKeyModifiers::kOption)))
    return true;
  return CZoomPane::HandleKey(message);
}

// ------------------------------------------------------------ ruler

namespace {

constexpr int32_t kRulerThreshold = 4;
constexpr const char* kRefusalMessage =
    "$$$/Project/ImagePreview/ProhibitUsingRuler/Message=Prohibit saving measured value when doing calibration";
// Marks a ruler point that is not set; it is compared as a whole, so a point with just one
// coordinate at -1 is still valid.
const Tarvo::CPointL kUnset{-1, -1};

Tarvo::CPointL CentreOf(const Tarvo::CRectL& r) {
  // The shift rounds down for negative sums too, where a division would round towards zero: -3
  // gives -2, not -1. Centres thus round the same way on either side of the origin, which scrolled
  // images cross.
  return Tarvo::CPointL{(r.left + r.right) >> 1, (r.top + r.bottom) >> 1};
}

}  // namespace

int32_t ImagePreview::MeasuredLengthOf(const Tarvo::CPointL& start, const Tarvo::CPointL& end, double scale) {
  const int32_t dx = end.x - start.x, dy = end.y - start.y;
  // Single precision throughout, as the stored lengths were made.
  const float root = std::sqrt(float(dy * dy) + float(dx * dx));
  const float s = float(scale);
  // Written as a negation so that a NaN scale gives 0 as well.
  if (!(s > 0)) return 0;
  return int32_t(float((1.0f / s) * root));
}

void ImagePreview::ApplyMeasurement(const Tarvo::CPointL& start, const Tarvo::CPointL& end) {
  fRulerStart = start;
  fRulerEnd = end;
  fMeasuredScale = GetScale();
  // The rectangle, its centre and the two measured points stay fixed until the next measurement.
  // RemapRulerLine starts from them each time, so rounding does not build up over many zoom steps.
  fMeasuredImageRect = fImageRect;
  fMeasuredCentre = CentreOf(fMeasuredImageRect);
  fMeasuredStart = start;
  fMeasuredEnd = end;
  fMeasuredLength = MeasuredLengthOf(start, end, fMeasuredScale);
  RefreshRegion(Tarvo::CRegion(GetVisibleImageRect()));
  // A line within the drag threshold measures nothing worth offering.
  if (std::abs(end.x - start.x) <= kRulerThreshold && std::abs(end.y - start.y) <= kRulerThreshold) return;
  if (!fRulerTarget) return;
  const bool prompt = fRulerTarget->PromptPreferred(), apply = fRulerTarget->ApplyPreferred();
  if (fRulerTarget->IsGenerating()) {
    // While a calibration is running the value is not passed on, and the user is told so only if
    // one of the two preferences would have used it.
    if (prompt || apply) fRulerTarget->RefuseMeasurement(kRefusalMessage);
    return;
  }
  if (prompt) {
    const Tarvo::CPointL at = fRulerTarget->OwnerPosition();
    // The prompt has priority: with both preferences on, the value is not applied directly here.
    fRulerTarget->RunRulerPrompt(Tarvo::CPointL{at.x + 400, at.y + 70}, fMeasuredLength);
  } else if (apply) {
    fRulerTarget->SetScreenDimension(double(fMeasuredLength));
  }
}

void ImagePreview::ClearRulerLine() {
  // The measured points are kept, but with both ends unset RemapRulerLine returns early and does
  // not bring the line back.
  fRulerStart = fRulerEnd = kUnset;
  RefreshRegion(Tarvo::CRegion(GetVisibleImageRect()));
}

// Forgets the measured points too, unlike ClearRulerLine, and requests no repaint. It takes no
// lock, so SetImage can call it while holding the preview's.
void ImagePreview::ResetRulerPoints() { fRulerStart = fRulerEnd = fMeasuredStart = fMeasuredEnd = kUnset; }

void ImagePreview::RemapRulerLine() {
  if (fRulerStart == kUnset && fRulerEnd == kUnset) return;
  if (Width(fImageRect) == 0 || Width(fMeasuredImageRect) == 0) return;
  const Tarvo::CPointL c = CentreOf(fImageRect);
  // One ratio, taken from the widths, serves both axes. If the image was 400 wide when measured
  // and is 800 now, a point 50 right of the old centre is placed 100 right of the new one.
  const double ratio = double(Width(fImageRect)) / Width(fMeasuredImageRect);
  auto remap = [&](const Tarvo::CPointL& p) {
    return Tarvo::CPointL{c.x + int32_t(ratio * (p.x - fMeasuredCentre.x)),
                          c.y + int32_t(ratio * (p.y - fMeasuredCentre.y))};
  };
  fRulerStart = remap(fMeasuredStart);
  fRulerEnd = remap(fMeasuredEnd);
}

void ImagePreview::DrawRuler() {
  if (fRulerStart == kUnset || fRulerEnd == kUnset || !fToolSet || !fToolSet->GetCurrentTool()) return;
  Tarvo::CSystemPort* port = GetPort();
  if (!port) return;
  port->DrawLine(fRulerStart, fRulerEnd, Tarvo::CDrawTool(Tarvo::CColor(0x000000u), 1, 1, 2));
  DrawRulerLabel(fRulerStart, fRulerEnd);
}

void ImagePreview::DrawRulerLabel(const Tarvo::CPointL& a, const Tarvo::CPointL& b) {
  if (a == b) return;
  Tarvo::CSystemPort* port = GetPort();
  if (!port) return;
  Tarvo::CFont font(1);
  if (Tarvo::CDrawTools* tools = Tarvo::GetDrawTools())
    if (Tarvo::CFont* large = tools->GetUILargeFontVariant2()) font = *large;
  font.SetOpaque(1);
  font.SetColors(Tarvo::CColor(0xFF0000u), Tarvo::CColor(0x000000u));
  const Tarvo::CPointL m{(a.x + b.x) / 2, (a.y + b.y) / 2};
  fLabelRect = Tarvo::CRectL(m.x - 50, m.y - 10, m.x + 50, m.y + 10);
  // Shows the length stored at the time of measuring, so zooming moves the label but does not
  // change the number.
  port->DrawTextInRect(Tarvo::CString(std::to_string(fMeasuredLength).c_str()), fLabelRect, font, Tarvo::kAlign_Center,
                       Tarvo::kAlign_Default, 0);
}

// ------------------------------------------------------------ corner overlay

Tarvo::CPointL ImagePreview::ImageToView(double x, double y) const {
  // The draw shows the image's crop area at the current scale from the
  // image rectangle's corner.
  int32_t cropX = 0, cropY = 0;
  // Corner positions count from the full image, while the view begins at the crop area, so the
  // crop origin is subtracted; without an image it is zero.
  if (fImageData) {
    const dng_int_rect crop = fImageData->CropAreaForLevel(0);
    cropX = crop.l;
    cropY = crop.t;
  }
  const double s = GetScale();
  // The coordinate is cut to a whole pixel before scaling. With the crop starting at 8, scale 0.5
  // and the image's left edge at 200, x = 108.7 becomes 108, then (108 - 8) * 0.5 = 50, and so
  // 250.
  return Tarvo::CPointL{fImageRect.left + int32_t((double(int32_t(x)) - cropX) * s),
                        fImageRect.top + int32_t((double(int32_t(y)) - cropY) * s)};
}

void ImagePreview::DrawCornerOverlay() {
  Tarvo::CSystemPort* port = GetPort();
  if (!port) return;
  std::unique_lock<std::recursive_mutex> cornerLock;
  // Held until the method returns, because the references below point straight into the node's
  // record. Without a mutex set, the drawing goes ahead unlocked.
  if (fCornerLock) cornerLock = std::unique_lock<std::recursive_mutex>(*fCornerLock);
  ParentNode* node = fImageNode;
  if (!node) return;
  const CornerSet& record = node->Corners;
  const PointList& corners = record.Corners(CornerSet::kGrey);
  const PointList& model = record.ModelCorners(CornerSet::kGrey);
  const double s = GetScale();
  // The pen grows with the zoom but never falls below one pixel: scale 0.25 gives 0.675, raised to
  // 1, and scale 4 gives 3.3, cut to 3.
  const double w = std::max(s * 0.7 + 0.5, 1.0);
  const int32_t pen = int32_t(w);
  const double r = 3 * s;
  // FindChartCorners sets an outline only for a whole pattern, so this separates a complete grid
  // from a partial find.
  const bool complete = record.outline.size() == 4;
  std::vector<Tarvo::CPointL> v;
  v.reserve(corners.size());
  for (const HomogeneousPoint& p : corners) v.push_back(ImageToView(p.x, p.y));
  auto box = [](const Tarvo::CPointL& c, double radius) {
    return Tarvo::CRectL(int32_t(c.x - radius), int32_t(c.y - radius), int32_t(c.x + radius), int32_t(c.y + radius));
  };
  if (complete && v.size() > 1) {
    static constexpr std::uint8_t kRows[8] = {0x87, 0xC3, 0xE1, 0xF0, 0x78, 0x3C, 0x1E, 0x0F};
    std::uint32_t words[2] = {0, 0};
    // Packs rows 0 to 3 into the first word and 4 to 7 into the second, the lowest row in the top
    // byte: row 5 goes into words[1], shifted left by 16.
    for (int row = 0; row < 8; ++row) words[row / 4] |= std::uint32_t(kRows[row]) << (8 * (3 - row % 4));
    const Tarvo::CDrawTool stripes(Tarvo::CPattern(words[0], words[1]), Tarvo::CColor(0xFFFF00u),
                                   Tarvo::CColor(0x000000u), pen, pen, 0);
    // Joins the corners in stored order, which is row by row, so the line also runs from the end
    // of each row to the start of the next.
    for (size_t i = 1; i < v.size(); ++i) port->DrawLine(v[i - 1], v[i], stripes);
  }
  // Yellow for a complete pattern, red for a partial one.
  const Tarvo::CColor colour(complete ? 0xFFFF00u : 0xFF0000u);
  const Tarvo::CDrawTool circle(colour, pen, pen, 0);
  for (size_t j = 0; j < v.size(); ++j) {
    port->FrameOval(box(v[j], r), circle);
    // The first corner of a complete pattern is filled and larger, which shows where the order
    // starts and so how the chart is turned.
    if (j == 0 && complete) port->PaintOval(box(v[j], 1.4 * r), Tarvo::CFillTool(colour, 0), circle);
  }
  const Tarvo::CColor cyan(0x00FFFFu);
  const Tarvo::CDrawTool cyanPen(cyan, pen, pen, 0);
  for (size_t k = 0; k < model.size(); ++k) {
    const Tarvo::CPointL m = ImageToView(model[k].x, model[k].y);
    port->FrameOval(box(m, r), cyanPen);
    if (k == 0 && complete) port->PaintOval(box(m, 1.4 * r), Tarvo::CFillTool(cyan, 0), cyanPen);
    // Joins each model corner to the found corner of the same index, making the distance between
    // them visible. The first pair gets no line, and the size check covers lists of different
    // lengths.
    if (k >= 1 && k < v.size()) port->DrawLine(m, v[k], cyanPen);
  }
  const Tarvo::CDrawTool green(Tarvo::CColor(0x00FF00u), pen, pen, 0);
  // Twice the corner radius, so these rings remain visible around a corner mark at the same spot.
  for (const HomogeneousPoint& p : record.samplePositions) port->FrameOval(box(ImageToView(p.x, p.y), 2 * r), green);
}

}  // namespace kst
