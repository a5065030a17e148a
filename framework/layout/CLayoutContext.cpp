#include "framework/layout/CLayoutContext.h"

#include <memory>

#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

namespace {

// Sizes first, parents before children, as the generator opens items.
void AdjustSizes(CLayoutContext& context, CLayoutItem& item, CView* super, CLayoutItem*& current) {
  for (CLayoutItem& child : item.Children()) {
    if (auto* builder = dynamic_cast<CPaneBuilderBase*>(LookupBuilder(child.GetClassName().c_str()))) {
      current = &child;
      builder->AdjustSize(super, context);
    }
    AdjustSizes(context, child, super, current);
  }
}

}  // namespace

void CLayoutContext::BuildChildren(CLayoutItem& item, CView* super) {
  for (CLayoutItem& child : item.Children()) {
    auto* builder = dynamic_cast<CPaneBuilderBase*>(LookupBuilder(child.GetClassName().c_str()));
    if (!builder) continue;  // a class without a builder builds nothing
    fItem = &child;
    CPane* pane = builder->Create(super, *this);
    if (pane) BuildChildren(child, pane);
  }
}

CView* CLayoutContext::Generate(const CLayoutItem& rootItem, CMessenger* owner, CWindow* existing) {
  RegisterFrameworkBuilders();
  DefineAllConstants(*this);
  CLayoutItem root = rootItem;  // the builders complete sizes in a copy
  auto* builder = dynamic_cast<CWindowBuilderBase*>(LookupBuilder(root.GetClassName().c_str()));
  if (!builder) return nullptr;
  fItem = &root;
  builder->Prepare(*this);
  CWindow* window = existing;
  std::unique_ptr<CWindow> made;
  if (!window) {
    made.reset(builder->Create(owner, *this));
    window = made.get();
    if (!window) return nullptr;
  }
  AdjustSizes(*this, root, window, fItem);
  BuildChildren(root, window);
  fItem = &root;
  builder->ApplyAttributes(*window, *this);
  made.release();
  return window;
}

CWindow* CreateWindowFromLayout(const CLayoutItem& root, CMessenger* owner) {
  CLayoutContext context;
  CView* made = context.Generate(root, owner, nullptr);
  auto* window = dynamic_cast<CWindow*>(made);
  if (!window) {
    delete made;
    return nullptr;
  }
  window->ApplyPlacement();
  window->InitializeAll();
  return window;
}

}  // namespace Tarvo
