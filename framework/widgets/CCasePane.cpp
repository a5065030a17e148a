#include "framework/widgets/CCasePane.h"

#include "framework/layout/CLayoutItem.h"

namespace Tarvo {

namespace {

CString LocalizedTitle(const CLayoutItem& item) {
  CString title(item.GetString("title", "").c_str());
  title.Localize();
  return title;
}

}  // namespace

CCasePane::CCasePane(CView* super, const CLayoutItem& item) : CPane(super, item), fTitle(LocalizedTitle(item)) {}

CCasePane::CCasePane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                     const CString& title)
    : CPane(super, frame, options, binding, id), fTitle(title) {}

}  // namespace Tarvo
