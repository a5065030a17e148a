// A pane in the frame margin of its frame pane, typically holding a group's
// title: it widens that margin to fit, and the frame line is interrupted
// around the controls it holds, so that the title stands in a gap of the
// frame.
#pragma once

#include <cstdint>

#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

enum : std::int32_t { kInsertSide_Left = 0, kInsertSide_Top = 1, kInsertSide_Right = 2, kInsertSide_Bottom = 3 };

class CFrameInsert : public CPane {
 public:
  // The side from the layout's alignment: "vertical" top or bottom, else
  // "horizontal" left or right, else the top.
  CFrameInsert(CView* super, const CLayoutItem& item);
  CFrameInsert(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
               std::int32_t side);

  // Outer: where the frame below shows; inner: 2 pixels around each
  // visible sub-view, where the frame line is erased.
  virtual void GetInsertRegions(CRegion& outer, CRegion& inner) const;

  std::int32_t GetSide() const { return fSide; }

  void GetBackground(CFillTool& fill, CPointL* origin) const override;
  void DrawContents(const CViewRegion& region) override;

 private:
  void WidenMargin();

  std::int32_t fSide = kInsertSide_Top;
};

template <>
class CPaneBuilder<CFrameInsert> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CFrameInsert") : CPaneClassBuilder(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new CFrameInsert(super, context.GetItem()); }
};

}  // namespace Tarvo
