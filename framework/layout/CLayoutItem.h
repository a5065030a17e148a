// The declaration of one view in a layout: its class name, its cell
// (left, top, width, height; kLayoutUnset where not given) and its keys with
// their values, read through typed readers with defaults. The layout
// language fills these in; until it exists, code builds them by hand.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/core/drawing/CRect.h"
#include "framework/core/messaging/CObjID.h"

namespace Tarvo {

class CView;

inline constexpr std::int32_t kLayoutUnset = static_cast<std::int32_t>(0x80000000u);

class CLayoutItem {
 public:
  CLayoutItem() = default;
  explicit CLayoutItem(std::string className) : fClassName(std::move(className)) {}

  const std::string& GetClassName() const { return fClassName; }
  std::int32_t width = kLayoutUnset;
  std::int32_t height = kLayoutUnset;
  std::int32_t left = kLayoutUnset;
  std::int32_t top = kLayoutUnset;
  std::int32_t marginLeft = kLayoutUnset;
  std::int32_t marginTop = kLayoutUnset;
  std::int32_t marginRight = kLayoutUnset;
  std::int32_t marginBottom = kLayoutUnset;

  CLayoutItem& Set(const std::string& key, const std::string& value);
  CLayoutItem& Set(const std::string& key, std::int64_t value);
  bool Has(const std::string& key) const { return fValues.count(key) != 0; }
  const std::string* Find(const std::string& key) const;

  // A number: decimal, 0x hexadecimal, a defined constant, or several of
  // those joined by "+". A value that is none of these gives the default.
  std::int32_t GetInt(const std::string& key, std::int32_t fallback) const;
  // "true"/"false", "yes"/"no", "1"/"0".
  bool GetBool(const std::string& key, bool fallback) const;
  // A finite decimal number, read the same whatever the user's locale.
  double GetDouble(const std::string& key, double fallback) const;
  // The identifier named by the value.
  CObjID GetID(const std::string& key, CObjID fallback) const;
  std::string GetString(const std::string& key, const std::string& fallback) const;

  // The sub-items, in layout order.
  std::vector<CLayoutItem>& Children() { return fChildren; }
  const std::vector<CLayoutItem>& Children() const { return fChildren; }
  CLayoutItem& AddChild(CLayoutItem child) {
    fChildren.push_back(std::move(child));
    return fChildren.back();
  }

 private:
  std::string fClassName;
  std::map<std::string, std::string> fValues;
  std::vector<CLayoutItem> fChildren;
};

// Named constants of layout values (the kView_, kBind_ and other constants
// builders define); answers whether `name` is one.
bool LookUpLayoutConstant(const std::string& name, std::int32_t& value);
void DefineLayoutConstant(const std::string& name, std::int32_t value);

std::uint32_t ReadViewOptions(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t add, std::uint32_t remove);
std::uint32_t ReadViewBinding(const CLayoutItem& item, std::uint32_t fallback, std::uint32_t add, std::uint32_t remove);
std::int32_t ReadViewBoundsWidth(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadViewBoundsHeight(const CLayoutItem& item, std::int32_t fallback);
CObjID ReadViewID(const CLayoutItem& item, CObjID fallback);
void ReadViewTips(const CLayoutItem& item, CView& view);
std::int32_t ReadCushionLeft(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadCushionTop(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadCushionRight(const CLayoutItem& item, std::int32_t fallback);
std::int32_t ReadCushionBottom(const CLayoutItem& item, std::int32_t fallback);
// The frame a pane takes in `super` (null: none) by the item's cell,
// cushions or "frame_interior".
CRectL GetLayoutInterior(const CLayoutItem& item, const CView* super);

}  // namespace Tarvo
