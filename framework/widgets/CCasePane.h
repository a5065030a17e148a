// One case of a switch pane: an ordinary pane with a title, which the
// switch popup lists and the tabbed frame writes on its tab.
#pragma once

#include <cstdint>

#include "framework/core/text/CString.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CCasePane : public CPane {
 public:
  // The title from "title", localised at once.
  CCasePane(CView* super, const CLayoutItem& item);
  CCasePane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
            const CString& title);

  virtual void GetTitle(CString& out) const { out = fTitle; }
  // Stores the title as given: no localisation, no redraw.
  virtual void SetTitle(const CString& title) { fTitle = title; }
  CString Title() const { return fTitle; }

 private:
  CString fTitle;
};

template <>
class CPaneBuilder<CCasePane> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CCasePane") : CPaneClassBuilder(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new CCasePane(super, context.GetItem()); }
};

}  // namespace Tarvo
