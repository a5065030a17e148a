#include "framework/layout/CLayoutItem.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "framework/windows/CView.h"

namespace Tarvo {

namespace {

std::map<std::string, std::int32_t>& Constants() {
  static std::map<std::string, std::int32_t> constants = [] {
    std::map<std::string, std::int32_t> c;
#define TARVO_CONSTANT(name) c[#name] = static_cast<std::int32_t>(name);
    TARVO_CONSTANT(kView_NoOptions)
    TARVO_CONSTANT(kView_Invisible)
    TARVO_CONSTANT(kView_Disabled)
    TARVO_CONSTANT(kView_Target)
    TARVO_CONSTANT(kView_Bullseye)
    TARVO_CONSTANT(kView_TabStop)
    TARVO_CONSTANT(kView_TargetRing)
    TARVO_CONSTANT(kView_ContextClick)
    TARVO_CONSTANT(kView_InvalidOnActivate)
    TARVO_CONSTANT(kView_DrawBuffer)
    TARVO_CONSTANT(kView_DrawParts)
    TARVO_CONSTANT(kView_ChunkyScroll)
    TARVO_CONSTANT(kView_EntireScroll)
    TARVO_CONSTANT(kView_BigCoordinates)
    TARVO_CONSTANT(kView_IgnoreMouseEvents)
    TARVO_CONSTANT(kView_MultiOnMouseUp)
    TARVO_CONSTANT(kView_NoFocusOnClick)
    TARVO_CONSTANT(kView_NoTabNavigate)
    TARVO_CONSTANT(kView_SupressSurrenders)
    TARVO_CONSTANT(kBind_XSizeable)
    TARVO_CONSTANT(kBind_YSizeable)
    TARVO_CONSTANT(kBind_XCenter)
    TARVO_CONSTANT(kBind_YCenter)
    TARVO_CONSTANT(kBind_Left)
    TARVO_CONSTANT(kBind_Top)
    TARVO_CONSTANT(kBind_Right)
    TARVO_CONSTANT(kBind_Bottom)
    TARVO_CONSTANT(kBind_XScrollable)
    TARVO_CONSTANT(kBind_YScrollable)
    TARVO_CONSTANT(kBind_PinLeft)
    TARVO_CONSTANT(kBind_PinTop)
    TARVO_CONSTANT(kBind_PinRight)
    TARVO_CONSTANT(kBind_PinBottom)
    TARVO_CONSTANT(kBind_LimitLeft)
    TARVO_CONSTANT(kBind_LimitTop)
    TARVO_CONSTANT(kBind_LimitRight)
    TARVO_CONSTANT(kBind_LimitBottom)
    TARVO_CONSTANT(kBind_PortCoordinates)
    TARVO_CONSTANT(kBind_FixedLeft)
    TARVO_CONSTANT(kBind_FixedMidX)
    TARVO_CONSTANT(kBind_FixedRight)
    TARVO_CONSTANT(kBind_FixedTop)
    TARVO_CONSTANT(kBind_FixedMidY)
    TARVO_CONSTANT(kBind_FixedBottom)
    TARVO_CONSTANT(kBind_FixedCenterLeft)
    TARVO_CONSTANT(kBind_FixedCenterTop)
    TARVO_CONSTANT(kBind_FixedCenterRight)
    TARVO_CONSTANT(kBind_FixedCenterBottom)
    TARVO_CONSTANT(kBind_SizeLeft)
    TARVO_CONSTANT(kBind_SizeMidX)
    TARVO_CONSTANT(kBind_SizeRight)
    TARVO_CONSTANT(kBind_SizeTop)
    TARVO_CONSTANT(kBind_SizeMidY)
    TARVO_CONSTANT(kBind_SizeBottom)
    TARVO_CONSTANT(kBind_SizeCenterLeft)
    TARVO_CONSTANT(kBind_SizeCenterTop)
    TARVO_CONSTANT(kBind_SizeCenterRight)
    TARVO_CONSTANT(kBind_SizeCenterBottom)
    TARVO_CONSTANT(kBind_Fixed)
    TARVO_CONSTANT(kBind_Sizeable)
    TARVO_CONSTANT(kBind_FixedTopLeft)
    TARVO_CONSTANT(kBind_FixedTopMiddle)
    TARVO_CONSTANT(kBind_FixedTopRight)
    TARVO_CONSTANT(kBind_FixedMiddleLeft)
    TARVO_CONSTANT(kBind_FixedMiddle)
    TARVO_CONSTANT(kBind_FixedMiddleRight)
    TARVO_CONSTANT(kBind_FixedBottomLeft)
    TARVO_CONSTANT(kBind_FixedBottomMiddle)
    TARVO_CONSTANT(kBind_FixedBottomRight)
    TARVO_CONSTANT(kBind_XNoPin)
    TARVO_CONSTANT(kBind_YNoPin)
    TARVO_CONSTANT(kBind_Scrollable)
    TARVO_CONSTANT(kBind_PinTopLeft)
    TARVO_CONSTANT(kBind_PinTopRight)
    TARVO_CONSTANT(kBind_PinBottomLeft)
    TARVO_CONSTANT(kBind_PinBottomRight)
    TARVO_CONSTANT(kBind_NoPin)
    TARVO_CONSTANT(kBind_LimitTopLeft)
    TARVO_CONSTANT(kBind_LimitTopMiddle)
    TARVO_CONSTANT(kBind_LimitTopRight)
    TARVO_CONSTANT(kBind_LimitMiddleLeft)
    TARVO_CONSTANT(kBind_LimitMiddle)
    TARVO_CONSTANT(kBind_LimitMiddleRight)
    TARVO_CONSTANT(kBind_LimitBottomLeft)
    TARVO_CONSTANT(kBind_LimitBottomMiddle)
    TARVO_CONSTANT(kBind_LimitBottomRight)
    TARVO_CONSTANT(kBind_ScrollTopLeft)
    TARVO_CONSTANT(kBind_ScrollTopRight)
    TARVO_CONSTANT(kBind_ScrollBottomLeft)
    TARVO_CONSTANT(kBind_ScrollBottomRight)
    TARVO_CONSTANT(kInterior_FrameInterior)
#undef TARVO_CONSTANT
    return c;
  }();
  return constants;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool ParseTerm(std::string_view term, std::int64_t& out) {
  term = Trim(term);
  if (term.empty()) return false;
  bool negative = false;
  if (term.front() == '-') negative = true, term.remove_prefix(1);
  int base = 10;
  if (term.size() > 2 && term[0] == '0' && (term[1] == 'x' || term[1] == 'X')) base = 16, term.remove_prefix(2);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(term.data(), term.data() + term.size(), v, base);
  if (ec == std::errc() && end == term.data() + term.size()) {
    out = negative ? -v : v;
    return true;
  }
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

void DefineLayoutConstant(const std::string& name, std::int32_t value) { Constants()[name] = value; }

CLayoutItem& CLayoutItem::Set(const std::string& key, const std::string& value) {
  fValues[key] = value;
  return *this;
}

CLayoutItem& CLayoutItem::Set(const std::string& key, std::int64_t value) {
  fValues[key] = std::to_string(value);
  return *this;
}

const std::string* CLayoutItem::Find(const std::string& key) const {
  auto it = fValues.find(key);
  return it == fValues.end() ? nullptr : &it->second;
}

std::int32_t CLayoutItem::GetInt(const std::string& key, std::int32_t fallback) const {
  const std::string* value = Find(key);
  if (!value) return fallback;
  std::string_view rest(*value);
  std::int64_t sum = 0;
  while (true) {
    const std::size_t plus = rest.find('+');
    std::int64_t term = 0;
    if (!ParseTerm(rest.substr(0, plus), term)) return fallback;
    sum += term;
    if (sum > 0xFFFFFFFFLL || sum < -0x80000000LL) return fallback;
    if (plus == std::string_view::npos) break;
    rest.remove_prefix(plus + 1);
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum));
}

bool CLayoutItem::GetBool(const std::string& key, bool fallback) const {
  const std::string* value = Find(key);
  if (!value) return fallback;
  const std::string_view v = Trim(*value);
  if (v == "true" || v == "yes" || v == "1") return true;
  if (v == "false" || v == "no" || v == "0") return false;
  return fallback;
}

double CLayoutItem::GetDouble(const std::string& key, double fallback) const {
  const std::string* value = Find(key);
  if (!value) return fallback;
  const std::string_view v = Trim(*value);
  double number = 0;
  const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), number);
  if (v.empty() || error != std::errc() || end != v.data() + v.size() || !std::isfinite(number)) return fallback;
  return number;
}

CObjID CLayoutItem::GetID(const std::string& key, CObjID fallback) const {
  const std::string* value = Find(key);
  if (!value || value->empty()) return fallback;
  return CObjID(value->c_str());
}

std::string CLayoutItem::GetString(const std::string& key, const std::string& fallback) const {
  const std::string* value = Find(key);
  return value ? *value : fallback;
}

std::uint32_t ReadViewOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t add,
                              std::uint32_t remove) {
  static const struct {
    const char* key;
    std::uint32_t bit;
  } kKeys[] = {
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
  std::uint32_t options = static_cast<std::uint32_t>(item.GetInt("view_options", static_cast<std::int32_t>(fallback)));
  for (const auto& k : kKeys)
    if (item.GetBool(k.key, false)) options |= k.bit;
  return (options & ~remove) | add;
}

std::uint32_t ReadViewBinding(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t add,
                              std::uint32_t remove) {
  const auto binding = static_cast<std::uint32_t>(item.GetInt("view_binding", static_cast<std::int32_t>(fallback)));
  return (binding | add) & ~remove;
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
    const std::string* text = item.Find(t.platform);
    if (!text) text = item.Find(t.plain);
    if (text) view.AddPlacedTip(CString::FromUTF8(*text), placement, t.kind);
  }
}

namespace {

std::int32_t Cushion(const CLayoutItem& item, const char* side, const char* axis, std::int32_t fallback) {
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
  if (super && item.Has("frame_interior")) {
    CRectL rect;
    super->GetInteriorRect(rect, item.GetInt("frame_interior", kInterior_FrameInterior));
    return rect;
  }
  const std::int32_t cl = ReadCushionLeft(item, 0), ct = ReadCushionTop(item, 0);
  const std::int32_t cr = ReadCushionRight(item, 0), cb = ReadCushionBottom(item, 0);
  CRectL r;
  r.left = item.left == kLayoutUnset ? 0 : item.left + cl;
  r.top = item.top == kLayoutUnset ? 0 : item.top + ct;
  r.right = item.width == kLayoutUnset ? r.left : r.left + item.width - cl - cr;
  r.bottom = item.height == kLayoutUnset ? r.top : r.top + item.height - ct - cb;
  if (super) {
    const CRectL b = super->GetBounds();
    r.Offset(b.left, b.top);
  }
  return r;
}

}  // namespace Tarvo
