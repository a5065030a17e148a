// A toolbar window. Return or Enter first takes the keyboard target out of
// the toolbar, so that a field being edited in it ends its editing before
// the window presses its default button.
#pragma once

#include <cstdint>

#include "framework/windows/CWindow.h"

namespace Tarvo {

class CToolbar : public CWindow {
 public:
  CToolbar(CMessenger* owner, const CLayoutItem& item);
  CToolbar(CMessenger* owner, std::uint32_t features, const CWindowPlacement& placement, CObjID id, bool autoOpen);
  ~CToolbar() override;

  bool HandleKey(const CKeyboardMessage& message) override;
};

}  // namespace Tarvo
