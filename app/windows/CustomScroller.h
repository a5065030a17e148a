// A scroller whose automatic hiding of one bar also lengthens the other
// into the freed corner, and shortens it again when the bar comes back.
#pragma once

#include "framework/windows/CScroller.h"

namespace kst {

class CustomScroller : public Tarvo::CScroller {
 public:
  using Tarvo::CScroller::CScroller;

  void UpdateScrollBars() override;
};

}  // namespace kst
