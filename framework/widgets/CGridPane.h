// A pane divided into a regular grid of equal cells: a sub-view whose
// layout names a cell number ("frame_interior") takes that cell's frame.
// Cells are numbered row by row; numbers past the last row give frames
// below the grid.
#pragma once

#include <cstdint>

#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CGridPane : public CPane {
 public:
  // "frame_size*", "cell_count*", "cell_size*" and "cell_spacing*".
  CGridPane(CView* super, const CLayoutItem& item);
  CGridPane(CView* super, const CLayoutItem& item, const CPointL& cellCount, const CPointL& cellSize,
            const CPointL& cellSpacing, const CRectL& insets);
  // The frame placed so that the first cell starts at `origin`.
  CGridPane(CView* super, const CPointL& origin, const CPointL& cellCount, const CPointL& cellSize,
            const CPointL& cellSpacing, const CRectL& insets, std::uint32_t options, std::uint32_t binding, CObjID id);

  virtual CRectL GetCellFrame(std::int32_t column, std::int32_t row) const;

  const CPointL& GetCellCount() const { return fCellCount; }
  const CPointL& GetCellSize() const { return fCellSize; }
  const CPointL& GetCellSpacing() const { return fCellSpacing; }
  const CRectL& GetFrameInsets() const { return fInsets; }

  void GetInterior(CRectL& rect, std::int32_t index) const override;

  // The grid's values as its layout keys give them.
  static CRectL ReadInsets(const CLayoutItem& item);
  static CPointL ReadCellCount(const CLayoutItem& item);

 private:
  CRectL fInsets{0, 0, 0, 0};
  CPointL fCellCount{1, 1};
  CPointL fCellSize{1, 1};
  CPointL fCellSpacing{0, 0};
};

// An unset width is the insets plus the columns and the gaps between
// them; likewise the height.
template <>
class CPaneBuilder<CGridPane> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CGridPane") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CGridPane(super, context.GetItem()); }
};

}  // namespace Tarvo
