/*
 * Fills a window placement from arguments, a layout item or a stream, and works out the content
 * rectangle it describes. The calculation first settles the outer frame inside the work area and
 * then steps in by the frame outsets to the content. Negative sizes and positions are percentages,
 * others are pixels. The stream functions must agree on field order and on the body length, which
 * lets a reader step over bodies it does not know.
 */
#include "framework/windows/CWindowPlacement.h"

#include <cmath>

#include "framework/core/data/CStream.h"
#include "framework/core/messaging/CException.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CRectOps.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

namespace {

constexpr std::int32_t kStreamVersion = 1;
// Bytes after the version and length: state and monitor 8, two rectangles 32, size and position
// 16, two 16-bit slops 4. A new or wider field changes this sum.
constexpr std::int32_t kBodyLength = 60;

// The nearest integer, halves away from zero.
std::int32_t Nearest(double value) {
  const double r = std::round(value);
  // Clamped before the cast, because converting a double outside the range of int32_t is
  // undefined.
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return std::int32_t(-2147483647 - 1);
  return std::int32_t(r);
}

}  // namespace

void CWindowPlacement::SetSizing(std::int32_t m, const CPointL& sz, const CPointL& pos) {
  SetSizing(m, sz, pos, CPointL{2, 2});
}

void CWindowPlacement::SetSizing(std::int32_t m, const CPointL& sz, const CPointL& pos, const CPointL& slop) {
  state = kWinState_Default;
  monitor = m;
  size = sz;
  position = pos;
  slopX = std::int16_t(slop.x);
  slopY = std::int16_t(slop.y);
}

void CWindowPlacement::ReadFromLayout(const CLayoutItem& item) {
  state = item.GetInt("window_state", kWinState_Default);
  monitor = item.GetInt("window_monitor", 0);
  // With neither key nor item width the size becomes 0, not the class default of -100.
  // FillUnsetSize has to run before ComputeContentRect, which would turn a 0 into one pixel.
  size.x = item.GetInt("window_size_x", item.width == kLayoutUnset ? 0 : item.width);
  size.y = item.GetInt("window_size_y", item.height == kLayoutUnset ? 0 : item.height);
  position.x = item.GetInt("window_position_x", 0);
  position.y = item.GetInt("window_position_y", 0);
  // Only the low 16 bits of the slop are kept.
  slopX = std::int16_t(std::uint16_t(std::uint32_t(item.GetInt("window_slop_x", 2)) & 0xFFFFu));
  slopY = std::int16_t(std::uint16_t(std::uint32_t(item.GetInt("window_slop_y", 2)) & 0xFFFFu));
  last = CRectL{item.GetInt("window_last_left", 0), item.GetInt("window_last_top", 0),
                item.GetInt("window_last_right", 0), item.GetInt("window_last_bottom", 0)};
  user = CRectL{item.GetInt("window_user_left", 0), item.GetInt("window_user_top", 0),
                item.GetInt("window_user_right", 0), item.GetInt("window_user_bottom", 0)};
}

void CWindowPlacement::FillUnsetSize(const CPointL& s) {
  // Each axis is filled on its own, and percentages, being negative, are left alone.
  if (size.x == 0) size.x = s.x;
  if (size.y == 0) size.y = s.y;
}

CRectL CWindowPlacement::ComputeContentRect(CWindow& window) const {
  CRectL area, outsets;
  window.GetMonitorWorkArea(monitor, area);
  window.GetFrameOutsets(outsets);
  return ComputeContentRect(area, outsets);
}

CRectL CWindowPlacement::ComputeContentRect(const CRectL& workArea, const CRectL& o) const {
  // The slop comes off first, so percentages refer to the reduced area. A work area 0 to 1920 wide
  // with slop 2 gives 2 to 1918, a width of 1916.
  const CRectL a = RectOps::Inset(workArea, slopX, slopY, slopX, slopY);
  const std::int64_t aw = std::int64_t(a.right) - a.left, ah = std::int64_t(a.bottom) - a.top;
  // Outsets are signed distances from the content's edges to the frame's, so left and top are
  // normally negative: -8 and 8 make a thickness of 16.
  const std::int32_t ow = o.right - o.left, oh = o.bottom - o.top;
  // A negative size is a percentage of the area for the frame; a positive
  // one a content size in pixels.
  auto extent = [](std::int32_t value, std::int64_t area, std::int32_t thickness, std::int32_t& frame,
                   std::int32_t& content) {
    // At size -100 and width 1916 the frame is 1916 and, with thickness 16, the content 1900.
    if (value < 0) {
      frame = Nearest(double(area) * -double(value) / 100.0);
      content = frame - thickness;
    } else {
      content = std::max(value, 1);
      frame = content + thickness;
    }
  };
  std::int32_t fw, cw, fh, ch;
  extent(size.x, aw, ow, fw, cw);
  extent(size.y, ah, oh, fh, ch);
  auto offset = [](std::int32_t value, std::int64_t area, std::int32_t frame) {
    // A percentage applies to the space the frame leaves free, so -50 centres it and -100 puts it
    // at the far edge. A frame of 800 in 1916 at -50 is offset by 558.
    return value < 0 ? Nearest(double(area - frame) * -double(value) / 100.0) : value;
  };
  const std::int32_t fl = a.left + offset(position.x, aw, fw);
  const std::int32_t ft = a.top + offset(position.y, ah, fh);
  // Subtracting a negative outset moves inward: a frame at 2 with left outset -8 puts the content
  // at 10.
  const std::int32_t left = fl - o.left, top = ft - o.top;
  return CRectL{left, top, left + cw, top + ch};
}

void CWindowPlacement::WriteToStream(CStream& stream) const {
  stream.Write(kStreamVersion).Write(kBodyLength).Write(state).Write(monitor);
  for (const CRectL* r : {&last, &user}) stream.Write(r->left).Write(r->top).Write(r->right).Write(r->bottom);
  stream.Write(size.x).Write(size.y).Write(position.x).Write(position.y).Write(slopX).Write(slopY);
}

void CWindowPlacement::ReadFromStream(CStream& stream) {
  std::int32_t version = 0, length = 0;
  stream.Read(version).Read(length);
  // A longer version 1 body is accepted; its extra bytes are skipped after the known fields.
  if (version != kStreamVersion || length < kBodyLength) {
    *this = CWindowPlacement();
    // Skipping comes before the throw, so the stream already stands behind this record when the
    // error reaches the caller.
    if (length > 0) stream.SkipRead(length);
    if (version == kStreamVersion) throw CError("The stored window placement is damaged.", false, true);
    return;
  }
  // Reading into a local copy means that an exception halfway leaves this placement as it was.
  CWindowPlacement p;
  stream.Read(p.state).Read(p.monitor);
  for (CRectL* r : {&p.last, &p.user}) stream.Read(r->left).Read(r->top).Read(r->right).Read(r->bottom);
  stream.Read(p.size.x).Read(p.size.y).Read(p.position.x).Read(p.position.y).Read(p.slopX).Read(p.slopY);
  if (length > kBodyLength) stream.SkipRead(length - kBodyLength);
  *this = p;
}

}  // namespace Tarvo
