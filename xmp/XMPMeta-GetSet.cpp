// Reading and changing properties of a metadata object: simple values, array
// items, struct fields, language alternatives and typed values.

#include <cstring>
#include <memory>
#include <string>

#include "xmp/UnicodeConversions.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMP_PropertyHelpers.h"
#include "xmp/XMP_Utils.h"

namespace {

// The tree lookup takes a non-const root, so the const readers pass through here. They ask
// FindPathNode not to create nodes; passing true on such a root would let a read change an object
// the caller handed over as const.
XMP_Node* MutableRoot(const XMP_Node& tree) { return const_cast<XMP_Node*>(&tree); }

// The text pointer leads straight into the node's own string, with no copy made, so it holds until
// that value changes or the node is deleted. Null outputs are skipped.
void ReturnNode(const XMP_Node* node, XMP_StringPtr* value, XMP_StringLen* size,
                XMP_OptionBits* options) {
  if (value != nullptr) *value = node->value.c_str();
  if (size != nullptr) *size = static_cast<XMP_StringLen>(node->value.size());
  if (options != nullptr) *options = node->options;
}

// A typed read: the text of a simple node through `convert`. The outputs are
// written only once the conversion has succeeded; false when absent.
template <class T, class Convert>
bool GetConverted(const XMP_Node& tree, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                  T* propValue, XMP_OptionBits* options, Convert convert) {
  XMP_ExpandedPath path;
  ExpandPath(schemaNS, propName, &path);
  const XMP_Node* node = FindPathNode(MutableRoot(tree), path, false);
  if (node == nullptr) return false;
  // An array or struct has no text to convert, so it throws; false is kept for a property that is
  // absent.
  if (node->options & kXMP_PropCompositeMask) {
    XMP_Throw("Property must be simple", kXMPErr_BadXPath);
  }
  const T v = convert(node->value.c_str());
  if (propValue != nullptr) *propValue = v;
  if (options != nullptr) *options = node->options;
  return true;
}

// Looks at the first qualifier of an item and no further: an xml:lang in a later place does not
// count, in line with the rule SetLocalizedText and ChooseLocalizedText enforce.
bool HasXDefaultItem(const XMP_Node* arrayNode) {
  for (const XMP_Node* item : arrayNode->children) {
    if (!item->qualifiers.empty() && item->qualifiers[0]->name == "xml:lang" &&
        item->qualifiers[0]->value == "x-default") {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Node-level helpers shared with parsing and normalisation.

namespace {

// The value as XML can hold it: control characters become spaces; text
// that is not UTF-8 throws.
std::string XMLValue(XMP_StringPtr value) {
  std::string clean(value);
  // Bytes are replaced one for one, so this length holds for the whole loop: 'a', 0x01, 'b'
  // becomes "a b", still three bytes.
  const std::size_t len = clean.size();
  for (std::size_t i = 0; i < len;) {
    auto c = static_cast<unsigned char>(clean[i]);
    if (c < 0x80) {
      // Control characters other than tab, line feed and carriage return
      // cannot be written as XML.
      if ((c <= 0x08) || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F) {
        clean[i] = ' ';
      }
      ++i;
      continue;
    }
    UTF32Unit cp = 0;
    std::size_t used = 0;
    // The decoder is told how many bytes are left, so a sequence cut off at the end comes back
    // with used == 0. Without the test below, i would stand still and the loop would not end.
    DecodeUTF8(reinterpret_cast<const UTF8Unit*>(clean.data() + i), len - i, &cp, &used);
    if (used == 0) XMP_Throw("Incomplete Unicode at end of string", kXMPErr_BadXML);
    // Both code points have a valid UTF-8 encoding, yet XML 1.0 leaves them out of its character
    // range, so the decoder alone cannot be relied on to refuse them.
    if (cp == 0xFFFE || cp == 0xFFFF) {
      XMP_Throw("U+FFFE and U+FFFF are not allowed in XML", kXMPErr_BadXML);
    }
    i += used;
  }
  return clean;
}

// Setters that create nodes check the value first, so that a value refused
// leaves no empty property behind.
void CheckValue(XMP_StringPtr value) {
  // The converted text is dropped; what counts is whether the call throws. Null passes because it
  // means "no value", as when an array or struct is created.
  if (value != nullptr) (void)XMLValue(value);
}

}  // namespace

// The value must not be null, since a std::string is built from it; SetNode tests for that and
// SetLocalizedText turns null into "". The new text is prepared in a local, so a value that throws
// leaves the old one in place.
void SetNodeValue(XMP_Node* node, XMP_StringPtr value) {
  std::string clean = XMLValue(value);
  // The test reads the node's own options and name, so a language qualifier must have both before
  // its value is set, as AppendLangItem arranges.
  if ((node->options & kXMP_PropIsQualifier) && node->name == "xml:lang") {
    NormaliseLanguageTag(&clean);
  }
  node->value.swap(clean);
}

// A non-null value makes or updates a simple node; a null value sets the form of an array or
// struct and empties it. Options are added to those already there, and bits go away only through
// kXMP_DeleteExisting.
void SetNode(XMP_Node* node, XMP_StringPtr value, XMP_OptionBits options) {
  if (options & kXMP_DeleteExisting) {
    // The flag is a request to this call and not a property of the node, so it is removed before
    // the options are stored.
    options &= ~kXMP_DeleteExisting;
    node->options = options;
    node->value.clear();
    node->ClearChildren();
    node->ClearQualifiers();
  }
  const XMP_OptionBits merged = node->options | options;
  if (value != nullptr) {
    if (merged & kXMP_PropCompositeMask) {
      XMP_Throw("Composite nodes can't have values", kXMPErr_BadXPath);
    }
    SetNodeValue(node, value);
    // Stored after the value, so that a value that throws leaves the options as they were.
    node->options = merged;
  } else {
    if (!node->value.empty()) XMP_Throw("Composite nodes can't have values", kXMPErr_BadXPath);
    // The request must name at least the form the node already has. An existing ordered array
    // asked for as a plain array merges to "ordered", which differs from the request, and throws;
    // a plain array asked for as ordered passes and is upgraded.
    if ((merged & kXMP_PropCompositeMask) != (options & kXMP_PropCompositeMask)) {
      XMP_Throw("Requested and existing composite form mismatch", kXMPErr_BadXPath);
    }
    node->options = merged;
    node->ClearChildren();
  }
}

// Builds an item with its language as the first qualifier, the place where the lookups here expect
// it. The item is linked into the array last, so a refused text or language leaves the array
// unchanged.
void AppendLangItem(XMP_Node* arrayNode, XMP_StringPtr itemLang, XMP_StringPtr itemValue) {
  auto item =
      std::make_unique<XMP_Node>(arrayNode, "[]", "", kXMP_PropHasQualifiers | kXMP_PropHasLang);
  auto lang = std::make_unique<XMP_Node>(item.get(), "xml:lang", "", kXMP_PropIsQualifier);
  SetNodeValue(item.get(), itemValue);
  SetNodeValue(lang.get(), itemLang);
  // Compared after SetNodeValue, so the test sees the normalised tag. In an empty array the front
  // and the back are the same place, so push_back serves there.
  const bool first = !arrayNode->children.empty() && lang->value == "x-default";
  item->qualifiers.push_back(lang.release());
  if (first) {
    arrayNode->children.insert(arrayNode->children.begin(), item.get());
  } else {
    arrayNode->children.push_back(item.get());
  }
  // The array holds the pointer now. Releasing only after the insertion lets the unique_ptr free
  // the item if the insertion throws.
  item.release();
}

// The options are checked before the item exists, so a bad combination throws with the array
// untouched. The returned node belongs to the array.
XMP_Node* AppendItemNode(XMP_Node* arrayNode, XMP_StringPtr itemValue, XMP_OptionBits itemOptions) {
  itemOptions = CheckSetOptions(itemOptions, itemValue);
  auto item = std::make_unique<XMP_Node>(arrayNode, "[]", 0);
  arrayNode->children.push_back(item.get());
  XMP_Node* raw = item.release();
  // The item is already linked when its value is set, so a failure has to unlink it before
  // deleting it; otherwise the array would keep a dangling pointer.
  try {
    SetNode(raw, itemValue, itemOptions);
  } catch (...) {
    arrayNode->children.pop_back();
    delete raw;
    throw;
  }
  return raw;
}

// Picks an item in falling order of fit: the specific language, the generic language, x-default,
// then the first item. The result code says which rule matched, and itemNode stays null only for
// kXMP_CLT_NoValues. Tags are compared byte by byte, so callers normalise them first.
int ChooseLocalizedText(const XMP_Node* arrayNode, XMP_StringPtr genericLang,
                        XMP_StringPtr specificLang, const XMP_Node** itemNode) {
  *itemNode = nullptr;
  const XMP_OptionBits opts = arrayNode->options;
  // An empty alternate array is let through without the alt-text flag, because nothing in it
  // contradicts that use; it ends in kXMP_CLT_NoValues. SetLocalizedText adds the flag itself
  // before it calls.
  if (!(opts & kXMP_PropArrayIsAltText)) {
    if (!arrayNode->children.empty() || !(opts & kXMP_PropArrayIsAlternate)) {
      XMP_Throw("Localized text array is not alt-text", kXMPErr_BadXPath);
    }
  }
  const XMP_NodeOffspring& items = arrayNode->children;
  if (items.empty()) return kXMP_CLT_NoValues;

  // The whole array is checked before the search, so the loops below, and the callers, may read
  // qualifiers[0] of whichever item is chosen without testing again.
  for (const XMP_Node* item : items) {
    if (item->options & kXMP_PropCompositeMask) {
      XMP_Throw("Alt-text array item is not simple", kXMPErr_BadXPath);
    }
    if (item->qualifiers.empty() || item->qualifiers[0]->name != "xml:lang") {
      XMP_Throw("Alt-text array item has no language qualifier", kXMPErr_BadXPath);
    }
  }
  for (const XMP_Node* item : items) {
    if (item->qualifiers[0]->value == specificLang) {
      *itemNode = item;
      return kXMP_CLT_SpecificMatch;
    }
  }
  // An empty generic language switches this stage off; otherwise a zero-length prefix would pass
  // the comparison for every tag.
  const std::size_t genLen = std::strlen(genericLang);
  if (genLen > 0) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::string& lang = items[i]->qualifiers[0]->value;
      auto matches = [&](const std::string& l) {
        // The prefix must end at the end of the tag or at a hyphen: "en" matches "en" and "en-GB"
        // but not "eng". For a tag shorter than genLen the comparison already fails, so l[genLen]
        // is not read past the end.
        return l.compare(0, genLen, genericLang) == 0 && (l.size() == genLen || l[genLen] == '-');
      };
      if (!matches(lang)) continue;
      *itemNode = items[i];
      // The first match is returned either way; the search goes on just to tell one match from
      // several, which SetLocalizedText treats differently.
      for (std::size_t j = i + 1; j < items.size(); ++j) {
        if (matches(items[j]->qualifiers[0]->value)) return kXMP_CLT_MultipleGeneric;
      }
      return kXMP_CLT_SingleGeneric;
    }
  }
  for (const XMP_Node* item : items) {
    if (item->qualifiers[0]->value == "x-default") {
      *itemNode = item;
      return kXMP_CLT_XDefault;
    }
  }
  *itemNode = items[0];
  return kXMP_CLT_FirstItem;
}

// ---------------------------------------------------------------------------
// Reading.

bool XMPMeta::GetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr* propValue,
                          XMP_StringLen* valueSize, XMP_OptionBits* options) const {
  XMP_ExpandedPath path;
  ExpandPath(schemaNS, propName, &path);
  const XMP_Node* node = FindPathNode(MutableRoot(tree), path, false);
  if (node == nullptr) return false;
  ReturnNode(node, propValue, valueSize, options);
  return true;
}

// Indexes count from 1, and kXMP_ArrayLastItem is the one other value let through. The item is
// then read as an ordinary property through its composed path, so an absent item gives false like
// an absent property.
bool XMPMeta::GetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                           XMP_StringPtr* itemValue, XMP_StringLen* valueSize,
                           XMP_OptionBits* options) const {
  if (itemIndex <= 0 && itemIndex != kXMP_ArrayLastItem) {
    XMP_Throw("Array index must be larger than zero", kXMPErr_BadXPath);
  }
  std::string itemPath;
  XMPUtils::ComposeArrayItemPath(schemaNS, arrayName, itemIndex, &itemPath);
  return GetProperty(schemaNS, itemPath.c_str(), itemValue, valueSize, options);
}

bool XMPMeta::GetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                             XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                             XMP_StringPtr* fieldValue, XMP_StringLen* valueSize,
                             XMP_OptionBits* options) const {
  std::string fieldPath;
  XMPUtils::ComposeStructFieldPath(schemaNS, structName, fieldNS, fieldName, &fieldPath);
  return GetProperty(schemaNS, fieldPath.c_str(), fieldValue, valueSize, options);
}

bool XMPMeta::DoesPropertyExist(XMP_StringPtr schemaNS, XMP_StringPtr propName) const {
  XMP_ExpandedPath path;
  ExpandPath(schemaNS, propName, &path);
  return FindPathNode(MutableRoot(tree), path, false) != nullptr;
}

// A missing array counts as 0, the same as an empty one; DoesPropertyExist tells them apart. A
// property of another form throws.
XMP_Index XMPMeta::CountArrayItems(XMP_StringPtr schemaNS, XMP_StringPtr arrayName) const {
  XMP_ExpandedPath path;
  ExpandPath(schemaNS, arrayName, &path);
  const XMP_Node* node = FindPathNode(MutableRoot(tree), path, false);
  if (node == nullptr) return 0;
  if (!(node->options & kXMP_PropValueIsArray)) {
    XMP_Throw("The named property is not an array", kXMPErr_BadXPath);
  }
  return static_cast<XMP_Index>(node->children.size());
}

bool XMPMeta::GetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                               XMP_StringPtr genericLang, XMP_StringPtr* actualLang,
                               XMP_StringLen* langSize, XMP_StringPtr* itemValue,
                               XMP_StringLen* valueSize, XMP_OptionBits* options) const {
  std::string generic(genericLang != nullptr ? genericLang : "");
  // With x-default as the specific language, an x-default item wins over a generic match. The
  // generic language decides only in arrays that have no default item.
  std::string specific("x-default");
  NormaliseLanguageTag(&generic);
  NormaliseLanguageTag(&specific);

  XMP_ExpandedPath path;
  ExpandPath(schemaNS, altTextName, &path);
  const XMP_Node* arrayNode = FindPathNode(MutableRoot(tree), path, false);
  if (arrayNode == nullptr) return false;

  const XMP_Node* item = nullptr;
  // A non-empty alt-text array yields some item here, at worst its first one, so actualLang is how
  // the caller learns which language was found. On false the outputs are left unwritten.
  if (ChooseLocalizedText(arrayNode, generic.c_str(), specific.c_str(), &item) ==
      kXMP_CLT_NoValues) {
    return false;
  }
  const std::string& lang = item->qualifiers[0]->value;
  if (actualLang != nullptr) *actualLang = lang.c_str();
  if (langSize != nullptr) *langSize = static_cast<XMP_StringLen>(lang.size());
  ReturnNode(item, itemValue, valueSize, options);
  return true;
}

bool XMPMeta::GetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool* propValue,
                               XMP_OptionBits* options) const {
  return GetConverted(tree, schemaNS, propName, propValue, options, XMPUtils::ConvertToBool);
}

bool XMPMeta::GetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32* propValue,
                              XMP_OptionBits* options) const {
  return GetConverted(tree, schemaNS, propName, propValue, options, XMPUtils::ConvertToInt);
}

bool XMPMeta::GetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double* propValue,
                                XMP_OptionBits* options) const {
  return GetConverted(tree, schemaNS, propName, propValue, options, XMPUtils::ConvertToFloat);
}

bool XMPMeta::GetProperty_Date(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                               XMP_DateTime* propValue, XMP_OptionBits* options) const {
  // ConvertToDate fills an output parameter, while GetConverted expects a returned value, so the
  // lambda adapts one to the other.
  return GetConverted(tree, schemaNS, propName, propValue, options, [](XMP_StringPtr text) {
    XMP_DateTime date;
    XMPUtils::ConvertToDate(text, &date);
    return date;
  });
}

// ---------------------------------------------------------------------------
// Writing.

void XMPMeta::SetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr propValue,
                          XMP_OptionBits options) {
  // Options and value are checked before the lookup below, because that lookup creates missing
  // steps of the path.
  options = CheckSetOptions(options, propValue);
  CheckValue(propValue);
  XMP_ExpandedPath path;
  ExpandPath(schemaNS, propName, &path);
  XMP_Node* node = FindPathNode(&tree, path, true, options);
  if (node == nullptr) XMP_Throw("Specified property does not exist", kXMPErr_BadXPath);
  SetNode(node, propValue, options);
}

void XMPMeta::SetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                             XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                             XMP_StringPtr fieldValue, XMP_OptionBits options) {
  std::string fieldPath;
  XMPUtils::ComposeStructFieldPath(schemaNS, structName, fieldNS, fieldName, &fieldPath);
  SetProperty(schemaNS, fieldPath.c_str(), fieldValue, options);
}

void XMPMeta::AppendArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                              XMP_OptionBits arrayOptions, XMP_StringPtr itemValue,
                              XMP_OptionBits itemOptions) {
  // The options describe the array, which has no text of its own, hence the null value.
  arrayOptions = CheckSetOptions(arrayOptions, nullptr);
  if (arrayOptions & ~kXMP_PropArrayFormMask) {
    XMP_Throw("Only array form flags allowed for arrayOptions", kXMPErr_BadOptions);
  }
  CheckValue(itemValue);
  XMP_ExpandedPath path;
  ExpandPath(schemaNS, arrayName, &path);
  XMP_Node* arrayNode = FindPathNode(&tree, path, false);
  if (arrayNode != nullptr) {
    if (!(arrayNode->options & kXMP_PropValueIsArray)) {
      XMP_Throw("The named property is not an array", kXMPErr_BadXPath);
    }
  } else {
    // An existing array keeps its own form and arrayOptions is not compared with it. The form
    // matters when the array has to be created, and 0 would not say which kind to make.
    if (arrayOptions == 0) {
      XMP_Throw("Explicit arrayOptions required to create new array", kXMPErr_BadOptions);
    }
    arrayNode = FindPathNode(&tree, path, true, arrayOptions);
    if (arrayNode == nullptr) XMP_Throw("Failure creating array node", kXMPErr_BadXPath);
  }
  AppendItemNode(arrayNode, itemValue, itemOptions);
}

void XMPMeta::DeleteProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName) {
  XMP_ExpandedPath path;
  ExpandPath(schemaNS, propName, &path);
  // The lookup also reports where the node sits in its parent's list, which RemoveSubtree needs to
  // unlink it. Deleting an absent property does nothing.
  XMP_NodePtrPos pos;
  XMP_Node* node = FindPathNode(&tree, path, false, 0, &pos);
  if (node == nullptr) return;
  // Both facts are read now because the node is gone once RemoveSubtree returns.
  XMP_Node* parent = node->parent;
  const bool isQualifier = (node->options & kXMP_PropIsQualifier) != 0;
  // RemoveSubtree keeps the parent's qualifier bits right.
  RemoveSubtree(pos);
  // An emptied array or struct stays; an emptied schema goes.
  if (!isQualifier && parent != nullptr) RemoveSchemaIfEmpty(parent);
}

void XMPMeta::SetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                               XMP_StringPtr genericLang, XMP_StringPtr itemValue) {
  // A null or empty generic language means that just the default item is looked for before falling
  // back to the first item.
  std::string generic(genericLang != nullptr ? genericLang : "");
  NormaliseLanguageTag(&generic);
  if (itemValue == nullptr) itemValue = "";
  CheckValue(itemValue);

  XMP_ExpandedPath path;
  ExpandPath(schemaNS, altTextName, &path);
  XMP_Node* arrayNode =
      FindPathNode(&tree, path, true,
                   kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered | kXMP_PropArrayIsAlternate);
  if (arrayNode == nullptr) XMP_Throw("Failed to find or create array node", kXMPErr_BadXPath);
  // The array is requested without the alt-text flag, so a newly created one arrives empty and
  // gets the flag here. An existing empty alternate array is upgraded the same way; one with items
  // but no flag throws.
  if (!(arrayNode->options & kXMP_PropArrayIsAltText)) {
    if (arrayNode->children.empty() && (arrayNode->options & kXMP_PropArrayIsAlternate)) {
      arrayNode->options |= kXMP_PropArrayIsAltText;
    } else {
      XMP_Throw("Localized text array is not alt-text", kXMPErr_BadXPath);
    }
  }

  XMP_NodeOffspring& items = arrayNode->children;
  for (std::size_t i = 0; i < items.size(); ++i) {
    XMP_Node* item = items[i];
    if (item->qualifiers.empty() || item->qualifiers[0]->name != "xml:lang") {
      XMP_Throw("Language qualifier must be first", kXMPErr_BadXPath);
    }
    if (item->qualifiers[0]->value == "x-default") {
      // The default item trades places with the first: fr, de, x-default becomes x-default, de,
      // fr. If no item has that language, the order stays as it is.
      if (i != 0) std::swap(items[0], items[i]);
      break;
    }
  }

  const XMP_Node* chosen = nullptr;
  const int match = ChooseLocalizedText(arrayNode, generic.c_str(), "x-default", &chosen);
  XMP_Node* item = const_cast<XMP_Node*>(chosen);
  switch (match) {
    case kXMP_CLT_NoValues: AppendLangItem(arrayNode, "x-default", itemValue); break;
    case kXMP_CLT_SpecificMatch: {
      // Items that mirrored the default keep mirroring it.
      const std::string oldValue = item->value;
      // With x-default "Hi", en "Hi" and fr "Salut", setting "Hello" changes the first two and
      // leaves the French text alone. This runs before the default itself is written.
      for (XMP_Node* other : items) {
        if (other != item && other->value == oldValue) SetNodeValue(other, itemValue);
      }
      SetNodeValue(item, itemValue);
      break;
    }
    // Reached only when there is no default item, since that would have been a specific match. The
    // one item of the language is overwritten.
    case kXMP_CLT_SingleGeneric: SetNodeValue(item, itemValue); break;
    // With several matches, or none, no existing item is clearly meant, so they stay as they are
    // and the text goes in as a new default item at the front.
    case kXMP_CLT_MultipleGeneric:
    case kXMP_CLT_FirstItem: AppendLangItem(arrayNode, "x-default", itemValue); break;
    // kXMP_CLT_XDefault cannot arise from the call above: x-default was passed as the specific
    // language, so such an item is reported as a specific match.
    default: XMP_Throw("Unexpected result from ChooseLocalizedText", kXMPErr_InternalFailure);
  }
  // This covers an array whose sole item was just updated as a generic match, say a lone "en": it
  // gains an x-default with the same text.
  if (items.size() == 1 && !HasXDefaultItem(arrayNode))
    AppendLangItem(arrayNode, "x-default", itemValue);
}

// The typed setters turn the value into its text form and hand it to SetProperty, so its checks
// and its creation of missing nodes apply to them too.
void XMPMeta::SetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool propValue,
                               XMP_OptionBits options) {
  std::string text;
  XMPUtils::ConvertFromBool(propValue, &text);
  SetProperty(schemaNS, propName, text.c_str(), options);
}

void XMPMeta::SetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32 propValue,
                              XMP_OptionBits options) {
  std::string text;
  XMPUtils::ConvertFromInt(propValue, &text);
  SetProperty(schemaNS, propName, text.c_str(), options);
}

void XMPMeta::SetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double propValue,
                                XMP_OptionBits options) {
  std::string text;
  XMPUtils::ConvertFromFloat(propValue, &text);
  SetProperty(schemaNS, propName, text.c_str(), options);
}

void XMPMeta::SetProperty_Date(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                               const XMP_DateTime& propValue, XMP_OptionBits options) {
  std::string text;
  XMPUtils::ConvertFromDate(propValue, &text);
  SetProperty(schemaNS, propName, text.c_str(), options);
}
