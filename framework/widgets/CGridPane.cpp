/*
 * Computes the frames of equal cells from a count, a cell size, a spacing and insets. Layout keys
 * are read from the most specific to the most general. The builder derives an unset size from
 * these values, and GetInterior turns a cell number into a column and row for GetCellFrame.
 */
#include "framework/widgets/CGridPane.h"

#include <initializer_list>

#include "framework/layout/CLayoutItem.h"

namespace Tarvo {

namespace {

// The first key present wins.
std::int32_t FirstOf(const CLayoutItem& item, std::initializer_list<const char*> keys, std::int32_t fallback) {
  // A key that is present wins even when its value is 0, so "cell_spacing_x" of 0 overrides a
  // general "cell_spacing" of 4.
  std::int32_t value = 0;
  for (const char* key : keys)
    if (item.FindInt(key, value)) return value;
  return fallback;
}

CPointL ReadCellSize(const CLayoutItem& item) {
  return CPointL{FirstOf(item, {"cell_size_x", "cell_size"}, 1), FirstOf(item, {"cell_size_y", "cell_size"}, 1)};
}

CPointL ReadCellSpacing(const CLayoutItem& item) {
  return CPointL{FirstOf(item, {"cell_spacing_x", "cell_spacing"}, 0),
                 FirstOf(item, {"cell_spacing_y", "cell_spacing"}, 0)};
}

}  // namespace

CRectL CGridPane::ReadInsets(const CLayoutItem& item) {
  // Each side looks for its own key, then the one for its axis, then the common one.
  return CRectL{FirstOf(item, {"frame_size_left", "frame_size_x", "frame_size"}, 0),
                FirstOf(item, {"frame_size_top", "frame_size_y", "frame_size"}, 0),
                FirstOf(item, {"frame_size_right", "frame_size_x", "frame_size"}, 0),
                FirstOf(item, {"frame_size_bottom", "frame_size_y", "frame_size"}, 0)};
}

CPointL CGridPane::ReadCellCount(const CLayoutItem& item) {
  return CPointL{FirstOf(item, {"cell_count_x", "cell_count"}, 1), FirstOf(item, {"cell_count_y", "cell_count"}, 1)};
}

CGridPane::CGridPane(CView* super, const CLayoutItem& item)
    : CGridPane(super, item, ReadCellCount(item), ReadCellSize(item), ReadCellSpacing(item), ReadInsets(item)) {}

CGridPane::CGridPane(CView* super, const CLayoutItem& item, const CPointL& cellCount, const CPointL& cellSize,
                     const CPointL& cellSpacing, const CRectL& insets)
    : CPane(super, item), fInsets(insets), fCellCount(cellCount), fCellSize(cellSize), fCellSpacing(cellSpacing) {}

CGridPane::CGridPane(CView* super, const CPointL& origin, const CPointL& cellCount, const CPointL& cellSize,
                     const CPointL& cellSpacing, const CRectL& insets, std::uint32_t options, std::uint32_t binding,
                     CObjID id)
    : CPane(super,
            CRectL{origin.x - insets.left, origin.y - insets.top,
                   origin.x + insets.right + cellCount.x * cellSize.x + (cellCount.x - 1) * cellSpacing.x,
                   origin.y + insets.bottom + cellCount.y * cellSize.y + (cellCount.y - 1) * cellSpacing.y},
            options, binding, id),
      fInsets(insets),
      fCellCount(cellCount),
      fCellSize(cellSize),
      fCellSpacing(cellSpacing) {}

CRectL CGridPane::GetCellFrame(std::int32_t column, std::int32_t row) const {
  const CRectL b = GetBounds();
  // The step is cell plus spacing: with an inset of 2, cells of 20 and a spacing of 4, column 2
  // starts 50 from the left. The pane's actual size plays no part, so a larger pane does not
  // stretch the cells.
  const std::int32_t left = b.left + fInsets.left + column * (fCellSize.x + fCellSpacing.x);
  const std::int32_t top = b.top + fInsets.top + row * (fCellSize.y + fCellSpacing.y);
  return CRectL{left, top, left + fCellSize.x, top + fCellSize.y};
}

void CGridPane::GetInterior(CRectL& rect, std::int32_t index) const {
  const CRectL b = GetBounds();
  // A grid without columns or rows gives an empty rectangle at the inset corner, which also keeps
  // the division below from dividing by zero.
  if (fCellCount.x < 1 || fCellCount.y < 1) {
    rect = CRectL{b.left + fInsets.left, b.top + fInsets.top, b.left + fInsets.left, b.top + fInsets.top};
    return;
  }
  const auto i = static_cast<std::uint32_t>(index), columns = static_cast<std::uint32_t>(fCellCount.x);
  // Numbers start at 0: in a grid of 3 columns, cell 7 is column 1 of row 2.
  rect = GetCellFrame(static_cast<std::int32_t>(i % columns), static_cast<std::int32_t>(i / columns));
}

void CPaneBuilder<CGridPane>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  const CRectL in = CGridPane::ReadInsets(item);
  const CPointL count = CGridPane::ReadCellCount(item), size = ReadCellSize(item), gap = ReadCellSpacing(item);
  // Must agree with GetCellFrame, or the last cell would not end at the inset. Three cells of 20
  // spaced by 4 with insets of 2 need 72. A size given by the layout is kept.
  if (item.width == kLayoutUnset) item.width = in.left + in.right + count.x * size.x + (count.x - 1) * gap.x;
  if (item.height == kLayoutUnset) item.height = in.top + in.bottom + count.y * size.y + (count.y - 1) * gap.y;
  CPaneClassBuilder::AdjustSize(super, context);
}

}  // namespace Tarvo
