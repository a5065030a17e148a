/*
 * Both constructors fix the window kind as a palette and leave the rest to CWindow.
 */
#include "framework/widgets/CFloater.h"

namespace Tarvo {

CFloater::CFloater(CMessenger* owner, const CLayoutItem& item) : CWindow(owner, kWin_Palette, item) {}

CFloater::CFloater(CMessenger* owner, std::uint32_t features, const CWindowPlacement& placement, CObjID id,
                   bool autoOpen)
    : CWindow(CWindowDescription{owner, kWin_Palette, features, placement, id, autoOpen}) {}

// Disposes of the window before the base destructor runs.
CFloater::~CFloater() { CWindow::Dispose(); }

}  // namespace Tarvo
