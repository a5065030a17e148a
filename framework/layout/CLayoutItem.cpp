/*
 * Stores an item's attributes as a record of integer fields and as a map of keys, and reads the
 * keys back as integers, booleans, doubles, IDs and strings. The typed readers go through
 * FindValue, which prefers the item's own keys to those of the attached scope and marks text set
 * by hand. Hand-written text is parsed strictly when it is read, with names looked up in a
 * process-wide table of constants; other values are used as already evaluated. The Find forms
 * return false and leave the output untouched when there is no usable value, and the Get forms
 * then return the fallback. The free functions combine these readers into view options, tips,
 * cushions and the interior rectangle.
 */
#include "framework/layout/CLayoutItem.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "framework/layout/CExpressionScope.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/layout/NamedConstants.h"
#include "framework/windows/CView.h"

namespace Tarvo {

namespace {

// Filled on first use, so it is ready even for a caller that runs during static initialisation. If
// a name occurs twice in kNamedConstants, the later value stays.
std::map<std::string, std::int32_t>& Constants() {
  static std::map<std::string, std::int32_t> constants = [] {
    std::map<std::string, std::int32_t> c;
    for (const NamedConstant& n : kNamedConstants) c[n.name] = n.value;
    return c;
  }();
  return constants;
}

// Only spaces and tabs are removed; a line break stays and makes a number or a boolean word fail
// to match.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Reads one term of a sum: a decimal or hex number, otherwise the name of a constant. "-0x10"
// loses its sign, then its prefix, reads 16 in base 16 and gives -16.
bool ParseTerm(std::string_view term, std::int64_t& out) {
  term = Trim(term);
  if (term.empty()) return false;
  bool negative = false;
  if (term.front() == '-') negative = true, term.remove_prefix(1);
  int base = 10;
  // More than two characters are required, so that a bare "0x" is not cut down to nothing.
  if (term.size() > 2 && term[0] == '0' && (term[1] == 'x' || term[1] == 'X')) base = 16, term.remove_prefix(2);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(term.data(), term.data() + term.size(), v, base);
  // The number must use up the whole term. "12px" stops at the p, is not taken as 12, and is then
  // tried as a constant's name.
  if (ec == std::errc() && end == term.data() + term.size()) {
    out = negative ? -v : v;
    return true;
  }
  // A minus sign is accepted before a number only, not before a constant's name.
  if (negative) return false;
  std::int32_t c = 0;
  if (!LookUpLayoutConstant(std::string(term), c)) return false;
  out = c;
  return true;
}

}  // namespace

bool LookUpLayoutConstant(const std::string& name, std::int32_t& value) {
  auto it = Constants().find(name);
  if (it == Constants().end()) return false;
  value = it->second;
  return true;
}

// Replaces a built-in constant of the same name too, since both live in one map, and the new value
// holds for every later lookup in the process.
void DefineLayoutConstant(const std::string& name, std::int32_t value) { Constants()[name] = value; }

// The row order matters: ResetRecord gives the first five fields 0 and the rest kLayoutUnset.
// Adding a row means changing the count here and in that loop, and a row placed among the first
// five shifts which fields start at 0.
const CLayoutItem::RecordField CLayoutItem::kRecord[37] = {
    {"placement", nullptr, &CLayoutItem::placement},
    {"horizontal", nullptr, &CLayoutItem::horizontal},
    {"vertical", nullptr, &CLayoutItem::vertical},
    {"child_horizontal", nullptr, &CLayoutItem::childHorizontal},
    {"child_vertical", nullptr, &CLayoutItem::childVertical},
    {"width", nullptr, &CLayoutItem::width},
    {"height", nullptr, &CLayoutItem::height},
    {"left", nullptr, &CLayoutItem::left},
    {"top", nullptr, &CLayoutItem::top},
    {"right", nullptr, &CLayoutItem::right},
    {"bottom", nullptr, &CLayoutItem::bottom},
    {"left_offset", nullptr, &CLayoutItem::leftOffset},
    {"top_offset", nullptr, &CLayoutItem::topOffset},
    {"margin", nullptr, &CLayoutItem::margin},
    {"margin_width", nullptr, &CLayoutItem::marginWidth},
    {"margin_height", nullptr, &CLayoutItem::marginHeight},
    {"margin_left", nullptr, &CLayoutItem::marginLeft},
    {"margin_top", nullptr, &CLayoutItem::marginTop},
    {"margin_right", nullptr, &CLayoutItem::marginRight},
    {"margin_bottom", nullptr, &CLayoutItem::marginBottom},
    {"outset", nullptr, &CLayoutItem::outset},
    {"outset_width", "width_outset", &CLayoutItem::outsetWidth},
    {"outset_height", "height_outset", &CLayoutItem::outsetHeight},
    {"outset_left", "left_outset", &CLayoutItem::outsetLeft},
    {"outset_top", "top_outset", &CLayoutItem::outsetTop},
    {"outset_right", "right_outset", &CLayoutItem::outsetRight},
    {"outset_bottom", "bottom_outset", &CLayoutItem::outsetBottom},
    {"cushion", nullptr, &CLayoutItem::cushion},
    {"cushion_x", nullptr, &CLayoutItem::cushionX},
    {"cushion_y", nullptr, &CLayoutItem::cushionY},
    {"cushion_left", nullptr, &CLayoutItem::cushionLeft},
    {"cushion_top", nullptr, &CLayoutItem::cushionTop},
    {"cushion_right", nullptr, &CLayoutItem::cushionRight},
    {"cushion_bottom", nullptr, &CLayoutItem::cushionBottom},
    {"spacing", nullptr, &CLayoutItem::spacing},
    {"inset", nullptr, &CLayoutItem::inset},
    {"top_inset", nullptr, &CLayoutItem::topInset},
};

void CLayoutItem::ResetRecord() {
  // kLayoutUnset lets a reader tell a missing size or position from a written 0, as
  // GetLayoutInterior does.
  for (std::size_t i = 0; i < 37; ++i) this->*kRecord[i].field = i < 5 ? 0 : kLayoutUnset;
}

CLayoutItem& CLayoutItem::Set(const std::string& key, const std::string& value) {
  // The text is stored unparsed and evaluated at each read, so a constant defined after this call
  // still counts.
  fValues[key] = Value{kLayoutUnset, value, true};
  return *this;
}

CLayoutItem& CLayoutItem::Set(const std::string& key, std::int64_t value) {
  // Keeps the low 32 bits. A flag word such as 0x80000000 is stored as -2147483648, and casting
  // back to unsigned restores the same bits.
  fValues[key] = Value{static_cast<std::int32_t>(static_cast<std::uint32_t>(value)), std::string(), false};
  return *this;
}

std::optional<CLayoutItem::ValueRef> CLayoutItem::FindValue(const std::string& key) const {
  // The item's own key hides one of the same name in the scope. Scope values are marked as not
  // hand-written, so the readers take their integer without parsing text.
  if (auto it = fValues.find(key); it != fValues.end())
    return ValueRef{it->second.integer, it->second.text, it->second.handWritten};
  if (fScope)
    if (const auto* v = fScope->Find(key.data(), key.size())) return ValueRef{v->integer, v->text, false};
  return std::nullopt;
}

std::optional<std::string> CLayoutItem::Find(const std::string& key) const {
  const auto v = FindValue(key);
  if (!v) return std::nullopt;
  // A key set as an integer has an empty text, so the answer is an empty string, neither its
  // digits nor nullopt.
  return std::string(v->text);
}

bool CLayoutItem::FindInt(const std::string& key, std::int32_t& out) const {
  const auto value = FindValue(key);
  if (!value) return false;
  if (!value->handWritten) {
    out = value->integer;
    return true;
  }
  // Hand-written integers may be sums: "0x10 + 4" splits at the plus into 16 and 4 and gives 20.
  std::string_view rest(value->text);
  std::int64_t sum = 0;
  while (true) {
    const std::size_t plus = rest.find('+');
    std::int64_t term = 0;
    // One bad term fails the whole value. An empty one counts as bad, so "4+" and an empty text
    // are not found and GetInt answers its fallback.
    if (!ParseTerm(rest.substr(0, plus), term)) return false;
    sum += term;
    // The range covers both signed and unsigned 32-bit values, so "0xFFFFFFFF" is accepted and
    // comes out as -1. The check follows each term, so a running sum that leaves the range fails
    // even if a later term would bring it back.
    if (sum > 0xFFFFFFFFLL || sum < -0x80000000LL) return false;
    if (plus == std::string_view::npos) break;
    rest.remove_prefix(plus + 1);
  }
  out = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum));
  return true;
}

std::int32_t CLayoutItem::GetInt(const std::string& key, std::int32_t fallback) const {
  std::int32_t v = fallback;
  return FindInt(key, v) ? v : fallback;
}

bool CLayoutItem::FindBool(const std::string& key, bool& out) const {
  const auto value = FindValue(key);
  if (!value) return false;
  if (!value->handWritten) {
    out = value->integer != 0;
    return true;
  }
  // Only these six words count, in lower case. "True" or "2" is treated as not found, and GetBool
  // then answers the fallback.
  const std::string_view v = Trim(value->text);
  if (v == "true" || v == "yes" || v == "1") {
    out = true;
    return true;
  }
  if (v == "false" || v == "no" || v == "0") {
    out = false;
    return true;
  }
  return false;
}

bool CLayoutItem::GetBool(const std::string& key, bool fallback) const {
  bool v = fallback;
  return FindBool(key, v) ? v : fallback;
}

bool CLayoutItem::FindDouble(const std::string& key, double& out) const {
  const auto value = FindValue(key);
  if (!value) return false;
  if (value->handWritten) {
    // A text written by hand must be one finite number and nothing else.
    const std::string_view v = Trim(value->text);
    double number = 0;
    const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), number);
    // from_chars also reads "inf" and "nan", which the finite check turns away. "1.5" passes,
    // while "1.5x" fails because the end is not reached.
    if (v.empty() || error != std::errc() || end != v.data() + v.size() || !std::isfinite(number)) return false;
    out = number;
    return true;
  }
  // A value without text is read from its integer. An unset integer counts as found and gives 0.0,
  // not the caller's fallback.
  if (value->text.empty()) {
    out = value->integer == kLayoutUnset ? 0.0 : static_cast<double>(value->integer);
    return true;
  }
  // A layout's text counts by the number it starts with.
  std::string_view v(value->text);
  while (!v.empty() && (v.front() == ' ' || (v.front() >= '\t' && v.front() <= '\r'))) v.remove_prefix(1);
  // from_chars takes no plus sign, so a leading one is dropped: "+2.5 px" gives 2.5. In "+-5" the
  // plus is kept, so the parse fails and the result is 0.
  if (v.size() > 1 && v.front() == '+' && v[1] != '-') v.remove_prefix(1);
  double number = 0;
  const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), number);
  // Text that starts with no number still counts as found, with the value 0, unlike hand-written
  // text, which is refused.
  out = error == std::errc() && std::isfinite(number) ? number : 0.0;
  return true;
}

double CLayoutItem::GetDouble(const std::string& key, double fallback) const {
  double v = fallback;
  return FindDouble(key, v) ? v : fallback;
}

bool CLayoutItem::FindID(const std::string& key, CObjID& out) const {
  const auto value = FindValue(key);
  if (!value) return false;
  // A text takes precedence over the integer. With neither a text nor a set integer, the key
  // counts as found and gives a default CObjID, not the fallback.
  if (!value->text.empty())
    out = CObjID(std::string(value->text).c_str());
  else
    out = value->integer == kLayoutUnset ? CObjID() : CObjID::FromNumber(static_cast<std::uint32_t>(value->integer));
  return true;
}

CObjID CLayoutItem::GetID(const std::string& key, CObjID fallback) const {
  CObjID v = fallback;
  return FindID(key, v) ? v : fallback;
}

namespace {

template <class Range>
CObjID RangedID(const CLayoutItem& item, const std::string& key, CObjID fallback) {
  std::string name;
  // Only a non-empty name is turned into an ID with the Range tag. A key set as an integer has
  // empty text, so it goes on to GetID, which uses the number as it stands.
  if (item.FindString(key, name) && !name.empty()) return CObjID(Range{}, name.c_str());
  return item.GetID(key, fallback);
}

}  // namespace

CObjID CLayoutItem::GetCommandID(const std::string& key, CObjID fallback) const {
  return RangedID<CCommandRange>(*this, key, fallback);
}

CObjID CLayoutItem::GetMenuID(const std::string& key, CObjID fallback) const {
  return RangedID<CMenuRange>(*this, key, fallback);
}

bool CLayoutItem::FindString(const std::string& key, std::string& out) const {
  const auto value = FindValue(key);
  if (!value) return false;
  out = std::string(value->text);
  return true;
}

std::string CLayoutItem::GetString(const std::string& key, const std::string& fallback) const {
  std::string v = fallback;
  return FindString(key, v) ? v : fallback;
}

std::uint32_t ReadViewOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t add,
                              std::uint32_t remove) {
  static constexpr CLayoutOptionBit kKeys[] = {
      {"view_invisible", kView_Invisible},
      {"view_disabled", kView_Disabled},
      {"view_target", kView_Target},
      {"view_bullseye", kView_Bullseye},
      {"view_tabstop", kView_TabStop},
      {"view_target_ring", kView_TargetRing},
      {"view_context_click", kView_ContextClick},
      {"view_invalid_on_activate", kView_InvalidOnActivate},
      {"view_draw_buffer", kView_DrawBuffer},
      {"view_draw_parts", kView_DrawParts},
      {"view_chunky_scroll", kView_ChunkyScroll},
      {"view_entire_scroll", kView_EntireScroll},
      {"view_big_coordinates", kView_BigCoordinates},
      {"view_ignore_mouse_events", kView_IgnoreMouseEvents},
      {"view_multi_on_mouse_up", kView_MultiOnMouseUp},
      {"view_no_focus_on_click", kView_NoFocusOnClick},
      {"view_no_tab_navigate", kView_NoTabNavigate},
      {"view_supress_surrenders", kView_SupressSurrenders},
  };
  return ReadOptionWord(item, "view_options", kKeys, std::size(kKeys), fallback, add, remove);
}

std::uint32_t ReadViewBinding(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t add,
                              std::uint32_t remove) {
  // A bit both forced on and off ends up set.
  return (item.GetFlags("view_binding", fallback) & ~remove) | add;
}

std::int32_t ReadViewBoundsWidth(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("view_bounds_width", fallback);
}

std::int32_t ReadViewBoundsHeight(const CLayoutItem& item, std::int32_t fallback) {
  return item.GetInt("view_bounds_height", fallback);
}

CObjID ReadViewID(const CLayoutItem& item, CObjID fallback) { return item.GetID("view_id", fallback); }

void ReadViewTips(const CLayoutItem& item, CView& view) {
  static const struct {
    const char* platform;
    const char* plain;
    std::int32_t kind;
  } kTips[] = {
      {"view_tip_win", "view_tip", kTip_General},
      {"view_tip_enabled_win", "view_tip_enabled", kTip_Enabled},
      {"view_tip_disabled_win", "view_tip_disabled", kTip_Disabled},
      {"view_help_win", "view_help", kTip_GeneralHelp},
      {"view_help_enabled_win", "view_help_enabled", kTip_EnabledHelp},
      {"view_help_disabled_win", "view_help_disabled", kTip_DisabledHelp},
  };
  const std::int32_t placement = item.GetInt("tip_placement", kTip_PlaceDefault);
  for (const auto& t : kTips) {
    std::optional<std::string> text = item.Find(t.platform);
    // The plain key is tried only when the platform key is absent. A platform key that is present
    // but empty still hides it.
    if (!text) text = item.Find(t.plain);
    if (text) view.AddPlacedTip(CString::FromUTF8(*text), placement, t.kind);
  }
}

namespace {

std::int32_t Cushion(const CLayoutItem& item, const char* side, const char* axis, std::int32_t fallback) {
  // The narrowest key wins: side, then axis, then "cushion", then the fallback. With cushion 4,
  // cushion_x 8 and cushion_right 2, the left is 8, the right 2 and the top 4. A value that cannot
  // be read as an integer gives way to the next wider key.
  const std::int32_t all = item.GetInt("cushion", fallback);
  return item.GetInt(side, item.GetInt(axis, all));
}

}  // namespace

std::int32_t ReadCushionLeft(const CLayoutItem& item, std::int32_t fallback) {
  return Cushion(item, "cushion_left", "cushion_x", fallback);
}
std::int32_t ReadCushionTop(const CLayoutItem& item, std::int32_t fallback) {
  return Cushion(item, "cushion_top", "cushion_y", fallback);
}
std::int32_t ReadCushionRight(const CLayoutItem& item, std::int32_t fallback) {
  return Cushion(item, "cushion_right", "cushion_x", fallback);
}
std::int32_t ReadCushionBottom(const CLayoutItem& item, std::int32_t fallback) {
  return Cushion(item, "cushion_bottom", "cushion_y", fallback);
}

CRectL GetLayoutInterior(const CLayoutItem& item, const CView* super) {
  // With a super, "frame_interior" takes over completely: the super supplies the rectangle, and
  // the item's position, size and cushions are not used.
  if (super && item.Has("frame_interior")) {
    CRectL rect;
    super->GetInteriorRect(rect, item.GetInt("frame_interior", kInterior_FrameInterior));
    return rect;
  }
  const std::int32_t cl = ReadCushionLeft(item, 0), ct = ReadCushionTop(item, 0);
  const std::int32_t cr = ReadCushionRight(item, 0), cb = ReadCushionBottom(item, 0);
  CRectL r;
  // The cushions shrink the item's frame from both sides. With left 10, width 100 and cushions of
  // 5, left becomes 15 and right 15 + 100 - 5 - 5 = 105. An unset left or top starts at 0 with no
  // cushion added, and an unset width or height gives an empty extent.
  r.left = item.left == kLayoutUnset ? 0 : item.left + cl;
  r.top = item.top == kLayoutUnset ? 0 : item.top + ct;
  r.right = item.width == kLayoutUnset ? r.left : r.left + item.width - cl - cr;
  r.bottom = item.height == kLayoutUnset ? r.top : r.top + item.height - ct - cb;
  if (super) {
    const CRectL b = super->GetBounds();
    // The item's position counts from the super's top left corner, so the rectangle is moved by
    // the origin of the super's bounds, which need not be (0, 0).
    r.Offset(b.left, b.top);
  }
  return r;
}

}  // namespace Tarvo
