/*
 * Adds a single zoom factor to a scale pane, with limits, ladder steps, fitting and mouse and
 * wheel control. Most changes end in SetZoom, which clamps the factor, stores it, hands it to
 * SetScale and then calls OnZoomChanged. SetPrintSize and FitScale change the scale directly and
 * copy it back into fZoom, so both values stay in step. Bounds and content also yield an aspect
 * rectangle, which the mapping functions at the end use. A counter shared by the panes follows how
 * many have the mouse inside.
 */
#include "framework/windows/CZoomPane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "framework/controls/CSystemControl.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CPanner.h"
#include "framework/windows/CZoomTracker.h"

namespace Tarvo {

namespace {

constexpr std::uint32_t kCrossCursor = 25004;
constexpr std::uint32_t kOpenHandCursor = 25005;
constexpr std::uint32_t kGrabbingHandCursor = 25006;
constexpr std::uint32_t kZoomInCursor = 25008;
constexpr std::uint32_t kZoomOutCursor = 25009;
constexpr std::uint32_t kContextMenuCursor = 25046;

// The zoom tracker's options: auto-scroll both ways, idle, constrain.
constexpr std::uint32_t kZoomTrackOptions = 0x33;
// A drag no more than this wide and high counts as a click.
constexpr std::int32_t kZoomClickSlop = 4;

// Searched from the front for the first larger step, so the values must ascend. The last step, 16,
// is not in the table but comes from kLadderTop.
constexpr double kLadderIn[] = {0.001,     0.005, 0.01, 0.025, 0.0625, 0.125, 0.25, 1.0 / 3.0, 0.5,
                                2.0 / 3.0, 1.0,   2.0,  3.0,   4.0,    6.0,   8.0,  10.0,      12.0};
// Must descend, for the same kind of search. It ends at 0.005 because kLadderBottom supplies the
// step after that.
constexpr double kLadderOut[] = {12.0, 10.0,      8.0,  6.0,   4.0,    3.0,   2.0,  1.0,  2.0 / 3.0,
                                 0.5,  1.0 / 3.0, 0.25, 0.125, 0.0625, 0.025, 0.01, 0.005};
constexpr double kLadderTop = 16.0;
constexpr double kLadderBottom = 0.001;

// Each pane adds at most one, guarded by its fMouseInside flag; change the two together.
std::int32_t g_panesWithMouse = 0;

void SetCursorById(std::uint32_t id) {
  try {
    GetSystemCursor(id).Set();
  } catch (...) {
    GetArrowCursor().Set();  // a module without the cursor keeps the arrow
  }
}

// NaN fails the first comparison and infinity the second test, so only finite values above zero
// pass.
bool Usable(double v) { return v > 0 && std::isfinite(v); }

// The current target is a native push button (it takes the space bar as a
// click while it has the focus).
bool TargetIsSystemButton() {
  auto* control = dynamic_cast<CSystemControl*>(CMessenger::GetCurrentTarget());
  if (!control || !control->GetControlHandle()) return false;
  WCHAR name[32] = {};
  const int n = GetClassNameW(control->GetControlHandle(), name, 32);
  static const char16_t kButton[] = u"button";
  // The length is checked first so that the loop compares whole names, not just a prefix. Window
  // class names ignore case, hence the lowering of A to Z below.
  if (n != 6) return false;
  for (int i = 0; i < 6; ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kButton[i]) return false;
  }
  return true;
}

}  // namespace

CZoomPane::CZoomPane(CView* super, const CLayoutItem& item) : CScalePane(super, item) {
  // Runs in the body, after the base class is built, because InitZoom reads the bounds and
  // content. The other constructors do the same.
  InitZoom(item.GetDouble("zoom", 1.0), item.GetDouble("zoom_min", kDefaultZoomMin),
           item.GetDouble("zoom_max", kDefaultZoomMax));
}

CZoomPane::CZoomPane(CView* super, const CLayoutItem& item, std::int32_t contentWidth, std::int32_t contentHeight)
    : CScalePane(super, item, contentWidth, contentHeight) {
  InitZoom(item.GetDouble("zoom", 1.0), item.GetDouble("zoom_min", kDefaultZoomMin),
           item.GetDouble("zoom_max", kDefaultZoomMax));
}

CZoomPane::CZoomPane(CView* super, const CLayoutItem& item, std::int32_t contentWidth, std::int32_t contentHeight,
                     const CScalePair& scale, const CScalePair& resolution)
    : CScalePane(super, item, contentWidth, contentHeight, scale, resolution) {
  InitZoom(item.GetDouble("zoom", 1.0), item.GetDouble("zoom_min", kDefaultZoomMin),
           item.GetDouble("zoom_max", kDefaultZoomMax));
}

CZoomPane::CZoomPane(CView* super, const CRectL& frame, std::uint32_t binding, std::uint32_t options,
                     std::int32_t contentWidth, std::int32_t contentHeight, CObjID id, double zoom, double zoomMin,
                     double zoomMax)
    : CScalePane(super, frame, binding, options, contentWidth, contentHeight, id) {
  InitZoom(zoom, zoomMin, zoomMax);
}

CZoomPane::CZoomPane(CView* super, const CRectL& frame, std::uint32_t binding, std::uint32_t options,
                     std::int32_t contentWidth, std::int32_t contentHeight, CObjID id, const CScalePair& scale,
                     const CScalePair& baseResolution, const CScalePair& localResolution, double zoom, double zoomMin,
                     double zoomMax)
    : CScalePane(super, frame, binding, options, contentWidth, contentHeight, id, scale, baseResolution,
                 localResolution) {
  InitZoom(zoom, zoomMin, zoomMax);
}

CZoomPane::~CZoomPane() {
  // A pane destroyed under the mouse must give back its share of the count. Clearing the flag
  // first keeps a later MouseLeave from subtracting twice.
  if (fMouseInside) {
    fMouseInside = 0;
    if (g_panesWithMouse > 0) --g_panesWithMouse;
  }
  // Called here, while the object is still a CZoomPane, so virtual calls reach this class's
  // overrides; in the base destructor they no longer would.
  if (GetSuperView()) Dispose();
}

std::int32_t CZoomPane::CountPanesWithMouse() { return g_panesWithMouse; }

void CZoomPane::InitZoom(double zoom, double zoomMin, double zoomMax) {
  // Unusable limits fall back to the defaults; crossed ones meet.
  fZoomMin = Usable(zoomMin) ? zoomMin : kDefaultZoomMin;
  fZoomMax = Usable(zoomMax) ? zoomMax : kDefaultZoomMax;
  // The lower limit wins: a minimum of 2 with a maximum of 0.5 gives 2 for both.
  if (fZoomMax < fZoomMin) fZoomMax = fZoomMin;
  fZoom = Usable(zoom) ? zoom : 1.0;
  UpdateAspectRect();
  UpdateZoomLimits();
}

// Finds the largest rectangle with the proportions of the bounds that fits in the content, or
// takes the bounds' own size if the content is at least as large both ways. Content 400 by 300
// with bounds 800 by 400 gives ratio 2; since 400 is less than 300 * 2, the width decides and the
// result is 400 by 200.
void CZoomPane::UpdateAspectRect() {
  const CRectL& content = GetContent();
  const double a = double(content.right) - double(content.left);
  const double b = double(content.bottom) - double(content.top);
  const double c = double(fBounds.right) - double(fBounds.left);
  const double d = double(fBounds.bottom) - double(fBounds.top);
  // Empty bounds are caught first, as the ratio below would divide by zero.
  if (c <= 0 || d <= 0) {
    fAspectRect = CRectL{0, 0, 0, 0};
  } else if (a < c || b < d) {
    const double r = c / d;
    if (a < double(NearestInt(b * r)))
      fAspectRect = CRectL{0, 0, NearestInt(a), NearestInt(a / r)};
    else
      fAspectRect = CRectL{0, 0, NearestInt(b * r), NearestInt(b)};
  } else {
    fAspectRect = CRectL{0, 0, NearestInt(c), NearestInt(d)};
  }
}

void CZoomPane::UpdateZoomLimits() {
  const double n = HasSmallCoordinates() ? 32000.0 : 1073741823.0;
  // The stricter axis decides each limit: the larger of the two lower scales, the smaller of the
  // two upper ones. The configured range can only narrow the result further.
  fMinZoom = std::max(std::max(FitScaleX(1.0), FitScaleY(1.0)), fZoomMin);
  fMaxZoom = std::min(std::min(FitScaleX(n), FitScaleY(n)), fZoomMax);
  // Brings the current zoom inside the new limits; if it already is, SetZoom returns without
  // touching the scale.
  SetZoom(fZoom, nullptr);
}

void CZoomPane::SetZoom(double zoom, const CPointL* anchor) {
  // Only NaN differs from itself. It would pass through the min and max below unchanged and be
  // stored as the zoom.
  if (zoom != zoom) return;
  // Limits that cross (a content too big for the largest bounds) keep the
  // lower one.
  const double z = std::max(std::min(zoom, fMaxZoom), fMinZoom);
  if (z == fZoom) return;
  // Stored before SetScale, so anything that call sets off already reads the new factor.
  fZoom = z;
  const CScalePair scale{z, z};
  SetScale(nullptr, &scale, nullptr, nullptr, anchor, 0.5, 0.5, nullptr);
  OnZoomChanged();
}

void CZoomPane::ZoomIn(const CPointL* anchor) {
  // The step may overshoot the limit, and SetZoom clamps it: at zoom 2 with a maximum of 2.5 the
  // next step is 3, and the result 2.5.
  if (fMaxZoom > fZoom) SetZoom(NextZoomIn(fZoom), anchor);
}

void CZoomPane::ZoomOut(const CPointL* anchor) {
  if (fMinZoom < fZoom) SetZoom(NextZoomOut(fZoom), anchor);
}

double CZoomPane::NextZoomIn(double zoom) const {
  if (zoom >= fMaxZoom) return zoom;
  // The strict comparison moves a zoom that lies between steps to the nearest step above: 0.7 goes
  // to 1.0, and 1.0 goes to 2.0.
  for (double step : kLadderIn)
    if (step > zoom) return step;
  return kLadderTop;
}

double CZoomPane::NextZoomOut(double zoom) const {
  if (zoom <= fMinZoom) return zoom;
  // The mirror of NextZoomIn: 0.7 goes to two thirds, and 0.005 finds no smaller entry and goes to
  // kLadderBottom.
  for (double step : kLadderOut)
    if (step < zoom) return step;
  return kLadderBottom;
}

double CZoomPane::GetFitZoom() const {
  // Doubled because the cushion is kept free on both sides of the content.
  const double k2 = 2.0 * GetFitCushion();
  return std::min(FitScaleX(GetFrameWidth() - k2), FitScaleY(GetFrameHeight() - k2));
}

void CZoomPane::ZoomToRect(const CRectL& viewRect, bool noEnlarge) {
  if (viewRect.IsEmpty()) return;
  // Converted to content coordinates before the zoom changes, since the same view point shows
  // other content afterwards.
  const CPointL centre = ViewToContent(viewRect.PointAt(0.5, 0.5, &SnapFloor), &SnapFloor);
  const double k2 = 2.0 * GetFitCushion();
  const double bw = double(fBounds.right) - double(fBounds.left), bh = double(fBounds.bottom) - double(fBounds.top);
  const double rw = double(viewRect.right) - double(viewRect.left), rh = double(viewRect.bottom) - double(viewRect.top);
  // The scale that fits the whole content, enlarged by how many times the rectangle goes into the
  // bounds. If all fits at 0.5 and the rectangle is 250 of 1000 wide, the result is 2.0.
  const double zx = FitScaleX(GetFrameWidth() - k2) * (bw / rw);
  const double zy = FitScaleY(GetFrameHeight() - k2) * (bh / rh);
  const double z = std::min(zx, zy);
  if (!Usable(z)) return;
  // With noEnlarge, a result above 1.0 leaves the current zoom as it is. The rectangle may be
  // fBounds itself, passed by reference, so it must not be read after SetZoom.
  if (!noEnlarge || z <= 1.0) SetZoom(z, &centre);
}

// Passing the full bounds makes both ratios 1, so the zoom equals GetFitZoom.
void CZoomPane::ZoomToFit() { ZoomToRect(fBounds, false); }

void CZoomPane::ZoomToFitNoEnlarge() { ZoomToRect(fBounds, true); }

// Both branches return the scale to 1 and differ in the resolution they set: 72 for print size,
// otherwise the pane's base resolution.
void CZoomPane::SetPrintSize(bool on) {
  const CScalePair one{1.0, 1.0};
  if (on) {
    fPrintSize = 1;
    const CScalePair screen{72.0, 72.0};
    SetScale(nullptr, &one, nullptr, &screen, nullptr, 0.5, 0.5, nullptr);
  } else {
    fPrintSize = 0;
    const CScalePair base = GetBaseResolution();
    SetScale(nullptr, &one, nullptr, &base, nullptr, 0.5, 0.5, nullptr);
  }
  // SetZoom was bypassed, so fZoom is read back here; otherwise its test for an unchanged zoom
  // would compare with an outdated value.
  fZoom = GetScale().x;
  OnZoomChanged();
}

void CZoomPane::ZoomActualPixels() {
  SetPrintSize(false);
  // Usually finds the zoom already at 1.0 and returns. It matters when 1.0 lies outside the
  // limits, where it clamps.
  SetZoom(1.0, nullptr);
}

// The aspect rectangle depends on the bounds, so it is worked out anew when the scale changes.
void CZoomPane::OnScaleChanged() { UpdateAspectRect(); }

void CZoomPane::FitScale(bool noEnlarge) {
  CScalePane::FitScale(noEnlarge);
  fZoom = GetScale().x;
  OnZoomChanged();
}

void CZoomPane::DrawBoundsBackground(const CViewRegion& region) {
  GetPort()->FillRegion(region.GetRegion(), CFillTool(CColor(0xFFFFFFu), 0));
}

void CZoomPane::DrawOutsideBackground(const CViewRegion& region) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  const CFillTool* workspace = tools ? tools->GetAppWorkspaceFill() : nullptr;
  port->FillRegion(region.GetRegion(), workspace ? *workspace : CFillTool(CColor(0x808080u), 0));
  if (!fBounds.IsEmpty()) {
    // One unit larger on each side, so the black frame lies around the bounds and not over them.
    const CRectL frame{fBounds.left - 1, fBounds.top - 1, fBounds.right + 1, fBounds.bottom + 1};
    port->FrameRect(frame, CDrawTool(CColor(0x000000u), 1, 1, 0));
  }
}

void CZoomPane::MouseEnter(const CPointL& point) {
  CScalePane::MouseEnter(point);
  // A second enter without a leave between them must not count twice.
  if (!fMouseInside) {
    fMouseInside = 1;
    ++g_panesWithMouse;
  }
}

void CZoomPane::MouseLeave() {
  CScalePane::MouseLeave();
  if (fMouseInside) {
    fMouseInside = 0;
    if (g_panesWithMouse > 0) --g_panesWithMouse;
  }
}

// Asked by both AdjustCursor and PressPrimary, so the open hand appears exactly when a press would
// pan.
bool CZoomPane::SpacePans() const { return fMouseInside || !TargetIsSystemButton(); }

void CZoomPane::AdjustCursor(const CInputState& state) {
  const CKeyModifiers& m = state.modifiers;
  // Option is tested before Control, matching PressPrimary: with both held, the cursor shows zoom
  // out and the click zooms out.
  if (m.Has(CKeyModifiers::kOption))
    SetCursorById(kZoomOutCursor);
  else if (m.Has(CKeyModifiers::kControl))
    SetCursorById(kZoomInCursor);
  else if (m.Has(CKeyModifiers::kSpace) && SpacePans())
    SetCursorById(kOpenHandCursor);
  else
    SetCursorById(kCrossCursor);
}

void CZoomPane::AdjustCursor2(const CInputState&) { SetCursorById(kContextMenuCursor); }

void CZoomPane::PressPrimary(const CInputSample& sample) {
  const CKeyModifiers& m = sample.modifiers;
  if (m.Has(CKeyModifiers::kControl) || m.Has(CKeyModifiers::kOption))
    ZoomClick(sample, m.Has(CKeyModifiers::kOption));
  else if (m.Has(CKeyModifiers::kSpace) && SpacePans())
    PanClick(sample);
  else
    PlainClick(sample);
}

void CZoomPane::ZoomClick(const CInputSample& sample, bool zoomOut) {
  // Taken before tracking, because the tracker can scroll the pane and the same view position
  // would then mean another content point.
  const CPointL at = ViewToContent(sample.position, &SnapFloor);
  if (zoomOut) {
    ZoomOut(&at);
    return;
  }
  CZoomTracker tracker(this, kZoomTrackOptions);
  tracker.Track(sample);
  const CRectL r = tracker.GetZoomRect();
  // Either side above the slop makes it a drag: 3 by 40 zooms to the rectangle, while 4 by 4
  // counts as a click and zooms in one step.
  if (!r.IsEmpty() && (r.right - r.left > kZoomClickSlop || r.bottom - r.top > kZoomClickSlop))
    ZoomToRect(r, false);
  else
    ZoomIn(&at);
}

void CZoomPane::PanClick(const CInputSample& sample) {
  SetCursorById(kGrabbingHandCursor);
  CPanner panner(this, CPanner::kPan_Horizontal | CPanner::kPan_Vertical);
  panner.Track(sample);
}

bool CZoomPane::Wheel(const CInputState& state, std::int32_t axis, std::int32_t amount) {
  if (!IsVisible() || !IsEnabled() || !state.modifiers.Has(CKeyModifiers::kOption))
    return CScalePane::Wheel(state, axis, amount);
  // Here the wheel moves a whole ladder step. An amount of 0 changes nothing, yet the message
  // still counts as handled.
  if (state.modifiers.Has(CKeyModifiers::kWheelPage)) {
    if (amount > 0)
      ZoomOut(nullptr);
    else if (amount < 0)
      ZoomIn(nullptr);
    return true;
  }
  // A tenth of a ladder step per wheel message, whatever its amount.
  if (amount > 0) {
    // Finds the ladder interval to move down through. From 1.0, lo is two thirds and hi is 1.0.
    const double lo = NextZoomOut(fZoom), hi = NextZoomIn(lo);
    if (lo < hi) {
      // Rounds the position to whole tenths below hi, then goes one further: from 1.0, u is 0, v
      // is 0.1 and the zoom about 0.967. Ten messages reach lo. The clamp keeps v at 1 when the
      // zoom already stands at lo.
      const double u = SnapNearest((hi - fZoom) / (hi - lo) * 10.0);
      const double v = std::clamp((u + 1.0) / 10.0, 0.0, 1.0);
      SetZoom(hi - (hi - lo) * v, nullptr);
    }
  } else if (amount < 0) {
    // The same upward, measured from lo: at 1.0 the interval is 1.0 to 2.0 and one message gives
    // 1.1. Taking hi first keeps a zoom that sits on a step in the interval above it.
    const double hi = NextZoomIn(fZoom), lo = NextZoomOut(hi);
    if (hi > lo) {
      const double u = SnapNearest((fZoom - lo) / (hi - lo) * 10.0);
      const double v = std::clamp((u + 1.0) / 10.0, 0.0, 1.0);
      SetZoom(lo + (hi - lo) * v, nullptr);
    }
  }
  return true;
}

void CZoomPane::DrawPixmapRect(CPixmap& pixmap, const CRectL& source, const CRectL& viewRect) {
  if (CSystemPort* port = GetPort()) port->DrawPixmap(pixmap, source, viewRect);
}

CPointL CZoomPane::AspectToView(const CPointL& p, RoundingFunction snap) const {
  // The mappings from here on run between fAspectRect and fBounds, and each inverse just swaps the
  // two. They are only as current as the last UpdateAspectRect.
  return MapPoint(p, fAspectRect, fBounds, snap);
}
CPointL CZoomPane::ViewToAspect(const CPointL& p, RoundingFunction snap) const {
  return MapPoint(p, fBounds, fAspectRect, snap);
}
CRectL CZoomPane::AspectRectToView(const CRectL& r, RoundingFunction snap) const {
  return MapRect(r, fAspectRect, fBounds, snap);
}
CRectL CZoomPane::ViewRectToAspect(const CRectL& r, RoundingFunction snap) const {
  return MapRect(r, fBounds, fAspectRect, snap);
}
void CZoomPane::AspectRegionToView(CRegion& region, RoundingFunction snap) const {
  MapRegion(region, fAspectRect, fBounds, snap);
}
void CZoomPane::ViewRegionToAspect(CRegion& region, RoundingFunction snap) const {
  MapRegion(region, fBounds, fAspectRect, snap);
}

CPaneBuilder<CZoomPane>& GetZoomPaneBuilder() {
  // Built on the first call and kept until the program ends, so its construction does not depend
  // on the order of static initialisation across files.
  static CPaneBuilder<CZoomPane> builder("CZoomPane");
  return builder;
}

void RegisterZoomingBuilders() {
  // The returned builders are not needed; the calls are made so that both exist from here on.
  GetScalePaneBuilder();
  GetZoomPaneBuilder();
}

}  // namespace Tarvo
