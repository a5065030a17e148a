// Runs a layout: walks an item tree and asks the registered builder of each
// item's class to make its view, in the builders' protocol. The text form
// of layouts is read elsewhere; this walks the items it gives.
#pragma once

#include <string>

#include "framework/layout/CLayoutItem.h"

namespace Tarvo {

class CMessenger;
class CView;
class CWindow;

class CLayoutContext {
 public:
  CLayoutContext() = default;
  CLayoutContext(const CLayoutContext&) = delete;
  CLayoutContext& operator=(const CLayoutContext&) = delete;

  // A named integer constant of this layout.
  void DefineConstant(const std::string& name, std::int32_t value) { DefineLayoutConstant(name, value); }

  // The item being built; builders read and may complete it.
  CLayoutItem& GetItem() { return *fItem; }
  // Points the context at one item, so that a builder's steps can run on
  // it alone.
  void SetItem(CLayoutItem& item) { fItem = &item; }

  // Builds the tree of `root` into `existing` (when given and the root's
  // builder makes windows) or into a new root; answers the root object, or
  // null when the root's class has no builder.
  CView* Generate(const CLayoutItem& root, CMessenger* owner, CWindow* existing);

 private:
  void BuildChildren(CLayoutItem& item, CView* super);

  CLayoutItem* fItem = nullptr;
};

// A new window from a layout: placed and initialised; null (and nothing
// kept) when the layout's root is not a window.
CWindow* CreateWindowFromLayout(const CLayoutItem& root, CMessenger* owner);

}  // namespace Tarvo
