// The "Profiles" pane of the main window's left column: a frame in the
// button face around the header and the scroller of the Profiles list.
#pragma once

#include "framework/windows/CFramePane.h"

namespace kst {

class ImageSetPane : public Tarvo::CFramePane {
 public:
  using CFramePane::CFramePane;
  void GetBackground(Tarvo::CFillTool& fill, Tarvo::CPointL* origin) const override;
};

}  // namespace kst
