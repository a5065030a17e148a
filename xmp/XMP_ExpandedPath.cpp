/*
 * Parses a schema URI and a path text such as "dc:creator[2]" into a list of typed steps, and
 * walks such a list through a tree of XMP_Node objects, making absent nodes on request. ExpandPath
 * does the parsing; FindPathNode does the walk, taking the schema first and then one
 * FollowXPathStep per remaining step. Nodes made on the way carry kXMP_PropIsNewImplicit until
 * FindPathNode has noted them, which lets it remove them again when a later step fails. Parsing
 * and walking both depend on sNamespaceTable for prefixes and on sAliasMap for aliases.
 */
#include "xmp/XMP_ExpandedPath.h"

#include <cstring>
#include <memory>

#include "xmp/XMP_Error.h"
#include "xmp/XMP_NamespaceTable.h"

// Keyed by the prefixed top-level name, with the expanded path of the actual property as value.
// While it is null, ExpandPath marks nothing as an alias.
XMP_AliasMap* sAliasMap = nullptr;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

XMP_OptionBits StepKind(const XMP_PathStep& step) { return step.options & kXMP_StepKindMask; }

// Checks the top-level name against the schema and appends the schema step
// and the top-level step.
void CheckPathRoot(XMP_StringPtr schemaNS, const std::string& rootProp, XMP_ExpandedPath* path) {
  if (schemaNS == nullptr || *schemaNS == 0) {
    XMP_Throw("Schema namespace URI is required", kXMPErr_BadSchema);
  }
  // Reading the first character is fine because ExpandPath rejects an empty first step before it
  // calls this.
  if (rootProp[0] == '?' || rootProp[0] == '@') {
    XMP_Throw("Top level name must not be a qualifier", kXMPErr_BadXPath);
  }
  XMP_StringPtr prefix = nullptr;
  XMP_StringLen prefixLen = 0;
  if (sNamespaceTable == nullptr || !sNamespaceTable->PrefixOf(schemaNS, &prefix, &prefixLen)) {
    XMP_Throw("Unregistered schema namespace URI", kXMPErr_BadSchema);
  }

  const XMP_StringPtr begin = rootProp.data();
  const XMP_StringPtr end = begin + rootProp.size();
  const size_t colon = rootProp.find(':');
  // Without a prefix the registered one is put in front. It already ends in a colon, so "creator"
  // with the prefix "dc:" becomes "dc:creator".
  if (colon == std::string::npos) {
    CheckXMLName(begin, end);
    path->emplace_back(schemaNS, kXMP_SchemaNode);
    path->emplace_back(std::string(prefix, prefixLen) + rootProp, kXMP_StepStructField);
    return;
  }
  CheckXMLName(begin, begin + colon);
  CheckXMLName(begin + colon + 1, end);
  // The prefix in the name must be exactly the one registered for the URI. For "dc:creator" the
  // colon is at 2, so the first 3 characters are compared with "dc:".
  if (rootProp.compare(0, colon + 1, prefix, prefixLen) != 0 || colon + 1 != prefixLen) {
    XMP_Throw("Schema namespace URI and prefix mismatch", kXMPErr_BadSchema);
  }
  path->emplace_back(schemaNS, kXMP_SchemaNode);
  path->emplace_back(rootProp, kXMP_StepStructField);
}

// Applied to a node the lookup just made: a field step next means it is a
// struct.
void MarkImplicitStruct(XMP_Node* node, const XMP_ExpandedPath& path, size_t nextStep) {
  // A node that already has a struct or array bit keeps its form, so an array made for an alias is
  // not turned into a struct here.
  if (nextStep < path.size() && StepKind(path[nextStep]) == kXMP_StepStructField &&
      !(node->options & kXMP_PropCompositeMask)) {
    node->options |= kXMP_PropValueIsStruct;
  }
}

// Looks a node up by name among schemas, children or qualifiers.
XMP_Node* FindNamed(XMP_NodeOffspring& nodes, XMP_StringPtr name, XMP_NodePtrPos* nodePos) {
  // The first match wins, and nodePos is left untouched when nothing matches.
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i]->name == name) {
      if (nodePos != nullptr) *nodePos = {&nodes, i};
      return nodes[i];
    }
  }
  return nullptr;
}

}  // namespace

void CheckQualifiedName(XMP_StringPtr begin, XMP_StringPtr end) {
  if (begin >= end) XMP_Throw("Empty qualified name", kXMPErr_BadXPath);
  // The name is often a slice of a longer step text, so the search is bounded by end and does not
  // rely on a terminating null.
  XMP_StringPtr colon = static_cast<XMP_StringPtr>(std::memchr(begin, ':', size_t(end - begin)));
  if (colon == nullptr || colon == begin) XMP_Throw("Ill-formed qualified name", kXMPErr_BadXPath);
  CheckXMLName(begin, colon);
  CheckXMLName(colon + 1, end);
  // The colon is part of the key: "dc:title" is looked up as "dc:".
  std::string prefix(begin, colon + 1);
  if (sNamespaceTable == nullptr || !sNamespaceTable->URIOf(prefix.c_str())) {
    XMP_Throw("Unknown namespace prefix for qualified name", kXMPErr_BadXPath);
  }
}

// Traced for "dc:creator[2]/?xml:lang": the steps are the schema URI, "dc:creator", "[2]" and
// "?xml:lang", the last two typed as array index and qualifier. Index and selector steps keep
// their brackets, and the lookup functions count on that. On a syntax error it throws and
// expandedPath may hold the steps parsed so far.
void ExpandPath(XMP_StringPtr schemaNS, XMP_StringPtr propPath, XMP_ExpandedPath* expandedPath) {
  expandedPath->clear();
  expandedPath->reserve(5);
  const std::string path(propPath != nullptr ? propPath : "");
  const size_t len = path.size();

  size_t pos = path.find_first_of("/[*");
  if (pos == std::string::npos) pos = len;
  if (pos == 0) XMP_Throw("Empty initial XPath step", kXMPErr_BadXPath);

  CheckPathRoot(schemaNS, path.substr(0, pos), expandedPath);
  // This reference must not be used after the loop starts, since appending steps can move the
  // elements.
  XMP_PathStep& root = (*expandedPath)[kRootPropStep];
  if (sAliasMap != nullptr && sAliasMap->count(root.step) != 0) root.options |= kXMP_StepIsAlias;

  while (pos < len) {
    if (path[pos] == '/') ++pos;
    if (pos < len && path[pos] == '*') {
      ++pos;
      if (pos >= len || path[pos] != '[') XMP_Throw("Missing '[' after '*'", kXMPErr_BadXPath);
    }

    const size_t stepBegin = pos;
    XMP_OptionBits kind = kXMP_StepStructField;
    if (pos >= len || path[pos] != '[') {
      while (pos < len && path[pos] != '/' && path[pos] != '[' && path[pos] != '*') ++pos;
    } else {
      ++pos;
      if (pos < len && IsDigit(path[pos])) {
        while (pos < len && IsDigit(path[pos])) ++pos;
        if (pos >= len || path[pos] != ']') {
          XMP_Throw("Missing ']' for integer array index", kXMPErr_BadXPath);
        }
        kind = kXMP_StepArrayIndex;
      } else {
        while (pos < len && path[pos] != ']' && path[pos] != '=') ++pos;
        if (pos >= len) XMP_Throw("Missing ']' or '=' for array index", kXMPErr_BadXPath);
        // The bracket closed without '=', so the one accepted text is "[last()]".
        if (path[pos] == ']') {
          if (path.compare(stepBegin, pos + 1 - stepBegin, "[last()]") != 0) {
            XMP_Throw("Invalid non-numeric array index", kXMPErr_BadXPath);
          }
          kind = kXMP_StepArrayLast;
        } else {
          ++pos;
          const char quote = pos < len ? path[pos] : '\0';
          if (quote != '\'' && quote != '"') {
            XMP_Throw("Invalid quote in array selector", kXMPErr_BadXPath);
          }
          ++pos;
          // Scans to the closing quote by itself so that '/', '[' and ']' inside the value do not
          // end the step.
          while (pos < len) {
            if (path[pos] == quote) {
              if (pos + 1 < len && path[pos + 1] == quote) {
                pos += 2;  // a doubled quote stands for one
                continue;
              }
              break;
            }
            ++pos;
          }
          if (pos >= len) XMP_Throw("No terminating quote for array selector", kXMPErr_BadXPath);
          ++pos;
          // Provisional: a name that starts with '?' turns this into a qualifier selector below.
          kind = kXMP_StepFieldSelector;
        }
      }
      if (pos >= len || path[pos] != ']')
        XMP_Throw("Missing ']' for array index", kXMPErr_BadXPath);
      ++pos;
    }

    // Reached for a doubled slash and for a slash at the end of the path, where no character was
    // consumed.
    if (pos == stepBegin) XMP_Throw("Empty XPath step", kXMPErr_BadXPath);
    std::string step = path.substr(stepBegin, pos - stepBegin);

    if (kind == kXMP_StepStructField) {
      if (step[0] == '@') {
        // '@' is stored as '?', so later code has one spelling of a qualifier to deal with.
        step[0] = '?';
        if (step != "?xml:lang") XMP_Throw("Only xml:lang allowed with '@'", kXMPErr_BadXPath);
      }
      size_t nameStart = 0;
      if (step[0] == '?') {
        kind = kXMP_StepQualifier;
        nameStart = 1;
      }
      CheckQualifiedName(step.data() + nameStart, step.data() + step.size());
    } else if (kind == kXMP_StepFieldSelector) {
      if (step[1] == '@') {
        step[1] = '?';
        if (step.compare(0, 11, "[?xml:lang=") != 0) {
          XMP_Throw("Only xml:lang allowed with '@'", kXMPErr_BadXPath);
        }
      }
      size_t nameStart = 1;
      if (step[1] == '?') {
        kind = kXMP_StepQualSelector;
        nameStart = 2;
      }
      // The parser set this kind after it had seen an '=', so the search succeeds. It finds the
      // first one, and any '=' in the value comes later.
      const size_t nameEnd = step.find('=', nameStart);
      CheckQualifiedName(step.data() + nameStart, step.data() + nameEnd);
    }

    expandedPath->emplace_back(std::move(step), kind);
  }
}

// Null means the schema is absent, or, with createNodes set, that its URI has no registered
// prefix.
XMP_Node* FindSchema(XMP_Node* xmpTree, XMP_StringPtr nsURI, bool createNodes,
                     XMP_NodePtrPos* nodePos) {
  XMP_NodeOffspring& schemas = xmpTree->children;
  if (XMP_Node* found = FindNamed(schemas, nsURI, nodePos)) return found;
  if (!createNodes) return nullptr;
  return AddSchemaNode(xmpTree, nsURI, nodePos);
}

XMP_Node* AddSchemaNode(XMP_Node* xmpTree, XMP_StringPtr nsURI, XMP_NodePtrPos* nodePos) {
  // Schema nodes carry their registered prefix; a URI without one cannot get
  // a schema node.
  XMP_StringPtr prefix = nullptr;
  XMP_StringLen prefixLen = 0;
  // An error from the prefix lookup counts as an unregistered URI, so callers have one failure
  // result to test: null.
  try {
    if (sNamespaceTable == nullptr || !sNamespaceTable->PrefixOf(nsURI, &prefix, &prefixLen)) {
      return nullptr;
    }
  } catch (const XMP_Error&) {
    return nullptr;
  }
  XMP_NodeOffspring& schemas = xmpTree->children;
  auto schema =
      std::make_unique<XMP_Node>(xmpTree, nsURI, kXMP_SchemaNode | kXMP_PropIsNewImplicit);
  schema->value.assign(prefix, prefixLen);
  // The pointer goes into the list before it is released. If push_back throws, the unique_ptr
  // still frees the node.
  schemas.push_back(schema.get());
  if (nodePos != nullptr) *nodePos = {&schemas, schemas.size() - 1};
  return schema.release();
}

XMP_Node* FindChild(XMP_Node* parent, XMP_StringPtr childName, bool createNodes,
                    XMP_NodePtrPos* nodePos) {
  // A parent that is neither schema nor struct is accepted just when it is a new implicit node
  // without an array form; it then becomes a struct.
  if (!(parent->options & (kXMP_SchemaNode | kXMP_PropValueIsStruct))) {
    if (!(parent->options & kXMP_PropIsNewImplicit)) {
      XMP_Throw("Named children only allowed for schemas and structs", kXMPErr_BadXPath);
    }
    if (parent->options & kXMP_PropValueIsArray) {
      XMP_Throw("Named children not allowed for arrays", kXMPErr_BadXPath);
    }
    if (!createNodes) {
      XMP_Throw("Parent is new implicit node, but createNodes is false", kXMPErr_InternalFailure);
    }
    parent->options |= kXMP_PropValueIsStruct;
  }

  XMP_NodeOffspring& children = parent->children;
  if (XMP_Node* found = FindNamed(children, childName, nodePos)) return found;
  if (!createNodes) return nullptr;
  auto child = std::make_unique<XMP_Node>(parent, childName, kXMP_PropIsNewImplicit);
  children.push_back(child.get());
  if (nodePos != nullptr) *nodePos = {&children, children.size() - 1};
  return child.release();
}

XMP_Node* FindQualifier(XMP_Node* parent, XMP_StringPtr qualName, bool createNodes,
                        XMP_NodePtrPos* nodePos) {
  XMP_NodeOffspring& quals = parent->qualifiers;
  if (XMP_Node* found = FindNamed(quals, qualName, nodePos)) return found;
  if (!createNodes) return nullptr;

  auto qual =
      std::make_unique<XMP_Node>(parent, qualName, kXMP_PropIsQualifier | kXMP_PropIsNewImplicit);
  const bool hadQualifiers = !quals.empty();
  const bool isLang = qual->name == "xml:lang";
  const bool isType = qual->name == "rdf:type";
  // xml:lang comes first, then rdf:type, then everything else.
  size_t at = quals.size();
  // FindItemByLanguage looks at the first qualifier alone, so it depends on this order.
  if (hadQualifiers && isLang) {
    at = 0;
  } else if (hadQualifiers && isType) {
    // With xml:lang present, rdf:type goes to position 1; a parent holding xml:lang and one other
    // qualifier ends up with xml:lang, rdf:type, other.
    at = (parent->options & kXMP_PropHasLang) ? 1 : 0;
  }
  quals.insert(quals.begin() + static_cast<std::ptrdiff_t>(at), qual.get());
  parent->options |= kXMP_PropHasQualifiers;
  if (isLang) parent->options |= kXMP_PropHasLang;
  if (isType) parent->options |= kXMP_PropHasType;
  if (nodePos != nullptr) *nodePos = {&quals, at};
  return qual.release();
}

// Converts the 1-based text to a 0-based index: "[3]" gives 2. With two items and createNodes set,
// "[3]" appends an item, while "[4]" returns -1 because no gaps are filled.
XMP_Index FindItemByIndex(XMP_Node* arrayNode, const std::string& indexStep, bool createNodes) {
  XMP_Int64 number = 0;
  for (size_t i = 1; i < indexStep.size() && IsDigit(indexStep[i]); ++i) {
    number = number * 10 + (indexStep[i] - '0');
    // Testing after each digit keeps the 64-bit product and the later cast in range; 2147483648 is
    // refused.
    if (number > 2147483647) XMP_Throw("Array index overflow", kXMPErr_BadXPath);
  }
  const XMP_Index index = static_cast<XMP_Index>(number - 1);
  // "[0]" ends up here as -1, which must not be mistaken for the not-found result.
  if (index < 0) XMP_Throw("Array index must be larger than zero", kXMPErr_BadXPath);

  XMP_NodeOffspring& items = arrayNode->children;
  if (createNodes && size_t(index) == items.size()) {
    auto item = std::make_unique<XMP_Node>(arrayNode, "[]", kXMP_PropIsNewImplicit);
    items.push_back(item.get());
    item.release();
  }
  return size_t(index) < items.size() ? index : -1;
}

// Expects a selector that ExpandPath has checked, since the positions of quotes and bracket are
// taken for granted. "[?xml:lang='de']" gives the name "xml:lang", found between index 2 and the
// '=' at 10, and the value "de" from indexes 12 and 13.
void SplitSelector(const std::string& selStep, std::string* nameStr, std::string* valueStr) {
  size_t nameStart = 1;
  if (selStep.size() > 1 && selStep[1] == '?') nameStart = 2;
  const size_t eq = selStep.find('=', nameStart);
  nameStr->assign(selStep, nameStart, eq - nameStart);

  const char quote = selStep[eq + 1];
  const size_t valueEnd = selStep.size() - 2;  // the closing quote, before ']'
  valueStr->clear();
  for (size_t i = eq + 2; i < valueEnd; ++i) {
    valueStr->push_back(selStep[i]);
    // The first quote of a pair has just been copied, so the second is skipped: 'O''B' yields O'B.
    if (selStep[i] == quote) ++i;  // doubled quote
  }
}

// Returns the first item with a matching field, or -1, also for an empty array. An item that is
// not a struct raises an error if it comes before the match.
XMP_Index FindItemByField(XMP_Node* arrayNode, XMP_StringPtr fieldName, XMP_StringPtr fieldValue) {
  const XMP_NodeOffspring& items = arrayNode->children;
  for (size_t i = 0; i < items.size(); ++i) {
    const XMP_Node* item = items[i];
    if (!(item->options & kXMP_PropValueIsStruct)) {
      XMP_Throw("Field selector must be used on array of struct", kXMPErr_BadXPath);
    }
    for (const XMP_Node* field : item->children) {
      if (field->name == fieldName && field->value == fieldValue) return XMP_Index(i);
    }
  }
  return -1;
}

// The comparison is exact, so lang must already be in normalised form, as FindItemByQualifier
// makes it.
XMP_Index FindItemByLanguage(XMP_Node* arrayNode, XMP_StringPtr lang) {
  if (!(arrayNode->options & kXMP_PropValueIsArray)) {
    XMP_Throw("Language item must be used on array", kXMPErr_BadXPath);
  }
  const XMP_NodeOffspring& items = arrayNode->children;
  for (size_t i = 0; i < items.size(); ++i) {
    const XMP_NodeOffspring& quals = items[i]->qualifiers;
    if (!quals.empty() && quals[0]->name == "xml:lang" && quals[0]->value == lang)
      return XMP_Index(i);
  }
  return -1;
}

XMP_Index FindItemByQualifier(XMP_Node* arrayNode, XMP_StringPtr qualName,
                              XMP_StringPtr qualValue) {
  if (std::strcmp(qualName, "xml:lang") == 0) {
    std::string lang(qualValue);
    // Works on a copy, so the caller's text stays as it is.
    NormaliseLanguageTag(&lang);
    return FindItemByLanguage(arrayNode, lang.c_str());
  }
  const XMP_NodeOffspring& items = arrayNode->children;
  for (size_t i = 0; i < items.size(); ++i) {
    for (const XMP_Node* qual : items[i]->qualifiers) {
      if (qual->name == qualName && qual->value == qualValue) return XMP_Index(i);
    }
  }
  return -1;
}

// Takes one step down from parentNode and returns null when the target is absent and was not made.
// A node it makes still has its implicit bit set, which the caller has to clear.
XMP_Node* FollowXPathStep(XMP_Node* parentNode, const XMP_ExpandedPath& fullPath, size_t stepNum,
                          bool createNodes, XMP_NodePtrPos* nodePos, bool isAliasItem) {
  const XMP_PathStep& step = fullPath[stepNum];
  const XMP_OptionBits kind = StepKind(step);
  XMP_NodePtrPos pos;
  XMP_Node* next = nullptr;

  if (kind == kXMP_StepStructField) {
    next = FindChild(parentNode, step.step.c_str(), createNodes, &pos);
  } else if (kind == kXMP_StepQualifier) {
    // Skips the leading '?', which is part of the step text but not of the node's name.
    next = FindQualifier(parentNode, step.step.c_str() + 1, createNodes, &pos);
  } else {
    if (!(parentNode->options & kXMP_PropValueIsArray)) {
      XMP_Throw("Indexing applied to non-array", kXMPErr_BadXPath);
    }
    XMP_NodeOffspring& items = parentNode->children;
    XMP_Index index = -1;
    std::string name;
    std::string value;
    switch (kind) {
      case kXMP_StepArrayIndex: index = FindItemByIndex(parentNode, step.step, createNodes); break;
      // An empty array gives -1, the same as not found.
      case kXMP_StepArrayLast: index = XMP_Index(items.size()) - 1; break;
      case kXMP_StepFieldSelector:
        SplitSelector(step.step, &name, &value);
        index = FindItemByField(parentNode, name.c_str(), value.c_str());
        break;
      case kXMP_StepQualSelector:
        SplitSelector(step.step, &name, &value);
        index = FindItemByQualifier(parentNode, name.c_str(), value.c_str());
        break;
      default: XMP_Throw("Unknown array indexing step in FollowXPathStep", kXMPErr_InternalFailure);
    }

    // An alias to the x-default item of an alt-text array makes that item.
    if (index == -1 && createNodes && isAliasItem && kind == kXMP_StepQualSelector) {
      auto item = std::make_unique<XMP_Node>(
          parentNode, "[]", kXMP_PropHasQualifiers | kXMP_PropHasLang | kXMP_PropIsNewImplicit);
      auto lang =
          std::make_unique<XMP_Node>(item.get(), "xml:lang", "x-default", kXMP_PropIsQualifier);
      item->qualifiers.push_back(lang.release());
      // The default-language item is put in front of the other items, so its index is 0.
      items.insert(items.begin(), item.get());
      item.release();
      index = 0;
    }
    if (index >= 0 && size_t(index) < items.size()) {
      next = items[size_t(index)];
      pos = {&items, size_t(index)};
    }
  }

  // A new node takes its array form from the step. This has to happen before FindPathNode
  // considers marking it as a struct.
  if (next != nullptr && (next->options & kXMP_PropIsNewImplicit)) {
    next->options |= step.options & kXMP_PropArrayFormMask;
  }
  if (next != nullptr && nodePos != nullptr) *nodePos = pos;
  return next;
}

// Returns the node for the whole path, or null when it is absent and could not be made. Whether it
// returns null or throws, nodes made by this call are removed first.
XMP_Node* FindPathNode(XMP_Node* xmpTree, const XMP_ExpandedPath& expandedPath, bool createNodes,
                       XMP_OptionBits leafOptions, XMP_NodePtrPos* nodePos) {
  if (expandedPath.empty()) XMP_Throw("Empty XPath", kXMPErr_BadXPath);

  XMP_Node* node = nullptr;
  XMP_NodePtrPos pos;
  XMP_NodePtrPos newSubtree;  // top of what this lookup made
  bool created = false;

  // Clears the implicit bit of a node just made and remembers the first one.
  auto noteNew = [&](XMP_Node* n, const XMP_ExpandedPath& path, size_t nextStep) {
    // The bit tells nodes made by this call from those found; clearing it at once keeps it out of
    // the finished tree.
    if (!(n->options & kXMP_PropIsNewImplicit)) return;
    n->options &= ~kXMP_PropIsNewImplicit;
    if (!(n->options & kXMP_SchemaNode)) MarkImplicitStruct(n, path, nextStep);
    // Later new nodes hang below the first, so its position is enough to remove them all. It
    // relies on pos still describing n, which is why noteNew directly follows each lookup.
    if (!created) newSubtree = pos;
    created = true;
  };

  try {
    size_t stepNum = kRootPropStep;
    // A path of just a schema step has no root property, so step 0 is inspected instead, and the
    // loop below does not run.
    const XMP_PathStep& rootStep =
        expandedPath[kRootPropStep < expandedPath.size() ? kRootPropStep : 0];
    if (!(rootStep.options & kXMP_StepIsAlias)) {
      node = FindSchema(xmpTree, expandedPath[kSchemaStep].step.c_str(), createNodes, &pos);
      if (node != nullptr) noteNew(node, expandedPath, kRootPropStep);
    } else {
      // The alias's actual path replaces the schema and root steps, so the loop resumes with the
      // caller's steps after the root.
      stepNum = kAliasIndexStep;
      XMP_Enforce(sAliasMap != nullptr);
      auto alias = sAliasMap->find(rootStep.step);
      XMP_Enforce(alias != sAliasMap->end());
      const XMP_ExpandedPath& actual = alias->second;
      node = FindSchema(xmpTree, actual[kSchemaStep].step.c_str(), createNodes, &pos);
      if (node != nullptr) {
        noteNew(node, expandedPath, kAliasIndexStep);
        node = FollowXPathStep(node, actual, kRootPropStep, createNodes, &pos);
        if (node != nullptr) noteNew(node, expandedPath, kAliasIndexStep);
      }
      // An alias to an array stands for one of its items, so the actual path's item step is taken
      // too. The final true allows a missing x-default item to be made.
      if (node != nullptr && (actual[kRootPropStep].options & kXMP_PropArrayFormMask)) {
        node = FollowXPathStep(node, actual, kAliasIndexStep, createNodes, &pos, true);
        if (node != nullptr) noteNew(node, expandedPath, kAliasIndexStep);
      }
    }

    for (; node != nullptr && stepNum < expandedPath.size(); ++stepNum) {
      node = FollowXPathStep(node, expandedPath, stepNum, createNodes, &pos);
      if (node != nullptr) noteNew(node, expandedPath, stepNum + 1);
    }
  } catch (...) {
    // Indexing a simple property made a moment ago, as in "a:b[1]" with "a:b" absent, throws after
    // creation and is undone here.
    if (created) RemoveSubtree(newSubtree);
    throw;
  }

  if (created) {
    if (node != nullptr) {
      // If anything was created, the leaf was too, so leafOptions never alter a node that existed
      // before the call.
      node->options |= leafOptions;
    } else {
      // A step found nothing below nodes just made, such as "[last()]" on a new, empty array, so
      // the partial branch goes.
      RemoveSubtree(newSubtree);
    }
  }
  if (node != nullptr && nodePos != nullptr) *nodePos = pos;
  return node;
}
