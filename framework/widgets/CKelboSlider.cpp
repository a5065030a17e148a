/*
 * Lays out, paints and sizes a slider whose parts come from pictures. Geometry is expressed as
 * distances along and across the slider, taken from the GetMetrics row for the style, and Place
 * turns them into frame rectangles for the four directions. DrawContents paints the backdrop,
 * track, tick and thumb in that order. The colours of the fill come from GetFillColour and are
 * cached in a strip, which SetFill and InvalidateFill mark stale and DrawFill rebuilds. The layout
 * builder works out sizes with the static functions, as it has no slider to ask.
 */
#include "framework/widgets/CKelboSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/draw/CDrawTools.h"
#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/CStateImage.h"
#include "framework/draw/CSystemPort.h"
#include "framework/draw/PixelCompositing.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"

namespace Tarvo {

// Along and cap values are measured inward from both ends of the frame, near and far ones from the
// side that Place starts at, and the thumb's before and after from its position. One row thus
// serves all four directions.
struct CKelboSlider::Metrics {
  std::int32_t margin, cross;
  std::int32_t trackAlong, trackNear, trackFar;
  std::int32_t capBegin, capEnd;
  std::int32_t thumbBefore, thumbAfter, thumbNear, thumbFar;
  std::int32_t fillAlong, fillNear, fillFar;
  std::int32_t tick;
  const char* groove[2][3];  // horizontal, vertical: begin, middle, end
  const char* thumb[4];      // down, up, right, left
};

namespace {

// Control size matters only to the standard look, which unknown styles also get. The result, 0 to
// 3, indexes kMetrics, kMargins and kCross alike.
std::int32_t StyleIndex(std::int32_t style, std::int32_t controlSize) {
  if (style == kSlider_Block) return 2;
  if (style == kSlider_Sabrel) return 3;
  return controlSize == kControlSize_Large ? 1 : 0;
}

// Takes x from 0 to 1: a quarter of the way from 0 to 200 is 50. The mask wraps and does not
// clamp.
std::uint8_t Lerp(double x, std::uint8_t u, std::uint8_t v) {
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(std::round((1 - x) * u + x * v)) & 0xFF);
}

std::uint8_t Byte(std::uint32_t colour, int index) { return static_cast<std::uint8_t>(colour >> (16 - 8 * index)); }

// Each byte may be given under its RGB, CMY or HSV letter, and the first one found in that order
// wins, so "color1_r" hides "color1_h". Nothing is converted here; the fill mode decides later
// what the bytes mean. A value of 300 is stored as 255, and a missing one as the fallback.
std::uint32_t ColourOf(const CLayoutItem& item, const char* prefix, std::uint8_t fallback) {
  static const char* const kChannels[3][3] = {{"r", "c", "h"}, {"g", "m", "s"}, {"b", "y", "v"}};
  std::uint8_t bytes[3] = {fallback, fallback, fallback};
  for (int i = 0; i < 3; ++i)
    for (const char* channel : kChannels[i]) {
      std::int32_t v = 0;
      if (item.FindInt(std::string(prefix) + channel, v)) {
        bytes[i] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
        break;
      }
    }
  return SliderColour(bytes[0], bytes[1], bytes[2]);
}

// Counts both ends and takes them in either order: 0 to 100 gives 101, 10 to 0 gives 11.
std::int32_t PositionsOf(double minimum, double maximum) {
  return static_cast<std::int32_t>(std::fabs(std::round(maximum) - std::round(minimum))) + 1;
}

}  // namespace

// The rows follow StyleIndex and are filled by position, so the fields of Metrics cannot be
// reordered without reordering every row. The first two numbers of each row are repeated in
// LengthFor and CrossSizeFor and must stay equal to them.
const CKelboSlider::Metrics& CKelboSlider::GetMetrics() const {
  static const Metrics kMetrics[4] = {
      {6,
       12,
       4,
       3,
       7,
       4,
       6,
       3,
       4,
       1,
       12,
       6,
       4,
       6,
       12,
       {{"SliderGrooveLeft.png", "SliderGrooveHMid.png", "SliderGrooveRight.png"},
        {"SliderGrooveTop.png", "SliderGrooveVMid.png", "SliderGrooveBottom.png"}},
       {"SliderDnButtonSm.png", "SliderUpButtonSm.png", "SliderRtButtonSm.png", "SliderLfButtonSm.png"}},
      {8,
       16,
       6,
       5,
       9,
       6,
       8,
       4,
       5,
       0,
       16,
       8,
       6,
       8,
       16,
       {{"SliderGrooveLeft.png", "SliderGrooveHMid.png", "SliderGrooveRight.png"},
        {"SliderGrooveTop.png", "SliderGrooveVMid.png", "SliderGrooveBottom.png"}},
       {"SliderDnButtonLg.png", "SliderUpButtonLg.png", "SliderRtButtonLg.png", "SliderLfButtonLg.png"}},
      {4,
       16,
       3,
       6,
       10,
       3,
       4,
       4,
       5,
       0,
       16,
       4,
       7,
       9,
       16,
       {{"Slider2GrooveLeft.png", "Slider2GrooveHMid.png", "Slider2GrooveRight.png"},
        {"Slider2GrooveTop.png", "Slider2GrooveVMid.png", "Slider2GrooveBottom.png"}},
       {"Slider2DnButton.png", "Slider2UpButton.png", "Slider2RtButton.png", "Slider2LfButton.png"}},
      {6,
       12,
       4,
       3,
       9,
       4,
       7,
       6,
       7,
       0,
       12,
       6,
       6,
       8,
       12,
       {{"Slider3GrooveLeft.png", "Slider3GrooveHMid.png", "Slider3GrooveRight.png"},
        {"Slider3GrooveTop.png", "Slider3GrooveVMid.png", "Slider3GrooveBottom.png"}},
       {"Slider3DnButton.png", "Slider3UpButton.png", "Slider3RtButton.png", "Slider3LfButton.png"}},
  };
  return kMetrics[StyleIndex(fStyle, GetControlSize())];
}

CKelboSlider::CKelboSlider(CView* super, const CLayoutItem& item)
    : CCustomSlider(super, item),
      fStyle(item.GetInt("slider_style", 0)),
      fTicks(ReadSliderTicks(item, 0)),
      fTickValue(item.GetDouble("slider_tick_loc", 0)),
      fFill(item.GetInt("slider_fill", 0)),
      fColour1(ColourOf(item, "color1_", 0)),
      fColour2(ColourOf(item, "color2_", 255)) {
  FinishConstruction();
}

CKelboSlider::CKelboSlider(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                           const CNumber& value, const CNumber& minimum, const CNumber& maximum)
    : CKelboSlider(super, frame, options, binding, id, kSlider_Standard, 0, 0, kTicks_None, CNumber(0.0), value,
                   minimum, maximum) {}

CKelboSlider::CKelboSlider(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                           std::int32_t controlSize, std::int32_t orientation, const CNumber& value,
                           const CNumber& minimum, const CNumber& maximum)
    : CKelboSlider(super, frame, options, binding, id, kSlider_Standard, controlSize, orientation, kTicks_None,
                   CNumber(0.0), value, minimum, maximum) {}

CKelboSlider::CKelboSlider(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                           std::int32_t controlSize, std::int32_t orientation, std::int32_t ticks,
                           const CNumber& tickValue, const CNumber& value, const CNumber& minimum,
                           const CNumber& maximum)
    : CKelboSlider(super, frame, options, binding, id, kSlider_Standard, controlSize, orientation, ticks, tickValue,
                   value, minimum, maximum) {}

CKelboSlider::CKelboSlider(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                           std::int32_t style, std::int32_t controlSize, std::int32_t orientation, std::int32_t ticks,
                           const CNumber& tickValue, const CNumber& value, const CNumber& minimum,
                           const CNumber& maximum)
    : CCustomSlider(super, frame, options, binding, id, controlSize, orientation, value, minimum, maximum),
      fStyle(style),
      fTicks(ticks),
      fTickValue(tickValue) {
  FinishConstruction();
}

// Defined where CMemoryPixmap is complete, because destroying fStrip deletes one.
CKelboSlider::~CKelboSlider() = default;

// Called from the constructor bodies, when fStyle is already set; GetMetrics depends on it, so
// earlier geometry could use another style's row.
void CKelboSlider::FinishConstruction() {
  SetInvalidOnActivate(true);
  SetDrawBuffer(true);
  UpdatePosition();
}

const char* CKelboSlider::GetThumbImageName() const {
  const Metrics& m = GetMetrics();
  if (IsHorizontal()) return m.thumb[PointsDownOrRight() ? 0 : 1];
  return m.thumb[PointsDownOrRight() ? 2 : 3];
}

// One unit per position plus a margin at both ends: 101 positions in the small standard look need
// 2 * 6 + 1 + 100 = 113. Fewer than one position counts as one.
std::int32_t CKelboSlider::LengthFor(std::int32_t style, std::int32_t controlSize, std::int32_t positions) {
  static const std::int32_t kMargins[4] = {6, 8, 4, 6};
  return 2 * kMargins[StyleIndex(style, controlSize)] + 1 + std::max(positions - 1, 0);
}

std::uint32_t CKelboSlider::ReadFillColour(const CLayoutItem& item, const char* prefix, std::uint8_t fallback) {
  return ColourOf(item, prefix, fallback);
}

std::int32_t CKelboSlider::CrossSizeFor(std::int32_t style, std::int32_t controlSize) {
  static const std::int32_t kCross[4] = {12, 16, 16, 12};
  return kCross[StyleIndex(style, controlSize)];
}

// `begin` and `end` are frame coordinates, while the edges are distances from the top or left, or
// from the bottom or right when the slider points up or left. For edges 3 and 7, a horizontal
// slider from 20 to 32 gets 23 to 27 pointing down and 25 to 29 pointing up.
CRectL CKelboSlider::Place(std::int32_t begin, std::int32_t end, std::int32_t nearEdge, std::int32_t farEdge) const {
  const CRectL b = GetFrame();
  if (IsHorizontal()) {
    if (PointsDownOrRight()) return CRectL{begin, b.top + nearEdge, end, b.top + farEdge};
    return CRectL{begin, b.bottom - farEdge, end, b.bottom - nearEdge};
  }
  if (PointsDownOrRight()) return CRectL{b.left + nearEdge, begin, b.left + farEdge, end};
  return CRectL{b.right - farEdge, begin, b.right - nearEdge, end};
}

// Both ends are positions the thumb can take, hence the extra 1: a frame from 0 to 113 with margin
// 6 gives 6 to 106, which is 100 steps. A frame too short for its margins gives an end equal to
// the start, never below it.
void CKelboSlider::GetTrackRange(std::int32_t& start, std::int32_t& end) const {
  const CRectL b = GetFrame();
  const std::int32_t m = GetMetrics().margin;
  start = (IsHorizontal() ? b.left : b.top) + m;
  end = std::max((IsHorizontal() ? b.right : b.bottom) - m - 1, start);
}

// trackAlong is smaller than margin in every row, so the groove reaches past the outermost thumb
// positions.
void CKelboSlider::GetTrackRegion(CRegion& region) const {
  const CRectL b = GetFrame();
  const Metrics& m = GetMetrics();
  const std::int32_t lo = IsHorizontal() ? b.left : b.top, hi = IsHorizontal() ? b.right : b.bottom;
  region.SetRect(Place(lo + m.trackAlong, hi - m.trackAlong, m.trackNear, m.trackFar));
}

// The after distance is one more than the before distance, which centres the thumb: position 50
// with 3 and 4 covers 47 up to but not including 54.
void CKelboSlider::GetThumbRegion(CRegion& region, std::int32_t position) const {
  const Metrics& m = GetMetrics();
  region.SetRect(Place(position - m.thumbBefore, position + m.thumbAfter, m.thumbNear, m.thumbFar));
}

// Covers the whole length of the frame, margins included, and 2 units more than the cross size,
// cut back to the frame.
bool CKelboSlider::TrackContains(const CPointL& point) const {
  const CRectL b = GetFrame();
  const std::int32_t lo = IsHorizontal() ? b.left : b.top, hi = IsHorizontal() ? b.right : b.bottom;
  CRectL strip = Place(lo, hi, 0, GetMetrics().cross + 2);
  strip = CRectL{std::max(strip.left, b.left), std::max(strip.top, b.top), std::min(strip.right, b.right),
                 std::min(strip.bottom, b.bottom)};
  return point.x >= strip.left && point.x < strip.right && point.y >= strip.top && point.y < strip.bottom;
}

void CKelboSlider::GetTickRegion(CRegion& region, std::int32_t position) const {
  region.SetRect(Place(position, position + 1, 0, GetMetrics().tick));
}

bool CKelboSlider::GetFillRect(CRectL& rect) const {
  const CRectL b = GetFrame();
  const Metrics& m = GetMetrics();
  const std::int32_t lo = IsHorizontal() ? b.left : b.top, hi = IsHorizontal() ? b.right : b.bottom;
  rect = Place(lo + m.fillAlong, hi - m.fillAlong, m.fillNear, m.fillFar);
  return !rect.IsEmpty();
}

bool CKelboSlider::GetBlockMarkRect(CRectL& rect, std::int32_t position) const {
  rect = Place(position - 1, position + 2, 4, 14);
  return fStyle == kSlider_Block && !rect.IsEmpty();
}

void CKelboSlider::GetFillColour(double x, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
  const std::uint8_t a1 = Byte(fColour1, 0), b1 = Byte(fColour1, 1), c1 = Byte(fColour1, 2);
  const std::uint8_t a2 = Byte(fColour2, 0), b2 = Byte(fColour2, 1), c2 = Byte(fColour2, 2);
  // Grey is what remains for kSliderFill_None, an unknown mode or a custom fill without a
  // function; a custom function also starts from it.
  red = green = blue = 128;
  switch (fFill) {
    case kSliderFill_Custom:
      if (fFillFunction) fFillFunction(x, &red, &green, &blue, this, fFillData);
      return;
    case kSliderFill_SolidRGB: red = a1, green = b1, blue = c1; return;
    case kSliderFill_SolidCMY:
      red = static_cast<std::uint8_t>(255 - a1), green = static_cast<std::uint8_t>(255 - b1),
      blue = static_cast<std::uint8_t>(255 - c1);
      return;
    case kSliderFill_SolidHSV:
      red = a1, green = b1, blue = c1;
      PixHSVToRGB(&red, &green, &blue);
      return;
    case kSliderFill_GradientRGB:
    case kSliderFill_GradientCMY:
    case kSliderFill_GradientHSV:
      // Blending happens on the stored bytes and conversion comes after. For HSV the hue runs
      // straight between its two bytes, so halfway from 250 to 10 is 130 and not a hue near 0.
      red = Lerp(x, a1, a2), green = Lerp(x, b1, b2), blue = Lerp(x, c1, c2);
      if (fFill == kSliderFill_GradientCMY)
        red = static_cast<std::uint8_t>(255 - red), green = static_cast<std::uint8_t>(255 - green),
        blue = static_cast<std::uint8_t>(255 - blue);
      if (fFill == kSliderFill_GradientHSV) PixHSVToRGB(&red, &green, &blue);
      return;
    default: return;
  }
}

void CKelboSlider::SetFill(std::int32_t fill, std::uint32_t colour1, std::uint32_t colour2, SliderFillFunction function,
                           std::uint32_t data, bool drawNow) {
  // Equal arguments do nothing at all, so when a custom function would return new colours for the
  // same data, InvalidateFill is the call to use.
  if (fill == fFill && colour1 == fColour1 && colour2 == fColour2 && function == fFillFunction && data == fFillData)
    return;
  fFill = fill;
  fColour1 = colour1;
  fColour2 = colour2;
  fFillFunction = function;
  fFillData = data;
  fStripValid = false;
  if (fill == kSliderFill_None) fStrip.reset();
  if (!IsVisible()) return;
  if (drawNow)
    DrawNowAll(true);
  else
    RefreshAll();
}

void CKelboSlider::InvalidateFill(bool drawNow) {
  fStripValid = false;
  if (!IsVisible()) return;
  if (drawNow)
    DrawNowAll(true);
  else
    RefreshAll();
}

void CKelboSlider::SetTick(std::int32_t ticks, const CNumber& tickValue, bool drawNow) {
  fTicks = ticks;
  fTickValue = tickValue;
  if (!IsVisible()) return;
  if (drawNow)
    DrawNowAll(true);
  else
    RefreshAll();
}

void CKelboSlider::DrawFill(const CRectL& rect) {
  if (!IsEnabled() || !IsViewActive()) return;
  // The strip is a single pixel thick, since the colour varies only along the slider; DrawPixmap
  // is given the full rectangle as destination.
  const std::int32_t w = IsHorizontal() ? (rect.right - rect.left) : 1,
                     h = IsHorizontal() ? 1 : (rect.bottom - rect.top);
  if (fStrip && (fStrip->GetWidth() != w || fStrip->GetHeight() != h)) fStrip.reset();
  if (!fStrip) {
    fStrip = std::make_unique<CMemoryPixmap>(8, w, h, 3, 1, 0);
    fStripValid = false;
  }
  if (!fStripValid) {
    const std::int32_t n = std::max(w, h);
    std::uint8_t* base = fStrip->GetBaseAddress();
    const std::int64_t plane = fStrip->GetPlaneBytes();
    for (std::int32_t i = 0; i < n; ++i) {
      std::uint8_t r = 0, g = 0, b = 0;
      // Dividing by n - 1 makes the first pixel 0 and the last exactly 1; a one-pixel strip would
      // divide by zero and takes 0.
      GetFillColour(n > 1 ? static_cast<double>(i) / (n - 1) : 0.0, r, g, b);
      const std::int64_t at = IsHorizontal() ? fStrip->GetByteOffset(i, 0) : fStrip->GetByteOffset(0, i);
      // Red, green and blue lie in separate planes, each a whole plane's bytes after the one
      // before.
      base[at] = r;
      base[plane + at] = g;
      base[2 * plane + at] = b;
    }
    fStripValid = true;
  }
  if (CSystemPort* port = GetPort()) port->DrawPixmap(*fStrip, CRectL{0, 0, w, h}, rect);
}

void CKelboSlider::DrawTick(const CRegion&, const CRegion& tick, std::int32_t) {
  CSystemPort* port = GetPort();
  if (!port || !IsEnabled() || !IsViewActive()) return;
  port->FillRegion(tick, *GetDrawTools(true)->GetShadowFill());
}

void CKelboSlider::DrawTrack(const CRegion&, const CRegion& track) {
  CSystemPort* port = GetPort();
  if (!port) return;
  const Metrics& m = GetMetrics();
  const CRectL b = GetFrame();
  const std::int32_t lo = IsHorizontal() ? b.left : b.top, hi = IsHorizontal() ? b.right : b.bottom;
  const char* const* names = m.groove[IsHorizontal() ? 0 : 1];
  // Caps keep their length and the middle picture takes the rest: from 0 to 113 the small standard
  // look gives 4, 6, 107 and 109.
  const std::int32_t stops[4] = {lo + m.capBegin, lo + m.capEnd, hi - m.capEnd, hi - m.capBegin};
  for (int i = 0; i < 3; ++i)
    port->DrawPicture(CPicture("PICn", names[i]), Place(stops[i], stops[i + 1], m.trackNear, m.trackFar));
  (void)track;
  CRectL fill;
  if (fFill != kSliderFill_None && GetFillRect(fill)) DrawFill(fill);
}

void CKelboSlider::DrawThumb(const CRegion&, const CRegion& thumb, std::int32_t position) {
  CSystemPort* port = GetPort();
  if (!port) return;
  const std::uint32_t state = GetSliderState();
  const CStateImage image(GetThumbImageName());
  port->DrawPicture(
      image.GetImage(IsEnabled(), IsViewActive(), (state & kState_Inside) != 0, (state & kState_Hot) != 0),
      thumb.GetBounds());
  CRectL mark;
  if (fFill == kSliderFill_None || !GetBlockMarkRect(mark, position)) return;
  std::int32_t start = 0, end = 0;
  GetTrackRange(start, end);
  std::uint8_t r = 0, g = 0, bl = 0;
  // The mark takes the fill's colour at the thumb: position 31 on a track from 6 to 106 is 0.25. A
  // track of a single position would divide by zero and uses 0.
  GetFillColour(start < end ? static_cast<double>(position - start) / (end - start) : 0.0, r, g, bl);
  port->FillRect(mark, CFillTool(CColor(r, g, bl), 0));
}

void CKelboSlider::DrawContents(const CViewRegion& region) {
  const CRegion& update = region.GetRegion();
  const std::int32_t p = GetThumbPosition();
  CRegion track, thumb, overlap;
  GetTrackRegion(track);
  GetThumbRegion(thumb, p);
  DrawBackdrop(region);
  // The overlap only decides whether a part is painted; DrawTrack, DrawTick and DrawThumb ignore
  // it and paint the part whole. The parts cover one another, so the thumb must come last to stay
  // on top.
  if (CRegion::Intersect(track, update, overlap) && overlap.IsNotEmpty()) DrawTrack(overlap, track);
  if (fTicks != kTicks_None) {
    CRegion tick;
    GetTickRegion(tick, ValueToPosition(fTickValue));
    if (CRegion::Intersect(tick, update, overlap) && overlap.IsNotEmpty()) DrawTick(overlap, tick, p);
  }
  if (CRegion::Intersect(thumb, update, overlap) && overlap.IsNotEmpty()) DrawThumb(overlap, thumb, p);
}

CPointL CKelboSlider::SizeForPositions(std::int32_t positions) const {
  const std::int32_t length = LengthFor(fStyle, GetControlSize(), positions);
  const std::int32_t cross = GetMetrics().cross;
  return IsHorizontal() ? CPointL{length, cross} : CPointL{cross, length};
}

// Beyond 101 positions the minimum stops growing, so a range of 0 to 1000 asks for no more room
// than 0 to 100.
CPointL CKelboSlider::GetMinSize() const {
  return SizeForPositions(std::min(PositionsOf(fMinimum.GetDouble(), fMaximum.GetDouble()), 101));
}

// Short ranges are widened to 51 positions and long ones cut to 201.
CPointL CKelboSlider::GetDefaultSize() const {
  return SizeForPositions(std::clamp(PositionsOf(fMinimum.GetDouble(), fMaximum.GetDouble()), 51, 201));
}

void CPaneBuilder<CKelboSlider>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  if (item.width == kLayoutUnset || item.height == kLayoutUnset) {
    const std::int32_t style = item.GetInt("slider_style", 0), size = ReadControlSize(item, 0);
    const std::int32_t orient = ReadControlOrient(item, 0);
    // Only 2, 3 and 4 are treated as vertical.
    const bool horizontal = orient < 2 || orient > 4;
    // An explicit count is used as it stands; the limits of 33 and 303 apply to the count derived
    // from the range. For 0 to 1000 in the small standard look that is 303 positions and a length
    // of 12 + 1 + 302 = 315.
    const std::int32_t n =
        item.GetInt("slider_positions",
                    std::clamp(PositionsOf(ReadSliderNumber(item, "slider_minimum", "number_minimum").GetDouble(),
                                           ReadSliderNumber(item, "slider_maximum", "number_maximum").GetDouble()),
                               33, 303));
    const std::int32_t length = CKelboSlider::LengthFor(style, size, n);
    const std::int32_t cross = CKelboSlider::CrossSizeFor(style, size);
    if (item.width == kLayoutUnset) item.width = horizontal ? length : cross;
    if (item.height == kLayoutUnset) item.height = horizontal ? cross : length;
  }
  CPaneClassBuilder::AdjustSize(super, context);
}

}  // namespace Tarvo
