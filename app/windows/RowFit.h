#pragma once

// The controls of a one-line row (the preview's tool bar, the generator's
// bar) at the places and widths the layout gave them while the row is wide
// enough; in a narrower one the flexible controls give up width, in the
// order given and down to their least, so that the controls after them
// (the Generate Profiles button, the preview's tools) stay inside.

#include <cstdint>
#include <vector>

namespace Tarvo {
class CView;
}

namespace kst {

class RowFit {
 public:
  struct Flexible {
    Tarvo::CView* view;
    std::int32_t least;
  };
  // Takes the row's sub-views as they are laid out now as the natural
  // places; the right margin is taken as the left one.
  void Take(const Tarvo::CView& row, std::vector<Flexible> flexible);
  // Places the sub-views for the row's present width.
  void Fit(const Tarvo::CView& row) const;
  bool Taken() const { return !fPlaces.empty(); }

 private:
  struct Place {
    Tarvo::CView* view;
    std::int32_t left, width;
  };
  std::vector<Place> fPlaces;
  std::vector<Flexible> fFlexible;
};

}  // namespace kst
