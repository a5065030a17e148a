// The widgets' entry point into the window library below them.
#pragma once

namespace Tarvo {

// Installs the widgets' makers into the window library below it (custom
// scroll bars for scrollers, the live resizer for size boxes, and the icon
// buttons, arrow and system progress bar of the zoom panel and progress
// dialog) and registers the widgets' builders. Safe to call more than once.
void InstallWidgets();

}  // namespace Tarvo
