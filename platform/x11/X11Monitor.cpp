/*
 * Turns raw rectangles into the layer's monitor list, without calling the display or keeping
 * state. WorkAreaOfProperty reduces the property's values to one checked rectangle, or to nothing.
 * MonitorsOfOutputs takes that optional result, puts the outputs in order and clips the rectangle
 * to each of them.
 */
#include "platform/x11/X11Monitor.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kestrin::x11 {

namespace {

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

std::vector<MonitorArea> MonitorsOfOutputs(const std::vector<RECT>& outputs, int primary,
                                           const std::optional<RECT>& work) {
  std::vector<RECT> order;
  if (primary >= 0 && static_cast<size_t>(primary) < outputs.size() && !Empty(outputs[primary]))
    order.push_back(outputs[primary]);
  // The primary added above meets itself again here and is dropped as a duplicate; among mirrored
  // outputs the first one stays.
  for (const RECT& r : outputs)
    if (!Empty(r) && std::none_of(order.begin(), order.end(), [&](const RECT& o) { return Same(o, r); }))
      order.push_back(r);
  std::vector<MonitorArea> monitors;
  for (const RECT& r : order) {
    RECT area = r;
    if (work) {
      const RECT part{std::max(r.left, work->left), std::max(r.top, work->top), std::min(r.right, work->right),
                      std::min(r.bottom, work->bottom)};
      // A work area {0, 30, 3840, 1080} gives the output {1920, 0, 3840, 1080} the part {1920, 30,
      // 3840, 1080}.
      if (!Empty(part)) area = part;
    }
    monitors.push_back(MonitorArea{r, area});
  }
  return monitors;
}

std::optional<RECT> WorkAreaOfProperty(const long* values, unsigned long count, long desktop, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<RECT> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!values || count < 4 || count % 4 != 0) return fail("the work area property is not a list of rectangles");
  // An index outside the list falls back to the first desktop: eight values describe two desktops,
  // so index 2 reads from value 0.
  if (desktop < 0 || static_cast<unsigned long>(desktop) >= count / 4) desktop = 0;
  const long* v = values + 4 * desktop;
  constexpr long kMax = std::numeric_limits<std::int32_t>::max();
  constexpr long kMin = std::numeric_limits<std::int32_t>::min();
  for (int i = 0; i < 4; ++i)
    if (v[i] < kMin || v[i] > kMax) return fail("the work area lies outside the coordinate range");
  if (v[2] <= 0 || v[3] <= 0 || v[0] + v[2] > kMax || v[1] + v[3] > kMax)
    return fail("the work area has no size or lies outside the coordinate range");
  return RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]),
              static_cast<LONG>(v[1] + v[3])};
}

}  // namespace kestrin::x11
