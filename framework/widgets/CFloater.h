// A floating palette window.
#pragma once

#include <cstdint>

#include "framework/windows/CWindow.h"

namespace Tarvo {

// Adds only the palette kind to CWindow; the layout item or the caller's arguments supply
// everything else.
class CFloater : public CWindow {
 public:
  CFloater(CMessenger* owner, const CLayoutItem& item);
  CFloater(CMessenger* owner, std::uint32_t features, const CWindowPlacement& placement, CObjID id, bool autoOpen);
  ~CFloater() override;
};

}  // namespace Tarvo
