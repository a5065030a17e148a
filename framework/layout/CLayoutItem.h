// The declaration of one view in a layout as a builder sees it: its class
// name, the record of placement attributes the generator has read (the first
// five 0 when not given, the others kLayoutUnset) and its keys with their
// values, read through typed readers with defaults. A layout load fills it
// for each definition from the definition's attribute scope; code may also
// build items by hand, with texts that the readers interpret.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "framework/core/drawing/CRect.h"
#include "framework/core/messaging/CNumber.h"
#include "framework/core/messaging/CObjID.h"

class CExpressionScope;

namespace Tarvo {

class CView;

inline constexpr std::int32_t kLayoutUnset = static_cast<std::int32_t>(0x80000000u);

class CLayoutItem {
 public:
  CLayoutItem() = default;
  explicit CLayoutItem(std::string className) : fClassName(std::move(className)) {}

  const std::string& GetClassName() const { return fClassName; }
  void SetClassName(std::string name) { fClassName = std::move(name); }

  // The attribute record. Placement: 1 column, 2 row, 3 offscreen;
  // alignments: 1 left or top, 2 right or bottom, 3 center, 4 fill,
  // 5 proportional; 0 not given.
  std::int32_t placement = 0;
  std::int32_t horizontal = 0;
  std::int32_t vertical = 0;
  std::int32_t childHorizontal = 0;
  std::int32_t childVertical = 0;
  std::int32_t width = kLayoutUnset;
  std::int32_t height = kLayoutUnset;
  std::int32_t left = kLayoutUnset;
  std::int32_t top = kLayoutUnset;
  std::int32_t right = kLayoutUnset;
  std::int32_t bottom = kLayoutUnset;
  std::int32_t leftOffset = kLayoutUnset;
  std::int32_t topOffset = kLayoutUnset;
  std::int32_t margin = kLayoutUnset;
  std::int32_t marginWidth = kLayoutUnset;
  std::int32_t marginHeight = kLayoutUnset;
  std::int32_t marginLeft = kLayoutUnset;
  std::int32_t marginTop = kLayoutUnset;
  std::int32_t marginRight = kLayoutUnset;
  std::int32_t marginBottom = kLayoutUnset;
  std::int32_t outset = kLayoutUnset;
  std::int32_t outsetWidth = kLayoutUnset;
  std::int32_t outsetHeight = kLayoutUnset;
  std::int32_t outsetLeft = kLayoutUnset;
  std::int32_t outsetTop = kLayoutUnset;
  std::int32_t outsetRight = kLayoutUnset;
  std::int32_t outsetBottom = kLayoutUnset;
  std::int32_t cushion = kLayoutUnset;
  std::int32_t cushionX = kLayoutUnset;
  std::int32_t cushionY = kLayoutUnset;
  std::int32_t cushionLeft = kLayoutUnset;
  std::int32_t cushionTop = kLayoutUnset;
  std::int32_t cushionRight = kLayoutUnset;
  std::int32_t cushionBottom = kLayoutUnset;
  std::int32_t spacing = kLayoutUnset;
  std::int32_t inset = kLayoutUnset;
  std::int32_t topInset = kLayoutUnset;

  // One field of the record: its key (and the key read when the first is
  // missing) and where it lives.
  struct RecordField {
    const char* key;
    const char* alternative;
    std::int32_t CLayoutItem::*field;
  };
  static const RecordField kRecord[37];
  // Five zeros, 32 unset.
  void ResetRecord();

  CLayoutItem& Set(const std::string& key, const std::string& value);
  CLayoutItem& Set(const std::string& key, std::int64_t value);
  bool Has(const std::string& key) const { return FindValue(key).has_value(); }
  // The key's text (empty for an integer value).
  std::optional<std::string> Find(const std::string& key) const;
  // Reads the keys from the variables visible from `scope` (which must
  // outlive its use here), besides those set on the item.
  void LoadKeys(const ::CExpressionScope& scope) {
    fValues.clear();
    fScope = &scope;
  }
  void ClearKeys() {
    fValues.clear();
    fScope = nullptr;
  }

  // Each reader has a form that answers whether the key is there and stores
  // its value (Find...), and one that answers the value or the default.
  // Integers pass through unchanged (kLayoutUnset included); a text from a
  // layout reads as kLayoutUnset. A text written by hand is read as a number:
  // decimal, 0x hexadecimal, a defined constant, or several of those joined
  // by "+", else the default.
  std::int32_t GetInt(const std::string& key, std::int32_t fallback) const;
  bool FindInt(const std::string& key, std::int32_t& out) const;
  // An integer other than 0; a text by hand: "true"/"false", "yes"/"no",
  // "1"/"0".
  bool GetBool(const std::string& key, bool fallback) const;
  bool FindBool(const std::string& key, bool& out) const;
  // A non-empty text: the decimal number it starts with, whatever the
  // user's locale (0 when it starts with none); otherwise the integer, with
  // kLayoutUnset read as 0.
  double GetDouble(const std::string& key, double fallback) const;
  bool FindDouble(const std::string& key, double& out) const;
  std::uint32_t GetFlags(const std::string& key, std::uint32_t fallback) const {
    return static_cast<std::uint32_t>(GetInt(key, static_cast<std::int32_t>(fallback)));
  }
  // A non-empty text: the identifier of that name; otherwise the integer as
  // the identifier's number, kLayoutUnset giving the null identifier.
  CObjID GetID(const std::string& key, CObjID fallback) const;
  bool FindID(const std::string& key, CObjID& out) const;
  // The same for the command and menu identifier ranges.
  CObjID GetCommandID(const std::string& key, CObjID fallback) const;
  CObjID GetMenuID(const std::string& key, CObjID fallback) const;
  // The low byte or the low 16 bits of the integer.
  std::uint8_t GetByte(const std::string& key, std::uint8_t fallback) const {
    return static_cast<std::uint8_t>(GetInt(key, fallback) & 0xFF);
  }
  std::uint16_t GetWord(const std::string& key, std::uint16_t fallback) const {
    return static_cast<std::uint16_t>(GetInt(key, fallback) & 0xFFFF);
  }
  std::string GetString(const std::string& key, const std::string& fallback) const;
  bool FindString(const std::string& key, std::string& out) const;
  // As GetDouble.
  CNumber GetNumber(const std::string& key, const CNumber& fallback = CNumber()) const {
    return CNumber(GetDouble(key, fallback.GetDouble()));
  }

  // The sub-items, in layout order.
  std::vector<CLayoutItem>& Children() { return fChildren; }
  const std::vector<CLayoutItem>& Children() const { return fChildren; }
  CLayoutItem& AddChild(CLayoutItem child) {
    fChildren.push_back(std::move(child));
    return fChildren.back();
  }

 private:
  struct Value {
    std::int32_t integer = kLayoutUnset;
    std::string text;
    bool handWritten = false;  // a text to be read as a number
  };
  struct ValueRef {
    std::int32_t integer;
    std::string_view text;
    bool handWritten;
  };
  std::optional<ValueRef> FindValue(const std::string& key) const;

  std::string fClassName;
  std::map<std::string, Value> fValues;
  const ::CExpressionScope* fScope = nullptr;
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
// cushions or "frame_interior"; and its coordinates one by one.
CRectL GetLayoutInterior(const CLayoutItem& item, const CView* super);
inline std::int32_t GetLayoutInteriorLeft(const CLayoutItem& item, const CView* super) {
  return GetLayoutInterior(item, super).left;
}
inline std::int32_t GetLayoutInteriorTop(const CLayoutItem& item, const CView* super) {
  return GetLayoutInterior(item, super).top;
}
inline std::int32_t GetLayoutInteriorRight(const CLayoutItem& item, const CView* super) {
  return GetLayoutInterior(item, super).right;
}
inline std::int32_t GetLayoutInteriorBottom(const CLayoutItem& item, const CView* super) {
  return GetLayoutInterior(item, super).bottom;
}
inline std::int32_t GetLayoutInteriorWidth(const CLayoutItem& item, const CView* super) {
  const CRectL r = GetLayoutInterior(item, super);
  return r.right - r.left;
}
inline std::int32_t GetLayoutInteriorHeight(const CLayoutItem& item, const CView* super) {
  const CRectL r = GetLayoutInterior(item, super);
  return r.bottom - r.top;
}

}  // namespace Tarvo
