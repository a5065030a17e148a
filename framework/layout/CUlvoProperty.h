// Named, typed items of the layout language as objects: variables with an
// optional integer or text value, functions with their parameters and view
// types with their attributes, in ordered lists searched by name. Scopes
// hand their variables on in this form, and the language describes its own
// attributes, functions and enumerations with it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Kinds: 1 integer, 2 reference to a name, 3 text, 0 none.
class CUlvoProperty {
 public:
  CUlvoProperty() = default;
  explicit CUlvoProperty(const char* name) { SetName(name); }
  CUlvoProperty(const char* name, std::int32_t kind, const char* typeText);
  virtual ~CUlvoProperty() = default;
  CUlvoProperty(const CUlvoProperty&) = default;
  CUlvoProperty& operator=(const CUlvoProperty&) = default;

  virtual void Hook(void*) {}
  // Copies the index along with name, kind and type text. The Assign overloads of the subclasses
  // take their own type and do not override this one, so a call through a base reference copies
  // just these common fields.
  virtual void Assign(const CUlvoProperty& other) { CUlvoProperty::operator=(other); }
  std::int32_t GetIndex() const { return fIndex; }
  void SetIndex(std::int32_t index) { fIndex = index; }
  void ClearIndex() { fIndex = -1; }
  // Without a value when no name was set, which is not the same as an empty name; Find(nullptr)
  // relies on the difference.
  const std::optional<std::string>& GetName() const { return fName; }
  // A null text gives a present, empty name.
  void SetName(const char* name) { fName = name ? name : ""; }
  void ClearName() { fName.reset(); }
  // An unset kind differs from kind 0: SetString accepts the first and refuses the second.
  std::optional<std::int32_t> GetKind() const { return fKind; }
  void SetKind(std::int32_t kind) { fKind = kind; }
  void ClearKind() { fKind.reset(); }
  const std::string& GetText() const { return fTypeText; }
  void SetText(const char* text) { fTypeText = text ? text : ""; }
  void ClearText() { fTypeText.clear(); }

 private:
  // Stays -1 until a list's Add numbers the copy it stores.
  std::int32_t fIndex = -1;
  std::optional<std::string> fName;
  std::optional<std::int32_t> fKind;
  std::string fTypeText;
};

// A named item with at most one value: an integer for kinds 1 and 2, a text for kind 3. The
// setters and Assign clear both before storing, so a value of the other type does not linger.
// SetKind leaves the value alone, so change the kind first and set the value after it.
class CUlvoVariableProperty : public CUlvoProperty {
 public:
  using CUlvoProperty::CUlvoProperty;
  CUlvoVariableProperty(const char* name, std::int32_t kind, const char* typeText, std::int32_t value,
                        std::optional<bool> required = std::nullopt, std::optional<bool> repeats = std::nullopt);
  CUlvoVariableProperty(const char* name, std::int32_t kind, const char* typeText, const char* value,
                        std::optional<bool> required = std::nullopt, std::optional<bool> repeats = std::nullopt);

  using CUlvoProperty::Assign;
  // Copies the value that matches the other's kind.
  void Assign(const CUlvoVariableProperty& other);
  // Both raise std::invalid_argument when the kind does not hold that value.
  const std::optional<std::string>& GetString() const;
  // Empty when the kind fits but no value was given, as for an item made by AddNew.
  std::optional<std::int32_t> GetInteger() const;
  void SetInteger(std::int32_t value);
  void SetString(const char* text);
  void ClearValue() {
    fInteger.reset();
    fText.reset();
  }
  // Has three states: unset means nothing was said about it, which callers can tell from false.
  std::optional<bool> GetRequired() const { return fRequired; }
  void SetRequired(bool required) { fRequired = required; }
  void ClearRequired() { fRequired.reset(); }
  std::optional<bool> GetRepeats() const { return fRepeats; }
  void SetRepeats(bool repeats) { fRepeats = repeats; }
  void ClearRepeats() { fRepeats.reset(); }

 private:
  std::optional<std::int32_t> fInteger;
  std::optional<std::string> fText;
  std::optional<bool> fRequired;
  std::optional<bool> fRepeats;
};

// An ordered list in which the property at position i has index i.
template <class T>
class CUlvoPropertyList {
 public:
  CUlvoPropertyList() = default;
  CUlvoPropertyList(const T* properties, std::size_t count) { AddArray(properties, count); }
  virtual ~CUlvoPropertyList() = default;

  virtual void Hook(void*) {}
  // The items bring their indices along, which already equal their positions.
  void Assign(const CUlvoPropertyList& other) { fItems = other.fItems; }
  std::size_t Size() const { return fItems.size(); }
  void Clear() { fItems.clear(); }
  void AddNew(const char* name, std::int32_t kind, const char* typeText) { Add(T(name, kind, typeText)); }
  void AddNamed(const char* name) { Add(T(name)); }
  void Add(const T& property) {
    // The list stores a copy. Growth can move the items, so pointers and references from At,
    // First, Next, After and Find hold only until the list is next changed.
    fItems.push_back(property);
    // The stored copy is numbered by position whatever index the source carried; the third item
    // gets 2. After depends on this.
    fItems.back().SetIndex(static_cast<std::int32_t>(fItems.size() - 1));
  }
  // Null raises std::invalid_argument.
  void AddArray(const T* properties, std::size_t count);
  // Negative or past the size: std::invalid_argument; at the size:
  // std::out_of_range.
  const T& At(std::int64_t index) const;
  const T* First() const { return fItems.empty() ? nullptr : &fItems.front(); }
  // Null starts the walk and null ends it: for (p = Next(nullptr); p; p = Next(p)) visits the
  // items in order.
  const T* Next(const T* property) const { return property ? After(*property) : First(); }
  const T* After(const T& property) const;
  // The first of that name; null matches only an unnamed property.
  const T* Find(const char* name) const;

 protected:
  // The methods append, replace the whole content or clear it, but do not remove single items, so
  // index and position stay equal without renumbering.
  std::vector<T> fItems;
};

class CUlvoVariablePropertyList : public CUlvoPropertyList<CUlvoVariableProperty> {
 public:
  using CUlvoPropertyList::CUlvoPropertyList;
  CUlvoVariablePropertyList Concatenate(const CUlvoVariablePropertyList& other) const;
  void AddIntegerFull(const char* name, std::int32_t kind, const char* typeText, std::int32_t value, bool required,
                      bool repeats) {
    Add(CUlvoVariableProperty(name, kind, typeText, value, required, repeats));
  }
  void AddTextFull(const char* name, std::int32_t kind, const char* typeText, const char* value, bool required,
                   bool repeats) {
    Add(CUlvoVariableProperty(name, kind, typeText, value, required, repeats));
  }
  // Leaves the repeat flag unset, not false.
  void AddIntegerRequired(const char* name, std::int32_t kind, const char* typeText, std::int32_t value,
                          bool required) {
    Add(CUlvoVariableProperty(name, kind, typeText, value, required));
  }
  void AddTextRequired(const char* name, std::int32_t kind, const char* typeText, const char* value, bool required) {
    Add(CUlvoVariableProperty(name, kind, typeText, value, required));
  }
  // Leaves both the required and the repeat flag unset.
  void AddInteger(const char* name, std::int32_t kind, const char* typeText, std::int32_t value) {
    Add(CUlvoVariableProperty(name, kind, typeText, value));
  }
  void AddText(const char* name, std::int32_t kind, const char* typeText, const char* value) {
    Add(CUlvoVariableProperty(name, kind, typeText, value));
  }
};

// A function with its statement flag and an optional parameter list of its own. The list sits
// behind a unique_ptr, so the copy operations are written by hand to duplicate it. Declaring them
// removes the implicit move, so a growing list of functions copies the parameters again.
class CUlvoFunctionProperty : public CUlvoProperty {
 public:
  using CUlvoProperty::CUlvoProperty;
  CUlvoFunctionProperty(const char* name, std::int32_t kind, const char* typeText, bool statement)
      : CUlvoProperty(name, kind, typeText), fStatement(statement) {}
  CUlvoFunctionProperty(const char* name, std::int32_t kind, const char* typeText, bool statement,
                        const CUlvoVariablePropertyList& parameters)
      : CUlvoFunctionProperty(name, kind, typeText, statement) {
    SetParameters(parameters);
  }
  // The new object starts without flag and parameters; Assign fills them in after the base has
  // copied the common fields.
  CUlvoFunctionProperty(const CUlvoFunctionProperty& other) : CUlvoProperty(other) { Assign(other); }
  CUlvoFunctionProperty& operator=(const CUlvoFunctionProperty& other) {
    Assign(other);
    return *this;
  }

  using CUlvoProperty::Assign;
  void Assign(const CUlvoFunctionProperty& other);
  std::optional<bool> GetStatement() const { return fStatement; }
  void SetStatement(bool statement) { fStatement = statement; }
  void ClearStatement() { fStatement.reset(); }
  // Null when no list was set, which differs from a list without entries. The object keeps
  // ownership, and the pointer ends with the next SetParameters, ClearParameters or assignment.
  const CUlvoVariablePropertyList* GetParameters() const { return fParameters.get(); }
  void SetParameters(const CUlvoVariablePropertyList& parameters) {
    // The copy is complete before the old list is freed, so passing this object's own list works.
    fParameters = std::make_unique<CUlvoVariablePropertyList>(parameters);
  }
  void ClearParameters() { fParameters.reset(); }

 private:
  std::optional<bool> fStatement;
  std::unique_ptr<CUlvoVariablePropertyList> fParameters;
};

// A view type with its attribute list, owned and duplicated on copy in the same way as a
// function's parameters.
class CUlvoViewTypeProperty : public CUlvoProperty {
 public:
  using CUlvoProperty::CUlvoProperty;
  // Sets a name but no kind, so GetKind stays empty.
  CUlvoViewTypeProperty(const char* name, const CUlvoVariablePropertyList& attributes) : CUlvoProperty(name) {
    SetAttributes(attributes);
  }
  CUlvoViewTypeProperty(const CUlvoViewTypeProperty& other) : CUlvoProperty(other) { Assign(other); }
  CUlvoViewTypeProperty& operator=(const CUlvoViewTypeProperty& other) {
    Assign(other);
    return *this;
  }

  using CUlvoProperty::Assign;
  void Assign(const CUlvoViewTypeProperty& other);
  // Null when no attributes were set; the pointer holds until they are replaced or cleared.
  const CUlvoVariablePropertyList* GetAttributes() const { return fAttributes.get(); }
  void SetAttributes(const CUlvoVariablePropertyList& attributes) {
    fAttributes = std::make_unique<CUlvoVariablePropertyList>(attributes);
  }
  void ClearAttributes() { fAttributes.reset(); }

 private:
  std::unique_ptr<CUlvoVariablePropertyList> fAttributes;
};

class CUlvoFunctionPropertyList : public CUlvoPropertyList<CUlvoFunctionProperty> {
 public:
  using CUlvoPropertyList::CUlvoPropertyList;
  void AddFunctionWithParameters(const char* name, std::int32_t kind, const char* typeText, bool statement,
                                 const CUlvoVariablePropertyList& parameters) {
    Add(CUlvoFunctionProperty(name, kind, typeText, statement, parameters));
  }
  // GetParameters answers null for such an entry, while AddFunctionWithParameters with an empty
  // list gives a list of size 0.
  void AddFunction(const char* name, std::int32_t kind, const char* typeText, bool statement) {
    Add(CUlvoFunctionProperty(name, kind, typeText, statement));
  }
};

class CUlvoViewTypePropertyList : public CUlvoPropertyList<CUlvoViewTypeProperty> {
 public:
  using CUlvoPropertyList::CUlvoPropertyList;
  // The attributes are copied, so the caller's list may change or go away afterwards.
  void AddViewType(const char* name, const CUlvoVariablePropertyList& attributes) {
    Add(CUlvoViewTypeProperty(name, attributes));
  }
};

// The placement attributes of a view that holds children, or of one that
// does not.
const CUlvoVariablePropertyList& GetLayoutAttributeList(bool container);
const CUlvoFunctionPropertyList& GetFunctionPropertyList();
// Raises std::invalid_argument "Enum name not found." for other names.
const CUlvoVariablePropertyList& GetEnumPropertyList(const char* name);
