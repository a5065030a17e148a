/*
 * Turns the keys of a layout item into typed values: a reader asks the item for one key, or for
 * several in order of precedence, and answers a fallback when none is found. ReadOptionWord and
 * the chain readers do the searching, and small local helpers hand them key lists and bit tables.
 * Pictures and fonts are made from the name or number found. The cushion and margin readers use
 * fields already stored in the item instead of keys. No state is kept between calls.
 */
#include "framework/layout/LayoutKeyReaders.h"

#include <algorithm>
#include <cmath>

#include "framework/draw/CDrawTools.h"
#include "framework/draw/CPicture.h"
#include "framework/draw/CStateImage.h"
#include "framework/layout/CLayoutItem.h"

namespace Tarvo {

// Builds the word in three steps: the whole word from `flagsKey` or the fallback, then the keys
// for single bits, then the caller's forced bits. With fallback 1, a true key for bit 2 and `off`
// 1, the word goes from 1 to 3 and ends as 2.
std::uint32_t ReadOptionWord(const CLayoutItem& item, const char* flagsKey, const CLayoutOptionBit* bits,
                             std::size_t count, std::uint32_t fallback, std::uint32_t on, std::uint32_t off) {
  std::uint32_t word = item.GetFlags(flagsKey, fallback);
  // The table is applied in order, so when two keys name the same bit and both are given, the
  // later entry decides.
  for (std::size_t i = 0; i < count; ++i) {
    bool set = false;
    // A missing key keeps the bit from the flags word; this differs from a key given as false,
    // which changes the bit.
    if (!item.FindBool(bits[i].key, set)) continue;
    // For an inverted entry the sense turns round: true clears the bit and false sets it.
    word = set != bits[i].inverted ? (word | bits[i].bit) : (word & ~bits[i].bit);
  }
  // Clearing comes before setting, so a bit in both `on` and `off` ends up set. Both override
  // whatever the item says.
  return (word & ~off) | on;
}

// The key array must end with a null pointer, since no count is passed. The first key found wins
// even if its value is 0, so the fallback stands for "no key given", not for "zero".
std::int32_t ReadIntChain(const CLayoutItem& item, const char* const* keys, std::int32_t fallback) {
  for (; *keys; ++keys) {
    std::int32_t v = 0;
    if (item.FindInt(*keys, v)) return v;
  }
  return fallback;
}

double ReadDoubleChain(const CLayoutItem& item, const char* const* keys, double fallback) {
  for (; *keys; ++keys) {
    double v = 0;
    if (item.FindDouble(*keys, v)) return v;
  }
  return fallback;
}

// A key found as false ends the search too; a later key that says true is not consulted.
bool ReadBoolChain(const CLayoutItem& item, const char* const* keys, bool fallback) {
  for (; *keys; ++keys) {
    bool v = false;
    if (item.FindBool(*keys, v)) return v;
  }
  return fallback;
}

namespace {

template <std::size_t N>
std::uint32_t Word(const CLayoutItem& item, const char* key, const CLayoutOptionBit (&bits)[N], std::uint32_t fallback,
                   std::uint32_t on, std::uint32_t off) {
  // The count comes from the array type, so a table can gain or lose entries without another
  // number to keep in step.
  return ReadOptionWord(item, key, bits, N, fallback, on, off);
}

std::int32_t Chain(const CLayoutItem& item, std::int32_t fallback, const char* a, const char* b = nullptr,
                   const char* c = nullptr) {
  // A null `b` or `c` ends the list early, which is how one function serves chains of one, two or
  // three keys. A key placed after a null would not be looked up.
  const char* const keys[] = {a, b, c, nullptr};
  return ReadIntChain(item, keys, fallback);
}

double ChainDouble(const CLayoutItem& item, double fallback, const char* a, const char* b = nullptr) {
  const char* const keys[] = {a, b, nullptr};
  return ReadDoubleChain(item, keys, fallback);
}

CNumber Number(const CLayoutItem& item, const CNumber& fallback, const char* a, const char* b = nullptr) {
  // The result is made from a double in either case, so even an unused fallback passes through
  // GetDouble on its way back.
  return CNumber(ChainDouble(item, fallback.GetDouble(), a, b));
}

// The first set of up to three record fields, else the default.
std::int32_t FirstSet(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t fallback) {
  // Only kLayoutUnset passes the choice on; 0 counts as set. Fields of unset, 0 and 8 give 0, not
  // 8.
  return a != kLayoutUnset ? a : b != kLayoutUnset ? b : c != kLayoutUnset ? c : fallback;
}

// Starts from the fallback and replaces just the bytes that have a key, so the other channels and
// the top eight bits stay as they were. With fallback 0x102030 and the green key at 300, the value
// is limited to 255 and the result is 0x10FF30.
std::uint32_t ReadColor(const CLayoutItem& item, const std::string& prefix, std::uint32_t fallback) {
  // Each row lists three endings for the same byte. The number is stored alike whichever ending
  // gave it; no conversion between colour models takes place.
  static constexpr const char* kChannels[3][3] = {{"r", "c", "h"}, {"g", "m", "s"}, {"b", "y", "v"}};
  std::uint32_t colour = fallback;
  for (int channel = 0; channel < 3; ++channel) {
    const std::string keys[3] = {prefix + kChannels[channel][0], prefix + kChannels[channel][1],
                                 prefix + kChannels[channel][2]};
    // The chain only borrows the characters of `keys`, so those strings must live as long as the
    // search below.
    const char* const chain[] = {keys[0].c_str(), keys[1].c_str(), keys[2].c_str(), nullptr};
    std::int32_t value = 0;
    bool given = false;
    // Stops at the first key found. With "color1_r" and "color1_c" both present, the "r" value is
    // used.
    for (const char* const* k = chain; *k && !given; ++k) given = item.FindInt(*k, value);
    if (!given) continue;
    // Gives 16, 8 and 0 for the three channels, the first in the highest of the three bytes.
    const int shift = 16 - 8 * channel;
    // Without the limit, a number above 255 or below 0 would spill into the bits of the
    // neighbouring channels when shifted.
    const auto byte = static_cast<std::uint32_t>(std::clamp<std::int32_t>(value, 0, 255));
    colour = (colour & ~(0xFFu << shift)) | (byte << shift);
  }
  return colour;
}

}  // namespace

std::int32_t ReadTipPlacement(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("tip_placement", fallback);
}
std::int32_t ReadWindowStyle(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("window_style", fallback);
}

// Two bits have two names each: "window_can_zoom" and "window_can_maximize" share 32,
// "window_can_collapse" and "window_can_minimize" share 64. The maximize and minimize keys stand
// later in the table and win when both names are given: zoom true with maximize false clears 32.
std::uint32_t ReadWindowFeatures(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on, std::uint32_t off) {
  static constexpr CLayoutOptionBit kBits[] = {
      {"window_can_close", 1},      {"window_can_move", 2},       {"window_can_size", 4},
      {"window_has_size_box", 8},   {"window_live_resize", 16},   {"window_can_zoom", 32},
      {"window_can_collapse", 64},  {"window_can_maximize", 32},  {"window_can_minimize", 64},
      {"window_can_target", 128},   {"window_can_bullseye", 256}, {"window_can_tabstop", 512},
      {"window_open_hidden", 1024}, {"window_auto_delete", 2048}, {"window_disable_owner", 4096},
      {"window_drop_files", 8192}};
  return Word(item, "window_features", kBits, fallback, on, off);
}

bool ReadWindowAutoOpen(const CLayoutItem& item, bool fallback) { return item.GetBool("window_auto_open", fallback); }

// The object, message and tool set readers use the item's general ID lookup, while the command and
// menu readers below use lookups of their own; keep the matching one when adding a key.
CObjID ReadObjectID(const CLayoutItem& item, CObjID fallback) { return item.GetID("object_id", fallback); }
CObjID ReadMessageID(const CLayoutItem& item, CObjID fallback) { return item.GetID("message_id", fallback); }
CObjID ReadToolSet(const CLayoutItem& item, CObjID fallback) { return item.GetID("tool_set", fallback); }

// Shares the command lookup with ReadCommandID but reads another key; neither falls back to the
// other's key.
CObjID ReadItemID(const CLayoutItem& item, CObjID fallback) { return item.GetCommandID("item_id", fallback); }
CObjID ReadCommandID(const CLayoutItem& item, CObjID fallback) { return item.GetCommandID("command_id", fallback); }
CObjID ReadMenuID(const CLayoutItem& item, CObjID fallback) { return item.GetMenuID("menu_id", fallback); }

// The four frame-size readers look for the side first, then the axis, then the common key. Left
// and right share the "x" key, top and bottom the "y" key.
std::int32_t ReadFrameSizeLeft(const CLayoutItem& item, std::int32_t fallback) {
  return Chain(item, fallback, "frame_size_left", "frame_size_x", "frame_size");
}
std::int32_t ReadFrameSizeTop(const CLayoutItem& item, std::int32_t fallback) {
  return Chain(item, fallback, "frame_size_top", "frame_size_y", "frame_size");
}
std::int32_t ReadFrameSizeRight(const CLayoutItem& item, std::int32_t fallback) {
  return Chain(item, fallback, "frame_size_right", "frame_size_x", "frame_size");
}
std::int32_t ReadFrameSizeBottom(const CLayoutItem& item, std::int32_t fallback) {
  return Chain(item, fallback, "frame_size_bottom", "frame_size_y", "frame_size");
}
std::int32_t ReadInteriorWidth(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("interior_width", fallback);
}
std::int32_t ReadInteriorHeight(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("interior_height", fallback);
}
std::int32_t ReadPadWidth(const CLayoutItem& item, std::int32_t fallback) { return item.GetInt("pad_width", fallback); }
std::int32_t ReadPadHeight(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("pad_height", fallback);
}

// The sides are resolved one by one with the same precedence as the frame sizes. With "pad" 4,
// "pad_x" 0 and "pad_left" 9, the left is 9, the right 0, and top and bottom 4. A side with none
// of its keys takes that side of the fallback.
CRectL ReadPad(const CLayoutItem& item, const CRectL& fallback) {
  return CRectL(Chain(item, fallback.left, "pad_left", "pad_x", "pad"),
                Chain(item, fallback.top, "pad_top", "pad_y", "pad"),
                Chain(item, fallback.right, "pad_right", "pad_x", "pad"),
                Chain(item, fallback.bottom, "pad_bottom", "pad_y", "pad"));
}

CRectL ReadWhiteSpace(const CLayoutItem& item, const CRectL& fallback) {
  return CRectL(Chain(item, fallback.left, "white_space_left", "white_space_x", "white_space"),
                Chain(item, fallback.top, "white_space_top", "white_space_y", "white_space"),
                Chain(item, fallback.right, "white_space_right", "white_space_x", "white_space"),
                Chain(item, fallback.bottom, "white_space_bottom", "white_space_y", "white_space"));
}

std::string ReadText(const CLayoutItem& item, const std::string& fallback) { return item.GetString("text", fallback); }
std::string ReadTitle(const CLayoutItem& item, const std::string& fallback) {
  return item.GetString("title", fallback);
}
std::string ReadLabel(const CLayoutItem& item, const std::string& fallback) {
  return item.GetString("label", fallback);
}
std::int32_t ReadTextAlign(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("text_align", fallback);
}
// Uses "text_align" when the horizontal key is missing; the vertical reader below has just its own
// key, so "text_align" does not reach it.
std::int32_t ReadTextAlignX(const CLayoutItem& item, std::int32_t fallback) {
  return Chain(item, fallback, "text_align_x", "text_align");
}
std::int32_t ReadTextAlignY(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("text_align_y", fallback);
}
std::int32_t ReadTextTrim(const CLayoutItem& item, std::int32_t fallback) { return item.GetInt("text_trim", fallback); }

// Bit 4 is stored inverted: "text_framed" true clears it and false sets it. The `on` and `off`
// masks are not inverted, so passing 4 in `on` has the effect of "text_framed" false.
std::uint32_t ReadTextOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on, std::uint32_t off) {
  static constexpr CLayoutOptionBit kBits[] = {
      {"text_multi_line", 1},       {"text_auto_grow", 2},      {"text_framed", 4, true},
      {"text_read_only", 8},        {"text_password", 16},      {"text_can_scroll", 32},
      {"text_return_is_enter", 64}, {"text_ignore_fkeys", 128}, {"text_no_range_alert", 256}};
  return Word(item, "text_options", kBits, fallback, on, off);
}

std::int32_t ReadTextWidth(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("text_width", fallback);
}
std::int32_t ReadTextCharacters(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("text_characters", fallback);
}
std::int32_t ReadTextDigits(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("text_digits", fallback);
}
std::int32_t ReadTextLines(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("text_lines", fallback);
}
std::int32_t ReadMaxCharacters(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("max_characters", fallback);
}
std::int32_t ReadGrowAnchor(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("grow_anchor", fallback);
}
// The minimum and maximum grow readers answer each value as given and do not compare them, so a
// caller that needs them in order must check.
std::int32_t ReadMinGrowWidth(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("min_grow_width", fallback);
}
std::int32_t ReadMaxGrowWidth(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("max_grow_width", fallback);
}
std::int32_t ReadMinGrowLines(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("min_grow_lines", fallback);
}
std::int32_t ReadMaxGrowLines(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("max_grow_lines", fallback);
}

std::uint32_t ReadStaticOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on, std::uint32_t off) {
  static constexpr CLayoutOptionBit kBits[] = {{"static_wrap", 1}, {"static_group_title", 2}};
  return Word(item, "static_options", kBits, fallback, on, off);
}

// Each axis falls back alone: "icon_offset" 3 with "icon_offset_y" 7 gives x 3 and y 7.
CPointL ReadIconOffset(const CLayoutItem& item, const CPointL& fallback) {
  return CPointL{Chain(item, fallback.x, "icon_offset_x", "icon_offset"),
                 Chain(item, fallback.y, "icon_offset_y", "icon_offset")};
}

namespace {

// Pictures and state images load the same way from a name or a number.
template <class T>
bool FindImage(const CLayoutItem& item, const char* key, T& out) {
  std::string name;
  // A missing key answers false and leaves `out` untouched, so the caller's default survives.
  if (!item.FindString(key, name)) return false;
  // A text that is not empty is taken as the image's name and ends the search before any number is
  // considered.
  if (!name.empty()) {
    out = T(name.c_str());
    return true;
  }
  const std::int32_t number = item.GetInt(key, kLayoutUnset);
  // Just the low 16 bits select the image, so 65537 becomes 1. When the key is present but gives
  // neither name nor number, `out` is replaced by an empty image.
  out = number == kLayoutUnset ? T() : T(static_cast<std::uint16_t>(number & 0xFFFF));
  // True means the key was present, not that an image was loaded; callers that need the image must
  // look at `out`.
  return true;
}

}  // namespace

bool FindLayoutPicture(const CLayoutItem& item, const char* key, CPicture& out) { return FindImage(item, key, out); }
bool FindLayoutStateImage(const CLayoutItem& item, const char* key, CStateImage& out) {
  return FindImage(item, key, out);
}

CPicture ReadIconPicture(const CLayoutItem& item) {
  CPicture picture;
  // The answer can be ignored here because a missing key leaves `picture` as it was constructed.
  FindLayoutPicture(item, "icon", picture);
  return picture;
}

CStateImage ReadIcon(const CLayoutItem& item) {
  CStateImage images;
  FindLayoutStateImage(item, "icon", images);
  return images;
}

// The key holds a number that GetStandardFont turns into a font. The fallback is a font already,
// so callers look it up before it is known whether it is needed.
CFont* ReadFont(const CLayoutItem& item, const char* key, CFont* fallback) {
  std::int32_t kind = 0;
  return item.FindInt(key, kind) ? GetStandardFont(kind) : fallback;
}
CFont* ReadTextFont(const CLayoutItem& item) { return ReadFont(item, "text_font", GetStandardFont(2)); }
CFont* ReadLabelFont(const CLayoutItem& item) { return ReadFont(item, "label_font", GetStandardFont(2)); }
// Falls back to standard font 3, where the text, label, control and push-button readers use 2.
CFont* ReadBoldLabelFont(const CLayoutItem& item) { return ReadFont(item, "bold_label_font", GetStandardFont(3)); }
CFont* ReadControlFont(const CLayoutItem& item) { return ReadFont(item, "control_font", GetStandardFont(2)); }
CFont* ReadPushButtonFont(const CLayoutItem& item) { return ReadFont(item, "push_button_font", GetStandardFont(2)); }
// Falls back through two keys: "menu_font", then "control_font", then standard font 2. The
// menu-bar reader does the same and does not look at "menu_font", so the two can differ.
CFont* ReadMenuFont(const CLayoutItem& item) { return ReadFont(item, "menu_font", ReadControlFont(item)); }
CFont* ReadMenuBarFont(const CLayoutItem& item) { return ReadFont(item, "menu_bar_font", ReadControlFont(item)); }

std::int32_t ReadControlSize(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("control_size", fallback);
}
std::int32_t ReadControlOrient(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("control_orient", fallback);
}
std::string ReadButtonLabel(const CLayoutItem& item, const std::string& fallback) {
  return item.GetString("button_label", fallback);
}
std::int32_t ReadButtonKind(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("button_kind", fallback);
}
std::int32_t ReadButtonValue(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("button_value", fallback);
}
std::int32_t ReadButtonStyle(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("button_style", fallback);
}
bool ReadOKButton(const CLayoutItem& item, bool fallback) {
  const char* const keys[] = {"default_button", "ok_button", nullptr};
  return ReadBoolChain(item, keys, fallback);
}
bool ReadDefaultButton(const CLayoutItem& item, bool fallback) {
  const char* const keys[] = {"ok_button", "default_button", nullptr};
  return ReadBoolChain(item, keys, fallback);
}
bool ReadCancelButton(const CLayoutItem& item, bool fallback) { return item.GetBool("cancel_button", fallback); }
bool ReadTriState(const CLayoutItem& item, bool fallback) { return item.GetBool("tri_state", fallback); }
std::int32_t ReadMaxItems(const CLayoutItem& item, std::int32_t fallback) { return item.GetInt("max_items", fallback); }

std::uint32_t ReadRadioOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on, std::uint32_t off) {
  static constexpr CLayoutOptionBit kBits[] = {{"radio_custom_items", 1}, {"radio_report_all", 2}};
  return Word(item, "radio_options", kBits, fallback, on, off);
}
std::uint32_t ReadComboOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on, std::uint32_t off) {
  static constexpr CLayoutOptionBit kBits[] = {{"combo_editable", 1}, {"combo_custom_items", 2}};
  return Word(item, "combo_options", kBits, fallback, on, off);
}
// A single key adjusts the word without disturbing the rest: "list_options" 3 with
// "list_multi_select" false gives 2.
std::uint32_t ReadListOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on, std::uint32_t off) {
  static constexpr CLayoutOptionBit kBits[] = {{"list_multi_select", 1},
                                               {"list_contiguous_select", 2},
                                               {"list_track_select", 4},
                                               {"list_track_range", 8},
                                               {"list_deselect_outside", 16}};
  return Word(item, "list_options", kBits, fallback, on, off);
}
std::int32_t ReadTabStyle(const CLayoutItem& item, std::int32_t fallback) { return item.GetInt("tab_style", fallback); }
std::int32_t ReadToolFrame(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("tool_frame", fallback);
}
std::int32_t ReadEnclosureIndex(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("enclosure_index", fallback);
}
bool ReadProgressAutoHide(const CLayoutItem& item, bool fallback) {
  return item.GetBool("progress_auto_hide", fallback);
}

CNumber ReadNumberValue(const CLayoutItem& item, const CNumber& fallback) {
  return Number(item, fallback, "number_value");
}
CNumber ReadNumberMinimum(const CLayoutItem& item, const CNumber& fallback) {
  return Number(item, fallback, "number_minimum");
}
CNumber ReadNumberMaximum(const CLayoutItem& item, const CNumber& fallback) {
  return Number(item, fallback, "number_maximum");
}

// The option keys are independent bits; the count of digits is a separate value, read by
// ReadDecimalDigits.
std::uint32_t ReadNumberFormat(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on, std::uint32_t off) {
  static constexpr CLayoutOptionBit kBits[] = {
      {"decimal_number", 1}, {"decimal_fixed", 2}, {"integer_pad", 4}, {"show_plus", 8}, {"wrap_around", 16}};
  return Word(item, "number_format", kBits, fallback, on, off);
}

std::int32_t ReadDecimalDigits(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("decimal_digits", fallback);
}
// This reader and ReadMinorIncrement accept the same two keys in opposite order. With only one of
// them given, both answer the same value; with both given, each prefers its own.
CNumber ReadIncrement(const CLayoutItem& item, const CNumber& fallback) {
  return Number(item, fallback, "increment", "minor_increment");
}
CNumber ReadMinorIncrement(const CLayoutItem& item, const CNumber& fallback) {
  return Number(item, fallback, "minor_increment", "increment");
}
CNumber ReadMajorIncrement(const CLayoutItem& item) {
  // The default is ten times the minor step, which itself defaults to 1: no keys give 10, and
  // "increment" 0.25 gives 2.5. A given "major_increment" is used as it stands, not multiplied.
  return Number(item, ReadMinorIncrement(item, CNumber(1)) * 10.0, "major_increment");
}
// Value, minimum and maximum of a slider accept the number keys as second choice, so an item
// described for a number field works for a slider too. The reverse does not hold: the number
// readers ignore the slider keys.
CNumber ReadSliderValue(const CLayoutItem& item, const CNumber& fallback) {
  return Number(item, fallback, "slider_value", "number_value");
}
CNumber ReadSliderMinimum(const CLayoutItem& item, const CNumber& fallback) {
  return Number(item, fallback, "slider_minimum", "number_minimum");
}
CNumber ReadSliderMaximum(const CLayoutItem& item, const CNumber& fallback) {
  return Number(item, fallback, "slider_maximum", "number_maximum");
}
CNumber ReadSliderTickLoc(const CLayoutItem& item, const CNumber& fallback) {
  return Number(item, fallback, "slider_tick_loc");
}
std::int32_t ReadSliderPositions(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("slider_positions", fallback);
}
std::int32_t ReadSliderStyle(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("slider_style", fallback);
}
std::int32_t ReadSliderOrientation(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("slider_orientation", fallback);
}
std::int32_t ReadSliderTicks(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("slider_ticks", fallback);
}
std::int32_t ReadSliderFill(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("slider_fill", fallback);
}

// These are three separate bits of one word; the offset and range of the angle come from the two
// readers that follow.
std::uint32_t ReadAngleSliderOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on,
                                     std::uint32_t off) {
  static constexpr CLayoutOptionBit kBits[] = {
      {"angle_slider_clockwise", 1}, {"angle_slider_bidirectional", 2}, {"angle_slider_pin_value", 4}};
  return Word(item, "angle_slider_options", kBits, fallback, on, off);
}

double ReadAngleOffset(const CLayoutItem& item, double fallback) { return item.GetDouble("angle_offset", fallback); }
double ReadAngleRange(const CLayoutItem& item, double fallback) { return item.GetDouble("angle_range", fallback); }
// Page size, button step and page step have one key each, and none is derived from another; the
// caller's fallbacks must supply any relation between them.
CNumber ReadScrollPage(const CLayoutItem& item, const CNumber& fallback) {
  return Number(item, fallback, "scroll_page");
}
CNumber ReadScrollButtonIncrement(const CLayoutItem& item, const CNumber& fallback) {
  return Number(item, fallback, "scroll_button_increment");
}
CNumber ReadScrollPageIncrement(const CLayoutItem& item, const CNumber& fallback) {
  return Number(item, fallback, "scroll_page_increment");
}
double ReadPopupPosX(const CLayoutItem& item, double fallback) { return item.GetDouble("popup_pos_x", fallback); }
double ReadPopupPosY(const CLayoutItem& item, double fallback) { return item.GetDouble("popup_pos_y", fallback); }
double ReadMenuPosX(const CLayoutItem& item, double fallback) { return item.GetDouble("menu_pos_x", fallback); }
double ReadMenuPosY(const CLayoutItem& item, double fallback) { return item.GetDouble("menu_pos_y", fallback); }
// The prefix ends with the underscore, so the channel letters complete the keys: "color1_r",
// "color1_g" and so on. Channels without a key keep the fallback's bytes.
std::uint32_t ReadColor1(const CLayoutItem& item, std::uint32_t fallback) {
  return ReadColor(item, "color1_", fallback);
}
std::uint32_t ReadColor2(const CLayoutItem& item, std::uint32_t fallback) {
  return ReadColor(item, "color2_", fallback);
}

double ReadScale(const CLayoutItem& item, double fallback) { return item.GetDouble("scale", fallback); }
// The axis key comes before the common one: "scale" 2 with "scale_x" 3 gives 3 for x and 2 for y,
// while ReadScale sees just "scale".
double ReadScaleX(const CLayoutItem& item, double fallback) { return ChainDouble(item, fallback, "scale_x", "scale"); }
double ReadScaleY(const CLayoutItem& item, double fallback) { return ChainDouble(item, fallback, "scale_y", "scale"); }
double ReadResolutionX(const CLayoutItem& item, double fallback) {
  return ChainDouble(item, fallback, "resolution_x", "resolution");
}
double ReadResolutionY(const CLayoutItem& item, double fallback) {
  return ChainDouble(item, fallback, "resolution_y", "resolution");
}
double ReadBaseResolutionX(const CLayoutItem& item, double fallback) {
  // The ordinary resolution is the fallback, so four keys are tried before the caller's value:
  // "base_resolution_x", "base_resolution", "resolution_x", "resolution". With "resolution" 144
  // alone, the base is 144 too.
  return ChainDouble(item, ReadResolutionX(item, fallback), "base_resolution_x", "base_resolution");
}
double ReadBaseResolutionY(const CLayoutItem& item, double fallback) {
  return ChainDouble(item, ReadResolutionY(item, fallback), "base_resolution_y", "base_resolution");
}
double ReadLocalResolutionX(const CLayoutItem& item, double fallback) {
  // Follows the same pattern as the base resolution but does not look at the base keys, so giving
  // a base alone does not change the local value.
  return ChainDouble(item, ReadResolutionX(item, fallback), "local_resolution_x", "local_resolution");
}
double ReadLocalResolutionY(const CLayoutItem& item, double fallback) {
  return ChainDouble(item, ReadResolutionY(item, fallback), "local_resolution_y", "local_resolution");
}
// The zoom is answered as given; it is not limited here to what ReadZoomMin and ReadZoomMax
// answer.
double ReadZoom(const CLayoutItem& item, double fallback) { return item.GetDouble("zoom", fallback); }
double ReadZoomMin(const CLayoutItem& item, double fallback) { return item.GetDouble("zoom_min", fallback); }
double ReadZoomMax(const CLayoutItem& item, double fallback) { return item.GetDouble("zoom_max", fallback); }
bool ReadFitInView(const CLayoutItem& item, bool fallback) { return item.GetBool("fit_in_view", fallback); }
std::int32_t ReadFitInViewCushion(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("fit_in_view_cushion", fallback);
}

std::int32_t ReadCellCount(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("cell_count", fallback);
}
// "cell_count" serves both axes here, and it is also the single number ReadCellCount answers. With
// "cell_count" 5 and "cell_count_x" 2, this gives 2 by 5 and ReadCellCount gives 5.
CPointL ReadCellCounts(const CLayoutItem& item, const CPointL& fallback) {
  return CPointL{Chain(item, fallback.x, "cell_count_x", "cell_count"),
                 Chain(item, fallback.y, "cell_count_y", "cell_count")};
}
CPointL ReadCellSize(const CLayoutItem& item, const CPointL& fallback) {
  return CPointL{Chain(item, fallback.x, "cell_size_x", "cell_size"),
                 Chain(item, fallback.y, "cell_size_y", "cell_size")};
}
CPointL ReadCellSpacing(const CLayoutItem& item, const CPointL& fallback) {
  return CPointL{Chain(item, fallback.x, "cell_spacing_x", "cell_spacing"),
                 Chain(item, fallback.y, "cell_spacing_y", "cell_spacing")};
}

// One word holds the layout bits, up to 16, and the selection bits, from 32 on. The selection bits
// do not have the same values as in ReadListOptions: multiple selection is 32 here and 1 there, so
// the words must not be exchanged.
std::uint32_t ReadCellOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t on, std::uint32_t off) {
  static constexpr CLayoutOptionBit kBits[] = {{"cell_flow_right", 1},         {"cell_one_dimension", 2},
                                               {"cell_size_variable", 4},      {"cell_variable_resizes", 8},
                                               {"cell_fill_empty", 16},        {"cell_multi_select", 32},
                                               {"cell_contiguous_select", 64}, {"cell_track_select", 128},
                                               {"cell_track_range", 256},      {"cell_deselect_outside", 512}};
  return Word(item, "cell_options", kBits, fallback, on, off);
}

// The cushion readers take fields of the item's record, so what counts is that the record was
// filled before the call. Left and right share cushionX, top and bottom cushionY. With cushionX 4,
// cushion 8 and the rest unset, the left is 4 and the top 8.
std::int32_t GetCushionLeft(const CLayoutItem& item, std::int32_t fallback) {
  return FirstSet(item.cushionLeft, item.cushionX, item.cushion, fallback);
}
std::int32_t GetCushionTop(const CLayoutItem& item, std::int32_t fallback) {
  return FirstSet(item.cushionTop, item.cushionY, item.cushion, fallback);
}
std::int32_t GetCushionRight(const CLayoutItem& item, std::int32_t fallback) {
  return FirstSet(item.cushionRight, item.cushionX, item.cushion, fallback);
}
std::int32_t GetCushionBottom(const CLayoutItem& item, std::int32_t fallback) {
  return FirstSet(item.cushionBottom, item.cushionY, item.cushion, fallback);
}
CRectL GetCushions(const CLayoutItem& item, const CRectL& fallback) {
  return CRectL(GetCushionLeft(item, fallback.left), GetCushionTop(item, fallback.top),
                GetCushionRight(item, fallback.right), GetCushionBottom(item, fallback.bottom));
}
// Works like the cushions, with marginWidth as the shared value for left and right and
// marginHeight for top and bottom. A margin set to 0 stays 0 and does not fall through to the
// common margin.
std::int32_t GetMarginLeft(const CLayoutItem& item, std::int32_t fallback) {
  return FirstSet(item.marginLeft, item.marginWidth, item.margin, fallback);
}
std::int32_t GetMarginTop(const CLayoutItem& item, std::int32_t fallback) {
  return FirstSet(item.marginTop, item.marginHeight, item.margin, fallback);
}
std::int32_t GetMarginRight(const CLayoutItem& item, std::int32_t fallback) {
  return FirstSet(item.marginRight, item.marginWidth, item.margin, fallback);
}
std::int32_t GetMarginBottom(const CLayoutItem& item, std::int32_t fallback) {
  return FirstSet(item.marginBottom, item.marginHeight, item.margin, fallback);
}
CRectL GetMargins(const CLayoutItem& item, const CRectL& fallback) {
  return CRectL(GetMarginLeft(item, fallback.left), GetMarginTop(item, fallback.top),
                GetMarginRight(item, fallback.right), GetMarginBottom(item, fallback.bottom));
}

// Moves from `from` to `to` along the first quarter of a sine wave, fast at first and slow at the
// end: from 0 to 100, t 0.5 gives 70.7 and so 71. Meant for t from 0 to 1; beyond 1 the sine turns
// back. The difference is taken in double, where that of two distant 32-bit integers cannot
// overflow.
std::int32_t EaseBetween(std::int32_t from, std::int32_t to, double t) {
  // pi/2 as a single-precision number.
  const double eased = double(from) + (double(to) - double(from)) * std::sin(t * 1.5707963705062866);
  // Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
  const double rounded = std::round(eased);
  // Casting a NaN, an infinity or a number too large for the integer type is undefined, so a
  // result that is not finite becomes `from` and others are first limited to a range that 64 bits
  // hold easily.
  std::int64_t v = std::isfinite(rounded) ? static_cast<std::int64_t>(std::clamp(rounded, -4.0e9, 4.0e9)) : from;
  // With `from` below `to`, these two lines keep the result between them; a negative t, for
  // example, ends at `from`. They also make the narrowing cast below exact, since both bounds are
  // 32-bit values.
  v = std::min<std::int64_t>(v, to);
  v = std::max<std::int64_t>(v, from);
  return static_cast<std::int32_t>(v);
}

}  // namespace Tarvo
