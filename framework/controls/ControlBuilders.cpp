#include "framework/controls/ControlBuilders.h"

#include <algorithm>
#include <string>

#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"

namespace Tarvo {

namespace {

CString LabelOf(const CLayoutItem& item) {
  CString label = CString::FromUTF8(ReadButtonLabel(item, ""));
  label.Localize();
  return label;
}

std::int32_t LabelWidth(const CFont* font, const CString& label) { return MeasureLabelWidth(font, label); }

CRectL FrameOf(const CLayoutItem& item, CView* super) { return GetLayoutInterior(item, super); }

}  // namespace

// ------------------------------------------------------------ panes from layouts

CPushButton::CPushButton(CView* super, const CLayoutItem& item)
    : CPushButton(super, FrameOf(item, super), ReadViewOptions(item, 0, 0, 0), ReadViewBinding(item, 0, 0, 0),
                  ReadViewID(item, CObjID()), ReadPushButtonFont(item), LabelOf(item), ReadOKButton(item, false),
                  ReadCancelButton(item, false)) {
  ReadViewTips(item, *this);
}

CCheckButton::CCheckButton(CView* super, const CLayoutItem& item)
    : CCheckButton(super, FrameOf(item, super), ReadViewOptions(item, 0, 0, 0), ReadViewBinding(item, 0, 0, 0),
                   ReadViewID(item, CObjID()), ReadControlFont(item), LabelOf(item), false, ReadTriState(item, false)) {
  SetValue(static_cast<EButtonValue>(ReadButtonValue(item, 0)));
  ReadViewTips(item, *this);
}

CEditString::CEditString(CView* super, const CLayoutItem& item)
    : CEditString(super, FrameOf(item, super), ReadWhiteSpace(item, CRectL(1, 1, 1, 1)), ReadViewOptions(item, 0, 0, 0),
                  ReadViewBinding(item, 0, 0, 0), ReadViewID(item, CObjID()), ReadTextOptions(item, 0, 0, 0),
                  ReadTextFont(item), ReadTextAlignX(item, 0), ReadMaxCharacters(item, 0)) {
  ReadViewTips(item, *this);
  SetGrowLimits(ReadGrowAnchor(item, 0), ReadMinGrowWidth(item, 3), ReadMaxGrowWidth(item, 128),
                ReadMinGrowLines(item, 1), ReadMaxGrowLines(item, 3));
}

CEditNumber::CEditNumber(CView* super, const CLayoutItem& item)
    : CEditNumber(super, FrameOf(item, super), ReadWhiteSpace(item, CRectL(1, 1, 1, 1)), ReadViewOptions(item, 0, 0, 0),
                  ReadViewBinding(item, 0, 0, 0), ReadViewID(item, CObjID()), ReadTextOptions(item, 0, 0, 0),
                  ReadTextFont(item), ReadTextAlignX(item, 0), ReadMaxCharacters(item, 0),
                  ReadNumberFormat(item, 0, 0, 0), ReadDecimalDigits(item, 2), ReadNumberValue(item, 0),
                  ReadNumberMinimum(item, CNumber(-2147483647.0 - 1)), ReadNumberMaximum(item, CNumber(2147483647.0)),
                  ReadMinorIncrement(item, CNumber(1)), ReadMajorIncrement(item)) {
  ReadViewTips(item, *this);
}

CStaticText::CStaticText(CView* super, const CLayoutItem& item)
    : CStaticText(super, FrameOf(item, super), ReadViewOptions(item, 0, 0, 0), ReadViewBinding(item, 0, 0, 0),
                  ReadViewID(item, CObjID()), CString::FromUTF8(ReadText(item, ""))) {
  SetTextFont(ReadTextFont(item));
  SetAlignment(ReadTextAlignX(item, 0), ReadTextAlignY(item, 0));
  SetTrim(ReadTextTrim(item, 0));
  SetWrap((ReadStaticOptions(item, 0, 0, 0) & 1) != 0);
  SetScrubID(item.GetID("scrub_id", CObjID()));
  SetHotkeyID(item.GetID("hotkey_id", CObjID()));
  ReadViewTips(item, *this);
}

// ------------------------------------------------------------ builders

void CPaneBuilder<CPushButton>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  const CFont* font = ReadPushButtonFont(item);
  if (item.width == kLayoutUnset) item.width = ReadPadWidth(item, 26) + LabelWidth(font, LabelOf(item));
  if (item.height == kLayoutUnset) item.height = ReadPadHeight(item, 8) + MeasureLineHeight(font);
  CPaneClassBuilder::AdjustSize(super, context);
}

CPane* CPaneBuilder<CPushButton>::Create(CView* super, CLayoutContext& context) {
  return new CPushButton(super, context.GetItem());
}

void CPaneBuilder<CCheckButton>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  // A given pad adds to the box's room, where a push button's replaces it.
  if (item.width == kLayoutUnset)
    item.width =
        CCheckButton::GetTextPadding() + LabelWidth(ReadControlFont(item), LabelOf(item)) + ReadPadWidth(item, 0);
  if (item.height == kLayoutUnset) item.height = CCheckButton::GetHeight() + ReadPadHeight(item, 0);
  CPaneClassBuilder::AdjustSize(super, context);
}

CPane* CPaneBuilder<CCheckButton>::Create(CView* super, CLayoutContext& context) {
  return new CCheckButton(super, context.GetItem());
}

void CPaneBuilder<CEditString>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  const CFont* font = ReadTextFont(item);
  const bool framed = !(ReadTextOptions(item, 0, 0, 0) & CEditString::kEdit_NoFrame);
  const std::int32_t frame = framed ? 2 : 0;
  const CRectL space = ReadWhiteSpace(item, CRectL(1, 1, 1, 1));
  if (item.width == kLayoutUnset) {
    const std::int32_t zero = MeasureTextWidth(font, "0");
    std::int32_t text = std::max(ReadTextWidth(item, 0), zero);
    if (const std::int32_t digits = ReadTextDigits(item, 0); digits > 0) text = std::max(text, digits * zero);
    if (const std::int32_t characters = ReadTextCharacters(item, 0); characters > 0)
      text = std::max(text, characters * MeasureMaxCharWidth(font));
    item.width = text + 2 * frame + space.left + space.right + 2 + ReadPadWidth(item, 0);
  }
  if (item.height == kLayoutUnset)
    item.height = std::max(ReadTextLines(item, 1), 1) * MeasureLineHeight(font) + 2 * frame + space.top + space.bottom +
                  ReadPadHeight(item, 0);
  CPaneClassBuilder::AdjustSize(super, context);
}

CPane* CPaneBuilder<CEditString>::Create(CView* super, CLayoutContext& context) {
  return new CEditString(super, context.GetItem());
}

void CPaneBuilder<CStaticText>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  const CFont* font = ReadTextFont(item);
  CString text = CString::FromUTF8(ReadText(item, ""));
  text.Localize();
  const bool wrap = (ReadStaticOptions(item, 0, 0, 0) & 1) != 0;
  // A mnemonic's "&" takes no room.
  const std::int32_t width = LabelWidth(font, text) + 2;
  const std::int32_t line = MeasureLineHeight(font);
  if (item.width == kLayoutUnset) item.width = ReadPadWidth(item, 0) + (wrap ? std::min(width, 258) : width);
  if (item.height == kLayoutUnset) {
    const std::int32_t inside = item.width - ReadPadWidth(item, 0) - 2;
    const std::int32_t height = wrap ? std::max(MeasureWrappedHeight(font, text, std::max(inside, 1)), line) : line;
    item.height = ReadPadHeight(item, 0) + height;
  }
  CPaneClassBuilder::AdjustSize(super, context);
}

CPane* CPaneBuilder<CStaticText>::Create(CView* super, CLayoutContext& context) {
  return new CStaticText(super, context.GetItem());
}

CPane* CPaneBuilder<CEditNumber>::Create(CView* super, CLayoutContext& context) {
  return new CEditNumber(super, context.GetItem());
}

void RegisterControlBuilders() {
  static CPaneBuilder<CPushButton> pushButton;
  static CPaneBuilder<CCheckButton> checkButton;
  static CPaneBuilder<CEditString> editString;
  static CPaneBuilder<CEditNumber> editNumber;
  static CPaneBuilder<CStaticText> staticText;
  static CPaneBuilder<CRadioPopup> radioPopup;
  static CPaneBuilder<CListSheet> listSheet;
  static CPaneBuilder<CCellSheet> cellSheet;
  static CPaneBuilder<CZoomPanel> zoomPanel;
  static CPaneBuilder<CProgressBar> progressBar;
  static CPaneBuilder<CSystemPane, CPaneClassBuilder> systemPane("CSystemPane");
  (void)pushButton, (void)checkButton, (void)editString, (void)editNumber, (void)staticText, (void)radioPopup,
      (void)listSheet, (void)cellSheet, (void)zoomPanel, (void)progressBar, (void)systemPane;
}

}  // namespace Tarvo
