// A scroll pane that shows a content rectangle, measured in content units
// (pixels of an image at a base resolution), at a scale: its bounds are
// the content size times a factor, and points, rectangles and regions map
// between content and view coordinates. It can keep the content fitted to
// its frame.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"
#include "framework/draw/CRegion.h"
#include "framework/windows/CScrollPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CLayoutItem;

// A pair of doubles: a scale, a resolution or a factor per axis.
struct CScalePair {
  double x = 1.0;
  double y = 1.0;
  bool operator==(const CScalePair& other) const { return x == other.x && y == other.y; }
};

struct CPointF {
  float x = 0;
  float y = 0;
  bool operator==(const CPointF& other) const { return x == other.x && y == other.y; }
};

struct CPointD {
  double x = 0;
  double y = 0;
  bool operator==(const CPointD& other) const { return x == other.x && y == other.y; }
};

// Snapping functions for mapped values.
double SnapIdentity(double value);
double SnapFloor(double value);
double SnapCeiling(double value);
double SnapTruncate(double value);
// The nearest integer, halves away from zero.
double SnapNearest(double value);
// SnapNearest as a saturated 32-bit integer.
std::int32_t NearestInt(double value);

// Numbers the scale code needs.
double Pi();
double RadiansToDegrees(double radians);
double DegreesToRadians(double degrees);
std::int32_t IntToFixed(std::int32_t value);
std::int32_t DoubleToFixed(double value);
double FixedToDouble(std::int32_t value);

// Maps between two rectangles: x' = to.left + (x - from.left) * (to.width /
// from.width), the ratio 0 when from has no width; y likewise.
CPointL MapPoint(const CPointL& p, const CRectL& from, const CRectL& to, RoundingFunction snap);
CRectL MapRect(const CRectL& r, const CRectL& from, const CRectL& to, RoundingFunction snap);
void MapRegion(CRegion& region, const CRectL& from, const CRectL& to, RoundingFunction snap);
CPointF MapPoint(const CPointF& p, const CRectL& from, const CRectL& to);
CRectF MapRect(const CRectF& r, const CRectL& from, const CRectL& to);
CPointD MapPoint(const CPointD& p, const CRectL& from, const CRectL& to);
CRectD MapRect(const CRectD& r, const CRectL& from, const CRectL& to);

class CScalePane : public CScrollPane {
 public:
  CScalePane(CView* super, const CLayoutItem& item);
  CScalePane(CView* super, const CLayoutItem& item, std::int32_t contentWidth, std::int32_t contentHeight);
  CScalePane(CView* super, const CLayoutItem& item, std::int32_t contentWidth, std::int32_t contentHeight,
             const CScalePair& scale, const CScalePair& resolution);
  CScalePane(CView* super, const CRectL& frame, std::uint32_t binding, std::uint32_t options, std::int32_t contentWidth,
             std::int32_t contentHeight, CObjID id);
  CScalePane(CView* super, const CRectL& frame, std::uint32_t binding, std::uint32_t options, std::int32_t contentWidth,
             std::int32_t contentHeight, CObjID id, const CScalePair& scale, const CScalePair& baseResolution,
             const CScalePair& localResolution);
  ~CScalePane() override;

  // The general change. Null arguments and non-positive components leave
  // values as they are; the anchor is a content point placed at fractions
  // (fx, fy) of the frame (the frame's centre when null).
  virtual void SetScale(const CRectL* content, const CScalePair* scale, const CScalePair* baseResolution,
                        const CScalePair* localResolution, const CPointL* anchor, double fx, double fy,
                        RoundingFunction snap);
  virtual bool IsFitInView() const;
  virtual void FitInView();
  virtual void SetScalePair(const CScalePair& scale);
  virtual void FitScale(bool noEnlarge);
  virtual void ViewRectToContentRect(const CRectL& viewRect, CRectL& contentOut, CRectL& viewOut) const;
  virtual void RedrawContentRect(const CRectL& contentRect, bool immediately);
  virtual void OnScaleChanged() {}

  // View overrides.
  void ResizeFrameBy(const CRectL& delta) override;
  void AdjustScrollArea() override;

  const CRectL& GetContent() const { return fContent; }
  const CScalePair& GetScale() const { return fScale; }
  const CScalePair& GetBaseResolution() const { return fBaseResolution; }
  const CScalePair& GetLocalResolution() const { return fLocalResolution; }
  const CScalePair& GetFactor() const { return fFactor; }
  std::int32_t GetFitCushion() const { return fFitCushion; }
  void SetFitCushion(std::int32_t pixels) { fFitCushion = pixels; }
  bool GetFitInViewFlag() const { return fFitInView != 0; }

  // The scale at which the content fits the frame less the cushion on
  // every side, keeping its aspect.
  CScalePair ComputeFitScale() const;
  // The scale at which the content's width (height) takes n pixels; 1.0
  // when n, the content size or a resolution is not positive.
  double FitScaleX(double n) const;
  double FitScaleY(double n) const;

  // Content <-> bounds, and content <-> the bounds' size at the origin.
  CRectL GetBoundsSize() const;
  CPointL ContentToView(const CPointL& p, RoundingFunction snap) const;
  CPointL ViewToContent(const CPointL& p, RoundingFunction snap) const;
  CRectL ContentRectToView(const CRectL& r, RoundingFunction snap) const;
  CRectL ViewRectToContent(const CRectL& r, RoundingFunction snap) const;
  void ContentRegionToView(CRegion& region, RoundingFunction snap) const;
  void ViewRegionToContent(CRegion& region, RoundingFunction snap) const;
  CPointF ContentToView(const CPointF& p) const;
  CPointF ViewToContent(const CPointF& p) const;
  CRectF ContentRectToView(const CRectF& r) const;
  CRectF ViewRectToContent(const CRectF& r) const;
  CPointD ContentToView(const CPointD& p) const;
  CPointD ViewToContent(const CPointD& p) const;
  CRectD ContentRectToView(const CRectD& r) const;
  CRectD ViewRectToContent(const CRectD& r) const;
  CPointL ContentToSize(const CPointL& p, RoundingFunction snap) const;
  CPointL SizeToContent(const CPointL& p, RoundingFunction snap) const;
  CRectL ContentRectToSize(const CRectL& r, RoundingFunction snap) const;
  CRectL SizeRectToContent(const CRectL& r, RoundingFunction snap) const;
  void ContentRegionToSize(CRegion& region, RoundingFunction snap) const;
  void SizeRegionToContent(CRegion& region, RoundingFunction snap) const;
  CPointF ContentToSize(const CPointF& p) const;
  CPointF SizeToContent(const CPointF& p) const;
  CRectF ContentRectToSize(const CRectF& r) const;
  CRectF SizeRectToContent(const CRectF& r) const;
  CPointD ContentToSize(const CPointD& p) const;
  CPointD SizeToContent(const CPointD& p) const;
  CRectD ContentRectToSize(const CRectD& r) const;
  CRectD SizeRectToContent(const CRectD& r) const;

 protected:
  // What a layout item asks for, read before the pane is built.
  struct Setup {
    std::int32_t contentWidth = 0;
    std::int32_t contentHeight = 0;
    CScalePair scale;
    CScalePair baseResolution{72.0, 72.0};
    CScalePair localResolution{72.0, 72.0};
    bool fitInView = false;
    std::int32_t cushion = 0;
  };
  static Setup ReadSetup(const CLayoutItem& item);
  // The bounds size a setup gives: nearest(content size x factor).
  static std::int32_t BoundsWidthOf(const Setup& s);
  static std::int32_t BoundsHeightOf(const Setup& s);
  CScalePane(CView* super, const CLayoutItem& item, const Setup& setup);
  CScalePane(CView* super, const CRectL& frame, std::uint32_t binding, std::uint32_t options, CObjID id,
             const Setup& setup);

 private:
  void Adopt(const Setup& setup);
  void ComputeFactor();

  CRectL fContent;
  CScalePair fScale;
  CScalePair fBaseResolution{72.0, 72.0};
  CScalePair fLocalResolution{72.0, 72.0};
  CScalePair fFactor;
  std::int32_t fFitCushion = 0;
  std::uint8_t fFitInView = 0;
};

template <>
class CPaneBuilder<CScalePane> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CScalePane") : CPaneClassBuilder(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new CScalePane(super, context.GetItem()); }
};

CPaneBuilder<CScalePane>& GetScalePaneBuilder();

}  // namespace Tarvo
