// Repairs run on a freshly parsed tree so that what older or careless writers
// produced takes the form the data model expects.

#include <cstring>
#include <string>

#include "xmp/ParseRDF.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMP_PacketOptions.h"
#include "xmp/XMP_Utils.h"

namespace {

// Unlinks without deleting; the caller deletes the node or gives it a new parent.
void EraseChildAt(XMP_Node* parent, std::size_t index) {
  parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(index));
}

// Names are compared with their prefix, as in "dc:rights", and the first match wins.
XMP_Node* FindNamedChild(XMP_Node* parent, const char* name) {
  for (XMP_Node* child : parent->children) {
    if (child->name == name) return child;
  }
  return nullptr;
}

// Gives the array form for the listed properties and 0 for other names, which tells
// NormaliseDublinCoreArrays to leave them simple.
XMP_OptionBits DublinCoreArrayForm(const std::string& name) {
  constexpr XMP_OptionBits kOrdered = kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered;
  constexpr XMP_OptionBits kAltText = kXMP_PropArrayFormMask;
  static const struct {
    const char* name;
    XMP_OptionBits form;
  } kForms[] = {
      {"dc:creator", kOrdered},
      {"dc:date", kOrdered},
      {"dc:description", kAltText},
      {"dc:rights", kAltText},
      {"dc:title", kAltText},
      {"dc:contributor", kXMP_PropValueIsArray},
      {"dc:language", kXMP_PropValueIsArray},
      {"dc:publisher", kXMP_PropValueIsArray},
      {"dc:relation", kXMP_PropValueIsArray},
      {"dc:subject", kXMP_PropValueIsArray},
      {"dc:type", kXMP_PropValueIsArray},
  };
  for (const auto& f : kForms) {
    if (name == f.name) return f.form;
  }
  return 0;
}

// Moves the alias node (child propIndex of its schema) into the array as its
// first item.
void MoveAliasToArrayItem(XMP_Node* aliasSchema, std::size_t propIndex, XMP_Node* arrayNode) {
  XMP_Node* alias = aliasSchema->children[propIndex];
  // The language check comes before the node is unlinked, so a throw leaves both the schema and
  // the array as they were.
  if (arrayNode->options & kXMP_PropArrayIsAltText) {
    if (alias->options & kXMP_PropHasLang) {
      XMP_Throw("Alias to x-default already has a language qualifier", kXMPErr_BadXMP);
    }
    AddQualifierNode(alias, "xml:lang", "x-default");
  }
  EraseChildAt(aliasSchema, propIndex);
  alias->name = "[]";
  alias->parent = arrayNode;
  arrayNode->children.insert(arrayNode->children.begin(), alias);
}

// Used for strict parsing: throws at the first difference between an alias and the node it stands
// for.
void CompareAliasSubtrees(const XMP_Node* alias, const XMP_Node* base, bool outerCall) {
  if (alias->value != base->value || alias->children.size() != base->children.size()) {
    XMP_Throw("Mismatch between alias and base nodes", kXMPErr_BadXMP);
  }
  // At the top level the names differ by nature, for instance a property name against "[]", and so
  // may the options. Below that level both must agree.
  if (!outerCall && (alias->name != base->name || alias->options != base->options ||
                     alias->qualifiers.size() != base->qualifiers.size())) {
    XMP_Throw("Mismatch between alias and base nodes", kXMPErr_BadXMP);
  }
  for (std::size_t i = 0; i < alias->children.size(); ++i) {
    CompareAliasSubtrees(alias->children[i], base->children[i], false);
  }
  for (std::size_t i = 0; i < alias->qualifiers.size(); ++i) {
    CompareAliasSubtrees(alias->qualifiers[i], base->qualifiers[i], false);
  }
}

void DropAlias(XMP_Node* schema, std::size_t propIndex) {
  XMP_Node* alias = schema->children[propIndex];
  EraseChildAt(schema, propIndex);
  delete alias;
}

// A GPS time without a date takes the date of the original (or digitised)
// capture time.
void RepairGPSTimeStamp(XMP_Node* exifSchema, XMP_Node* gpsNode) {
  XMP_DateTime gps;
  // A text that is not a date is left as it stands; this repair must not make a parse fail.
  try {
    XMPUtils::ConvertToDate(gpsNode->value.c_str(), &gps);
  } catch (const XMP_Error&) {
    return;
  }
  if (gps.year != 0 || gps.month != 0 || gps.day != 0) return;

  const XMP_Node* source = FindNamedChild(exifSchema, "exif:DateTimeOriginal");
  // The digitised time is used only when the original is absent. An original that is present but
  // cannot be converted ends the repair.
  if (source == nullptr) source = FindNamedChild(exifSchema, "exif:DateTimeDigitized");
  if (source == nullptr) return;
  XMP_DateTime date;
  try {
    XMPUtils::ConvertToDate(source->value.c_str(), &date);
  } catch (const XMP_Error&) {
    return;
  }
  // Only the date is borrowed. A GPS time of 17:30:00Z with a capture date of 2020-05-04 becomes
  // that day at 17:30:00Z, so the GPS clock time and its zone are kept.
  gps.year = date.year;
  gps.month = date.month;
  gps.day = date.day;
  // The flag must go with the three fields, as it marks the date part as present when the value is
  // written back as text.
  gps.hasDate = 1;
  std::string text;
  XMPUtils::ConvertFromDate(gps, &text);
  gpsNode->value.swap(text);
}

// Turns a simple comment into an alt-text array with one item. The existing node becomes the
// array, so its place in the schema does not change, and its value, options and qualifiers go to
// the new item. A comment that is already composite is left alone.
void RepairUserComment(XMP_Node* userComment) {
  if (userComment->options & kXMP_PropCompositeMask) return;
  auto* item = new XMP_Node(userComment, "[]", userComment->value, userComment->options);
  item->qualifiers.swap(userComment->qualifiers);
  // Swapping the lists moves the pointers but not the back links, which would still name the outer
  // node.
  for (XMP_Node* q : item->qualifiers) q->parent = item;
  userComment->value.clear();
  userComment->options = kXMP_PropArrayFormMask;
  userComment->children.push_back(item);
  if (!(item->options & kXMP_PropHasLang)) AddQualifierNode(item, "xml:lang", "x-default");
}

// The rights text of the media schema joins dc:rights' default item after two
// line feeds.
void MoveMediaRights(XMPMeta* xmp, const XMP_Node* dmCopyright) {
  try {
    // Copied because the node is deleted by the DeleteProperty call at the end.
    const std::string dmValue = dmCopyright->value;
    XMP_Node* dcSchema = FindSchema(&xmp->tree, kXMP_NS_DC, true);
    if (dcSchema == nullptr) return;
    dcSchema->options &= ~kXMP_PropIsNewImplicit;
    XMP_Node* rights = FindNamedChild(dcSchema, "dc:rights");

    if (rights == nullptr || rights->children.empty()) {
      const std::string text = "\n\n" + dmValue;
      // An empty generic language makes SetLocalizedText address the default item. The leading
      // line feeds mark where the media text starts, so a later run finds and replaces it.
      xmp->SetLocalizedText(kXMP_NS_DC, "rights", "", text.c_str());
    } else {
      XMP_Index xd = FindItemByLanguage(rights, "x-default");
      if (xd < 0) {
        const std::string first = rights->children[0]->value;
        // Without a default item, the first item's text is copied into a new one, so the media
        // text is joined to existing wording and that first item stays unchanged.
        xmp->SetLocalizedText(kXMP_NS_DC, "rights", "", first.c_str());
        xd = FindItemByLanguage(rights, "x-default");
        if (xd < 0) return;
      }
      std::string value = rights->children[static_cast<std::size_t>(xd)]->value;
      // Text from the first double line feed on counts as the media part. "A" with media text "B"
      // becomes "A", two line feeds, "B"; if an older text already follows the line feeds, it is
      // replaced. A default equal to the media text is not doubled.
      const std::size_t lfPos = value.find("\n\n");
      bool changed = false;
      if (lfPos == std::string::npos) {
        if (value != dmValue) {
          value += "\n\n";
          value += dmValue;
          changed = true;
        }
      } else if (value.compare(lfPos + 2, std::string::npos, dmValue) != 0) {
        value.replace(lfPos + 2, std::string::npos, dmValue);
        changed = true;
      }
      // SetLocalizedText also updates the other items that had the same text as the default.
      if (changed) xmp->SetLocalizedText(kXMP_NS_DC, "rights", "", value.c_str());
    }
    // Comes last, so a failure in the steps above leaves the media property in the tree.
    xmp->DeleteProperty(kXMP_NS_DM, "copyright");
  } catch (const XMP_Error&) {
    // Best effort: whatever was done stays.
  }
}

// Gives a plain array the alt-text form and makes its items fit it. Absent properties, simple ones
// and arrays already marked alt-text are left alone.
void RepairAltTextArray(XMP_Node* tree, const char* schemaNS, const char* arrayName) {
  XMP_Node* schema = FindSchema(tree, schemaNS, false);
  if (schema == nullptr) return;
  XMP_Node* array = FindNamedChild(schema, arrayName);
  if (array == nullptr) return;
  if ((array->options & kXMP_PropArrayIsAltText) || !(array->options & kXMP_PropValueIsArray)) {
    return;
  }
  array->options |= kXMP_PropArrayIsOrdered | kXMP_PropArrayIsAlternate | kXMP_PropArrayIsAltText;
  // Runs backwards so that erasing an item does not shift the ones still to be visited.
  for (std::size_t i = array->children.size(); i-- > 0;) {
    XMP_Node* item = array->children[i];
    if (item->options & kXMP_PropCompositeMask) {
      EraseChildAt(array, i);
      delete item;
    } else if (!(item->options & kXMP_PropHasLang)) {
      if (item->value.empty()) {
        EraseChildAt(array, i);
        delete item;
      } else {
        // The text is kept under a made-up language, as its real one is unknown. Empty items
        // without a language have nothing worth keeping and were dropped above.
        AddQualifierNode(item, "xml:lang", "x-repair");
      }
    }
  }
}

// Accepts anything that starts with "uuid:", or a bare 36-character string. In the 8-4-4-4-12
// layout the dashes fall at 8, 13, 18 and 23; a dash elsewhere refuses the string.
bool LooksLikeUUID(const std::string& s) {
  if (s.compare(0, 5, "uuid:") == 0) return true;
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool dashPlace = i == 8 || i == 13 || i == 18 || i == 23;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c == '-' && dashPlace)) continue;
    return false;
  }
  return true;
}

}  // namespace

void NormaliseDublinCoreArrays(XMP_Node* xmpTree) {
  XMP_Node* dcSchema = FindSchema(xmpTree, kXMP_NS_DC, false);
  if (dcSchema == nullptr) return;
  for (std::size_t i = 0; i < dcSchema->children.size(); ++i) {
    XMP_Node* prop = dcSchema->children[i];
    if (prop->options & kXMP_PropCompositeMask) continue;
    XMP_OptionBits form = DublinCoreArrayForm(prop->name);
    if (form == 0) continue;
    form = CheckSetOptions(form, nullptr);

    auto* array = new XMP_Node(dcSchema, prop->name, form);
    // The array takes over the same slot, so the order of properties and the loop index hold. The
    // old node then becomes its single item, or is deleted if it had no text.
    dcSchema->children[i] = array;
    if (prop->value.empty()) {
      delete prop;
      continue;
    }
    prop->name = "[]";
    prop->parent = array;
    array->children.push_back(prop);
    // Alt-text items need a language for the localised-text lookups, so a bare dc:title becomes an
    // x-default item.
    if ((form & kXMP_PropArrayIsAltText) && !(prop->options & kXMP_PropHasLang)) {
      AddQualifierNode(prop, "xml:lang", "x-default");
    }
  }
}

// Replaces aliases with the properties they stand for. A missing target receives the alias node;
// where the target already has a value, that value wins and the alias is dropped, and strict mode
// throws if the two differ. Both loops use indexes because nodes are added and erased while they
// run.
void MoveAliasedProperties(XMP_Node* xmpTree, XMP_OptionBits options) {
  xmpTree->options &= ~kXMP_PropHasAliases;
  const bool strict = (options & kXMP_ParseStrictAliases) != 0;

  for (std::size_t schemaNum = 0; schemaNum < xmpTree->children.size();) {
    XMP_Node* schema = xmpTree->children[schemaNum];
    for (std::size_t propNum = 0; propNum < schema->children.size();) {
      XMP_Node* prop = schema->children[propNum];
      if (!(prop->options & kXMP_PropIsAlias)) {
        ++propNum;
        continue;
      }
      // Cleared before the move, so a node appended to the schema being walked is passed over when
      // the loop reaches it again.
      prop->options &= ~kXMP_PropIsAlias;

      auto found = sAliasMap->find(prop->name);
      if (found == sAliasMap->end()) {
        ++propNum;
        continue;
      }
      const XMP_ExpandedPath& actual = found->second;
      const XMP_OptionBits actualForm = actual[kRootPropStep].options & kXMP_PropArrayFormMask;

      // May append a new schema to the tree; the outer loop rereads the size and will visit it
      // too.
      XMP_Node* baseSchema = FindSchema(xmpTree, actual[kSchemaStep].step.c_str(), true);
      XMP_Enforce(baseSchema != nullptr);
      baseSchema->options &= ~kXMP_PropIsNewImplicit;
      XMP_Node* base = FindNamedChild(baseSchema, actual[kRootPropStep].step.c_str());

      if (base == nullptr) {
        // Two steps, schema and property, mean the alias stands for a whole property, so renaming
        // and re-parenting the node is enough. A longer path leads to an array item.
        if (actual.size() == 2) {
          EraseChildAt(schema, propNum);
          prop->name = actual[kRootPropStep].step;
          prop->parent = baseSchema;
          baseSchema->children.push_back(prop);
        } else {
          auto* array = new XMP_Node(baseSchema, actual[kRootPropStep].step, actualForm);
          baseSchema->children.push_back(array);
          MoveAliasToArrayItem(schema, propNum, array);
        }
      } else if (actual.size() == 2) {
        if (strict) CompareAliasSubtrees(prop, base, true);
        DropAlias(schema, propNum);
      } else if (!(base->options & kXMP_PropValueIsArray)) {
        // The actual property exists but is no array: putting an item into it
        // would make a tree that cannot be written back as RDF.
        if (strict) XMP_Throw("Mismatch between alias and base nodes", kXMPErr_BadXMP);
        DropAlias(schema, propNum);
      } else {
        XMP_Node* item = nullptr;
        // The counterpart is the default item of an alt-text array, or the first item of another
        // array. If there is none, even in a non-empty alt-text array, the alias becomes the first
        // item.
        if (actualForm & kXMP_PropArrayIsAltText) {
          const XMP_Index xd = FindItemByLanguage(base, "x-default");
          if (xd >= 0) item = base->children[static_cast<std::size_t>(xd)];
        } else if (!base->children.empty()) {
          item = base->children[0];
        }
        if (item == nullptr) {
          MoveAliasToArrayItem(schema, propNum, base);
        } else {
          if (strict) CompareAliasSubtrees(prop, item, true);
          DropAlias(schema, propNum);
        }
      }
    }

    // The next schema slides into this index, so schemaNum is not advanced.
    if (schema->children.empty()) {
      EraseChildAt(xmpTree, schemaNum);
      delete schema;
    } else {
      ++schemaNum;
    }
  }
}

void ApplyModelRepairs(XMPMeta* xmp) {
  XMP_Node* tree = &xmp->tree;

  if (XMP_Node* exifSchema = FindSchema(tree, kXMP_NS_EXIF, false)) {
    if (XMP_Node* gps = FindNamedChild(exifSchema, "exif:GPSTimeStamp")) {
      // The order of repairs matters for the user comment: a simple one is first wrapped as
      // alt-text here, and the later alt-text pass handles one that was already an array.
      RepairGPSTimeStamp(exifSchema, gps);
    }
    if (XMP_Node* comment = FindNamedChild(exifSchema, "exif:UserComment")) {
      RepairUserComment(comment);
    }
  }

  if (XMP_Node* dmSchema = FindSchema(tree, kXMP_NS_DM, false)) {
    if (const XMP_Node* copyright = FindNamedChild(dmSchema, "xmpDM:copyright")) {
      MoveMediaRights(xmp, copyright);
    }
  }

  if (XMP_Node* dcSchema = FindSchema(tree, kXMP_NS_DC, false)) {
    if (XMP_Node* subject = FindNamedChild(dcSchema, "dc:subject")) {
      // Takes dc:subject back to an unordered array; its items are not touched.
      subject->options &=
          ~(kXMP_PropArrayIsOrdered | kXMP_PropArrayIsAlternate | kXMP_PropArrayIsAltText);
    }
  }

  RepairAltTextArray(tree, kXMP_NS_DC, "dc:description");
  RepairAltTextArray(tree, kXMP_NS_DC, "dc:rights");
  RepairAltTextArray(tree, kXMP_NS_DC, "dc:title");
  RepairAltTextArray(tree, kXMP_NS_XMP_Rights, "xmpRights:UsageTerms");
  RepairAltTextArray(tree, kXMP_NS_EXIF, "exif:UserComment");

  // A tree name in the form of a UUID is moved to xmpMM:InstanceID, replacing what was there, and
  // then cleared so that the identifier is held in one place.
  if (!tree->name.empty() && LooksLikeUUID(tree->name)) {
    XMP_ExpandedPath path;
    ExpandPath(kXMP_NS_XMP_MM, "InstanceID", &path);
    XMP_Node* idNode = FindPathNode(tree, path, true);
    if (idNode == nullptr) XMP_Throw("Failure creating xmpMM:InstanceID", kXMPErr_InternalFailure);
    // The node may have existed as an array or with qualifiers; resetting the options and clearing
    // both lists makes it a plain simple value.
    idNode->options = 0;
    idNode->value = tree->name;
    idNode->ClearChildren();
    idNode->ClearQualifiers();
    tree->name.clear();
  }
}
