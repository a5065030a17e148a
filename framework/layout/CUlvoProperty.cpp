/*
 * Copies and checks the values of named properties, searches the ordered lists that hold them, and
 * builds the constant tables with which the layout language describes itself. A variable's kind
 * decides which value its readers accept and which value Assign carries over. The lists number
 * items by position as they are added, and After walks by that number. The tables are made of
 * these same lists on first use and then shared by reference.
 */
#include "framework/layout/CUlvoProperty.h"

#include <cstring>
#include <stdexcept>

// A null name becomes a present, empty name here, so Find(nullptr) does not match a property made
// this way.
CUlvoProperty::CUlvoProperty(const char* name, std::int32_t kind, const char* typeText) : fKind(kind) {
  SetName(name);
  SetText(typeText);
}

// The value is stored whatever the kind; GetInteger answers it for kinds 1 and 2 and raises for
// others, so the caller must pick a matching kind.
CUlvoVariableProperty::CUlvoVariableProperty(const char* name, std::int32_t kind, const char* typeText,
                                             std::int32_t value, std::optional<bool> required,
                                             std::optional<bool> repeats)
    : CUlvoProperty(name, kind, typeText), fInteger(value), fRequired(required), fRepeats(repeats) {}

CUlvoVariableProperty::CUlvoVariableProperty(const char* name, std::int32_t kind, const char* typeText,
                                             const char* value, std::optional<bool> required,
                                             std::optional<bool> repeats)
    : CUlvoProperty(name, kind, typeText), fText(value ? value : ""), fRequired(required), fRepeats(repeats) {}

// Kind and index come across with the common fields. An integer follows for kinds 1 and 2, a text
// for kind 3; with kind 0 or no kind this property ends up without a value.
void CUlvoVariableProperty::Assign(const CUlvoVariableProperty& other) {
  CUlvoProperty::Assign(other);
  fRepeats = other.fRepeats;
  fRequired = other.fRequired;
  ClearValue();
  const auto kind = other.GetKind();
  if (kind == 1 || kind == 2)
    fInteger = other.fInteger;
  else if (kind == 3)
    fText = other.fText;
}

const std::optional<std::string>& CUlvoVariableProperty::GetString() const {
  // An unset kind raises as well. With kind 3 the answer can still be empty, when no text was
  // given.
  if (GetKind() != 3) throw std::invalid_argument("");
  return fText;
}

std::optional<std::int32_t> CUlvoVariableProperty::GetInteger() const {
  if (GetKind() != 1 && GetKind() != 2) throw std::invalid_argument("");
  return fInteger;
}

void CUlvoVariableProperty::SetInteger(std::int32_t value) {
  if (GetKind() != 1 && GetKind() != 2) throw std::invalid_argument("");
  ClearValue();
  fInteger = value;
}

void CUlvoVariableProperty::SetString(const char* text) {
  // Unlike SetInteger, this accepts a property whose kind is unset; kind 0 counts as set and is
  // refused. The kind itself is not changed.
  if (GetKind() && GetKind() != 3) throw std::invalid_argument("");
  ClearValue();
  fText = text ? text : "";
}

void CUlvoFunctionProperty::Assign(const CUlvoFunctionProperty& other) {
  if (this == &other) return;
  CUlvoProperty::Assign(other);
  fStatement = other.fStatement;
  // Each function owns its parameter list, so the list is duplicated. A source without one must
  // clear the list held here, or the old parameters would stay.
  if (other.fParameters)
    SetParameters(*other.fParameters);
  else
    ClearParameters();
}

void CUlvoViewTypeProperty::Assign(const CUlvoViewTypeProperty& other) {
  if (this == &other) return;
  CUlvoProperty::Assign(other);
  if (other.fAttributes)
    SetAttributes(*other.fAttributes);
  else
    ClearAttributes();
}

template <class T>
void CUlvoPropertyList<T>::AddArray(const T* properties, std::size_t count) {
  if (!properties) throw std::invalid_argument("");
  for (std::size_t i = 0; i < count; ++i) Add(properties[i]);
}

template <class T>
const T& CUlvoPropertyList<T>::At(std::int64_t index) const {
  // The signed index lets a negative number be refused before the cast. With 3 items, index 2 is
  // the last valid one, 3 raises out_of_range, and 4 or -1 raises invalid_argument.
  if (index < 0 || index > static_cast<std::int64_t>(fItems.size())) throw std::invalid_argument("");
  if (index == static_cast<std::int64_t>(fItems.size())) throw std::out_of_range("");
  return fItems[static_cast<std::size_t>(index)];
}

template <class T>
const T* CUlvoPropertyList<T>::After(const T& property) const {
  // The step goes by the stored index, not the address, so a copy of an item works too. With 3
  // items, index 1 leads to the item at 2, index 2 to null and index 3 to the exception. A
  // property never added has index -1 and leads to the first item, if there is one.
  const std::int64_t next = static_cast<std::int64_t>(property.GetIndex()) + 1;
  if (next < 0 || next > static_cast<std::int64_t>(fItems.size())) throw std::invalid_argument("");
  return next == static_cast<std::int64_t>(fItems.size()) ? nullptr : &fItems[static_cast<std::size_t>(next)];
}

template <class T>
const T* CUlvoPropertyList<T>::Find(const char* name) const {
  for (const T& p : fItems) {
    const auto& own = p.GetName();
    if (!name ? !own.has_value() : own.has_value() && *own == name) return &p;
  }
  return nullptr;
}

// The template bodies above live in this source file, so a list of another item type needs its own
// line here to link.
template class CUlvoPropertyList<CUlvoVariableProperty>;
template class CUlvoPropertyList<CUlvoFunctionProperty>;
template class CUlvoPropertyList<CUlvoViewTypeProperty>;

// Items are numbered anew: joining 2 items with 3 gives the first item of `other` index 2. A name
// present in both lists stays twice, and Find then answers the one from this list.
CUlvoVariablePropertyList CUlvoVariablePropertyList::Concatenate(const CUlvoVariablePropertyList& other) const {
  CUlvoVariablePropertyList joined;
  for (const auto& p : fItems) joined.Add(p);
  for (const auto& p : other.fItems) joined.Add(p);
  return joined;
}

namespace {

// The second text is the name under which GetEnumPropertyList knows the attribute's words, or
// empty if it has no such list. The entries have kind 1 but hold no value.
CUlvoVariablePropertyList Attributes(std::initializer_list<std::pair<const char*, const char*>> entries) {
  CUlvoVariablePropertyList list;
  for (const auto& [name, type] : entries) list.AddNew(name, 1, type);
  return list;
}

CUlvoVariablePropertyList Parameters(const char* shape) {
  // One letter per parameter: i integer, r reference; upper case repeats.
  CUlvoVariablePropertyList list;
  for (const char* c = shape; *c; ++c) {
    const bool repeats = *c == 'I' || *c == 'R';
    const std::int32_t kind = (*c == 'r' || *c == 'R') ? 2 : 1;
    // A repeating parameter is marked as not required: "iiI" gives two required integers, then one
    // that is optional and repeats.
    list.AddIntegerFull("", kind, "", 0, !repeats, repeats);
  }
  return list;
}

CUlvoVariablePropertyList Values(std::initializer_list<std::pair<const char*, std::int32_t>> entries) {
  CUlvoVariablePropertyList list;
  for (const auto& [name, value] : entries) list.AddInteger(name, 1, "", value);
  return list;
}

}  // namespace

// Each table is built when this is first called and lives until the program ends, so callers may
// keep the reference. The list for a view without children leaves out placement, child alignment,
// margins and spacing.
const CUlvoVariablePropertyList& GetLayoutAttributeList(bool container) {
  static const CUlvoVariablePropertyList kContainer = Attributes({{"placement", "placement"},
                                                                  {"horizontal", "horizontal"},
                                                                  {"vertical", "vertical"},
                                                                  {"child_horizontal", "horizontal"},
                                                                  {"child_vertical", "vertical"},
                                                                  {"margin", ""},
                                                                  {"margin_height", ""},
                                                                  {"margin_width", ""},
                                                                  {"margin_top", ""},
                                                                  {"margin_left", ""},
                                                                  {"margin_bottom", ""},
                                                                  {"margin_right", ""},
                                                                  {"outset", ""},
                                                                  {"top_outset", ""},
                                                                  {"left_outset", ""},
                                                                  {"bottom_outset", ""},
                                                                  {"right_outset", ""},
                                                                  {"height", ""},
                                                                  {"width", ""},
                                                                  {"spacing", ""},
                                                                  {"inset", ""},
                                                                  {"top_inset", ""}});
  static const CUlvoVariablePropertyList kLeaf = Attributes({{"horizontal", "horizontal"},
                                                             {"vertical", "vertical"},
                                                             {"outset", ""},
                                                             {"top_outset", ""},
                                                             {"left_outset", ""},
                                                             {"bottom_outset", ""},
                                                             {"right_outset", ""},
                                                             {"height", ""},
                                                             {"width", ""},
                                                             {"inset", ""},
                                                             {"top_inset", ""}});
  return container ? kContainer : kLeaf;
}

const CUlvoFunctionPropertyList& GetFunctionPropertyList() {
  // The functions of kind 0 are flagged as statements; those of kind 1, an integer, are not.
  static const CUlvoFunctionPropertyList kFunctions = [] {
    CUlvoFunctionPropertyList list;
    list.AddFunctionWithParameters("align_centers", 0, "", true, Parameters("iiIrR"));
    list.AddFunctionWithParameters("dim", 1, "", false, Parameters("ii"));
    list.AddFunctionWithParameters("in", 1, "", false, Parameters("iiI"));
    list.AddFunctionWithParameters("max", 1, "", false, Parameters("iiI"));
    list.AddFunctionWithParameters("min", 1, "", false, Parameters("iiI"));
    list.AddFunctionWithParameters("step", 0, "", true, Parameters("iirR"));
    return list;
  }();
  return kFunctions;
}

const CUlvoVariablePropertyList& GetEnumPropertyList(const char* name) {
  static const struct {
    const char* name;
    CUlvoVariablePropertyList values;
  } kEnums[] = {
      {"bool", Values({{"true", 1}, {"false", 0}})},
      {"frame", Values({{"frame_none", 0}, {"frame_bevel", 1}, {"frame_rectangle", 2}})},
      {"horizontal",
       Values(
           {{"align_fill", 1}, {"align_center", 2}, {"align_proportional", 3}, {"align_left", 4}, {"align_right", 5}})},
      {"placement", Values({{"place_column", 0}, {"place_row", 1}, {"place_offscreen", 2}})},
      {"vertical",
       Values(
           {{"align_fill", 1}, {"align_center", 2}, {"align_proportional", 3}, {"align_top", 4}, {"align_bottom", 5}})},
  };
  // The comparison is case-sensitive, so "Bool" raises like any unknown name, and so does null.
  for (const auto& e : kEnums)
    if (name && std::strcmp(name, e.name) == 0) return e.values;
  throw std::invalid_argument("Enum name not found.");
}
