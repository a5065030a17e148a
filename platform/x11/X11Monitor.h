// Monitors of the X screen: the outputs XRandR reports and the work area
// the window manager publishes (_NET_WORKAREA), turned into the layer's
// monitor list. Pure functions, free of Xlib's headers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kestrin::x11 {

struct MonitorArea {
  RECT monitor{};
  RECT work{};
};

// Outputs as XRandR gives their CRTCs (screen rectangles; empty ones are
// outputs without a mode). The primary comes first, the others keep their
// order; mirrored outputs (the same rectangle) count once. `work`, when
// given, is the work area of the whole screen: each monitor's work area is
// its part of it, or the whole monitor where they do not meet. No usable
// output gives an empty list (the caller keeps the screen's size).
std::vector<MonitorArea> MonitorsOfOutputs(const std::vector<RECT>& outputs, int primary,
                                           const std::optional<RECT>& work);

// The work area of desktop `desktop` from the _NET_WORKAREA values (x, y,
// width, height per desktop). A property that is short, negative in size
// or out of the 32-bit range gives nothing and says why in `error`.
std::optional<RECT> WorkAreaOfProperty(const long* values, unsigned long count, long desktop, std::string* error);

}  // namespace kestrin::x11
