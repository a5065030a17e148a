#pragma once

// The image preview: the image current in the thumbnail strip, read first
// at preview size and, once the user has stayed on it for half a second, in
// full; shown at any zoom of its ladder (0.005 to 4) or fitted, centred on
// grey, and drawn on the application's draw thread.
//
// Threads and locks: the UI thread shows, zooms and draws; the preview's
// worker hands read images over (SetImageData); the draw thread develops a
// draw area the UI thread worked out and handed to it, with its own share
// of the image, so it never reads the preview. The preview lock guards the
// image, its path and node; it is taken before the draw thread's mutex and
// never held while a draw is painted (the overlays take the
// profile-generator pane's status lock, which comes first).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/shell/WorkSpace.h"
#include "app/windows/BackgroundThread.h"
#include "app/windows/DrawTask.h"
#include "app/windows/ImageReadTask.h"
#include "framework/core/messaging/CBroadcaster.h"
#include "framework/core/messaging/CKeyModifiers.h"
#include "calibration/profiles/CalibrationData.h"
#include "framework/windows/CZoomPane.h"

namespace Tarvo {
class CTimer;
class CTool;
class CToolSet;
}  // namespace Tarvo

namespace kst {

struct ParentNode;

// Where a ruler measurement goes: the ruler prompt or the group's screen
// dimension, as the preferences say, or a refusal while profiles are being
// generated. The main window implements it; the preview decides which.
class RulerValueTarget {
 public:
  virtual ~RulerValueTarget() = default;
  virtual bool IsGenerating() const = 0;
  virtual bool PromptPreferred() const = 0;
  virtual bool ApplyPreferred() const = 0;
  // The main window's position; the prompt opens 400 right and 70 below it.
  virtual Tarvo::CPointL OwnerPosition() const = 0;
  // Runs the ruler prompt at `position` (screen); it reads the length itself.
  virtual void RunRulerPrompt(const Tarvo::CPointL& position, int32_t length) = 0;
  virtual void SetScreenDimension(double length) = 0;
  virtual void RefuseMeasurement(const char* message) = 0;
};

class ImagePreview : public Tarvo::CZoomPane,
                     public Tarvo::CBroadcaster,
                     public Tarvo::CListener,
                     public PreviewReadTarget,
                     public PreviewCanvas,
                     public PreviewPaneView {
 public:
  static constexpr double kMinScale = 0.005;
  static constexpr double kMaxScale = 4.0;
  static constexpr double kFullReadDelay = 0.5;

  ImagePreview(Tarvo::CView* super, const Tarvo::CLayoutItem& item);
  // A preview of its own in `frame` (tests and tools).
  ImagePreview(Tarvo::CView* super, const Tarvo::CRectL& frame);
  ~ImagePreview() override;
  ImagePreview(const ImagePreview&) = delete;
  ImagePreview& operator=(const ImagePreview&) = delete;
  using CZoomPane::SetZoom;
  using CZoomPane::ZoomIn;
  using CZoomPane::ZoomOut;
  using CZoomPane::ZoomToRect;

  // Shows an image node (null clears; a group node changes nothing; the
  // image already shown is not read again).
  void SetImage(ParentNode* node);
  void ClearImage();
  // A saved project's image, fitted.
  void ApplyWorkSpace(ParentNode* node);
  // What the project's saved state sees of the preview.
  ParentNode* GetShownImage() const override { return GetImageNode(); }
  void ShowImage(ParentNode* image) override { ApplyWorkSpace(image); }

  // PreviewReadTarget: the worker's hand-over and the UI thread's finish.
  void SetImageData(std::shared_ptr<wz_negative> image, const std::string& path) override;
  void ReadFinished(int32_t state) override;
  void SetState(int32_t state);
  int32_t GetState() const;
  std::shared_ptr<wz_negative> GetImageData() const;
  std::string GetImagePath() const;
  void DropImageData();
  ParentNode* GetImageNode() const;

  double GetScale() const { return CScalePane::GetScale().x; }
  // The scale the user chose (0 until one is), and Fit in View.
  double GetUserZoom() const { return fUserZoom; }
  bool GetFitInView() const { return fFitInView; }
  void SetZoom(double scale, const Tarvo::CPointL* anchor, bool remember);
  void ZoomTo(double scale, const Tarvo::CPointL* anchor, bool remember);
  void ZoomIn(const Tarvo::CPointL* anchor, bool remember);
  void ZoomOut(const Tarvo::CPointL* anchor, bool remember);
  void SetFitInView(bool on, const Tarvo::CPointL* anchor);
  // Zooms so that a rectangle dragged in the view fills it.
  void ZoomToRect(const Tarvo::CRectL& rect);
  static double NextZoomInStep(double scale);
  static double NextZoomOutStep(double scale);
  // Fit, or the user's zoom, within 0.005..4.
  void UpdateScale();

  // Where a draw of `update` lands (UI thread; centres an image smaller
  // than the view).
  PreviewDrawArea ComputeDrawArea(const Tarvo::CRectL& update);
  void PaintOutsideImage(const Tarvo::CRectL& drawn);
  Tarvo::CRectL GetImageRect() const { return fImageRect; }
  Tarvo::CRectL GetVisibleImageRect() const;

  // The tool a mouse event goes to: Ctrl+Space the zoom tool (Ctrl taken
  // away), Alt+Space the zoom tool (zooming out), Space the hand tool
  // (Space taken away), else the current tool.
  void SetToolSet(Tarvo::CToolSet* tools) { fToolSet = tools; }
  Tarvo::CTool* ToolForEvent(Tarvo::CKeyModifiers& modifiers);
  Tarvo::CToolSet* GetToolSet() const { return fToolSet; }

  // The ruler line (in the preview's coordinates, (-1, -1) when not set),
  // kept on the image through zooms, and the measurement in image pixels.
  void SetRulerTarget(RulerValueTarget* target) { fRulerTarget = target; }
  RulerValueTarget* GetRulerTarget() const { return fRulerTarget; }
  void ApplyMeasurement(const Tarvo::CPointL& start, const Tarvo::CPointL& end);
  // A line's length in image pixels at `scale`, in single precision,
  // truncated.
  static int32_t MeasuredLengthOf(const Tarvo::CPointL& start, const Tarvo::CPointL& end, double scale);
  int32_t GetMeasuredLength() const { return fMeasuredLength; }
  void ClearRulerLine();
  void ResetRulerPoints();
  void RemapRulerLine();
  void DrawRuler();
  void DrawRulerLabel(const Tarvo::CPointL& a, const Tarvo::CPointL& b);
  Tarvo::CPointL GetRulerStart() const { return fRulerStart; }
  Tarvo::CPointL GetRulerEnd() const { return fRulerEnd; }
  Tarvo::CRectL GetLabelRect() const { return fLabelRect; }
  // The lock that guards the image nodes' corner records (the profile
  // generator's status lock); the overlay takes it before the preview's.
  void SetCornerLock(std::recursive_mutex* lock) { fCornerLock = lock; }
  Tarvo::CPointL ImageToView(double x, double y) const;
  void DrawCornerOverlay();

  // What the tool bar under the preview would show: enabled exactly while
  // the image is drawable, and the file name.
  bool IsToolBarEnabled() const { return fToolBarEnabled; }
  // The tool bar shown under the preview: its file name and zoom panel
  // follow the preview, and it is enabled with the tools.
  void SetToolBar(class ImagePreviewTool* bar) {
    fToolBar = bar;
    ShowToolBarState();
  }
  const std::string& GetShownFileName() const { return fShownFileName; }
  BackgroundThread& GetThread() { return fThread; }
  // How many reads were queued, by kind.
  int32_t PreviewReadsQueued() const { return fPreviewReadsQueued; }
  int32_t FullReadsQueued() const { return fFullReadsQueued; }
  // How many reads were handed back without being cancelled.
  int32_t ReadsFinished() const { return fReadsFinished; }
  // Overlays painted while the preview lock was held (never, by design).
  int32_t OverlaysUnderLock() const { return fOverlaysUnderLock.load(); }
  bool IsFullReadTimerRunning() const;

  // PreviewCanvas.
  void PaintPixmap(Tarvo::CMemoryPixmap& pixmap, const Tarvo::CRectL& size, const Tarvo::CRectL& destination) override;
  void PaintOverlays(const Tarvo::CRectL& drawn) override;

  // View, zoom pane and listener overrides.
  void GetBackground(Tarvo::CFillTool& fill, Tarvo::CPointL* origin) const override;
  void DrawContents(const Tarvo::CViewRegion& region) override;
  Tarvo::CPointL GetMinSize() const override { return Tarvo::CPointL{250, 250}; }
  void OnZoomChanged() override;
  void AdjustCursor(const Tarvo::CInputState& state) override;
  void PressPrimary(const Tarvo::CInputSample& sample) override;
  bool MultiClickPrimary(const Tarvo::CInputSample& sample, std::uint32_t count) override;
  bool HandleKey(const Tarvo::CKeyboardMessage& message) override;
  void HandleBroadcast(const Tarvo::CBroadcast& broadcast, Tarvo::CBroadcaster* from) override;

 private:
  class Lock;
  void SetUp();
  void QueueFullRead();
  static void FullReadTimerFired(Tarvo::CTimer* timer, Tarvo::CTimeStamp now, Tarvo::CTimeStamp elapsed, void* self);
  void DrawFileTypePicture(const std::string& path);
  void ShowToolBarState();

  int32_t fState = kReadStateNone;
  Tarvo::CRectL fImageRect;
  std::shared_ptr<wz_negative> fImageData;
  std::string fImagePath;
  double fUserZoom = 0.0;
  bool fFitInView = false;
  bool fQuietScale = false;
  bool fToolBarEnabled = false;
  std::string fShownFileName;
  BackgroundThread fThread;
  ParentNode* fImageNode = nullptr;
  ParentNode* fPendingReadNode = nullptr;
  mutable std::mutex fLock;
  std::atomic<std::thread::id> fLockOwner{};
  std::atomic<int32_t> fOverlaysUnderLock{0};
  Tarvo::CToolSet* fToolSet = nullptr;
  RulerValueTarget* fRulerTarget = nullptr;
  class ImagePreviewTool* fToolBar = nullptr;
  std::recursive_mutex* fCornerLock = nullptr;
  Tarvo::CPointL fRulerStart{-1, -1}, fRulerEnd{-1, -1};
  Tarvo::CPointL fMeasuredStart{0, 0}, fMeasuredEnd{0, 0}, fMeasuredCentre{0, 0};
  Tarvo::CRectL fMeasuredImageRect;
  double fMeasuredScale = 0.0;
  int32_t fMeasuredLength = 0;
  Tarvo::CRectL fLabelRect;
  std::unique_ptr<Tarvo::CTimer> fFullReadTimer;
  int32_t fPreviewReadsQueued = 0;
  int32_t fFullReadsQueued = 0;
  int32_t fReadsFinished = 0;
};

}  // namespace kst
