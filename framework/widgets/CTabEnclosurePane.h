// An enclosure in pane form: built in code with a dock host it makes its
// stack and the host's starting docks; built from a layout it has neither
// and only paints the workspace behind it.
#pragma once

#include <cstdint>

#include "framework/widgets/CTabEnclosure.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CTabEnclosurePane : public CPane, public CTabEnclosure {
 public:
  CTabEnclosurePane(CView* super, const CLayoutItem& item);
  CTabEnclosurePane(CView* super, const CLayoutItem& item, CDockHost* host);
  ~CTabEnclosurePane() override;

  CDockHost* GetHost() const override { return fHost; }
  CTabStack* GetStack() const override { return fStack; }
  CView* GetView() const override { return const_cast<CTabEnclosurePane*>(this); }
  std::int32_t GetIndex() const override { return fIndex; }
  void Redraw() override { RedrawNow(); }

  void SetFrameInSuper(const CRectL& rect) override;
  void DrawContents(const CViewRegion& region) override;
  void Dispose() override;

 private:
  void RedrawNow() { CPane::Redraw(); }

  CDockHost* fHost = nullptr;
  CTabStack* fStack = nullptr;
  std::int32_t fIndex = 0;
};

// An unset width becomes the default page width.
template <>
class CPaneBuilder<CTabEnclosurePane> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CTabEnclosurePane") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override {
    return new CTabEnclosurePane(super, context.GetItem());
  }
};

}  // namespace Tarvo
