/*
 * Shows content at a scale by keeping the view's bounds equal to the content size times a factor
 * per axis, the factor being local resolution / base resolution * scale. Constructors reduce their
 * arguments to a Setup, size the scroll pane from it and then adopt it. Later changes of scale,
 * whether fitted, set directly or caused by a frame resize, go through SetScale, which recomputes
 * the factor and bounds around an anchor point. The coordinate mappings derive their ratios from
 * the content and bounds rectangles on each call, so those two have to change together.
 */
#include "framework/windows/CScalePane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "framework/layout/CLayoutItem.h"

namespace Tarvo {

// ------------------------------------------------------------- numbers

double SnapIdentity(double value) { return value; }
double SnapFloor(double value) { return std::floor(value); }
double SnapCeiling(double value) { return std::ceil(value); }
// Rounds toward zero, so it differs from SnapFloor only below zero: -1.5 gives -1 here and -2
// there.
double SnapTruncate(double value) { return std::trunc(value); }
double SnapNearest(double value) { return std::round(value); }

namespace {

// A snapped value as a 32-bit integer; out-of-range values saturate and a
// value that is not a number gives 0.
std::int32_t ToInt(double value, RoundingFunction snap) {
  // A null snap leaves the value alone, and the final cast then drops the fraction: 2.9 gives 2
  // and -2.9 gives -2.
  const double v = snap ? snap(value) : value;
  // Only a NaN differs from itself. It would pass both range tests below, and casting it, like
  // casting an out-of-range double, is undefined.
  if (v != v) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(v);
}

// With a ratio of 0, every position on that axis maps to the target's left or top edge instead of
// dividing by zero.
double Ratio(double to, double from) { return from == 0 ? 0.0 : to / from; }

// One axis of a linear mapping. From 0..200 to 10..110 the ratio is 0.5, so 50 maps to 10 + 50 *
// 0.5 = 35. Values outside the source range are extrapolated, not clamped.
struct Axis {
  double from, to, ratio;
  double operator()(double v) const { return to + (v - from) * ratio; }
};
Axis XAxis(const CRectL& from, const CRectL& to) {
  // Edges become doubles before the subtraction, so the width of a very large rectangle cannot
  // overflow 32 bits.
  return Axis{double(from.left), double(to.left),
              Ratio(double(to.right) - double(to.left), double(from.right) - double(from.left))};
}
Axis YAxis(const CRectL& from, const CRectL& to) {
  return Axis{double(from.top), double(to.top),
              Ratio(double(to.bottom) - double(to.top), double(from.bottom) - double(from.top))};
}

// Rejects zero, negatives, NaN and infinity. Resolutions end up as divisors, so each one taken
// from a layout item or an argument passes through this test.
bool Positive(double v) { return v > 0 && std::isfinite(v); }

// The plain key sets both axes and the suffixed keys override one each: "scale" 2 with "scale_x" 3
// gives {3, 2}.
CScalePair ReadPair(const CLayoutItem& item, const std::string& key, double fallback) {
  const double both = item.GetDouble(key, fallback);
  return CScalePair{item.GetDouble(key + "_x", both), item.GetDouble(key + "_y", both)};
}

// Keeps what is usable: a non-positive component takes the default.
CScalePair PositiveOr(const CScalePair& p, double fallback) {
  return CScalePair{Positive(p.x) ? p.x : fallback, Positive(p.y) ? p.y : fallback};
}

}  // namespace

std::int32_t NearestInt(double value) { return ToInt(value, &SnapNearest); }

double Pi() {
  static const double pi = std::acos(-1.0);
  return pi;
}
double RadiansToDegrees(double radians) { return radians * 180.0 / Pi(); }
double DegreesToRadians(double degrees) { return degrees * Pi() / 180.0; }
// The shift is done unsigned so that negative values are well defined. Only -32768..32767 fit;
// beyond that the top bits are lost, while DoubleToFixed saturates.
std::int32_t IntToFixed(std::int32_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 16);
}
std::int32_t DoubleToFixed(double value) { return NearestInt(value * 65536.0); }
double FixedToDouble(std::int32_t value) { return double(value) / 65536.0; }

CPointL MapPoint(const CPointL& p, const CRectL& from, const CRectL& to, RoundingFunction snap) {
  return CPointL{ToInt(XAxis(from, to)(p.x), snap), ToInt(YAxis(from, to)(p.y), snap)};
}

CRectL MapRect(const CRectL& r, const CRectL& from, const CRectL& to, RoundingFunction snap) {
  const Axis ax = XAxis(from, to), ay = YAxis(from, to);
  // Each edge is snapped on its own, so rectangles that share an edge still share it afterwards,
  // but equal widths may come out different. At ratio 0.5 with SnapFloor, 1..2 becomes 0..1 while
  // 2..3 becomes the empty 1..1.
  return CRectL{ToInt(ax(r.left), snap), ToInt(ay(r.top), snap), ToInt(ax(r.right), snap), ToInt(ay(r.bottom), snap)};
}

void MapRegion(CRegion& region, const CRectL& from, const CRectL& to, RoundingFunction snap) {
  // Only the bounding rectangle is mapped, and the region is fitted to the result; an empty region
  // has no bounds to map and stays as it is.
  if (region.IsEmpty()) return;
  region.FitTo(MapRect(region.GetBounds(), from, to, snap));
}

CPointF MapPoint(const CPointF& p, const CRectL& from, const CRectL& to) {
  // Computed in double and narrowed to float at the end, without snapping.
  return CPointF{float(XAxis(from, to)(p.x)), float(YAxis(from, to)(p.y))};
}

CRectF MapRect(const CRectF& r, const CRectL& from, const CRectL& to) {
  const Axis ax = XAxis(from, to), ay = YAxis(from, to);
  return CRectF{float(ax(r.left)), float(ay(r.top)), float(ax(r.right)), float(ay(r.bottom))};
}

CPointD MapPoint(const CPointD& p, const CRectL& from, const CRectL& to) {
  return CPointD{XAxis(from, to)(p.x), YAxis(from, to)(p.y)};
}

CRectD MapRect(const CRectD& r, const CRectL& from, const CRectL& to) {
  const Axis ax = XAxis(from, to), ay = YAxis(from, to);
  return CRectD{ax(r.left), ay(r.top), ax(r.right), ay(r.bottom)};
}

// ----------------------------------------------------------- CScalePane

CScalePane::Setup CScalePane::ReadSetup(const CLayoutItem& item) {
  Setup s;
  // Negative sizes become 0, so the bounds computed from a setup are not negative.
  s.contentWidth = std::max(ReadViewBoundsWidth(item, 0), 0);
  s.contentHeight = std::max(ReadViewBoundsHeight(item, 0), 0);
  s.scale = PositiveOr(ReadPair(item, "scale", 1.0), 1.0);
  s.baseResolution = PositiveOr(ReadPair(item, "base_resolution", 72.0), 72.0);
  s.localResolution = PositiveOr(ReadPair(item, "local_resolution", 72.0), 72.0);
  s.fitInView = item.GetBool("fit_in_view", false);
  s.cushion = std::max(item.GetInt("fit_in_view_cushion", 0), 0);
  return s;
}

// Static, because the constructors need the size for the base class before any member of this
// class exists. The product has to stay the same as in ComputeFactor: a width of 300 at local 144,
// base 72 and scale 0.25 gives 300 * 2 * 0.25 = 150.
std::int32_t CScalePane::BoundsWidthOf(const Setup& s) {
  return NearestInt(s.contentWidth * s.localResolution.x / s.baseResolution.x * s.scale.x);
}

std::int32_t CScalePane::BoundsHeightOf(const Setup& s) {
  return NearestInt(s.contentHeight * s.localResolution.y / s.baseResolution.y * s.scale.y);
}

CScalePane::CScalePane(CView* super, const CLayoutItem& item) : CScalePane(super, item, ReadSetup(item)) {}

CScalePane::CScalePane(CView* super, const CLayoutItem& item, std::int32_t contentWidth, std::int32_t contentHeight)
    : CScalePane(super, item, [&] {
        // The item still supplies the resolutions, scale, fitting and cushion; only the content
        // size is replaced.
        Setup s = ReadSetup(item);
        s.contentWidth = std::max(contentWidth, 0);
        s.contentHeight = std::max(contentHeight, 0);
        return s;
      }()) {}

CScalePane::CScalePane(CView* super, const CLayoutItem& item, std::int32_t contentWidth, std::int32_t contentHeight,
                       const CScalePair& scale, const CScalePair& resolution)
    : CScalePane(super, item, [&] {
        Setup s = ReadSetup(item);
        s.contentWidth = std::max(contentWidth, 0);
        s.contentHeight = std::max(contentHeight, 0);
        s.scale = PositiveOr(scale, 1.0);
        // One resolution serves as both base and local, so their ratio is 1 and the factor equals
        // the scale.
        s.baseResolution = s.localResolution = PositiveOr(resolution, 72.0);
        return s;
      }()) {}

CScalePane::CScalePane(CView* super, const CLayoutItem& item, const Setup& setup)
    : CScrollPane(super, item, GetLayoutInterior(item, super), ReadViewOptions(item, 0, 0, 0),
                  ReadViewBinding(item, 0, 0, 0), BoundsWidthOf(setup), BoundsHeightOf(setup),
                  ReadViewID(item, CObjID())) {
  // Has to run in the body, since it reads the bounds and scrollability that the base class has
  // set up.
  Adopt(setup);
  // Comes last because the fit needs the adopted content, resolutions and cushion. Within this
  // constructor virtual calls stop at CScalePane, so a subclass's OnScaleChanged does not hear of
  // this first fit.
  if (setup.fitInView) FitInView();
}

CScalePane::CScalePane(CView* super, const CRectL& frame, std::uint32_t binding, std::uint32_t options,
                       std::int32_t contentWidth, std::int32_t contentHeight, CObjID id)
    : CScalePane(super, frame, binding, options, contentWidth, contentHeight, id, CScalePair{1.0, 1.0},
                 CScalePair{72.0, 72.0}, CScalePair{72.0, 72.0}) {}

CScalePane::CScalePane(CView* super, const CRectL& frame, std::uint32_t binding, std::uint32_t options,
                       std::int32_t contentWidth, std::int32_t contentHeight, CObjID id, const CScalePair& scale,
                       const CScalePair& baseResolution, const CScalePair& localResolution)
    : CScalePane(super, frame, binding, options, id, [&] {
        Setup s;
        s.contentWidth = std::max(contentWidth, 0);
        s.contentHeight = std::max(contentHeight, 0);
        s.scale = PositiveOr(scale, 1.0);
        s.baseResolution = PositiveOr(baseResolution, 72.0);
        s.localResolution = PositiveOr(localResolution, 72.0);
        return s;
      }()) {}

// Takes binding before options and passes them on in the opposite order, as CScrollPane expects.
// The fit flag of the setup is not looked at here; a pane built from a frame starts unfitted until
// FitInView is called.
CScalePane::CScalePane(CView* super, const CRectL& frame, std::uint32_t binding, std::uint32_t options, CObjID id,
                       const Setup& setup)
    : CScrollPane(super, frame, options, binding, BoundsWidthOf(setup), BoundsHeightOf(setup), id) {
  Adopt(setup);
}

CScalePane::~CScalePane() {
  // Skipped when the pane no longer has a super view.
  if (GetSuperView()) Dispose();
}

// Takes over the values the bounds were already sized from, so it neither sets bounds nor calls
// OnScaleChanged.
void CScalePane::Adopt(const Setup& s) {
  fContent = CRectL{0, 0, s.contentWidth, s.contentHeight};
  fScale = s.scale;
  fBaseResolution = s.baseResolution;
  fLocalResolution = s.localResolution;
  fFitCushion = s.cushion;
  ComputeFactor();
  // Unscrollable axes: the content follows the bounds.
  if (!IsXScrollable()) fContent.left = fBounds.left, fContent.right = fBounds.right;
  if (!IsYScrollable()) fContent.top = fBounds.top, fContent.bottom = fBounds.bottom;
}

// Has to follow every change of scale or resolution, as fFactor is a stored copy. Local 144, base
// 72 and scale 0.5 give a factor of 1.
void CScalePane::ComputeFactor() {
  fFactor.x = fLocalResolution.x / fBaseResolution.x * fScale.x;
  fFactor.y = fLocalResolution.y / fBaseResolution.y * fScale.y;
}

// The base class goes first, so that an unscrollable axis copies the bounds as it leaves them.
// Content and view coordinates are then identical on that axis.
void CScalePane::AdjustScrollArea() {
  CScrollPane::AdjustScrollArea();
  if (!IsXScrollable()) fContent.left = fBounds.left, fContent.right = fBounds.right;
  if (!IsYScrollable()) fContent.top = fBounds.top, fContent.bottom = fBounds.bottom;
}

// Solves the factor formula for the scale: 1000 content units at equal resolutions take 400 pixels
// at 400 / 1000 = 0.4. The negated comparisons also send a NaN to the 1.0 fallback.
double CScalePane::FitScaleX(double n) const {
  const double w = double(fContent.right) - double(fContent.left);
  if (!(n > 0) || !(w > 0) || !Positive(fLocalResolution.x) || !Positive(fBaseResolution.x)) return 1.0;
  return n / (w * fLocalResolution.x / fBaseResolution.x);
}

double CScalePane::FitScaleY(double n) const {
  const double h = double(fContent.bottom) - double(fContent.top);
  if (!(n > 0) || !(h > 0) || !Positive(fLocalResolution.y) || !Positive(fBaseResolution.y)) return 1.0;
  return n / (h * fLocalResolution.y / fBaseResolution.y);
}

// Both axes get the same scale, the smaller of the two that fit. Content of 1000 x 500 in a 420 x
// 420 frame with a cushion of 10 leaves 400 x 400; at equal resolutions sx is 0.4 and sy 0.8, and
// 0.4 is used.
CScalePair CScalePane::ComputeFitScale() const {
  const double cw = double(fContent.right) - double(fContent.left);
  const double ch = double(fContent.bottom) - double(fContent.top);
  const double W = double(GetFrameWidth()) - 2.0 * fFitCushion;
  const double H = double(GetFrameHeight()) - 2.0 * fFitCushion;
  const CScalePair& B = fBaseResolution;
  const CScalePair& L = fLocalResolution;
  // Nothing to fit, or no room: the scale stays.
  if (!(cw > 0) || !(ch > 0) || !(W > 0) || !(H > 0)) return fScale;
  const double sx = W * B.x / (cw * L.x);
  const double sy = H * B.y / (ch * L.y);
  // The right side is the width the content would take at full height, rounded to whole pixels. In
  // the example above it is 800, more than the 400 available, so width decides; on a tie height
  // does.
  const double f = W < double(NearestInt(H * (L.x * B.y * cw) / (L.y * B.x * ch))) ? sx : sy;
  return CScalePair{f, f};
}

// The flag alone is not enough: it may stay set while an axis is unscrollable, and fitting is then
// suspended. GetFitInViewFlag reports the bare flag.
bool CScalePane::IsFitInView() const { return fFitInView && IsXScrollable() && IsYScrollable(); }

void CScalePane::FitInView() {
  if (IsFitInView() || !IsXScrollable() || !IsYScrollable()) return;
  // Set before the call, because SetScale computes a fitted scale only when IsFitInView already
  // answers true.
  fFitInView = 1;
  SetScale(nullptr, nullptr, nullptr, nullptr, nullptr, 0.5, 0.5, nullptr);
}

void CScalePane::SetScalePair(const CScalePair& scale) {
  // An explicit scale ends fitting. With the flag still set, SetScale would replace the given
  // scale by the fitted one.
  fFitInView = 0;
  SetScale(nullptr, &scale, nullptr, nullptr, nullptr, 0.5, 0.5, nullptr);
}

// Applies the fit once without keeping it. With noEnlarge a fit above 1.0 is not used: fit 2.0 on
// a pane at scale 0.5 sets 1.0 instead.
void CScalePane::FitScale(bool noEnlarge) {
  const double f = ComputeFitScale().x;
  if (!noEnlarge || f <= 1.0) {
    SetScalePair(CScalePair{f, f});
    return;
  }
  const bool inside =
      fBounds.right - fBounds.left <= GetFrameWidth() && fBounds.bottom - fBounds.top <= GetFrameHeight();
  // Already at full scale or more on some axis and wholly inside the frame, so nothing is changed.
  if (inside && (fScale.x >= 1.0 || fScale.y >= 1.0)) return;
  SetScalePair(CScalePair{1.0, 1.0});
}

// Works on copies first: merge the arguments, work out the fit, compare with the current state,
// find the anchor under the old mapping, and only then store the values and set the new bounds.
// The anchor lookup relies on the old content and bounds still being in place.
void CScalePane::SetScale(const CRectL* content, const CScalePair* scale, const CScalePair* baseResolution,
                          const CScalePair* localResolution, const CPointL* anchor, double fx, double fy,
                          RoundingFunction snap) {
  CRectL c = fContent;
  CScalePair s = fScale, b = fBaseResolution, l = fLocalResolution;
  // Arguments for an unscrollable axis are ignored, since its content simply mirrors the bounds.
  const bool xs = IsXScrollable(), ys = IsYScrollable();
  if (xs) {
    if (content) c.left = content->left, c.right = content->right;
    if (scale && Positive(scale->x)) s.x = scale->x;
    if (baseResolution && Positive(baseResolution->x)) b.x = baseResolution->x;
    if (localResolution && Positive(localResolution->x)) l.x = localResolution->x;
  }
  if (ys) {
    if (content) c.top = content->top, c.bottom = content->bottom;
    if (scale && Positive(scale->y)) s.y = scale->y;
    if (baseResolution && Positive(baseResolution->y)) b.y = baseResolution->y;
    if (localResolution && Positive(localResolution->y)) l.y = localResolution->y;
  }
  // A content rectangle turned inside out is taken as empty.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  // While fitting, a scale passed by the caller is overridden here.
  if (IsFitInView()) {
    // The fit of the new content and resolutions.
    const CRectL oldContent = fContent;
    const CScalePair oldB = fBaseResolution, oldL = fLocalResolution;
    // ComputeFitScale reads the members, so the new values are lent to it and then put back; the
    // comparison and the anchor lookup below need the old ones.
    fContent = c, fBaseResolution = b, fLocalResolution = l;
    s = ComputeFitScale();
    fContent = oldContent, fBaseResolution = oldB, fLocalResolution = oldL;
  }
  // The hook runs even when nothing changed, so an OnScaleChanged override that calls SetScale
  // unconditionally would recurse without end.
  if (c == fContent && s == fScale && b == fBaseResolution && l == fLocalResolution) {
    OnScaleChanged();
    return;
  }
  CPointL a;
  if (anchor) {
    a = *anchor;
  } else {
    // The content point now at the middle of the frame stays in the middle. Without an anchor the
    // caller's fx and fy are dropped, as they would not belong to this point.
    a = ViewToContent(GetFrame().PointAt(0.5, 0.5), &SnapFloor);
    fx = fy = 0.5;
  }
  fContent = c, fScale = s, fBaseResolution = b, fLocalResolution = l;
  ComputeFactor();
  CRectL bounds = fBounds;
  // A scrollable axis starts again at 0: content 1000 wide at factor 0.4 gives bounds 0..400. The
  // other axis keeps its bounds.
  if (xs) bounds.left = 0, bounds.right = NearestInt((double(c.right) - double(c.left)) * fFactor.x);
  if (ys) bounds.top = 0, bounds.bottom = NearestInt((double(c.bottom) - double(c.top)) * fFactor.y);
  // Right and bottom are exclusive, so the last usable unit of 0..100 is 99. The lower limit is
  // applied last, which puts the anchor at left or top when the content is empty.
  a.x = std::max(std::min(a.x, c.right - 1), c.left);
  a.y = std::max(std::min(a.y, c.bottom - 1), c.top);
  // Mapped to the local bounds rather than through ContentToView, because fBounds still holds the
  // old rectangle until the next call.
  const CPointL at = MapPoint(a, fContent, bounds, &SnapFloor);
  SetBoundsAnchored(bounds, at, fx, fy, snap, true);
  OnScaleChanged();
}

void CScalePane::ResizeFrameBy(const CRectL& delta) {
  // First, so that the fit below measures the new frame. The null arguments leave all but the
  // scale as it was.
  CScrollPane::ResizeFrameBy(delta);
  if (IsFitInView()) SetScale(nullptr, nullptr, nullptr, nullptr, nullptr, 0.5, 0.5, nullptr);
}

// The extra unit on each side makes up for what flooring cuts off. At factor 2 the view range
// 10..20 is content 5..10, widened to 4..11, and comes back as 8..22, covering the request unless
// clipped by the content.
void CScalePane::ViewRectToContentRect(const CRectL& viewRect, CRectL& contentOut, CRectL& viewOut) const {
  CRectL c = ViewRectToContent(viewRect, &SnapFloor);
  c.left -= 1, c.top -= 1, c.right += 1, c.bottom += 1;
  c = CRectL{std::max(c.left, fContent.left), std::max(c.top, fContent.top), std::min(c.right, fContent.right),
             std::min(c.bottom, fContent.bottom)};
  // A rectangle wholly outside the content yields an empty one at its top left corner, not an
  // inverted one.
  if (c.IsEmpty()) c = CRectL{fContent.left, fContent.top, fContent.left, fContent.top};
  contentOut = c;
  viewOut = ContentRectToView(c, &SnapFloor);
}

void CScalePane::RedrawContentRect(const CRectL& contentRect, bool immediately) {
  CRectL v = ContentRectToView(contentRect, &SnapFloor);
  // Flooring can miss a partly covered pixel. At factor 0.5 content 3..5 spans 1.5..2.5, which
  // floors to 1..2 and misses pixel 2; widened to 0..3 it is included.
  v.left -= 1, v.top -= 1, v.right += 1, v.bottom += 1;
  DrawBoundsRegionNow(CRegion(v), immediately);
}

CRectL CScalePane::GetBoundsSize() const {
  return CRectL{0, 0, fBounds.right - fBounds.left, fBounds.bottom - fBounds.top};
}

// Defines both directions of each mapping for one target rectangle. Target is pasted in as an
// expression and evaluated on each call, so the mappings follow the current bounds. Snapped
// versions lose fractions, so going there and back need not return the starting value.
#define TARVO_SCALE_MAPPINGS(To, From, Target)                                                           \
  CPointL CScalePane::ContentTo##To(const CPointL& p, RoundingFunction snap) const {                     \
    return MapPoint(p, fContent, Target, snap);                                                          \
  }                                                                                                      \
  CPointL CScalePane::From##ToContent(const CPointL& p, RoundingFunction snap) const {                   \
    return MapPoint(p, Target, fContent, snap);                                                          \
  }                                                                                                      \
  CRectL CScalePane::ContentRectTo##To(const CRectL& r, RoundingFunction snap) const {                   \
    return MapRect(r, fContent, Target, snap);                                                           \
  }                                                                                                      \
  CRectL CScalePane::From##RectToContent(const CRectL& r, RoundingFunction snap) const {                 \
    return MapRect(r, Target, fContent, snap);                                                           \
  }                                                                                                      \
  void CScalePane::ContentRegionTo##To(CRegion& region, RoundingFunction snap) const {                   \
    MapRegion(region, fContent, Target, snap);                                                           \
  }                                                                                                      \
  void CScalePane::From##RegionToContent(CRegion& region, RoundingFunction snap) const {                 \
    MapRegion(region, Target, fContent, snap);                                                           \
  }                                                                                                      \
  CPointF CScalePane::ContentTo##To(const CPointF& p) const { return MapPoint(p, fContent, Target); }    \
  CPointF CScalePane::From##ToContent(const CPointF& p) const { return MapPoint(p, Target, fContent); }  \
  CRectF CScalePane::ContentRectTo##To(const CRectF& r) const { return MapRect(r, fContent, Target); }   \
  CRectF CScalePane::From##RectToContent(const CRectF& r) const { return MapRect(r, Target, fContent); } \
  CPointD CScalePane::ContentTo##To(const CPointD& p) const { return MapPoint(p, fContent, Target); }    \
  CPointD CScalePane::From##ToContent(const CPointD& p) const { return MapPoint(p, Target, fContent); }  \
  CRectD CScalePane::ContentRectTo##To(const CRectD& r) const { return MapRect(r, fContent, Target); }   \
  CRectD CScalePane::From##RectToContent(const CRectD& r) const { return MapRect(r, Target, fContent); }
// View coordinates include the origin of the bounds and Size coordinates do not. With content
// 0..1000 and bounds 10..410, content 500 is 210 in the view but 200 in size.
TARVO_SCALE_MAPPINGS(View, View, fBounds)
TARVO_SCALE_MAPPINGS(Size, Size, GetBoundsSize())
#undef TARVO_SCALE_MAPPINGS

CPaneBuilder<CScalePane>& GetScalePaneBuilder() {
  // Built on the first call, so other static initializers can use it whatever order they run in;
  // later calls return the same builder.
  static CPaneBuilder<CScalePane> builder("CScalePane");
  return builder;
}

}  // namespace Tarvo
