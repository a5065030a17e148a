// A pane with a frame: a frame kind drawn inside a band of given thickness
// on each side. Sub-views are laid out in its interior (the bounds less the
// bands) or in one of four insert strips; inside the frame the pane is
// transparent, so what lies under it shows through.
#pragma once

#include <cstdint>

#include "framework/draw/CFrameGraphic.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

// Interior kinds of frame panes and scrollers ("frame_interior").
enum : std::int32_t {
  kInterior_FrameInsertTop = 1,
  kInterior_FrameInsertLeft = 2,
  kInterior_FrameInsertBottom = 3,
  kInterior_FrameInsertRight = 4,
  kInterior_ScrollerPane = 0,
  kInterior_ScrollerGapLeft = 5,
  kInterior_ScrollerGapTop = 6,
  kInterior_ScrollerGapRight = 7,
  kInterior_ScrollerGapBottom = 8,
};

// The three rectangles a frame kind and band sizes give within `bounds`:
// the graphic's outer rectangle (centred in its band, the odd pixel going
// inward), its inner rectangle, and the interior.
struct CFrameRects {
  CRectL outer;
  CRectL inner;
  CRectL interior;
};
CFrameRects ComputeFrameRects(const CRectL& bounds, std::int32_t kind, const CRectL& frameSize);
// Per side, the larger of the band size and the kind's inset.
CRectL EffectiveFrameThickness(std::int32_t kind, const CRectL& frameSize);
// Gives each side margin of `item` the thickness `t` unless "margin", the
// axis margin or the side's own margin is set.
void ApplyFrameMargins(CLayoutItem& item, const CRectL& t);

class CFramePane : public CPane {
 public:
  CFramePane(CView* super, const CLayoutItem& item);
  CFramePane(CView* super, const CLayoutItem& item, const CRectL& frame, const CRectL& frameSize, std::uint32_t options,
             std::uint32_t binding, CObjID id, std::int32_t frameKind);
  CFramePane(CView* super, const CRectL& frame, const CRectL& frameSize, std::uint32_t options, std::uint32_t binding,
             CObjID id, std::int32_t frameKind);
  ~CFramePane() override;

  virtual void GetFrameSize(CRectL& size) const { size = fFrameSize; }
  virtual void SetFrameSize(const CRectL& size);
  virtual void GetFrameInsets(CRectL& insets) const;
  virtual void DrawFrameUnder(const CViewRegion& region) { DrawSuperUnder(region); }

  std::int32_t GetFrameKind() const { return fFrameKind; }
  CFrameRects GetFrameRects() const { return ComputeFrameRects(fBounds, fFrameKind, fFrameSize); }

  void GetInterior(CRectL& rect, std::int32_t kind) const override;
  void DrawBackground(const CViewRegion& region) override;

 protected:
  // For derived classes that read their own layout keys first.
  CFramePane(CView* super, const CLayoutItem& item, const CRectL& frame, const CRectL& frameSize, std::uint32_t options,
             std::uint32_t binding, std::int32_t boundsWidth, std::int32_t boundsHeight, CObjID id,
             std::int32_t frameKind);

  std::int32_t fFrameKind = kFrameEmpty;
  CRectL fFrameSize{0, 0, 0, 0};
};

class CFramePaneBuilder : public CPaneClassBuilder {
 public:
  explicit CFramePaneBuilder(const char* name = "CFramePane") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override;
};

template <>
class CPaneBuilder<CFramePane> : public CFramePaneBuilder {
 public:
  using CFramePaneBuilder::CFramePaneBuilder;
};

CPaneBuilder<CFramePane>& GetFramePaneBuilder();

}  // namespace Tarvo
