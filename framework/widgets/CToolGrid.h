// A grid of 25 by 21 cells, 1 pixel apart, for tool buttons, with an
// optional divider line along one side ("tool_frame").
#pragma once

#include <cstdint>

#include "framework/widgets/CGridPane.h"

namespace Tarvo {

enum : std::int32_t {
  kToolFrame_Normal = 0,
  kToolFrame_LDiv = 1,
  kToolFrame_TDiv = 2,
  kToolFrame_RDiv = 3,
  kToolFrame_BDiv = 4,
};

class CToolGrid : public CGridPane {
 public:
  CToolGrid(CView* super, const CLayoutItem& item);
  CToolGrid(CView* super, const CPointL& origin, const CPointL& cellCount, std::int32_t toolFrame,
            std::uint32_t options, std::uint32_t binding, CObjID id);

  std::int32_t GetToolFrame() const { return fToolFrame; }
  // The insets and divider style of a tool frame; other values have none.
  static CRectL InsetsFor(std::int32_t toolFrame);
  static std::int32_t DividerFor(std::int32_t toolFrame);

  void DrawContents(const CViewRegion& region) override;

 private:
  std::int32_t fToolFrame = kToolFrame_Normal;
};

// Unset sizes: the insets plus 26 per column less 1, 22 per row less 1.
template <>
class CPaneBuilder<CToolGrid> : public CPaneBuilder<CGridPane> {
 public:
  explicit CPaneBuilder(const char* name = "CToolGrid") : CPaneBuilder<CGridPane>(name) {}
  void DefineConstants(CLayoutContext& context) override;
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CToolGrid(super, context.GetItem()); }
};

}  // namespace Tarvo
