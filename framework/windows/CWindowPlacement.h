// Where a window goes and where it was: its show state, the monitor it
// belongs to, the last and the user's content rectangles, a size and a
// position that are absolute or percentages of the monitor's work area,
// and a margin (slop) kept free along the work area's edges. Every window
// holds one; callers that keep placements write it to a stream.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CPointL.h"
#include "framework/core/messaging/CRectL.h"
#include "framework/windows/CWindowKinds.h"

namespace Tarvo {

class CLayoutItem;
class CStream;
class CWindow;

class CWindowPlacement {
 public:
  CWindowPlacement() = default;
  explicit CWindowPlacement(std::int32_t state) : state(state) {}
  CWindowPlacement(std::int32_t state, const CRectL& rect) : state(state), last(rect), user(rect) {}
  CWindowPlacement(std::int32_t state, const CRectL& last, const CRectL& user) : state(state), last(last), user(user) {}
  CWindowPlacement(std::int32_t monitor, const CPointL& size, const CPointL& position)
      : monitor(monitor), size(size), position(position) {}
  CWindowPlacement(std::int32_t monitor, const CPointL& size, const CPointL& position, const CPointL& slop)
      : monitor(monitor), size(size), position(position), slopX(std::int16_t(slop.x)), slopY(std::int16_t(slop.y)) {}
  explicit CWindowPlacement(const CLayoutItem& item) { ReadFromLayout(item); }

  bool operator==(const CWindowPlacement& other) const = default;

  void SetState(std::int32_t s) { state = s; }
  void GetLastRect(CRectL& out) const { out = last; }
  void GetUserRect(CRectL& out) const { out = user; }
  void SetLastRect(const CRectL& rect) { last = rect; }
  void SetUserRect(const CRectL& rect) { user = rect; }
  void SetRects(const CRectL& rect) { last = user = rect; }
  void Set(std::int32_t s, const CRectL& rect) {
    state = s;
    last = user = rect;
  }
  void Set(std::int32_t s, const CRectL& l, const CRectL& u) {
    state = s;
    last = l;
    user = u;
  }
  // State 0 with the monitor, size and position; slop back to (2, 2)
  // unless given; the rectangles stay.
  void SetSizing(std::int32_t m, const CPointL& sz, const CPointL& pos);
  void SetSizing(std::int32_t m, const CPointL& sz, const CPointL& pos, const CPointL& slop);

  // The "window_*" keys of a layout item (missing keys give defaults).
  void ReadFromLayout(const CLayoutItem& item);
  // A size of 0 (unset) takes the given width or height.
  void FillUnsetSize(const CPointL& size);

  // The content rectangle for a window: from its work area for the
  // monitor and its frame outsets.
  CRectL ComputeContentRect(CWindow& window) const;
  // The same from a work area and frame outsets given directly.
  CRectL ComputeContentRect(const CRectL& workArea, const CRectL& outsets) const;

  // Version 1, the body length (60), then the fields. Another version
  // keeps the defaults and skips the body; a version 1 body shorter than
  // 60 bytes is damaged and raises an error after skipping it.
  void WriteToStream(CStream& stream) const;
  void ReadFromStream(CStream& stream);

  std::int32_t state = kWinState_Default;
  std::int32_t monitor = 0;
  CRectL last{0, 0, 0, 0};
  CRectL user{0, 0, 0, 0};
  CPointL size{-100, -100};
  CPointL position{0, 0};
  std::int16_t slopX = 2;
  std::int16_t slopY = 2;
};

}  // namespace Tarvo
