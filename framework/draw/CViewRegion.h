// A view with the part of it that needs drawing.
#pragma once

#include "framework/draw/CRegion.h"

namespace Tarvo {

class CView;

class CViewRegion {
 public:
  CViewRegion() = default;
  CViewRegion(CView* view, const CRegion& region) : fView(view), fRegion(region) {}
  CViewRegion(const CViewRegion&) = default;
  // The other pair's view, narrowed to `region`.
  CViewRegion(const CViewRegion& other, const CRegion& region) : fView(other.fView), fRegion(region) {}
  CViewRegion& operator=(const CViewRegion& other) {
    if (this != &other) {
      fView = other.fView;
      fRegion = other.fRegion;
    }
    return *this;
  }

  void SetRegion(const CRegion& region) { fRegion = region; }
  CRectL GetBounds() const { return fRegion.GetBounds(); }
  void GetBounds(CRectL& bounds) const { bounds = fRegion.GetBounds(); }
  CView* GetView() const { return fView; }
  const CRegion& GetRegion() const { return fRegion; }

 private:
  CView* fView = nullptr;
  CRegion fRegion;
};

}  // namespace Tarvo
