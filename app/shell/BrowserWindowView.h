// What the main window does for the panes that live in it and have no
// view of their own for it: showing a node of the project tree in the
// image-set list, the group sheet and the thumbnail strip, and telling
// whether the list has a current image set. The main window registers
// itself while it exists.
#pragma once

namespace kst {

struct ParentNode;

class BrowserWindowView {
 public:
  virtual ~BrowserWindowView() = default;
  virtual void SelectNode(ParentNode* node) = 0;
  virtual bool HasCurrentImageSet() const = 0;
};

// The main window of the current document; null when there is none.
inline BrowserWindowView*& BrowserWindowViewSlot() {
  static BrowserWindowView* view = nullptr;
  return view;
}
inline BrowserWindowView* GetBrowserWindowView() { return BrowserWindowViewSlot(); }
inline void SetBrowserWindowView(BrowserWindowView* view) { BrowserWindowViewSlot() = view; }

}  // namespace kst
