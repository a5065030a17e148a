/*
 * Lays a number field above a slider and keeps the two showing one value. The constructor places
 * both parts and records the offsets that GetInterior later uses for label areas. A change in
 * either part reaches HandleValue, which updates the other part and then hands the number up
 * through PassValueUp. Up and Down go to the slider through HandleKey, while SetAll pushes a value
 * and range from the owner down to both parts. The builder's AdjustSize uses the same static
 * measurements as the constructor, so a change to one must be matched in the other.
 */
#include "framework/widgets/CEditSlider.h"

#include <algorithm>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CEditNumber.h"
#include "framework/controls/CStaticText.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/widgets/CKelboSlider.h"

namespace Tarvo {

CObjID CEditSlider::EditID() { return CObjID("tarvo/editSlider/edit"); }
CObjID CEditSlider::SliderID() { return CObjID("tarvo/editSlider/slider"); }

// The length for a single position, less that one pixel, is split between the two ends. If one
// position takes 13 pixels, the margin is 6.
std::int32_t CEditSlider::TrackMargin(std::int32_t style) {
  return (CKelboSlider::LengthFor(style, kControlSize_Small, 1) - 1) / 2;
}

std::int32_t CEditSlider::CrossSize(std::int32_t style) {
  return CKelboSlider::CrossSizeFor(style, kControlSize_Small);
}

CPointL CEditSlider::FieldSize(const CLayoutItem& item, const CFont* font) {
  const CRectL space = ReadWhiteSpace(item, CRectL(1, 1, 1, 1));
  const std::int32_t zero = MeasureTextWidth(font, CString("0"));
  // The widest request wins, and one zero is the floor when the layout gives no size key. With a
  // zero 6 pixels wide and 5 digits the text takes 30, and the default white space makes the field
  // 38 wide.
  const std::int32_t text = std::max({ReadTextWidth(item, 0), zero, ReadTextDigits(item, 0) * zero,
                                      ReadTextCharacters(item, 0) * AverageCharWidth(font)});
  return CPointL{text + 2 + 2 + space.left + space.right + 2,
                 std::max(ReadTextLines(item, 1), 1) * MeasureLineHeight(font) + 2 + 2 + space.top + space.bottom};
}

CEditSlider::CEditSlider(CView* super, const CLayoutItem& item)
    : CEditSliderBase(super, item, CEditSliderValues::Read(item)) {
  const CEditSliderValues v = CEditSliderValues::Read(item);
  const std::int32_t style = item.GetInt("slider_style", 0);
  const std::int32_t indent = item.GetInt("edit_indent", 0);
  fTrackMargin = TrackMargin(style);
  const CRectL frame = GetFrame();
  const CPointL field = FieldSize(item, v.font);
  CRectL fieldFrame(frame.right - field.x, frame.top, frame.right, frame.top + field.y);
  // Both edges move by the same amount, so the field keeps its width while its right edge comes to
  // the end of the track.
  fieldFrame.left -= fTrackMargin + indent;
  fieldFrame.right -= fTrackMargin + indent;
  CRectL sliderFrame(frame.left, frame.bottom - CrossSize(style), frame.right, frame.bottom);
  // The slider grows upward into the free space, by at most 4 pixels and never over the field. A
  // gap of 6 leaves 2, a gap of 3 closes, and an overlap changes nothing.
  sliderFrame.top -= std::clamp(sliderFrame.top - fieldFrame.bottom, 0, 4);
  fFieldLeft = fieldFrame.left - frame.left;
  fFieldRight = frame.right - fieldFrame.right;
  fFieldBottom = fieldFrame.bottom - frame.top;
  fSliderTop = sliderFrame.top - frame.top;
  // The parts are made in this pane's own coordinates.
  const CRectL b = GetBounds();
  const CPointL shift{b.left - frame.left, b.top - frame.top};
  auto local = [&](CRectL r) {
    return CRectL(r.left + shift.x, r.top + shift.y, r.right + shift.x, r.bottom + shift.y);
  };
  MakeField(local(fieldFrame), ReadWhiteSpace(item, CRectL(1, 1, 1, 1)), kBind_FixedTopRight, EditID(), 0);
  fSlider = new CKelboSlider(this, local(sliderFrame), 0, kBind_XSizeable | kBind_Bottom, SliderID(), style,
                             kControlSize_Small, 1, v.ticks, v.tickValue, fValue, fMinimum, fMaximum);
  fSlider->SetTrackInBounds(true);
  fSlider->SetFill(item.GetInt("slider_fill", 0), CKelboSlider::ReadFillColour(item, "color1_", 0),
                   CKelboSlider::ReadFillColour(item, "color2_", 255), nullptr, 0, false);
  SetMultiOnMouseUp(true);
  double fallback = 0;
  // Without the key no default is set at all, which is different from a default of 0.
  if (item.FindDouble("slider_default", fallback)) fSlider->SetDefaultValue(CNumber(fallback));
}

CEditSlider::~CEditSlider() = default;

void CEditSlider::Initialize() {
  CPane::Initialize();
  // A label inside the edit slider focuses and scrubs it unless the layout
  // named other targets; only the first label is taken.
  for (CPane* sub : fSubViews) {
    auto* label = dynamic_cast<CStaticText*>(sub);
    if (!label) continue;
    // The two targets are tested separately, so a label that names only one of them still gets the
    // other from here.
    if (label->GetHotkeyID() == CObjID()) label->SetHotkeyID(GetID());
    if (label->GetScrubID() == CObjID()) label->SetScrubID(GetID());
    break;
  }
}

void CEditSlider::SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) {
  fValue = value;
  fMinimum = minimum;
  fMaximum = maximum;
  // The limits are applied before either part is told, so the field and the slider receive the
  // same value.
  Constrain();
  if (fField) fField->SetValueAndRange(fValue, fMinimum, fMaximum);
  if (fSlider) fSlider->SetAll(fValue, fMinimum, fMaximum);
}

void CEditSlider::SetMinorIncrement(const CNumber& increment) {
  // The copy kept here is what HandleKey steps by; the field holds its own, so both must be set.
  fMinorIncrement = increment;
  if (fField) fField->SetMinorIncrement(increment);
}

void CEditSlider::SetMajorIncrement(const CNumber& increment) {
  fMajorIncrement = increment;
  if (fField) fField->SetMajorIncrement(increment);
}

void CEditSlider::SetDefaultValue(const CNumber& value) {
  if (fSlider) fSlider->SetDefaultValue(value);
}

void CEditSlider::ClearDefaultValue() {
  if (fSlider) fSlider->ClearDefaultValue();
}

// The areas stop 4 pixels short of the field and start at the track margin. With a margin of 6 and
// the field 150 from the left, the left areas run from 6 to 146. Unknown kinds give area 0.
void CEditSlider::GetInterior(CRectL& rect, std::int32_t kind) const {
  const CRectL f = GetBounds();
  const std::int32_t leftEdge = f.left + fTrackMargin, leftEnd = f.left + fFieldLeft - 4;
  const std::int32_t rightStart = f.right - fFieldRight + 4, rightEdge = f.right - fTrackMargin;
  switch (kind) {
    case 1: rect = CRectL(leftEdge, f.top, leftEnd, f.top + fFieldBottom); break;
    case 2: rect = CRectL(rightStart, f.top, rightEdge, f.top + fSliderTop); break;
    case 3: rect = CRectL(rightStart, f.top, rightEdge, f.top + fFieldBottom); break;
    default: rect = CRectL(leftEdge, f.top, leftEnd, f.top + fSliderTop); break;
  }
}

CPointL CEditSlider::GetMinSize() const {
  if (!fField || !fSlider) return CPointL{0, 0};
  const CPointL slider = fSlider->GetMinSize(), field = fField->GetMinSize();
  // The parts are stacked, so the wider one sets the width and the heights add up with 2 pixels
  // between them.
  return CPointL{std::max(slider.x, field.x), slider.y + field.y + 2};
}

CPointL CEditSlider::GetDefaultSize() const {
  if (!fField || !fSlider) return CPointL{0, 0};
  const CPointL slider = fSlider->GetDefaultSize(), field = fField->GetDefaultSize();
  return CPointL{std::max(slider.x, field.x), slider.y + field.y + 2};
}

bool CEditSlider::HandleValue(const CValueMessage& message) {
  const auto* number = dynamic_cast<const CValMsg<CNumber>*>(&message);
  const bool fromField = fField && message.GetSender() == static_cast<CMessenger*>(fField);
  const bool fromSlider = fSlider && message.GetSender() == static_cast<CMessenger*>(fSlider);
  // Number messages from other senders, such as a control placed beside the field, and messages of
  // other types take the ordinary pane route.
  if (!number || (!fromField && !fromSlider)) return CPane::HandleValue(message);
  if (fromField && fSlider) {
    // The slider moves without a message of its own.
    fSlider->SetValue(number->GetNew());
    fSlider->DrawSelfNow();
  }
  if (fromSlider) {
    ShowInField(number->GetNew());
    FieldTakesTarget();
  }
  // The other part is already up to date here, so the owner finds both in step when it gets the
  // message.
  return PassValueUp(*number);
}

bool CEditSlider::HandleKey(const CKeyboardMessage& message) {
  const MSG& native = message.GetNative();
  // The keys arrive here because CStepField declines them. They are taken even when the value is
  // already at its limit.
  if (fSlider && IsLive() && native.message == WM_KEYDOWN && (native.wParam == VK_UP || native.wParam == VK_DOWN)) {
    const CNumber step = message.GetModifiers().Has(CKeyModifiers::kShift) ? fMajorIncrement : fMinorIncrement;
    if (native.wParam == VK_UP)
      fSlider->Increment(step);
    else
      fSlider->Decrement(step);
    return true;
  }
  return CPane::HandleKey(message);
}

void CPaneBuilder<CEditSlider>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  if (item.width == kLayoutUnset || item.height == kLayoutUnset) {
    const CEditSliderValues v = CEditSliderValues::Read(item);
    const std::int32_t style = item.GetInt("slider_style", 0);
    const std::int32_t m = CEditSlider::TrackMargin(style);
    const CPointL field = CEditSlider::FieldSize(item, v.font);
    // Whole steps counted with both ends, in 64 bits so that a wide range can be clamped before it
    // is narrowed.
    const std::int64_t span = CEditSlider::RoundedInteger(v.maximum) - CEditSlider::RoundedInteger(v.minimum) + 1;
    const auto positions = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        item.GetInt("slider_positions", static_cast<std::int32_t>(std::clamp<std::int64_t>(span, 33, 303))), 33, 303));
    // A range of 0 to 100 gives 101 positions, so a margin of 6 makes the length 113. A range of 0
    // to 10 is raised to 33 positions and gives 45.
    const std::int32_t length = 2 * m + 1 + std::max(positions - 1, 0);
    // Only unset sizes are filled in. The field needs the margin on both sides as well as its
    // indent, and may be what decides the width.
    if (item.width == kLayoutUnset) item.width = std::max(length, field.x + item.GetInt("edit_indent", 0) + 2 * m);
    if (item.height == kLayoutUnset) item.height = field.y + CEditSlider::CrossSize(style) + item.GetInt("edit_gap", 2);
  }
  CPaneClassBuilder::AdjustSize(super, context);
}

}  // namespace Tarvo
