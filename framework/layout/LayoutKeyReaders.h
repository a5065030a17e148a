// Readers of the layout keys that more than one class uses: each fixes its
// key's type, its default and its fallbacks, so that a key means the same
// for every view class. A chain of keys ("frame_size_left", then
// "frame_size_x", then "frame_size") takes the most specific key given. An
// option word starts from its flags key (or the default), lets each of its
// boolean keys that is given set or clear its bit, then clears the
// forced-off bits and sets the forced-on ones. None of them raises errors.
// The view, frame-size, scroller and size-box readers live beside the item
// (CLayoutItem.h, LayoutFrameReaders.h).
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/drawing/CRect.h"
#include "framework/core/messaging/CNumber.h"
#include "framework/core/messaging/CObjID.h"

namespace Tarvo {

class CFont;
class CLayoutItem;
class CPicture;
class CStateImage;

// One boolean key of an option word and its bit; an inverted key clears
// the bit when true.
struct CLayoutOptionBit {
  const char* key;
  std::uint32_t bit;
  bool inverted = false;
};
std::uint32_t ReadOptionWord(const CLayoutItem& item, const char* flagsKey, const CLayoutOptionBit* bits,
                             std::size_t count, std::uint32_t fallback, std::uint32_t on, std::uint32_t off);

// The first of `keys` (a null-terminated list) that is given, else the
// default.
std::int32_t ReadIntChain(const CLayoutItem& item, const char* const* keys, std::int32_t fallback);
double ReadDoubleChain(const CLayoutItem& item, const char* const* keys, double fallback);
bool ReadBoolChain(const CLayoutItem& item, const char* const* keys, bool fallback);

// View and window keys.
std::int32_t ReadTipPlacement(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadWindowStyle(const CLayoutItem& item, std::int32_t fallback);
std::uint32_t ReadWindowFeatures(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on, std::uint32_t off);
bool ReadWindowAutoOpen(const CLayoutItem& item, bool fallback);

// Identifier keys.
CObjID ReadObjectID(const CLayoutItem& item, CObjID fallback);
CObjID ReadMessageID(const CLayoutItem& item, CObjID fallback);
// Command and menu identifiers: a text names one in its own range.
CObjID ReadItemID(const CLayoutItem& item, CObjID fallback);
CObjID ReadCommandID(const CLayoutItem& item, CObjID fallback);
CObjID ReadMenuID(const CLayoutItem& item, CObjID fallback);
CObjID ReadToolSet(const CLayoutItem& item, CObjID fallback);

// Frame, pad and white space.
std::int32_t ReadFrameSizeLeft(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadFrameSizeTop(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadFrameSizeRight(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadFrameSizeBottom(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadInteriorWidth(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadInteriorHeight(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadPadWidth(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadPadHeight(const CLayoutItem& item, std::int32_t fallback);
CRectL ReadPad(const CLayoutItem& item, const CRectL& fallback);
CRectL ReadWhiteSpace(const CLayoutItem& item, const CRectL& fallback);

// Text keys.
std::string ReadText(const CLayoutItem& item, const std::string& fallback);
std::string ReadTitle(const CLayoutItem& item, const std::string& fallback);
std::string ReadLabel(const CLayoutItem& item, const std::string& fallback);
std::int32_t ReadTextAlign(const CLayoutItem& item, std::int32_t fallback);
// "text_align_x", then "text_align".
std::int32_t ReadTextAlignX(const CLayoutItem& item, std::int32_t fallback);
// "text_align_y" only.
std::int32_t ReadTextAlignY(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadTextTrim(const CLayoutItem& item, std::int32_t fallback);
// "text_framed" true clears the no-frame bit.
std::uint32_t ReadTextOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on, std::uint32_t off);
std::int32_t ReadTextWidth(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadTextCharacters(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadTextDigits(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadTextLines(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadMaxCharacters(const CLayoutItem& item, std::int32_t fallback);
// How a growing text field grows: its anchor, and its least and largest
// width (characters) and height (lines).
std::int32_t ReadGrowAnchor(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadMinGrowWidth(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadMaxGrowWidth(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadMinGrowLines(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadMaxGrowLines(const CLayoutItem& item, std::int32_t fallback);
std::uint32_t ReadStaticOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on, std::uint32_t off);
CPointL ReadIconOffset(const CLayoutItem& item, const CPointL& fallback);
// A picture or state-image set by a key: a text names the resource, an
// integer is its number (low 16 bits), the unset value the empty one.
bool FindLayoutPicture(const CLayoutItem& item, const char* key, CPicture& out);
bool FindLayoutStateImage(const CLayoutItem& item, const char* key, CStateImage& out);
// "icon"; empty when missing.
CPicture ReadIconPicture(const CLayoutItem& item);
CStateImage ReadIcon(const CLayoutItem& item);

// Fonts: a kFont value (0 and unknown values: the system font), else the
// default.
CFont* ReadFont(const CLayoutItem& item, const char* key, CFont* fallback);
CFont* ReadTextFont(const CLayoutItem& item);
CFont* ReadLabelFont(const CLayoutItem& item);
CFont* ReadBoldLabelFont(const CLayoutItem& item);
CFont* ReadControlFont(const CLayoutItem& item);
CFont* ReadPushButtonFont(const CLayoutItem& item);
CFont* ReadMenuFont(const CLayoutItem& item);
CFont* ReadMenuBarFont(const CLayoutItem& item);

// Controls and buttons.
std::int32_t ReadControlSize(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadControlOrient(const CLayoutItem& item, std::int32_t fallback);
std::string ReadButtonLabel(const CLayoutItem& item, const std::string& fallback);
std::int32_t ReadButtonKind(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadButtonValue(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadButtonStyle(const CLayoutItem& item, std::int32_t fallback);
// "default_button", then "ok_button"; the default button reads them the
// other way round.
bool ReadOKButton(const CLayoutItem& item, bool fallback);
bool ReadDefaultButton(const CLayoutItem& item, bool fallback);
bool ReadCancelButton(const CLayoutItem& item, bool fallback);
bool ReadTriState(const CLayoutItem& item, bool fallback);
std::int32_t ReadMaxItems(const CLayoutItem& item, std::int32_t fallback);
std::uint32_t ReadRadioOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on, std::uint32_t off);
std::uint32_t ReadComboOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on, std::uint32_t off);
std::uint32_t ReadListOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on, std::uint32_t off);
std::int32_t ReadTabStyle(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadToolFrame(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadEnclosureIndex(const CLayoutItem& item, std::int32_t fallback);
bool ReadProgressAutoHide(const CLayoutItem& item, bool fallback);

// Numbers.
CNumber ReadNumberValue(const CLayoutItem& item, const CNumber& fallback);
CNumber ReadNumberMinimum(const CLayoutItem& item, const CNumber& fallback);
CNumber ReadNumberMaximum(const CLayoutItem& item, const CNumber& fallback);
std::uint32_t ReadNumberFormat(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on, std::uint32_t off);
std::int32_t ReadDecimalDigits(const CLayoutItem& item, std::int32_t fallback);
CNumber ReadIncrement(const CLayoutItem& item, const CNumber& fallback);
CNumber ReadMinorIncrement(const CLayoutItem& item, const CNumber& fallback);
// "major_increment", else ten minor increments (of 1 when none is given).
CNumber ReadMajorIncrement(const CLayoutItem& item);
CNumber ReadSliderValue(const CLayoutItem& item, const CNumber& fallback);
CNumber ReadSliderMinimum(const CLayoutItem& item, const CNumber& fallback);
CNumber ReadSliderMaximum(const CLayoutItem& item, const CNumber& fallback);
CNumber ReadSliderTickLoc(const CLayoutItem& item, const CNumber& fallback);
std::int32_t ReadSliderPositions(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadSliderStyle(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadSliderOrientation(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadSliderTicks(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadSliderFill(const CLayoutItem& item, std::int32_t fallback);
std::uint32_t ReadAngleSliderOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on,
                                     std::uint32_t off);
double ReadAngleOffset(const CLayoutItem& item, double fallback);
double ReadAngleRange(const CLayoutItem& item, double fallback);
CNumber ReadScrollPage(const CLayoutItem& item, const CNumber& fallback);
CNumber ReadScrollButtonIncrement(const CLayoutItem& item, const CNumber& fallback);
CNumber ReadScrollPageIncrement(const CLayoutItem& item, const CNumber& fallback);
double ReadPopupPosX(const CLayoutItem& item, double fallback);
double ReadPopupPosY(const CLayoutItem& item, double fallback);
double ReadMenuPosX(const CLayoutItem& item, double fallback);
double ReadMenuPosY(const CLayoutItem& item, double fallback);
// Three 8-bit channels at bits 16, 8 and 0, each from the first given of
// its keys ("color1_r", "_c", "_h"; "_g", "_m", "_s"; "_b", "_y", "_v"),
// clamped to 0 to 255.
std::uint32_t ReadColor1(const CLayoutItem& item, std::uint32_t fallback);
std::uint32_t ReadColor2(const CLayoutItem& item, std::uint32_t fallback);

// Scale, resolution and zoom.
double ReadScale(const CLayoutItem& item, double fallback);
double ReadScaleX(const CLayoutItem& item, double fallback);
double ReadScaleY(const CLayoutItem& item, double fallback);
double ReadResolutionX(const CLayoutItem& item, double fallback);
double ReadResolutionY(const CLayoutItem& item, double fallback);
double ReadBaseResolutionX(const CLayoutItem& item, double fallback);
double ReadBaseResolutionY(const CLayoutItem& item, double fallback);
double ReadLocalResolutionX(const CLayoutItem& item, double fallback);
double ReadLocalResolutionY(const CLayoutItem& item, double fallback);
double ReadZoom(const CLayoutItem& item, double fallback);
double ReadZoomMin(const CLayoutItem& item, double fallback);
double ReadZoomMax(const CLayoutItem& item, double fallback);
bool ReadFitInView(const CLayoutItem& item, bool fallback);
std::int32_t ReadFitInViewCushion(const CLayoutItem& item, std::int32_t fallback);

// Cells.
std::int32_t ReadCellCount(const CLayoutItem& item, std::int32_t fallback);
CPointL ReadCellCounts(const CLayoutItem& item, const CPointL& fallback);
CPointL ReadCellSize(const CLayoutItem& item, const CPointL& fallback);
CPointL ReadCellSpacing(const CLayoutItem& item, const CPointL& fallback);
std::uint32_t ReadCellOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on, std::uint32_t off);

// Geometry from the item's record: the side, else its axis, else the
// general value, else the default.
std::int32_t GetCushionLeft(const CLayoutItem& item, std::int32_t fallback);
std::int32_t GetCushionTop(const CLayoutItem& item, std::int32_t fallback);
std::int32_t GetCushionRight(const CLayoutItem& item, std::int32_t fallback);
std::int32_t GetCushionBottom(const CLayoutItem& item, std::int32_t fallback);
CRectL GetCushions(const CLayoutItem& item, const CRectL& fallback);
std::int32_t GetMarginLeft(const CLayoutItem& item, std::int32_t fallback);
std::int32_t GetMarginTop(const CLayoutItem& item, std::int32_t fallback);
std::int32_t GetMarginRight(const CLayoutItem& item, std::int32_t fallback);
std::int32_t GetMarginBottom(const CLayoutItem& item, std::int32_t fallback);
CRectL GetMargins(const CLayoutItem& item, const CRectL& fallback);

// from + (to - from) x sin(t x pi/2), rounded half away from zero, then
// limited to at most `to` and at least `from`.
std::int32_t EaseBetween(std::int32_t from, std::int32_t to, double t);

}  // namespace Tarvo
