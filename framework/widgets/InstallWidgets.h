// The widgets' entry point into the window library below them.
#pragma once

namespace Tarvo {

// Installs the widgets' makers into the window library below it: custom
// scroll bars for scrollers and the live resizer for size boxes, and
// registers the widgets' builders. Safe to call more than once.
void InstallWidgets();

}  // namespace Tarvo
